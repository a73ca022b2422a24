/*
 * Turns a recording of drawing calls into a list of operations, replays that list scaled into any
 * rectangle, and serializes it. FromRecording keeps only the kinds Kept accepts and strips the
 * points, text and font a kind does not use, so its output has the shape Load demands. Store
 * writes a fixed header for each operation, then its points and, for text only, its string and
 * font. Load reads the same order, checks each value's range and throws FormatError at the first
 * bad one. ToBytes and FromBytes wrap the pair, and FromBytes also refuses trailing bytes.
 */
#include "platform/embed/presentation.h"

#include <cmath>

#include "platform/archive.h"

namespace qk {

namespace {

// The largest picture a stored presentation may claim, in device pixels.
constexpr int kMaxSide = 1 << 16;
// Smallest stored operation: kind, modes, colours, pen, brush, rect, counts.
constexpr std::size_t kMinOpBytes = 48;

// The kinds a presentation keeps: FromRecording drops every other recorded kind and Load rejects
// one, so Draw only meets these.
bool Kept(OpKind kind) {
    switch (kind) {
    case OpKind::Line:
    case OpKind::Polyline:
    case OpKind::Polygon:
    case OpKind::Rectangle:
    case OpKind::Ellipse:
    case OpKind::Arc:
    case OpKind::FillRect:
    case OpKind::FillSolidRect:
    case OpKind::FrameRect:
    case OpKind::Draw3dRect:
    case OpKind::Text:
        return true;
    default:
        return false;
    }
}

// How many points an operation of the kind carries (-1: any number, at least 2).
int PointsOf(OpKind kind) {
    switch (kind) {
    case OpKind::Line:
    case OpKind::Arc:
        return 2;
    case OpKind::Polyline:
    case OpKind::Polygon:
        return -1;
    case OpKind::Text:
        return 1;
    // Every other kept kind draws from its rectangle alone.
    default:
        return 0;
    }
}

void WriteColor(ArchiveWriter& out, Color c) { out.WriteU32(c.ToColorref()); }

Color ReadColor(ArchiveReader& in) {
    const uint32_t v = in.ReadU32();
    // A stored colour must fit in the low 24 bits; any bit set in the top byte is refused.
    if ((v >> 24) != 0) throw FormatError("a presentation colour is out of range");
    return Color::FromColorref(v);
}

int ReadCoordinate(ArchiveReader& in) {
    const int32_t v = in.ReadI32();
    // Coordinates must lie within -65536..65536, the same bound the picture's size has.
    if (v < -kMaxSide || v > kMaxSide) throw FormatError("a presentation coordinate is out of range");
    return v;
}

bool ReadFlag(ArchiveReader& in) {
    const uint8_t v = in.ReadU8();
    if (v > 1) throw FormatError("a presentation font flag is out of range");
    return v != 0;
}

template <typename E>
E ReadEnum(ArchiveReader& in, int last, const char* what) {
    const uint8_t v = in.ReadU8();
    // Accepts any byte from 0 up to last, the value the caller passes as the highest allowed.
    if (v > last) throw FormatError(std::string("a presentation ") + what + " is out of range");
    return static_cast<E>(v);
}

}  // namespace

Presentation Presentation::FromRecording(const RecordingCanvas& recording, Size size) {
    Presentation p;
    p.size_ = size;
    for (const RecordedOp& op : recording.Ops()) {
        if (!Kept(op.kind)) continue;
        PresentationOp o;
        o.kind = op.kind;
        o.points = op.devicePoints;
        o.rect = op.deviceRect;
        o.text = op.text;
        o.font = op.font;
        // The device font height replaces the logical one, so the font is in the same device
        // pixels as the points and rect.
        o.font.height = op.deviceFontHeight;
        o.pen = op.pen;
        o.brush = op.brush;
        o.color = op.color;
        o.color2 = op.color2;
        o.bkColor = op.bkColor;
        o.bkMode = op.bkMode;
        o.textAlign = op.textAlign;
        // Rectangle kinds keep no points, which Load needs: it demands exactly PointsOf points for
        // them.
        if (PointsOf(o.kind) == 0) o.points.clear();
        // Clearing unused fields makes a presentation read back from Store compare equal to the
        // one stored, since Store writes no text or font for other kinds and Load leaves them
        // default.
        if (o.kind != OpKind::Text) {
            // Only text keeps its font and bytes.
            o.text.clear();
            o.font = FontSpec{};
        }
        p.ops_.push_back(std::move(o));
    }
    return p;
}

void Presentation::Draw(Canvas& canvas, const Rect& dest) const {
    // Nothing is drawn for an empty list, a zero or negative size, which would divide by zero
    // below, or an empty destination.
    if (ops_.empty() || size_.cx <= 0 || size_.cy <= 0 || dest.IsEmpty()) return;
    // Each axis scales on its own: a 200 by 100 picture in a 400 by 50 rectangle gives sx = 2 and
    // sy = 0.5, so the point (50, 40) lands at dest.left + 100, dest.top + 20.
    const double sx = double(dest.Width()) / size_.cx;
    const double sy = double(dest.Height()) / size_.cy;
    auto X = [&](int x) { return dest.left + int(std::lround(x * sx)); };
    auto Y = [&](int y) { return dest.top + int(std::lround(y * sy)); };
    auto P = [&](Point p) { return Point{X(p.x), Y(p.y)}; };
    auto R = [&](const Rect& r) { return Rect{X(r.left), Y(r.top), X(r.right), Y(r.bottom)}; };

    CanvasStateScope state(canvas);
    ClipScope clip(canvas, dest);
    for (const PresentationOp& op : ops_) {
        Pen pen = op.pen;
        // Widths 0 and 1 stay as they are; wider pens scale by the smaller factor and never drop
        // below 1, e.g. width 4 at sx = 2, sy = 0.5 becomes lround(4 * 0.5) = 2.
        if (pen.width > 1) pen.width = std::max(1, int(std::lround(pen.width * std::min(sx, sy))));
        canvas.SetPen(pen);
        canvas.SetBrush(op.brush);
        canvas.SetTextColor(op.color);
        canvas.SetBkColor(op.bkColor);
        canvas.SetBkMode(op.bkMode);
        canvas.SetTextAlign(op.textAlign);
        std::vector<Point> pts;
        pts.reserve(op.points.size());
        for (Point p : op.points) pts.push_back(P(p));
        switch (op.kind) {
        case OpKind::Line:
            // pts[0] and pts[1] rest on Load's point counts: two for Line and Arc, one for Text.
            canvas.MoveTo(pts[0]);
            canvas.LineTo(pts[1]);
            break;
        case OpKind::Polyline: canvas.Polyline(pts); break;
        case OpKind::Polygon: canvas.Polygon(pts); break;
        case OpKind::Rectangle: canvas.Rectangle(R(op.rect)); break;
        case OpKind::Ellipse: canvas.Ellipse(R(op.rect)); break;
        case OpKind::Arc: canvas.Arc(R(op.rect), pts[0], pts[1]); break;
        case OpKind::FillRect: canvas.FillRect(R(op.rect), op.brush); break;
        case OpKind::FillSolidRect: canvas.FillSolidRect(R(op.rect), op.color); break;
        case OpKind::FrameRect: canvas.FrameRect(R(op.rect), op.brush); break;
        case OpKind::Draw3dRect: canvas.Draw3dRect(R(op.rect), op.color, op.color2); break;
        case OpKind::Text: {
            FontSpec f = op.font;
            // Height scales by sy and width by sx; a height that rounds to 0 is set to 1 or -1
            // with the stored sign, e.g. -3 at sy = 0.1 rounds to 0 and becomes -1.
            f.height = int(std::lround(f.height * sy));
            if (f.height == 0) f.height = op.font.height < 0 ? -1 : 1;
            f.width = int(std::lround(f.width * sx));
            // The text is drawn only if the canvas accepts the font.
            if (canvas.SelectFont(f)) canvas.TextOut(pts[0].x, pts[0].y, op.text);
            break;
        }
        default: break;
        }
    }
}

void Presentation::Store(ArchiveWriter& out) const {
    out.WriteI32(size_.cx);
    out.WriteI32(size_.cy);
    out.WriteU32(static_cast<uint32_t>(ops_.size()));
    for (const PresentationOp& op : ops_) {
        out.WriteU8(static_cast<uint8_t>(op.kind));
        out.WriteU8(static_cast<uint8_t>(op.bkMode));
        out.WriteU32(op.textAlign);
        WriteColor(out, op.color);
        WriteColor(out, op.color2);
        WriteColor(out, op.bkColor);
        out.WriteU8(static_cast<uint8_t>(op.pen.style));
        out.WriteI32(op.pen.width);
        WriteColor(out, op.pen.color);
        out.WriteU8(static_cast<uint8_t>(op.brush.style));
        out.WriteU8(static_cast<uint8_t>(op.brush.hatch));
        WriteColor(out, op.brush.color);
        out.WriteI32(op.rect.left);
        out.WriteI32(op.rect.top);
        out.WriteI32(op.rect.right);
        out.WriteI32(op.rect.bottom);
        out.WriteU32(static_cast<uint32_t>(op.points.size()));
        for (Point p : op.points) {
            out.WriteI32(p.x);
            out.WriteI32(p.y);
        }
        if (op.kind == OpKind::Text) {
            out.WriteString(op.text);
            out.WriteString(op.font.face);
            out.WriteI32(op.font.height);
            out.WriteI32(op.font.width);
            out.WriteI32(op.font.escapement);
            out.WriteI32(op.font.weight);
            out.WriteU8(op.font.italic);
            out.WriteU8(op.font.underline);
            out.WriteU8(op.font.strikeOut);
            out.WriteU8(static_cast<uint8_t>(op.font.charSet));
        }
    }
}

Presentation Presentation::Load(ArchiveReader& in) {
    Presentation p;
    p.size_.cx = in.ReadI32();
    p.size_.cy = in.ReadI32();
    // A zero size is accepted here; Draw then draws nothing.
    if (p.size_.cx < 0 || p.size_.cy < 0 || p.size_.cx > kMaxSide || p.size_.cy > kMaxSide)
        throw FormatError("the presentation's size is out of range");
    const uint32_t count = in.ReadU32();
    // The count is weighed against the remaining bytes at kMinOpBytes per operation before reserve
    // sizes the vector.
    in.CheckCount(count, kMinOpBytes, "presentation operations");
    p.ops_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        PresentationOp op;
        op.kind = static_cast<OpKind>(in.ReadU8());
        // The kind byte is cast first and then checked by Kept, so any value outside the kept
        // kinds is refused.
        if (!Kept(op.kind)) throw FormatError("a presentation operation of an unknown kind");
        const uint8_t bk = in.ReadU8();
        if (bk != uint8_t(BkMode::Transparent) && bk != uint8_t(BkMode::Opaque))
            throw FormatError("a presentation background mode is out of range");
        op.bkMode = static_cast<BkMode>(bk);
        op.textAlign = in.ReadU32();
        // Only bits inside the horizontal and vertical alignment masks may be set.
        if (op.textAlign & ~(TextAlign::HorizontalMask | TextAlign::VerticalMask))
            throw FormatError("a presentation text alignment is out of range");
        op.color = ReadColor(in);
        op.color2 = ReadColor(in);
        op.bkColor = ReadColor(in);
        op.pen.style = ReadEnum<PenStyle>(in, int(PenStyle::Null), "pen style");
        op.pen.width = in.ReadI32();
        if (op.pen.width < 0 || op.pen.width > 1000) throw FormatError("a presentation pen width is out of range");
        op.pen.color = ReadColor(in);
        op.brush.style = ReadEnum<BrushStyle>(in, int(BrushStyle::Null), "brush style");
        op.brush.hatch = ReadEnum<HatchStyle>(in, int(HatchStyle::DiagonalCross), "hatch style");
        op.brush.color = ReadColor(in);
        op.rect.left = ReadCoordinate(in);
        op.rect.top = ReadCoordinate(in);
        op.rect.right = ReadCoordinate(in);
        op.rect.bottom = ReadCoordinate(in);
        const uint32_t n = in.ReadU32();
        const int want = PointsOf(op.kind);
        // Fixed-count kinds need exactly PointsOf points (Line and Arc 2, Text 1, rectangle kinds
        // 0); Polyline and Polygon need at least 2.
        if ((want >= 0 && n != uint32_t(want)) || (want < 0 && n < 2))
            throw FormatError("a presentation operation has the wrong number of points");
        // Each point takes 8 bytes, two 32-bit coordinates.
        in.CheckCount(n, 8, "presentation points");
        op.points.resize(n);
        for (Point& pt : op.points) {
            pt.x = ReadCoordinate(in);
            pt.y = ReadCoordinate(in);
        }
        if (op.kind == OpKind::Text) {
            op.text = in.ReadString();
            op.font.face = in.ReadString();
            if (op.font.face.size() > 31) throw FormatError("a presentation font name is too long");
            op.font.height = in.ReadI32();
            op.font.width = in.ReadI32();
            op.font.escapement = in.ReadI32();
            op.font.weight = in.ReadI32();
            // Height may be negative, but width and weight may not.
            if (op.font.height < -kMaxSide || op.font.height > kMaxSide || op.font.width < 0 ||
                op.font.width > kMaxSide || op.font.weight < 0 || op.font.weight > 1000 ||
                op.font.escapement < -3600 || op.font.escapement > 3600)
                throw FormatError("a presentation font is out of range");
            op.font.italic = ReadFlag(in);
            op.font.underline = ReadFlag(in);
            op.font.strikeOut = ReadFlag(in);
            op.font.charSet = static_cast<CharSet>(in.ReadU8());
        }
        p.ops_.push_back(std::move(op));
    }
    return p;
}

std::vector<uint8_t> Presentation::ToBytes() const {
    ArchiveWriter out;
    Store(out);
    return out.TakeBytes();
}

Presentation Presentation::FromBytes(const std::vector<uint8_t>& bytes) {
    ArchiveReader in(bytes);
    Presentation p = Load(in);
    // Trailing bytes mean the block held more than one presentation, so they are refused rather
    // than ignored.
    if (!in.AtEnd()) throw FormatError("bytes follow the presentation");
    return p;
}

}  // namespace qk
