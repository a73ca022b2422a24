// The drawing layer: a device context in the manner that the suite's drawing
// code expects (pens, brushes, fonts chosen by face, height, weight and
// character set, aligned text, lines, shapes, bitmaps, clipping, logical to
// device mapping), with a Cairo + Pango implementation (screen, printer, PNG,
// PDF; cairocanvas.h) and a recording implementation for tests
// (recordingcanvas.h).
//
// Coordinates are integer logical units. Unless the mapping is changed they are
// device pixels (the mapping mode "text"): x grows to the right, y downwards.
//
// Texts are 8-bit byte strings. How the bytes are read depends on the character
// set of the selected font: in the symbol character set byte b is the glyph at
// U+F000 + b of the font, and no other font stands in for a missing glyph (the
// two music fonts are used this way); in the Chinese character sets the bytes
// are GBK or Big5; in any other character set they are in the active code page
// (qk::CodePage::Active()). A text is always one line: control characters are
// not drawn and line feeds do not break it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas/geometry.h"

namespace qk {

class Bitmap;

// Character sets of a font, with the values stored in LOGFONT records.
enum class CharSet : uint8_t {
    Ansi = 0,
    Default = 1,
    Symbol = 2,
    ShiftJis = 128,
    Hangul = 129,
    Gb2312 = 134,
    ChineseBig5 = 136,
    Oem = 255,
};

// A font request, field for field as a LOGFONT keeps it.
struct FontSpec {
    std::string face;       // face name, ASCII or bytes of the active code page
    int height = 0;         // < 0: character (em) height, > 0: cell height, 0: a default size
    int width = 0;          // average character width; 0 keeps the natural width
    int escapement = 0;     // direction of the text in tenths of a degree, counter-clockwise
    int weight = 400;       // 100..900, 400 normal, 700 bold
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    CharSet charSet = CharSet::Default;

    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

enum class PenStyle { Solid, Dash, Dot, DashDot, DashDotDot, Null };

// A pen: width in logical units; 0 and 1 draw one device pixel wide.
struct Pen {
    PenStyle style = PenStyle::Solid;
    int width = 1;
    Color color = kBlack;

    static Pen Solid(Color c, int w = 1) { return {PenStyle::Solid, w, c}; }
    static Pen Null() { return {PenStyle::Null, 0, kBlack}; }
    friend bool operator==(const Pen&, const Pen&) = default;
};

enum class BrushStyle { Solid, Hatched, Null };
enum class HatchStyle { Horizontal, Vertical, ForwardDiagonal, BackwardDiagonal, Cross, DiagonalCross };

struct Brush {
    BrushStyle style = BrushStyle::Solid;
    Color color = kWhite;
    HatchStyle hatch = HatchStyle::Horizontal;

    static Brush Solid(Color c) { return {BrushStyle::Solid, c, HatchStyle::Horizontal}; }
    static Brush Hatched(HatchStyle h, Color c) { return {BrushStyle::Hatched, c, h}; }
    static Brush Null() { return {BrushStyle::Null, kWhite, HatchStyle::Horizontal}; }
    friend bool operator==(const Brush&, const Brush&) = default;
};

// Text alignment flags (the values of the Windows TA_* flags): one horizontal
// and one vertical flag combined. "Top" is the top of the text cell (ascent
// above the baseline), "bottom" its bottom (descent below the baseline).
namespace TextAlign {
inline constexpr uint32_t Left = 0;
inline constexpr uint32_t Right = 2;
inline constexpr uint32_t Center = 6;
inline constexpr uint32_t Top = 0;
inline constexpr uint32_t Bottom = 8;
inline constexpr uint32_t Baseline = 24;
inline constexpr uint32_t HorizontalMask = 6;
inline constexpr uint32_t VerticalMask = 24;
}  // namespace TextAlign

enum class BkMode { Transparent = 1, Opaque = 2 };

// How pens and brushes combine with what is drawn already: normal painting,
// inverting the pixels under the shape, or exclusive-or with the pen colour.
// Drawing the same shape twice with Not (or XorPen) restores the pixels.
enum class Rop2 { CopyPen, Not, XorPen };

enum class FillMode { Alternate, Winding };

// "Text": one logical unit is one device pixel. "Anisotropic": the window and
// viewport extents scale each axis.
enum class MapMode { Text, Anisotropic };

// Metrics of the selected font in logical units.
struct TextMetrics {
    int height = 0;            // ascent + descent
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;   // height - em height
    int externalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
};

// What a drawing surface is: resolution, size in device pixels, kind.
struct DeviceInfo {
    int dpiX = 96;
    int dpiY = 96;
    int width = 0;              // device pixels
    int height = 0;
    bool printer = false;
};

class Canvas {
public:
    explicit Canvas(const DeviceInfo& device);
    virtual ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // --- Device -------------------------------------------------------------
    int LogPixelsX() const { return device_.dpiX; }
    int LogPixelsY() const { return device_.dpiY; }
    int HorzRes() const { return device_.width; }   // device pixels
    int VertRes() const { return device_.height; }
    bool IsPrinter() const { return device_.printer; }
    const DeviceInfo& Device() const { return device_; }

    // --- Mapping: device = (logical - window origin) x viewport extent /
    //     window extent + viewport origin (extents count only when anisotropic).
    MapMode SetMapMode(MapMode mode);
    MapMode GetMapMode() const { return state_.mapMode; }
    Point SetViewportOrg(Point p);            // returns the previous one
    Point GetViewportOrg() const { return state_.viewportOrg; }
    Point OffsetViewportOrg(int dx, int dy);
    Point SetWindowOrg(Point p);
    Point GetWindowOrg() const { return state_.windowOrg; }
    Size SetWindowExt(Size s);
    Size GetWindowExt() const { return state_.windowExt; }
    Size SetViewportExt(Size s);
    Size GetViewportExt() const { return state_.viewportExt; }
    Point LogicalToDevice(Point p) const;
    Point DeviceToLogical(Point p) const;
    Rect LogicalToDevice(const Rect& r) const;     // normalized
    Rect DeviceToLogical(const Rect& r) const;     // normalized
    double ScaleX() const;                          // device pixels per logical unit
    double ScaleY() const;

    // --- State --------------------------------------------------------------
    // Save returns the new depth; Restore(-1) goes back one level, Restore(n)
    // to the state saved at depth n (pen, brush, font, colours, modes,
    // mapping and clip).
    int Save();
    bool Restore(int depth = -1);

    Pen SetPen(const Pen& pen);                      // returns the previous one
    const Pen& GetPen() const { return state_.pen; }
    Brush SetBrush(const Brush& brush);
    const Brush& GetBrush() const { return state_.brush; }
    // Selects a font. Returns false, leaving the current font selected, when
    // the font cannot be made: a symbol-character-set face that is not
    // installed (no other face stands in for it).
    bool SelectFont(const FontSpec& font);
    const FontSpec& GetFont() const { return state_.font; }
    // Whether SelectFont would accept the font.
    bool CanMakeFont(const FontSpec& font);

    Color SetTextColor(Color c);
    Color GetTextColor() const { return state_.textColor; }
    Color SetBkColor(Color c);
    Color GetBkColor() const { return state_.bkColor; }
    BkMode SetBkMode(BkMode m);
    BkMode GetBkMode() const { return state_.bkMode; }
    uint32_t SetTextAlign(uint32_t flags);
    uint32_t GetTextAlign() const { return state_.textAlign; }
    Rop2 SetRop2(Rop2 rop);
    Rop2 GetRop2() const { return state_.rop2; }
    FillMode SetPolyFillMode(FillMode m);
    FillMode GetPolyFillMode() const { return state_.fillMode; }

    // --- Clipping -----------------------------------------------------------
    // Clip scopes nest: PushClipRect intersects the current clip with the
    // rectangle, PopClip goes back to the clip before it. SelectClipRect
    // replaces the current scope's clip with the rectangle (within the
    // device), ResetClip with the whole device. Rectangles are logical.
    void PushClipRect(const Rect& r);
    void PopClip();
    int ClipDepth() const { return int(state_.clip.size()) - 1; }
    void SelectClipRect(const Rect& r);
    void ResetClip();
    Rect GetClipBox() const;                     // logical
    Rect GetDeviceClip() const { return state_.clip.back(); }
    bool RectVisible(const Rect& r) const;

    // --- Lines and shapes (current pen outlines, current brush fills) ---------
    void MoveTo(int x, int y);
    void MoveTo(Point p) { MoveTo(p.x, p.y); }
    // A line from the current position to (x, y), excluding that end point.
    void LineTo(int x, int y);
    void LineTo(Point p) { LineTo(p.x, p.y); }
    Point GetCurrentPosition() const { return state_.current; }
    void Polyline(std::span<const Point> points);
    void Polygon(std::span<const Point> points);
    // Outline and fill of the rectangle; right and bottom are excluded.
    void Rectangle(const Rect& r);
    void Ellipse(const Rect& r);
    // An elliptic arc inside the rectangle, counter-clockwise from the ray
    // through start to the ray through end (equal rays: the whole ellipse).
    void Arc(const Rect& r, Point start, Point end);
    void FillRect(const Rect& r, const Brush& brush);
    void FillSolidRect(const Rect& r, Color c);
    // A one-unit frame drawn with the brush.
    void FrameRect(const Rect& r, const Brush& brush);
    // A raised or sunken edge: top and left in one colour, bottom and right in
    // the other, one unit wide inside the rectangle.
    void Draw3dRect(const Rect& r, Color topLeft, Color bottomRight);
    // Inverts every pixel of the rectangle.
    void InvertRect(const Rect& r);

    // --- Text ---------------------------------------------------------------
    // Draws the bytes at (x, y) by the text alignment, in the text colour,
    // over a background of the background colour when the mode is opaque.
    void TextOut(int x, int y, std::string_view bytes);
    // Width and height (the font's cell height) of the bytes as one line.
    Size GetTextExtent(std::string_view bytes);
    TextMetrics GetTextMetrics();

    // --- Bitmaps ------------------------------------------------------------
    // Draws the source rectangle of the bitmap (pixels) into the destination
    // rectangle (logical), stretched when the sizes differ; pixels of the
    // transparent colour are left out.
    void DrawBitmap(const Bitmap& bitmap, const Rect& dest, const Rect& src,
                    std::optional<Color> transparent = std::nullopt);
    void DrawBitmap(const Bitmap& bitmap, int x, int y, std::optional<Color> transparent = std::nullopt);
    // A canvas of the same kind drawing into memory of width x height device
    // pixels (a back buffer), with this canvas's resolution.
    virtual std::unique_ptr<Canvas> CreateCompatible(int width, int height) = 0;
    // Copies the source canvas's pixels from srcOrigin (its logical units) into
    // the destination rectangle (logical). The source must be a memory canvas
    // (CreateCompatible, or a canvas on a Bitmap).
    void BitBlt(const Rect& dest, Canvas& source, Point srcOrigin);
    // The pixels of a memory canvas, or null.
    virtual const Bitmap* BackingBitmap() const { return nullptr; }

    // Makes everything drawn so far visible in the target.
    virtual void Flush() {}

protected:
    struct State {
        Pen pen;
        Brush brush;
        FontSpec font;
        Color textColor = kBlack;
        Color bkColor = kWhite;
        BkMode bkMode = BkMode::Opaque;
        uint32_t textAlign = 0;
        Rop2 rop2 = Rop2::CopyPen;
        FillMode fillMode = FillMode::Alternate;
        MapMode mapMode = MapMode::Text;
        Point viewportOrg;
        Point windowOrg;
        Size windowExt{1, 1};
        Size viewportExt{1, 1};
        Point current;
        std::vector<Rect> clip;   // device rectangles; [0] is the device
    };

    const State& CurrentState() const { return state_; }
    Rect DeviceBounds() const { return {0, 0, device_.width, device_.height}; }
    // Logical to device as doubles (for the Cairo back end).
    void ToDevice(double x, double y, double& dx, double& dy) const;
    // The em height in device pixels that a font request asks for, or a
    // negative value for a cell-height request (to be resolved by metrics).
    double RequestedDevicePixels(const FontSpec& font) const;

    // Hooks of the implementations; the state above is already current.
    virtual bool DoSelectFont(const FontSpec& font) = 0;
    virtual bool DoCanMakeFont(const FontSpec& font) = 0;
    virtual void DoClipChanged() {}
    virtual void DoLine(Point from, Point to) = 0;
    virtual void DoPolyline(std::span<const Point> points) = 0;
    virtual void DoPolygon(std::span<const Point> points) = 0;
    virtual void DoRectangle(const Rect& r) = 0;
    virtual void DoEllipse(const Rect& r) = 0;
    virtual void DoArc(const Rect& r, Point start, Point end) = 0;
    virtual void DoFillRect(const Rect& r, const Brush& brush) = 0;
    virtual void DoFrameRect(const Rect& r, const Brush& brush);
    virtual void DoFillSolidRect(const Rect& r, Color c);
    virtual void DoDraw3dRect(const Rect& r, Color topLeft, Color bottomRight);
    virtual void DoInvertRect(const Rect& r) = 0;
    virtual void DoTextOut(int x, int y, std::string_view bytes) = 0;
    virtual Size DoGetTextExtent(std::string_view bytes) = 0;
    virtual TextMetrics DoGetTextMetrics() = 0;
    virtual void DoDrawBitmap(const Bitmap& bitmap, const Rect& dest, const Rect& src,
                              std::optional<Color> transparent) = 0;
    virtual void DoBitBlt(const Rect& dest, Canvas& source, Point srcOrigin) = 0;

private:
    void ClipChanged();

    DeviceInfo device_;
    State state_;
    std::vector<State> saved_;
};

// Selects a font, pen, brush or colours for a scope and puts the previous ones
// back at its end (state saved with Save/Restore).
class CanvasStateScope {
public:
    explicit CanvasStateScope(Canvas& c) : canvas_(c), depth_(c.Save()) {}
    ~CanvasStateScope() { canvas_.Restore(depth_); }
    CanvasStateScope(const CanvasStateScope&) = delete;
    CanvasStateScope& operator=(const CanvasStateScope&) = delete;

private:
    Canvas& canvas_;
    int depth_;
};

// A clip scope: intersects the clip with a rectangle until the end of the scope.
class ClipScope {
public:
    ClipScope(Canvas& c, const Rect& r) : canvas_(c) { c.PushClipRect(r); }
    ~ClipScope() { canvas_.PopClip(); }
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

private:
    Canvas& canvas_;
};

std::string ToString(CharSet cs);
std::string ToString(const FontSpec& f);
std::string ToString(const Pen& p);
std::string ToString(const Brush& b);

}  // namespace qk
