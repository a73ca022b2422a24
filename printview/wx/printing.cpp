#include "printview/wx/printing.h"

#include <algorithm>

#include <wx/cmndata.h>
#include <wx/dc.h>
#include <wx/printdlg.h>
#include <wx/prntbase.h>
#include <wx/print.h>

#include "platform/canvas/cairocanvas.h"

namespace orvedal {

namespace {

// The print settings of the module's views: the user-interface thread's, for
// as long as the library is loaded.
wxPrintData& PrintData() {
    static wxPrintData data;
    return data;
}

// Draws the view's pages, each scaled to fit the printer's page.
class CStaffPrintout : public wxPrintout {
public:
    CStaffPrintout(StaffPrnLogic& logic, const wxString& title) : wxPrintout(title), logic_(logic) {}

    bool HasPage(int page) override { return page >= 1 && page <= logic_.PageCount(); }
    void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override {
        *minPage = *from = 1;
        *maxPage = *to = std::max(1, logic_.PageCount());
    }
    bool OnPrintPage(int page) override {
        wxDC* dc = GetDC();
        const PageDevice& layout = logic_.Page();
        if (!dc || layout.width <= 0 || layout.height <= 0)
            return false;
        auto* cr = static_cast<cairo_t*>(dc->GetHandle());
        if (!cr)
            return false;
        // The DC's units are the printer's pixels: the page's pixels scale to them.
        int w = 0, h = 0;
        GetPageSizePixels(&w, &h);
        if (w <= 0 || h <= 0)
            dc->GetSize(&w, &h);
        const double scale = std::min(double(w) / layout.width, double(h) / layout.height);
        qk::CairoCanvas canvas(cr, qk::DeviceInfo{layout.dpiX, layout.dpiY, layout.width, layout.height, true}, scale);
        logic_.RenderPage(canvas, page - 1, false);
        canvas.Flush();
        return true;
    }

private:
    StaffPrnLogic& logic_;
};

}  // namespace

PageDevice CurrentPrinterPage() {
    wxPrintData& data = PrintData();
    wxSize mm = data.GetPaperSize();
    if (mm.x <= 0 || mm.y <= 0)
        mm = wxSize(static_cast<int>(kA4WidthMm), static_cast<int>(kA4HeightMm));
    if (data.GetOrientation() == wxLANDSCAPE)
        std::swap(mm.x, mm.y);
    const int dpi = kNoPrinterDpi;
    return {static_cast<int>(mm.x * qk::kInchesPerMm * dpi), static_cast<int>(mm.y * qk::kInchesPerMm * dpi), dpi,
            dpi};
}

bool RunPageSetup(wxWindow* parent) {
    wxPageSetupDialogData setup(PrintData());
    wxPageSetupDialog dialog(parent, &setup);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    PrintData() = dialog.GetPageSetupDialogData().GetPrintData();
    return true;
}

void PrintPages(StaffPrnLogic& logic, const wxString& title, bool preview, wxWindow* parent) {
    wxPrintDialogData dialogData(PrintData());
    if (preview) {
        auto* p = new wxPrintPreview(new CStaffPrintout(logic, title), new CStaffPrintout(logic, title), &dialogData);
        if (!p->IsOk()) {
            delete p;
            return;
        }
        auto* frame = new wxPreviewFrame(p, parent, title, wxDefaultPosition, wxSize(900, 800));
        // Modal: the view and its song stay while the preview shows them.
        frame->InitializeWithModality(wxPreviewFrame_AppModal);
        frame->Show();
        return;
    }
    wxPrinter printer(&dialogData);
    CStaffPrintout printout(logic, title);
    if (printer.Print(parent, &printout, true))
        PrintData() = printer.GetPrintDialogData().GetPrintData();
}

}  // namespace orvedal
