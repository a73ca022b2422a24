// The user-interface language: English, Simplified Chinese or Traditional
// Chinese. It decides the strings, dialogs and bitmaps that are loaded and the
// code page of the song's texts. The one language in force is the language of
// qk::CodePage::Active(), so tests that set a ScopedCodePage also switch the
// resources.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/codepage.h"

namespace qk {

class Settings;

// Where the choice is kept: key "Vardune for Quintalark", section "Settings",
// entry "Language", one of the language codes below. Absent: the locale decides.
inline constexpr std::string_view kLanguageSection = "Settings";
inline constexpr std::string_view kLanguageEntry = "Language";

// The three languages, indexed as the resources keep them.
enum class UiLanguage : int { English = 0, SimplifiedChinese = 1, TraditionalChinese = 2 };
inline constexpr int kUiLanguageCount = 3;

// "en", "zh_CN", "zh_TW": the codes in resource file names and in the setting.
std::string_view LanguageCode(UiLanguage language);
std::optional<UiLanguage> LanguageFromCode(std::string_view code);

// 1033, 2052, 1028 and back (any other identifier is English).
uint16_t LanguageId(UiLanguage language);
UiLanguage LanguageFromId(uint16_t languageId);

// The language in force (that of CodePage::Active()).
UiLanguage ActiveLanguage();

// Makes `language` the one in force: sets the active code page (Simplified
// Chinese 936/2052, Traditional Chinese 950/1028, else 1252/1033).
void SetActiveLanguage(UiLanguage language);

// The language a start-up should use: the setting when it is present (one of the
// three codes, or a language identifier or locale name that
// CodePage::LanguageFromName knows; anything else is English), else the locale
// name given (LC_ALL, LC_MESSAGES or LANG of the environment).
UiLanguage LanguageFromSettings(const Settings& appSettings, std::string_view localeName);

// The locale name of the environment: LC_ALL, else LC_MESSAGES, else LANG.
std::string_view EnvironmentLocaleName();

// Start-up: reads the language from the main program's settings (the installed
// provider) and the environment, makes it the one in force (the toolkit's own
// texts with it, toolkitlanguage.h) and returns it.
UiLanguage ApplyLanguageSetting();

// Stores the choice for the next start (it takes effect when it is applied).
bool StoreLanguageSetting(Settings& appSettings, UiLanguage language);

}  // namespace qk
