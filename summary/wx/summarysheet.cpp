/*
 * Builds and runs the modal "Document Properties" sheet over a CSummaryPagesPresenter.
 * ShowSummarySheet makes the library's resources current, gives the presenter the summary, the
 * current time and a locale date formatter, and parents the sheet to the application's top window.
 * The constructor fills both pages from the presenter's texts. On OK, Accept hands the edited text
 * controls' values back and calls the presenter's Ok before the dialog ends.
 */
#include "summary/wx/summarysheet.h"

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/datetime.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <utility>

#include "platform/ui/resources.h"
#include "platform/ui/uitext.h"

namespace {

using qk::Wx;

// A date in the user's locale.
std::string LocaleDateText(int64_t unixSeconds) {
    // An invalid time gives an empty string rather than a formatted placeholder.
    const wxDateTime t(static_cast<time_t>(unixSeconds));
    if (!t.IsValid()) return {};
    return (t.FormatDate() + " " + t.FormatTime()).utf8_string();
}

// A control that is neither a text control nor a static label is left as it is; ChangeValue sets
// an edit without sending a text-change event.
void ShowText(qk::QkPanel& page, int id, const std::string& text) {
    wxWindow* w = page.Control(id);
    if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) {
        edit->ChangeValue(Wx(text));
    } else if (auto* label = dynamic_cast<wxStaticText*>(w)) {
        label->SetLabelText(Wx(text));
    }
}

}  // namespace

CSummarySheet::CSummarySheet(wxWindow* parent, CSummaryPagesPresenter& presenter) : presenter_(presenter) {
    Create(parent, wxID_ANY, Wx(qk::LoadString(IDS_DOCUMENT_PROPERTIES)));
    CreateButtons(wxOK | wxCANCEL);
    // The buttons in the language in force (the framework's own texts).
    for (const auto& [wxId, controlId] : {std::pair{wxID_OK, qk::IDOK}, std::pair{wxID_CANCEL, qk::IDCANCEL}}) {
        // The framework's own label stays whenever the string can't be loaded.
        const auto label = qk::TryLoadString(controlId);
        if (wxWindow* button = FindWindow(wxId); button && label) button->SetLabel(Wx(*label));
    }
    summary_ = new qk::QkPanel(GetBookCtrl(), summ_controls::kSummaryPage);
    statistics_ = new qk::QkPanel(GetBookCtrl(), summ_controls::kStatisticsPage);
    GetBookCtrl()->AddPage(summary_, Wx(summary_->Title()), true);
    GetBookCtrl()->AddPage(statistics_, Wx(statistics_->Title()));
    // Each page's controls are filled from the presenter once, before layout, so the sheet is
    // sized to the loaded texts.
    for (int id : CSummaryPagesPresenter::SummaryControls()) ShowText(*summary_, id, presenter_.Text(id));
    for (int id : CSummaryPagesPresenter::StatisticsControls()) ShowText(*statistics_, id, presenter_.Text(id));
    LayoutDialog();
    // Accept runs before EndModal, so the presenter already holds the edited texts when ShowModal
    // returns wxID_OK.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        Accept();
        EndModal(wxID_OK);
    }, wxID_OK);
}

void CSummarySheet::Accept() {
    for (int id : CSummaryPagesPresenter::SummaryControls()) {
        // Read-only controls are never written back, even if the user could change them.
        if (!CSummaryPagesPresenter::IsEditable(id)) continue;
        if (auto* edit = summary_->Get<wxTextCtrl>(id)) presenter_.SetText(id, edit->GetValue().utf8_string());
    }
    presenter_.Ok();
}

int CSummarySheet::DoModal() { return ShowModal() == wxID_OK ? qk::IDOK : qk::IDCANCEL; }

int ShowSummarySheet(CDocSummary& summary) {
    // The scope is declared first, so it is destroyed last and the resources stay current for the
    // whole life of the presenter and the sheet.
    qk::ResourceScope scope(kMuskarelResources);
    CSummaryPagesPresenter presenter(summary, std::chrono::system_clock::now(), LocaleDateText);
    CSummarySheet sheet(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, presenter);
    return sheet.DoModal();
}
