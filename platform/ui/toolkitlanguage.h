// The toolkit's own texts in the interface language: what wxWidgets says
// itself (the buttons of a message box, the save prompt of a document, the
// buttons of the file dialogs) from its catalog "wxstd", and GTK's own
// dialogs (the file chooser) from GTK's messages.
#pragma once

#include "platform/ui/language.h"

namespace qk {

// Where the system keeps the toolkits' catalogs (<folder>/<code>/LC_MESSAGES).
inline constexpr char kSystemLocaleFolder[] = "/usr/share/locale";

// Has wx translate its own texts into `language` and GTK's messages follow it
// (GTK reads the language list only when the messages' locale is not plain
// "C"; such a locale becomes "C.UTF-8", which changes nothing else). English
// needs no catalog. True when the texts are in `language`: English, or wx's
// catalog for the language was found.
bool UseToolkitLanguage(UiLanguage language);

}  // namespace qk
