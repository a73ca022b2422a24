// The exports of the print-setting dialogs and the about box.
#include "dialogs/drennic.h"

#include <wx/app.h>
#include <wx/window.h>

#include <exception>
#include <cstdio>

#include "dialogs/wx/drennicapp.h"
#include "dialogs/wx/printdialogviews.h"
#include "dialogs/wx/songdialogviews.h"
#include "platform/ui/resources.h"

namespace {

// Runs a dialog made by `make` modally with the library's resources; the
// dialog's result, or 2 when no dialog can be shown.
template <class Make>
int RunDialog(Make make) {
    if (!wxTheApp)
        return qk::IDCANCEL;
    try {
        qk::ResourceScope scope(kDrennicResources);
        auto dialog = make(drennic::DialogParent());
        return dialog->DoModal() == qk::IDOK ? qk::IDOK : qk::IDCANCEL;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Drennic: %s\n", e.what());
        return qk::IDCANCEL;
    }
}

// Edits a settings record in a dialog over its presenter; the record is
// written only on OK.
template <class Dialog, class Presenter, class Record>
int EditRecord(Record* record) {
    if (!record)
        return qk::IDCANCEL;
    Presenter presenter(*record);
    const int result = RunDialog([&](wxWindow* parent) { return std::make_unique<Dialog>(parent, presenter); });
    if (result == qk::IDOK)
        *record = presenter.Result();
    return result;
}

}  // namespace

ZN_DRENNIC_API int ZnDrennicSetPageNumber(DrennicPageNumber* settings) {
    return EditRecord<drennic::CPageNumberDlg, drennic::PageNumberPresenter>(settings);
}

ZN_DRENNIC_API int ZnDrennicSetNotePrintInfo(DrennicNotePrint* settings) {
    return EditRecord<drennic::CNotePrintDlg, drennic::NotePrintPresenter>(settings);
}

ZN_DRENNIC_API int ZnDrennicSetPageSide(DrennicPageMargins* margins) {
    return EditRecord<drennic::CPageSideDlg, drennic::PageSidePresenter>(margins);
}

ZN_DRENNIC_API void ZnDrennicOnAbout() {
    RunDialog([](wxWindow* parent) { return std::make_unique<drennic::CAboutDlg>(parent); });
}
