// Texts as the windows show them: UTF-8 bytes as a wxString, and the strings
// of a deliverable's string table whole, as a caption or tip (their first line)
// or as a menu item (a command's name).
//
// Each deliverable names its texts once, e.g.
//     constexpr qk::UiTexts Text{"Gallidor"};
//     menu->Append(id, Text.CommandName(kZoomIn));
//     wxMessageBox(Text(kStrNotFound), ...);
// A UiTexts without a module reads the resources in scope (ResourceScope; the
// application's outside any scope); one with a module reads that module's
// resources whatever scope is in force.
#pragma once

#include <string>
#include <string_view>

#include <wx/string.h>

namespace qk {

// UTF-8 bytes as a wxString.
inline wxString Wx(std::string_view utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

class UiTexts {
public:
    constexpr UiTexts() = default;
    constexpr explicit UiTexts(std::string_view module) : module_(module) {}

    // String `id` whole (empty when no module has it).
    wxString operator()(int id) const;
    // Its first line: a caption, a tool tip, a menu title.
    wxString FirstLine(int id) const;
    // A command's name for its menu item: what follows the prompt's first
    // line; a one-line string whole.
    wxString CommandName(int id) const;

private:
    std::string Load(int id) const;

    std::string_view module_;
};

}  // namespace qk
