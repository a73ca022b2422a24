#include "platform/canvas/cairocanvas.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <unistd.h>

#include "platform/canvas/textcodec.h"

namespace qk {

namespace {

constexpr double kPi = 3.14159265358979323846;

void SetColor(cairo_t* cr, Color c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

uint32_t* PixelRow(cairo_surface_t* s, int y) {
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + size_t(y) * cairo_image_surface_get_stride(s));
}

// Dash patterns of one-pixel styled pens, in device pixels of `unit` user
// units each.
void SetDash(cairo_t* cr, PenStyle style, double unit) {
    static const double dash[] = {18, 6};
    static const double dot[] = {3, 3};
    static const double dashDot[] = {9, 6, 3, 6};
    static const double dashDotDot[] = {9, 3, 3, 3, 3, 3};
    const auto set = [&](const double* pattern, int n) {
        double scaled[6];
        for (int i = 0; i < n; ++i)
            scaled[i] = pattern[i] * unit;
        cairo_set_dash(cr, scaled, n, 0);
    };
    switch (style) {
    case PenStyle::Dash: set(dash, 2); break;
    case PenStyle::Dot: set(dot, 2); break;
    case PenStyle::DashDot: set(dashDot, 4); break;
    case PenStyle::DashDotDot: set(dashDotDot, 6); break;
    default: cairo_set_dash(cr, nullptr, 0, 0); break;
    }
}

}  // namespace

// What one drawing operation paints, in device pixels: the path is emitted
// twice at most, once for the fill and once for the outline.
struct CairoCanvas::Shape {
    std::function<void(cairo_t*)> fillPath;     // empty: no fill
    std::function<void(cairo_t*)> strokePath;   // empty: no outline
    Brush brush;
    Pen pen;
    FillMode fillMode = FillMode::Alternate;
};

CairoCanvas::CairoCanvas(cairo_t* cr, const DeviceInfo& device, double unitsPerPixel)
    : Canvas(device), cr_(cairo_reference(cr)), unitsPerPixel_(unitsPerPixel > 0 ? unitsPerPixel : 1.0),
      joinLines_(device.printer) {
    Begin();
}

CairoCanvas::CairoCanvas(Bitmap* bitmap, bool ownsBitmap, int dpiX, int dpiY)
    : Canvas(DeviceInfo{dpiX, dpiY, bitmap->Width(), bitmap->Height(), false}) {
    bitmap_ = bitmap;
    if (ownsBitmap)
        ownedBitmap_.reset(bitmap);
    cr_ = cairo_create(bitmap->Surface());
    Begin();
}

void CairoCanvas::Begin() {
    cairo_save(cr_);   // the caller's state, restored at the end
    cairo_matrix_t base;
    cairo_get_matrix(cr_, &base);
    baseMatrix_ = {base.xx, base.yx, base.xy, base.yy, base.x0, base.y0};
    cairo_save(cr_);   // the state below the clip
    cairo_scale(cr_, unitsPerPixel_, unitsPerPixel_);
    DoSelectFont(GetFont());
    DoClipChanged();
}

CairoCanvas::~CairoCanvas() {
    StrokeJoinedLines();
    cairo_restore(cr_);
    cairo_restore(cr_);
    if (bitmap_)
        cairo_surface_flush(bitmap_->Surface());
    cairo_destroy(cr_);
}

std::unique_ptr<CairoCanvas> CairoCanvas::ForBitmap(Bitmap& bitmap, int dpiX, int dpiY) {
    return std::unique_ptr<CairoCanvas>(new CairoCanvas(&bitmap, false, dpiX, dpiY));
}

std::unique_ptr<Canvas> CairoCanvas::CreateCompatible(int width, int height) {
    auto* b = new Bitmap(width, height, kWhite, false);
    return std::unique_ptr<Canvas>(new CairoCanvas(b, true, LogPixelsX(), LogPixelsY()));
}

void CairoCanvas::Flush() {
    StrokeJoinedLines();
    cairo_surface_flush(cairo_get_target(cr_));
}

bool CairoCanvas::TargetIsImage() const {
    return unitsPerPixel_ == 1.0 && cairo_surface_get_type(cairo_get_target(cr_)) == CAIRO_SURFACE_TYPE_IMAGE;
}

// --- fonts --------------------------------------------------------------------

bool CairoCanvas::DoSelectFont(const FontSpec& font) {
    double request = RequestedDevicePixels(font);
    auto r = FontEngine::Instance().Resolve(font, request);
    if (!r)
        return false;
    font_ = std::move(r);
    fontRequest_ = request;
    return true;
}

bool CairoCanvas::DoCanMakeFont(const FontSpec& font) {
    return FontEngine::Instance().Resolve(font, RequestedDevicePixels(font)) != nullptr;
}

const ResolvedFont* CairoCanvas::Font() {
    // The mapping may have changed since the font was selected.
    double request = RequestedDevicePixels(GetFont());
    if (!font_ || request != fontRequest_) {
        auto r = FontEngine::Instance().Resolve(GetFont(), request);
        if (r) {
            font_ = std::move(r);
            fontRequest_ = request;
        }
    }
    return font_.get();
}

// --- clipping -----------------------------------------------------------------

void CairoCanvas::DoClipChanged() {
    StrokeJoinedLines();
    cairo_restore(cr_);
    cairo_save(cr_);
    cairo_scale(cr_, unitsPerPixel_, unitsPerPixel_);
    Rect c = GetDeviceClip();
    cairo_rectangle(cr_, c.left, c.top, c.Width(), c.Height());
    cairo_clip(cr_);
}

// --- painting helpers ---------------------------------------------------------

double CairoCanvas::DevicePenWidth(const Pen& pen) const {
    double w = pen.width * std::fabs(ScaleX());
    return std::max(1.0, std::round(w));
}

void CairoCanvas::ApplyPen(cairo_t* cr, const Pen& pen, double unit) const {
    double w = DevicePenWidth(pen);
    cairo_set_line_width(cr, w * unit);
    if (w <= 1.0) {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        SetDash(cr, pen.style, unit);
    } else {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        SetDash(cr, PenStyle::Solid, unit);   // wide pens draw solid
    }
}

// Strokes the current path (built in device pixels) with the pen. The stroke
// is made in the caller's user space, where the pen's width is in user units:
// a vector surface then writes the path as it stands, with no transformation
// of its own around each stroke.
void CairoCanvas::StrokePath(const Pen& pen) {
    const cairo_matrix_t base{baseMatrix_[0], baseMatrix_[1], baseMatrix_[2],
                              baseMatrix_[3], baseMatrix_[4], baseMatrix_[5]};
    cairo_save(cr_);
    cairo_set_matrix(cr_, &base);
    ApplyPen(cr_, pen, unitsPerPixel_);
    SetColor(cr_, pen.color);
    cairo_stroke(cr_);
    cairo_restore(cr_);
}

void CairoCanvas::StrokeJoinedLines() {
    if (!linesPending_)
        return;
    linesPending_ = false;
    StrokePath(linesPen_);
}

void CairoCanvas::SetSource(cairo_t* cr, const Brush& brush, double ox, double oy) const {
    if (brush.style != BrushStyle::Hatched) {
        SetColor(cr, brush.color);
        return;
    }
    // An 8 x 8 hatch cell in device pixels, anchored at the device origin.
    cairo_surface_t* cell = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t* c = cairo_create(cell);
    if (GetBkMode() == BkMode::Opaque) {
        SetColor(c, GetBkColor());
        cairo_paint(c);
    }
    SetColor(c, brush.color);
    auto hline = [&] { cairo_rectangle(c, 0, 7, 8, 1); };
    auto vline = [&] { cairo_rectangle(c, 7, 0, 1, 8); };
    auto fdiag = [&] {
        for (int i = 0; i < 8; ++i)
            cairo_rectangle(c, i, i, 1, 1);
    };
    auto bdiag = [&] {
        for (int i = 0; i < 8; ++i)
            cairo_rectangle(c, 7 - i, i, 1, 1);
    };
    switch (brush.hatch) {
    case HatchStyle::Horizontal: hline(); break;
    case HatchStyle::Vertical: vline(); break;
    case HatchStyle::ForwardDiagonal: fdiag(); break;
    case HatchStyle::BackwardDiagonal: bdiag(); break;
    case HatchStyle::Cross: hline(); vline(); break;
    case HatchStyle::DiagonalCross: fdiag(); bdiag(); break;
    }
    cairo_fill(c);
    cairo_destroy(c);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(cell);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, ox, oy);
    cairo_pattern_set_matrix(p, &m);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
    cairo_surface_destroy(cell);
}

void CairoCanvas::PaintShape(const Shape& shape) {
    StrokeJoinedLines();
    if (GetRop2() != Rop2::CopyPen) {
        ApplyRopMask(shape);
        return;
    }
    if (shape.fillPath) {
        cairo_save(cr_);
        cairo_new_path(cr_);
        shape.fillPath(cr_);
        SetSource(cr_, shape.brush, 0, 0);
        cairo_set_fill_rule(cr_, shape.fillMode == FillMode::Winding ? CAIRO_FILL_RULE_WINDING
                                                                       : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr_);
        cairo_restore(cr_);
    }
    if (shape.strokePath) {
        cairo_new_path(cr_);
        shape.strokePath(cr_);
        StrokePath(shape.pen);
    }
}

// Inverting and exclusive-or drawing. On an image the pixels under the shape
// are changed exactly (so drawing twice restores them); other targets get the
// nearest Cairo operator.
void CairoCanvas::ApplyRopMask(const Shape& shape) {
    bool invert = GetRop2() == Rop2::Not;
    struct Part {
        const std::function<void(cairo_t*)>* path;
        bool stroke;
        Color color;
    } parts[2] = {{shape.fillPath ? &shape.fillPath : nullptr, false, shape.brush.color},
                  {shape.strokePath ? &shape.strokePath : nullptr, true, shape.pen.color}};
    for (const Part& part : parts) {
        if (!part.path)
            continue;
        if (!TargetIsImage()) {
            cairo_save(cr_);
            cairo_new_path(cr_);
            (*part.path)(cr_);
            cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
            SetColor(cr_, invert ? kWhite : part.color);
            if (part.stroke) {
                ApplyPen(cr_, shape.pen);
                cairo_stroke(cr_);
            } else {
                cairo_fill(cr_);
            }
            cairo_restore(cr_);
            continue;
        }
        // The shape's coverage, without antialiasing, over its bounds.
        cairo_save(cr_);
        cairo_new_path(cr_);
        (*part.path)(cr_);
        double x0, y0, x1, y1;
        if (part.stroke) {
            ApplyPen(cr_, shape.pen);
            cairo_stroke_extents(cr_, &x0, &y0, &x1, &y1);
        } else {
            cairo_fill_extents(cr_, &x0, &y0, &x1, &y1);
        }
        cairo_new_path(cr_);
        cairo_restore(cr_);
        Rect box = Rect{int(std::floor(x0)), int(std::floor(y0)), int(std::ceil(x1)), int(std::ceil(y1))}.Intersect(
            GetDeviceClip());
        if (box.IsEmpty())
            continue;
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, box.Width(), box.Height());
        cairo_t* m = cairo_create(mask);
        cairo_set_antialias(m, CAIRO_ANTIALIAS_NONE);
        cairo_translate(m, -box.left, -box.top);
        (*part.path)(m);
        cairo_set_source_rgb(m, 1, 1, 1);
        if (part.stroke) {
            ApplyPen(m, shape.pen);
            cairo_stroke(m);
        } else {
            cairo_set_fill_rule(m, shape.fillMode == FillMode::Winding ? CAIRO_FILL_RULE_WINDING
                                                                        : CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(m);
        }
        cairo_destroy(m);
        cairo_surface_flush(mask);
        cairo_surface_t* target = cairo_get_target(cr_);
        cairo_surface_flush(target);
        uint32_t x = invert ? 0x00FFFFFFu
                            : (uint32_t(part.color.r) << 16) | (uint32_t(part.color.g) << 8) | part.color.b;
        int stride = cairo_image_surface_get_stride(mask);
        unsigned char* md = cairo_image_surface_get_data(mask);
        for (int yy = 0; yy < box.Height(); ++yy) {
            uint32_t* row = PixelRow(target, box.top + yy) + box.left;
            const unsigned char* mrow = md + size_t(yy) * stride;
            for (int xx = 0; xx < box.Width(); ++xx)
                if (mrow[xx] >= 128)
                    row[xx] ^= x;
        }
        cairo_surface_mark_dirty(target);
        cairo_surface_destroy(mask);
    }
}

// --- lines and shapes ---------------------------------------------------------

namespace {
// Device points of an open line in the manner of a device context: with an
// odd pen width the stroke runs through pixel centres, starting at the first
// point's pixel and stopping short of the last point's pixel.
std::vector<std::pair<double, double>> OpenLinePoints(std::vector<std::pair<double, double>> d, bool odd) {
    if (!odd || d.size() < 2)
        return d;
    for (auto& p : d) {
        p.first += 0.5;
        p.second += 0.5;
    }
    // Moves p half a pixel along the direction from a to b.
    auto shift = [](std::pair<double, double>& p, const std::pair<double, double>& a,
                    const std::pair<double, double>& b) {
        double dx = b.first - a.first, dy = b.second - a.second;
        double n = std::hypot(dx, dy);
        if (n > 0) {
            p.first += 0.5 * dx / n;
            p.second += 0.5 * dy / n;
        }
    };
    auto first = d[0], second = d[1];
    shift(d.front(), second, first);              // back, to the first pixel's edge
    auto last = d.back(), before = d[d.size() - 2];
    shift(d.back(), last, before);                // back, short of the last pixel
    return d;
}
}  // namespace

void CairoCanvas::DoLine(Point from, Point to) {
    Point pts[] = {from, to};
    DoPolyline(pts);
}

void CairoCanvas::DoPolyline(std::span<const Point> points) {
    if (GetPen().style == PenStyle::Null)
        return;
    std::vector<std::pair<double, double>> d;
    for (Point p : points) {
        double x, y;
        ToDevice(p.x, p.y, x, y);
        d.emplace_back(x, y);
    }
    d = OpenLinePoints(std::move(d), std::fmod(DevicePenWidth(GetPen()), 2.0) == 1.0);
    if (joinLines_ && GetRop2() == Rop2::CopyPen && GetPen().style == PenStyle::Solid) {
        // Lines one after another in one solid pen are one path, stroked
        // once, when something else is drawn or the canvas is flushed: the
        // same ink on a printer or in a PDF file, written once.
        if (linesPending_ && !(linesPen_ == GetPen()))
            StrokeJoinedLines();
        if (!linesPending_)
            cairo_new_path(cr_);
        cairo_move_to(cr_, d[0].first, d[0].second);
        for (size_t i = 1; i < d.size(); ++i)
            cairo_line_to(cr_, d[i].first, d[i].second);
        linesPending_ = true;
        linesPen_ = GetPen();
        return;
    }
    Shape s;
    s.pen = GetPen();
    s.strokePath = [d](cairo_t* cr) {
        cairo_move_to(cr, d[0].first, d[0].second);
        for (size_t i = 1; i < d.size(); ++i)
            cairo_line_to(cr, d[i].first, d[i].second);
    };
    PaintShape(s);
}

void CairoCanvas::DoPolygon(std::span<const Point> points) {
    std::vector<std::pair<double, double>> d;
    for (Point p : points) {
        double x, y;
        ToDevice(p.x, p.y, x, y);
        d.emplace_back(x, y);
    }
    auto path = [d](double off) {
        return [d, off](cairo_t* cr) {
            cairo_move_to(cr, d[0].first + off, d[0].second + off);
            for (size_t i = 1; i < d.size(); ++i)
                cairo_line_to(cr, d[i].first + off, d[i].second + off);
            cairo_close_path(cr);
        };
    };
    Shape s;
    s.pen = GetPen();
    s.brush = GetBrush();
    s.fillMode = GetPolyFillMode();
    if (GetBrush().style != BrushStyle::Null)
        s.fillPath = path(0.0);
    if (GetPen().style != PenStyle::Null)
        s.strokePath = path(std::fmod(DevicePenWidth(GetPen()), 2.0) == 1.0 ? 0.5 : 0.0);
    PaintShape(s);
}

void CairoCanvas::DoRectangle(const Rect& r) {
    Rect d = LogicalToDevice(r);
    Shape s;
    s.pen = GetPen();
    s.brush = GetBrush();
    if (GetBrush().style != BrushStyle::Null)
        s.fillPath = [d](cairo_t* cr) { cairo_rectangle(cr, d.left, d.top, d.Width(), d.Height()); };
    if (GetPen().style != PenStyle::Null) {
        double w = DevicePenWidth(GetPen());
        double h = w / 2;
        s.strokePath = [d, h](cairo_t* cr) {
            double cw = std::max(0.0, d.Width() - 2 * h), ch = std::max(0.0, d.Height() - 2 * h);
            cairo_rectangle(cr, d.left + h, d.top + h, cw, ch);
        };
    }
    PaintShape(s);
}

namespace {
void EllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, std::max(rx, 0.01), std::max(ry, 0.01));
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_close_path(cr);
    cairo_restore(cr);
}
}  // namespace

void CairoCanvas::DoEllipse(const Rect& r) {
    Rect d = LogicalToDevice(r);
    double cx = (d.left + d.right) / 2.0, cy = (d.top + d.bottom) / 2.0;
    double h = GetPen().style == PenStyle::Null ? 0.0 : DevicePenWidth(GetPen()) / 2;
    double rx = d.Width() / 2.0 - h, ry = d.Height() / 2.0 - h;
    Shape s;
    s.pen = GetPen();
    s.brush = GetBrush();
    if (GetBrush().style != BrushStyle::Null)
        s.fillPath = [=](cairo_t* cr) { EllipsePath(cr, cx, cy, rx, ry); };
    if (GetPen().style != PenStyle::Null)
        s.strokePath = [=](cairo_t* cr) { EllipsePath(cr, cx, cy, rx, ry); };
    PaintShape(s);
}

void CairoCanvas::DoArc(const Rect& r, Point start, Point end) {
    if (GetPen().style == PenStyle::Null)
        return;
    Rect d = LogicalToDevice(r);
    double cx = (d.left + d.right) / 2.0, cy = (d.top + d.bottom) / 2.0;
    double h = DevicePenWidth(GetPen()) / 2;
    double rx = std::max(0.01, d.Width() / 2.0 - h), ry = std::max(0.01, d.Height() / 2.0 - h);
    double sx, sy, ex, ey;
    ToDevice(start.x, start.y, sx, sy);
    ToDevice(end.x, end.y, ex, ey);
    double a0 = std::atan2((sy - cy) / ry, (sx - cx) / rx);
    double a1 = std::atan2((ey - cy) / ry, (ex - cx) / rx);
    // Counter-clockwise in logical space; a mapping that flips one axis turns
    // it clockwise on the device.
    bool flipped = (ScaleX() < 0) != (ScaleY() < 0);
    Shape s;
    s.pen = GetPen();
    s.strokePath = [=](cairo_t* cr) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_new_sub_path(cr);
        double b = a1;
        if (!flipped) {
            if (b >= a0)
                b -= 2 * kPi;
            cairo_arc_negative(cr, 0, 0, 1, a0, b);
        } else {
            if (b <= a0)
                b += 2 * kPi;
            cairo_arc(cr, 0, 0, 1, a0, b);
        }
        cairo_restore(cr);
    };
    PaintShape(s);
}

void CairoCanvas::DoFillRect(const Rect& r, const Brush& brush) {
    StrokeJoinedLines();
    Rect d = LogicalToDevice(r);
    cairo_save(cr_);
    cairo_rectangle(cr_, d.left, d.top, d.Width(), d.Height());
    SetSource(cr_, brush, 0, 0);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void CairoCanvas::DoFillSolidRect(const Rect& r, Color c) { DoFillRect(r, Brush::Solid(c)); }

void CairoCanvas::DoInvertRect(const Rect& r) {
    StrokeJoinedLines();
    Rect d = LogicalToDevice(r).Intersect(GetDeviceClip());
    if (d.IsEmpty())
        return;
    if (TargetIsImage()) {
        cairo_surface_t* target = cairo_get_target(cr_);
        cairo_surface_flush(target);
        for (int y = d.top; y < d.bottom; ++y) {
            uint32_t* row = PixelRow(target, y);
            for (int x = d.left; x < d.right; ++x)
                row[x] ^= 0x00FFFFFFu;
        }
        cairo_surface_mark_dirty(target);
        return;
    }
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_rectangle(cr_, d.left, d.top, d.Width(), d.Height());
    cairo_fill(cr_);
    cairo_restore(cr_);
}

// --- text ---------------------------------------------------------------------

void CairoCanvas::DoTextOut(int x, int y, std::string_view bytes) {
    StrokeJoinedLines();
    const ResolvedFont* f = Font();
    if (!f)
        return;
    std::string utf8 = DecodeCanvasText(bytes, GetFont().charSet);
    FontEngine& engine = FontEngine::Instance();
    const ShapedText& shaped = engine.Shape(*f, utf8);
    double width = std::round(double(shaped.width) / PANGO_SCALE * f->widthScale);
    double layoutBaseline = shaped.baseline;

    uint32_t align = GetTextAlign();
    double hx = 0;
    switch (align & TextAlign::HorizontalMask) {
    case TextAlign::Center: hx = -std::floor(width / 2); break;
    case TextAlign::Right: hx = -width; break;
    default: break;
    }
    double base = 0;   // baseline relative to the reference point
    switch (align & TextAlign::VerticalMask) {
    case TextAlign::Baseline: base = 0; break;
    case TextAlign::Bottom: base = -f->descent; break;
    default: base = f->ascent; break;
    }
    double dx, dy;
    ToDevice(x, y, dx, dy);
    cairo_save(cr_);
    cairo_translate(cr_, dx, dy);
    if (GetFont().escapement != 0)
        cairo_rotate(cr_, -GetFont().escapement * kPi / 1800.0);
    if (GetBkMode() == BkMode::Opaque && width > 0) {
        SetColor(cr_, GetBkColor());
        cairo_rectangle(cr_, hx, base - f->ascent, width, f->ascent + f->descent);
        cairo_fill(cr_);
    }
    cairo_move_to(cr_, hx, base - layoutBaseline);
    if (f->widthScale != 1.0)
        cairo_scale(cr_, f->widthScale, 1.0);
    SetColor(cr_, GetTextColor());
    if (!FontEngine::Draw(cr_, shaped))
        pango_cairo_show_layout(cr_, engine.Layout(*f, utf8));
    cairo_restore(cr_);
}

Size CairoCanvas::DoGetTextExtent(std::string_view bytes) {
    const ResolvedFont* f = Font();
    if (!f)
        return {};
    double w = bytes.empty() ? 0.0
                             : std::round(FontEngine::Instance().MeasureWidth(*f, DecodeCanvasText(bytes, GetFont().charSet)));
    double sx = std::fabs(ScaleX()), sy = std::fabs(ScaleY());
    return {int(std::lround(w / sx)), int(std::lround((f->ascent + f->descent) / sy))};
}

TextMetrics CairoCanvas::DoGetTextMetrics() {
    const ResolvedFont* f = Font();
    TextMetrics m;
    if (!f)
        return m;
    double sx = std::fabs(ScaleX()), sy = std::fabs(ScaleY());
    m.ascent = int(std::lround(f->ascent / sy));
    m.descent = int(std::lround(f->descent / sy));
    m.height = m.ascent + m.descent;
    m.internalLeading = std::max(0, int(std::lround((f->ascent + f->descent - f->emPx) / sy)));
    m.externalLeading = 0;
    m.aveCharWidth = int(std::lround(f->aveCharWidth / sx));
    m.maxCharWidth = int(std::lround(f->maxCharWidth / sx));
    return m;
}

// --- bitmaps ------------------------------------------------------------------

void CairoCanvas::DoDrawBitmap(const Bitmap& bitmap, const Rect& dest, const Rect& src,
                               std::optional<Color> transparent) {
    StrokeJoinedLines();
    Rect d = LogicalToDevice(dest);
    if (d.IsEmpty())
        return;
    cairo_surface_t* source = bitmap.Surface();
    cairo_surface_t* keyed = nullptr;
    int sx = src.left, sy = src.top;
    if (transparent) {
        // A copy of the source rectangle where the key colour is transparent.
        keyed = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, src.Width(), src.Height());
        cairo_surface_flush(source);
        uint32_t key = (uint32_t(transparent->r) << 16) | (uint32_t(transparent->g) << 8) | transparent->b;
        bool alpha = bitmap.HasAlpha();
        for (int y = 0; y < src.Height(); ++y) {
            const uint32_t* in = PixelRow(source, src.top + y) + src.left;
            uint32_t* out = PixelRow(keyed, y);
            for (int x = 0; x < src.Width(); ++x) {
                uint32_t p = in[x];
                if (!alpha)
                    p |= 0xFF000000u;
                out[x] = ((p & 0x00FFFFFFu) == key && (p >> 24) == 0xFF) ? 0u : p;
            }
        }
        cairo_surface_mark_dirty(keyed);
        source = keyed;
        sx = sy = 0;
    }
    cairo_save(cr_);
    cairo_rectangle(cr_, d.left, d.top, d.Width(), d.Height());
    cairo_clip(cr_);
    cairo_translate(cr_, d.left, d.top);
    cairo_scale(cr_, double(d.Width()) / src.Width(), double(d.Height()) / src.Height());
    cairo_set_source_surface(cr_, source, -sx, -sy);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
    cairo_paint(cr_);
    cairo_restore(cr_);
    if (keyed)
        cairo_surface_destroy(keyed);
}

void CairoCanvas::DoBitBlt(const Rect& dest, Canvas& source, Point srcOrigin) {
    StrokeJoinedLines();
    const Bitmap* b = source.BackingBitmap();
    if (!b)
        return;
    Rect d = LogicalToDevice(dest);
    Point s = source.LogicalToDevice(srcOrigin);
    source.Flush();
    // Device pixels are copied one to one; a copy within one bitmap goes
    // through a snapshot.
    Bitmap snapshot;
    const Bitmap* from = b;
    if (b == bitmap_) {
        snapshot = *b;
        from = &snapshot;
    }
    Rect src{s.x, s.y, s.x + d.Width(), s.y + d.Height()};
    Rect clipped = src.Intersect({0, 0, from->Width(), from->Height()});
    if (clipped.IsEmpty())
        return;
    Rect dd{d.left + (clipped.left - src.left), d.top + (clipped.top - src.top), 0, 0};
    dd.right = dd.left + clipped.Width();
    dd.bottom = dd.top + clipped.Height();
    cairo_save(cr_);
    cairo_rectangle(cr_, dd.left, dd.top, dd.Width(), dd.Height());
    cairo_clip(cr_);
    cairo_set_source_surface(cr_, from->Surface(), dd.left - clipped.left, dd.top - clipped.top);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

// --- PDF ----------------------------------------------------------------------

PdfDocument::PdfDocument(const std::string& path, double widthMm, double heightMm, int dpi)
    : path_(path), tmp_(path + ".tmp" + std::to_string(getpid())) {
    if (dpi <= 0)
        dpi = 600;
    double wPt = widthMm / 25.4 * 72.0, hPt = heightMm / 25.4 * 72.0;
    if (!(wPt > 0 && hPt > 0 && wPt < 14400 && hPt < 14400)) {
        error_ = "invalid page size";
        return;
    }
    surface_ = cairo_pdf_surface_create(tmp_.c_str(), wPt, hPt);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        error_ = std::string("cannot create \"") + tmp_ + "\": " + cairo_status_to_string(cairo_surface_status(surface_));
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        std::remove(tmp_.c_str());
        return;
    }
    cr_ = cairo_create(surface_);
    device_ = {dpi, dpi, int(std::lround(widthMm / 25.4 * dpi)), int(std::lround(heightMm / 25.4 * dpi)), true};
    unitsPerPixel_ = 72.0 / dpi;
}

PdfDocument::~PdfDocument() {
    page_.reset();
    if (cr_)
        cairo_destroy(cr_);
    if (surface_) {
        cairo_surface_finish(surface_);
        cairo_surface_destroy(surface_);
        std::remove(tmp_.c_str());   // not finished: the target is left alone
    }
}

Canvas* PdfDocument::BeginPage() {
    if (!surface_)
        return nullptr;
    if (pageOpen_)
        EndPage();
    page_ = std::make_unique<CairoCanvas>(cr_, device_, unitsPerPixel_);
    pageOpen_ = true;
    return page_.get();
}

void PdfDocument::EndPage() {
    if (!pageOpen_)
        return;
    page_.reset();
    cairo_show_page(cr_);
    pageOpen_ = false;
}

bool PdfDocument::Finish() {
    if (!surface_)
        return false;
    EndPage();
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_finish(surface_);
    cairo_status_t st = cairo_surface_status(surface_);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    if (st != CAIRO_STATUS_SUCCESS) {
        error_ = std::string("cannot write the PDF file: ") + cairo_status_to_string(st);
        std::remove(tmp_.c_str());
        return false;
    }
    if (std::rename(tmp_.c_str(), path_.c_str()) != 0) {
        error_ = "cannot rename \"" + tmp_ + "\" to \"" + path_ + "\"";
        std::remove(tmp_.c_str());
        return false;
    }
    return true;
}

}  // namespace qk
