// A canvas that draws nothing and records every drawing operation with the
// state it was drawn in (font, pen, brush, colours, alignment, clip) and its
// coordinates, for tests of drawing code. Text is measured either with fixed
// fake metrics (the default: the same on every machine) or with the real
// fonts through Pango.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/canvas/canvas.h"

namespace qk {

enum class OpKind {
    Line,           // points: from, to
    Polyline,       // points
    Polygon,        // points
    Rectangle,      // rect
    Ellipse,        // rect
    Arc,            // rect, points: start, end
    FillRect,       // rect, brush
    FillSolidRect,  // rect, color
    FrameRect,      // rect, brush
    Draw3dRect,     // rect, color (top and left), color2 (bottom and right)
    InvertRect,     // rect
    Text,           // points: reference point; text; rect: the text's cell box
    Bitmap,         // rect: destination; src; transparent
    BitBlt,         // rect: destination; points: source origin; sourceSize
};

struct RecordedOp {
    OpKind kind = OpKind::Line;
    std::vector<Point> points;   // logical
    Rect rect;                   // logical
    std::vector<Point> devicePoints;   // points on the device
    Rect deviceRect;             // rect (or the points' bounds) on the device
    int deviceFontHeight = 0;    // the font's height field in device pixels
    std::string text;            // the bytes drawn
    std::string utf8;            // the same text as characters (symbol bytes as U+F0xx)
    FontSpec font;
    Pen pen;
    Brush brush;
    Color color;                 // text colour for text, fill colour, or first colour
    Color color2;
    Color bkColor;
    BkMode bkMode = BkMode::Opaque;
    uint32_t textAlign = 0;
    Rop2 rop2 = Rop2::CopyPen;
    FillMode fillMode = FillMode::Alternate;
    Rect clip;                   // device clip in force
    Rect src;                    // bitmap source rectangle
    Size sourceSize;             // bitmap or blitted canvas size
    std::optional<Color> transparent;
    // The pixels drawn (the source rectangle of a bitmap, the copied part of a
    // memory canvas), kept for replay; null when the source has no pixels.
    std::shared_ptr<const Bitmap> pixels;

    std::string ToString() const;
};

// Metrics of the fake measurement, as fractions of the em height: each byte
// of a single-byte character is charWidth wide, a double-byte character twice
// that; ascent and descent give the cell. The symbol-character-set defaults
// follow the music fonts' cell (1.6 em).
struct FakeFontMetrics {
    double charWidth = 0.5;
    double ascent = 0.8;
    double descent = 0.2;
    double symbolCharWidth = 0.5;
    double symbolAscent = 0.455;
    double symbolDescent = 1.145;
};

class RecordingCanvas : public Canvas {
public:
    enum class Metrics { Fake, Real };

    explicit RecordingCanvas(const DeviceInfo& device = DeviceInfo{96, 96, 1024, 768, false},
                             Metrics metrics = Metrics::Fake);
    ~RecordingCanvas() override;

    const std::vector<RecordedOp>& Ops() const { return ops_; }
    std::vector<const RecordedOp*> OpsOf(OpKind kind) const;
    std::vector<const RecordedOp*> Texts() const { return OpsOf(OpKind::Text); }
    void Clear() { ops_.clear(); }
    // One line per operation.
    std::string Dump() const;

    // Draws the recorded operations again on another canvas (bitmaps with
    // the pixels kept when they were drawn).
    void Replay(Canvas& target) const;
    // Draws one recorded operation on another canvas, the point deviceOrigin
    // of this canvas's device at the target's origin.
    static void ReplayOp(const RecordedOp& op, Canvas& target, Point deviceOrigin = {0, 0});

    // Fake metrics in use (Metrics::Fake).
    void SetFakeMetrics(const FakeFontMetrics& m) { fake_ = m; }
    const FakeFontMetrics& FakeMetrics() const { return fake_; }
    // Faces that cannot be made in the symbol character set (Metrics::Fake;
    // the real metrics ask fontconfig).
    void SetMissingFaces(std::set<std::string> faces) { missing_ = std::move(faces); }

    std::unique_ptr<Canvas> CreateCompatible(int width, int height) override;

protected:
    bool DoSelectFont(const FontSpec& font) override;
    bool DoCanMakeFont(const FontSpec& font) override;
    void DoLine(Point from, Point to) override;
    void DoPolyline(std::span<const Point> points) override;
    void DoPolygon(std::span<const Point> points) override;
    void DoRectangle(const Rect& r) override;
    void DoEllipse(const Rect& r) override;
    void DoArc(const Rect& r, Point start, Point end) override;
    void DoFillRect(const Rect& r, const Brush& brush) override;
    void DoFillSolidRect(const Rect& r, Color c) override;
    void DoFrameRect(const Rect& r, const Brush& brush) override;
    void DoDraw3dRect(const Rect& r, Color topLeft, Color bottomRight) override;
    void DoInvertRect(const Rect& r) override;
    void DoTextOut(int x, int y, std::string_view bytes) override;
    Size DoGetTextExtent(std::string_view bytes) override;
    TextMetrics DoGetTextMetrics() override;
    void DoDrawBitmap(const Bitmap& bitmap, const Rect& dest, const Rect& src,
                      std::optional<Color> transparent) override;
    void DoBitBlt(const Rect& dest, Canvas& source, Point srcOrigin) override;

private:
    RecordedOp& Add(OpKind kind);
    void SetPoints(RecordedOp& op, std::span<const Point> pts) const;
    // Device-pixel measurements of the current font.
    double EmPx() const;
    double DeviceWidth(std::string_view bytes);
    void DeviceCell(int& ascent, int& descent);

    Metrics metrics_;
    FakeFontMetrics fake_;
    std::set<std::string> missing_;
    std::vector<RecordedOp> ops_;
};

std::string ToString(OpKind kind);

}  // namespace qk
