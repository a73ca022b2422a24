/*
 * Checks how the UI language is chosen and applied. A stored setting wins over the locale string,
 * applying the setting switches the process-wide code page and language id, and codes and ids
 * convert back to the same language.
 */
#include "platform/ui/language.h"

#include <gtest/gtest.h>

#include "platform/ui/settings.h"

using qk::UiLanguage;

// A stored value may be a code or a numeric language id such as "2052". A stored value naming no
// supported language gives English even when the locale is Chinese, and zh_HK counts as
// Traditional Chinese.
TEST(Language, TheSettingDecidesElseTheLocale) {
    struct Case { const char* stored; const char* locale; UiLanguage expect; };
    const Case cases[] = {
        {"zh_CN", "en_US.UTF-8", UiLanguage::SimplifiedChinese},
        {"zh_TW", "zh_CN.UTF-8", UiLanguage::TraditionalChinese},
        {"en", "zh_TW.UTF-8", UiLanguage::English},
        {"2052", "", UiLanguage::SimplifiedChinese},
        {"fr", "zh_CN.UTF-8", UiLanguage::English},  // a setting that names no language of ours is English
        {nullptr, "zh_HK.UTF-8", UiLanguage::TraditionalChinese},
        {nullptr, "zh_CN.GB18030", UiLanguage::SimplifiedChinese},
        {nullptr, "de_DE.UTF-8", UiLanguage::English},
        {nullptr, "", UiLanguage::English},
    };
    for (const auto& c : cases) {
        // A fresh store for each case keeps an earlier case's write from deciding a later one.
        qk::MemorySettingsStore store;
        qk::Settings app(store);
        if (c.stored)
            app.WriteProfileString(qk::kLanguageSection, qk::kLanguageEntry, c.stored);
        EXPECT_EQ(qk::LanguageFromSettings(app, c.locale), c.expect)
            << (c.stored ? c.stored : "(none)") << " / " << c.locale;
    }
}

TEST(Language, ApplyingSetsTheCodePageInForce) {
    struct Case { const char* stored; int codePage; uint16_t languageId; };
    const Case cases[] = {
        {"zh_CN", 936, 2052},
        {"zh_TW", 950, 1028},
        {"en", 1252, 1033},
    };
    // ApplyLanguageSetting changes the code page for the whole process; this guard restores it
    // when the test ends.
    qk::ScopedCodePage keep(qk::CodePage::kEnglish);
    // A memory provider keeps Settings(kAppSettingsKey) off the disk; the previous provider is
    // installed again at the end.
    auto previous = qk::InstallSettingsProvider(std::make_unique<qk::MemorySettingsProvider>());
    for (const auto& c : cases) {
        qk::Settings app(qk::kAppSettingsKey);
        app.WriteProfileString(qk::kLanguageSection, qk::kLanguageEntry, c.stored);
        const UiLanguage applied = qk::ApplyLanguageSetting();
        EXPECT_EQ(qk::LanguageCode(applied), c.stored);
        EXPECT_EQ(qk::CodePage::Active().SystemCodePage(), c.codePage);
        EXPECT_EQ(qk::CodePage::Active().SystemLanguage(), c.languageId);
        EXPECT_EQ(qk::ActiveLanguage(), applied);
    }
    qk::InstallSettingsProvider(std::move(previous));
}

TEST(Language, StoredChoiceReadsBack) {
    qk::MemorySettingsStore store;
    qk::Settings app(store);
    for (UiLanguage l : {UiLanguage::TraditionalChinese, UiLanguage::SimplifiedChinese, UiLanguage::English}) {
        ASSERT_TRUE(qk::StoreLanguageSetting(app, l));
        EXPECT_EQ(qk::LanguageFromSettings(app, "zh_TW"), l);
        EXPECT_EQ(qk::LanguageFromCode(qk::LanguageCode(l)), l);
        EXPECT_EQ(qk::LanguageFromId(qk::LanguageId(l)), l);
    }
    // Only the underscore form of a code is accepted, so "zh-CN" gives no language.
    EXPECT_FALSE(qk::LanguageFromCode("zh-CN").has_value());
}
