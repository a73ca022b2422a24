// The document's table of system-exclusive messages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Archive;

// A fixed table of 255 messages, each with a name, its bytes and an auto-send
// flag (1: the play engine sends it to every output port when playback
// starts). A message holds at most 255 bytes: the stored form is read with an
// 8-bit counter, so every writer of the table keeps to that limit.
class CSystemMsgData {
public:
    static constexpr int kMessageCount = 255;
    static constexpr std::size_t kMaxLength = 255;

    struct Message {
        std::string name;
        std::vector<uint8_t> data;  // empty: no buffer
        int32_t autoSend = 0;

        uint32_t GetLength() const { return static_cast<uint32_t>(data.size()); }
        bool operator==(const Message&) const = default;
    };

    // 255 empty names, no data, flags 0.
    CSystemMsgData() = default;

    // The message at an index (0-254); an empty message outside.
    const Message& GetMessage(int index) const;
    // Sets a message; refuses (false, nothing changed) an index outside 0-254
    // or data longer than 255 bytes.
    bool SetMessage(int index, std::string_view name, const std::vector<uint8_t>& data, bool autoSend);
    // Empties every message.
    void Clear();

    // Loads or stores the table: 255 records of the name as a string, u32
    // auto-send flag, u32 length, that many bytes. A length above 255 or a
    // truncated table fails the load (FormatError) with the table unchanged.
    void Serialize(Archive& ar);

    bool operator==(const CSystemMsgData&) const = default;

private:
    std::array<Message, kMessageCount> messages_;
};
