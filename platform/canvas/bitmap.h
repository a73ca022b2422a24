// An image in memory: 32-bit pixels, used for bitmap resources, back buffers
// and PNG output. A Cairo canvas draws into it (CairoCanvas::ForBitmap).
#pragma once

#include <optional>
#include <string>

#include "platform/canvas/geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace qk {

class Bitmap {
public:
    // An empty (0 x 0) bitmap.
    Bitmap();
    // width x height pixels filled with the colour; sizes are clamped to
    // 0..32767. With alpha the pixels may be transparent (bitmap resources);
    // without it they are opaque (back buffers).
    Bitmap(int width, int height, Color fill = kWhite, bool alpha = false);
    ~Bitmap();
    Bitmap(const Bitmap& other);
    Bitmap& operator=(const Bitmap& other);
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(Bitmap&& other) noexcept;

    // Reads a PNG file; nullopt with a message in error when it cannot.
    static std::optional<Bitmap> LoadPng(const std::string& path, std::string* error = nullptr);
    // Writes a PNG file (to a temporary name, renamed over the target on success).
    bool SavePng(const std::string& path, std::string* error = nullptr) const;

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool HasAlpha() const { return alpha_; }
    bool IsEmpty() const { return width_ == 0 || height_ == 0; }

    // The colour of a pixel (black outside the bitmap); with alpha, the alpha
    // of that pixel (255 outside transparency).
    Color PixelAt(int x, int y) const;
    int AlphaAt(int x, int y) const;
    void SetPixel(int x, int y, Color c);
    void Fill(Color c);
    // A copy of the part of the bitmap inside the rectangle (clipped to it).
    Bitmap Crop(const Rect& r) const;

    // The Cairo image surface (ARGB32 or RGB24) that holds the pixels.
    cairo_surface_t* Surface() const { return surface_; }

private:
    void Create(int width, int height, bool alpha);

    cairo_surface_t* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool alpha_ = false;
};

}  // namespace qk
