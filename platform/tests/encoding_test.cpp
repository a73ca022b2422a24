#include "platform/encoding.h"

#include <gtest/gtest.h>

using qk::CodePage;

namespace {
const CodePage kGb(CodePage::kSimplifiedChinese);
const CodePage kBig5(CodePage::kTraditionalChinese);
const CodePage kWest(CodePage::kEnglish);
}  // namespace

TEST(Encoding, SongBytesToUtf8AndBack) {
    struct Case { const CodePage* page; std::string bytes; std::string utf8; };
    const Case cases[] = {
        {&kGb, "\xD6\xD0\xCE\xC4 abc", "中文 abc"},
        {&kBig5, "\xA4\xA4\xA4\xE5", "中文"},
        {&kWest, "Caf\xE9 \x80", "Café €"},
        {&kWest, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qk::ToUtf8(c.bytes, *c.page), c.utf8) << c.page->SystemCodePage();
        EXPECT_EQ(qk::FromUtf8(c.utf8, *c.page), c.bytes) << c.page->SystemCodePage();
    }
}

TEST(Encoding, ActivePageIsTheDefault) {
    qk::ScopedCodePage scope(CodePage::kSimplifiedChinese);
    EXPECT_EQ(qk::FromUtf8("歌"), "\xB8\xE8");
    EXPECT_EQ(qk::ToUtf8("\xB8\xE8"), "歌");
}

TEST(Encoding, BadBytesBecomeReplacementsAndDecodingGoesOn) {
    // A lead byte before a byte that cannot follow it, and a lead byte cut off at the end.
    EXPECT_EQ(qk::ToUtf8("\xD6 A\xD6", kGb), "\xEF\xBF\xBD A\xEF\xBF\xBD");
    EXPECT_EQ(qk::ToUtf8("\xA4\xA4\xA4", kBig5), "中\xEF\xBF\xBD");
    // Characters the code page cannot hold, and broken UTF-8, become '?'.
    EXPECT_EQ(qk::FromUtf8("a中b", kWest), "a?b");
    EXPECT_EQ(qk::FromUtf8("a\xFF" "b\xE4\xB8", kGb), "a?b?");
    EXPECT_EQ(qk::FromUtf8("é", kBig5), "?");
}

TEST(Encoding, UnassignedWesternBytesSurviveARoundTrip) {
    const std::string bytes = "\x81\x8D\x8F\x90\x9D";
    const std::string utf8 = qk::ToUtf8(bytes, kWest);
    EXPECT_EQ(utf8, "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
    EXPECT_EQ(qk::FromUtf8(utf8, kWest), bytes);
}

TEST(Encoding, LineEndsAreConvertedAtTheBoundary) {
    EXPECT_EQ(qk::SongTextToUi("one\r\ntwo\r\n", kGb), "one\ntwo\n");
    EXPECT_EQ(qk::UiTextToSong("one\ntwo\r\nthree\rfour", kGb), "one\r\ntwo\r\nthree\r\nfour");
    EXPECT_EQ(qk::UiTextToSong("词\n曲", kGb), "\xB4\xCA\r\n\xC7\xFA");
}
