/*
 * Joins the chord grid to wxWidgets: a frame stacks a ruler above a grid window, and both share
 * the ruler's measure window, so scrolling or zooming either moves the same measures. The grid
 * window sends paint, mouse, key and scroll events to a ChordGridController, then keeps the scroll
 * bars, the ruler and the play mark in step with it. The frame handles the module's commands
 * (tools, zoom, display modes) and their menu states. The view receives document updates and
 * toggle messages: play-position hints only follow the play position, while other hints go to the
 * grid window.
 */
#include "chordview/wx/chordframe.h"

#include <algorithm>
#include <iterator>

#include <wx/accel.h>
#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/tooltip.h>

#include "engine/vantorel.h"
#include "model/measure.h"
#include "model/midifile.h"
#include "notation-engine/measurewindow.h"
#include "platform/canvas/wx/wxcanvas.h"
#include "platform/ui/commandids.h"
#include "platform/ui/qkmessage.h"
#include "platform/ui/resources.h"
#include "platform/ui/uitext.h"
#include "viewframe/core/changehint.h"
#include "viewframe/core/framelogic.h"
#include "viewframe/wx/docmenu.h"
#include "viewframe/wx/qkdoc.h"
#include "viewframe/wx/qkframe.h"
#include "viewframe/wx/qkhost.h"
#include "viewframe/wx/rulerbar.h"
#include "viewframe/wx/scrollbars.h"

using qk::chordgrid::ChordGridController;
using qk::chordgrid::GridChoice;
using qk::chordgrid::RowKind;
using qk::EditTool;

// Turns one of the module's command numbers into a wx id, in this module's own id space.
int ferroskel::WxId(int command) { return qk::CommandToWx(kModule, command); }

namespace {

// The engine's style library.
class EngineStyles : public qk::chordgrid::IStyleLibrary {
public:
    // Answers the controller's style questions from the engine's global style functions, one call
    // each.
    int StyleCount() const override { return ZnGetStyleNumber(); }
    std::string StyleName(int style) const override { return OrEmpty(ZnGetStyleName(style)); }
    int SectionCount(int style) const override { return ZnGetSectionNumber(style); }
    std::string SectionName(int style, int section) const override { return OrEmpty(ZnGetSectionName(style, section)); }
    uint32_t TrackFlags(int style, int section) const override { return ZnGetStyleTrackFlag(style, section); }
    int Tempo(int style) const override { return ZnGetTempo(style); }

private:
    // A null name from the engine becomes an empty string, so the controller never gets a null.
    static std::string OrEmpty(const char* s) { return s ? s : ""; }
};

// The view kinds the melody row's menu opens, in the order of its commands.
constexpr int kTrackViewKinds[6] = {1, 4, 3, 6, 5, 7};

// Command names and tooltip texts come from this module's resources.
constexpr qk::UiTexts Text{ferroskel::kModule};

}  // namespace

// ---- the grid's window ----------------------------------------------------------

CChordGridWindow::CChordGridWindow(wxWindow* parent, CChordFrame* frame, CQkDocument* doc, CMeasureWindow* measures)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
               wxHSCROLL | wxVSCROLL | wxALWAYS_SHOW_SB | wxWANTS_CHARS | wxBORDER_NONE),
      frame_(frame),
      doc_(doc),
      styles_(std::make_unique<EngineStyles>()),
      site_(std::make_unique<CQkViewSite>(doc, this, ferroskel::kModule)) {
    // The controller is built in the body so that styles_ and site_ already exist; it keeps the
    // style library by reference and edits through the site.
    grid_ = std::make_unique<ChordGridController>(doc->GetMidiFile(), measures, *styles_, site_.get());
    // Text in the grid uses the character set of the document's GUI font.
    grid_->SetTextCharSet(static_cast<qk::CharSet>(doc->Data().GetEnvironment().guiFont.charSet));
    QkSolidScrollBars(this);
    // wxAutoBufferedPaintDC in OnPaint needs the paint background style, and it also stops wx from
    // erasing the background first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CChordGridWindow::OnPaint, this);
    Bind(wxEVT_SIZE, &CChordGridWindow::OnSize, this);
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_MOTION,
                      wxEVT_MOUSEWHEEL, wxEVT_LEAVE_WINDOW})
        Bind(type, &CChordGridWindow::OnMouse, this);
    // When the mouse is taken away during a drag, the controller drops its drag too, so it does
    // not wait for a button-up that never comes.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        grid_->CancelCapture();
        Redraw();
    });
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        // Escape ends a drag the same way a lost capture does; it also releases the mouse, because
        // this window still holds it.
        if (e.GetKeyCode() == WXK_ESCAPE && grid_->IsCapturing()) {
            grid_->CancelCapture();
            if (HasCapture()) ReleaseMouse();
            Redraw();
            return;
        }
        if (e.GetKeyCode() == WXK_MENU || (e.GetKeyCode() == WXK_F10 && e.ShiftDown())) {
            // The melody row's menu from the keyboard: 5,5 inside the first melody row.
            if (const auto* row = grid_->FindRow(RowKind::kMelody, 1))
                ShowMelodyMenu(1, wxPoint(row->rect.left + 5, row->rect.top + 5));
            // The key is handled here and is not skipped, so no other handler acts on it as well.
            return;
        }
        // Any other key goes on to the default handlers.
        e.Skip();
    });
    // Each scrollbar event goes to OnScroll, which tells back, forward and thumb apart.
    for (auto type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
                      wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK,
                      wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(type, &CChordGridWindow::OnScroll, this);
}

// Ends any drag before the controller is destroyed.
CChordGridWindow::~CChordGridWindow() { grid_->CancelCapture(); }

// Refresh without erasing, then Update to paint at once rather than at the next idle time.
void CChordGridWindow::Redraw() {
    Refresh(false);
    Update();
}

// The horizontal bar counts measures: its position is the first visible measure and its range is
// the measure count plus 11, so with 8 measures the range is 19.
void CChordGridWindow::UpdateScrollBars() {
    CMeasureWindow* mw = frame_->GetRuler() ? frame_->GetRuler()->GetMeasureWindow() : nullptr;
    SetScrollbar(wxHORIZONTAL, mw ? mw->GetFirstVisibleMeasure() : 0, 1, grid_->MeasureCount() + 11);
    // The vertical bar counts scroll steps, rounded up: were the step 20 pixels, a content height
    // of 250 would give 13 steps.
    const int steps = (grid_->ContentHeight() + ChordGridController::kScrollStepPixels - 1) /
                      ChordGridController::kScrollStepPixels;
    // At least one step, so a grid with no rows still gets a valid range.
    SetScrollbar(wxVERTICAL, grid_->GetScroll(), 1, std::max(1, steps));
}

void CChordGridWindow::OnDocumentChange(const qk::DocChangeHint& hint) {
    // The measures stay where the user put them; the song may have fewer now.
    if (!grid_->OnUpdate(hint)) return;
    // The grid changed, so the ruler's play mark is placed again against the current first
    // measure.
    frame_->MarkPlayPosition();
    UpdateScrollBars();
    Redraw();
}

void CChordGridWindow::OnPaint(wxPaintEvent&) {
    // Every paint draws the whole picture, then the Line tool's rubber line
    // over it: the window is double-buffered already, so nothing is kept
    // between paints.
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0) return;
    // The controller's size is brought up to date before painting, in case no size event has come
    // yet; DPI falls back to 96 when wx reports none.
    if (grid_->GetWidth() != size.x || grid_->GetHeight() != size.y)
        grid_->SetClientSize(size.x, size.y, GetDPI().y > 0 ? GetDPI().y : 96);
    if (auto canvas = qk::CanvasForDC(dc)) {
        grid_->Paint(*canvas);
        grid_->PaintOverlay(*canvas);
    }
    // The melodies gave measures more room: the ruler shows the new layout.
    if (grid_->TakeLayoutChanged() && frame_->GetRuler()) frame_->GetRuler()->DrawRuler();
}

void CChordGridWindow::OnSize(wxSizeEvent& e) {
    const wxSize size = GetClientSize();
    // The size is passed on at once, so the scroll ranges computed next use the new height.
    grid_->SetClientSize(size.x, size.y, GetDPI().y > 0 ? GetDPI().y : 96);
    UpdateScrollBars();
    Refresh(false);
    // Skipped so the default size handling still runs.
    e.Skip();
}

void CChordGridWindow::OnMouse(wxMouseEvent& e) {
    const qk::Point at{e.GetX(), e.GetY()};
    const wxEventType type = e.GetEventType();
    if (type == wxEVT_MOUSEWHEEL) {
        // Up or left is back; shift turns the wheel sideways.
        const bool sideways = e.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL;
        // For the vertical wheel, rotation up gives -1; for the horizontal wheel, a positive
        // rotation gives +1.
        const int notches = (e.GetWheelRotation() > 0) == sideways ? 1 : -1;
        // A horizontal wheel, or the vertical wheel with Shift held, moves measures; otherwise it
        // moves rows.
        if (e.GetWheelRotation() != 0) ScrollBy(notches, sideways || e.ShiftDown());
        return;
    }
    if (type == wxEVT_LEAVE_WINDOW) {
        SetCursor(wxNullCursor);
        return;
    }
    if (type == wxEVT_RIGHT_DOWN) {
        // MelodyTrackAt gives 0 off the melody rows, so no menu opens there.
        if (const int track = grid_->MelodyTrackAt(at)) ShowMelodyMenu(track, e.GetPosition());
        return;
    }
    ChordGridController::MouseResult result;
    if (type == wxEVT_LEFT_DOWN) {
        // Focus on click so that Escape and the menu key reach this window.
        SetFocus();
        result = grid_->OnLeftDown(at);
        // The mouse is captured only when the controller starts a drag, so moves outside the
        // window still reach it.
        if (result.capture && !HasCapture()) CaptureMouse();
    } else if (type == wxEVT_LEFT_UP) {
        result = grid_->OnLeftUp(at);
        if (HasCapture()) ReleaseMouse();
    } else if (type == wxEVT_LEFT_DCLICK) {
        result = grid_->OnLeftDoubleClick(at);
        // A double-click that opens no track view counts as a second press, so quick clicks still
        // edit.
        if (!result.openTrackView) result = grid_->OnLeftDown(at);
    } else {
        // Read before the move is handled: a move that ends a drag still gets its final refresh.
        const bool capturing = grid_->IsCapturing();
        result = grid_->OnMouseMove(at);
        if (capturing) {
            // During a drag, only a refresh is queued, to follow the rubber line; the cursor and
            // tooltip stay as they are.
            Refresh(false);
            return;
        }
        SetCursor(grid_->IsHoveringPart() ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
        const auto* row = grid_->RowAt(at);
        const int tip = row ? row->tooltip : 0;
        // The tooltip is set again only when the row's tooltip id changes, not on every move.
        if (tip != tooltip_) {
            tooltip_ = tip;
            if (tip)
                SetToolTip(Text(tip));
            else
                UnsetToolTip();
        }
        return;
    }
    if (result.repaint) Redraw();
    if (result.choice) ShowChoice(*result.choice);
}

void CChordGridWindow::ShowChoice(const GridChoice& choice) {
    // A popup list of the sections or styles: a choice applies, leaving it
    // without choosing changes nothing.
    wxMenu menu;
    // Menu ids start at 1000, so choice index i maps to 1000 + i, kept clear of small ids such as
    // wxID_NONE.
    constexpr int kFirstItem = 1000;
    for (size_t i = 0; i < choice.items.size(); ++i) {
        // An unnamed item shows its index, so no menu entry is ever blank.
        const wxString text = choice.items[i].empty() ? wxString::Format("%zu", i) : wxString::FromUTF8(choice.items[i]);
        wxMenuItem* item = menu.AppendCheckItem(kFirstItem + static_cast<int>(i), text);
        if (static_cast<int>(i) == choice.current) item->Check(true);
    }
    const int chosen = GetPopupMenuSelectionFromUser(menu, wxPoint(choice.cell.left, choice.cell.bottom));
    SetFocus();
    // Closing the menu without choosing returns wxID_NONE, and nothing changes.
    if (chosen == wxID_NONE || chosen < kFirstItem) return;
    if (grid_->ApplyChoice(choice, chosen - kFirstItem)) {
        // A new style or section changes what the ruler shows, so it is redrawn together with the
        // grid.
        if (frame_->GetRuler()) frame_->GetRuler()->DrawRuler();
        Redraw();
    }
}

void CChordGridWindow::ShowMelodyMenu(int track, const wxPoint& at) {
    // Keeps the module's resources in effect while the menu's command names are looked up.
    qk::ResourceScope scope(ferroskel::kModule);
    wxMenu menu;
    for (int i = 0; i < 6; ++i) menu.Append(ferroskel::WxId(ferroskel::kFirstTrackView + i), Text.CommandName(ferroskel::kFirstTrackView + i));
    const int chosen = GetPopupMenuSelectionFromUser(menu, at);
    for (int i = 0; i < 6; ++i)
        if (chosen == ferroskel::WxId(ferroskel::kFirstTrackView + i)) site_->OpenTrackView(kTrackViewKinds[i], track);
}

void CChordGridWindow::OnScroll(wxScrollWinEvent& e) {
    const wxEventType t = e.GetEventType();
    const bool back = t == wxEVT_SCROLLWIN_LINEUP || t == wxEVT_SCROLLWIN_PAGEUP || t == wxEVT_SCROLLWIN_TOP;
    const bool forward = t == wxEVT_SCROLLWIN_LINEDOWN || t == wxEVT_SCROLLWIN_PAGEDOWN || t == wxEVT_SCROLLWIN_BOTTOM;
    if (e.GetOrientation() == wxVERTICAL) {
        // Line, page, top and bottom each move the rows by one step only; thumb events jump to the
        // thumb's position.
        grid_->SetScroll(back ? grid_->GetScroll() - 1 : forward ? grid_->GetScroll() + 1 : e.GetPosition());
    } else if (CMeasureWindow* mw = frame_->GetRuler() ? frame_->GetRuler()->GetMeasureWindow() : nullptr) {
        const int first = mw->GetFirstVisibleMeasure();
        // The play mark is placed again only when the first measure actually changed;
        // UpdateScrollBars then takes the bar's position from the measure window.
        if (grid_->SetFirstMeasure(back ? first - 1 : forward ? first + 1 : e.GetPosition())) frame_->MarkPlayPosition();
    }
    UpdateScrollBars();
    Redraw();
}

void CChordGridWindow::ScrollBy(int notches, bool measures) {
    const int first = grid_->GetScroll();
    // False means neither the rows nor the measures moved.
    if (!grid_->OnWheel(notches, measures)) return;
    // The rows scrolled, or else the measures did: the ruler goes with them.
    if (grid_->GetScroll() == first) frame_->MarkPlayPosition();
    UpdateScrollBars();
    Redraw();
}

// ---- the frame ----------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CChordFrame, CQkMidiChildWnd);

void CChordFrame::OnCreateClient() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    // Without a document of this program, the frame is left with no client.
    if (!doc) return;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    ruler_ = new CMidiRulerBar(this, true);
    ruler_->Attach(doc->GetMidiFile(), doc->GetPlayData());
    // A click on the ruler becomes a locate hint sent to every view of the document, including
    // this one.
    ruler_->onSeek = [doc](const PlayCurrentInfo& info) {
        doc->UpdateAllViewsHint(doc->Data().Locate(info.measure, info.beat, info.tickInBeat));
    };
    // The grid is given the ruler's measure window, so both show the same measures.
    grid_ = new CChordGridWindow(this, this, doc, ruler_->GetMeasureWindow());
    sizer->Add(ruler_, 0, wxEXPAND);
    sizer->Add(grid_, 1, wxEXPAND);
    SetSizer(sizer);
    Bind(wxEVT_MENU, &CChordFrame::OnCommand, this);
    Bind(wxEVT_UPDATE_UI, &CChordFrame::OnUpdateCommand, this);
    // The tools and the display on keys too.
    using namespace ferroskel;
    wxAcceleratorEntry keys[] = {
        {wxACCEL_CTRL | wxACCEL_ALT, 'E', WxId(kToolSelect)},
        {wxACCEL_CTRL | wxACCEL_ALT, 'W', WxId(kToolSelect + 1)},
        {wxACCEL_CTRL | wxACCEL_ALT, 'D', WxId(kToolSelect + 2)},
        {wxACCEL_CTRL | wxACCEL_ALT, 'L', WxId(kToolLine)},
        {wxACCEL_CTRL | wxACCEL_ALT, 'P', WxId(kShowSwitches)},
        {wxACCEL_CTRL | wxACCEL_ALT, 'T', WxId(kShowTall)},
        {wxACCEL_CTRL | wxACCEL_ALT, 'M', WxId(kFirstCurve)},
    };
    // Ctrl+Alt+letter keys give the same menu commands, so OnCommand handles them unchanged.
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        // The size event is skipped first so the sizer lays out the children before the title is
        // updated.
        UpdateTitle(false);
    });
}

void CChordFrame::MarkPlayPosition() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    if (!ruler_ || !doc) return;
    const PlayCurrentInfo& pos = doc->GetPlayPosition();
    ruler_->MarkPlayPosition(pos.measure, pos.beat, pos.tickInBeat);
}

void CChordFrame::PrepareToPlay(wxDocument*) {
    if (auto* view = dynamic_cast<CNChordView*>(GetView())) view->FollowPlayPosition();
}

void CChordFrame::OnCommand(wxCommandEvent& e) {
    using namespace ferroskel;
    // Commands from other modules, or ids with no scope, are skipped and left to other handlers.
    const auto scoped = qk::CommandIds().FromWxScoped(e.GetId());
    if (!scoped || scoped->scope != kModule) {
        e.Skip();
        return;
    }
    const int id = scoped->id;
    CMeasureWindow* mw = ruler_ ? ruler_->GetMeasureWindow() : nullptr;
    if (const std::optional<EditTool> tool = qk::EditToolOfCommand(id)) {
        // The tool is kept in the frame as well, so the menu's check marks can be shown without
        // asking the grid.
        tool_ = *tool;
        if (grid_) grid_->Grid().SetTool(tool_);
    } else if ((id == kZoomIn || id == kZoomOut) && mw) {
        // The menu state disables zoom at its limits; zooming places the play mark again for the
        // new layout.
        mw->SetZoom(mw->GetZoom() + (id == kZoomIn ? 1 : -1));
        MarkPlayPosition();
        if (grid_) grid_->Redraw();
    } else if (id == kShowSwitches || id == kShowTall) {
        // Sent through the view, so the scroll bars are also reset for the new row heights.
        if (auto* view = dynamic_cast<CNChordView*>(GetView())) view->SetDisplayMode(id == kShowTall ? 1 : 0, 0);
    } else if (id >= kFirstCurve && id < kFirstCurve + 9) {
        // Each of the nine curve commands opens the curve of its part, numbered 0 to 8 from
        // kFirstCurve.
        if (auto* view = dynamic_cast<CNChordView*>(GetView())) view->SetDisplayMode(2, id - kFirstCurve);
    } else {
        e.Skip();
    }
}

void CChordFrame::OnUpdateCommand(wxUpdateUIEvent& e) {
    using namespace ferroskel;
    const auto scoped = qk::CommandIds().FromWxScoped(e.GetId());
    if (!scoped) {
        e.Skip();
        return;
    }
    const int id = scoped->id;
    if (scoped->scope != kModule) {
        e.Skip();
        return;
    }
    if (id == kMelody1 || id == kMelody2 || id == kMelodyTwoTracks || id == kMelodyOneTrack) {
        // The grid shows both melodies: the track box's choices are not its.
        e.Enable(false);
        return;
    }
    CMeasureWindow* mw = ruler_ ? ruler_->GetMeasureWindow() : nullptr;
    if (id >= kToolSelect && id <= kToolLine) {
        e.Enable(qk::EditToolOfCommand(id).has_value());
        e.Check(qk::EditToolOfCommand(id) == tool_);
    } else if (id == kSnap) {
        e.Enable(false);
    } else if (id == kZoomIn || id == kZoomOut) {
        // Zoom in stays enabled up to kMaxZoom and zoom out down to kMinZoom; with no measure
        // window, both are disabled.
        e.Enable(mw && (id == kZoomIn ? mw->GetZoom() < CMeasureWindow::kMaxZoom
                                      : mw->GetZoom() > CMeasureWindow::kMinZoom));
    } else if (id == kShowSwitches || id == kShowTall) {
        e.Check(grid_ && grid_->Grid().GetMode() == (id == kShowTall ? 1 : 0));
    } else if (id >= kFirstCurve && id < kFirstCurve + 9) {
        e.Check(grid_ && grid_->Grid().GetMode() == 2 && grid_->Grid().GetCurve() == id - kFirstCurve);
    } else {
        e.Skip();
    }
}

// ---- the view -------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CNChordView, CQkMidiView);

CNChordView::CNChordView() { Bind(qk::EVT_QK_MESSAGE, &CNChordView::OnMessage, this); }

CChordFrame* CNChordView::GetChordFrame() const { return dynamic_cast<CChordFrame*>(GetChildWnd()); }

void CNChordView::OnMessage(qk::QkMessageEvent& e) {
    if (e.Message() != qk::WM_TOGGLE_CHORD_MODE) {
        e.Skip();
        return;
    }
    CChordFrame* frame = GetChordFrame();
    if (!frame || !frame->GetGridWindow()) return;
    CChordGridWindow* window = frame->GetGridWindow();
    // The controller decides the next mode; the scroll bars follow, since the height of the rows
    // depends on the mode.
    window->Grid().ToggleMode();
    window->UpdateScrollBars();
    window->Redraw();
}

void CNChordView::SetDisplayMode(int mode, int part) {
    CChordFrame* frame = GetChordFrame();
    if (!frame || !frame->GetGridWindow()) return;
    frame->GetGridWindow()->Grid().SetDisplayMode(mode, part);
    frame->GetGridWindow()->UpdateScrollBars();
    frame->GetGridWindow()->Redraw();
}

void CNChordView::FollowPlayPosition() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    CChordFrame* frame = GetChordFrame();
    if (!doc || !frame || !frame->GetRuler() || !frame->GetGridWindow()) return;
    const PlayCurrentInfo& pos = doc->GetPlayPosition();
    // The grid is redrawn only when the ruler reports a change in the play position it shows.
    if (frame->GetRuler()->UpdatePlayPosition(pos.measure, pos.beat, pos.tickInBeat)) {
        frame->GetGridWindow()->UpdateScrollBars();
        frame->GetGridWindow()->Redraw();
    }
}

void CNChordView::OnUpdate(wxView*, wxObject* hint) {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    CChordFrame* frame = GetChordFrame();
    if (!doc || !frame || !frame->GetGridWindow()) return;
    const qk::DocChangeHint h = QkDocChangeHint::From(hint);
    // Attached again on each update, so the ruler follows the document's current song and play
    // data.
    frame->GetRuler()->Attach(doc->GetMidiFile(), doc->GetPlayData());
    if (h.kind == qk::DocChangeHint::Kind::kPlayPosition) {
        FollowPlayPosition();
        return;
    }
    // An edit leaves the measures where they are: only the play position
    // moves them.
    frame->GetGridWindow()->OnDocumentChange(h);
    frame->UpdateTitle(false);
}

bool CNChordView::OnClose(bool deleteWindow) {
    // Ends any drag before the base class closes the window.
    if (CChordFrame* frame = GetChordFrame(); frame && frame->GetGridWindow())
        frame->GetGridWindow()->Grid().CancelCapture();
    return CQkMidiView::OnClose(deleteWindow);
}
