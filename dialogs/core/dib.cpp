/*
 * Holds an uncompressed image of 8, 16, 24 or 32 bits per pixel with its palette, kept bottom-up
 * in padded rows, and moves it in and out of the bitmap file and resource layouts. Create and
 * Parse check everything before they assign any field, so a failed call leaves the image as it
 * was. Bytes writes the layout that Parse reads, and WriteFile and Serialize reuse both. Fill,
 * CopyRect and MapToPalette edit pixels in place, and the Draw overloads build a qk::Bitmap pixel
 * by pixel through PixelColor.
 */
#include "dialogs/core/dib.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/archive.h"
#include "platform/readfile.h"
#include "platform/safesave.h"

namespace drennic {

namespace {

constexpr uint16_t kBitmapType = 0x4D42;  // "BM"

// Returns false so that a check can fail in one statement; the message is dropped when the caller
// passed no string.
bool Fail(std::string* error, const std::string& why) {
    if (error)
        *error = why;
    return false;
}

// Little-endian reads: the bytes 0x34, 0x12 give 0x1234.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
// Writers matching U16 and U32, low byte first.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The only depths this class stores; Create and Parse refuse every other.
bool ValidDepth(int bitCount) { return bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32; }

// Scales a 5-bit channel to 0..255: 31 gives 255, and 16 gives 16 * 255 / 31 = 131.
uint8_t Expand5(unsigned v) { return uint8_t((v & 31) * 255 / 31); }

}  // namespace

CDIB::CDIB(int width, int height, int bitCount) { Create(width, height, bitCount); }

bool CDIB::Create(int width, int height, int bitCount) {
    // Bad arguments return false before any field changes, so the old image stays in place.
    if (!ValidDepth(bitCount) || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return false;
    // Computed in size_t so the product of the padded row and the height is checked against
    // kMaxImageBytes before anything is allocated.
    const size_t size = size_t(Stride(width, bitCount)) * size_t(height);
    if (size > kMaxImageBytes)
        return false;
    width_ = width;
    height_ = height;
    bitCount_ = bitCount;
    // Only 8-bit images carry a palette, and Bytes then writes all 256 entries.
    colorsUsed_ = bitCount == 8 ? 256 : 0;
    xPelsPerMeter_ = yPelsPerMeter_ = 0;
    // The palette is cleared and every pixel set to zero.
    palette_ = {};
    bits_.assign(size, 0);
    return true;
}

uint8_t* CDIB::PixelAddress(int x, int y) {
    // The mutable form reuses the const bounds check and casts the result back.
    return const_cast<uint8_t*>(std::as_const(*this).PixelAddress(x, y));
}

const uint8_t* CDIB::PixelAddress(int x, int y) const {
    // Null for an empty image or a point outside it; PixelColor answers black there.
    if (bits_.empty() || x < 0 || y < 0 || x >= width_ || y >= height_)
        return nullptr;
    // Rows are stored from the bottom up.
    return bits_.data() + size_t(height_ - 1 - y) * size_t(Stride()) + size_t(x) * size_t(BytesPerPixel());
}

qk::Color CDIB::PixelColor(int x, int y) const {
    const uint8_t* p = PixelAddress(x, y);
    if (!p)
        return qk::kBlack;
    // For 8 bits the byte indexes the palette; 16 bits hold red in bits 10..14, green in 5..9 and
    // blue in 0..4.
    switch (bitCount_) {
    case 8: {
        const RgbQuad& q = palette_[*p];
        return {q.red, q.green, q.blue};
    }
    case 16: {
        const unsigned v = U16(p);
        return {Expand5(v >> 10), Expand5(v >> 5), Expand5(v)};
    }
    default:  // 24 and 32: blue, green, red (and an unused byte)
        return {p[2], p[1], p[0]};
    }
}

bool CDIB::Fill(const qk::Rect& r, uint8_t value) {
    if (bitCount_ != 8 || bits_.empty())
        return false;
    // Normalizing and clipping let a rectangle partly or wholly outside the image fill only what
    // lies inside; an empty clip writes nothing.
    const qk::Rect c = r.Normalized().Intersect({0, 0, width_, height_});
    for (int y = c.top; y < c.bottom; ++y)
        std::memset(PixelAddress(c.left, y), value, size_t(c.Width()));
    return true;
}

bool CDIB::CopyRect(CDIB& dest, int x, int y, const qk::Rect& src, int64_t transparent) const {
    // Both images need the same depth of at most 24 bits, and neither may be empty.
    if (bitCount_ != dest.bitCount_ || bitCount_ > 24 || bits_.empty() || dest.bits_.empty())
        return false;
    // Clip the source to this image, then its place to the destination.
    qk::Rect s = src.Normalized();
    // A source rectangle that starts left of or above this image moves the place by the cut
    // amount: a left of -3 with x 10 copies column 0 to column 13.
    x += std::max(0, -s.left);
    y += std::max(0, -s.top);
    s = s.Intersect({0, 0, width_, height_});
    if (s.IsEmpty())
        return true;
    // The destination span is worked out in 64 bits so x plus the width cannot overflow, then
    // clipped to the destination.
    const int64_t dx0 = std::max<int64_t>(x, 0), dy0 = std::max<int64_t>(y, 0);
    const int64_t dx1 = std::min<int64_t>(int64_t(x) + s.Width(), dest.width_);
    const int64_t dy1 = std::min<int64_t>(int64_t(y) + s.Height(), dest.height_);
    if (dx0 >= dx1 || dy0 >= dy1)
        return true;
    const int bpp = BytesPerPixel();
    for (int64_t dy = dy0; dy < dy1; ++dy) {
        // Source coordinates follow the destination ones by the same offset: with x = -4 the first
        // written column, 0, reads s.left + 4.
        const int sy = int(s.top + (dy - y));
        for (int64_t dxp = dx0; dxp < dx1; ++dxp) {
            const int sx = int(s.left + (dxp - x));
            const uint8_t* from = PixelAddress(sx, sy);
            uint8_t* to = dest.PixelAddress(int(dxp), int(dy));
            // A negative transparent turns the key off; otherwise the pixel's bytes are read low
            // byte first, so an 8-bit pixel compares as its index and a 24-bit one as blue | green
            // << 8 | red << 16.
            if (transparent >= 0) {
                int64_t value = 0;
                for (int b = 0; b < bpp; ++b)
                    value |= int64_t(from[b]) << (8 * b);
                if (value == transparent)
                    continue;
            }
            std::memcpy(to, from, size_t(bpp));
        }
    }
    return true;
}

bool CDIB::MapToPalette(const DibPalette& palette) {
    if (bitCount_ != 8 || bits_.empty())
        return false;
    // Each of the 256 old indices is matched once to its nearest new entry by squared RGB
    // distance, so the search runs 256 times rather than once per pixel.
    std::array<uint8_t, 256> map{};
    for (int i = 0; i < 256; ++i) {
        const RgbQuad& c = palette_[size_t(i)];
        int best = 0;
        long bestDistance = -1;
        for (int j = 0; j < 256; ++j) {
            const RgbQuad& p = palette[size_t(j)];
            const long d = long(c.red - p.red) * (c.red - p.red) + long(c.green - p.green) * (c.green - p.green) +
                           long(c.blue - p.blue) * (c.blue - p.blue);
            // The strict comparison keeps the lowest index on a tie; (255, 0, 0) against (250, 5,
            // 0) scores 25 + 25 = 50.
            if (bestDistance < 0 || d < bestDistance) {
                bestDistance = d;
                best = j;
            }
        }
        map[size_t(i)] = uint8_t(best);
    }
    for (uint8_t& b : bits_)
        b = map[b];
    // Row padding bytes were mapped too; they carry no pixels.
    palette_ = palette;
    // The new palette replaces the old one in full, so all 256 entries are stored from now on.
    colorsUsed_ = 256;
    return true;
}

// ---------------------------------------------------------------------------
// Files

int CDIB::PaletteEntriesStored() const { return colorsUsed_; }

// Every field is checked into locals and assigned only at the end, so a failure leaves the image
// as it was. Each size check subtracts pos from the total only once pos is known to lie within it,
// so it cannot wrap.
bool CDIB::Parse(std::span<const uint8_t> bytes, bool withFileHeader, std::string* error) {
    const size_t size = bytes.size();
    const uint8_t* data = bytes.data();
    size_t pos = 0;
    uint32_t offBits = 0;
    if (withFileHeader) {
        if (size < size_t(kFileHeaderSize))
            return Fail(error, "the file is shorter than a bitmap file header");
        if (U16(data) != kBitmapType)
            return Fail(error, "not a bitmap file (no \"BM\")");
        offBits = U32(data + 10);
        pos = kFileHeaderSize;
    }
    const size_t headerAt = pos;
    if (size - pos < size_t(kInfoHeaderSize))
        return Fail(error, "the bitmap header is cut off");
    const uint32_t headerSize = U32(data + pos);
    // Header sizes from kInfoHeaderSize up to 124 bytes are taken; the fields beyond those read
    // here are skipped.
    if (headerSize < uint32_t(kInfoHeaderSize) || headerSize > 124)
        return Fail(error, "unknown bitmap header size " + std::to_string(headerSize));
    if (size - pos < headerSize)
        return Fail(error, "the bitmap header is cut off");
    const int32_t width = int32_t(U32(data + pos + 4));
    const int32_t height = int32_t(U32(data + pos + 8));
    const uint16_t planes = U16(data + pos + 12);
    const uint16_t bitCount = U16(data + pos + 14);
    const uint32_t compression = U32(data + pos + 16);
    const int32_t xppm = int32_t(U32(data + pos + 24));
    const int32_t yppm = int32_t(U32(data + pos + 28));
    const uint32_t colorsUsed = U32(data + pos + 32);
    // A negative height marks top-down rows; zero, or anything beyond kMaxSide in either
    // direction, is refused.
    if (width < 1 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide)
        return Fail(error, "bitmap size out of range");
    if (planes != 1)
        return Fail(error, "a bitmap has one plane");
    if (bitCount < 8)
        return Fail(error, "bitmaps of fewer than 8 bits per pixel are not supported");
    if (!ValidDepth(bitCount))
        return Fail(error, "unsupported bits per pixel: " + std::to_string(bitCount));
    if (compression != 0)
        return Fail(error, "compressed bitmaps are not supported");
    if (colorsUsed > 256)
        return Fail(error, "more than 256 palette entries");
    // An 8-bit image with no count gets a full 256-entry palette; the other depths keep the count
    // as stated.
    const size_t entries = bitCount == 8 && colorsUsed == 0 ? 256 : colorsUsed;
    pos += headerSize;
    if (size - pos < entries * 4)
        return Fail(error, "the palette is cut off");
    DibPalette palette{};
    for (size_t i = 0; i < entries; ++i, pos += 4)
        palette[i] = {data[pos], data[pos + 1], data[pos + 2], data[pos + 3]};
    size_t bitsAt = pos;
    // An offset of zero means the pixels follow the palette; any other offset must lie past the
    // header and inside the file.
    if (withFileHeader && offBits != 0) {
        if (offBits < headerAt + headerSize || offBits > size)
            return Fail(error, "the pixel offset lies outside the file");
        bitsAt = offBits;
    }
    const int rows = height < 0 ? -height : height;
    const size_t stride = size_t(Stride(width, bitCount));
    // Worked out in 64 bits so stride times rows is checked against kMaxImageBytes before the
    // copy.
    const uint64_t imageBytes = uint64_t(stride) * uint64_t(rows);
    if (imageBytes > kMaxImageBytes)
        return Fail(error, "the bitmap is too large");
    if (size - bitsAt < imageBytes)
        return Fail(error, "the pixels are cut off");

    std::vector<uint8_t> bits(data + bitsAt, data + bitsAt + imageBytes);
    if (height < 0) {  // stored from the top down: keep ours bottom-up
        // Row r swaps with row rows - 1 - r for the first half: with 5 rows, 0 swaps with 4 and 1
        // with 3, and the middle row stays.
        for (int r = 0; r < rows / 2; ++r)
            std::swap_ranges(bits.begin() + ptrdiff_t(size_t(r) * stride),
                             bits.begin() + ptrdiff_t(size_t(r + 1) * stride),
                             bits.begin() + ptrdiff_t(size_t(rows - 1 - r) * stride));
    }
    width_ = width;
    // The absolute height, since the rows are bottom-up now whichever way the file stored them.
    height_ = rows;
    bitCount_ = bitCount;
    colorsUsed_ = int(entries);
    xPelsPerMeter_ = xppm;
    yPelsPerMeter_ = yppm;
    palette_ = palette;
    bits_ = std::move(bits);
    return true;
}

bool CDIB::ReadFile(std::span<const uint8_t> bytes, std::string* error) { return Parse(bytes, true, error); }
bool CDIB::ReadResource(std::span<const uint8_t> bytes, std::string* error) { return Parse(bytes, false, error); }

bool CDIB::ReadFile(const std::filesystem::path& path, std::string* error) {
    // No bitmap we take is larger than its headers, a full palette and the
    // largest image.
    constexpr uint64_t kMaxFileBytes = uint64_t(kFileHeaderSize) + kInfoBlockSize + kMaxImageBytes;
    const qk::FileBytes file = qk::ReadRegularFile(path, kMaxFileBytes);
    // A failed read reports the reader's message.
    if (!file)
        return Fail(error, file.message);
    return ReadFile(std::span<const uint8_t>(file.bytes), error);
}

// Writes the layout that Parse reads back: the optional file header, a kInfoHeaderSize header, the
// stored palette entries as blue, green, red, reserved, then the rows as kept. A larger header
// read by Parse is not reproduced, and the height is written positive to match the bottom-up rows.
std::vector<uint8_t> CDIB::Bytes(bool withFileHeader) const {
    std::vector<uint8_t> out;
    // An empty image gives no bytes at all.
    if (bits_.empty())
        return out;
    const uint32_t paletteBytes = uint32_t(PaletteEntriesStored()) * 4;
    // The pixels start right after the headers and palette: for 8 bits that is kFileHeaderSize +
    // kInfoHeaderSize + 1024.
    const uint32_t offBits = kFileHeaderSize + kInfoHeaderSize + paletteBytes;
    out.reserve(offBits + bits_.size());
    if (withFileHeader) {
        Put16(out, kBitmapType);
        Put32(out, offBits + uint32_t(bits_.size()));
        Put16(out, 0);
        Put16(out, 0);
        Put32(out, offBits);
    }
    Put32(out, kInfoHeaderSize);
    Put32(out, uint32_t(width_));
    Put32(out, uint32_t(height_));
    Put16(out, 1);
    Put16(out, uint16_t(bitCount_));
    Put32(out, 0);  // uncompressed
    // The image size field holds the padded byte count.
    Put32(out, uint32_t(bits_.size()));
    Put32(out, uint32_t(xPelsPerMeter_));
    Put32(out, uint32_t(yPelsPerMeter_));
    Put32(out, uint32_t(colorsUsed_));
    Put32(out, 0);
    for (int i = 0; i < PaletteEntriesStored(); ++i) {
        const RgbQuad& q = palette_[size_t(i)];
        out.insert(out.end(), {q.blue, q.green, q.red, q.reserved});
    }
    out.insert(out.end(), bits_.begin(), bits_.end());
    return out;
}

std::vector<uint8_t> CDIB::FileBytes() const { return Bytes(true); }
std::vector<uint8_t> CDIB::ResourceBytes() const { return Bytes(false); }

bool CDIB::WriteFile(const std::filesystem::path& path, std::string* error) const {
    if (bits_.empty())
        return Fail(error, "the image is empty");
    // SaveFileBytes reports failure by throwing qk::SaveError, which is turned into the error
    // string here.
    try {
        qk::SaveFileBytes(path, FileBytes());
    } catch (const qk::SaveError& e) {
        return Fail(error, e.what());
    }
    return true;
}

// Stores the file form. Loading takes every byte left in the archive as one bitmap file, so
// nothing may follow the image in the archive; a bad bitmap throws FormatError.
void CDIB::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar.Writer().WriteBytes(FileBytes());
        return;
    }
    ArchiveReader& reader = ar.Reader();
    const std::vector<uint8_t> bytes = reader.ReadByteVector(reader.GetRemaining());
    std::string error;
    if (!ReadFile(std::span<const uint8_t>(bytes), &error))
        throw FormatError(error);
}

// ---------------------------------------------------------------------------
// Drawing

qk::Bitmap CDIB::ToBitmap() const {
    // An empty image gives a default qk::Bitmap.
    if (bits_.empty())
        return qk::Bitmap();
    qk::Bitmap out(width_, height_, qk::kBlack, false);
    // Converted one pixel at a time through PixelColor, which handles every depth and the palette,
    // and rebuilt on each Draw.
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            out.SetPixel(x, y, PixelColor(x, y));
    return out;
}

bool CDIB::Draw(qk::Canvas& canvas, qk::Point at) const {
    // Draws at natural size, the destination being the image's own width and height from at.
    return Draw(canvas, qk::Rect{at.x, at.y, at.x + width_, at.y + height_});
}

bool CDIB::Draw(qk::Canvas& canvas, const qk::Rect& dest) const {
    // An empty image or destination logs to stderr and draws nothing.
    if (bits_.empty() || dest.IsEmpty()) {
        std::fprintf(stderr, "CDIB: nothing to draw\n");
        return false;
    }
    canvas.DrawBitmap(ToBitmap(), dest, {0, 0, width_, height_});
    return true;
}

bool CDIB::Draw(qk::Canvas& canvas, qk::Point at, const qk::Rect& part) const {
    // Only the part inside the image is drawn, at its own size, with its top-left corner at `at`.
    const qk::Rect src = part.Normalized().Intersect({0, 0, width_, height_});
    if (bits_.empty() || src.IsEmpty()) {
        std::fprintf(stderr, "CDIB: nothing to draw\n");
        return false;
    }
    canvas.DrawBitmap(ToBitmap(), {at.x, at.y, at.x + src.Width(), at.y + src.Height()}, src);
    return true;
}

}  // namespace drennic
