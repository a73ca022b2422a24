#include "printview/wx/staffprnview.h"

#include <algorithm>
#include <cstring>

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/dcscreen.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "dialogs/drennic.h"
#include "model/midifile.h"
#include "platform/canvas/wx/wxcanvas.h"
#include "platform/ui/commandids.h"
#include "platform/ui/resources.h"
#include "printview/wx/pageruler.h"
#include "printview/wx/printing.h"
#include "printview/wx/trackinfodlg.h"
#include "viewframe/core/changehint.h"
#include "viewframe/wx/qkdoc.h"
#include "viewframe/wx/qkframe.h"

CQkFrame* OrvedalPrintPoint();

using orvedal::StaffPrnLogic;

int orvedal::WxId(int command) {
    if (command == kSelectMelody)
        return qk::CommandToWx(command);
    return qk::CommandToWx(kOrvedalModule, command);
}

namespace {

// String ids of the view's messages.
constexpr int kStrExportFailed = 32850;
constexpr int kStrPdfFilter = 32851;

wxString Text(int id) {
    qk::ResourceScope scope(kOrvedalModule);
    return wxString::FromUTF8(qk::LoadString(id));
}

qk::Color Sys(wxSystemColour c) {
    const wxColour w = wxSystemSettings::GetColour(c);
    return {w.Red(), w.Green(), w.Blue()};
}

// The page-number style of the document's information.
qk::FontSpec FontOf(const qk::LogFont& f) {
    qk::FontSpec s;
    s.face = f.FaceName();
    s.height = f.height;
    s.width = f.width;
    s.escapement = f.escapement;
    s.weight = f.weight > 0 ? f.weight : 400;
    s.italic = f.italic != 0;
    s.underline = f.underline != 0;
    s.strikeOut = f.strikeOut != 0;
    s.charSet = static_cast<qk::CharSet>(f.charSet);
    return s;
}

// The document's font record and the dialog library's, field by field.
template <typename From, typename To>
void CopyFont(const From& f, To& t) {
    t.height = f.height;
    t.width = f.width;
    t.escapement = f.escapement;
    t.orientation = f.orientation;
    t.weight = f.weight;
    t.italic = f.italic;
    t.underline = f.underline;
    t.strikeOut = f.strikeOut;
    t.charSet = f.charSet;
    t.outPrecision = f.outPrecision;
    t.clipPrecision = f.clipPrecision;
    t.quality = f.quality;
    t.pitchAndFamily = f.pitchAndFamily;
    static_assert(sizeof(f.faceName) == sizeof(t.faceName));
    std::memcpy(&t.faceName[0], &f.faceName[0], sizeof(t.faceName));
    t.faceName[sizeof(t.faceName) - 1] = '\0';
}

}  // namespace

// ---- the page window ------------------------------------------------------------

CPageWindow::CPageWindow(wxWindow* parent, CPrintFrame* frame)
    : wxScrolledCanvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL | wxWANTS_CHARS),
      frame_(frame) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetScrollRate(10, 10);
    Bind(wxEVT_PAINT, &CPageWindow::OnPaint, this);
    Bind(wxEVT_SIZE, &CPageWindow::OnSize, this);
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MOTION})
        Bind(type, &CPageWindow::OnMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CPageWindow::OnCaptureLost, this);
    for (auto type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
                      wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK,
                      wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(type, &CPageWindow::OnScroll, this);
    Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
        e.Skip();
        CallAfter([this] { frame_->RedrawRulers(); });
    });
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        StaffPrnLogic* logic = view_ ? view_->Logic() : nullptr;
        const int key = e.GetKeyCode();
        if (logic && (key == WXK_PAGEDOWN || key == WXK_PAGEUP)) {
            if (key == WXK_PAGEDOWN ? logic->NextPage() : logic->PrevPage())
                view_->UpdateView(false);
            return;
        }
        e.Skip();
    });
}

wxPoint CPageWindow::PageOrigin() const {
    const StaffPrnLogic* logic = view_ ? const_cast<CStaffPrnView*>(view_)->Logic() : nullptr;
    const wxSize client = GetClientSize();
    int x = orvedal::kPageOrigin, y = orvedal::kPageOrigin;
    if (logic) {
        const orvedal::PageDevice& page = logic->Page();
        if (page.width + 2 * orvedal::kPageOrigin < client.x)
            x = (client.x - page.width) / 2;
        if (page.height + 2 * orvedal::kPageOrigin < client.y)
            y = (client.y - page.height) / 2;
    }
    return CalcScrolledPosition(wxPoint(x, y));
}

qk::Point CPageWindow::ToPage(const wxPoint& p) const {
    const wxPoint o = PageOrigin();
    return {p.x - o.x, p.y - o.y};
}

wxPoint CPageWindow::FromPage(qk::Point p) const {
    const wxPoint o = PageOrigin();
    return {p.x + o.x, p.y + o.y};
}

void CPageWindow::UpdateExtent() {
    StaffPrnLogic* logic = view_ ? view_->Logic() : nullptr;
    if (!logic)
        return;
    const orvedal::PageDevice& page = logic->Page();
    SetVirtualSize(page.width + 2 * orvedal::kPageOrigin, page.height + 2 * orvedal::kPageOrigin);
    Refresh(false);
}

void CPageWindow::RedrawPage() {
    StaffPrnLogic* logic = view_ ? view_->Logic() : nullptr;
    if (!logic)
        return;
    const orvedal::PageDevice& page = logic->Page();
    if (!page_ || page_->Width() != page.width || page_->Height() != page.height)
        page_ = std::make_unique<qk::Bitmap>(std::max(1, page.width), std::max(1, page.height));
    {
        auto canvas = qk::CairoCanvas::ForBitmap(*page_, page.dpiX, page.dpiY);
        logic->RenderPage(*canvas, logic->CurrentPage(), true);
        canvas->Flush();
    }
    shown_ = qk::ToWxBitmap(*page_);
    // The page shows anew: the mark is drawn again by the next transport step.
    mark_ = {-1, -1};
    Refresh(false);
}

wxRect CPageWindow::MarkRect(qk::Point p) const {
    const qk::Rect r = StaffPrnLogic::PlayMarkRect(p);
    const wxPoint o = FromPage({r.left, r.top});
    return wxRect(o.x, o.y, r.Width(), r.Height());
}

void CPageWindow::SetPlayMark(qk::Point page) {
    if (mark_ == page)
        return;
    if (mark_.x >= 0)
        RefreshRect(MarkRect(mark_).Inflate(1), false);
    mark_ = page;
    if (mark_.x >= 0)
        RefreshRect(MarkRect(mark_).Inflate(1), false);
}

void CPageWindow::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    std::unique_ptr<qk::CairoCanvas> canvas = qk::CanvasForDC(dc);
    if (!canvas)
        return;
    const wxSize client = GetClientSize();
    canvas->FillSolidRect({0, 0, client.x, client.y}, Sys(wxSYS_COLOUR_BTNSHADOW));
    StaffPrnLogic* logic = view_ ? view_->Logic() : nullptr;
    if (!logic || !shown_.IsOk())
        return;
    const wxPoint o = PageOrigin();
    dc.DrawBitmap(shown_, o.x, o.y);
    canvas = qk::CanvasForDC(dc);
    if (!canvas)
        return;
    canvas->SetViewportOrg({o.x, o.y});
    // Every object of the page framed; the one being dragged as a ghost.
    canvas->SetBrush(qk::Brush::Null());
    if (orvedal::PageItems* items = logic->Items())
        for (size_t i = 0; i < items->Count(); ++i)
            if (logic->ShowsOnPage(i, logic->CurrentPage())) {
                canvas->SetPen({qk::PenStyle::Dot, 1, qk::Color{90, 90, 90}});
                canvas->Rectangle(logic->ItemRect(i));
            }
    if (dragItem_ >= 0) {
        const qk::Rect r = logic->ItemRect(static_cast<size_t>(dragItem_))
                               .Offset(dragTo_.x - dragFrom_.x, dragTo_.y - dragFrom_.y);
        canvas->SetPen(qk::Pen::Solid(qk::Color{0, 90, 200}, 2));
        canvas->Rectangle(r);
    }
    // The play mark: the page inverted under a 2-pixel line.
    if (mark_.x >= 0)
        canvas->InvertRect(StaffPrnLogic::PlayMarkRect(mark_));
}

void CPageWindow::OnSize(wxSizeEvent& e) {
    Refresh(false);
    frame_->RedrawRulers();
    e.Skip();
}

void CPageWindow::OnScroll(wxScrollWinEvent& e) {
    e.Skip();
    CallAfter([this] {
        Refresh(false);
        frame_->RedrawRulers();
    });
}

void CPageWindow::OnMouse(wxMouseEvent& e) {
    StaffPrnLogic* logic = view_ ? view_->Logic() : nullptr;
    if (!logic)
        return;
    const qk::Point at = ToPage(e.GetPosition());
    if (e.GetEventType() == wxEVT_LEFT_DOWN) {
        SetFocus();
        dragItem_ = logic->HitTestItems(at);
        dragFrom_ = dragTo_ = at;
        if (dragItem_ >= 0 && !HasCapture())
            CaptureMouse();
    } else if (e.GetEventType() == wxEVT_MOTION) {
        if (dragItem_ >= 0 && e.LeftIsDown()) {
            dragTo_ = at;
            Refresh(false);
        }
    } else if (e.GetEventType() == wxEVT_LEFT_UP) {
        if (HasCapture())
            ReleaseMouse();
        const int item = dragItem_;
        dragItem_ = -1;
        if (item >= 0 && (dragTo_.x != dragFrom_.x || dragTo_.y != dragFrom_.y)) {
            // A moved object is placed freely from then on.
            orvedal::PageItems* items = logic->Items();
            const qk::Rect r = logic->ItemRect(static_cast<size_t>(item))
                                   .Offset(dragTo_.x - dragFrom_.x, dragTo_.y - dragFrom_.y);
            items->SetPlace(static_cast<size_t>(item), logic->Geometry().FreePlace(logic->Page(), r));
            if (wxDocument* doc = view_->GetDocument())
                doc->Modify(true);
            view_->UpdateView(false);
        }
        Refresh(false);
    }
}

void CPageWindow::OnCaptureLost(wxMouseCaptureLostEvent&) {
    dragItem_ = -1;
    Refresh(false);
}

// ---- the frame --------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CPrintFrame, CQkMidiChildWnd);

void CPrintFrame::OnCreateClient() {
    auto* grid = new wxFlexGridSizer(2, 2, 0, 0);
    grid->AddGrowableCol(1);
    grid->AddGrowableRow(1);
    grid->Add(orvedal::kRulerThickness, orvedal::kRulerThickness);
    hruler_ = new CPageRuler(this, this, true);
    grid->Add(hruler_, 0, wxEXPAND);
    vruler_ = new CPageRuler(this, this, false);
    grid->Add(vruler_, 0, wxEXPAND);
    page_ = new CPageWindow(this, this);
    grid->Add(page_, 1, wxEXPAND);
    SetSizer(grid);
    Bind(wxEVT_MENU, &CPrintFrame::OnCommand, this);
    Bind(wxEVT_UPDATE_UI, &CPrintFrame::OnUpdateCommand, this);
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
        e.Skip();
        if (e.IsShown())
            OnActivate();
    });
}

CStaffPrnView* CPrintFrame::GetPrintView() const { return dynamic_cast<CStaffPrnView*>(GetView()); }

void CPrintFrame::RedrawRulers() {
    if (hruler_)
        hruler_->Refresh(false);
    if (vruler_)
        vruler_->Refresh(false);
}

void CPrintFrame::PrepareToPlay(wxDocument*) {
    if (CStaffPrnView* view = GetPrintView())
        view->DoPlay();
}

void CPrintFrame::OnActivate() {
    CQkFrame* point = OrvedalPrintPoint();
    CStaffPrnView* view = GetPrintView();
    if (point && view && view->Logic())
        point->SetMelodyTrack(view->Logic()->MelodyChoice(), 0);
}

void CPrintFrame::OnCommand(wxCommandEvent& e) {
    using namespace orvedal;
    const auto scoped = qk::CommandIds().FromWxScoped(e.GetId());
    CStaffPrnView* view = GetPrintView();
    StaffPrnLogic* logic = view ? view->Logic() : nullptr;
    if (!scoped || !logic) {
        e.Skip();
        return;
    }
    const int id = scoped->id;
    if (scoped->scope != kOrvedalModule) {
        // The shared commands this view answers.
        if (id == 57607 || id == 57609)
            view->Print(id == 57609);
        else if (id == 57606)
            view->PrintSetup();
        else
            e.Skip();
        return;
    }
    const bool ctrl = wxGetKeyState(WXK_CONTROL), shift = wxGetKeyState(WXK_SHIFT);
    switch (id) {
    case kNextPage:
    case kPrevPage:
        if (id == kNextPage ? logic->NextPage() : logic->PrevPage())
            view->UpdateView(false);
        break;
    case kEnlargeLines:
    case kReduceLines: {
        const unsigned kind = StaffPrnLogic::LineKind(ctrl, shift);
        if (id == kEnlargeLines ? logic->EnlargeLines(kind) : logic->ReduceLines(kind)) {
            view->UpdateView(false);
            view->GetDocument()->Modify(true);
        }
        break;
    }
    case kSelectMelody: view->ChooseMelody(logic->NextMelodyChoice(logic->MelodyChoice())); break;
    case kMelody1:
    case kMelodyOneTrack: view->ChooseMelody(StaffPrnLogic::kMelody1); break;
    case kMelody2: view->ChooseMelody(StaffPrnLogic::kMelody2); break;
    case kMelodyTwoTracks: view->ChooseMelody(StaffPrnLogic::kBothMelodies); break;
    case kExportPdf: view->ExportPdf(); break;
    case kPageNumber: view->EditPageNumber(); break;
    case kPageSide: view->EditPageSide(); break;
    case kNotePrint: view->EditNotePrint(); break;
    case kSongTextFont: view->EditTrackSettings(); break;
    default: e.Skip();
    }
}

void CPrintFrame::OnUpdateCommand(wxUpdateUIEvent& e) {
    using namespace orvedal;
    const auto scoped = qk::CommandIds().FromWxScoped(e.GetId());
    CStaffPrnView* view = GetPrintView();
    StaffPrnLogic* logic = view ? view->Logic() : nullptr;
    if (!scoped || !logic) {
        e.Skip();
        return;
    }
    const int id = scoped->id;
    auto* doc = dynamic_cast<CQkDocument*>(view->GetDocument());
    if (scoped->scope != kOrvedalModule) {
        if (id == 57609)
            e.Enable(!(doc && doc->IsBusy()));
        else if (id == 57607 || id == 57606)
            e.Enable(true);
        else
            e.Skip();
        return;
    }
    const bool ctrl = wxGetKeyState(WXK_CONTROL), shift = wxGetKeyState(WXK_SHIFT);
    switch (id) {
    case kNextPage: e.Enable(logic->CanGoNext()); break;
    case kPrevPage: e.Enable(logic->CanGoPrev()); break;
    case kEnlargeLines: e.Enable(logic->CanEnlargeLines(StaffPrnLogic::LineKind(ctrl, shift))); break;
    case kReduceLines: e.Enable(logic->CanReduceLines(StaffPrnLogic::LineKind(ctrl, shift))); break;
    case kMelody1:
        e.Check(logic->MelodyChoice() == StaffPrnLogic::kMelody1);
        break;
    case kMelody2:
        e.Enable(logic->CanChooseMelody(StaffPrnLogic::kMelody2));
        e.Check(logic->MelodyChoice() == StaffPrnLogic::kMelody2);
        break;
    case kMelodyTwoTracks:
        e.Enable(logic->CanChooseMelody(StaffPrnLogic::kBothMelodies));
        e.Check(logic->MelodyChoice() == StaffPrnLogic::kBothMelodies);
        break;
    case kMelodyOneTrack: e.Check(logic->MelodyChoice() != StaffPrnLogic::kBothMelodies); break;
    case kExportPdf:
    case kPageNumber:
    case kPageSide:
    case kNotePrint:
    case kSongTextFont:
    case kSelectMelody: e.Enable(true); break;
    default: e.Skip();
    }
}

// ---- the view -----------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CStaffPrnView, CQkMidiView);

CStaffPrnView::CStaffPrnView() = default;

CStaffPrnView::~CStaffPrnView() {
    if (CPrintFrame* frame = GetPrintFrame(); frame && frame->GetPageWindow())
        frame->GetPageWindow()->SetView(nullptr);
}

CPrintFrame* CStaffPrnView::GetPrintFrame() const { return dynamic_cast<CPrintFrame*>(GetChildWnd()); }

bool CStaffPrnView::OnCreate(wxDocument* doc, long flags) {
    if (!CQkMidiView::OnCreate(doc, flags))
        return false;
    Attach();
    return true;
}

void CStaffPrnView::Attach() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    CPrintFrame* frame = GetPrintFrame();
    if (!doc || !frame)
        return;
    // The screen's resolution lays the pages out.
    const wxSize ppi = wxScreenDC().GetPPI();
    const int dpiX = ppi.x > 0 ? ppi.x : 96, dpiY = ppi.y > 0 ? ppi.y : 96;
    referenceBitmap_ = std::make_unique<qk::Bitmap>(8, 8);
    reference_ = qk::CairoCanvas::ForBitmap(*referenceBitmap_, dpiX, dpiY);
    logic_ = std::make_unique<StaffPrnLogic>(*reference_, doc->GetLayout());
    logic_->SetPrinterPage(orvedal::CurrentPrinterPage());
    logic_->SetSong(doc->GetMidiFile());
    logic_->LoadParam(doc->Data().GetPrintParam());
    generation_ = doc->GetGeneration();
    ReadPageNumber();
    logic_->UpdatePages();
    frame->GetPageWindow()->SetView(this);
    frame->GetPageWindow()->UpdateExtent();
    frame->GetPageWindow()->RedrawPage();
}

bool CStaffPrnView::OnClose(bool deleteWindow) {
    // The settings go back into the document as the view goes.
    if (auto* doc = dynamic_cast<CQkDocument*>(GetDocument()); doc && logic_)
        doc->Data().SetPrintParam(logic_->StoreParam());
    if (CPrintFrame* frame = GetPrintFrame(); frame && frame->GetPageWindow())
        frame->GetPageWindow()->SetView(nullptr);
    return CQkMidiView::OnClose(deleteWindow);
}

void CStaffPrnView::StoreParam(std::vector<uint8_t>& blob) {
    if (logic_)
        blob = logic_->StoreParam();
}

void CStaffPrnView::ReadPageNumber() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    if (!doc || !logic_)
        return;
    const qk::DocInfoRecord& info = doc->GetDocInfo();
    const int s = qk::DocInfoRecord::kPageNumberStyle;
    orvedal::PageNumberText text;
    text.style.position = static_cast<int>(info.styleShown[s]);
    text.style.placement = static_cast<int>(info.stylePlacement[s]);
    text.font = FontOf(info.styles[s]);
    text.colour = qk::Color::FromColorref(info.styleColour[s]);
    logic_->SetPageNumber(text);
}

void CStaffPrnView::OnUpdate(wxView*, wxObject* hint) {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    CPrintFrame* frame = GetPrintFrame();
    if (!doc || !frame)
        return;
    if (!logic_)
        Attach();
    if (!logic_)
        return;
    const qk::DocChangeHint h = QkDocChangeHint::From(hint);
    if (h.kind == qk::DocChangeHint::Kind::kPlayPosition) {
        DoPlay();
        return;
    }
    if (doc->GetGeneration() != generation_) {
        // A new song in the document (loaded, new, replaced): its settings.
        generation_ = doc->GetGeneration();
        logic_->SetSong(doc->GetMidiFile());
        logic_->LoadParam(doc->Data().GetPrintParam());
        logic_->SetCurrentPage(0);
    }
    ReadPageNumber();
    UpdateView(true);
    frame->UpdateTitle(false);
}

void CStaffPrnView::UpdateView(bool repaginate) {
    CPrintFrame* frame = GetPrintFrame();
    if (!logic_ || !frame)
        return;
    if (repaginate)
        logic_->UpdatePages();
    frame->GetPageWindow()->UpdateExtent();
    frame->GetPageWindow()->RedrawPage();
    frame->RedrawRulers();
}

void CStaffPrnView::DoPlay() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    CPrintFrame* frame = GetPrintFrame();
    if (!doc || !frame || !logic_)
        return;
    const orvedal::PlayStep step = logic_->DoPlay(doc->GetPlayPosition().tick);
    if (step.kind == orvedal::PlayStep::kTurned)
        UpdateView(false);
    else if (step.kind == orvedal::PlayStep::kMark)
        frame->GetPageWindow()->SetPlayMark(step.mark);
}

void CStaffPrnView::ChooseMelody(int choice) {
    if (!logic_ || !logic_->SetMelodyChoice(choice))
        return;
    UpdateView(false);
    if (CQkFrame* point = OrvedalPrintPoint())
        point->SetMelodyTrack(logic_->MelodyChoice(), 0);
}

void CStaffPrnView::MarginsChanged(bool repaginate) {
    if (wxDocument* doc = GetDocument())
        doc->Modify(true);
    UpdateView(repaginate);
}

bool CStaffPrnView::ExportPdfTo(const wxString& path, wxString* error) {
    std::string why;
    if (logic_ && logic_->ExportPdf(path.utf8_string(), &why))
        return true;
    if (error)
        *error = wxString::FromUTF8(why);
    return false;
}

void CStaffPrnView::ExportPdf() {
    wxDocument* doc = GetDocument();
    if (!doc || !logic_)
        return;
    wxFileName name(doc->GetFilename().empty() ? doc->GetUserReadableName() : doc->GetFilename());
    name.SetExt("pdf");
    wxFileDialog dialog(GetFrame(), wxFileSelectorPromptStr, name.GetPath(), name.GetFullName(), Text(kStrPdfFilter),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    wxString error;
    if (!ExportPdfTo(dialog.GetPath(), &error))
        wxMessageBox(wxString::Format(Text(kStrExportFailed), dialog.GetPath()) + "\n" + error,
                     wxTheApp->GetAppDisplayName(), wxOK | wxICON_EXCLAMATION, GetFrame());
}

void CStaffPrnView::Print(bool preview) {
    if (!logic_)
        return;
    wxDocument* doc = GetDocument();
    orvedal::PrintPages(*logic_, doc ? doc->GetUserReadableName() : wxString(), preview, GetFrame());
}

void CStaffPrnView::PrintSetup() {
    if (!logic_)
        return;
    if (orvedal::RunPageSetup(GetFrame())) {
        logic_->SetPrinterPage(orvedal::CurrentPrinterPage());
        if (CPrintFrame* frame = GetPrintFrame())
            frame->GetPageWindow()->Scroll(0, 0);
        UpdateView(true);
    }
}

void CStaffPrnView::EditPageNumber() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    if (!doc)
        return;
    qk::DocInfoRecord& info = doc->GetDocInfo();
    const int s = qk::DocInfoRecord::kPageNumberStyle;
    DrennicPageNumber settings{};
    settings.position = info.styleShown[s];
    settings.alignment = info.stylePlacement[s];
    settings.colour = info.styleColour[s];
    CopyFont(info.styles[s], settings.font);
    if (ZnDrennicSetPageNumber(&settings) == 1) {
        info.styleShown[s] = settings.position;
        info.stylePlacement[s] = settings.alignment;
        info.styleColour[s] = settings.colour;
        CopyFont(settings.font, info.styles[s]);
        doc->Modify(true);
    }
    ReadPageNumber();
    UpdateView(true);
}

void CStaffPrnView::EditPageSide() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    if (!doc || !logic_)
        return;
    qk::PageLayout& layout = doc->GetLayout();
    DrennicPageMargins m{layout.margins[0], layout.margins[1], layout.margins[2], layout.margins[3]};
    if (ZnDrennicSetPageSide(&m) != 1)
        return;
    // Through the geometry: free objects keep their place against the margins,
    // and the box keeps its least size.
    const orvedal::PageDevice& page = logic_->Page();
    const double w = page.WidthMm(), h = page.HeightMm();
    const auto fit = [](double a, double b, double length) {
        const double over = a + b + orvedal::kMinBoxMm - length;
        return over > 0 ? std::max(0.0, a - over) : a;
    };
    layout.margins[1] = fit(m.right, m.left, w);
    layout.margins[3] = fit(m.bottom, m.top, h);
    logic_->Geometry().SetPageLeft(m.left, logic_->Items());
    logic_->Geometry().SetPageTop(m.top, logic_->Items());
    doc->Modify(true);
    UpdateView(true);
}

void CStaffPrnView::EditNotePrint() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    if (!doc)
        return;
    qk::PageLayout& layout = doc->GetLayout();
    DrennicNotePrint settings{layout.staffFactor, layout.rowSplit, layout.noteColour, layout.printChords,
                              layout.printText};
    if (ZnDrennicSetNotePrintInfo(&settings) != 1)
        return;
    layout.staffFactor = settings.scale;
    layout.rowSplit = settings.rowSplit;
    layout.noteColour = settings.colour;
    layout.printChords = settings.printChord;
    layout.printText = settings.printText;
    doc->Modify(true);
    UpdateView(true);
}

void CStaffPrnView::EditTrackSettings() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    if (!doc || !logic_ || !doc->GetMidiFile())
        return;
    if (!CTrackInfoDlg::Run(GetFrame(), logic_->Score(), *doc->GetMidiFile()))
        return;
    doc->Modify(true);
    UpdateView(true);
}
