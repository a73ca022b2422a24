#include "model/textcodeconverter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/codepage.h"
#include "model/tests/iconv_helper.h"

using qk::CodePage;
using qk::ScopedCodePage;
using testing_support::Big5;
using testing_support::Gb;

namespace {

std::size_t At(uint8_t lead, uint8_t trail) { return ((lead - 0x80u) * 256u + trail) * 2u; }

std::string Entry(const std::vector<uint8_t>& table, std::string_view code) {
    const std::size_t at = At(static_cast<uint8_t>(code[0]), static_cast<uint8_t>(code[1]));
    return std::string(reinterpret_cast<const char*>(table.data()) + at, 2);
}

// The tables as the build places them in the application folder.
class RealTables : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string dir = std::string(QK_APP_DIR) + "/Resources/";
        loaded_ = LoadCodeTable(dir + kBig5ToGbTableName, big5ToGb_) &&
                  LoadCodeTable(dir + kGbToBig5TableName, gbToBig5_);
    }
    void SetUp() override { ASSERT_TRUE(loaded_) << "conversion tables missing in " << QK_APP_DIR; }

    static CTextCodeConverter Converter() { return CTextCodeConverter(big5ToGb_.data(), gbToBig5_.data()); }

    static inline bool loaded_ = false;
    static inline std::vector<uint8_t> big5ToGb_;
    static inline std::vector<uint8_t> gbToBig5_;
};

// Real lyric lines, simplified and traditional.
struct Lyric {
    const char* simplified;
    const char* traditional;
};
const Lyric kLyrics[] = {
    {"床前明月光，疑是地上霜。举头望明月，低头思故乡。", "床前明月光，疑是地上霜。舉頭望明月，低頭思故鄉。"},
    {"我有心采一朵戴，又怕看花的人儿骂。", "我有心採一朵戴，又怕看花的人兒罵。"},
    {"好一朵美丽的茉莉花，芬芳美丽满枝桠，又香又白人人夸。",
     "好一朵美麗的茉莉花，芬芳美麗滿枝椏，又香又白人人誇。"},
    {"1. 床前明月光 (Li Bai)", "1. 床前明月光 (Li Bai)"},
};

// The lines of a file of short lyric lines (model/tests/data).
std::vector<std::string> ShortLines(const char* name) {
    std::ifstream in(std::string(QK_SOURCE_DIR) + "/model/tests/data/" + name);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

}  // namespace

TEST_F(RealTables, EntriesFollowTheLayoutAndMarks) {
    struct Case { std::string code; std::string expect; };
    // GB2312 to Big5: simplified forms become their traditional ones.
    const Case gbToBig5[] = {
        {Gb("中"), Big5("中")}, {Gb("乡"), Big5("鄉")}, {Gb("后"), Big5("後")}, {Gb("里"), Big5("裡")},
        {Gb("，"), Big5("，")}, {Gb("。"), Big5("。")}, {Gb("―"), Big5("—")},
        {Gb("あ"), "??"},              // kana: no counterpart in Big5
        {"\x80\x00", "  "},            // not a character
        {"\xB0\x40", "  "},            // a Big5 trail range, not GB2312
        {"\xF8\xA1", "  "},            // past the last GB2312 row
    };
    for (const auto& c : gbToBig5)
        EXPECT_EQ(Entry(gbToBig5_, c.code), c.expect) << testing::PrintToString(c.code);
    const Case big5ToGb[] = {
        {Big5("中"), Gb("中")}, {Big5("鄉"), Gb("乡")}, {Big5("裡"), Gb("里")}, {Big5("後"), Gb("后")},
        {Big5("，"), Gb("，")},
        {"\xA3\xE1", "??"},            // the euro sign: no GB2312 counterpart
        {"\xC7\xA1", "  "},            // outside Big5
        {"\xA4\x20", "  "},
    };
    for (const auto& c : big5ToGb)
        EXPECT_EQ(Entry(big5ToGb_, c.code), c.expect) << testing::PrintToString(c.code);
}

TEST_F(RealTables, EveryCounterpartIsACharacterOfTheOtherCodePage) {
    // An entry that names a code names a character of the other code page: a
    // Big5 one for the GB2312 table; a GB2312 one, or failing that a GBK one,
    // for the Big5 table.
    int gbChars = 0, big5Chars = 0, gbkOnly = 0;
    for (unsigned lead = 0x80; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0; trail <= 0xFF; ++trail) {
            const std::size_t at = At(lead, trail);
            for (const bool fromGb : {true, false}) {
                const auto& table = fromGb ? gbToBig5_ : big5ToGb_;
                const auto& other = fromGb ? big5ToGb_ : gbToBig5_;
                const uint8_t e0 = table[at], e1 = table[at + 1];
                if ((e0 == ' ') != (e1 == ' ') || (e0 == '?') != (e1 == '?'))
                    ADD_FAILURE() << "half-marked entry at " << lead << "," << trail;
                if (e0 == ' ' || e0 == '?')
                    continue;
                (fromGb ? gbChars : big5Chars)++;
                ASSERT_GE(e0, 0x81) << lead << "," << trail;
                if (other[At(e0, e1)] != ' ')
                    continue;
                const std::string code{static_cast<char>(e0), static_cast<char>(e1)};
                if (!fromGb && testing_support::Iconv(code, "UTF-8", "GBK").size() > 1) {
                    ++gbkOnly;
                    continue;
                }
                ADD_FAILURE() << "entry at " << lead << "," << trail << " names no character";
            }
        }
    }
    // GB2312 has 7445 characters, some 670 of them (kana, Cyrillic, box
    // drawing, rare characters) without a Big5 counterpart; Big5 13000-odd.
    EXPECT_GT(gbChars, 6700);
    EXPECT_GT(big5Chars, 13000);
    EXPECT_GT(gbkOnly, 0);
}

TEST_F(RealTables, GbLyricIsDetectedAndConvertedToBig5AndBack) {
    for (const auto& lyric : kLyrics) {
        const std::string gb = Gb(lyric.simplified);
        const std::string big5 = Big5(lyric.traditional);
        const bool chinese = gb != lyric.simplified;
        {
            ScopedCodePage page(CodePage::kTraditionalChinese);
            CTextCodeConverter conv = Converter();
            if (chinese) {
                EXPECT_EQ(conv.DetectLanguage(gb), CodePage::kSimplifiedChinese) << lyric.simplified;
                EXPECT_EQ(conv.ConvertToSystem(gb), big5) << lyric.simplified;
                // A Big5 text on a Big5 system stays as it is.
                EXPECT_EQ(conv.DetectLanguage(big5), CodePage::kTraditionalChinese) << lyric.traditional;
                EXPECT_EQ(conv.ConvertToSystem(big5), big5);
            }
            EXPECT_EQ(conv.GbToBig5(gb), big5);
        }
        {
            ScopedCodePage page(CodePage::kSimplifiedChinese);
            CTextCodeConverter conv = Converter();
            if (chinese) {
                EXPECT_EQ(conv.DetectLanguage(big5), CodePage::kTraditionalChinese) << lyric.traditional;
                EXPECT_EQ(conv.ConvertToSystem(big5), gb) << lyric.traditional;
                EXPECT_EQ(conv.DetectLanguage(gb), CodePage::kSimplifiedChinese);
                EXPECT_EQ(conv.ConvertToSystem(gb), gb);
            }
            EXPECT_EQ(conv.Big5ToGb(conv.GbToBig5(gb)), gb);
        }
    }
}

TEST_F(RealTables, AnEnglishSystemNeverConverts) {
    ScopedCodePage page(CodePage::kEnglish);
    CTextCodeConverter conv = Converter();
    EXPECT_EQ(conv.SystemLanguage(), CodePage::kEnglish);
    for (const auto& lyric : kLyrics) {
        for (const std::string& text : {Gb(lyric.simplified), Big5(lyric.traditional)}) {
            conv.DetectLanguage(text);
            EXPECT_EQ(conv.ConvertToSystem(text), text);
        }
    }
    // The detection itself still tells the code pages apart.
    EXPECT_EQ(conv.DetectLanguage(Gb(kLyrics[0].simplified)), CodePage::kSimplifiedChinese);
    EXPECT_EQ(conv.DetectLanguage(Big5(kLyrics[0].traditional)), CodePage::kTraditionalChinese);
}

TEST_F(RealTables, PlainAsciiIsTheSystemLanguageAndUnchanged) {
    for (uint16_t language : {CodePage::kSimplifiedChinese, CodePage::kTraditionalChinese, CodePage::kEnglish}) {
        ScopedCodePage page(language);
        CTextCodeConverter conv = Converter();
        const std::string text = "Twinkle, twinkle, little star\r\nHow I wonder";
        int a = -1, b = -1, c = -1;
        conv.CountCodePairs(text, a, b, c);
        EXPECT_EQ(a + b + c, 0);
        EXPECT_EQ(conv.DetectLanguage(text), language);
        EXPECT_EQ(conv.DetectedLanguage(), language);
        EXPECT_EQ(conv.ConvertToSystem(text), text);
    }
}

TEST_F(RealTables, MarksOfMissingCounterparts) {
    CTextCodeConverter conv = Converter();
    // Big5 to GB turns "no counterpart" into two blanks; GB to Big5 keeps the marks.
    EXPECT_EQ(conv.Big5ToGb(Big5("中") + "\xA3\xE1" + Big5("文")), Gb("中") + "  " + Gb("文"));
    EXPECT_EQ(conv.GbToBig5(Gb("中あ")), Big5("中") + "??");
    // 0xFF is no lead byte: copied, and the pair after it is converted.
    EXPECT_EQ(conv.GbToBig5("\xFF" + Gb("乡")), "\xFF" + Big5("鄉"));
    EXPECT_EQ(conv.Big5ToGb("a\xFF" + Big5("鄉")), "a\xFF" + Gb("乡"));
}

TEST_F(RealTables, ALeadByteThatEndsTheTextIsCopiedAndNeverPaired) {
    CTextCodeConverter conv = Converter();
    // The text lies in a buffer of its exact size, so reading past it is caught.
    for (const auto& [text, big5Side] : {std::pair{Gb("中"), false}, std::pair{Big5("中"), true}}) {
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\xD6');
        const std::string_view view(buffer.data(), buffer.size());
        const std::string out = big5Side ? conv.Big5ToGb(view) : conv.GbToBig5(view);
        EXPECT_EQ(out, (big5Side ? Gb("中") : Big5("中")) + "\xD6");
        int a = 0, b = 0, c = 0;
        conv.CountCodePairs(view, a, b, c);
        EXPECT_EQ(a + b + c, 1);
    }
    const std::vector<char> lone{'\xB0'};
    EXPECT_EQ(conv.GbToBig5(std::string_view(lone.data(), 1)), "\xB0");
    EXPECT_EQ(conv.Big5ToGb(std::string_view(lone.data(), 1)), "\xB0");
}

namespace {

// Small tables with a few marked codes: kA is a character of both code pages,
// kB a GB2312 code without counterpart that is a Big5 character, kC no Big5
// character, kNone marked in both ways.
constexpr char kA[] = "\xA1\xA1";
constexpr char kB[] = "\xB1\xA1";
constexpr char kC[] = "\xC1\xA1";
constexpr char kNone[] = "\xD1\xA1";

struct SmallTables {
    std::vector<uint8_t> big5ToGb = std::vector<uint8_t>(kCodeTableSize, 'x');
    std::vector<uint8_t> gbToBig5 = std::vector<uint8_t>(kCodeTableSize, 'x');
    SmallTables() {
        Mark(gbToBig5, kB, "x?");  // one '?' is enough
        Mark(big5ToGb, kC, " x");  // one space is enough
        Mark(gbToBig5, kNone, "??");
        Mark(big5ToGb, kNone, "  ");
    }
    static void Mark(std::vector<uint8_t>& table, const char* code, const char* entry) {
        const std::size_t at = At(static_cast<uint8_t>(code[0]), static_cast<uint8_t>(code[1]));
        table[at] = static_cast<uint8_t>(entry[0]);
        table[at + 1] = static_cast<uint8_t>(entry[1]);
    }
};

std::string Repeat(const char* code, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += code;
    return s;
}

}  // namespace

TEST(TextCodeConverter, DetectionThresholds) {
    const SmallTables tables;
    struct Case { int b, c; uint16_t system, expect; };
    const Case cases[] = {
        {4, 2, 2052, 1028}, {2, 4, 1028, 2052}, {3, 3, 2052, 2052}, {3, 3, 1028, 1028}, {3, 3, 1033, 1033},
        {0, 0, 1028, 1028}, {1, 0, 2052, 1028}, {0, 1, 1028, 2052}, {5, 2, 1033, 1028}, {5, 3, 1033, 1033},
        {2, 5, 1033, 2052}, {3, 5, 1033, 1033},
    };
    for (const auto& k : cases) {
        ScopedCodePage page(k.system);
        CTextCodeConverter conv(tables.big5ToGb.data(), tables.gbToBig5.data());
        // Pairs between ASCII and 0xFF bytes, a code marked both ways, and a
        // lead byte at the end that is not counted.
        const std::string text = Repeat(kB, k.b) + "a " + Repeat(kC, k.c) + "\xFF" + kA + kNone + "\xB1";
        int a = -1, b = -1, c = -1;
        conv.CountCodePairs(text, a, b, c);
        EXPECT_EQ(a, 1);
        EXPECT_EQ(b, k.b);
        EXPECT_EQ(c, k.c);
        EXPECT_EQ(conv.DetectLanguage(text), k.expect) << "B=" << k.b << " C=" << k.c << " on " << k.system;
        EXPECT_EQ(conv.DetectedLanguage(), k.expect);
    }
}

TEST(TextCodeConverter, APairIsALeadByteWithTheByteAfterIt) {
    const SmallTables tables;
    CTextCodeConverter conv(tables.big5ToGb.data(), tables.gbToBig5.data());
    int a = 0, b = 0, c = 0;
    // 0x81 takes 0xB1 as its trail byte, so kB is not seen; 0xA1 is the last byte.
    conv.CountCodePairs(std::string("\x81") + kB, a, b, c);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    // 0x80 starts a pair too (with 0x7F); 0x7F does not.
    conv.CountCodePairs(std::string("\x80\x7F") + kB + "\x7F" + kB, a, b, c);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

TEST(TextCodeConverter, MissingTablesMakeItDoNothing) {
    ScopedCodePage page(CodePage::kTraditionalChinese);
    const SmallTables tables;
    const std::string gbText = Repeat(kC, 4) + "la" + Repeat(kA, 2);
    const std::string big5Text = Repeat(kB, 4);
    for (const auto& [big5ToGb, gbToBig5] : {std::pair<const uint8_t*, const uint8_t*>{nullptr, nullptr},
                                             {tables.big5ToGb.data(), nullptr},
                                             {nullptr, tables.gbToBig5.data()}}) {
        CTextCodeConverter conv(big5ToGb, gbToBig5);
        int a = -1, b = -1, c = -1;
        conv.CountCodePairs(gbText + big5Text, a, b, c);
        EXPECT_EQ(a + b + c, 0);
        EXPECT_EQ(conv.DetectLanguage(gbText), CodePage::kTraditionalChinese);
        EXPECT_EQ(conv.ConvertToSystem(gbText), gbText);
        if (!gbToBig5) {
            EXPECT_EQ(conv.GbToBig5(gbText), gbText);
        }
        if (!big5ToGb) {
            EXPECT_EQ(conv.Big5ToGb(big5Text), big5Text);
        }
    }
}

TEST(TextCodeConverter, ConversionFollowsDetectionAndSystem) {
    SmallTables tables;
    // kA converts to "GB" in one table and "BG" in the other.
    SmallTables::Mark(tables.big5ToGb, kA, "GB");
    SmallTables::Mark(tables.gbToBig5, kA, "BG");
    struct Case { uint16_t system; const char* code; std::string expect; };
    const std::string big5Text = std::string(kB) + kA;  // detected 1028
    const std::string gbText = std::string(kC) + kA;    // detected 2052
    // Unmarked codes convert to "xx".
    const Case cases[] = {
        {2052, kB, "xxGB"},    // Big5 on a GB system: Big5ToGb
        {1028, kC, "xxBG"},    // GB on a Big5 system: GbToBig5
        {2052, kC, gbText},    // already in the system's code page
        {1028, kB, big5Text},
        {1033, kB, big5Text},  // an English system converts nothing
        {1033, kC, gbText},
    };
    for (const auto& k : cases) {
        ScopedCodePage page(k.system);
        CTextCodeConverter conv(tables.big5ToGb.data(), tables.gbToBig5.data());
        const std::string text = std::string(k.code) + kA;
        conv.DetectLanguage(text);
        EXPECT_EQ(conv.ConvertToSystem(text), k.expect) << k.system;
    }
}

TEST(CodeTableLoader, AcceptsOnlyTheExactSize) {
    const auto dir = std::filesystem::path(QK_TEST_OUTPUT) / "codetable";
    std::filesystem::create_directories(dir);
    struct Case { const char* name; long size; bool ok; };
    const Case cases[] = {
        {"exact.tab", static_cast<long>(kCodeTableSize), true},
        {"short.tab", static_cast<long>(kCodeTableSize) - 1, false},
        {"long.tab", static_cast<long>(kCodeTableSize) + 1, false},
        {"empty.tab", 0, false},
        {"missing.tab", -1, false},
    };
    for (const auto& c : cases) {
        const auto path = dir / c.name;
        std::filesystem::remove(path);
        if (c.size >= 0) {
            std::ofstream out(path, std::ios::binary);
            for (long i = 0; i < c.size; ++i)
                out.put(static_cast<char>(i * 7));
        }
        std::vector<uint8_t> table{1, 2, 3};
        EXPECT_EQ(LoadCodeTable(path.string(), table), c.ok) << c.name;
        if (c.ok) {
            ASSERT_EQ(table.size(), kCodeTableSize);
            EXPECT_EQ(table[1000], static_cast<uint8_t>(1000 * 7));
        } else {
            EXPECT_EQ(table, (std::vector<uint8_t>{1, 2, 3})) << c.name;
        }
    }
    std::vector<uint8_t> table;
    EXPECT_FALSE(LoadCodeTable(dir.string(), table));  // a folder is no table
}

// Short lines (song titles, single lyric lines) written for this test in
// simplified form and in Taiwan's traditional form, each converted by iconv.
// Detection on such lines is weak by its rule: a GB2312 line is recognised
// only when it holds a code that is not a Big5 character, a Big5 line only
// when it holds a code that is a GB2312 character without a Big5 counterpart.
// What must never happen is a line taken for the other code page and
// converted wrongly. The rates are recorded with the test's results.
TEST_F(RealTables, ShortLinesAreNeverTakenForTheOtherCodePage) {
    const auto simplified = ShortLines("short-lines-zh.txt");
    const auto traditional = ShortLines("short-lines-zh-tw.txt");
    ASSERT_GE(simplified.size(), 50u);
    ASSERT_EQ(simplified.size(), traditional.size());

    ScopedCodePage page(CodePage::kEnglish);  // a neutral system: detection alone decides
    CTextCodeConverter conv = Converter();
    int gbRight = 0, big5Right = 0;
    for (std::size_t i = 0; i < simplified.size(); ++i) {
        const uint16_t gb = conv.DetectLanguage(Gb(simplified[i]));
        const uint16_t big5 = conv.DetectLanguage(Big5(traditional[i]));
        EXPECT_NE(gb, CodePage::kTraditionalChinese) << simplified[i];
        EXPECT_NE(big5, CodePage::kSimplifiedChinese) << traditional[i];
        gbRight += gb == CodePage::kSimplifiedChinese;
        big5Right += big5 == CodePage::kTraditionalChinese;
    }
    RecordProperty("gb2312_detected", gbRight);
    RecordProperty("big5_detected", big5Right);
    RecordProperty("lines", static_cast<int>(simplified.size()));
    // Lines holding a code outside Big5 (leads 0xC7/0xC8, gaps of the level-2
    // area) are recognised; so are lines with such a GB2312-only code.
    EXPECT_GT(gbRight, 0);
    EXPECT_GT(big5Right, 0);
}

// Where the counts don't decide, the reading does: every short line, in
// either code page, is read in its own under every interface language (a
// line the counts take for the other code page excepted; the test above
// says there are none).
TEST_F(RealTables, ShortLinesAreReadInTheirOwnCodePageUnderEveryLanguage) {
    const auto simplified = ShortLines("short-lines-zh.txt");
    const auto traditional = ShortLines("short-lines-zh-tw.txt");
    ASSERT_GE(simplified.size(), 50u);
    for (uint16_t system : {CodePage::kEnglish, CodePage::kSimplifiedChinese, CodePage::kTraditionalChinese}) {
        SCOPED_TRACE(system);
        CTextCodeConverter conv(big5ToGb_.data(), gbToBig5_.data(), system);
        for (std::size_t i = 0; i < simplified.size(); ++i) {
            EXPECT_EQ(conv.DetectTextLanguage(Gb(simplified[i])), CodePage::kSimplifiedChinese) << simplified[i];
            EXPECT_EQ(conv.DetectTextLanguage(Big5(traditional[i])), CodePage::kTraditionalChinese) << traditional[i];
        }
    }
    // Under English, Latin texts stay English: accented letters inside words
    // (two together too), plain ASCII.
    CTextCodeConverter english(big5ToGb_.data(), gbToBig5_.data(), CodePage::kEnglish);
    for (const char* latin : {"Caf\xE9 cr\xE8me", "cora\xE7\xE3o", "na\xEFve", "\xC0 bient\xF4t", "hello"})
        EXPECT_EQ(english.DetectTextLanguage(latin), CodePage::kEnglish) << latin;
}
