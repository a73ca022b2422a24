#include "printview/wx/printing.h"

#include <algorithm>
#include <memory>
#include <string>

#include <wx/cmndata.h>
#include <wx/dc.h>
#include <wx/printdlg.h>
#include <wx/prntbase.h>
#include <wx/print.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "platform/canvas/cairocanvas.h"
#include "platform/canvas/wx/wxcanvas.h"
#include "platform/message.h"
#include "platform/ui/resources.h"
#include "printview/wx/staffprnview.h"

namespace orvedal {

namespace {

// The preview's line about the printer's pages.
constexpr int kStrPrinterPages = 32861;

// The print settings of the module's views: the user-interface thread's, for
// as long as the library is loaded.
wxPrintData& PrintData() {
    static wxPrintData data;
    return data;
}

// The printer's own page as the printout's device gives it (its printable
// size in its pixels and its resolution); the print settings' page until the
// device is known.
PageDevice DevicePage(const wxPrintout& printout) {
    int w = 0, h = 0, dpiX = 0, dpiY = 0;
    printout.GetPageSizePixels(&w, &h);
    printout.GetPPIPrinter(&dpiX, &dpiY);
    if (w <= 0 || h <= 0 || dpiX <= 0 || dpiY <= 0)
        return CurrentPrinterPage();
    return {w, h, dpiX, dpiY};
}

bool SamePage(const PageDevice& a, const PageDevice& b) {
    return a.width == b.width && a.height == b.height && a.dpiX == b.dpiX && a.dpiY == b.dpiY;
}

// Draws the pages as the printer lays them out: the song laid out again for
// the printer's page, which may give another page count than the view's.
class CStaffPrintout : public wxPrintout {
public:
    CStaffPrintout(StaffPrnLogic& logic, const wxString& title) : wxPrintout(title), logic_(logic) {}

    void OnPreparePrinting() override { Layout(); }
    bool HasPage(int page) override { return page >= 1 && page <= Layout().PageCount(); }
    void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override {
        *minPage = *from = 1;
        *maxPage = *to = std::max(1, Layout().PageCount());
    }
    bool OnPrintPage(int page) override {
        wxDC* dc = GetDC();
        PrinterLayout& layout = Layout();
        const PageDevice& device = layout.Page();
        if (!dc || device.width <= 0 || device.height <= 0)
            return false;
        const qk::DeviceInfo info{device.dpiX, device.dpiY, device.width, device.height, true};
        if (IsPreview())
            return PreviewPage(*dc, info, page - 1);
        auto* cr = static_cast<cairo_t*>(dc->GetHandle());
        if (!cr)
            return false;
        // The DC's units are the printer's pixels: the laid-out page fits them.
        int w = 0, h = 0;
        GetPageSizePixels(&w, &h);
        if (w <= 0 || h <= 0)
            dc->GetSize(&w, &h);
        const double scale = std::min(double(w) / device.width, double(h) / device.height);
        qk::CairoCanvas canvas(cr, info, scale);
        layout.RenderPage(canvas, page - 1);
        canvas.Flush();
        return true;
    }
    // The printer's page count.
    int PrinterPageCount() { return Layout().PageCount(); }

private:
    // The preview's DC is scaled down from the printer's pixels by wx, which
    // its cairo context does not follow: the page is drawn into an image of
    // the preview's resolution that wx fits onto the page.
    bool PreviewPage(wxDC& dc, const qk::DeviceInfo& device, int page) {
        constexpr double kPreviewDpi = 150;
        const double scale = std::min(1.0, kPreviewDpi / std::max(1, device.dpiX));
        const int w = std::max(1, static_cast<int>(device.width * scale));
        const int h = std::max(1, static_cast<int>(device.height * scale));
        qk::Bitmap shown(w, h);
        {
            auto image = qk::CairoCanvas::ForBitmap(shown, device.dpiX, device.dpiY);
            image->FillSolidRect({0, 0, w, h}, qk::kWhite);
            qk::CairoCanvas canvas(image->Context(), device, scale);
            Layout().RenderPage(canvas, page);
            canvas.Flush();
            image->Flush();
        }
        FitThisSizeToPage(wxSize(w, h));
        dc.DrawBitmap(qk::ToWxBitmap(shown), 0, 0);
        return true;
    }

    // The printer's layout, made again when the device's page is another.
    PrinterLayout& Layout() {
        const PageDevice page = DevicePage(*this);
        if (!layout_ || !SamePage(page, layoutPage_)) {
            layout_ = std::make_unique<PrinterLayout>(logic_, page);
            layoutPage_ = page;
        }
        return *layout_;
    }

    StaffPrnLogic& logic_;
    std::unique_ptr<PrinterLayout> layout_;
    PageDevice layoutPage_;
};

}  // namespace

wxString PrinterPagesNote(int screenPages, int printerPages) {
    if (screenPages == printerPages)
        return {};
    qk::ResourceScope scope(kOrvedalModule);
    return wxString::FromUTF8(
        qk::FormatResourceText(qk::LoadString(kStrPrinterPages), {std::to_string(printerPages), std::to_string(screenPages)}));
}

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
        auto* shown = new CStaffPrintout(logic, title);
        auto* p = new wxPrintPreview(shown, new CStaffPrintout(logic, title), &dialogData);
        if (!p->IsOk()) {
            delete p;
            return;
        }
        auto* frame = new wxPreviewFrame(p, parent, title, wxDefaultPosition, wxSize(900, 800));
        // Modal: the view and its song stay while the preview shows them.
        frame->InitializeWithModality(wxPreviewFrame_AppModal);
        // A printer that lays the song out on another number of pages says so.
        const wxString note = PrinterPagesNote(logic.PageCount(), shown->PrinterPageCount());
        if (!note.empty() && frame->GetSizer()) {
            frame->GetSizer()->Insert(1, new wxStaticText(frame, wxID_ANY, note), 0, wxEXPAND | wxALL, 6);
            frame->Layout();
        }
        frame->Show();
        return;
    }
    wxPrinter printer(&dialogData);
    CStaffPrintout printout(logic, title);
    if (printer.Print(parent, &printout, true))
        PrintData() = printer.GetPrintDialogData().GetPrintData();
}

}  // namespace orvedal
