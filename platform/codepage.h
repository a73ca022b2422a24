// The text code page of the running system.
//
// Songs keep their texts as 8-bit bytes in the code page they were written in
// (GB2312/GBK, Big5 or Windows-1252). Which code page and language count as "the
// system's" follows the user-interface language setting, never the host locale,
// so that tests can choose it.
#pragma once

#include <cstdint>
#include <string_view>

namespace qk {

class CodePage {
public:
    // Language identifiers as stored and compared by the song model.
    static constexpr uint16_t kEnglish = 1033;
    static constexpr uint16_t kSimplifiedChinese = 2052;
    static constexpr uint16_t kTraditionalChinese = 1028;

    // Code page numbers.
    static constexpr int kGbk = 936;
    static constexpr int kBig5 = 950;
    static constexpr int kWestern = 1252;

    // A code page for one user-interface language (2052 -> 936, 1028 -> 950,
    // anything else -> 1252 with language 1033).
    explicit CodePage(uint16_t language = kEnglish);

    uint16_t SystemLanguage() const { return language_; }
    int SystemCodePage() const { return codePage_; }
    bool IsDoubleByte() const { return codePage_ == kGbk || codePage_ == kBig5; }

    // True when the byte starts a two-byte character in this code page
    // (0x81-0xFE in GBK and Big5; never in Windows-1252).
    bool IsLeadByte(uint8_t byte) const { return IsDoubleByte() && byte >= 0x81 && byte <= 0xFE; }

    // The iconv name of this code page ("GBK", "BIG5", "CP1252").
    const char* IconvName() const;

    // The code page in force for this process.
    // Owner: the program sets it at start-up from the language setting
    // (qk::ApplyLanguageSetting, platform/ui/language.h); tests set it with
    // ScopedCodePage. Threads: any thread may read and set it; a reader gets
    // the page as it was at the moment of the call (a copy, never a reference
    // into something another thread changes).
    static CodePage Active();
    static void SetActive(const CodePage& page);

    // The language for a setting or locale name such as "zh_CN", "zh_TW",
    // "zh_HK" or "en"; anything unknown is English.
    static uint16_t LanguageFromName(std::string_view name);

private:
    uint16_t language_;
    int codePage_;
};

// Sets the active code page for the lifetime of the object and restores the
// previous one afterwards (for tests).
class ScopedCodePage {
public:
    explicit ScopedCodePage(uint16_t language) : saved_(CodePage::Active()) {
        CodePage::SetActive(CodePage(language));
    }
    ~ScopedCodePage() { CodePage::SetActive(saved_); }
    ScopedCodePage(const ScopedCodePage&) = delete;
    ScopedCodePage& operator=(const ScopedCodePage&) = delete;

private:
    CodePage saved_;
};

}  // namespace qk
