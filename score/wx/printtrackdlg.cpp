/*
 * Hooks the score library's print step up to a wxWidgets user interface and runs the print-track
 * dialog. At static initialisation it registers a default lyric font taken from the toolkit's GUI
 * font, and a print-track dialog callback that opens the dialog on the application's top window.
 * The dialog fills its list from the presenter's rows and preselects its initial rows. OK passes
 * the selected rows to the presenter, which writes them into the caller's print flags. If the
 * presenter rejects the selection, a message is shown and the dialog stays open.
 */
#include "score/wx/printtrackdlg.h"

#include <wx/app.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>

#include <cstring>
#include <wx/window.h>

#include "model/midifile.h"
#include "platform/ui/resources.h"
#include "platform/ui/uitext.h"
#include "score/core/printsettings.h"
#include "score/core/shownote.h"
#include "score/lucimber.h"

namespace {

using qk::Wx;

// The toolkit's default user-interface font as the lyric font's default.
bool ToolkitGuiFont(LyricLogFont& out) {
    // No toolkit font can be asked for before a wxApp exists, so the caller keeps its own default.
    if (!wxTheApp) return false;
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (!font.IsOk()) return false;
    const std::string face = font.GetFaceName().utf8_string();
    if (face.empty()) return false;
    out = LyricLogFont{};
    // At most size - 1 bytes are copied, so the last byte of the freshly reset faceName is never
    // written.
    std::strncpy(out.faceName.data(), face.c_str(), out.faceName.size() - 1);
    // Points become pixels at 96 per 72, so a 9-point font gives 12, and the result is negated.
    // Both maxima keep a zero or negative point size at 1.
    out.height = -std::max(1, qk::MulDiv(std::max(1, font.GetPointSize()), 96, 72));
    out.weight = font.GetWeight() == wxFONTWEIGHT_BOLD ? 700 : 400;
    out.italic = font.GetStyle() == wxFONTSTYLE_ITALIC ? 1 : 0;
    return true;
}

// The library's user interface answers the score object's print-track
// dialog request and tells the default font.
const bool kRegistered = [] {
    // The lambda runs once, while the translation unit's statics are initialised, so both hooks
    // are in place before any print request.
    SetGuiFontProvider(&ToolkitGuiFont);
    CPrintScore::SetPrintTrackDialog([](CMidiFile& song, CShowNote& painter) {
        if (!wxTheApp) return qk::IDCANCEL;  // no user interface running
        return CPrintTrackDlg::Run(wxTheApp->GetTopWindow(), song, painter.printFlags);
    });
    return true;
}();

}  // namespace

CPrintTrackDlg::CPrintTrackDlg(wxWindow* parent, const CMidiFile& song, std::array<int, 100>& printFlags)
    : qk::QkDialog(parent, IDD_PRINT_TRACK), presenter_(song, printFlags), flags_(printFlags) {
    (void)kRegistered;
    if (wxListBox* list = List()) {
        for (const std::string& row : presenter_.Rows()) list->Append(Wx(row));
        for (int r : presenter_.InitialSelection()) list->SetSelection(r);
    }
    // Binding wxID_OK to OnOk, rather than letting the button close the dialog, lets the selection
    // be checked first.
    Bind(wxEVT_BUTTON, &CPrintTrackDlg::OnOk, this, wxID_OK);
}

wxListBox* CPrintTrackDlg::List() const { return Get<wxListBox>(IDC_PRINT_TRACK_LIST); }

void CPrintTrackDlg::OnOk(wxCommandEvent&) {
    std::vector<int> rows;
    if (wxListBox* list = List()) {
        wxArrayInt selections;
        list->GetSelections(selections);
        for (int r : selections) rows.push_back(r);
    }
    // On a false result the handler returns without EndModal, so the user can fix the selection.
    if (!presenter_.Apply(rows, flags_)) {
        const wxString text = Wx(qk::LoadString(IDS_SELECT_PRINT_TRACK));
        // A set showMessage replaces the message box.
        if (showMessage)
            showMessage(text);
        else
            wxMessageBox(text, GetTitle(), wxOK | wxICON_INFORMATION, this);
        return;
    }
    EndModal(wxID_OK);
}

int CPrintTrackDlg::Run(wxWindow* parent, const CMidiFile& song, std::array<int, 100>& printFlags) {
    // The scope is held for the whole modal run, so the dialog and its strings load from the
    // Lucimber resources.
    qk::ResourceScope scope("Lucimber");
    CPrintTrackDlg dlg(parent, song, printFlags);
    return dlg.DoModal();
}
