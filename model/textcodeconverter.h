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

// Size in bytes of one conversion table.
inline constexpr std::size_t kCodeTableSize = 65024;

class CTextCodeConverter {
public:
    // Both tables are borrowed (the song does not own them) and may be null: a
    // converter without a table converts nothing.
    CTextCodeConverter(const uint8_t* big5ToGb, const uint8_t* gbToBig5);

    // Counts the two-byte pairs of a text by how the two tables mark them.
    void CountCodePairs(std::string_view text, int& a, int& b, int& c) const;

    // Decides whether a text is Big5 (1028) or GB2312 (2052); otherwise the
    // system language. The result is kept as the detected language.
    uint16_t DetectLanguage(std::string_view text);

    // Converts a text to the system's code page according to the last detection.
    std::string ConvertToSystem(std::string_view text) const;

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
