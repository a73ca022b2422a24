#include "platform/codepage.h"

#include <gtest/gtest.h>

using qk::CodePage;

TEST(CodePage, LanguageDecidesCodePageAndLeadBytes) {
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
        qk::ScopedCodePage scope(CodePage::kTraditionalChinese);
        EXPECT_EQ(CodePage::Active().SystemCodePage(), 950);
        EXPECT_TRUE(CodePage::Active().IsLeadByte(0xA4));
    }
    EXPECT_EQ(CodePage::Active().SystemLanguage(), before);
}

TEST(CodePage, LanguageFromLocaleNames) {
    EXPECT_EQ(CodePage::LanguageFromName("zh_CN.UTF-8"), 2052);
    EXPECT_EQ(CodePage::LanguageFromName("zh_TW"), 1028);
    EXPECT_EQ(CodePage::LanguageFromName("zh_HK.UTF-8"), 1028);
    EXPECT_EQ(CodePage::LanguageFromName("de_DE"), 1033);
    EXPECT_EQ(CodePage::LanguageFromName(""), 1033);
}
