/*
 * Records drawing instead of performing it: each Do* override appends a RecordedOp through Add,
 * which snapshots the current font, pen, brush, colours, background, alignment, raster operation,
 * fill mode and device clip, and the override then fills in logical coordinates and their device
 * equivalents. Text is measured with FakeFontMetrics or, under Metrics::Real, with FontEngine;
 * DoTextOut reuses that extent and those metrics for the text's cell box. Dump and
 * RecordedOp::ToString turn the list into one line per op for comparison, and ReplayOp redraws an
 * op on another canvas in device coordinates, bitmaps from the pixels copied when they were
 * recorded.
 */
#include "platform/canvas/recordingcanvas.h"

#include <cmath>
#include <sstream>

#include "platform/canvas/bitmap.h"
#include "platform/codepage.h"
#include "platform/canvas/fontengine.h"
#include "platform/canvas/textcodec.h"

namespace qk {

// Falls through to "?" for a value outside the listed enumerators.
std::string ToString(OpKind kind) {
    switch (kind) {
    case OpKind::Line: return "Line";
    case OpKind::Polyline: return "Polyline";
    case OpKind::Polygon: return "Polygon";
    case OpKind::Rectangle: return "Rectangle";
    case OpKind::Ellipse: return "Ellipse";
    case OpKind::Arc: return "Arc";
    case OpKind::FillRect: return "FillRect";
    case OpKind::FillSolidRect: return "FillSolidRect";
    case OpKind::FrameRect: return "FrameRect";
    case OpKind::Draw3dRect: return "Draw3dRect";
    case OpKind::InvertRect: return "InvertRect";
    case OpKind::Text: return "Text";
    case OpKind::Bitmap: return "Bitmap";
    case OpKind::BitBlt: return "BitBlt";
    }
    return "?";
}

namespace {

// Keeps printable ASCII except backslash and double quote and writes every other byte as \xNN, so
// a dump stays on one line inside its quotes; the bytes A and newline become A\x0A.
std::string HexBytes(const std::string& s) {
    std::string out;
    char buf[8];
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
            out += char(c);
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

const char* RopName(Rop2 r) {
    switch (r) {
    case Rop2::CopyPen: return "copy";
    case Rop2::Not: return "not";
    case Rop2::XorPen: return "xor";
    }
    return "?";
}

// Whether byte i starts a double-byte character in the code page of the set.
bool IsLead(CharSet cs, unsigned char b) {
    // Only bytes 0x81 to 0xFE can lead; the GB2312 and Big5 sets always treat them as lead bytes,
    // the symbol set never, and any other set follows the active code page.
    if (b < 0x81 || b > 0xFE)
        return false;
    switch (cs) {
    case CharSet::Gb2312:
    case CharSet::ChineseBig5: return true;
    case CharSet::Symbol: return false;
    default: return CodePage::Active().IsDoubleByte();
    }
}

// A copy of part of a bitmap (clipped to it); null when nothing is left.
std::shared_ptr<const Bitmap> CopyPixels(const Bitmap& from, const Rect& part) {
    // Crop clips part to the bitmap, so a part wholly outside it gives an empty copy and a null
    // result.
    Bitmap copy = from.Crop(part);
    if (copy.IsEmpty())
        return nullptr;
    return std::make_shared<const Bitmap>(std::move(copy));
}

}  // namespace

std::string RecordedOp::ToString() const {
    std::ostringstream o;
    o << qk::ToString(kind);
    // points.at(0) and at(1) throw when points is too short; ops made by DoTextOut, DoArc and
    // DoBitBlt always store those points.
    switch (kind) {
    case OpKind::Text:
        o << " \"" << HexBytes(text) << "\" at " << qk::ToString(points.at(0)) << " box " << qk::ToString(rect)
          << " font " << qk::ToString(font) << " color " << qk::ToString(color) << " align " << textAlign;
        if (bkMode == BkMode::Opaque)
            o << " bk " << qk::ToString(bkColor);
        break;
    case OpKind::Line:
    case OpKind::Polyline:
    case OpKind::Polygon:
        for (const Point& p : points)
            o << " " << qk::ToString(p);
        o << " pen " << qk::ToString(pen);
        if (kind == OpKind::Polygon)
            o << " brush " << qk::ToString(brush);
        break;
    case OpKind::Rectangle:
    case OpKind::Ellipse:
        o << " " << qk::ToString(rect) << " pen " << qk::ToString(pen) << " brush " << qk::ToString(brush);
        break;
    case OpKind::Arc:
        o << " " << qk::ToString(rect) << " from " << qk::ToString(points.at(0)) << " to "
          << qk::ToString(points.at(1)) << " pen " << qk::ToString(pen);
        break;
    case OpKind::FillRect:
    case OpKind::FrameRect: o << " " << qk::ToString(rect) << " brush " << qk::ToString(brush); break;
    case OpKind::FillSolidRect: o << " " << qk::ToString(rect) << " " << qk::ToString(color); break;
    case OpKind::Draw3dRect:
        o << " " << qk::ToString(rect) << " " << qk::ToString(color) << "/" << qk::ToString(color2);
        break;
    case OpKind::InvertRect: o << " " << qk::ToString(rect); break;
    case OpKind::Bitmap:
        o << " " << qk::ToString(rect) << " from " << qk::ToString(src) << " of " << sourceSize.cx << "x"
          << sourceSize.cy;
        if (transparent)
            o << " transparent " << qk::ToString(*transparent);
        break;
    case OpKind::BitBlt:
        o << " " << qk::ToString(rect) << " from " << qk::ToString(points.at(0)) << " of " << sourceSize.cx << "x"
          << sourceSize.cy;
        break;
    }
    // The raster operation is written only when it differs from CopyPen, which keeps the usual
    // line short.
    if (rop2 != Rop2::CopyPen)
        o << " rop " << RopName(rop2);
    return o.str();
}

RecordingCanvas::RecordingCanvas(const DeviceInfo& device, Metrics metrics) : Canvas(device), metrics_(metrics) {}

RecordingCanvas::~RecordingCanvas() = default;

// The pointers point into ops_ and go stale on the next recorded op or on Clear, when the vector
// may reallocate or empty.
std::vector<const RecordedOp*> RecordingCanvas::OpsOf(OpKind kind) const {
    std::vector<const RecordedOp*> out;
    for (const RecordedOp& op : ops_)
        if (op.kind == kind)
            out.push_back(&op);
    return out;
}

std::string RecordingCanvas::Dump() const {
    std::string s;
    for (const RecordedOp& op : ops_)
        s += op.ToString() + "\n";
    return s;
}

// The new canvas keeps this one's resolution and metrics mode, takes the given size, and copies
// the fake metrics and missing faces so text measures the same on both; its ops are recorded
// separately.
std::unique_ptr<Canvas> RecordingCanvas::CreateCompatible(int width, int height) {
    auto c = std::make_unique<RecordingCanvas>(DeviceInfo{LogPixelsX(), LogPixelsY(), width, height, false}, metrics_);
    c->fake_ = fake_;
    c->missing_ = missing_;
    return c;
}

// The returned reference into ops_ stays valid only until the next Add, so each caller fills the
// op straight away.
RecordedOp& RecordingCanvas::Add(OpKind kind) {
    RecordedOp& op = ops_.emplace_back();
    op.kind = kind;
    const State& s = CurrentState();
    op.font = s.font;
    op.pen = s.pen;
    op.brush = s.brush;
    op.color = s.textColor;
    op.bkColor = s.bkColor;
    op.bkMode = s.bkMode;
    op.textAlign = s.textAlign;
    op.rop2 = s.rop2;
    op.fillMode = s.fillMode;
    // The clip is taken in device coordinates, and ReplayOp selects it again on the target.
    op.clip = GetDeviceClip();
    return op;
}

// deviceRect becomes the bounding box of the device points with the extreme points on its edges,
// not one past them: (10,5) and (3,8) give {3,5,10,8}; no points give an empty Rect.
void RecordingCanvas::SetPoints(RecordedOp& op, std::span<const Point> pts) const {
    op.points.assign(pts.begin(), pts.end());
    op.devicePoints.clear();
    Rect r;
    for (Point p : pts) {
        Point d = LogicalToDevice(p);
        if (op.devicePoints.empty())
            r = {d.x, d.y, d.x, d.y};
        else
            r = {std::min(r.left, d.x), std::min(r.top, d.y), std::max(r.right, d.x), std::max(r.bottom, d.y)};
        op.devicePoints.push_back(d);
    }
    op.deviceRect = r;
}

// --- fonts --------------------------------------------------------------------

bool RecordingCanvas::DoCanMakeFont(const FontSpec& font) {
    // Only symbol-set fonts can be refused: real metrics ask FontEngine to resolve the font, fake
    // ones refuse faces listed in missing_.
    if (font.charSet != CharSet::Symbol)
        return true;
    if (metrics_ == Metrics::Real)
        return FontEngine::Instance().Resolve(font, RequestedDevicePixels(font)) != nullptr;
    return missing_.count(font.face) == 0;
}

bool RecordingCanvas::DoSelectFont(const FontSpec& font) { return DoCanMakeFont(font); }

// A non-negative requested size is the em itself; a negative one is the cell height, divided by
// the cell's fraction of the em. With -32, the default cell 0.8 + 0.2 gives an em of 32, the
// symbol cell 0.455 + 1.145 gives 20.
double RecordingCanvas::EmPx() const {
    const FontSpec& f = GetFont();
    double px = RequestedDevicePixels(f);
    if (px >= 0)
        return px;
    bool sym = f.charSet == CharSet::Symbol;
    return -px / ((sym ? fake_.symbolAscent + fake_.symbolDescent : fake_.ascent + fake_.descent));
}

double RecordingCanvas::DeviceWidth(std::string_view bytes) {
    const FontSpec& f = GetFont();
    if (metrics_ == Metrics::Real) {
        auto r = FontEngine::Instance().Resolve(f, RequestedDevicePixels(f));
        // A font that cannot be resolved measures as zero width.
        if (!r)
            return 0;
        return std::round(FontEngine::Instance().MeasureWidth(*r, DecodeCanvasText(bytes, f.charSet)));
    }
    bool sym = f.charSet == CharSet::Symbol;
    double units = 0;
    // Fake width counts units: control bytes outside the symbol set count nothing, a lead byte
    // with a byte after it counts 2 and swallows that byte, any other byte counts 1. Example: em
    // 20, charWidth 0.5, "AB" gives 2 units and 20 px.
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (!sym && (b < 0x20 || b == 0x7F))
            continue;   // control characters are not drawn
        if (IsLead(f.charSet, b) && i + 1 < bytes.size()) {
            units += 2;
            ++i;
        } else {
            units += 1;
        }
    }
    return std::round(EmPx() * (sym ? fake_.symbolCharWidth : fake_.charWidth) * units);
}

void RecordingCanvas::DeviceCell(int& ascent, int& descent) {
    const FontSpec& f = GetFont();
    if (metrics_ == Metrics::Real) {
        auto r = FontEngine::Instance().Resolve(f, RequestedDevicePixels(f));
        // A font that cannot be resolved gives a zero cell.
        ascent = r ? r->ascent : 0;
        descent = r ? r->descent : 0;
        return;
    }
    bool sym = f.charSet == CharSet::Symbol;
    double e = EmPx();
    // Worked: an em of 20 in the symbol set gives ascent lround(9.1) = 9 and descent lround(22.9)
    // = 23.
    ascent = int(std::lround(e * (sym ? fake_.symbolAscent : fake_.ascent)));
    descent = int(std::lround(e * (sym ? fake_.symbolDescent : fake_.descent)));
}

Size RecordingCanvas::DoGetTextExtent(std::string_view bytes) {
    int a, d;
    DeviceCell(a, d);
    double w = DeviceWidth(bytes);
    // Device sizes become logical units through the absolute scale: 20 device px at ScaleX 2 give
    // 10. The height is the whole cell, even for empty bytes.
    return {int(std::lround(w / std::fabs(ScaleX()))), int(std::lround((a + d) / std::fabs(ScaleY())))};
}

TextMetrics RecordingCanvas::DoGetTextMetrics() {
    TextMetrics m;
    int a, d;
    DeviceCell(a, d);
    double sx = std::fabs(ScaleX()), sy = std::fabs(ScaleY());
    m.ascent = int(std::lround(a / sy));
    m.descent = int(std::lround(d / sy));
    // Height is the sum of the rounded parts, so ascent + descent equals height.
    m.height = m.ascent + m.descent;
    // e is the em in device pixels; under real metrics it stays 0 when the font cannot be
    // resolved, and the character widths are then not set here.
    double e = metrics_ == Metrics::Real ? 0.0 : EmPx();
    if (metrics_ == Metrics::Real) {
        auto r = FontEngine::Instance().Resolve(GetFont(), RequestedDevicePixels(GetFont()));
        if (r) {
            e = r->emPx;
            m.aveCharWidth = int(std::lround(r->aveCharWidth / sx));
            m.maxCharWidth = int(std::lround(r->maxCharWidth / sx));
        }
    } else {
        bool sym = GetFont().charSet == CharSet::Symbol;
        m.aveCharWidth = int(std::lround(e * (sym ? fake_.symbolCharWidth : fake_.charWidth) / sx));
        // Twice the average, the width of a fake double-byte character.
        m.maxCharWidth = 2 * m.aveCharWidth;
    }
    // Internal leading is the cell minus the em, clamped at 0: the fake symbol cell of 32 px for
    // an em of 20 gives 12.
    m.internalLeading = std::max(0, int(std::lround((a + d - e) / sy)));
    return m;
}

// --- operations ---------------------------------------------------------------

void RecordingCanvas::DoLine(Point from, Point to) {
    RecordedOp& op = Add(OpKind::Line);
    Point pts[] = {from, to};
    SetPoints(op, pts);
}

void RecordingCanvas::DoPolyline(std::span<const Point> points) {
    RecordedOp& op = Add(OpKind::Polyline);
    SetPoints(op, points);
}

void RecordingCanvas::DoPolygon(std::span<const Point> points) {
    RecordedOp& op = Add(OpKind::Polygon);
    SetPoints(op, points);
}

void RecordingCanvas::DoRectangle(const Rect& r) {
    RecordedOp& op = Add(OpKind::Rectangle);
    op.rect = r;
    op.deviceRect = LogicalToDevice(r);
}

void RecordingCanvas::DoEllipse(const Rect& r) {
    RecordedOp& op = Add(OpKind::Ellipse);
    op.rect = r;
    op.deviceRect = LogicalToDevice(r);
}

void RecordingCanvas::DoArc(const Rect& r, Point start, Point end) {
    RecordedOp& op = Add(OpKind::Arc);
    Point pts[] = {start, end};
    SetPoints(op, pts);
    op.rect = r;
    op.deviceRect = LogicalToDevice(r);
}

void RecordingCanvas::DoFillRect(const Rect& r, const Brush& brush) {
    RecordedOp& op = Add(OpKind::FillRect);
    op.rect = r;
    op.brush = brush;
    // The brush colour is copied into color as well, so tests can read the fill colour of FillRect
    // and FrameRect the same way as for FillSolidRect.
    op.color = brush.color;
    op.deviceRect = LogicalToDevice(r);
}

void RecordingCanvas::DoFillSolidRect(const Rect& r, Color c) {
    RecordedOp& op = Add(OpKind::FillSolidRect);
    op.rect = r;
    op.color = c;
    op.deviceRect = LogicalToDevice(r);
}

void RecordingCanvas::DoFrameRect(const Rect& r, const Brush& brush) {
    RecordedOp& op = Add(OpKind::FrameRect);
    op.rect = r;
    op.brush = brush;
    op.color = brush.color;
    op.deviceRect = LogicalToDevice(r);
}

void RecordingCanvas::DoDraw3dRect(const Rect& r, Color topLeft, Color bottomRight) {
    RecordedOp& op = Add(OpKind::Draw3dRect);
    op.rect = r;
    op.color = topLeft;
    op.color2 = bottomRight;
    op.deviceRect = LogicalToDevice(r);
}

void RecordingCanvas::DoInvertRect(const Rect& r) {
    RecordedOp& op = Add(OpKind::InvertRect);
    op.rect = r;
    op.deviceRect = LogicalToDevice(r);
}

void RecordingCanvas::DoTextOut(int x, int y, std::string_view bytes) {
    Size ext = DoGetTextExtent(bytes);
    TextMetrics tm = DoGetTextMetrics();
    RecordedOp& op = Add(OpKind::Text);
    Point pts[] = {{x, y}};
    SetPoints(op, pts);
    // Font height scaled to device pixels with its sign kept: height -12 at ScaleY 2 gives -24,
    // which ReplayOp selects on a target drawn in device units.
    op.deviceFontHeight = int(std::lround(GetFont().height * std::fabs(ScaleY())));
    op.text.assign(bytes);
    op.utf8 = DecodeCanvasText(bytes, GetFont().charSet);
    // The box starts at the reference point and moves with the alignment: Center shifts it half
    // the extent left, Right a whole extent; Baseline shifts it up by the ascent, Bottom by the
    // cell height. Example: x 100, extent 30, Center gives left 85, right 115.
    int left = x, top = y;
    switch (GetTextAlign() & TextAlign::HorizontalMask) {
    case TextAlign::Center: left = x - ext.cx / 2; break;
    case TextAlign::Right: left = x - ext.cx; break;
    default: break;
    }
    switch (GetTextAlign() & TextAlign::VerticalMask) {
    case TextAlign::Baseline: top = y - tm.ascent; break;
    case TextAlign::Bottom: top = y - tm.height; break;
    default: break;
    }
    op.rect = {left, top, left + ext.cx, top + ext.cy};
    op.deviceRect = LogicalToDevice(op.rect);
}

void RecordingCanvas::DoDrawBitmap(const Bitmap& bitmap, const Rect& dest, const Rect& src,
                                   std::optional<Color> transparent) {
    RecordedOp& op = Add(OpKind::Bitmap);
    op.rect = dest;
    op.src = src;
    op.sourceSize = {bitmap.Width(), bitmap.Height()};
    op.transparent = transparent;
    op.deviceRect = LogicalToDevice(dest);
    // Only the source rectangle is copied, so replay draws the whole copy.
    op.pixels = CopyPixels(bitmap, src);
}

void RecordingCanvas::DoBitBlt(const Rect& dest, Canvas& source, Point srcOrigin) {
    RecordedOp& op = Add(OpKind::BitBlt);
    Point pts[] = {srcOrigin};
    SetPoints(op, pts);
    op.rect = dest;
    op.sourceSize = {source.HorzRes(), source.VertRes()};
    op.deviceRect = LogicalToDevice(dest);
    // A source without a backing bitmap leaves src empty and pixels null; ReplayOp then draws
    // nothing for this op.
    if (const Bitmap* b = source.BackingBitmap()) {
        Point s = source.LogicalToDevice(srcOrigin);
        // The source rectangle is in the source's device pixels and as large as the destination on
        // this device, a one-to-one copy.
        op.src = {s.x, s.y, s.x + op.deviceRect.Width(), s.y + op.deviceRect.Height()};
        // The source is flushed before its bitmap is read.
        source.Flush();
        op.pixels = CopyPixels(*b, op.src);
    }
}

// --- replay -------------------------------------------------------------------

void RecordingCanvas::Replay(Canvas& target) const {
    // Each op is replayed with this canvas's device origin at the target's origin.
    for (const RecordedOp& op : ops_) ReplayOp(op, target);
}

void RecordingCanvas::ReplayOp(const RecordedOp& op, Canvas& target, Point deviceOrigin) {
    {
        CanvasStateScope scope(target);
        // Coordinates go over as they reached this canvas's device.
        target.SetMapMode(MapMode::Text);
        // A negative viewport origin shifts by deviceOrigin: with deviceOrigin (50,20), a recorded
        // device point (60,25) lands at (10,5) on the target.
        target.SetViewportOrg({-deviceOrigin.x, -deviceOrigin.y});
        target.SetWindowOrg({0, 0});
        target.SelectClipRect(op.clip);
        target.SetPen(op.pen);
        target.SetBrush(op.brush);
        target.SetTextColor(op.color);
        target.SetBkColor(op.bkColor);
        target.SetBkMode(op.bkMode);
        target.SetTextAlign(op.textAlign);
        target.SetRop2(op.rop2);
        target.SetPolyFillMode(op.fillMode);
        // Replay uses only the device coordinates; the logical ones serve ToString and tests.
        const std::vector<Point>& pts = op.devicePoints;
        switch (op.kind) {
        case OpKind::Line:
            target.MoveTo(pts[0]);
            target.LineTo(pts[1]);
            break;
        case OpKind::Polyline: target.Polyline(pts); break;
        case OpKind::Polygon: target.Polygon(pts); break;
        case OpKind::Rectangle: target.Rectangle(op.deviceRect); break;
        case OpKind::Ellipse: target.Ellipse(op.deviceRect); break;
        case OpKind::Arc: target.Arc(op.deviceRect, pts[0], pts[1]); break;
        case OpKind::FillRect: target.FillRect(op.deviceRect, op.brush); break;
        case OpKind::FillSolidRect: target.FillSolidRect(op.deviceRect, op.color); break;
        case OpKind::FrameRect: target.FrameRect(op.deviceRect, op.brush); break;
        case OpKind::Draw3dRect: target.Draw3dRect(op.deviceRect, op.color, op.color2); break;
        case OpKind::InvertRect: target.InvertRect(op.deviceRect); break;
        case OpKind::Text: {
            FontSpec f = op.font;
            f.height = op.deviceFontHeight;   // the height as it reached the device
            // When the target cannot select the font, the text is skipped.
            if (target.SelectFont(f))
                target.TextOut(pts[0].x, pts[0].y, op.text);
            break;
        }
        case OpKind::Bitmap:
        case OpKind::BitBlt:
            // Bitmap and BitBlt ops both draw the kept pixels, whole, into the device rectangle;
            // only Bitmap ops pass their transparent colour.
            if (op.pixels)
                target.DrawBitmap(*op.pixels, op.deviceRect, {0, 0, op.pixels->Width(), op.pixels->Height()},
                                  op.kind == OpKind::Bitmap ? op.transparent : std::nullopt);
            break;
        }
    }
}

}  // namespace qk
