/*
 * Hosts the piano roll in wx windows. CPianoFrame lays out a measure ruler above a splitter
 * holding the note pane (CPianoPane) over the lane pane (CLanePane), and it keeps the chosen edit
 * tool and snap flag that both panes copy into the controllers on each mouse event. CPianoView
 * owns the site and both controllers, and it hands itself to the panes in Attach and takes itself
 * back in Detach; panes whose view_ is null ignore input and paint a plain face. Input flows from
 * the pane handlers into the controllers, which report whether to repaint the note pane's cached
 * buffer or only its overlay. Document changes arrive through CPianoView::OnUpdate, which either
 * repaints everything after an edit or only follows the play position.
 */
#include "pianoroll/wx/pianoview.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/splitter.h>

#include "dialogs/drennic.h"
#include "engine/vantorel.h"
#include "model/measure.h"
#include "model/midifile.h"
#include "notation-engine/measurewindow.h"
#include "pianoroll/core/framerules.h"
#include "platform/canvas/wx/wxcanvas.h"
#include "platform/ui/commandids.h"
#include "viewframe/core/changehint.h"
#include "viewframe/core/docedit.h"
#include "viewframe/wx/qkdoc.h"
#include "viewframe/wx/qkframe.h"
#include "viewframe/wx/qkhost.h"
#include "viewframe/wx/rulerbar.h"
#include "viewframe/wx/scrollbars.h"

using qk::piano::PianoRollController;
using qk::EditTool;

// kSelectMelody is converted without the module scope, while every other command is scoped to
// kTamblinorModule; OnCommand accepts kSelectMelody whatever scope it decodes with.
int tamblinor::WxId(int command) {
    if (command == kSelectMelody)
        return qk::CommandToWx(command);
    return qk::CommandToWx(kTamblinorModule, command);
}

// ---- the note pane's window ----------------------------------------------------

CPianoPane::CPianoPane(wxWindow* parent, CPianoFrame* frame)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, tamblinor::kPaneHeight),
               wxVSCROLL | wxALWAYS_SHOW_SB | wxWANTS_CHARS),
      frame_(frame) {
    // Clears the minimum that the constructor's initial height would otherwise impose, so the
    // splitter can make this pane lower than kPaneHeight.
    SetMinSize(wxDefaultSize);
    QkSolidScrollBars(this);
    // Paint-only background style is what wxAutoBufferedPaintDC needs, and it stops wx from
    // erasing the window before each paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CPianoPane::OnPaint, this);
    Bind(wxEVT_SIZE, &CPianoPane::OnSize, this);
    // The wheel is bound here with the buttons because OnMouse scrolls rows with it; the lane pane
    // binds the wheel separately.
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MOTION, wxEVT_MOUSEWHEEL})
        Bind(type, &CPianoPane::OnMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CPianoPane::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &CPianoPane::OnKey, this);
    // Every scroll-bar event goes to OnScroll, which sorts them into a one-row step or a thumb
    // position.
    Bind(wxEVT_SCROLLWIN_TOP, &CPianoPane::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_BOTTOM, &CPianoPane::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEUP, &CPianoPane::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEDOWN, &CPianoPane::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEUP, &CPianoPane::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEDOWN, &CPianoPane::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBTRACK, &CPianoPane::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &CPianoPane::OnScroll, this);
}

// true marks the cached bitmap stale so the next paint rebuilds it through PaintBuffer; false
// reuses the bitmap and only redraws the overlay on top.
void CPianoPane::Redraw(bool buffer) {
    if (buffer)
        bufferValid_ = false;
    Refresh(false);
}

void CPianoPane::UpdateScrollBar() {
    PianoRollController* c = view_ ? view_->Controller() : nullptr;
    if (!c)
        return;
    // Position is the first row, the thumb one row, and the range the controller's row range plus
    // one; a row range of 100 gives positions 0 to 100.
    SetScrollbar(wxVERTICAL, c->GetFirstRow(), 1, c->GetRowRange() + 1);
}

void CPianoPane::PaintBuffer() {
    const wxSize size = GetClientSize();
    // The bitmap is rebuilt only when the client size changes; std::max keeps it at least 1×1, so
    // a pane collapsed to zero height still has a valid bitmap.
    if (!back_.IsOk() || back_.GetWidth() != std::max(1, size.x) || back_.GetHeight() != std::max(1, size.y))
        back_.Create(std::max(1, size.x), std::max(1, size.y), 24);
    wxMemoryDC mem(back_);
    PianoRollController* c = view_ ? view_->Controller() : nullptr;
    if (c) {
        // The controller gets the size before painting so its layout matches the bitmap it draws
        // into.
        c->SetClientSize(size.x, size.y);
        if (std::unique_ptr<qk::CairoCanvas> canvas = qk::CanvasForDC(mem))
            c->Paint(*canvas);
    } else {
        mem.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
        mem.Clear();
    }
    // Deselects the bitmap so OnPaint can draw it into the window's DC.
    mem.SelectObject(wxNullBitmap);
    bufferValid_ = true;
}

void CPianoPane::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // Also rebuilds when the size no longer matches, which covers a paint arriving before OnSize
    // has run.
    if (!bufferValid_ || !back_.IsOk() || back_.GetSize() != GetClientSize())
        PaintBuffer();
    dc.DrawBitmap(back_, 0, 0);
    // The overlay is drawn on every paint over the cached bitmap and takes the current play tick,
    // which is why moving the play cursor needs only Redraw(false).
    PianoRollController* c = view_ ? view_->Controller() : nullptr;
    if (!c)
        return;
    if (std::unique_ptr<qk::CairoCanvas> canvas = qk::CanvasForDC(dc))
        c->PaintOverlay(*canvas, view_->PlayTick());
}

void CPianoPane::OnSize(wxSizeEvent& e) {
    // Only with a controller can the new size and scroll range be passed on; without one, the
    // buffer is still invalidated so the plain face is repainted at the new size.
    if (PianoRollController* c = view_ ? view_->Controller() : nullptr) {
        const wxSize size = GetClientSize();
        c->SetClientSize(size.x, size.y);
        UpdateScrollBar();
    }
    bufferValid_ = false;
    Refresh(false);
    // Skip lets the default size handling run too.
    e.Skip();
}

void CPianoPane::SetCursorFor(const wxPoint& p) {
    // Called only from OnMouse after a controller was found, so view_ is not null here.
    PianoRollController* c = view_->Controller();
    // Over the keyboard strip the window falls back to its default cursor.
    if (p.x < PianoRollController::kKeyboardWidth) {
        SetCursor(wxNullCursor);
        return;
    }
    const bool onNote = c->GetHoveredNote() != nullptr;
    wxStockCursor cursor = wxCURSOR_ARROW;
    switch (c->GetTool()) {
    case EditTool::kSelect: cursor = onNote ? wxCURSOR_HAND : wxCURSOR_ARROW; break;
    case EditTool::kWrite:
        // Over a note, the write tool shows a vertical resize cursor on the note's key part and a
        // horizontal one elsewhere on the note.
        if (onNote)
            cursor = c->GetHoverPart() == qk::piano::NotePart::kKey ? wxCURSOR_SIZENS : wxCURSOR_SIZEWE;
        else
            cursor = c->CanWriteHere() ? wxCURSOR_PENCIL : wxCURSOR_ARROW;
        break;
    case EditTool::kDelete: cursor = onNote ? wxCURSOR_BULLSEYE : wxCURSOR_NO_ENTRY; break;
    default: break;
    }
    SetCursor(wxCursor(cursor));
}

void CPianoPane::OnMouse(wxMouseEvent& e) {
    PianoRollController* c = view_ ? view_->Controller() : nullptr;
    if (!c)
        return;
    const wxPoint p = e.GetPosition();
    const qk::Point at{p.x, p.y};
    // Tool and snap live on the frame, so they are copied before every event to keep the
    // controller in step with the toolbar.
    c->SetTool(frame_->GetTool());
    c->SetSnap(frame_->GetSnap());
    bool buffer = false;
    if (e.GetEventType() == wxEVT_MOUSEWHEEL) {
        // Shift or a sideways wheel scrolls measures through the frame; only a plain wheel scrolls
        // rows.
        if (frame_->ScrollMeasuresByWheel(e))
            return;
        const int row = c->GetFirstRow();
        // Three rows per notch, with a positive rotation moving towards lower row numbers: first
        // row 10 turned up becomes 7.
        c->SetFirstRow(row - (e.GetWheelRotation() > 0 ? 3 : -3));
        // An unchanged first row means SetFirstRow left it where it was, so nothing is repainted.
        if (c->GetFirstRow() == row)
            return;
        UpdateScrollBar();
        Redraw(true);
        return;
    }
    if (e.GetEventType() == wxEVT_LEFT_DOWN) {
        // Focus lets Escape and Delete reach OnKey; capture keeps the drag's moves and release
        // arriving when the mouse leaves the pane.
        SetFocus();
        buffer = c->OnLeftDown(at);
        if (!HasCapture())
            CaptureMouse();
    } else if (e.GetEventType() == wxEVT_LEFT_UP) {
        // One last move with the button reported down brings the drag to the release point before
        // OnLeftUp finishes it.
        c->OnMouseMove(at, true);
        buffer = c->OnLeftUp(at);
        if (HasCapture())
            ReleaseMouse();
        // When the edit changed the buffer, the frame window is refreshed as a whole as well.
        if (buffer)
            frame_->Refresh(false);
    } else {
        // The dragging state is read before the move, so the move that starts a drag is treated as
        // a hover: the cursor is updated and nothing is repainted.
        const bool dragging = c->IsDragging();
        c->OnMouseMove(at, e.LeftIsDown());
        if (!dragging)
            SetCursorFor(p);
        if (!dragging)
            return;
    }
    // During a drag, buffer is still false, so only the overlay is redrawn; after a left down or
    // up, the controller's result decides.
    Redraw(buffer);
}

void CPianoPane::OnCaptureLost(wxMouseCaptureLostEvent&) {
    if (PianoRollController* c = view_ ? view_->Controller() : nullptr)
        c->CancelDrag();
    Redraw(false);
}

void CPianoPane::OnKey(wxKeyEvent& e) {
    PianoRollController* c = view_ ? view_->Controller() : nullptr;
    if (!c) {
        e.Skip();
        return;
    }
    // Escape and Delete are consumed here; every other key is skipped so that accelerators and
    // parent handlers still see it.
    switch (e.GetKeyCode()) {
    case WXK_ESCAPE:
        c->CancelDrag();
        if (HasCapture())
            ReleaseMouse();
        Redraw(false);
        return;
    case WXK_DELETE:
        // The buffer is repainted only when DeleteSelection reports a change.
        if (c->DeleteSelection())
            Redraw(true);
        return;
    default: e.Skip();
    }
}

void CPianoPane::OnScroll(wxScrollWinEvent& e) {
    PianoRollController* c = view_ ? view_->Controller() : nullptr;
    if (!c)
        return;
    int row = c->GetFirstRow();
    const wxEventType t = e.GetEventType();
    // Each of the up events moves one row, each of the down events one row the other way, and only
    // the thumb events carry a position.
    if (t == wxEVT_SCROLLWIN_LINEUP || t == wxEVT_SCROLLWIN_PAGEUP || t == wxEVT_SCROLLWIN_TOP)
        --row;
    else if (t == wxEVT_SCROLLWIN_LINEDOWN || t == wxEVT_SCROLLWIN_PAGEDOWN || t == wxEVT_SCROLLWIN_BOTTOM)
        ++row;
    else
        row = e.GetPosition();
    // The scroll bar is set from what the controller accepted, so a row outside the range springs
    // back to the one it kept.
    c->SetFirstRow(row);
    UpdateScrollBar();
    Redraw(true);
}

// ---- the lane pane ---------------------------------------------------------------

CLanePane::CLanePane(wxWindow* parent, CPianoFrame* frame)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, tamblinor::kPaneHeight),
               wxVSCROLL | wxHSCROLL | wxALWAYS_SHOW_SB | wxWANTS_CHARS),
      frame_(frame) {
    // The initial height is not a minimum: the splitter may make the pane lower.
    SetMinSize(wxDefaultSize);
    // Gives the scroll bars the same solid look as the note pane's.
    QkSolidScrollBars(this);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CLanePane::OnPaint, this);
    Bind(wxEVT_SIZE, &CLanePane::OnSize, this);
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MOTION})
        Bind(type, &CLanePane::OnMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CLanePane::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &CLanePane::OnKey, this);
    // Shift and the wheel, or a sideways wheel, move the measures as over the notes.
    Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
        if (!frame_->ScrollMeasuresByWheel(e))
            e.Skip();
    });
    for (auto type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
                      wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK,
                      wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(type, &CLanePane::OnScroll, this);
}

// Null whenever no view is attached.
qk::piano::LanePaneController* CLanePane::Controller() const { return view_ ? view_->Lanes() : nullptr; }

void CLanePane::UpdateScrollBars() {
    qk::piano::LanePaneController* c = Controller();
    PianoRollController* roll = view_ ? view_->Controller() : nullptr;
    // Both bars depend on the note pane's measures, so nothing is set until they exist.
    if (!c || !roll || !roll->GetMeasures())
        return;
    // The range is the measure count plus 10, so the first visible measure can go ten past the
    // end: with 32 measures the positions run from 0 to 41.
    SetScrollbar(wxHORIZONTAL, roll->GetMeasures()->GetFirstVisibleMeasure(), 1, roll->MeasureCount() + 10);
    SetScrollbar(wxVERTICAL, c->GetVerticalPosition(), 1, c->GetVerticalRange() + 1);
}

// Unlike the note pane, this pane draws straight into the buffered paint DC every time, with no
// cached bitmap.
void CLanePane::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    qk::piano::LanePaneController* c = Controller();
    if (c) {
        const wxSize size = GetClientSize();
        c->SetClientSize(size.x, size.y);
        if (std::unique_ptr<qk::CairoCanvas> canvas = qk::CanvasForDC(dc)) {
            c->Paint(*canvas);
            return;
        }
    }
    // Reached with no controller or when no canvas could be made for the DC.
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
}

void CLanePane::OnSize(wxSizeEvent& e) {
    e.Skip();
    Refresh(false);
    // FitHeight runs after Refresh so the controller and scroll bars get the new client size
    // before the queued paint.
    FitHeight();
}

void CLanePane::FitHeight() {
    qk::piano::LanePaneController* c = Controller();
    if (!c)
        return;
    const wxSize size = GetClientSize();
    c->SetClientSize(size.x, size.y);
    UpdateScrollBars();
    // Taller than its scale: the pane asks the frame for the scale's height
    // (the frame's splitter is not resized from inside its size handling).
    if (c->WantedHeight()) {
        CPianoFrame* frame = frame_;
        // Deferred so the splitter is not resized from inside its own size handling; the lambda
        // captures the frame and looks the pane and controller up again, since either may be gone
        // when it runs.
        CallAfter([frame] {
            // The client height is turned into a window height by adding the borders and scroll
            // bar: wanted 150, window 170, client 154 gives 166.
            if (CLanePane* lanes = frame->GetLanes(); lanes && lanes->Controller())
                if (const int wanted = lanes->Controller()->WantedHeight())
                    frame->SetLanePaneHeight(wanted + lanes->GetSize().y - lanes->GetClientSize().y);
        });
    }
}

void CLanePane::OnMouse(wxMouseEvent& e) {
    qk::piano::LanePaneController* c = Controller();
    PianoRollController* roll = view_ ? view_->Controller() : nullptr;
    if (!c || !roll)
        return;
    const qk::Point at{e.GetPosition().x, e.GetPosition().y};
    // The lane controller works with the note pane's controller, so the tool is set there.
    roll->SetTool(frame_->GetTool());
    bool repaint = false;
    if (e.GetEventType() == wxEVT_LEFT_DOWN) {
        SetFocus();
        // (A patch set through the dialog has repainted the frame already.)
        repaint = c->OnLeftDown(at) && c->IsDrawing();
        // The mouse is captured only while a stroke is drawn.
        if (c->IsDrawing() && !HasCapture())
            CaptureMouse();
    } else if (e.GetEventType() == wxEVT_LEFT_UP) {
        repaint = c->OnLeftUp(at);
        if (HasCapture())
            ReleaseMouse();
    } else {
        repaint = c->OnMouseMove(at, e.LeftIsDown());
        // The hand cursor appears only in the program lane, over one of its bars.
        if (c->GetLane() == qk::lanes::LaneKind::kProgram)
            SetCursor(c->IsOverBar() ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
    }
    if (repaint)
        Refresh(false);
}

void CLanePane::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // Refreshes only when there was a stroke to cancel.
    if (qk::piano::LanePaneController* c = Controller(); c && c->CancelStroke())
        Refresh(false);
}

void CLanePane::OnKey(wxKeyEvent& e) {
    qk::piano::LanePaneController* c = Controller();
    // Escape is the only key this pane handles; the others go on to the parent.
    if (!c || e.GetKeyCode() != WXK_ESCAPE) {
        e.Skip();
        return;
    }
    c->CancelStroke();
    if (HasCapture())
        ReleaseMouse();
    Refresh(false);
}

void CLanePane::OnScroll(wxScrollWinEvent& e) {
    qk::piano::LanePaneController* c = Controller();
    PianoRollController* roll = view_ ? view_->Controller() : nullptr;
    if (!c || !roll || !roll->GetMeasures())
        return;
    const wxEventType t = e.GetEventType();
    int step = 0;
    if (t == wxEVT_SCROLLWIN_LINEUP || t == wxEVT_SCROLLWIN_PAGEUP || t == wxEVT_SCROLLWIN_TOP)
        step = -1;
    else if (t == wxEVT_SCROLLWIN_LINEDOWN || t == wxEVT_SCROLLWIN_PAGEDOWN || t == wxEVT_SCROLLWIN_BOTTOM)
        step = 1;
    if (e.GetOrientation() == wxVERTICAL) {
        // A step moves the lane one position; a thumb event takes its position as it is.
        c->SetVerticalPosition(step ? c->GetVerticalPosition() + step : e.GetPosition());
        UpdateScrollBars();
        Refresh(false);
        return;
    }
    // Measures move through the frame so the note pane, the ruler and both scroll bars follow
    // together.
    frame_->ScrollMeasuresTo(step ? roll->GetMeasures()->GetFirstVisibleMeasure() + step : e.GetPosition());
}

// ---- the frame --------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CPianoFrame, CQkMidiChildWnd);

void CPianoFrame::OnCreateClient() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The ruler sits above the splitter and spans the frame's width.
    ruler_ = new CMidiRulerBar(this, false);
    // The ruler's beat lines stand over the pane's grid lines.
    ruler_->SetLeftOffset(PianoRollController::PaneX(0) - 1);
    splitter_ = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE | wxSP_3DSASH);
    splitter_->SetMinimumPaneSize(qk::piano::kMinUpperPane);
    // The lane pane keeps its height as the frame grows or shrinks.
    splitter_->SetSashGravity(1.0);
    pane_ = new CPianoPane(splitter_, this);
    lanes_ = new CLanePane(splitter_, this);
    // The lane pane is created here but receives its view only when CPianoView::Attach runs.
    splitter_->SplitHorizontally(pane_, lanes_, tamblinor::kPaneHeight);
    sizer->Add(ruler_, 0, wxEXPAND);
    sizer->Add(splitter_, 1, wxEXPAND);
    SetSizer(sizer);
    if (auto* doc = dynamic_cast<CQkDocument*>(GetDocument())) {
        ruler_->Attach(doc->GetMidiFile(), doc->GetPlayData());
        // A click on the ruler locates the tick and sends it to all views as an update hint.
        ruler_->onSeek = [this, doc](const PlayCurrentInfo& info) {
            doc->UpdateAllViewsHint(doc->Data().Locate(info.measure, info.beat, info.tickInBeat));
        };
    }
    Bind(wxEVT_MENU, &CPianoFrame::OnCommand, this);
    Bind(wxEVT_UPDATE_UI, &CPianoFrame::OnUpdateCommand, this);
    // The initial split: the lower pane 200 pixels high.
    CallAfter([this] { SetLanePaneHeight(tamblinor::kPaneHeight); });
}

// Null when the view is not a CPianoView.
CPianoView* CPianoFrame::GetPianoView() const { return dynamic_cast<CPianoView*>(GetView()); }

void CPianoFrame::RedrawAll() {
    // The ruler's play mark stays over the tick it marks.
    if (auto* doc = dynamic_cast<CQkDocument*>(GetDocument()); ruler_ && doc) {
        // Marking the play position also redraws the ruler at the current measures.
        const PlayCurrentInfo& pos = doc->GetPlayPosition();
        ruler_->MarkPlayPosition(pos.measure, pos.beat, pos.tickInBeat);
    } else if (ruler_) {
        ruler_->DrawRuler();
    }
    // true rebuilds the note pane's buffer, because moved measures or a changed song invalidate
    // it.
    if (pane_)
        pane_->Redraw(true);
    if (lanes_) {
        lanes_->UpdateScrollBars();
        lanes_->Refresh(false);
    }
}

bool CPianoFrame::ScrollMeasuresTo(int measure) {
    CPianoView* view = GetPianoView();
    PianoRollController* c = view ? view->Controller() : nullptr;
    // False also when SetFirstMeasure reports no movement, as at the song's first or last measure,
    // and then nothing is repainted.
    if (!c || !c->SetFirstMeasure(measure))
        return false;
    RedrawAll();
    return true;
}

bool CPianoFrame::ScrollMeasuresByWheel(const wxMouseEvent& e) {
    // A sideways wheel turned right, or shift and the wheel turned down, is
    // the next measure.
    const bool sideways = e.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL;
    // Only a sideways wheel or shift with the wheel scrolls measures, and a zero rotation is left
    // to the caller.
    if ((!sideways && !e.ShiftDown()) || e.GetWheelRotation() == 0)
        return false;
    CPianoView* view = GetPianoView();
    PianoRollController* c = view ? view->Controller() : nullptr;
    if (c && c->GetMeasures())
        ScrollMeasuresTo(c->GetMeasures()->GetFirstVisibleMeasure() + ((e.GetWheelRotation() > 0) == sideways ? 1 : -1));
    // Returns true even without measures, so the event is consumed and does not also scroll rows.
    return true;
}

int CPianoFrame::GetUpperPaneHeight() const { return pane_ ? pane_->GetSize().y : 0; }

void CPianoFrame::SetLanePaneHeight(int height) {
    // Before the first split, or with one pane hidden, there is no sash to place.
    if (!splitter_ || !splitter_->IsSplit())
        return;
    // The sash itself takes no pane height: a client height of 605 with a 5-pixel sash leaves 600
    // to share between the panes.
    const int total = splitter_->GetClientSize().y - splitter_->GetSashSize();
    splitter_->SetSashPosition(qk::piano::UpperPaneHeight(total, height));
    // Applies the new sash position now rather than at the next size event.
    splitter_->UpdateSize();
}

void CPianoFrame::ShowTrack(int track) {
    CPianoView* view = GetPianoView();
    // The lane pane is refreshed and the frame laid out again even without a view.
    if (view)
        view->ShowTrack(track);
    if (lanes_)
        lanes_->Refresh(false);
    Layout();
    if (view)
        view->NameShownMelody();
}

void CPianoFrame::SetTrackView(int track, int lane, int controller) {
    // The lane is set before the track, so the lane pane repaints once already showing the new
    // lane.
    if (CPianoView* view = GetPianoView())
        view->SetLane(lane, controller);
    ShowTrack(track);
}

void CPianoFrame::PrepareToPlay(wxDocument*) {
    // Called before playback starts, so the ruler and cursor begin at the current play position.
    if (CPianoView* view = GetPianoView())
        view->FollowPlayPosition();
}

void CPianoFrame::OnCommand(wxCommandEvent& e) {
    using namespace tamblinor;
    const auto scoped = qk::CommandIds().FromWxScoped(e.GetId());
    // Ids this table does not know are left to other handlers.
    if (!scoped) {
        e.Skip();
        return;
    }
    const int id = scoped->id;
    // kSelectMelody is accepted from any scope, matching WxId, which converts it unscoped.
    const bool ours = scoped->scope == kTamblinorModule || id == kSelectMelody;
    if (!ours) {
        e.Skip();
        return;
    }
    CPianoView* view = GetPianoView();
    PianoRollController* c = view ? view->Controller() : nullptr;
    if (const std::optional<EditTool> tool = qk::EditToolOfCommand(id)) {
        // The new tool reaches the controllers on the panes' next mouse event.
        tool_ = *tool;
    } else if (id == kSnap) {
        snap_ = !snap_;
    } else if (id == kSelectMelody) {
        // Without a view, the next track is computed from track 1.
        ShowTrack(qk::piano::NextMelodyTrack(view ? view->GetTrack() : 1));
    } else if (id == kMelody1 || id == kMelody2 || id == kMelodyOneTrack) {
        // kMelody2 shows track 2, and the other two commands track 1; a track already shown is
        // left alone.
        const int track = id == kMelody2 ? 2 : 1;
        if (!view || view->GetTrack() != track)
            ShowTrack(track);
    } else if ((id == kZoomIn || id == kZoomOut) && c && ruler_ && ruler_->GetMeasureWindow()) {
        CMeasureWindow* mw = ruler_->GetMeasureWindow();
        // One zoom step per command; OnUpdateCommand disables the entries at kMinZoom and
        // kMaxZoom.
        mw->SetZoom(mw->GetZoom() + (id == kZoomIn ? 1 : -1));
        RedrawAll();
    } else if (id >= kLaneFirst && id <= kLaneLast && view) {
        // -1 keeps the current controller index.
        view->SetLane(id - kLaneFirst, -1);
    } else if (id >= kControllerFirst && id <= kControllerLast && view) {
        view->SetLane(static_cast<int>(qk::lanes::LaneKind::kController), id - kControllerFirst);
    } else {
        e.Skip();
    }
}

void CPianoFrame::OnUpdateCommand(wxUpdateUIEvent& e) {
    using namespace tamblinor;
    const auto scoped = qk::CommandIds().FromWxScoped(e.GetId());
    // Only ids in the module's scope are handled here; the rest are skipped for other handlers.
    if (!scoped || (scoped->scope != kTamblinorModule)) {
        e.Skip();
        return;
    }
    const int id = scoped->id;
    CPianoView* view = GetPianoView();
    if (id >= kToolSelect && id <= kToolLine) {
        // Ids in the tool range with no tool behind them are disabled.
        e.Enable(qk::EditToolOfCommand(id).has_value());
        e.Check(qk::EditToolOfCommand(id) == tool_);
    } else if (id == kSnap) {
        e.Check(snap_);
    } else if (id == kMelody1 || id == kMelody2 || id == kMelodyOneTrack) {
        // Check marks where the entry can carry one: the Track menu's
        // entries; the track box's popup holds plain ones.
        if (e.IsCheckable())
            e.Check(view && view->GetTrack() == (id == kMelody2 ? 2 : 1));
    } else if (id == kMelodyTwoTracks) {
        // Always disabled and never checked.
        e.Enable(false);
        if (e.IsCheckable())
            e.Check(false);
    } else if (id >= kLaneFirst && id <= kControllerLast) {
        qk::piano::LanePaneController* lanes = view ? view->Lanes() : nullptr;
        const int lane = lanes ? static_cast<int>(lanes->GetLane()) : -1;
        const bool controller = lane == static_cast<int>(qk::lanes::LaneKind::kController);
        // Lane entries are enabled only while the view has a lane controller.
        e.Enable(lanes != nullptr);
        if (id <= kLaneLast)
            e.Check(lane == id - kLaneFirst);
        else if (id >= kControllerFirst)
            e.Check(controller && lanes->GetControllerIndex() == id - kControllerFirst);
    } else if (id == kZoomIn || id == kZoomOut) {
        CMeasureWindow* mw = ruler_ ? ruler_->GetMeasureWindow() : nullptr;
        // Zoom In is enabled below kMaxZoom and Zoom Out above kMinZoom; both are disabled without
        // a measure window.
        e.Enable(mw && (id == kZoomIn ? mw->GetZoom() < CMeasureWindow::kMaxZoom : mw->GetZoom() > CMeasureWindow::kMinZoom));
    } else {
        e.Skip();
    }
}

// ---- the view -----------------------------------------------------------------------

namespace {

// The program's site with the patch dialog and the patch names of the dialog library.
class PianoSite final : public CQkViewSite {
public:
    using CQkViewSite::CQkViewSite;
    bool AskPatch(int track, int& program, int& bankLsb, int& bankMsb) override {
        // Clamped to 0–255 so each value fits the dialog's byte fields.
        auto p = static_cast<uint8_t>(std::clamp(program, 0, 255));
        auto lsb = static_cast<uint8_t>(std::clamp(bankLsb, 0, 255));
        auto msb = static_cast<uint8_t>(std::clamp(bankMsb, 0, 255));
        // Any result other than 1 leaves the caller's values untouched and returns false.
        if (ZnDrennicSetPatch(track, &p, &lsb, &msb) != 1)
            return false;
        program = p;
        bankLsb = lsb;
        bankMsb = msb;
        return true;
    }
    std::string PatchName(uint32_t patch) override {
        const char* name = ZnDrennicGetPatchName(static_cast<int>(patch));
        // A null name becomes an empty string.
        return name ? name : "";
    }
};

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CPianoView, CQkMidiView);

bool CPianoView::OnCreate(wxDocument* doc, long flags) {
    if (!CQkMidiView::OnCreate(doc, flags))
        return false;
    // The base class creates the frame first, and Attach needs it and its ruler.
    Attach();
    return true;
}

bool CPianoView::OnClose(bool deleteWindow) {
    // The controller drops its pointers to notes before the view detaches from the panes.
    if (controller_)
        controller_->DropNotePointers();
    Detach();
    return CQkMidiView::OnClose(deleteWindow);
}

// Detach again in case the view is destroyed without OnClose; repeating it only sets null pointers
// again.
CPianoView::~CPianoView() { Detach(); }

// The pane may outlive the view by a few events: it forgets the view.
void CPianoView::Detach() {
    // Clearing view_ makes the late events return early in each pane handler.
    if (CPianoFrame* frame = GetPianoFrame(); frame && frame->GetPane())
        frame->GetPane()->SetView(nullptr);
    if (CPianoFrame* frame = GetPianoFrame(); frame && frame->GetLanes())
        frame->GetLanes()->SetView(nullptr);
}

// Null when the child window is not a CPianoFrame.
CPianoFrame* CPianoView::GetPianoFrame() const { return dynamic_cast<CPianoFrame*>(GetChildWnd()); }

void CPianoView::Attach() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    CPianoFrame* frame = GetPianoFrame();
    // Any missing piece leaves controller_ null, and OnUpdate calls Attach again on the next
    // update.
    if (!doc || !frame || !frame->GetRuler())
        return;
    frame->GetRuler()->Attach(doc->GetMidiFile(), doc->GetPlayData());
    CMeasureWindow* mw = frame->GetRuler()->GetMeasureWindow();
    if (!mw)
        return;
    // The lane controller borrows the old note controller, so it is destroyed before controller_
    // is replaced below.
    lanes_.reset();
    // The site is created once and kept through later Attach calls, since both controllers hold a
    // reference to it.
    if (!site_) {
        site_ = std::make_unique<PianoSite>(doc, frame, kTamblinorModule, this);
        // (The document tells the other views; this one repaints its panes.)
        site_->SetAfterCommit([this] {
            if (CPianoFrame* f = GetPianoFrame())
                f->RedrawAll();
        });
    }
    controller_ = std::make_unique<PianoRollController>(doc->GetMidiFile(), mw, *site_);
    controller_->SetTrack(track_);
    lanes_ = std::make_unique<qk::piano::LanePaneController>(doc->GetMidiFile(), *controller_, *site_);
    lanes_->SetLane(lane_, controllerIndex_);
    if (CLanePane* pane = frame->GetLanes()) {
        pane->SetView(this);
        pane->FitHeight();
    }
    // Recording the generation keeps the next OnUpdate from treating this state as a rebuilt song.
    generation_ = doc->GetGeneration();
    frame->GetPane()->SetView(this);
    const wxSize size = frame->GetPane()->GetClientSize();
    controller_->SetClientSize(size.x, size.y);
    // The scroll bar is set only after the controller has the pane's size.
    frame->GetPane()->UpdateScrollBar();
}

void CPianoView::SetLane(int lane, int controllerIndex) {
    // kController is the highest lane value, so -1 or anything above it keeps the previous lane.
    if (lane >= 0 && lane <= static_cast<int>(qk::lanes::LaneKind::kController))
        lane_ = lane;
    // An out-of-range index, such as -1, likewise keeps the previous controller.
    if (controllerIndex >= 0 && controllerIndex < qk::lanes::kLaneControllerCount)
        controllerIndex_ = controllerIndex;
    if (lanes_)
        lanes_->SetLane(lane_, controllerIndex_);
    if (CPianoFrame* frame = GetPianoFrame(); frame && frame->GetLanes())
        frame->GetLanes()->Refresh(false);
}

void CPianoView::ShowTrack(int track) {
    // The requested track is normalised to a shown melody track before the controller receives it.
    SetTrack(qk::piano::ShownMelodyTrack(track));
    if (controller_)
        controller_->SetTrack(track_);
    if (CPianoFrame* frame = GetPianoFrame())
        frame->GetPane()->Redraw(true);
}

int32_t CPianoView::PlayTick() const {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    // -1 when the view has no CQkDocument.
    return doc ? doc->GetPlayPosition().tick : -1;
}

void CPianoView::FollowPlayPosition() {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    CPianoFrame* frame = GetPianoFrame();
    if (!doc || !frame || !controller_)
        return;
    const PlayCurrentInfo& pos = doc->GetPlayPosition();
    CPianoPane* pane = frame->GetPane();
    // True means the ruler scrolled its measures, so the note pane rebuilds its buffer and the
    // lanes follow.
    if (frame->GetRuler()->UpdatePlayPosition(pos.measure, pos.beat, pos.tickInBeat)) {
        // The measures moved: the lanes follow the roll.
        pane->Redraw(true);
        if (CLanePane* lanes = frame->GetLanes()) {
            lanes->UpdateScrollBars();
            lanes->Refresh(false);
        }
    } else {
        // Only the cursor's old and new strips.
        for (const int32_t tick : {lastPlayTick_, pos.tick}) {
            const qk::Rect r = controller_->PlayCursorRect(tick);
            // Each strip is widened by one pixel on each side: a 2-pixel cursor at x 100 refreshes
            // x 99 to 102.
            if (!r.IsEmpty())
                pane->RefreshRect(wxRect(r.left - 1, r.top, r.Width() + 2, r.Height()), false);
        }
    }
    // Remembered so the next call can erase the cursor at this tick.
    lastPlayTick_ = pos.tick;
}

void CPianoView::OnUpdate(wxView* sender, wxObject* hint) {
    auto* doc = dynamic_cast<CQkDocument*>(GetDocument());
    CPianoFrame* frame = GetPianoFrame();
    if (!doc || !frame)
        return;
    // Attach is retried here because OnCreate may have run before the frame had its ruler or
    // measure window.
    if (!controller_)
        Attach();
    if (!controller_)
        return;
    qk::DocChangeHint h = QkDocChangeHint::From(hint);
    // A song rebuilt without a hint that says so comes with a new generation.
    if (doc->GetGeneration() != generation_) {
        h.rebuildsNotes = true;
        generation_ = doc->GetGeneration();
    }
    // The ruler is reattached on every update so it tracks the document's current file and play
    // data.
    frame->GetRuler()->Attach(doc->GetMidiFile(), doc->GetPlayData());
    // An edit leaves the measures where the user put them (within the song);
    // only the play position moves them.
    const bool edited = controller_->OnUpdate(h);
    if (lanes_)
        lanes_->OnUpdate(h);
    if (!edited) {
        FollowPlayPosition();
        return;
    }
    // The play tick is taken without moving the measures, and the whole frame is repainted
    // instead.
    lastPlayTick_ = doc->GetPlayPosition().tick;
    frame->RedrawAll();
    frame->UpdateTitle(false);
}

