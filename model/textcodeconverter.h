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
    // The same for a system of the given language.
    CTextCodeConverter(const uint8_t* big5ToGb, const uint8_t* gbToBig5, uint16_t systemLanguage);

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

    // Whether the counts of DetectLanguage decide the text's code page
    // (otherwise it gives the system language for want of a decision).
    bool Decides(std::string_view text) const;
    // The code page of a text whose counts don't decide: the code page in
    // force (the system's) when it reads the text; else the Chinese code page
    // the text is valid in; valid in both, the one whose reading holds more
    // commonly used characters (GB2312 on a tie). The code page in force
    // reads a text when it is valid in it and, for a Chinese one, its
    // reading holds no fewer of them than the other's; Windows-1252 when
    // every run of bytes above 0x7F is one byte, or at most three between two
    // letters (accented letters inside words).
    uint16_t ResolveUndecided(std::string_view text) const;
    // DetectLanguage, and ResolveUndecided where it doesn't decide or decides
    // for a code page the text is not valid in; the result is kept as the
    // detected language.
    uint16_t DetectTextLanguage(std::string_view text);
    // Whether ConvertToSystem keeps every character of the text: no code
    // that the table marks as without a counterpart or as no character.
    bool ConvertsWithoutLoss(std::string_view text) const;

    // Texts read from a file, brought into the song together: their language
    // is detected over `detectOver` (DetectTextLanguage); each text is
    // converted to the system's code page when that keeps every character of
    // all of them. Afterwards the detected language is the language the
    // texts are in. Returns whether they were converted.
    bool SettleTexts(std::string_view detectOver, const std::vector<std::string*>& texts);

    // Records the language of the song's texts (after they were moved to its
    // code page).
    void SetDetectedLanguage(uint16_t language) { detectedLanguage_ = language; }

    // Replace each two-byte character by its entry in the table; other bytes,
    // and a lead byte that ends the text, are copied. Big5ToGb turns a "??"
    // entry into two spaces. Without the table the text is returned unchanged.
    std::string Big5ToGb(std::string_view text) const;
    std::string GbToBig5(std::string_view text) const;

    uint16_t SystemLanguage() const { return systemLanguage_; }
    uint16_t DetectedLanguage() const { return detectedLanguage_; }

private:
    // The table ConvertToSystem converts with after the last detection; null
    // when it leaves texts as they are.
    const uint8_t* SystemTable() const;

    uint16_t systemLanguage_;
    uint16_t detectedLanguage_;
    const uint8_t* big5ToGb_;
    const uint8_t* gbToBig5_;
};
