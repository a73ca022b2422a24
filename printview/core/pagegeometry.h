// The page geometry of the print-layout view, without a display: where the
// margin box, the score rectangle, the page objects and the page number stand
// on a page of a given device, and how the lengths the user sets (millimetres,
// kept by the document) follow a dragged rectangle or a dragged ruler margin.
//
// Pixels per millimetre are taken per axis: x lengths use the device's
// horizontal resolution, y lengths its vertical one. Device rectangles are
// rounded after the multiplication.
#pragma once

#include <string>
#include <vector>

#include "platform/canvas/canvas.h"
#include "platform/canvas/geometry.h"
#include "viewframe/core/docdata.h"

namespace orvedal {

inline constexpr double kMmPerInch = 25.4;
// No score inset is ever kept below this (millimetres).
inline constexpr double kMinInsetMm = 0.25;
// The score rectangle never becomes narrower or lower than this through the
// margins (millimetres): the margin box keeps the score's insets and this.
inline constexpr double kMinScoreMm = 30.0;

// A page of a device: its printable area in device pixels and the device's
// resolution.
struct PageDevice {
    int width = 0;
    int height = 0;
    int dpiX = 96;
    int dpiY = 96;

    double PxPerMmX() const { return dpiX * qk::kInchesPerMm; }
    double PxPerMmY() const { return dpiY * qk::kInchesPerMm; }
    double WidthMm() const { return width / PxPerMmX(); }
    double HeightMm() const { return height / PxPerMmY(); }
};

// A4 in millimetres, and the page the view opens on when no printer is there.
inline constexpr double kA4WidthMm = 210.0;
inline constexpr double kA4HeightMm = 297.0;
inline constexpr int kNoPrinterDpi = 600;
PageDevice A4Page(int dpi = kNoPrinterDpi);

// The page as the screen shows it: the printer's printable area scaled from
// its resolution to the screen's (integer division, per axis).
PageDevice ScreenPage(const PageDevice& printer, int screenDpiX, int screenDpiY);

// How a page object is placed: its rectangle in millimetres (from the
// printable area's top-left corner when free; its width and height otherwise)
// and its alignment (0 free, 1 left, 2 centred, 3 right: moved down by the
// top margin and put against the left margin, between the margins, or
// against the right margin).
struct ItemPlace {
    double left = 0, top = 0, right = 0, bottom = 0;
    int alignment = 0;
};

// The objects placed on the pages (the document holds them), in drawing order.
class PageItems {
public:
    virtual ~PageItems() = default;
    virtual size_t Count() const = 0;
    virtual ItemPlace GetPlace(size_t i) const = 0;
    virtual void SetPlace(size_t i, const ItemPlace& place) = 0;
    // The page the object shows on (-1: every page) and its layer (0: behind
    // the score).
    virtual int Page(size_t i) const = 0;
    virtual int Layer(size_t i) const = 0;
    // Draws the object into its device rectangle.
    virtual void Draw(size_t i, qk::Canvas& dc, const qk::Rect& r) = 0;
};

// The page number's settings (the document's page-number text style).
struct PageNumberStyle {
    int position = 0;   // 0 not shown, 1 at the top, any other value at the bottom
    int placement = 0;  // 0 left, 1 centred, any other value right
};

// How far the margins may go on a page: the margin box keeps room for the
// score's insets and a score rectangle of at least kMinScoreMm each way.
struct MarginLimits {
    double width = 0, height = 0;  // the page (millimetres)
    double boxWidth = 0, boxHeight = 0;  // the least margin box
    // The most the left (right) margin may be beside the other one, and the
    // top (bottom) beside the bottom (top); never below 0.
    double Horizontal(double other) const;
    double Vertical(double other) const;
};

class PageGeometry {
public:
    explicit PageGeometry(qk::PageLayout& layout) : layout_(layout) {}

    qk::PageLayout& Layout() { return layout_; }
    const qk::PageLayout& Layout() const { return layout_; }

    // The box inside the margins.
    qk::Rect MarginBox(const PageDevice& page) const;
    // How far the margins may go on a page (the ruler and the page side
    // dialog keep to the same).
    MarginLimits Limits(const PageDevice& page) const;
    // The score rectangle of a page (page 0 uses the first page's top inset,
    // every other page the following pages' one).
    qk::Rect ScoreRect(const PageDevice& page, int pageIndex) const;
    // Takes a score rectangle the user dragged on a page: the insets become
    // what the rectangle leaves inside the margins (the top one of the kind of
    // page shown), none below kMinInsetMm.
    void SetScoreRect(const PageDevice& page, const qk::Rect& rect, int pageIndex);

    // A page object's device rectangle.
    qk::Rect ItemRect(const PageDevice& page, const ItemPlace& item) const;
    // The millimetre rectangle of a free object whose device rectangle is r.
    ItemPlace FreePlace(const PageDevice& page, const qk::Rect& r) const;

    // Where the page number's text (of the given extent) starts.
    qk::Point PageNumberOrigin(const PageDevice& page, const PageNumberStyle& style, qk::Size text) const;

    // Sets the left (top) margin; free objects move by the change so that they
    // keep their place against the margin (aligned objects follow the margin
    // by their alignment already). Returns the change in millimetres.
    double SetPageLeft(double mm, PageItems* items);
    double SetPageTop(double mm, PageItems* items);

private:
    qk::PageLayout& layout_;
};

// ---- dragging a rectangle (the score rectangle, an object) ------------------------

// Where a point is on a rectangle with handles inside its corners and edges:
// a handle (the edges it moves), the body, or outside.
enum TrackerEdge : unsigned { kTrackLeft = 1, kTrackTop = 2, kTrackRight = 4, kTrackBottom = 8, kTrackBody = 16 };
// The edges under a point (0: outside); handles are `handle` pixels square.
unsigned TrackerHit(const qk::Rect& r, qk::Point p, int handle = 6);
// The rectangle after a drag by (dx, dy) of what was hit: the body moves it,
// a handle moves its edges; no edge passes the opposite one (at least 8
// pixels are kept).
qk::Rect TrackRect(const qk::Rect& r, unsigned hit, int dx, int dy);

// ---- the page rulers ------------------------------------------------------------

// The ruler's margin zones: 0 none, 1 left, 2 right, 3 top, 4 bottom.
enum class RulerZone { kNone = 0, kLeft = 1, kRight = 2, kTop = 3, kBottom = 4 };

// One tick of a ruler: where across the ruler's length it stands, from and to
// across its thickness, and the centimetres written at it (0: none).
struct RulerMark {
    int at = 0;
    int from = 0;
    int to = 0;
    int centimetres = 0;
    friend bool operator==(const RulerMark&, const RulerMark&) = default;
};

// The ticks of a ruler every 2.5 mm over a page `pageLength` pixels long whose
// edge stands at `origin` in ruler coordinates, up to the ruler's length;
// ticks before the ruler's start are left out.
std::vector<RulerMark> RulerMarks(double pxPerMm, int pageLength, int origin, int rulerLength);

// The margin zone under a point of a ruler (in ruler coordinates along it):
// a strip 2 pixels wide at each margin of the page whose edge is at `origin`.
RulerZone RulerHit(bool horizontal, const PageDevice& page, const qk::PageLayout& layout, int origin, int at);

// Drags a margin to a point `at` (ruler coordinates along it) of the page
// whose edge is at `origin`: the margin takes the distance in millimetres,
// kept within the page's limits (the score keeps its room) and never
// negative. Left and top go through the geometry (free objects move
// along). False for kNone.
bool DragMargin(PageGeometry& geometry, const PageDevice& page, RulerZone zone, int origin, int at,
                PageItems* items);

}  // namespace orvedal
