// The "Document Properties" sheet: the two pages (layouts 104 and 105 of the
// library's resources) over a CSummaryPagesPresenter. The caller makes the
// library's resources current (qk::ResourceScope) around it.
#pragma once

#include <wx/propdlg.h>

#include "platform/ui/qkdialog.h"
#include "summary/core/summarypages.h"

inline constexpr const char* kMuskarelResources = "Muskarel";
// String id of the sheet's title.
inline constexpr int IDS_DOCUMENT_PROPERTIES = 100;

class CSummarySheet : public wxPropertySheetDialog {
public:
    CSummarySheet(wxWindow* parent, CSummaryPagesPresenter& presenter);

    qk::QkPanel& SummaryPage() { return *summary_; }
    qk::QkPanel& StatisticsPage() { return *statistics_; }

    // Shows the sheet modally; on OK the presenter has the edited texts and has
    // written them back. The result is qk::IDOK or qk::IDCANCEL.
    int DoModal();
    // What the editable controls hold goes to the presenter, then OK (also what
    // the OK button does).
    void Accept();

private:
    CSummaryPagesPresenter& presenter_;
    qk::QkPanel* summary_;
    qk::QkPanel* statistics_;
};

// Shows the sheet for a summary with the library's resources, parented to the
// application's top window.
int ShowSummarySheet(CDocSummary& summary);
