// Drawn text bytes to UTF-8: symbol bytes, code pages, bad bytes, controls.
#include <gtest/gtest.h>

#include "platform/canvas/textcodec.h"
#include "platform/codepage.h"

namespace qk {
namespace {

TEST(TextCodecTest, SymbolBytesBecomePrivateUseCharacters) {
    EXPECT_EQ(DecodeCanvasText("q\x81\x90\xFF", CharSet::Symbol), "\uF071\uF081\uF090\uF0FF");
    // Every byte counts in the symbol range, even the low ones.
    EXPECT_EQ(DecodeCanvasText(std::string("\x00\x0A", 2), CharSet::Symbol), "\uF000\uF00A");
}

TEST(TextCodecTest, OtherCharacterSetsUseTheirCodePage) {
    struct Case {
        uint16_t language;
        CharSet cs;
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {CodePage::kEnglish, CharSet::Ansi, "caf\xE9", "caf\u00E9"},
        {CodePage::kEnglish, CharSet::Default, "\x80", "\u20AC"},
        {CodePage::kSimplifiedChinese, CharSet::Ansi, "\xC4\xE3\xBA\xC3", "\u4F60\u597D"},
        {CodePage::kTraditionalChinese, CharSet::Default, "\xA7\x41", "\u4F60"},
        // The Chinese character sets read their own code page whatever is active.
        {CodePage::kEnglish, CharSet::Gb2312, "\xC4\xE3", "\u4F60"},
        {CodePage::kEnglish, CharSet::ChineseBig5, "\xA7\x41", "\u4F60"},
    };
    for (const Case& c : cases) {
        ScopedCodePage page(c.language);
        EXPECT_EQ(DecodeCanvasText(c.bytes, c.cs), c.utf8) << c.bytes;
    }
}

TEST(TextCodecTest, UndefinedBytesBecomeReplacementCharacters) {
    {
        ScopedCodePage page(CodePage::kEnglish);
        EXPECT_EQ(DecodeCanvasText("a\x81" "b", CharSet::Ansi), "a\uFFFD" "b");
    }
    ScopedCodePage gbk(CodePage::kSimplifiedChinese);
    // A lead byte at the end of the text has no trail byte.
    EXPECT_EQ(DecodeCanvasText("ab\xC4", CharSet::Ansi), "ab\uFFFD");
    EXPECT_EQ(DecodeCanvasText("\xC4\xE3\xC4", CharSet::Ansi), "\u4F60\uFFFD");
}

TEST(TextCodecTest, ControlCharactersAreLeftOut) {
    EXPECT_EQ(DecodeCanvasText("a\r\nb\tc\x7F", CharSet::Ansi), "abc");
    ScopedCodePage gbk(CodePage::kSimplifiedChinese);
    EXPECT_EQ(DecodeCanvasText("\xC4\xE3\r\n", CharSet::Ansi), "\u4F60");
}

TEST(TextCodecTest, LongTextsConvertCompletely) {
    ScopedCodePage gbk(CodePage::kSimplifiedChinese);
    std::string bytes, want;
    for (int i = 0; i < 3000; ++i) {
        bytes += "\xC4\xE3";
        want += "\u4F60";
    }
    EXPECT_EQ(DecodeCanvasText(bytes, CharSet::Ansi), want);
}

}  // namespace
}  // namespace qk
