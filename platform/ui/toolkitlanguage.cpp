#include "platform/ui/toolkitlanguage.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include <wx/log.h>
#include <wx/translation.h>

namespace qk {

namespace {

// A messages locale in which gettext honours the language list.
void AllowLanguageList() {
    const char* now = std::setlocale(LC_MESSAGES, nullptr);
    if (now && std::strcmp(now, "C") != 0 && std::strcmp(now, "POSIX") != 0)
        return;
    if (!std::setlocale(LC_MESSAGES, "C.UTF-8"))
        std::setlocale(LC_MESSAGES, "C.utf8");
}

}  // namespace

bool UseToolkitLanguage(UiLanguage language) {
    const std::string code(LanguageCode(language));
    // GTK and GLib: their catalogs for the language, else their English.
    AllowLanguageList();
    ::setenv("LANGUAGE", code.c_str(), 1);

    static const bool searchSystem = [] {
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(kSystemLocaleFolder);
        return true;
    }();
    (void)searchSystem;
    auto* translations = new wxTranslations;
    translations->SetLanguage(wxString(code));
    const bool found = translations->AddStdCatalog();
    wxTranslations::Set(translations);  // owned by wx from here
    if (language == UiLanguage::English)
        return true;
    if (!found)
        wxLogDebug("no catalog of wxWidgets' own texts for %s", code);
    return found;
}

}  // namespace qk
