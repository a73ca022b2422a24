#include "platform/encoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

TEST(Encoding, ExactEncodingRefusesWhatThePageCannotHoldAndNamesIt) {
    struct Case {
        const CodePage* page;
        std::string utf8;
        std::optional<std::string> bytes;
        char32_t unfit;
    };
    const Case cases[] = {
        {&kWest, "Café €", std::string("Caf\xE9 \x80"), 0},
        {&kWest, "小小的歌", std::nullopt, U'小'},
        {&kWest, "la 月亮", std::nullopt, U'月'},
        {&kGb, "月亮 la", std::string("\xD4\xC2\xC1\xC1 la"), 0},
        {&kGb, "ñ", std::nullopt, U'ñ'},
        {&kBig5, "月亮", std::string("\xA4\xEB\xAB\x47"), 0},
        {&kBig5, "满天", std::nullopt, U'满'},
        {&kGb, "a\xF0\x9F\x8E\xB5", std::nullopt, U'\U0001F3B5'},
        {&kGb, "a\xE4\xB8", std::nullopt, U'\uFFFD'},
        {&kWest, "\xC2\x81", std::string("\x81"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        char32_t unfit = 0;
        EXPECT_EQ(qk::FromUtf8Exact(c.utf8, *c.page, &unfit), c.bytes);
        EXPECT_EQ(unfit, c.unfit);
    }
    char32_t unfit = 0;
    EXPECT_EQ(qk::UiTextToSongExact("一\n二", kGb, &unfit), std::optional<std::string>("\xD2\xBB\r\n\xB6\xFE"));
    EXPECT_EQ(qk::UiTextToSongExact("一\n二", kWest, &unfit), std::nullopt);
    EXPECT_EQ(unfit, U'一');
}

TEST(Encoding, CleanTextHoldsOnlyCharactersOfThePage) {
    EXPECT_TRUE(qk::IsCleanText("", kGb));
    EXPECT_TRUE(qk::IsCleanText("\xD6\xD0\xCE\xC4 abc", kGb));
    EXPECT_FALSE(qk::IsCleanText("\xD6\xD0\xCE", kGb));       // a lead byte cut off
    EXPECT_TRUE(qk::IsCleanText("\xA4\xA4\xA4\xE5", kBig5));
    EXPECT_FALSE(qk::IsCleanText("\xA4\xA4\xFF\x41", kBig5));  // not a Big5 character
    EXPECT_TRUE(qk::IsCleanText("Caf\xE9", kWest));
    EXPECT_FALSE(qk::IsCleanText("a\x81z", kWest));            // an unassigned byte
}

// The way back from each character a text control shows to the song's bytes
// it came from: multi-byte characters, CR LF shown as LF and a byte that is
// no character.
TEST(Encoding, MappedTextLeadsBackToTheSongBytes) {
    const std::string bytes = "a\xD4\xC2\r\n\xC1\xC1\xFF" "b";
    const qk::MappedText m = qk::SongTextToUiMapped(bytes, kGb);
    EXPECT_EQ(m.utf8, "a月\n亮\xEF\xBF\xBD" "b");
    EXPECT_FALSE(m.clean);
    const std::vector<uint32_t> expected = {0, 1, 1, 1, 3, 5, 5, 5, 7, 7, 7, 8, 9};
    EXPECT_EQ(m.source, expected);
    EXPECT_EQ(qk::SongTextToUi(bytes, kGb), m.utf8);
    const qk::MappedText west = qk::SongTextToUiMapped("\xE9\r\nx", kWest);
    EXPECT_EQ(west.utf8, "é\nx");
    EXPECT_TRUE(west.clean);
    EXPECT_EQ(west.source, (std::vector<uint32_t>{0, 0, 1, 3, 4}));
}

// Bytes that stand alone in a double-byte page (GBK's euro sign at 0x80)
// among pairs: each character leads back to its own byte, none past the end.
TEST(Encoding, SingleBytesOfADoubleBytePageLeadBackToThemselves) {
    const std::string bytes = "\x80" "a\xD4\xC2\x80";
    const qk::MappedText m = qk::SongTextToUiMapped(bytes, kGb);
    EXPECT_EQ(m.utf8, "€a月€");
    const std::vector<uint32_t> expected = {0, 0, 0, 1, 2, 2, 2, 4, 4, 4, 5};
    EXPECT_EQ(m.source, expected);
    const qk::MappedText big5 = qk::SongTextToUiMapped("\x80" "b", kBig5);
    EXPECT_EQ(big5.source, (std::vector<uint32_t>{0, 0, 1, 2}));
}

TEST(Encoding, CharactersAsUtf8) {
    EXPECT_EQ(qk::Utf8OfCharacter(U'a'), "a");
    EXPECT_EQ(qk::Utf8OfCharacter(U'é'), "é");
    EXPECT_EQ(qk::Utf8OfCharacter(U'月'), "月");
    EXPECT_EQ(qk::Utf8OfCharacter(U'\U0001F3B5'), "\xF0\x9F\x8E\xB5");
    EXPECT_EQ(qk::Utf8OfCharacter(0xD800), "");
    EXPECT_EQ(qk::Utf8OfCharacter(0x110000), "");
}
