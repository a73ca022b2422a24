// A modal dialog built from a dialog layout of the resources, in the language in
// force, with the controls under the ids the layout gives them.
//
//     qk::ResourceScope scope("Vantorel");          // the library's own resources
//     qk::QkDialog dlg(parent, 943);                // layout 943 of the current module
//     dlg.Get<wxSlider>(1001)->SetValue(position);
//     if (dlg.DoModal() == qk::IDOK) ...
//
// A dialog with behaviour derives from QkDialog and binds its handlers to the
// layout's control ids through ControlWxId(). Its logic lives in a plain class
// (a presenter) that tests drive without a display.
#pragma once

#include <map>
#include <stdexcept>
#include <string>

#include <wx/dialog.h>
#include <wx/panel.h>

#include "platform/ui/language.h"
#include "platform/ui/resourcefile.h"

namespace qk {

class ResourceModule;

// Dialog results and the standard button ids of layouts.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCLOSE = 8;
inline constexpr int IDHELP = 9;

// A layout's control id as a wx window id (1..9 become wxID_OK.. wxID_HELP, -1
// wxID_ANY, any other id stays) and back.
int ControlWxId(int controlId);
int ControlIdFromWx(int wxId);

class ResourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class QkDialog : public wxDialog {
public:
    // Layout `dialogId` looked up through the current resources (ResourceScope),
    // in the active language. Throws ResourceError when no module has it.
    QkDialog(wxWindow* parent, int dialogId);
    // A given module's layout in a given language.
    QkDialog(wxWindow* parent, const ResourceModule& module, int dialogId, UiLanguage language);

    int DialogId() const { return dialogId_; }

    // The control with a layout's id; null when the layout has none.
    wxWindow* Control(int controlId) const;
    template <class T>
    T* Get(int controlId) const {
        return dynamic_cast<T*>(Control(controlId));
    }

    // Shows the dialog modally and returns the layout id of the button that
    // closed it (IDOK, IDCANCEL, ...).
    int DoModal();

private:
    void Build(const ResourceModule& module, const DialogLayout& layout, UiLanguage language);

    int dialogId_;
    std::map<int, wxWindow*> controls_;
};

// A page of a property sheet or notebook built from a dialog layout: the
// layout's controls on a panel, its title as the page caption.
class QkPanel : public wxPanel {
public:
    // Layout `dialogId` of the current resources in the active language. Throws
    // ResourceError when no module has it.
    QkPanel(wxWindow* parent, int dialogId);

    int DialogId() const { return dialogId_; }
    // The layout's title in the active language (UTF-8).
    const std::string& Title() const { return title_; }

    wxWindow* Control(int controlId) const;
    template <class T>
    T* Get(int controlId) const {
        return dynamic_cast<T*>(Control(controlId));
    }

private:
    int dialogId_;
    std::string title_;
    std::map<int, wxWindow*> controls_;
};

}  // namespace qk
