// The exports of the print-setting dialogs and the about box.
#include "dialogs/drennic.h"

#include <wx/app.h>
#include <wx/window.h>

#include <exception>
#include <cstdio>

#include "dialogs/wx/drennicapp.h"
#include "dialogs/wx/printdialogviews.h"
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
        auto dialog = make(wxTheApp->GetTopWindow());
        return dialog->DoModal() == qk::IDOK ? qk::IDOK : qk::IDCANCEL;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Drennic: %s\n", e.what());
        return qk::IDCANCEL;
    }
}

}  // namespace

ZN_DRENNIC_API int ZnDrennicSetPageNumber(DrennicPageNumber* settings) {
    if (!settings)
        return qk::IDCANCEL;
    drennic::PageNumberPresenter presenter(*settings);
    const int result = RunDialog([&](wxWindow* parent) { return std::make_unique<drennic::CPageNumberDlg>(parent, presenter); });
    if (result == qk::IDOK)
        *settings = presenter.Result();
    return result;
}

ZN_DRENNIC_API int ZnDrennicSetNotePrintInfo(DrennicNotePrint* settings) {
    if (!settings)
        return qk::IDCANCEL;
    drennic::NotePrintPresenter presenter(*settings);
    const int result = RunDialog([&](wxWindow* parent) { return std::make_unique<drennic::CNotePrintDlg>(parent, presenter); });
    if (result == qk::IDOK)
        *settings = presenter.Result();
    return result;
}

ZN_DRENNIC_API int ZnDrennicSetPageSide(DrennicPageMargins* margins) {
    if (!margins)
        return qk::IDCANCEL;
    drennic::PageSidePresenter presenter(*margins);
    const int result = RunDialog([&](wxWindow* parent) { return std::make_unique<drennic::CPageSideDlg>(parent, presenter); });
    if (result == qk::IDOK)
        *margins = presenter.Result();
    return result;
}

ZN_DRENNIC_API void ZnDrennicOnAbout() {
    RunDialog([](wxWindow* parent) { return std::make_unique<drennic::CAboutDlg>(parent); });
}
