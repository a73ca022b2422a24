#include "printview/wx/staffprnview.h"

#include <algorithm>
#include <cstring>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcbuffer.h>
#include <wx/dcscreen.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/choicdlg.h>
#include <wx/settings.h>
#include <wx/utils.h>
#include <wx/sizer.h>

#include "dialogs/drennic.h"
#include "model/midifile.h"
#include "platform/canvas/wx/wxcanvas.h"
#include "platform/ui/commandids.h"
#include "platform/ui/resources.h"
#include "printview/core/objectedit.h"
#include "printview/core/songitem.h"
#include "printview/objects/textobjects.h"
#include "textserver/core/zindreldoc.h"
#include "printview/wx/pageruler.h"
#include "printview/wx/printing.h"
#include "printview/wx/trackinfodlg.h"
#include "platform/ui/language.h"
#include "viewframe/core/changehint.h"
#include "viewframe/core/moduleloader.h"
#include "viewframe/wx/qkdoc.h"
#include "viewframe/wx/qkframe.h"

qk::TextObjectService& OrvedalTextObjects();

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
constexpr int kStrCreateFailed = 32856;
constexpr int kStrObjectFilter = 32857;
constexpr int kStrInsertObject = 32858;
constexpr int kStrObjectKind = 32859;
constexpr int kStrTextItemKind = 32860;
constexpr int kStrSongItemKind = 63541;   // the "Common" table
// The text of a new title object.
constexpr const char* kUntitled = "UnTitle";

// The system clipboard for page objects: their ".QkObject" bytes in a format
// of our own.
class WxObjectClipboard : public orvedal::ObjectClipboard {
public:
    static wxDataFormat Format() { return wxDataFormat(qk::kPageObjectClipboardFormat); }
    bool Put(const std::vector<uint8_t>& bytes) override {
        wxClipboardLocker lock;
        if (!lock)
            return false;
        auto* data = new wxCustomDataObject(Format());
        data->SetData(bytes.size(), bytes.data());
        return wxTheClipboard->SetData(data);
    }
    std::optional<std::vector<uint8_t>> Get() override {
        wxClipboardLocker lock;
        if (!lock || !wxTheClipboard->IsSupported(Format()))
            return std::nullopt;
        wxCustomDataObject data(Format());
        if (!wxTheClipboard->GetData(data))
            return std::nullopt;
        const auto* p = static_cast<const uint8_t*>(data.GetData());
        return std::vector<uint8_t>(p, p + data.GetSize());
    }
};

wxString Text(int id) {
    qk::ResourceScope scope(kOrvedalModule);
    return wxString::FromUTF8(qk::LoadString(id));
}

// A new object's server: the text objects' service, which finds the server of
// any registered kind.
class ServiceServer : public orvedal::ObjectServer {
public:
    explicit ServiceServer(int dpi) : dpi_(dpi) {}
    qk::Message Update(qk::CStaffPrnCntrItem& object) override { return OrvedalTextObjects().Update(object, dpi_); }
    qk::Message DoVerb(qk::CStaffPrnCntrItem& object, int verb) override {
        return OrvedalTextObjects().DoVerb(object, verb, nullptr, dpi_);
    }

private:
    int dpi_;
};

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
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MOTION, wxEVT_LEFT_DCLICK})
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
        if (logic && key == WXK_DELETE && view_->Selected() >= 0) {
            view_->DeleteSelected();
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
                const bool selected = static_cast<int>(i) == view_->Selected();
                canvas->SetPen(selected ? qk::Pen::Solid(qk::Color{0, 90, 200}, 1)
                                        : qk::Pen{qk::PenStyle::Dot, 1, qk::Color{90, 90, 90}});
                const qk::Rect r = logic->ItemRect(i);
                canvas->Rectangle(r);
                if (selected)  // the handles at the corners
                    for (const qk::Point c : {r.TopLeft(), qk::Point{r.right - 1, r.top}, qk::Point{r.left, r.bottom - 1},
                                              qk::Point{r.right - 1, r.bottom - 1}})
                        canvas->FillSolidRect({c.x - 2, c.y - 2, c.x + 3, c.y + 3}, qk::Color{0, 90, 200});
            }
    if (scoreSelected_) {
        const qk::Rect score = logic->ScoreRect(logic->CurrentPage());
        const qk::Rect r = scoreHit_ ? orvedal::TrackRect(score, scoreHit_, dragTo_.x - dragFrom_.x,
                                                          dragTo_.y - dragFrom_.y)
                                     : score;
        canvas->SetPen({qk::PenStyle::Dot, 1, qk::Color{0, 90, 200}});
        canvas->Rectangle(r);
        for (const qk::Point c : {r.TopLeft(), qk::Point{r.right - 1, r.top}, qk::Point{r.left, r.bottom - 1},
                                  qk::Point{r.right - 1, r.bottom - 1}, qk::Point{(r.left + r.right) / 2, r.top},
                                  qk::Point{(r.left + r.right) / 2, r.bottom - 1}, qk::Point{r.left, (r.top + r.bottom) / 2},
                                  qk::Point{r.right - 1, (r.top + r.bottom) / 2}})
            canvas->FillSolidRect({c.x - 2, c.y - 2, c.x + 3, c.y + 3}, qk::Color{0, 90, 200});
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
    if (e.GetEventType() == wxEVT_LEFT_DCLICK) {
        const int hit = logic->HitTestItems(at);
        view_->Select(hit);
        if (hit >= 0)
            view_->RunVerb(hit, e.ControlDown());
        return;
    }
    const qk::Rect score = logic->ScoreRect(logic->CurrentPage());
    if (e.GetEventType() == wxEVT_LEFT_DOWN) {
        SetFocus();
        dragItem_ = logic->HitTestItems(at);
        dragFrom_ = dragTo_ = at;
        view_->Select(dragItem_);
        scoreHit_ = 0;
        if (dragItem_ < 0) {
            // A first click selects the score; a click on the selected score drags it.
            const unsigned hit = orvedal::TrackerHit(score, at);
            if (scoreSelected_ && hit)
                scoreHit_ = hit;
            scoreSelected_ = hit != 0;
        } else {
            scoreSelected_ = false;
        }
        if ((dragItem_ >= 0 || scoreHit_) && !HasCapture())
            CaptureMouse();
        Refresh(false);
    } else if (e.GetEventType() == wxEVT_MOTION) {
        if ((dragItem_ >= 0 || scoreHit_) && e.LeftIsDown()) {
            dragTo_ = at;
            Refresh(false);
        }
    } else if (e.GetEventType() == wxEVT_LEFT_UP) {
        if (HasCapture())
            ReleaseMouse();
        const int item = dragItem_;
        dragItem_ = -1;
        if (scoreHit_ && (dragTo_.x != dragFrom_.x || dragTo_.y != dragFrom_.y)) {
            // The score's insets follow the dragged rectangle; the pages are laid out again.
            const qk::Rect r = orvedal::TrackRect(score, scoreHit_, dragTo_.x - dragFrom_.x, dragTo_.y - dragFrom_.y);
            scoreHit_ = 0;
            logic->Geometry().SetScoreRect(logic->Page(), r, logic->CurrentPage());
            if (wxDocument* doc = view_->GetDocument())
                doc->Modify(true);
            view_->UpdateView(true);
            return;
        }
        scoreHit_ = 0;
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
    scoreHit_ = 0;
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
    if (CStaffPrnView* view = GetPrintView(); view && view->Logic())
        view->NameShownMelody();
}

bool CPrintFrame::TryBefore(wxEvent& event) {
    // The print commands go to the view before the document manager, whose
    // own printing knows nothing of the pages.
    CStaffPrnView* view = GetPrintView();
    const auto scoped = qk::CommandIds().FromWxScoped(event.GetId());
    const int id = scoped && scoped->scope != kOrvedalModule ? scoped->id : 0;
    if (view && view->Logic() && (id == 57606 || id == 57607 || id == 57609)) {
        if (event.GetEventType() == wxEVT_MENU) {
            id == 57606 ? view->PrintSetup() : view->Print(id == 57609);
            return true;
        }
        if (event.GetEventType() == wxEVT_UPDATE_UI) {
            // No preview while the song plays.
            auto* doc = dynamic_cast<CQkDocument*>(view->GetDocument());
            static_cast<wxUpdateUIEvent&>(event).Enable(!(id == 57609 && doc && doc->IsBusy()));
            return true;
        }
    }
    return CQkMidiChildWnd::TryBefore(event);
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
        // The shared commands this view answers (printing: see TryBefore).
        if (id == 57634)
            view->CopySelected();
        else if (id == 57635)
            view->CutSelected();
        else if (id == 57637)
            view->Paste();
        else if (id == kInsertNewObject)
            view->InsertNewObject();
        else if (id == kSelectMelody)  // the track box's body: the next choice
            view->ChooseMelody(logic->NextMelodyChoice(logic->MelodyChoice()));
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
    case kMelody1:
    case kMelodyOneTrack: view->ChooseMelody(StaffPrnLogic::kMelody1); break;
    case kMelody2: view->ChooseMelody(StaffPrnLogic::kMelody2); break;
    case kMelodyTwoTracks: view->ChooseMelody(StaffPrnLogic::kBothMelodies); break;
    case kExportPdf: view->ExportPdf(); break;
    case kPageNumber: view->EditPageNumber(); break;
    case kPageSide: view->EditPageSide(); break;
    case kNotePrint: view->EditNotePrint(); break;
    case kSongTextFont: view->EditTrackSettings(); break;
    case kTitleObject: view->AddTitleObject(); break;
    case kKeyObject: view->AddKeyObject(); break;
    case kTextObject: view->AddTextObject(); break;
    case kApplyCurrentPage:
    case kApplyAllPages: view->ApplyToPages(id == kApplyAllPages); break;
    case kOrderForward:
    case kOrderBackward:
    case kOrderFront:
    case kOrderGoBack: view->MoveInOrder(id); break;
    case kReduceFont:
    case kEnlargeFont: view->ChangeNoteScale(id == kReduceFont); break;
    case kExportItem: view->ExportItem(); break;
    case kImportItem: view->ImportItem(); break;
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
    if (scoped->scope != kOrvedalModule) {
        if (id == 57634 || id == 57635)
            e.Enable(view->Selected() >= 0);
        else if (id == 57637 || id == kInsertNewObject)
            e.Enable(view->Objects() != nullptr);
        else if (id == kSelectMelody)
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
    // Check marks where the entry can carry one: the Layout menu's entries;
    // the track box's popup holds plain ones.
    case kMelody1:
        if (e.IsCheckable())
            e.Check(logic->MelodyChoice() == StaffPrnLogic::kMelody1);
        break;
    case kMelody2:
        e.Enable(logic->CanChooseMelody(StaffPrnLogic::kMelody2));
        if (e.IsCheckable())
            e.Check(logic->MelodyChoice() == StaffPrnLogic::kMelody2);
        break;
    case kMelodyTwoTracks:
        e.Enable(logic->CanChooseMelody(StaffPrnLogic::kBothMelodies));
        if (e.IsCheckable())
            e.Check(logic->MelodyChoice() == StaffPrnLogic::kBothMelodies);
        break;
    case kMelodyOneTrack:
        if (e.IsCheckable())
            e.Check(logic->MelodyChoice() != StaffPrnLogic::kBothMelodies);
        break;
    case kExportPdf:
    case kPageNumber:
    case kPageSide:
    case kNotePrint:
    case kSongTextFont:
    case kTextObject: e.Enable(true); break;
    case kTitleObject:
    case kKeyObject: {
        qk::PageObjectList* list = view->Objects();
        e.Enable(list && !list->FindRole(id == kTitleObject ? qk::kRoleTitle : qk::kRoleKey));
        break;
    }
    case kApplyCurrentPage:
    case kApplyAllPages: {
        qk::PageObjectList* list = view->Objects();
        const int sel = view->Selected();
        e.Enable(list && sel >= 0);
        const int page = list && sel >= 0 ? list->At(static_cast<size_t>(sel)).page : 0;
        e.Check(sel >= 0 && (id == kApplyAllPages ? page == qk::kEveryPage : page >= 0));
        break;
    }
    case kOrderForward:
    case kOrderBackward:
    case kOrderFront:
    case kOrderGoBack:
    case kExportItem: e.Enable(view->Selected() >= 0); break;
    case kReduceFont: e.Enable(logic->CanReduceFont()); break;
    case kEnlargeFont: e.Enable(logic->CanEnlargeFont()); break;
    case kImportItem: e.Enable(view->Objects() != nullptr); break;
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
    if (auto* holder = dynamic_cast<qk::IPageObjectHolder*>(doc)) {
        qk::PageObjectList& list = holder->GetPageObjects();
        list.SetScreenDpi(dpiX, dpiY);
        objects_ = std::make_unique<orvedal::DocObjects>(list);
        logic_->SetItems(objects_.get());
    }
    logic_->SetPrinterPage(orvedal::CurrentPrinterPage());
    logic_->SetSong(doc->GetMidiFile());
    logic_->LoadParam(doc->Data().GetPrintParam());
    generation_ = doc->GetGeneration();
    ReadPageNumber();
    logic_->UpdatePages();
    frame->GetPageWindow()->SetView(this);
    frame->GetPageWindow()->UpdateExtent();
    frame->GetPageWindow()->RedrawPage();
    NameShownMelody();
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
        selected_ = -1;
        logic_->SetSong(doc->GetMidiFile());
        logic_->LoadParam(doc->Data().GetPrintParam());
        logic_->SetCurrentPage(0);
        // The key the objects of this song show.
        KeyChanged();
        // Once the document is open (or new) and named.
        CallAfter([this] { MakeNewSongObjects(); });
    } else if (KeyChanged()) {
        // The song's first key or time changed: the key object shows it anew.
        if (qk::CQkCntrItem* key = Objects() ? Objects()->FindRole(qk::kRoleKey) : nullptr)
            OrvedalTextObjects().SetItemStaffKey(*key, shownKey_[0], shownKey_[1], shownKey_[2], keyColour_,
                                                 reference_->LogPixelsX());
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
    NameShownMelody();
}

int CStaffPrnView::ShownMelody() const { return logic_ ? logic_->MelodyChoice() : CQkMidiView::ShownMelody(); }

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

// ---- the page objects -----------------------------------------------------------

qk::PageObjectList* CStaffPrnView::Objects() { return objects_ ? &objects_->List() : nullptr; }

void CStaffPrnView::Select(int index) {
    if (index == selected_)
        return;
    selected_ = index;
    if (CPrintFrame* frame = GetPrintFrame())
        frame->GetPageWindow()->RefreshPage();
}

qk::CQkCntrItem* CStaffPrnView::LoadTextObject(const char* what) {
    qk::PageObjectList* list = Objects();
    if (!list || !reference_)
        return nullptr;
    const std::string language(qk::LanguageCode(qk::ActiveLanguage()));
    try {
        auto object = qk::LoadQkObjectFile(qk::TextObjectFile(qk::ExecutableFolder(), language),
                                           reference_->LogPixelsX(), reference_->LogPixelsY());
        return &list->Add(std::move(object));
    } catch (const std::exception& e) {
        // A missing text-object resource gives no object.
        std::fprintf(stderr, "quintalark: %s: %s\n", what, e.what());
        return nullptr;
    }
}

void CStaffPrnView::ObjectAdded(qk::CQkCntrItem* object) {
    if (!object)
        return;
    if (wxDocument* doc = GetDocument())
        doc->Modify(true);
    selected_ = objects_ ? objects_->IndexOf(object) : -1;
    UpdateView(false);
}

void CStaffPrnView::AddTitleObject() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    qk::CQkCntrItem* title = doc ? LoadTextObject("the title object") : nullptr;
    if (!title)
        return;
    title->alignment = qk::kAlignCentre;
    title->role = qk::kRoleTitle;
    title->page = logic_->CurrentPage();
    if (const qk::Message m = OrvedalTextObjects().SetItemText(*title, kUntitled, true,
                                                               doc->Data().GetEnvironment().guiFont,
                                                               reference_->LogPixelsX()))
        std::fprintf(stderr, "quintalark: the title object: %s\n", m.English().c_str());
    ObjectAdded(title);
}

void CStaffPrnView::AddKeyObject() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    CMidiFile* song = doc ? doc->GetMidiFile() : nullptr;
    qk::CQkCntrItem* key = song ? LoadTextObject("the key object") : nullptr;
    if (!key)
        return;
    key->role = qk::kRoleKey;
    key->alignment = qk::kAlignLeft;
    key->page = logic_->CurrentPage();
    // Below the title when there is one, else 10 mm down.
    const qk::CQkCntrItem* title = Objects()->FindRole(qk::kRoleTitle);
    const double down = title ? title->bottom - title->top : 10.0;
    key->top += down;
    key->bottom += down;
    KeyChanged();
    if (const qk::Message msg = OrvedalTextObjects().SetItemStaffKey(*key, shownKey_[0], shownKey_[1], shownKey_[2],
                                                                     keyColour_, reference_->LogPixelsX()))
        std::fprintf(stderr, "quintalark: the key object: %s\n", msg.English().c_str());
    ObjectAdded(key);
}

void CStaffPrnView::AddTextObject() {
    qk::CQkCntrItem* text = LoadTextObject("the text object");
    if (!text)
        return;
    text->alignment = qk::kAlignFree;
    text->role = qk::kRoleOther;
    text->page = logic_->CurrentPage();
    ObjectAdded(text);
}

void CStaffPrnView::MakeNewSongObjects() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    qk::PageObjectList* list = Objects();
    // A new song (never saved nor read, nothing on its pages yet) gets a title and its key.
    if (!doc || !list || doc->GetDocumentSaved() || list->Count() != 0 || doc->IsModified())
        return;
    AddTitleObject();
    AddKeyObject();
    selected_ = -1;
    doc->Modify(false);
}

qk::CQkCntrItem* CStaffPrnView::SelectedObject() {
    qk::PageObjectList* list = Objects();
    if (!list || selected_ < 0 || selected_ >= static_cast<int>(list->Count()))
        return nullptr;
    return &list->At(static_cast<size_t>(selected_));
}

bool CStaffPrnView::CopySelected() {
    qk::CQkCntrItem* object = SelectedObject();
    WxObjectClipboard clipboard;
    return object && orvedal::CopyObject(*object, clipboard);
}

void CStaffPrnView::CutSelected() {
    qk::CQkCntrItem* object = SelectedObject();
    WxObjectClipboard clipboard;
    if (!object || !orvedal::CutObject(*Objects(), object, clipboard))
        return;
    selected_ = -1;
    if (wxDocument* doc = GetDocument())
        doc->Modify(true);
    UpdateView(false);
}

void CStaffPrnView::DeleteSelected() {
    qk::CQkCntrItem* object = SelectedObject();
    if (!object)
        return;
    Objects()->Remove(object);
    selected_ = -1;
    if (wxDocument* doc = GetDocument())
        doc->Modify(true);
    UpdateView(false);
}

void CStaffPrnView::Paste() {
    qk::PageObjectList* list = Objects();
    if (!list || !logic_)
        return;
    WxObjectClipboard clipboard;
    std::string error;
    qk::CQkCntrItem* object = orvedal::PasteObject(*list, clipboard, logic_->CurrentPage(), reference_->LogPixelsX(),
                                                   reference_->LogPixelsY(), &error);
    if (!object) {
        wxMessageBox(Text(kStrCreateFailed) + "\n" + wxString::FromUTF8(error), wxTheApp->GetAppDisplayName(),
                     wxOK | wxICON_EXCLAMATION, GetFrame());
        return;
    }
    ObjectAdded(object);
}

void CStaffPrnView::ApplyToPages(bool all) {
    qk::CQkCntrItem* object = SelectedObject();
    if (!object)
        return;
    object->page = all ? qk::kEveryPage : logic_->CurrentPage();
    if (wxDocument* doc = GetDocument())
        doc->Modify(true);
    UpdateView(false);
}

void CStaffPrnView::MoveInOrder(int command) {
    const qk::CQkCntrItem* object = SelectedObject();
    if (!object)
        return;
    qk::PageObjectList& list = *Objects();
    if (command == orvedal::kOrderFront)
        list.BringToFront(object);
    else if (command == orvedal::kOrderBackward)
        list.SendToBack(object);
    else if (!list.MoveOneStep(object, logic_->CurrentPage(), command == orvedal::kOrderForward))
        return;
    selected_ = objects_->IndexOf(object);
    if (wxDocument* doc = GetDocument())
        doc->Modify(true);
    UpdateView(false);
}

void CStaffPrnView::InsertNewObject() {
    qk::PageObjectList* list = Objects();
    if (!list || !logic_)
        return;
    const std::vector<orvedal::ObjectKind> kinds = orvedal::CreatableObjectKinds(OrvedalTextObjects().Registry());
    wxArrayString names;
    for (const orvedal::ObjectKind& k : kinds)
        names.Add(k.classId == qk::kZindrelClassId     ? Text(kStrTextItemKind)
                  : k.classId == orvedal::kSongItemClassId ? Text(kStrSongItemKind)
                                                           : wxString::FromUTF8(k.program));
    const int dpi = reference_->LogPixelsX();
    wxString why;
    qk::CQkCntrItem* object = nullptr;
    if (!kinds.empty()) {
        wxSingleChoiceDialog dialog(GetFrame(), Text(kStrObjectKind), Text(kStrInsertObject), names);
        if (dialog.ShowModal() != wxID_OK)
            return;
        const wxBusyCursor wait;
        ServiceServer server(dpi);
        qk::Message error;
        object = orvedal::InsertNewObject(*list, server, kinds[static_cast<size_t>(dialog.GetSelection())].classId,
                                          logic_->CurrentPage(), dpi, reference_->LogPixelsY(), &error);
        if (error)
            why = wxString::FromUTF8(qk::MessageText(error));
    }
    if (!object) {
        wxMessageBox(Text(kStrCreateFailed) + (why.empty() ? wxString() : "\n" + why), wxTheApp->GetAppDisplayName(),
                     wxOK | wxICON_EXCLAMATION, GetFrame());
        return;
    }
    ObjectAdded(object);
}

void CStaffPrnView::ChangeNoteScale(bool reduce) {
    if (!logic_ || !(reduce ? logic_->ReduceFont() : logic_->EnlargeFont()))
        return;
    if (wxDocument* doc = GetDocument())
        doc->Modify(true);
    UpdateView(false);
}

void CStaffPrnView::RunVerb(int index, bool open) {
    qk::PageObjectList* list = Objects();
    if (!list || index < 0 || index >= static_cast<int>(list->Count()))
        return;
    qk::CQkCntrItem& object = list->At(static_cast<size_t>(index));
    uint32_t colour = keyColour_;
    const qk::Message m = OrvedalTextObjects().DoVerb(object, open ? -2 : 0, &colour, reference_->LogPixelsX());
    if (m) {
        wxMessageBox(wxString::FromUTF8(qk::MessageText(m)), wxTheApp->GetAppDisplayName(), wxOK | wxICON_EXCLAMATION,
                     GetFrame());
        return;
    }
    if (object.role == qk::kRoleKey)
        keyColour_ = colour;
    if (wxDocument* doc = GetDocument())
        doc->Modify(true);
    UpdateView(false);
}

bool CStaffPrnView::KeyChanged() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    CMidiFile* song = doc ? doc->GetMidiFile() : nullptr;
    if (!song || !song->GetMeasures())
        return false;
    const CMeasurePtrArray& m = *song->GetMeasures();
    const int now[3] = {m.GetKeySignature(0), m.GetBeatsPerMeasure(0, true), m.GetBeatUnit(0)};
    if (std::equal(now, now + 3, shownKey_))
        return false;
    std::copy(now, now + 3, shownKey_);
    return true;
}

void CStaffPrnView::ExportItem() {
    const qk::CQkCntrItem* object = SelectedObject();
    if (!object)
        return;
    const wxString folder = wxString::FromUTF8((qk::ExecutableFolder() / qk::kCustomObjectFolder).string());
    wxFileDialog dialog(GetFrame(), wxFileSelectorPromptStr, folder, "*.QkObject", Text(kStrObjectFilter),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    try {
        qk::SaveQkObjectFile(dialog.GetPath().utf8_string(), *object);
    } catch (const std::exception& e) {
        wxMessageBox(wxString::Format(Text(kStrExportFailed), dialog.GetPath()) + "\n" + wxString::FromUTF8(e.what()),
                     wxTheApp->GetAppDisplayName(), wxOK | wxICON_EXCLAMATION, GetFrame());
    }
}

void CStaffPrnView::ImportItem() {
    qk::PageObjectList* list = Objects();
    CPrintFrame* frame = GetPrintFrame();
    if (!list || !frame || !logic_)
        return;
    const wxString folder = wxString::FromUTF8((qk::ExecutableFolder() / qk::kCustomObjectFolder).string());
    wxFileDialog dialog(GetFrame(), wxFileSelectorPromptStr, folder, "*.QkObject", Text(kStrObjectFilter),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return;
    std::unique_ptr<qk::CQkCntrItem> object;
    try {
        object = qk::LoadQkObjectFile(dialog.GetPath().utf8_string(), reference_->LogPixelsX(), reference_->LogPixelsY());
    } catch (const std::exception& e) {
        // A damaged file adds nothing and says why.
        wxMessageBox(Text(kStrCreateFailed) + "\n" + wxString::FromUTF8(e.what()), wxTheApp->GetAppDisplayName(),
                     wxOK | wxICON_EXCLAMATION, GetFrame());
        return;
    }
    // 10 pixels into the part of the page that shows, its size kept.
    const qk::Point corner = frame->GetPageWindow()->ToPage(wxPoint(10, 10));
    const orvedal::ItemPlace was{object->left, object->top, object->right, object->bottom, object->alignment};
    const qk::Rect r = logic_->Geometry().ItemRect(logic_->Page(), was);
    const qk::Rect at{std::max(0, corner.x), std::max(0, corner.y), std::max(0, corner.x) + r.Width(),
                      std::max(0, corner.y) + r.Height()};
    const orvedal::ItemPlace place = logic_->Geometry().FreePlace(logic_->Page(), at);
    object->left = place.left;
    object->top = place.top;
    object->right = place.right;
    object->bottom = place.bottom;
    object->alignment = qk::kAlignFree;
    object->page = logic_->CurrentPage();
    ObjectAdded(&list->Add(std::move(object)));
}
