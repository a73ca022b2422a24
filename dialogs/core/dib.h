// A device-independent bitmap: an image of 8, 16, 24 or 32 bits per pixel with
// its rows stored bottom-up, each padded to four bytes, described by a
// 1064-byte info block (a 40-byte header and room for 256 palette entries).
//
// Its file is "BM", a 14-byte file header, the info header, the palette and the
// pixels; a resource holds the same without the file header. Reading checks
// every field against the bytes given (header size, sizes, planes, depth,
// compression, palette and pixel data) and refuses what does not fit; the
// image in memory is replaced only when the whole file was read.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/canvas/bitmap.h"
#include "platform/canvas/canvas.h"

class Archive;

namespace drennic {

struct RgbQuad {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t reserved = 0;
    friend bool operator==(const RgbQuad&, const RgbQuad&) = default;
};
using DibPalette = std::array<RgbQuad, 256>;

class CDIB {
public:
    static constexpr int kInfoHeaderSize = 40;
    static constexpr int kInfoBlockSize = kInfoHeaderSize + 256 * 4;  // 1064
    static constexpr int kFileHeaderSize = 14;
    static constexpr int kMaxSide = 32767;
    static constexpr size_t kMaxImageBytes = size_t(256) << 20;

    // An empty image (0 x 0, no pixels).
    CDIB() = default;
    // An image of that size and depth, filled with zeros (empty when refused).
    CDIB(int width, int height, int bitCount);

    // Replaces the image by one of that size and depth filled with zeros.
    // False (the image unchanged) below 8 bits, for a depth other than 8, 16,
    // 24 or 32, or a size outside 1..32767.
    bool Create(int width, int height, int bitCount);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitCount() const { return bitCount_; }
    bool IsEmpty() const { return bits_.empty(); }
    // Bytes per row, padded to four.
    int Stride() const { return Stride(width_, bitCount_); }
    static int Stride(int width, int bitCount) { return ((width * bitCount + 31) / 32) * 4; }
    // Palette entries in use (8 bits: 256 unless the file said fewer).
    int ColorsUsed() const { return colorsUsed_; }

    DibPalette& Palette() { return palette_; }
    const DibPalette& Palette() const { return palette_; }
    std::span<uint8_t> Bits() { return bits_; }
    std::span<const uint8_t> Bits() const { return bits_; }

    // The first byte of pixel (x, y), y counted from the top; null outside.
    uint8_t* PixelAddress(int x, int y);
    const uint8_t* PixelAddress(int x, int y) const;
    // The colour of a pixel (black outside).
    qk::Color PixelColor(int x, int y) const;

    // Fills the part of the rectangle inside an 8-bit image with one value;
    // false for other depths.
    bool Fill(const qk::Rect& r, uint8_t value);
    // Copies the source rectangle of this image into `dest` with its top-left
    // at (x, y). Both images must have the same depth of 8, 16 or 24 bits;
    // the rectangle is clipped to this image and its place to `dest`. With a
    // transparent value (0..255 at 8 bits, a 16-bit value, or 0xRRGGBB) the
    // pixels of that value are left out; -1 copies every pixel.
    bool CopyRect(CDIB& dest, int x, int y, const qk::Rect& src, int64_t transparent = -1) const;
    // Replaces every palette entry by the nearest entry of `palette` and
    // takes that palette (8-bit images: the pixels are mapped to it).
    bool MapToPalette(const DibPalette& palette);

    // --- files ----------------------------------------------------------------
    // Reads a DIB file (with its file header) or a resource (without). On
    // failure the image is unchanged and error says why.
    bool ReadFile(std::span<const uint8_t> bytes, std::string* error = nullptr);
    bool ReadResource(std::span<const uint8_t> bytes, std::string* error = nullptr);
    bool ReadFile(const std::filesystem::path& path, std::string* error = nullptr);
    std::vector<uint8_t> FileBytes() const;
    std::vector<uint8_t> ResourceBytes() const;
    // Writes the file to a temporary name and renames it over the target.
    bool WriteFile(const std::filesystem::path& path, std::string* error = nullptr) const;
    // Loading takes the rest of the archive as a DIB file (FormatError when it
    // is not one); storing writes the file.
    void Serialize(Archive& ar);

    // --- drawing ----------------------------------------------------------------
    // The image as 32-bit pixels.
    qk::Bitmap ToBitmap() const;
    // The whole image at its natural size at a point.
    bool Draw(qk::Canvas& canvas, qk::Point at) const;
    // The whole image scaled into the rectangle.
    bool Draw(qk::Canvas& canvas, const qk::Rect& dest) const;
    // A part of the image at its natural size.
    bool Draw(qk::Canvas& canvas, qk::Point at, const qk::Rect& part) const;

    friend bool operator==(const CDIB&, const CDIB&) = default;

private:
    bool Parse(std::span<const uint8_t> bytes, bool withFileHeader, std::string* error);
    std::vector<uint8_t> Bytes(bool withFileHeader) const;
    int BytesPerPixel() const { return bitCount_ / 8; }
    int PaletteEntriesStored() const;

    int width_ = 0;
    int height_ = 0;
    int bitCount_ = 0;
    int colorsUsed_ = 0;
    int32_t xPelsPerMeter_ = 0;
    int32_t yPelsPerMeter_ = 0;
    DibPalette palette_{};
    std::vector<uint8_t> bits_;
};

}  // namespace drennic
