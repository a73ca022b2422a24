/*
 * Wraps MeasureRulerLogic in a window. The mouse handlers feed presses, moves and releases to the
 * logic. A press the logic takes captures the mouse and starts the autoscroll timer. Each timer
 * tick hands the logic the pointer's current x, and changed_ runs whenever the logic reports a
 * move. A selection ends with the button's release, which runs changed_, or with lost capture,
 * which cancels it without a call. Painting goes through a back buffer and a canvas over it, and
 * all drawing is done by the logic.
 */
#include "notation-view/wx/rulerbar.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "notation-view/core/numberedview.h"
#include "notation-view/wx/notationpane.h"
#include "platform/canvas/wx/wxcanvas.h"
#include "viewframe/wx/qkdoc.h"

CMeasureRulerBar::CMeasureRulerBar(wxWindow* parent, CQkDocument* doc, INotationPane* pane,
                                   std::function<void()> changed)
    : wxWindow(parent, wxID_ANY),
      pane_(pane),
      // Through the document: every view and the main frame's position display.
      logic_(pane->Logic(), doc->Data(), [doc](const qk::DocChangeHint& h) { doc->UpdateViews(h, nullptr); }),
      changed_(std::move(changed)),
      timer_(this) {
    // wxAutoBufferedPaintDC in OnPaint needs the paint background style; the logic paints the
    // whole client area, so no erase is wanted.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The text height of "Abj" and a frame's height.
    const int height = GetTextExtent("Abj").y + 2 * wxSystemSettings::GetMetric(wxSYS_EDGE_Y, this) + 8;
    SetMinSize(wxSize(-1, height));
    Bind(wxEVT_PAINT, &CMeasureRulerBar::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        logic_.SetSize(GetClientSize().x, GetClientSize().y);
        Refresh(false);
        e.Skip();
    });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        // Only a press the logic accepts as the start of a selection captures the mouse and starts
        // the timer.
        if (!logic_.OnLeftDown(e.GetX())) return;
        // Capturing again would stack a second capture that the single ReleaseMouse in
        // EndSelecting would leave behind.
        if (!HasCapture()) CaptureMouse();
        timer_.Start(qk::gallidor::MeasureRulerLogic::kScrollPeriodMs);
        Refresh(false);
    });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        if (!logic_.IsSelecting()) return;
        logic_.OnMouseMove(e.GetX());
        Refresh(false);
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        if (!logic_.IsSelecting()) return;
        logic_.OnLeftUp(e.GetX());
        EndSelecting();
    });
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        // Capture taken away mid-drag cancels the selection; changed_ is not called.
        logic_.Cancel();
        timer_.Stop();
        Refresh(false);
    });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        // The timer reads the pointer itself, because no motion event comes while it stands still;
        // x can be below 0 or past the width once the pointer leaves the bar.
        if (logic_.OnTimer(ScreenToClient(wxGetMousePosition()).x) && changed_) changed_();
    });
}

// Stopped first so that no tick is delivered to a window being destroyed.
CMeasureRulerBar::~CMeasureRulerBar() { timer_.Stop(); }

void CMeasureRulerBar::SetPane(INotationPane* pane) {
    // A null pane or the same pane leaves everything as it is, including a selection under way.
    if (!pane || pane == pane_) return;
    timer_.Stop();
    // The timer and capture end before the view changes, so no tick or drag acts on the old pane's
    // layout.
    if (HasCapture()) ReleaseMouse();
    pane_ = pane;
    logic_.SetView(pane->Logic());
    Refresh(false);
}

void CMeasureRulerBar::EndSelecting() {
    timer_.Stop();
    if (HasCapture()) ReleaseMouse();
    if (changed_) changed_();
}

void CMeasureRulerBar::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    // The size is set here as well as on wxEVT_SIZE, so the logic always paints at the current
    // client size.
    logic_.SetSize(size.x, size.y);
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE);
    // When no canvas can be made for the DC, nothing is drawn.
    if (auto canvas = qk::CanvasForDC(dc)) logic_.Paint(*canvas, qk::Rgb(face.Red(), face.Green(), face.Blue()));
}
