/*
 * Joins the Cairo canvas to wx device contexts and copies pixels between Bitmap and wx bitmaps.
 * CanvasForDC takes the Cairo context that the wx context returns as its handle. It wraps that
 * context in a CairoCanvas together with DeviceOf's size, resolution and printer flag. The two
 * copy functions read and write the Cairo image surface as packed 32-bit words with alpha in the
 * top byte. ToWxBitmap removes the premultiplication from the colours and FromWxBitmap applies it.
 */
#include "platform/canvas/wx/wxcanvas.h"

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dcprint.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include <cairo.h>

#include <algorithm>

namespace qk {

namespace {

bool IsPrinterDC(const wxDC& dc) {
    // Printer contexts are recognised through wx's runtime class information.
    return dc.IsKindOf(wxCLASSINFO(wxPrinterDC));
}

}  // namespace

DeviceInfo DeviceOf(const wxDC& dc) {
    DeviceInfo d;
    d.printer = IsPrinterDC(dc);
    // Only a printer context's own PPI is used; window and memory contexts take the display's, and
    // a non-positive value falls back to 96.
    wxSize ppi = d.printer ? dc.GetPPI() : wxGetDisplayPPI();
    d.dpiX = ppi.x > 0 ? ppi.x : 96;
    d.dpiY = ppi.y > 0 ? ppi.y : 96;
    wxSize size = dc.GetSize();
    // The size is turned into logical units, so a user scale of 2 on a 640-pixel context gives
    // width 320; negative results clamp to 0.
    d.width = std::max(0, int(dc.DeviceToLogicalXRel(size.x)));
    d.height = std::max(0, int(dc.DeviceToLogicalYRel(size.y)));
    return d;
}

std::unique_ptr<CairoCanvas> CanvasForDC(wxDC& dc) {
    if (!dc.IsOk())
        return nullptr;
    // wxGTK's contexts answer their Cairo context here (the printer context
    // its print job's).
    auto* cr = static_cast<cairo_t*>(dc.GetHandle());
    // A null or failed Cairo context yields no canvas, as for a PostScript context or a memory
    // context with no bitmap.
    if (!cr || cairo_status(cr) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    // The canvas uses the context's cr; the header asks that the canvas be destroyed before the wx
    // context.
    return std::make_unique<CairoCanvas>(cr, DeviceOf(dc));
}

wxBitmap ToWxBitmap(const Bitmap& bitmap) {
    const int w = bitmap.Width(), h = bitmap.Height();
    if (w <= 0 || h <= 0)
        return wxBitmap();
    // The image is left uninitialised because the loop writes every pixel.
    wxImage image(w, h, false);
    if (bitmap.HasAlpha())
        image.InitAlpha();
    cairo_surface_t* s = bitmap.Surface();
    // Flushes pending Cairo drawing into the data before reading it.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = bitmap.HasAlpha() ? image.GetAlpha() : nullptr;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            uint32_t p = row[x];
            // Without alpha the top byte is ignored and every pixel counts as opaque.
            uint32_t a = alpha ? p >> 24 : 255;
            // Cairo keeps premultiplied colours.
            auto un = [a](uint32_t c) -> unsigned char {
                // Removes the premultiplication with rounding: a = 128 with stored 64 gives (16320
                // + 64) / 128 = 128; the min caps a channel above alpha at 255, and a = 0 gives
                // black.
                return a == 0 ? 0 : (unsigned char)(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
            };
            size_t i = size_t(y) * w + x;
            rgb[3 * i] = un((p >> 16) & 0xFF);
            rgb[3 * i + 1] = un((p >> 8) & 0xFF);
            rgb[3 * i + 2] = un(p & 0xFF);
            if (alpha)
                alpha[i] = (unsigned char)a;
        }
    }
    return wxBitmap(image);
}

Bitmap FromWxBitmap(const wxBitmap& bitmap) {
    if (!bitmap.IsOk())
        return Bitmap();
    wxImage image = bitmap.ConvertToImage();
    const int w = image.GetWidth(), h = image.GetHeight();
    const bool hasAlpha = image.HasAlpha();
    // The white fill is overwritten; the loop sets every pixel.
    Bitmap out(w, h, kWhite, hasAlpha);
    cairo_surface_t* s = out.Surface();
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* rgb = image.GetData();
    const unsigned char* alpha = hasAlpha ? image.GetAlpha() : nullptr;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            size_t i = size_t(y) * w + x;
            uint32_t a = alpha ? alpha[i] : 255;
            // Premultiplies with rounding: c = 255 at a = 128 gives 32767 / 255 = 128.
            auto pre = [a](unsigned char c) -> uint32_t { return (uint32_t(c) * a + 127) / 255; };
            row[x] = (a << 24) | (pre(rgb[3 * i]) << 16) | (pre(rgb[3 * i + 1]) << 8) | pre(rgb[3 * i + 2]);
        }
    }
    // Tells Cairo the data was written directly, so it does not use anything cached from before.
    cairo_surface_mark_dirty(s);
    return out;
}

}  // namespace qk
