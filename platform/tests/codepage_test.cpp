/*
 * Checks that a CodePage language id picks the code page and the lead bytes: 2052 gives 936, 1028
 * gives 950, and any other language falls to 1033 with 1252. It also checks the process-wide
 * active page, set by SetActive or for a scope by ScopedCodePage, and the mapping of locale names
 * to languages. The last test checks that a read of the active page is never torn while another
 * thread replaces it.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using qk::CodePage;

TEST(CodePage, LanguageDecidesCodePageAndLeadBytes) {
    // 0x81 is a lead byte in both double-byte pages, 0xFF in neither, and the Western page has no
    // lead bytes at all.
    struct Case { uint16_t language; uint16_t expectLanguage; int codePage; bool leadAt81; bool leadAtFF; };
    const Case cases[] = {
        {2052, 2052, 936, true, false},
        {1028, 1028, 950, true, false},
        {1033, 1033, 1252, false, false},
        {1031, 1033, 1252, false, false},  // any other language falls back to English
    };
    for (const auto& c : cases) {
        CodePage page(c.language);
        EXPECT_EQ(page.SystemLanguage(), c.expectLanguage) << c.language;
        EXPECT_EQ(page.SystemCodePage(), c.codePage) << c.language;
        EXPECT_EQ(page.IsLeadByte(0x81), c.leadAt81) << c.language;
        EXPECT_EQ(page.IsLeadByte(0xFF), c.leadAtFF) << c.language;
        EXPECT_FALSE(page.IsLeadByte(0x80)) << c.language;
        EXPECT_FALSE(page.IsLeadByte('A')) << c.language;
    }
}

TEST(CodePage, ScopedActivePageIsRestored) {
    const uint16_t before = CodePage::Active().SystemLanguage();
    {
        // The scope makes Traditional Chinese active and puts the earlier page back when it ends.
        qk::ScopedCodePage scope(CodePage::kTraditionalChinese);
        EXPECT_EQ(CodePage::Active().SystemCodePage(), 950);
        EXPECT_TRUE(CodePage::Active().IsLeadByte(0xA4));
    }
    EXPECT_EQ(CodePage::Active().SystemLanguage(), before);
}

TEST(CodePage, LanguageFromLocaleNames) {
    EXPECT_EQ(CodePage::LanguageFromName("zh_CN.UTF-8"), 2052);
    EXPECT_EQ(CodePage::LanguageFromName("zh_TW"), 1028);
    // Hong Kong maps to Traditional Chinese like Taiwan, while unknown and empty names give
    // English.
    EXPECT_EQ(CodePage::LanguageFromName("zh_HK.UTF-8"), 1028);
    EXPECT_EQ(CodePage::LanguageFromName("de_DE"), 1033);
    EXPECT_EQ(CodePage::LanguageFromName(""), 1033);
}

// The page in force is read on the engine's and the user interface's threads
// while the language changes: every read is one whole page, its language and
// code page belonging together.
TEST(CodePage, ActivePageIsReadWholeWhileAnotherThreadSetsIt) {
    const CodePage saved = CodePage::Active();
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const CodePage page = CodePage::Active();
                // A torn read would pair one language with another's code page. Rebuilding the
                // page from its language and comparing code pages catches that.
                if (CodePage(page.SystemLanguage()).SystemCodePage() != page.SystemCodePage()) torn.fetch_add(1);
            }
        });
    const uint16_t languages[] = {CodePage::kSimplifiedChinese, CodePage::kTraditionalChinese, CodePage::kEnglish};
    for (int i = 0; i < 30000; ++i) CodePage::SetActive(CodePage(languages[i % 3]));
    stop = true;
    for (auto& t : readers) t.join();
    // Restoring the saved page keeps later tests independent of the order in which the languages
    // were set.
    CodePage::SetActive(saved);
    EXPECT_EQ(torn.load(), 0);
}
