// The texts a user writes into a song, for the tests that follow them down
// every path (typed, loaded, saved, reopened, imported, exported, drawn,
// printed) under every interface language: each must come out as written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/tests/iconv_helper.h"
#include "platform/codepage.h"

namespace testing_support {

struct SongTextCase {
    const char* name;
    // What the user writes (UTF-8).
    const char* text;
    // The same text as the other Chinese system's conversion reads it
    // (simplified forms become traditional ones and back); null when equal.
    const char* converted;
    // The code page a file holds it in (a song written on a system of that
    // language); 0: none can (the text is refused when typed).
    uint16_t fileLanguage;
};

inline const std::array<SongTextCase, 6> kSongTexts = {{
    {"english", "Twinkle, twinkle, little star", nullptr, qk::CodePage::kEnglish},
    // Simplified forms that Big5 lacks.
    {"gb2312_only", "床前明月光，疑是地上霜。举头望明月，低头思故乡。", "床前明月光，疑是地上霜。舉頭望明月，低頭思故鄉。",
     qk::CodePage::kSimplifiedChinese},
    // Traditional forms that GB2312 lacks.
    {"big5_only", "舉頭望明月，低頭思故鄉。", "举头望明月，低头思故乡。", qk::CodePage::kTraditionalChinese},
    // GB2312 bytes without a pair that only GB2312 has: the counts of the
    // detection don't decide.
    {"ambiguous_chinese", "一闪一闪亮晶晶，满天都是小星星。", "一閃一閃亮晶晶，滿天都是小星星。",
     qk::CodePage::kSimplifiedChinese},
    {"mixed", "Happy birthday 生日快乐 to you", "Happy birthday 生日快樂 to you", qk::CodePage::kSimplifiedChinese},
    // A character of none of the song's code pages.
    {"no_code_page", "la la \xF0\x9F\x8E\xB5", nullptr, 0},
}};

// The three interface languages.
inline constexpr std::array<uint16_t, 3> kInterfaceLanguages = {
    qk::CodePage::kEnglish, qk::CodePage::kSimplifiedChinese, qk::CodePage::kTraditionalChinese};

inline const char* LanguageName(uint16_t language) {
    return language == qk::CodePage::kSimplifiedChinese    ? "zh_CN"
           : language == qk::CodePage::kTraditionalChinese ? "zh_TW"
                                                            : "C";
}

// A case under an interface language: the parameters of the table tests.
struct SongTextParam {
    SongTextCase text;
    uint16_t language;
};

// Every case under every language; with `fileOnly`, the cases a file can hold.
inline std::vector<SongTextParam> SongTextParams(bool fileOnly = false) {
    std::vector<SongTextParam> out;
    for (const SongTextCase& c : kSongTexts)
        if (!fileOnly || c.fileLanguage != 0)
            for (uint16_t language : kInterfaceLanguages) out.push_back({c, language});
    return out;
}

// "<case>_<language>", a test's name.
inline std::string SongTextParamName(const SongTextParam& p) {
    return std::string(p.text.name) + "_" + LanguageName(p.language);
}

// The bytes of the case's text in the code page a file holds it in.
inline std::string FileBytes(const SongTextCase& c) {
    switch (c.fileLanguage) {
        case qk::CodePage::kSimplifiedChinese: return Gb(c.text);
        case qk::CodePage::kTraditionalChinese: return Big5(c.text);
        default: return Iconv(c.text, "CP1252", "UTF-8");
    }
}

// The words' characters of a text: without blanks, hyphens, line ends and
// punctuation (ASCII and full-width). A MIDI file's lyric events end a line
// at punctuation instead of carrying it, and a line's punctuation is drawn
// apart from its syllables on the printed page.
inline std::string Letters(std::string_view utf8) {
    static constexpr std::string_view kDropped[] = {" ", "-", "\r", "\n", ",", ".", ";", ":", "?", "!",
                                                   "\xEF\xBC\x8C", "\xE3\x80\x82", "\xEF\xBC\x9B",
                                                   "\xEF\xBC\x9A", "\xEF\xBC\x9F", "\xEF\xBC\x81",
                                                   "\xE3\x80\x81"};
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        bool dropped = false;
        for (std::string_view d : kDropped)
            if (utf8.substr(i, d.size()) == d) {
                i += d.size();
                dropped = true;
                break;
            }
        if (!dropped) out += utf8[i++];
    }
    return out;
}

// What a reader of the song may see for the case: the text, or (after the
// conversion to the other Chinese system's code page) its converted form.
inline bool ReadsAsWritten(const SongTextCase& c, std::string_view utf8) {
    return utf8 == c.text || (c.converted && utf8 == c.converted);
}

}  // namespace testing_support
