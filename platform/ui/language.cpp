/*
 * Maps the three interface languages to and from their setting codes and the code page's language
 * identifiers, and works out which language a start-up uses. ApplyLanguageSetting reads the stored
 * choice through LanguageFromSettings, falls back to the environment's locale name when nothing is
 * stored, then makes the result the active code page and the toolkit's language. Identifiers the
 * switches do not know become English.
 */
#include "platform/ui/language.h"

#include <cstdlib>

#include "platform/ui/settings.h"
#include "platform/ui/toolkitlanguage.h"

namespace qk {

std::string_view LanguageCode(UiLanguage language) {
    switch (language) {
    case UiLanguage::SimplifiedChinese: return "zh_CN";
    case UiLanguage::TraditionalChinese: return "zh_TW";
    // Any value outside the two Chinese enumerators, English included, yields "en".
    default: return "en";
    }
}

std::optional<UiLanguage> LanguageFromCode(std::string_view code) {
    if (code == "en")
        return UiLanguage::English;
    if (code == "zh_CN")
        return UiLanguage::SimplifiedChinese;
    if (code == "zh_TW")
        return UiLanguage::TraditionalChinese;
    return std::nullopt;
}

uint16_t LanguageId(UiLanguage language) {
    switch (language) {
    case UiLanguage::SimplifiedChinese: return CodePage::kSimplifiedChinese;
    case UiLanguage::TraditionalChinese: return CodePage::kTraditionalChinese;
    default: return CodePage::kEnglish;
    }
}

UiLanguage LanguageFromId(uint16_t languageId) {
    switch (languageId) {
    case CodePage::kSimplifiedChinese: return UiLanguage::SimplifiedChinese;
    case CodePage::kTraditionalChinese: return UiLanguage::TraditionalChinese;
    default: return UiLanguage::English;
    }
}

UiLanguage ActiveLanguage() { return LanguageFromId(CodePage::Active().SystemLanguage()); }

void SetActiveLanguage(UiLanguage language) { CodePage::SetActive(CodePage(LanguageId(language))); }

UiLanguage LanguageFromSettings(const Settings& appSettings, std::string_view localeName) {
    const std::string stored = appSettings.GetProfileString(kLanguageSection, kLanguageEntry);
    // A stored value that is not one of the three codes is still tried as an identifier or locale
    // name through CodePage::LanguageFromName. If that is unknown too, the result is English; the
    // environment's locale is not consulted once a setting exists.
    if (!stored.empty()) {
        if (auto language = LanguageFromCode(stored))
            return *language;
        return LanguageFromId(CodePage::LanguageFromName(stored));
    }
    return LanguageFromId(CodePage::LanguageFromName(localeName));
}

std::string_view EnvironmentLocaleName() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty is skipped, so LC_ALL="" with LANG=zh_TW gives "zh_TW".
        // The returned view points into the environment's own storage.
        if (value && *value)
            return value;
    }
    return {};
}

UiLanguage ApplyLanguageSetting() {
    const Settings app(kAppSettingsKey);
    const UiLanguage language = LanguageFromSettings(app, EnvironmentLocaleName());
    SetActiveLanguage(language);
    UseToolkitLanguage(language);
    return language;
}

bool StoreLanguageSetting(Settings& appSettings, UiLanguage language) {
    return appSettings.WriteProfileString(kLanguageSection, kLanguageEntry, LanguageCode(language));
}

}  // namespace qk
