/*
 * Converts the layout's millimetre margins and insets into device pixels for a page, and back
 * again when the user drags. Margins are indexed 0 left, 1 right, 2 top, 3 bottom. The score
 * rectangle sits inside them by the insets, and the first page has its own top inset. Free objects
 * (alignment 0) are placed in millimetres and move with the left and top margins, while aligned
 * ones sit against the margin box. The rest serves dragging: tracker handles, ruler ticks and
 * margin drags clamped so the box keeps room for the score.
 */
#include "printview/core/pagegeometry.h"

#include <algorithm>
#include <cmath>

namespace orvedal {

namespace {

// Rounds to the nearest pixel: 25 mm at 3.78 px/mm is 94.5, which rounds to 95.
int Px(double mm, double pxPerMm) { return static_cast<int>(std::lround(mm * pxPerMm)); }

}  // namespace

PageDevice A4Page(int dpi) {
    // A dpi below 1 becomes 1. The page size is truncated, not rounded.
    dpi = std::max(1, dpi);
    return {static_cast<int>(kA4WidthMm / kMmPerInch * dpi), static_cast<int>(kA4HeightMm / kMmPerInch * dpi), dpi,
            dpi};
}

PageDevice ScreenPage(const PageDevice& printer, int screenDpiX, int screenDpiY) {
    const int px = std::max(1, printer.dpiX), py = std::max(1, printer.dpiY);
    // Scales in integer arithmetic, so results truncate: 4960 px at 600 dpi shown at 96 dpi gives
    // 4960*96/600 = 793 px.
    return {printer.width * screenDpiX / px, printer.height * screenDpiY / py, screenDpiX, screenDpiY};
}

qk::Rect PageGeometry::MarginBox(const PageDevice& page) const {
    const double px = page.PxPerMmX(), py = page.PxPerMmY();
    const auto& m = layout_.margins;
    // The left and top margins are measured from 0, the right and bottom ones from the page's far
    // edges.
    return {Px(m[0], px), Px(m[2], py), page.width - Px(m[1], px), page.height - Px(m[3], py)};
}

// The room left for one margin given the opposite one; it never goes below 0.
double MarginLimits::Horizontal(double other) const { return std::max(0.0, width - other - boxWidth); }

double MarginLimits::Vertical(double other) const { return std::max(0.0, height - other - boxHeight); }

MarginLimits PageGeometry::Limits(const PageDevice& page) const {
    const auto& in = layout_.insets;
    MarginLimits l;
    l.width = page.WidthMm();
    l.height = page.HeightMm();
    // Negative insets count as 0. The box is both insets plus the least score size.
    l.boxWidth = std::max(0.0, in[0]) + std::max(0.0, in[1]) + kMinScoreMm;
    // The first page's top inset is the larger one as a rule: the box keeps
    // room under whichever is.
    l.boxHeight = std::max({0.0, layout_.firstPageInsetTop, in[2]}) + std::max(0.0, in[3]) + kMinScoreMm;
    return l;
}

qk::Rect PageGeometry::ScoreRect(const PageDevice& page, int pageIndex) const {
    const double px = page.PxPerMmX(), py = page.PxPerMmY();
    const auto& m = layout_.margins;
    const auto& in = layout_.insets;
    // A pageIndex of 0 or less counts as the first page.
    const double top = pageIndex <= 0 ? layout_.firstPageInsetTop : in[2];
    return {Px(in[0] + m[0], px), Px(m[2] + top, py), page.width - Px(in[1] + m[1], px),
            page.height - Px(in[3] + m[3], py)};
}

void PageGeometry::SetScoreRect(const PageDevice& page, const qk::Rect& rect, int pageIndex) {
    const double px = page.PxPerMmX(), py = page.PxPerMmY();
    const auto& m = layout_.margins;
    auto& in = layout_.insets;
    // Normalized, so a rectangle dragged inside out still gives positive insets.
    const qk::Rect r = rect.Normalized();
    // Each inset is the rectangle's distance from its margin in mm, at least kMinInsetMm. For
    // example, left 200 px at 10 px/mm with a 15 mm margin gives 20 - 15 = 5 mm.
    in[0] = std::max(kMinInsetMm, r.left / px - m[0]);
    const double top = std::max(kMinInsetMm, r.top / py - m[2]);
    if (pageIndex <= 0)
        layout_.firstPageInsetTop = top;
    else
        in[2] = top;
    in[1] = std::max(kMinInsetMm, (page.width - r.right) / px - m[1]);
    in[3] = std::max(kMinInsetMm, (page.height - r.bottom) / py - m[3]);
    // Both top insets are clamped again, so the one not set by this call is also kept at the
    // minimum.
    layout_.firstPageInsetTop = std::max(kMinInsetMm, layout_.firstPageInsetTop);
    in[2] = std::max(kMinInsetMm, in[2]);
}

qk::Rect PageGeometry::ItemRect(const PageDevice& page, const ItemPlace& item) const {
    const double px = page.PxPerMmX(), py = page.PxPerMmY();
    qk::Rect r{Px(item.left, px), Px(item.top, py), Px(item.right, px), Px(item.bottom, py)};
    // Alignment 0, or any value outside 1 to 3, keeps the millimetre place as it is. 1 sits at the
    // box's left, 2 is centred and 3 sits at its right.
    if (item.alignment < 1 || item.alignment > 3)
        return r;
    const int width = r.Width();
    const qk::Rect box = MarginBox(page);
    // Moves the item down by box.top, so an aligned item's vertical place counts from the top
    // margin.
    r = r.Offset(0, box.top);
    int left = box.left;
    if (item.alignment == 2)
        left = box.left + (box.Width() - width) / 2;
    else if (item.alignment == 3)
        left = box.right - width;
    return {left, r.top, left + width, r.bottom};
}

ItemPlace PageGeometry::FreePlace(const PageDevice& page, const qk::Rect& r) const {
    const double px = page.PxPerMmX(), py = page.PxPerMmY();
    // Converts pixels back to millimetres without rounding, and alignment 0 marks the result as
    // free.
    return {r.left / px, r.top / py, r.right / px, r.bottom / py, 0};
}

qk::Point PageGeometry::PageNumberOrigin(const PageDevice& page, const PageNumberStyle& style, qk::Size text) const {
    const qk::Rect box = MarginBox(page);
    // position 1 puts the number at the top of the margin box, any other value at the bottom.
    // placement 0 is left, 1 is centred and any other value is right.
    const int y = style.position == 1 ? box.top : box.bottom - text.cy;
    int x = box.right - text.cx;
    if (style.placement == 0)
        x = box.left;
    else if (style.placement == 1)
        x = box.left + box.Width() / 2 - text.cx / 2;
    return {x, y};
}

namespace {

// Moves the free objects by dx, dy millimetres.
void ShiftFree(PageItems* items, double dx, double dy) {
    for (size_t i = 0; items && i < items->Count(); ++i) {
        ItemPlace p = items->GetPlace(i);
        if (p.alignment != 0)
            continue;
        p.left += dx;
        p.right += dx;
        p.top += dy;
        p.bottom += dy;
        items->SetPlace(i, p);
    }
}

}  // namespace

double PageGeometry::SetPageLeft(double mm, PageItems* items) {
    // Free objects move by the same change, so they follow the margin. The change in mm is
    // returned.
    const double delta = mm - layout_.margins[0];
    layout_.margins[0] = mm;
    ShiftFree(items, delta, 0);
    return delta;
}

double PageGeometry::SetPageTop(double mm, PageItems* items) {
    const double delta = mm - layout_.margins[2];
    layout_.margins[2] = mm;
    ShiftFree(items, 0, delta);
    return delta;
}

// ---- dragging a rectangle -----------------------------------------------------------

unsigned TrackerHit(const qk::Rect& r, qk::Point p, int handle) {
    // Returns 0 for a point outside the rectangle, edge flags on a handle, and kTrackBody anywhere
    // else inside.
    if (!r.Contains(p))
        return 0;
    unsigned hit = 0;
    const bool nearLeft = p.x < r.left + handle, nearRight = p.x >= r.right - handle;
    const bool nearTop = p.y < r.top + handle, nearBottom = p.y >= r.bottom - handle;
    // Within half a handle of the centre line: handle 8 on an edge from 0 to 100 accepts x from 46
    // to 54.
    const bool midX = std::abs(p.x - (r.left + r.right) / 2) <= handle / 2;
    const bool midY = std::abs(p.y - (r.top + r.bottom) / 2) <= handle / 2;
    // Handles at the corners and the middles of the edges.
    if ((nearTop || nearBottom) && (nearLeft || nearRight || midX)) {
        hit |= nearTop ? kTrackTop : kTrackBottom;
        if (nearLeft)
            hit |= kTrackLeft;
        else if (nearRight)
            hit |= kTrackRight;
    } else if ((nearLeft || nearRight) && midY) {
        hit |= nearLeft ? kTrackLeft : kTrackRight;
    }
    return hit ? hit : unsigned(kTrackBody);
}

qk::Rect TrackRect(const qk::Rect& r, unsigned hit, int dx, int dy) {
    // Each moved edge stops kLeast pixels short of the opposite edge, so the rectangle never
    // inverts. Left 0, right 100 and dx 95 give left 92.
    constexpr int kLeast = 8;
    if (hit & kTrackBody)
        return r.Offset(dx, dy);
    qk::Rect out = r;
    if (hit & kTrackLeft)
        out.left = std::min(r.left + dx, r.right - kLeast);
    if (hit & kTrackRight)
        out.right = std::max(r.right + dx, r.left + kLeast);
    if (hit & kTrackTop)
        out.top = std::min(r.top + dy, r.bottom - kLeast);
    if (hit & kTrackBottom)
        out.bottom = std::max(r.bottom + dy, r.top + kLeast);
    return out;
}

// ---- the page rulers ------------------------------------------------------------

std::vector<RulerMark> RulerMarks(double pxPerMm, int pageLength, int origin, int rulerLength) {
    std::vector<RulerMark> marks;
    if (pxPerMm <= 0)
        return marks;
    // One tick every 2.5 mm, with even ticks at each 5 mm. Every fourth tick after the first
    // carries its centimetre number i / 4, so i = 8 is 20 mm and labelled 2.
    for (int i = 0;; ++i) {
        const int along = static_cast<int>(std::lround(i * 2.5 * pxPerMm));
        if (along > pageLength)
            break;
        const int at = origin + along;
        // Stops at the end of the page or of the ruler. Ticks left of the ruler's start (origin
        // scrolled negative) are skipped.
        if (at > rulerLength)
            break;
        if (at < 0)
            continue;
        const bool fiveMm = i % 2 == 0;
        const bool centimetre = i % 4 == 0 && i > 0;
        marks.push_back({at, fiveMm ? 6 : 8, fiveMm ? 13 : 12, centimetre ? i / 4 : 0});
    }
    return marks;
}

RulerZone RulerHit(bool horizontal, const PageDevice& page, const qk::PageLayout& layout, int origin, int at) {
    // Builds the margin box from a copy, because PageGeometry is given a non-const layout.
    qk::PageLayout copy = layout;
    const qk::Rect box = PageGeometry(copy).MarginBox(page);
    const int first = origin + (horizontal ? box.left : box.top);
    const int second = origin + (horizontal ? box.right : box.bottom);
    // Each margin line has a hit band two pixels wide starting at the line.
    if (at >= first && at < first + 2)
        return horizontal ? RulerZone::kLeft : RulerZone::kTop;
    if (at >= second && at < second + 2)
        return horizontal ? RulerZone::kRight : RulerZone::kBottom;
    return RulerZone::kNone;
}

bool DragMargin(PageGeometry& geometry, const PageDevice& page, RulerZone zone, int origin, int at,
                PageItems* items) {
    qk::PageLayout& layout = geometry.Layout();
    auto& m = layout.margins;
    const bool horizontal = zone == RulerZone::kLeft || zone == RulerZone::kRight;
    const double p = horizontal ? page.PxPerMmX() : page.PxPerMmY();
    const double length = horizontal ? page.WidthMm() : page.HeightMm();
    // The pointer in mm from the page origin. Right and bottom margins are measured from the far
    // edge as length - mm.
    const double mm = (at - origin) / p;
    const MarginLimits limits = geometry.Limits(page);
    const auto room = [&](double other) { return horizontal ? limits.Horizontal(other) : limits.Vertical(other); };
    switch (zone) {
    // Each margin is clamped to between 0 and the room beside the opposite margin. With width 210,
    // opposite margin 20 and box width 50, the room is 140. Left and top go through the setters so
    // free objects move too.
    case RulerZone::kLeft: geometry.SetPageLeft(std::clamp(mm, 0.0, room(m[1])), items); return true;
    case RulerZone::kRight: m[1] = std::clamp(length - mm, 0.0, room(m[0])); return true;
    case RulerZone::kTop: geometry.SetPageTop(std::clamp(mm, 0.0, room(m[3])), items); return true;
    case RulerZone::kBottom: m[3] = std::clamp(length - mm, 0.0, room(m[2])); return true;
    case RulerZone::kNone: break;
    }
    return false;
}

}  // namespace orvedal
