#include "platform/canvas/bitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace qk {

namespace {
constexpr int kMaxSide = 32767;

uint32_t* Row(cairo_surface_t* s, int y) {
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + size_t(y) * cairo_image_surface_get_stride(s));
}
}  // namespace

Bitmap::Bitmap() { Create(0, 0, false); }

Bitmap::Bitmap(int width, int height, Color fill, bool alpha) {
    Create(width, height, alpha);
    Fill(fill);
}

void Bitmap::Create(int width, int height, bool alpha) {
    width_ = std::clamp(width, 0, kMaxSide);
    height_ = std::clamp(height, 0, kMaxSide);
    alpha_ = alpha;
    surface_ = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width_, height_);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface_);
        width_ = height_ = 0;
        surface_ = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, 0, 0);
    }
}

Bitmap::~Bitmap() { cairo_surface_destroy(surface_); }

Bitmap::Bitmap(const Bitmap& other) {
    Create(other.width_, other.height_, other.alpha_);
    cairo_surface_flush(other.surface_);
    cairo_surface_flush(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    if (height_ > 0)
        std::memcpy(cairo_image_surface_get_data(surface_), cairo_image_surface_get_data(other.surface_),
                    size_t(stride) * height_);
    cairo_surface_mark_dirty(surface_);
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
    if (this != &other) {
        Bitmap copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Bitmap::Bitmap(Bitmap&& other) noexcept
    : surface_(other.surface_), width_(other.width_), height_(other.height_), alpha_(other.alpha_) {
    other.surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 0, 0);
    other.width_ = other.height_ = 0;
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
    if (this != &other) {
        std::swap(surface_, other.surface_);
        std::swap(width_, other.width_);
        std::swap(height_, other.height_);
        std::swap(alpha_, other.alpha_);
    }
    return *this;
}

std::optional<Bitmap> Bitmap::LoadPng(const std::string& path, std::string* error) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        if (error)
            *error = "cannot read the PNG file \"" + path + "\": " + cairo_status_to_string(cairo_surface_status(s));
        cairo_surface_destroy(s);
        return std::nullopt;
    }
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    bool alpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
    Bitmap b(w, h, kBlack, alpha);
    cairo_t* cr = cairo_create(b.surface_);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    cairo_surface_flush(b.surface_);
    return b;
}

namespace {
cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
    return std::fwrite(data, 1, length, static_cast<FILE*>(closure)) == length ? CAIRO_STATUS_SUCCESS
                                                                              : CAIRO_STATUS_WRITE_ERROR;
}
}  // namespace

bool Bitmap::SavePng(const std::string& path, std::string* error) const {
    if (IsEmpty()) {
        if (error)
            *error = "an empty bitmap has no PNG form";
        return false;
    }
    cairo_surface_flush(surface_);
    std::string tmp = path + ".tmp" + std::to_string(getpid());
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        if (error)
            *error = "cannot create \"" + tmp + "\": " + std::strerror(errno);
        return false;
    }
    cairo_status_t st = cairo_surface_write_to_png_stream(surface_, WriteToFile, f);
    bool ok = st == CAIRO_STATUS_SUCCESS;
    if (std::fclose(f) != 0)
        ok = false;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        if (error)
            *error = "cannot write the PNG file \"" + path + "\"";
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

Color Bitmap::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return kBlack;
    cairo_surface_flush(surface_);
    uint32_t p = Row(surface_, y)[x];
    uint32_t a = alpha_ ? (p >> 24) : 255;
    auto un = [a](uint32_t c) -> uint8_t { return a == 0 ? 0 : uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
    return {un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF)};
}

int Bitmap::AlphaAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    if (!alpha_)
        return 255;
    cairo_surface_flush(surface_);
    return int(Row(surface_, y)[x] >> 24);
}

void Bitmap::SetPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    cairo_surface_flush(surface_);
    Row(surface_, y)[x] = 0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
    cairo_surface_mark_dirty(surface_);
}

Bitmap Bitmap::Crop(const Rect& r) const {
    Rect part = r.Intersect({0, 0, width_, height_});
    Bitmap out(part.Width(), part.Height(), kBlack, alpha_);
    if (out.IsEmpty())
        return out;
    cairo_surface_flush(surface_);
    size_t bytes = size_t(part.Width()) * 4;
    for (int y = 0; y < part.Height(); ++y)
        std::memcpy(Row(out.surface_, y), Row(surface_, part.top + y) + part.left, bytes);
    cairo_surface_mark_dirty(out.surface_);
    return out;
}

void Bitmap::Fill(Color c) {
    cairo_surface_flush(surface_);
    uint32_t v = 0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
    for (int y = 0; y < height_; ++y)
        std::fill_n(Row(surface_, y), width_, v);
    cairo_surface_mark_dirty(surface_);
}

}  // namespace qk
