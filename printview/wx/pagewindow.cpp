/*
 * Shows the current print page in a scrolled window and passes mouse and key input on to the print
 * controller. RedrawPage renders the page into an offscreen bitmap. OnPaint copies that bitmap to
 * PageOrigin, then draws the controller's overlay and inverts the play mark in page coordinates.
 * Mouse positions are turned into page coordinates by ToPage before they reach the controller,
 * which decides on selection, dragging, committing and the cursor. Scrolling, wheel and resizing
 * repaint and redraw the frame's rulers, which read PageOrigin. With no view, Controller gives
 * null and most handlers return without acting.
 */
#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/settings.h>

#include "platform/canvas/wx/wxcanvas.h"
#include "printview/wx/staffprnview.h"

using orvedal::PrintController;
using orvedal::StaffPrnLogic;

namespace {

qk::Color Sys(wxSystemColour c) {
    const wxColour w = wxSystemSettings::GetColour(c);
    return {w.Red(), w.Green(), w.Blue()};
}

// A diagonal two-headed arrow, 16 pixels square, black on a white edge: the
// desktop's stock diagonal cursors are not diagonal everywhere (GTK gives
// its four-way arrow for both).
wxCursor DiagonalCursor(bool falling) {
    // The mask colour marks transparent pixels, and the whole image is filled with it first, so
    // only the drawn pixels show.
    wxImage image(16, 16);
    image.SetMaskColour(1, 2, 3);
    image.SetRGB(wxRect(0, 0, 16, 16), 1, 2, 3);
    // Drops points outside the 16 by 16 square. When not falling it mirrors x, so the same drawing
    // yields the rising arrow.
    const auto put = [&](int x, int y, unsigned char v) {
        if (x >= 0 && y >= 0 && x < 16 && y < 16)
            image.SetRGB(falling ? x : 15 - x, y, v, v, v);
    };
    // The white edge first, then the black arrow over it.
    for (unsigned char v : {255, 0}) {
        // The white pass spreads each point one pixel either way. The black pass, drawn over it,
        // leaves a one-pixel white edge.
        const int grow = v ? 1 : 0;
        // The shaft runs from (1,1) to (14,14).
        for (int i = 1; i <= 14; ++i)
            for (int d = -grow; d <= grow; ++d) {
                put(i + d, i, v);
                put(i, i + d, v);
            }
        // Six pixels along the top and left from (1,1), and along the bottom and right from
        // (14,14), form the two heads.
        for (int k = 0; k <= 5; ++k)
            for (int d = -grow; d <= grow; ++d) {
                put(1 + k, 1 + d, v);  // the heads: along the edges at each end
                put(1 + d, 1 + k, v);
                put(14 - k, 14 + d, v);
                put(14 + d, 14 - k, v);
            }
    }
    // The hotspot sits at the image's centre.
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 8);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 8);
    return wxCursor(image);
}

// kArrow gives wxNullCursor, which puts back the window's default pointer.
wxCursor CursorOf(orvedal::PageCursor c) {
    switch (c) {
    case orvedal::PageCursor::kMove: return wxCursor(wxCURSOR_SIZING);
    case orvedal::PageCursor::kSizeWE: return wxCursor(wxCURSOR_SIZEWE);
    case orvedal::PageCursor::kSizeNS: return wxCursor(wxCURSOR_SIZENS);
    case orvedal::PageCursor::kSizeNWSE: return DiagonalCursor(true);
    case orvedal::PageCursor::kSizeNESW: return DiagonalCursor(false);
    case orvedal::PageCursor::kArrow: break;
    }
    return wxNullCursor;
}

// Room kept around the play mark's line when the window scrolls to it.
constexpr int kMarkRoom = 40;

}  // namespace

CPageWindow::CPageWindow(wxWindow* parent, CPrintFrame* frame)
    : wxScrolledCanvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL | wxWANTS_CHARS),
      frame_(frame) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // One scroll unit is 10 pixels; ShowPageRect turns pixels into these units.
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
    // Skip keeps the wheel scrolling. The ruler redraw waits until after the scroll, so the rulers
    // read the new origin.
    Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
        e.Skip();
        CallAfter([this] { frame_->RedrawRulers(); });
    });
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        PrintController* c = Controller();
        const int key = e.GetKeyCode();
        if (c && (key == WXK_PAGEDOWN || key == WXK_PAGEUP)) {
            // The view updates only when the page actually changed.
            if (key == WXK_PAGEDOWN ? c->Logic().NextPage() : c->Logic().PrevPage())
                view_->UpdateView(false);
            return;
        }
        if (c && key == WXK_DELETE && c->Selected() >= 0) {
            view_->DeleteSelected();
            return;
        }
        if (c && key == WXK_ESCAPE && c->Dragging()) {
            c->CancelDrag();
            if (HasCapture())
                ReleaseMouse();
            Refresh(false);
            return;
        }
        // Keys not handled here go on to other handlers.
        e.Skip();
    });
}

PrintController* CPageWindow::Controller() const { return view_ ? view_->Controller() : nullptr; }

// Centres the page on an axis when the page plus a border on both sides fits. With a client width
// of 1000 and a page width of 700 that fits, x is 150. Otherwise the page sits at the border and
// the window scrolls.
wxPoint CPageWindow::PageOrigin() const {
    const PrintController* c = Controller();
    const wxSize client = GetClientSize();
    int x = orvedal::kPageOrigin, y = orvedal::kPageOrigin;
    if (c) {
        const orvedal::PageDevice& page = c->Logic().Page();
        if (page.width + 2 * orvedal::kPageOrigin < client.x)
            x = (client.x - page.width) / 2;
        if (page.height + 2 * orvedal::kPageOrigin < client.y)
            y = (client.y - page.height) / 2;
    }
    // Client coordinates, so the origin moves with scrolling; ToPage and FromPage are exact
    // inverses through it.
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

qk::Point CPageWindow::NewObjectCorner() const {
    // The scroll position plus the page's border and 10 pixels: at the
    // start 40 pixels into the page, and as far into the shown part of a
    // scrolled page.
    const wxPoint scrolled = CalcUnscrolledPosition(wxPoint(0, 0));
    return {scrolled.x + orvedal::kPageOrigin + 10, scrolled.y + orvedal::kPageOrigin + 10};
}

void CPageWindow::UpdateExtent() {
    PrintController* c = Controller();
    if (!c)
        return;
    const orvedal::PageDevice& page = c->Logic().Page();
    // The page plus a border on every side.
    SetVirtualSize(page.width + 2 * orvedal::kPageOrigin, page.height + 2 * orvedal::kPageOrigin);
    Refresh(false);
}

void CPageWindow::RedrawPage() {
    PrintController* c = Controller();
    if (!c)
        return;
    StaffPrnLogic& logic = c->Logic();
    const orvedal::PageDevice& page = logic.Page();
    // A new bitmap is made only when the page size changes, and it is at least 1 by 1.
    if (!page_ || page_->Width() != page.width || page_->Height() != page.height)
        page_ = std::make_unique<qk::Bitmap>(std::max(1, page.width), std::max(1, page.height));
    {
        // The canvas lives in its own block, so it is flushed and gone before the bitmap is copied
        // below.
        auto canvas = qk::CairoCanvas::ForBitmap(*page_, page.dpiX, page.dpiY);
        logic.RenderPage(*canvas, logic.CurrentPage(), true);
        canvas->Flush();
    }
    shown_ = qk::ToWxBitmap(*page_);
    // The page shows anew: the mark is drawn again by the next transport step.
    mark_ = {-1, -1};
    Refresh(false);
}

// The play mark's area in client coordinates, for RefreshRect.
wxRect CPageWindow::MarkRect(qk::Point p) const {
    const qk::Rect r = StaffPrnLogic::PlayMarkRect(p);
    const wxPoint o = FromPage({r.left, r.top});
    return wxRect(o.x, o.y, r.Width(), r.Height());
}

void CPageWindow::ShowPageRect(const qk::Rect& r) {
    PrintController* c = Controller();
    if (!c)
        return;
    // In the window's unscrolled coordinates: the page stands at its border.
    const wxPoint origin = CalcUnscrolledPosition(PageOrigin());
    const wxPoint shown = CalcUnscrolledPosition(wxPoint(0, 0));
    const wxSize client = GetClientSize();
    const wxSize virt = GetVirtualSize();
    // KeepInSight gives the scroll position in pixels; nothing moves when neither axis changes.
    const int left = orvedal::KeepInSight(shown.x, client.x, virt.x, origin.x + r.left, origin.x + r.right, kMarkRoom);
    const int top = orvedal::KeepInSight(shown.y, client.y, virt.y, origin.y + r.top, origin.y + r.bottom, kMarkRoom);
    if (left == shown.x && top == shown.y)
        return;
    int unitX = 1, unitY = 1;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    // Scroll takes units, so a top of 235 with 10-pixel units scrolls to unit 23, which is 230
    // pixels. A -1 leaves that axis as it is.
    Scroll(unitX > 0 ? left / unitX : -1, unitY > 0 ? top / unitY : -1);
    Refresh(false);
    frame_->RedrawRulers();
}

void CPageWindow::SetPlayMark(qk::Point page) {
    if (mark_ == page)
        return;
    // The old mark's area, one pixel wider, is repainted to clear it.
    if (mark_.x >= 0)
        RefreshRect(MarkRect(mark_).Inflate(1), false);
    mark_ = page;
    if (mark_.x >= 0) {
        // The line the song plays on stays in sight as the mark moves down
        // the page.
        const qk::Rect r = StaffPrnLogic::PlayMarkRect(mark_);
        // The mark's rect is padded by kMarkRoom above and below before it is kept in sight.
        ShowPageRect({r.left, r.top - kMarkRoom, r.right, r.bottom + kMarkRoom});
        RefreshRect(MarkRect(mark_).Inflate(1), false);
    }
}

void CPageWindow::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    std::unique_ptr<qk::CairoCanvas> canvas = qk::CanvasForDC(dc);
    if (!canvas)
        return;
    const wxSize client = GetClientSize();
    canvas->FillSolidRect({0, 0, client.x, client.y}, Sys(wxSYS_COLOUR_BTNSHADOW));
    PrintController* c = Controller();
    // Until a controller and a rendered page exist, only the background shows.
    if (!c || !shown_.IsOk())
        return;
    const wxPoint o = PageOrigin();
    dc.DrawBitmap(shown_, o.x, o.y);
    // The overlay and mark use a canvas made after the bitmap was drawn straight onto the DC.
    canvas = qk::CanvasForDC(dc);
    if (!canvas)
        return;
    // From here on the overlay and mark are drawn in page coordinates.
    canvas->SetViewportOrg({o.x, o.y});
    c->PaintOverlay(*canvas);
    // The play mark: the page inverted under a 2-pixel line.
    if (mark_.x >= 0)
        canvas->InvertRect(StaffPrnLogic::PlayMarkRect(mark_));
}

// PageOrigin depends on the client size, so the page and rulers are redrawn. Skip lets the
// scrolled window handle the size too.
void CPageWindow::OnSize(wxSizeEvent& e) {
    Refresh(false);
    frame_->RedrawRulers();
    e.Skip();
}

void CPageWindow::OnScroll(wxScrollWinEvent& e) {
    e.Skip();
    // Deferred until the base class has scrolled, so the repaint and the rulers use the new
    // position.
    CallAfter([this] {
        Refresh(false);
        frame_->RedrawRulers();
    });
}

void CPageWindow::OnMouse(wxMouseEvent& e) {
    PrintController* c = Controller();
    if (!c)
        return;
    const qk::Point at = ToPage(e.GetPosition());
    const wxEventType type = e.GetEventType();
    if (type == wxEVT_LEFT_DCLICK) {
        const int hit = c->HitTest(at);
        // HitTest's result is selected as it is; a verb runs only for an object that was hit.
        c->Select(hit);
        Refresh(false);
        if (hit >= 0)
            view_->RunVerb(hit, e.ControlDown());
        return;
    }
    if (type == wxEVT_LEFT_DOWN) {
        // Takes focus so Page Up and Page Down, Delete and Escape reach this window.
        SetFocus();
        c->MouseDown(at);
        // The mouse is captured only when the press started a drag.
        if (c->Dragging() && !HasCapture())
            CaptureMouse();
        Refresh(false);
    } else if (type == wxEVT_MOTION) {
        if (c->Dragging() && e.LeftIsDown()) {
            c->MouseMove(at);
            Refresh(false);
        }
    } else if (type == wxEVT_LEFT_UP) {
        // Capture is released before MouseUp. Only a committed drag marks the view as edited.
        if (HasCapture())
            ReleaseMouse();
        const bool committed = c->MouseUp(at);
        if (committed)
            view_->Edited(true);
        Refresh(false);
    }
    // The pointer tells what a press would do there.
    const orvedal::PageCursor cursor = c->CursorAt(at);
    // The cursor is set only when the controller's choice changes.
    if (cursor != cursor_) {
        cursor_ = cursor;
        SetCursor(CursorOf(cursor));
    }
}

// A drag cut off by losing capture is cancelled, not committed.
void CPageWindow::OnCaptureLost(wxMouseCaptureLostEvent&) {
    if (PrintController* c = Controller())
        c->CancelDrag();
    Refresh(false);
}
