// The canvas over Cairo and Pango: a window's paint context and a printer
// context (wx/wxcanvas.h hands over their cairo_t), an image in memory (back
// buffers, PNG files) and PDF files.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/canvas/bitmap.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/fontengine.h"

typedef struct _cairo cairo_t;

namespace qk {

class CairoCanvas : public Canvas {
public:
    // Draws on a Cairo context whose user space is in device pixels of the
    // described device (a paint context of a window, a printer context).
    // unitsPerPixel scales device pixels to the context's user units (1 for
    // screens and images; 72 / dpi for a PDF or PostScript surface in points).
    // The context is referenced, not owned; its state is restored afterwards.
    CairoCanvas(cairo_t* cr, const DeviceInfo& device, double unitsPerPixel = 1.0);
    ~CairoCanvas() override;

    // A canvas drawing into the bitmap (device size = the bitmap's size).
    static std::unique_ptr<CairoCanvas> ForBitmap(Bitmap& bitmap, int dpiX = 96, int dpiY = 96);

    std::unique_ptr<Canvas> CreateCompatible(int width, int height) override;
    const Bitmap* BackingBitmap() const override { return bitmap_; }
    void Flush() override;

    cairo_t* Context() const { return cr_; }

protected:
    bool DoSelectFont(const FontSpec& font) override;
    bool DoCanMakeFont(const FontSpec& font) override;
    void DoClipChanged() override;
    void DoLine(Point from, Point to) override;
    void DoPolyline(std::span<const Point> points) override;
    void DoPolygon(std::span<const Point> points) override;
    void DoRectangle(const Rect& r) override;
    void DoEllipse(const Rect& r) override;
    void DoArc(const Rect& r, Point start, Point end) override;
    void DoFillRect(const Rect& r, const Brush& brush) override;
    void DoFillSolidRect(const Rect& r, Color c) override;
    void DoInvertRect(const Rect& r) override;
    void DoTextOut(int x, int y, std::string_view bytes) override;
    Size DoGetTextExtent(std::string_view bytes) override;
    TextMetrics DoGetTextMetrics() override;
    void DoDrawBitmap(const Bitmap& bitmap, const Rect& dest, const Rect& src,
                      std::optional<Color> transparent) override;
    void DoBitBlt(const Rect& dest, Canvas& source, Point srcOrigin) override;

private:
    struct Shape;
    CairoCanvas(Bitmap* owned, bool ownsBitmap, int dpiX, int dpiY);
    void Begin();
    const ResolvedFont* Font();
    void PaintShape(const Shape& shape);
    void SetSource(cairo_t* cr, const Brush& brush, double ox, double oy) const;
    void ApplyPen(cairo_t* cr, const Pen& pen, double unit = 1.0) const;
    void StrokePath(const Pen& pen);
    void StrokeJoinedLines();
    double DevicePenWidth(const Pen& pen) const;
    void ApplyRopMask(const Shape& shape);
    void BuildPath(cairo_t* cr, const Shape& shape, bool forStroke, double ox, double oy) const;
    bool TargetIsImage() const;

    cairo_t* cr_ = nullptr;
    double unitsPerPixel_ = 1.0;
    Bitmap* bitmap_ = nullptr;                // the memory behind a memory canvas
    std::unique_ptr<Bitmap> ownedBitmap_;
    std::shared_ptr<const ResolvedFont> font_;
    double fontRequest_ = 0;                  // the device size font_ was made for
    std::array<double, 6> baseMatrix_{1, 0, 0, 1, 0, 0};   // the caller's user space
    // Printers and PDF files: lines in one solid pen drawn one after another
    // wait in the context's path for one stroke (StrokeJoinedLines).
    bool joinLines_ = false;
    bool linesPending_ = false;
    Pen linesPen_;
};

// Writes pages to a PDF file: each page is a canvas at the given resolution
// in device pixels. The file appears under its name only when Finish succeeds.
class PdfDocument {
public:
    PdfDocument(const std::string& path, double widthMm, double heightMm, int dpi = 600);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    bool ok() const { return surface_ != nullptr; }
    const std::string& error() const { return error_; }
    // The canvas of a new page; valid until EndPage or Finish.
    Canvas* BeginPage();
    void EndPage();
    bool Finish();

private:
    std::string path_;
    std::string tmp_;
    std::string error_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    std::unique_ptr<CairoCanvas> page_;
    DeviceInfo device_;
    double unitsPerPixel_ = 1.0;
    bool pageOpen_ = false;
};

}  // namespace qk
