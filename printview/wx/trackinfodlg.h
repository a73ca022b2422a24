// The track-settings dialog of the printed score (134, "TrackInfo") on a
// display: the windows show the presenter's rows, sizes and colours and hand
// back what the user chose; a size that is not 8 to 48 keeps the dialog open
// with a message.
#pragma once

#include <functional>

#include <wx/string.h>

#include "platform/ui/qkdialog.h"
#include "printview/core/trackinfo.h"

class CTrackInfoDlg : public qk::QkDialog {
public:
    CTrackInfoDlg(wxWindow* parent, orvedal::TrackInfoPresenter& presenter);
    // Shows a message to the user (a message box unless replaced).
    std::function<void(const wxString&)> showMessage;
    // Shows the dialog with the module's resources: true on OK (the score took
    // the settings).
    static bool Run(wxWindow* parent, CPrintScore& score, CMidiFile& song);

private:
    void FillVoices();
    void ShowColours();
    void Refuse();
    wxString FieldText() const;

    orvedal::TrackInfoPresenter& presenter_;
};
