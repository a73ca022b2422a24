// The document information record: the document's identity texts, its
// creation date and five text styles (style 3 is the page number), kept in the
// framework part of the document file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class Archive;

namespace qk {

// A font description laid out like the platform font record the file keeps:
// five 32-bit values, eight bytes, a 32-byte face name ending in a zero.
struct LogFont {
    static constexpr std::size_t kFaceSize = 32;

    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 400;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    std::array<char, kFaceSize> faceName{};

    // The face name up to its zero.
    std::string FaceName() const;
    // Copies at most 31 bytes and a terminating zero; the rest of the field is zero.
    void SetFaceName(std::string_view name);

    bool operator==(const LogFont&) const = default;
};

// Character set of a font for a code page (936: 134, 950: 136, else 0).
uint8_t CharSetForCodePage(int codePage);

struct DocInfoRecord {
    static constexpr int kStyleCount = 5;
    static constexpr int kPageNumberStyle = 3;
    static constexpr std::size_t kMaxAuthorBytes = 256;
    static constexpr uint32_t kDefaultColour = 0xFFFFFF;

    std::string author;       // bytes in the song's code page
    std::string description;
    std::string title = "Default";
    uint32_t year = 0;
    uint32_t month = 0;
    uint32_t day = 0;
    std::array<LogFont, kStyleCount> styles{};
    std::array<uint32_t, kStyleCount> styleColour{};
    std::array<uint32_t, kStyleCount> styleShown{};
    std::array<uint32_t, kStyleCount> stylePlacement{};
    std::string text1;
    std::string text2;
    uint32_t colour1 = kDefaultColour;
    uint32_t colour2 = kDefaultColour;
    std::array<uint32_t, 4> values{};  // values[0] and values[1] are stored
    uint32_t value5 = 0;               // not stored

    // Loads or stores the record: year, month, day (u32); author, description,
    // title (strings); per style its colour, shown flag and placement (u32),
    // the font's height, width, weight, escapement, orientation (i32, in this
    // order), its eight bytes from italic to pitch-and-family and its face name
    // (string); then values[0], values[1], colour2, colour1 (u32), text2, text1
    // (strings). values[2], values[3] and value5 are not stored and keep what
    // the record holds. A loaded face name is cut to 31 bytes. Loading throws
    // FormatError on truncated data (the record may then be partly changed:
    // load into a fresh record).
    void Serialize(Archive& ar);

    bool operator==(const DocInfoRecord&) const = default;
};

}  // namespace qk
