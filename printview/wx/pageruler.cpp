/*
 * Draws one page ruler of the print view and lets the user drag the page margins on it. Painting
 * fills the ruler, shades the stretch from each page edge to its margin, draws a base line, and
 * draws the marks from RulerMarks, putting a number on the centimetre marks. Page positions become
 * ruler positions by adding Origin, which reads the page window's scrolled page origin, so the
 * ruler follows scrolling. While no drag runs, the mouse only hit-tests the margin zones for the
 * cursor, and a press there starts the drag. Each motion and the release then go to the
 * controller. The release commits the drag, and losing mouse capture undoes it.
 */
#include "printview/wx/pageruler.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "platform/canvas/wx/wxcanvas.h"
#include "printview/wx/staffprnview.h"

using orvedal::RulerZone;

namespace {

// Turns a desktop system colour into a qk::Color from its red, green and blue parts only.
qk::Color Sys(wxSystemColour c) {
    const wxColour w = wxSystemSettings::GetColour(c);
    return {w.Red(), w.Green(), w.Blue()};
}

}  // namespace

CPageRuler::CPageRuler(wxWindow* parent, CPrintFrame* frame, bool horizontal)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition,
               horizontal ? wxSize(-1, orvedal::kRulerThickness) : wxSize(orvedal::kRulerThickness, -1)),
      frame_(frame),
      horizontal_(horizontal) {
    // wxAutoBufferedPaintDC needs the paint background style, and every pixel is drawn in OnPaint
    // anyway.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CPageRuler::OnPaint, this);
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MOTION, wxEVT_LEAVE_WINDOW})
        Bind(type, &CPageRuler::OnMouse, this);
    // A window that captures the mouse must handle losing the capture; here that undoes a drag in
    // progress.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CPageRuler::OnCaptureLost, this);
}

// Gives 0 when the frame has no page window. Because PageOrigin is already scrolled, the value
// goes negative once the page's edge is scrolled out of sight.
int CPageRuler::Origin() const {
    CPageWindow* page = frame_->GetPageWindow();
    if (!page)
        return 0;
    const wxPoint o = page->PageOrigin();
    return horizontal_ ? o.x : o.y;
}

void CPageRuler::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    std::unique_ptr<qk::CairoCanvas> canvas = qk::CanvasForDC(dc);
    if (!canvas)
        return;
    // The ruler's extent along its axis; shading and marks are clipped to it.
    const int length = horizontal_ ? size.x : size.y;
    canvas->FillSolidRect({0, 0, size.x, size.y}, Sys(wxSYS_COLOUR_BTNFACE));
    CStaffPrnView* view = frame_->GetPrintView();
    orvedal::StaffPrnLogic* logic = view ? view->Logic() : nullptr;
    if (!logic)
        return;
    const orvedal::PageDevice& page = logic->Page();
    const qk::Rect box = logic->Geometry().MarginBox(page);
    const int origin = Origin();
    const int pageLength = horizontal_ ? page.width : page.height;
    const int t = orvedal::kRulerThickness;
    // The margins shaded: from the page's edges to the margins.
    const qk::Color shadow = Sys(wxSYS_COLOUR_BTNSHADOW);
    const int first = horizontal_ ? box.left : box.top, second = horizontal_ ? box.right : box.bottom;
    // Moves a page span into ruler coordinates and clips it to the ruler. With origin -50 and a
    // margin ending at 40, the span runs from 0 to -10, so nothing is drawn.
    const auto shade = [&](int from, int to) {
        from = std::max(0, origin + from);
        to = std::min(length, origin + to);
        if (to > from)
            canvas->FillSolidRect(horizontal_ ? qk::Rect{from, 0, to, t - 1} : qk::Rect{0, from, t - 1, to}, shadow);
    };
    shade(0, first);
    shade(second, pageLength);
    canvas->SetPen(qk::Pen::Solid(qk::kBlack));
    if (horizontal_) {
        canvas->MoveTo(0, t - 1);
        canvas->LineTo(length, t - 1);
    } else {
        canvas->MoveTo(t - 1, 0);
        canvas->LineTo(t - 1, length);
    }
    qk::FontSpec font{"Arial", 10, 0, horizontal_ ? 0 : 900, 100};
    canvas->SelectFont(font);
    canvas->SetBkMode(qk::BkMode::Transparent);
    canvas->SetTextColor(qk::kBlack);
    // Taken per axis because the page's horizontal and vertical resolutions can differ.
    const double pxPerMm = horizontal_ ? page.PxPerMmX() : page.PxPerMmY();
    for (const orvedal::RulerMark& m : orvedal::RulerMarks(pxPerMm, pageLength, origin, length)) {
        if (horizontal_) {
            canvas->MoveTo(m.at, m.from);
            canvas->LineTo(m.at, m.to);
        } else {
            canvas->MoveTo(m.from, m.at);
            canvas->LineTo(m.to, m.at);
        }
        // Marks with a zero centimetre count get no number.
        if (m.centimetres) {
            const std::string label = std::to_string(m.centimetres);
            const qk::Size ext = canvas->GetTextExtent(label);
            if (horizontal_) {
                canvas->SetTextAlign(qk::TextAlign::Center | qk::TextAlign::Top);
                canvas->TextOut(m.at, (t - ext.cy) / 2, label);
            } else {
                // Turned a quarter: the text runs upwards from its start.
                canvas->SetTextAlign(qk::TextAlign::Left | qk::TextAlign::Top);
                // Centres the text's height across the ruler. The start lies half the text's width
                // past the mark, so upward-running text is centred on it: with a width of 14, it
                // runs from at + 7 up to at - 7.
                canvas->TextOut((t - ext.cy) / 2, m.at + ext.cx / 2, label);
            }
        }
    }
}

void CPageRuler::OnMouse(wxMouseEvent& e) {
    CStaffPrnView* view = frame_->GetPrintView();
    orvedal::PrintController* c = view ? view->Controller() : nullptr;
    if (!c)
        return;
    orvedal::StaffPrnLogic& logic = c->Logic();
    const int at = Along(e.GetPosition());
    const wxEventType type = e.GetEventType();
    // No drag is running, so the event only updates the cursor or starts a drag.
    if (dragging_ == RulerZone::kNone) {
        const RulerZone zone = orvedal::RulerHit(horizontal_, logic.Page(), logic.Geometry().Layout(), Origin(), at);
        SetCursor(zone == RulerZone::kNone ? wxNullCursor
                                            : wxCursor(horizontal_ ? wxCURSOR_SIZEWE : wxCURSOR_SIZENS));
        if (type == wxEVT_LEFT_DOWN && zone != RulerZone::kNone) {
            dragging_ = zone;
            c->BeginMarginDrag();
            CaptureMouse();
        }
        return;
    }
    // The release also goes through DragMargin, so the margin ends at the button's final position
    // before the drag closes.
    if (type == wxEVT_MOTION || type == wxEVT_LEFT_UP) {
        c->DragMargin(dragging_, Origin(), at);
        Refresh(false);
    }
    if (type == wxEVT_LEFT_UP) {
        // Cleared before the capture is released, so no later event finds a drag still open.
        dragging_ = RulerZone::kNone;
        if (HasCapture())
            ReleaseMouse();
        // One edit for the whole drag; the pages laid out again.
        c->EndMarginDrag(true);
        view->UpdateView(false);
    }
}

// Acts only when a drag is open, so losing capture at other times changes nothing.
void CPageRuler::OnCaptureLost(wxMouseCaptureLostEvent&) {
    if (dragging_ == RulerZone::kNone)
        return;
    dragging_ = RulerZone::kNone;
    CStaffPrnView* view = frame_->GetPrintView();
    if (orvedal::PrintController* c = view ? view->Controller() : nullptr) {
        // A drag that did not end with the button: the margin goes back.
        c->EndMarginDrag(false);
        view->UpdateView(false);
    }
}
