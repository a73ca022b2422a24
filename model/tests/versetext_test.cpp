#include "model/versetext.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/codepage.h"
#include "model/tests/iconv_helper.h"

using qk::CodePage;
using qk::ScopedCodePage;
using testing_support::Big5;
using testing_support::Gbk;

namespace {

// All syllables of a verse, in order, until the first past the end.
std::vector<std::string> Syllables(const std::string& verse, const std::string& separators) {
    std::vector<std::string> out;
    // Every syllable is at least one byte long, so there are at most size() of them.
    for (int n = 0; n <= static_cast<int>(verse.size()); ++n) {
        if (GetTextSyllable(verse, n, true, separators).empty())
            break;
        out.push_back(GetTextSyllable(verse, n, false, separators));
    }
    return out;
}

std::vector<std::string> InCodePage(std::initializer_list<const char*> utf8, std::string (*conv)(std::string_view)) {
    std::vector<std::string> out;
    for (const char* s : utf8)
        out.push_back(conv(s));
    return out;
}

}  // namespace

TEST(VerseText, CountTextLinesCountsCrLfPairs) {
    struct Case { std::string text; int lines; };
    const Case cases[] = {
        {"", 1}, {"la la", 1}, {"a\r\nb\r\n", 3}, {"\r\n", 2}, {"a\r\r\nb", 2},
        {"a\nb\nc", 1},     // a lone LF is no verse end in the song
        {"a\rb", 1},
        {"\r\n\r\n\r\n", 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountTextLines(c.text), c.lines) << testing::PrintToString(c.text);
}

TEST(VerseText, GetTextLineReturnsTheVerseWithoutItsCrLf) {
    const std::string text = "first\r\nsecond line\r\n\r\nlast";
    struct Case { int n; std::string verse; };
    const Case cases[] = {
        {0, "first"}, {1, "second line"}, {2, ""}, {3, "last"},
        {4, "last"}, {50, "last"},  // past the end: after the last CR LF
        {-1, "first"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetTextLine(text, c.n), c.verse) << c.n;
    EXPECT_EQ(GetTextLine("a\r\nb\r\n", 2), "");
    EXPECT_EQ(GetTextLine("a\r\nb\r\n", 9), "");
    EXPECT_EQ(GetTextLine("", 0), "");
    EXPECT_EQ(GetTextLine("one\ntwo", 0), "one\ntwo");
}

TEST(VerseText, SyllablesMixChineseAndLatin) {
    ScopedCodePage page(CodePage::kSimplifiedChinese);
    const std::string seps = PunctuationText(CodePage::kGbk);
    struct Case { const char* text; std::initializer_list<const char*> syllables; };
    const Case cases[] = {
        {"中，", {"中，"}},                           // a full-width comma stays with its character
        {"ab中", {"ab中"}},                           // Latin letters, then one Chinese character
        {"中ab", {"中", "ab"}},                       // Latin after a Chinese character starts anew
        {"床前明月光，疑是地上霜。", {"床", "前", "明", "月", "光，", "疑", "是", "地", "上", "霜。"}},
        {"ab中文", {"ab中", "文"}},
        {"中,ab", {"中,", "ab"}},                     // single-byte separators stay too
        {"，中", {"，中"}},
        {"Hel- lo, world", {"Hel-", "lo,", "world"}},
        {"a,b c", {"a,b", "c"}},
        {"ab  cd", {"ab", "", "cd"}},                 // a second blank leaves a note without syllable
        {"中 文", {"中", "", "文"}},                  // a blank after a Chinese character does too
        {"我爱 you 中国", {"我", "爱", "", "you", "中", "国"}},
        {"大海啊", {"大", "海", "啊"}},
        {"中＃文", {"中", "＃", "文"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const std::string text = Gbk(c.text);
        EXPECT_EQ(Syllables(text, seps), InCodePage(c.syllables, Gbk)) << c.text;
    }
}

TEST(VerseText, DoubleByteSeparatorsMatchOnlyWholeCharacters) {
    ScopedCodePage page(CodePage::kSimplifiedChinese);
    const std::string seps = PunctuationText(CodePage::kGbk);
    // 海 (BA A3) and ＃ (A3 A3) are byte pairs that lie across two separators of
    // the set (the trail of ： and the lead of ？, the trail of 。 and the lead
    // of ；); they are no separators.
    ASSERT_NE(seps.find(Gbk("海")), std::string::npos);
    ASSERT_NE(seps.find(Gbk("＃")), std::string::npos);
    EXPECT_EQ(GetTextSyllable(Gbk("大海"), 1, false, seps), Gbk("海"));
    EXPECT_EQ(GetTextSyllable(Gbk("＃海"), 0, false, seps), Gbk("＃"));
    // A text byte pair across two characters is not looked at as a separator
    // either: 埃 (B0 A3) followed by 珷 (AC 40) holds A3 AC, the comma.
    const std::string text = "\xB0\xA3\xAC\x40";
    EXPECT_EQ(GetTextSyllable(text, 0, false, seps), "\xB0\xA3");
    EXPECT_EQ(GetTextSyllable(text, 1, false, seps), "\xAC\x40");
}

TEST(VerseText, Big5SeparatorTrailBytesAreNoLatinSeparators) {
    // In Big5 the separators' trail bytes are the letters A, C, F, G and H.
    ScopedCodePage page(CodePage::kTraditionalChinese);
    const std::string seps = PunctuationText(CodePage::kBig5);
    struct Case { const char* text; std::initializer_list<const char*> syllables; };
    const Case cases[] = {
        {"天A", {"天", "A"}},
        {"你好，Hi", {"你", "好，", "Hi"}},
        {"床前明月光，疑是地上霜。", {"床", "前", "明", "月", "光，", "疑", "是", "地", "上", "霜。"}},
        {"CH中", {"CH中"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Syllables(Big5(c.text), seps), InCodePage(c.syllables, Big5)) << c.text;
}

TEST(VerseText, SingleByteCodePageHasNoDoubleByteCharacters) {
    ScopedCodePage page(CodePage::kEnglish);
    const std::string seps = PunctuationText(CodePage::kWestern);
    // é and ü are single bytes in Windows-1252.
    EXPECT_EQ(Syllables("caf\xE9 \xFC" "ber, alles", seps),
              (std::vector<std::string>{"caf\xE9", "\xFC" "ber,", "alles"}));
    EXPECT_EQ(Syllables("\xE9t\xE9", seps), (std::vector<std::string>{"\xE9t\xE9"}));
    // The same bytes read as GBK pair up.
    ScopedCodePage gbk(CodePage::kSimplifiedChinese);
    EXPECT_EQ(Syllables("\xE9t\xE9", seps), (std::vector<std::string>{"\xE9t", "\xE9"}));
}

TEST(VerseText, RestFlagAndPastTheEnd) {
    ScopedCodePage page(CodePage::kSimplifiedChinese);
    const std::string seps = PunctuationText(CodePage::kGbk);
    const std::string text = Gbk("床前 明月光");
    EXPECT_EQ(GetTextSyllable(text, 1, true, seps), Gbk("前 明月光"));
    EXPECT_EQ(GetTextSyllable(text, 3, true, seps), Gbk("明月光"));
    EXPECT_EQ(GetTextSyllable(text, 6, false, seps), "");
    EXPECT_EQ(GetTextSyllable(text, 6, true, seps), "");
    EXPECT_EQ(GetTextSyllable(text, -1, false, seps), "");
    EXPECT_EQ(GetTextSyllable("la la ", 1, false, seps), "la");
    EXPECT_EQ(GetTextSyllable("la la ", 1, true, seps), "la ");
    EXPECT_EQ(GetTextSyllable("", 0, false, seps), "");
}

TEST(VerseText, CrLfVersesGiveCleanSyllables) {
    ScopedCodePage page(CodePage::kSimplifiedChinese);
    const std::string seps = PunctuationText(CodePage::kGbk);
    // What a text control hands back (LF) is stored with CR LF.
    const std::string song = LineEndsToCrLf(Gbk("白日依山尽\n黄河 入海流\nla la"));
    ASSERT_EQ(CountTextLines(song), 3);
    EXPECT_EQ(Syllables(GetTextLine(song, 0), seps), InCodePage({"白", "日", "依", "山", "尽"}, Gbk));
    EXPECT_EQ(Syllables(GetTextLine(song, 1), seps), InCodePage({"黄", "河", "", "入", "海", "流"}, Gbk));
    EXPECT_EQ(Syllables(GetTextLine(song, 2), seps), (std::vector<std::string>{"la", "la"}));
    EXPECT_EQ(LineEndsToLf(song), Gbk("白日依山尽\n黄河 入海流\nla la"));
}

TEST(VerseText, ALeadByteThatEndsTheTextIsOneCharacter) {
    ScopedCodePage page(CodePage::kSimplifiedChinese);
    const std::string seps = PunctuationText(CodePage::kGbk);
    // Buffers of the exact size, so that a read past the text is caught.
    const std::string zhong = Gbk("中");
    for (const std::string& s : {std::string("ab\xB0"), zhong + "\xB0", std::string("\xB0")}) {
        const std::vector<char> buffer(s.begin(), s.end());
        const std::string_view text(buffer.data(), buffer.size());
        std::string joined;
        for (int n = 0; n < 4; ++n)
            joined += GetTextSyllable(text, n, false, seps);
        EXPECT_EQ(joined, s);
    }
    EXPECT_EQ(GetTextSyllable(zhong + "\xB0", 1, false, seps), "\xB0");
    // A separator set that ends in a lead byte.
    const std::string odd = seps + "\xA3";
    const std::vector<char> sepBuffer(odd.begin(), odd.end());
    EXPECT_EQ(GetTextSyllable(Gbk("中，"), 0, false, std::string_view(sepBuffer.data(), sepBuffer.size())),
              Gbk("中，"));
}

TEST(VerseText, TrimToChangedVerse) {
    struct Case { std::string oldText, newText, oldTrim, newTrim; };
    const Case cases[] = {
        {"a b\r\nc d\r\ne", "a b\r\nc x\r\ne", "c d\r\ne", "c x\r\ne"},
        {"a b\r\nc d", "a x\r\nc d", "a b\r\nc d", "a x\r\nc d"},            // first verse changed
        {"ab\r\ncd", "ab\r\nxd", "cd", "xd"},                                // right after the CR LF
        {"ab\r\ncd", "ab\rcd", "ab\r\ncd", "ab\rcd"},                        // between CR and LF
        {"ab\r\ncd\r\nef", "ab\r\ncd\r\nef", "ab\r\ncd\r\nef", "ab\r\ncd\r\nef"},  // equal: kept
        {"ab\r\n", "ab\r\ncd", "", "cd"},
        {"ab\r\ncd", "ab", "ab\r\ncd", "ab"},
    };
    for (const auto& c : cases) {
        std::string o = c.oldText, n = c.newText;
        TrimToChangedVerse(o, n);
        EXPECT_EQ(o, c.oldTrim) << testing::PrintToString(c.oldText);
        EXPECT_EQ(n, c.newTrim) << testing::PrintToString(c.newText);
    }
}

TEST(VerseText, FindChangedSyllable) {
    ScopedCodePage page(CodePage::kSimplifiedChinese);
    const std::string seps = PunctuationText(CodePage::kGbk);
    const std::string song = Gbk("床前明月光，\r\n疑是地上霜。\r\nla la la");
    struct Case { const char* what; std::string newText; int index; };
    const Case cases[] = {
        {"equal", song, 0},
        {"verse 2, syllable 3", Gbk("床前明月光，\r\n疑是天上霜。\r\nla la la"), 2},
        {"verse 2, syllable 4", Gbk("床前明月光，\r\n疑是地下霜。\r\nla la la"), 3},
        {"first syllable of verse 2", Gbk("床前明月光，\r\n似是地上霜。\r\nla la la"), 0},
        {"comma of verse 1", Gbk("床前明月光。\r\n疑是地上霜。\r\nla la la"), 4},
        {"inserted syllable", Gbk("床前明月光，\r\n疑是地上的霜。\r\nla la la"), 4},
        {"Latin verse", Gbk("床前明月光，\r\n疑是地上霜。\r\nla li la"), 1},
        {"appended to the last syllable", song + "a", 2},
        {"blank after the last syllable", song + " la", 2},  // the blank belongs to syllable 2
        {"removed at the end of a verse", Gbk("床前明月光，\r\n疑是地上\r\nla la la"), 4},
        {"removed at the end", Gbk("床前明月光，\r\n疑是地上霜。\r\nla la"), 1},  // lost: the blank of syllable 1
        {"new verse", song + "\r\n", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindChangedSyllable(song, c.newText, seps), c.index) << c.what;
}

TEST(VerseText, PunctuationTextInEachCodePage) {
    const std::string full = "，。；：？,.;";
    EXPECT_EQ(PunctuationText(CodePage::kGbk), Gbk(full));
    EXPECT_EQ(PunctuationText(CodePage::kBig5), Big5(full));
    EXPECT_EQ(PunctuationText(CodePage::kWestern), ",.;");
}

TEST(VerseText, LineEndsAtTheControlBoundary) {
    struct Case { std::string lf, crlf; };
    const Case cases[] = {
        {"a\nb\nc", "a\r\nb\r\nc"}, {"\n", "\r\n"}, {"", ""}, {"a\n\nb\n", "a\r\n\r\nb\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LineEndsToCrLf(c.lf), c.crlf);
        EXPECT_EQ(LineEndsToLf(c.crlf), c.lf);
    }
    // CR LF already there stays one CR LF; a lone CR is kept.
    EXPECT_EQ(LineEndsToCrLf("a\r\nb\nc\rd"), "a\r\nb\r\nc\rd");
    EXPECT_EQ(LineEndsToLf("a\r\nb\rc"), "a\nb\rc");
}
