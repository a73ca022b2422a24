// Conversion of song texts between the GB2312 and Big5 code pages.
//
// Texts are 8-bit byte strings. The two conversion tables hold, for a lead byte
// L (0x80-0xFE) and a trail byte T, the two bytes of the same character in the
// other code page at ((L - 0x80) * 256 + T) * 2. A '?' in an entry marks a code
// without a counterpart, a space marks a code that is not a character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Size in bytes of one conversion table.
inline constexpr std::size_t kCodeTableSize = 65024;

// File names of the two tables in the application's "Resources" folder:
// GB2312 to Big5 ("LANGCODE" 108) and Big5 to GB2312 ("LANGCODE" 109).
inline constexpr const char* kGbToBig5TableName = "gb2big5.tab";
inline constexpr const char* kBig5ToGbTableName = "big52gb.tab";

// Reads one conversion table. Succeeds only for a file of exactly
// kCodeTableSize bytes; on failure `out` is left as it was.
bool LoadCodeTable(const std::string& path, std::vector<uint8_t>& out);

class CTextCodeConverter {
public:
    // Both tables are borrowed (the song does not own them) and may be null: a
    // converter without a table converts nothing.
    CTextCodeConverter(const uint8_t* big5ToGb, const uint8_t* gbToBig5);

    // Counts the two-byte pairs of a text by how the two tables mark them:
    // a: a character in both code pages; b: a GB2312 code without a Big5
    // counterpart that is a Big5 character; c: not a Big5 character while the
    // GB2312 table has no objection. All three are 0 without both tables.
    void CountCodePairs(std::string_view text, int& a, int& b, int& c) const;

    // Decides whether a text is Big5 (1028) or GB2312 (2052); otherwise the
    // system language. The result is kept as the detected language.
    uint16_t DetectLanguage(std::string_view text);

    // Converts a text to the system's code page according to the last detection.
    std::string ConvertToSystem(std::string_view text) const;

    // Replace each two-byte character by its entry in the table; other bytes,
    // and a lead byte that ends the text, are copied. Big5ToGb turns a "??"
    // entry into two spaces. Without the table the text is returned unchanged.
    std::string Big5ToGb(std::string_view text) const;
    std::string GbToBig5(std::string_view text) const;

    uint16_t SystemLanguage() const { return systemLanguage_; }
    uint16_t DetectedLanguage() const { return detectedLanguage_; }

private:
    uint16_t systemLanguage_;
    uint16_t detectedLanguage_;
    const uint8_t* big5ToGb_;
    const uint8_t* gbToBig5_;
};
