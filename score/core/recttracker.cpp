/*
 * Draws and hit-tests a rectangle with eight handles, and turns a press, mouse moves and a release
 * into a new rectangle. BeginDrag records the hit code, the rectangle and the press point. Each
 * Move rebuilds the rectangle from those saved values, so the result depends only on the press
 * point and the current point. EndDrag compares the result with the saved rectangle.
 */
#include "score/core/recttracker.h"

#include <algorithm>

qk::Rect RectTracker::HandleRect(int handle) const {
    const qk::Rect r = rect_.Normalized();
    const int s = kHandleSize;
    const bool inside = (style_ & kResizeInside) != 0;
    auto box = [&](int cx, int cy) {
        int left = cx - s / 2, top = cy - s / 2;
        if (inside) {
            // With handles inside, each box is pushed into the rectangle. The max keeps the clamp
            // range valid when the rectangle is narrower than a handle; for example, width 5 with
            // handle size 7 pins the box at the left edge.
            left = std::clamp(left, r.left, std::max(r.left, r.right - s));
            top = std::clamp(top, r.top, std::max(r.top, r.bottom - s));
        }
        return qk::Rect{left, top, left + s, top + s};
    };
    const int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
    switch (handle) {
    case 0: return box(r.left, r.top);
    case 1: return box(r.right, r.top);
    case 2: return box(r.right, r.bottom);
    case 3: return box(r.left, r.bottom);
    case 4: return box(mx, r.top);
    case 5: return box(r.right, my);
    case 6: return box(mx, r.bottom);
    case 7: return box(r.left, my);
    default: return {};
    }
}

int RectTracker::HitTest(qk::Point p) const {
    // Handles are tried first, with one pixel of slack and corners before sides, so they win over
    // the inside.
    for (int h = 0; h < 8; ++h)
        if (HandleRect(h).Inflated(1, 1).Contains(p)) return h;
    const qk::Rect r = rect_.Normalized();
    if (r.Contains(p)) return 8;
    return -1;
}

void RectTracker::Draw(qk::Canvas& dc) const {
    qk::CanvasStateScope state(dc);
    dc.SetBrush(qk::Brush::Null());
    dc.SetPen(qk::Pen{(style_ & kSolidLine) ? qk::PenStyle::Solid : qk::PenStyle::Dot, 1, qk::kBlack});
    dc.Rectangle(rect_.Normalized());
    for (int h = 0; h < 8; ++h) dc.FillSolidRect(HandleRect(h), qk::kBlack);
}

bool RectTracker::BeginDrag(qk::Point p) {
    hit_ = HitTest(p);
    start_ = rect_;
    from_ = p;
    return hit_ >= 0;
}

void RectTracker::Move(qk::Point p) {
    if (hit_ < 0) return;
    const int dx = p.x - from_.x, dy = p.y - from_.y;
    qk::Rect r = start_;
    switch (hit_) {
    case 0: r.left += dx; r.top += dy; break;
    case 1: r.right += dx; r.top += dy; break;
    case 2: r.right += dx; r.bottom += dy; break;
    case 3: r.left += dx; r.bottom += dy; break;
    case 4: r.top += dy; break;
    case 5: r.right += dx; break;
    case 6: r.bottom += dy; break;
    case 7: r.left += dx; break;
    default: r = r.Offset(dx, dy); break;
    }
    r = r.Normalized();
    // Normalizing means dragging a corner past the opposite one swaps sides; the minimum size then
    // grows toward the right and bottom.
    if (r.Width() < kMinSize) r.right = r.left + kMinSize;
    if (r.Height() < kMinSize) r.bottom = r.top + kMinSize;
    rect_ = r;
}

bool RectTracker::EndDrag() {
    const bool changed = hit_ >= 0 && !(rect_ == start_);
    hit_ = -1;
    return changed;
}
