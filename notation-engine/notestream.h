// The note clipboard stream: the private byte format in which a note view
// copies and cuts notes and pastes them back (little-endian):
//
//   u32  start tick of the selection at the time of copying
//   per note:
//     u8   0x55
//     u8   key, u8 velocity, u8 accidental, u8 flags, u32 tick, u32 length
//   u8   0x11
//
// Group heads are never written; group members are written one by one with
// their group bits in their flags. A stream without notes is the start tick
// followed by 0x11. The stream is kept by the view between copy and paste; it
// is not the desktop clipboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class CNoteData;

// Appends to a byte buffer that the caller owns.
class NoteStreamWriter {
public:
    static constexpr uint8_t kNoteMarker = 0x55;
    static constexpr uint8_t kEndMarker = 0x11;
    static constexpr std::size_t kNoteSize = 12;

    explicit NoteStreamWriter(std::vector<uint8_t>& out) : out_(out) {}

    void WriteU8(uint8_t value) { out_.push_back(value); }
    void WriteU32(uint32_t value);
    // The note's 12 bytes (not the marker).
    void WriteNote(const CNoteData& note);

private:
    std::vector<uint8_t>& out_;
};

// Reads a byte span that outlives the reader. Every read is bounded by the
// span: a read past its end fails, returns false and leaves the value as it
// was; the reader then stays at the end.
class NoteStreamReader {
public:
    explicit NoteStreamReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool ReadU8(uint8_t& value);
    bool ReadU32(uint32_t& value);
    // The note's 12 bytes into key, velocity, accidental, flags, tick and
    // length. A tick above the largest 32-bit signed tick is kept as that.
    bool ReadNote(CNoteData& note);
    // The tick as stored (unsigned), read by ReadNote.
    uint32_t GetLastStoredTick() const { return lastTick_; }

    // Back to the first byte (the paste reads the stream twice).
    void Rewind() { pos_ = 0; }
    std::size_t GetPosition() const { return pos_; }
    std::size_t GetRemaining() const { return bytes_.size() - pos_; }

private:
    std::span<const uint8_t> bytes_;
    std::size_t pos_ = 0;
    uint32_t lastTick_ = 0;
};
