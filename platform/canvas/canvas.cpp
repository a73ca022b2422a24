/*
 * Implements the backend-independent half of Canvas: unit conversions, debug text for drawing
 * types, a logical-to-device mapping built from window and viewport origins and extents, a
 * save/restore stack of drawing state, and a stack of device-space clip rectangles. Public calls
 * normalize rectangles, drop empty or degenerate input and forward to the virtual Do* hooks that a
 * backend overrides. All current settings live in state_; Save copies it onto saved_, and Restore
 * copies it back, reselecting the font and reporting clip changes to the backend.
 */
#include "platform/canvas/canvas.h"

#include <utility>

#include <cmath>
#include <cstdio>

#include "platform/canvas/bitmap.h"

namespace qk {

// Multiplies in 64 bits so a*b cannot overflow, then rounds half away from zero; c == 0 yields -1.
// Example: (5,1,2) gives q=2, r=1, 2*1 >= 2 so 3; (-5,1,2) gives q=-2, r=-1, signs differ so -3.
int MulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    long long n = (long long)a * b;
    long long q = n / c;
    long long r = n % c;
    // round half away from zero
    if (2 * std::llabs(r) >= std::llabs((long long)c))
        q += ((n < 0) != (c < 0)) ? -1 : 1;
    return int(q);
}

int MmToPixels(double mm, int dpi) { return int(std::lround(MmToPixelsF(mm, dpi))); }

// A non-positive dpi yields 0 instead of dividing by zero.
double PixelsToMm(double pixels, int dpi) { return dpi > 0 ? pixels / (dpi * kInchesPerMm) : 0.0; }

// 2540 units per inch: 2540 at 96 dpi gives 96 pixels.
int HimetricToPixels(int himetric, int dpi) { return MulDiv(himetric, dpi, 2540); }

// The inverse: 96 pixels at 96 dpi gives 2540; a non-positive dpi yields 0.
int PixelsToHimetric(int pixels, int dpi) { return dpi > 0 ? MulDiv(pixels, 2540, dpi) : 0; }

std::string ToString(const Point& p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "(%d,%d)", p.x, p.y);
    return buf;
}

std::string ToString(const Rect& r) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "[%d,%d %d,%d]", r.left, r.top, r.right, r.bottom);
    return buf;
}

std::string ToString(const Color& c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

// Values outside the listed cases print as their number.
std::string ToString(CharSet cs) {
    switch (cs) {
    case CharSet::Ansi: return "ansi";
    case CharSet::Default: return "default";
    case CharSet::Symbol: return "symbol";
    case CharSet::ShiftJis: return "shiftjis";
    case CharSet::Hangul: return "hangul";
    case CharSet::Gb2312: return "gb2312";
    case CharSet::ChineseBig5: return "big5";
    case CharSet::Oem: return "oem";
    }
    return std::to_string(int(cs));
}

// Only fields that differ from their defaults are added, with weight 400 counted as the default;
// e.g. face Arial, height -12, weight 700 gives "Arial" h-12 wt700 followed by the charset.
std::string ToString(const FontSpec& f) {
    std::string s = "\"" + f.face + "\" h" + std::to_string(f.height);
    if (f.width)
        s += " w" + std::to_string(f.width);
    if (f.weight != 400)
        s += " wt" + std::to_string(f.weight);
    if (f.escapement)
        s += " esc" + std::to_string(f.escapement);
    if (f.italic)
        s += " italic";
    if (f.underline)
        s += " underline";
    if (f.strikeOut)
        s += " strike";
    return s + " " + ToString(f.charSet);
}

std::string ToString(const Pen& p) {
    // The names are indexed by the style's numeric value, so their order must follow the pen style
    // enumeration.
    static const char* styles[] = {"solid", "dash", "dot", "dashdot", "dashdotdot", "null"};
    return std::string(styles[int(p.style)]) + " " + std::to_string(p.width) + " " + ToString(p.color);
}

std::string ToString(const Brush& b) {
    switch (b.style) {
    case BrushStyle::Solid: return "solid " + ToString(b.color);
    case BrushStyle::Hatched: return "hatch" + std::to_string(int(b.hatch)) + " " + ToString(b.color);
    case BrushStyle::Null: return "null";
    }
    return "?";
}

// Non-positive resolutions fall back to 96 and negative sizes to 0; the clip stack is seeded with
// the device bounds so clip.back() always has an entry.
Canvas::Canvas(const DeviceInfo& device) : device_(device) {
    if (device_.dpiX <= 0)
        device_.dpiX = 96;
    if (device_.dpiY <= 0)
        device_.dpiY = 96;
    device_.width = std::max(0, device_.width);
    device_.height = std::max(0, device_.height);
    state_.clip.push_back(DeviceBounds());
}

Canvas::~Canvas() = default;

// --- mapping ------------------------------------------------------------------

MapMode Canvas::SetMapMode(MapMode mode) { return std::exchange(state_.mapMode, mode); }

Point Canvas::SetViewportOrg(Point p) { return std::exchange(state_.viewportOrg, p); }

Point Canvas::OffsetViewportOrg(int dx, int dy) {
    Point old = state_.viewportOrg;
    state_.viewportOrg = {old.x + dx, old.y + dy};
    return old;
}

Point Canvas::SetWindowOrg(Point p) { return std::exchange(state_.windowOrg, p); }

Size Canvas::SetWindowExt(Size s) {
    Size old = state_.windowExt;
    // The previous extent is returned even when the new one is refused.
    if (s.cx != 0 && s.cy != 0)     // a zero extent would divide by zero: refused
        state_.windowExt = s;
    return old;
}

Size Canvas::SetViewportExt(Size s) {
    Size old = state_.viewportExt;
    if (s.cx != 0 && s.cy != 0)
        state_.viewportExt = s;
    return old;
}

// Text mode maps one logical unit to one device pixel whatever the extents; otherwise the ratio is
// viewport over window, e.g. window 1000 and viewport 96 give 0.096.
double Canvas::ScaleX() const {
    if (state_.mapMode == MapMode::Text)
        return 1.0;
    return double(state_.viewportExt.cx) / state_.windowExt.cx;
}

double Canvas::ScaleY() const {
    if (state_.mapMode == MapMode::Text)
        return 1.0;
    return double(state_.viewportExt.cy) / state_.windowExt.cy;
}

// Example: windowOrg 0, viewportOrg 10, scale 2: x=5 maps to 20.
void Canvas::ToDevice(double x, double y, double& dx, double& dy) const {
    dx = (x - state_.windowOrg.x) * ScaleX() + state_.viewportOrg.x;
    dy = (y - state_.windowOrg.y) * ScaleY() + state_.viewportOrg.y;
}

Point Canvas::LogicalToDevice(Point p) const {
    double dx, dy;
    ToDevice(p.x, p.y, dx, dy);
    return {int(std::lround(dx)), int(std::lround(dy))};
}

// The inverse mapping rounds separately, so a round trip can be off by one unit when the scale is
// not a whole number.
Point Canvas::DeviceToLogical(Point p) const {
    double lx = (p.x - state_.viewportOrg.x) / ScaleX() + state_.windowOrg.x;
    double ly = (p.y - state_.viewportOrg.y) / ScaleY() + state_.windowOrg.y;
    return {int(std::lround(lx)), int(std::lround(ly))};
}

Rect Canvas::LogicalToDevice(const Rect& r) const {
    Point a = LogicalToDevice(r.TopLeft());
    Point b = LogicalToDevice(r.BottomRight());
    // A negative scale flips an axis and swaps the corners, hence Normalized.
    return Rect{a.x, a.y, b.x, b.y}.Normalized();
}

Rect Canvas::DeviceToLogical(const Rect& r) const {
    Point a = DeviceToLogical(r.TopLeft());
    Point b = DeviceToLogical(r.BottomRight());
    return Rect{a.x, a.y, b.x, b.y}.Normalized();
}

// fabs keeps the size positive when the y axis is flipped. A negative height is a character height
// and comes back positive (-12 at scale 2 gives 24); a positive height is a cell height and comes
// back negative (12 gives -24) for the font engine to resolve; 0 means 13 pixels times the scale.
double Canvas::RequestedDevicePixels(const FontSpec& font) const {
    double scale = std::fabs(ScaleY());
    if (font.height < 0)
        return -font.height * scale;
    if (font.height > 0)
        return -(font.height * scale);   // a cell height, resolved by the font's metrics
    return 13.0 * scale;                  // the default size
}

// --- state --------------------------------------------------------------------

int Canvas::Save() {
    // The returned depth is 1-based and is what Restore accepts to return to this point.
    saved_.push_back(state_);
    return int(saved_.size());
}

// A positive depth restores the state saved by the Save that returned it and discards it and every
// later one; a negative depth counts back from the newest. Example: three saves, Restore(-2) gives
// index 1, restores saved_[1] and leaves one entry. Zero or an out-of-range depth fails without
// change.
bool Canvas::Restore(int depth) {
    if (saved_.empty())
        return false;
    size_t index;
    if (depth < 0) {
        size_t back = size_t(-depth);
        if (back > saved_.size())
            return false;
        index = saved_.size() - back;
    } else {
        if (depth == 0 || size_t(depth) > saved_.size())
            return false;
        index = size_t(depth) - 1;
    }
    // Compared before state_ is overwritten, so the backend is only told about a font or clip that
    // actually changed.
    bool clipDiffers = saved_[index].clip != state_.clip;
    FontSpec oldFont = state_.font;
    state_ = saved_[index];
    saved_.resize(index);
    if (!(state_.font == oldFont))
        DoSelectFont(state_.font);
    if (clipDiffers)
        DoClipChanged();
    return true;
}

Pen Canvas::SetPen(const Pen& pen) {
    Pen old = state_.pen;
    state_.pen = pen;
    return old;
}

Brush Canvas::SetBrush(const Brush& brush) {
    Brush old = state_.brush;
    state_.brush = brush;
    return old;
}

bool Canvas::SelectFont(const FontSpec& font) {
    // state_.font is updated only after the backend accepts the font, so both stay in step.
    if (!DoSelectFont(font))
        return false;   // the implementation keeps the previous font
    state_.font = font;
    return true;
}

bool Canvas::CanMakeFont(const FontSpec& font) { return DoCanMakeFont(font); }

Color Canvas::SetTextColor(Color c) { return std::exchange(state_.textColor, c); }

Color Canvas::SetBkColor(Color c) { return std::exchange(state_.bkColor, c); }

BkMode Canvas::SetBkMode(BkMode m) { return std::exchange(state_.bkMode, m); }

uint32_t Canvas::SetTextAlign(uint32_t flags) { return std::exchange(state_.textAlign, flags); }

Rop2 Canvas::SetRop2(Rop2 rop) { return std::exchange(state_.rop2, rop); }

FillMode Canvas::SetPolyFillMode(FillMode m) { return std::exchange(state_.fillMode, m); }

// --- clipping -----------------------------------------------------------------

void Canvas::ClipChanged() { DoClipChanged(); }

void Canvas::PushClipRect(const Rect& r) {
    // The new rectangle is intersected with the current top, so nested clips can only shrink.
    Rect d = LogicalToDevice(r.Normalized()).Intersect(state_.clip.back());
    state_.clip.push_back(d);
    ClipChanged();
}

void Canvas::PopClip() {
    // The base entry is never popped.
    if (state_.clip.size() <= 1)
        return;   // the device clip stays
    state_.clip.pop_back();
    ClipChanged();
}

void Canvas::SelectClipRect(const Rect& r) {
    // Replaces the top entry and intersects only with the device bounds, not with the entries
    // beneath it.
    state_.clip.back() = LogicalToDevice(r.Normalized()).Intersect(DeviceBounds());
    ClipChanged();
}

void Canvas::ResetClip() {
    state_.clip.back() = DeviceBounds();
    ClipChanged();
}

// The clip is stored in device pixels and mapped back to logical units here.
Rect Canvas::GetClipBox() const { return DeviceToLogical(state_.clip.back()); }

bool Canvas::RectVisible(const Rect& r) const {
    return !LogicalToDevice(r.Normalized()).Intersect(state_.clip.back()).IsEmpty();
}

// --- drawing ------------------------------------------------------------------

void Canvas::MoveTo(int x, int y) { state_.current = {x, y}; }

// The current point moves before the hook runs, so the next LineTo starts from this end point.
void Canvas::LineTo(int x, int y) {
    Point from = state_.current;
    state_.current = {x, y};
    DoLine(from, {x, y});
}

void Canvas::Polyline(std::span<const Point> points) {
    // Fewer than two points draw nothing.
    if (points.size() >= 2)
        DoPolyline(points);
}

void Canvas::Polygon(std::span<const Point> points) {
    if (points.size() >= 2)
        DoPolygon(points);
}

void Canvas::Rectangle(const Rect& r) { DoRectangle(r.Normalized()); }

void Canvas::Ellipse(const Rect& r) { DoEllipse(r.Normalized()); }

void Canvas::Arc(const Rect& r, Point start, Point end) { DoArc(r.Normalized(), start, end); }

void Canvas::FillRect(const Rect& r, const Brush& brush) {
    // Empty rectangles and Null brushes draw nothing.
    if (!r.Normalized().IsEmpty() && brush.style != BrushStyle::Null)
        DoFillRect(r.Normalized(), brush);
}

void Canvas::FillSolidRect(const Rect& r, Color c) {
    if (!r.Normalized().IsEmpty())
        DoFillSolidRect(r.Normalized(), c);
}

void Canvas::FrameRect(const Rect& r, const Brush& brush) {
    if (!r.Normalized().IsEmpty() && brush.style != BrushStyle::Null)
        DoFrameRect(r.Normalized(), brush);
}

void Canvas::Draw3dRect(const Rect& r, Color topLeft, Color bottomRight) {
    if (!r.Normalized().IsEmpty())
        DoDraw3dRect(r.Normalized(), topLeft, bottomRight);
}

void Canvas::InvertRect(const Rect& r) {
    if (!r.Normalized().IsEmpty())
        DoInvertRect(r.Normalized());
}

void Canvas::DoFillSolidRect(const Rect& r, Color c) { DoFillRect(r, Brush::Solid(c)); }

// Drawn as four fills one unit wide: the top and bottom rows across the full width, then the side
// columns between them only when the height exceeds 2, since at 2 or less the rows already cover
// everything.
void Canvas::DoFrameRect(const Rect& r, const Brush& brush) {
    DoFillRect({r.left, r.top, r.right, r.top + 1}, brush);
    DoFillRect({r.left, r.bottom - 1, r.right, r.bottom}, brush);
    if (r.Height() > 2) {
        DoFillRect({r.left, r.top + 1, r.left + 1, r.bottom - 1}, brush);
        DoFillRect({r.right - 1, r.top + 1, r.right, r.bottom - 1}, brush);
    }
}

// The top row stops one short of the right edge and the left column one short of the bottom, while
// the right column and bottom row span fully, so the top-right and bottom-left corner pixels take
// the bottomRight color.
void Canvas::DoDraw3dRect(const Rect& r, Color topLeft, Color bottomRight) {
    int x = r.left, y = r.top, cx = r.Width(), cy = r.Height();
    DoFillSolidRect({x, y, x + cx - 1, y + 1}, topLeft);
    DoFillSolidRect({x, y, x + 1, y + cy - 1}, topLeft);
    DoFillSolidRect({x + cx - 1, y, x + cx, y + cy}, bottomRight);
    DoFillSolidRect({x, y + cy - 1, x + cx, y + cy}, bottomRight);
}

void Canvas::TextOut(int x, int y, std::string_view bytes) {
    // Empty text is skipped without calling the backend.
    if (!bytes.empty())
        DoTextOut(x, y, bytes);
}

Size Canvas::GetTextExtent(std::string_view bytes) { return DoGetTextExtent(bytes); }

TextMetrics Canvas::GetTextMetrics() { return DoGetTextMetrics(); }

void Canvas::DrawBitmap(const Bitmap& bitmap, const Rect& dest, const Rect& src,
                        std::optional<Color> transparent) {
    // The source is clipped to the bitmap, e.g. {-5,-5,10,10} on an 8x8 bitmap becomes {0,0,8,8};
    // dest is passed on unchanged.
    Rect s = src.Normalized().Intersect({0, 0, bitmap.Width(), bitmap.Height()});
    if (s.IsEmpty() || dest.Normalized().IsEmpty())
        return;
    DoDrawBitmap(bitmap, dest.Normalized(), s, transparent);
}

void Canvas::DrawBitmap(const Bitmap& bitmap, int x, int y, std::optional<Color> transparent) {
    // Draws the whole bitmap at its own size with its top-left at (x, y).
    DrawBitmap(bitmap, {x, y, x + bitmap.Width(), y + bitmap.Height()}, {0, 0, bitmap.Width(), bitmap.Height()},
               transparent);
}

void Canvas::BitBlt(const Rect& dest, Canvas& source, Point srcOrigin) {
    // Only an empty destination is filtered; the source canvas and origin are passed through as
    // given.
    if (dest.Normalized().IsEmpty())
        return;
    DoBitBlt(dest.Normalized(), source, srcOrigin);
}

}  // namespace qk
