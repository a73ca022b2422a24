// The print-track dialog on a display: a multiple-selection list of the
// song's tracks 1 .. count - 1; OK with nothing selected says so and stays.
#pragma once

#include <array>
#include <functional>

#include <wx/string.h>

#include "platform/ui/qkdialog.h"
#include "score/core/printtrack.h"

class wxCommandEvent;
class wxListBox;

class CPrintTrackDlg : public qk::QkDialog {
public:
    CPrintTrackDlg(wxWindow* parent, const CMidiFile& song, std::array<int, 100>& printFlags);

    wxListBox* List() const;
    // Shows a message to the user (a message box unless replaced).
    std::function<void(const wxString&)> showMessage;
    // Shows the dialog with the library's resources; IDOK or IDCANCEL.
    static int Run(wxWindow* parent, const CMidiFile& song, std::array<int, 100>& printFlags);

private:
    void OnOk(wxCommandEvent& event);

    CPrintTrackPresenter presenter_;
    std::array<int, 100>& flags_;
};
