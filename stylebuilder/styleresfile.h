// Writing the style resource file "StyleRes.dat" (layout in engine/core/styleformat.h).
#pragma once

#include "stylebuilder/buildermessages.h"

#include "engine/core/styleformat.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// One directory entry to write.
struct StyleResSection {
    std::string name;                 // at most 8 characters are stored
    std::vector<uint8_t> data;        // the section's MIDI image, plain
    uint16_t origin = qk::stylefmt::kOriginEmpty;
    uint16_t cymbal = 0;
    std::array<uint8_t, qk::stylefmt::kPartMapSize> partMap = DefaultPartMap();

    static std::array<uint8_t, qk::stylefmt::kPartMapSize> DefaultPartMap() {
        std::array<uint8_t, qk::stylefmt::kPartMapSize> map{};
        map.fill(qk::stylefmt::kPartMapDefault);
        return map;
    }
};

// One style record to write.
struct StyleResStyle {
    std::string name;          // at most 37 bytes are stored, before the flag and key bytes
    uint8_t minorFlag = 0;
    uint8_t key = 0;           // the section data is stored XORed with it
    std::vector<StyleResSection> sections;  // directory order; at most 21
};

// Builds one record in memory. False when it holds more than 21 sections or its
// size does not fit the 32-bit offsets.
bool BuildStyleResRecord(const StyleResStyle& style, std::vector<uint8_t>& record);

// Builds a whole file: signature, N, the N record offsets (counted from the N
// field) and the records in list order. False for more than 200 styles or a
// record that cannot be built; `message` then says why.
bool BuildStyleResFile(const std::vector<StyleResStyle>& styles, std::vector<uint8_t>& file, qk::Message& message);

// Builds the file and writes it through a temporary file that replaces `path`
// only once it is complete; on failure the old file stays as it was.
bool WriteStyleResFile(const std::filesystem::path& path, const std::vector<StyleResStyle>& styles,
                       qk::Message& message);

// Writes bytes to `path` with qk::SaveFile (platform/safesave.h): on failure the
// old file stays as it was, `message` is builder_msg::kCannotWrite with the path
// and `why`, when given, says which step failed and the system's reason.
bool WriteFileReplacing(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, qk::Message& message,
                        std::string* why = nullptr);
