// Making the desktop know the document files: a shared-mime-info entry that
// gives files with the extension their own type, and a desktop entry that
// opens that type with the program. Both go under the user's XDG data folder
// ($XDG_DATA_HOME, else ~/.local/share) and are written only when absent: an
// entry the user or the system already has is left as it is.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

struct MimeRegistration {
    std::string mimeType;                 // "application/x-quintalark-qkn"
    std::filesystem::path mimePackage;    // <data>/mime/packages/quintalark-qkn.xml
    std::filesystem::path desktopEntry;   // <data>/applications/quintalark-qkn.desktop
    bool wroteMimePackage = false;
    bool wroteDesktopEntry = false;
    std::string error;                    // why it stopped, empty when it did not
};

// The user's XDG data folder; empty when neither $XDG_DATA_HOME (absolute) nor $HOME is set.
std::filesystem::path XdgDataHome();

// Registers `extension` (a dot and 1 to 15 letters or digits, such as ".qkn"; anything
// else is refused) for the program `program`. Writes what is absent, then lets
// update-mime-database refresh the user's type cache when it wrote the type.
MimeRegistration RegisterDocumentType(std::string_view extension, const std::filesystem::path& program);
