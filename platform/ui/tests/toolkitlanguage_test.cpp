// The toolkit's own texts follow the interface language a program applies:
// wxWidgets' save prompt and message-box buttons, and GTK's own messages.
#include "platform/ui/toolkitlanguage.h"

#include <libintl.h>

#include <clocale>
#include <string>

#include <gtest/gtest.h>
#include <wx/translation.h>

#include "platform/ui/settings.h"

using qk::UiLanguage;

namespace {

std::string Wx(const char* text) { return wxGetTranslation(wxString::FromUTF8(text)).utf8_string(); }

// A text of GTK's catalog, as GTK itself asks for it.
std::string Gtk(const char* text) {
    ::bind_textdomain_codeset("gtk30", "UTF-8");
    return ::dgettext("gtk30", text);
}

struct KeepLocale {
    std::string messages = std::setlocale(LC_MESSAGES, nullptr);
    ~KeepLocale() {
        std::setlocale(LC_MESSAGES, messages.c_str());
        ::unsetenv("LANGUAGE");
        wxTranslations::Set(nullptr);
    }
};

}  // namespace

TEST(ToolkitLanguage, TheSavePromptAndItsButtonsFollowTheAppliedLanguage) {
    struct Case {
        const char* stored;
        const char* prompt;  // wx's "Do you want to save changes to %s?"
        const char* yes;
        const char* cancel;
        const char* gtkCancel;
    };
    const Case cases[] = {
        {"zh_CN", "是否保存修改至 %s？", "是(&Y)", "取消(&C)", "取消(_C)"},
        {"zh_TW", "是否儲存變更至 %s？", "是(&Y)", "取消(&C)", "取消(_C)"},
        {"en", "Do you want to save changes to %s?", "&Yes", "&Cancel", "_Cancel"},
    };
    KeepLocale keep;
    // The messages locale of a program started without one.
    std::setlocale(LC_MESSAGES, "C");
    qk::ScopedCodePage page(qk::CodePage::kEnglish);
    auto previous = qk::InstallSettingsProvider(std::make_unique<qk::MemorySettingsProvider>());
    for (const Case& c : cases) {
        qk::Settings(qk::kAppSettingsKey).WriteProfileString(qk::kLanguageSection, qk::kLanguageEntry, c.stored);
        qk::ApplyLanguageSetting();
        EXPECT_EQ(Wx("Do you want to save changes to %s?"), c.prompt) << c.stored;
        EXPECT_EQ(Wx("&Yes"), c.yes) << c.stored;
        EXPECT_EQ(Wx("&Cancel"), c.cancel) << c.stored;
        EXPECT_EQ(Gtk("_Cancel"), c.gtkCancel) << c.stored;
    }
    qk::InstallSettingsProvider(std::move(previous));
}

TEST(ToolkitLanguage, AMessagesLocaleOfItsOwnIsKept) {
    KeepLocale keep;
    ASSERT_TRUE(std::setlocale(LC_MESSAGES, "C.UTF-8"));
    EXPECT_TRUE(qk::UseToolkitLanguage(UiLanguage::TraditionalChinese));
    EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "C.UTF-8");
    EXPECT_STREQ(::getenv("LANGUAGE"), "zh_TW");
    EXPECT_EQ(Gtk("_Cancel"), "取消(_C)");
}
