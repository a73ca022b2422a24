// Small value types of the drawing layer: points, sizes, rectangles and colours
// in the integer units that drawing code works in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace qk {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// A rectangle that includes left/top and excludes right/bottom.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    Point TopLeft() const { return {left, top}; }
    Point BottomRight() const { return {right, bottom}; }
    Point Centre() const { return {left + Width() / 2, top + Height() / 2}; }

    // The same rectangle with left <= right and top <= bottom.
    Rect Normalized() const {
        return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    }
    Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    Rect Inflated(int dx, int dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
    // The common part; an empty rectangle when they do not overlap.
    Rect Intersect(const Rect& o) const {
        Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
        if (r.IsEmpty())
            return {};
        return r;
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// An opaque RGB colour.
struct Color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    // The Windows colour value 0x00BBGGRR as stored in song files and settings.
    static constexpr Color FromColorref(uint32_t v) {
        return {uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF), uint8_t((v >> 16) & 0xFF)};
    }
    constexpr uint32_t ToColorref() const { return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16); }
    friend bool operator==(const Color&, const Color&) = default;
};

constexpr Color Rgb(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b}; }

inline constexpr Color kBlack{0, 0, 0};
inline constexpr Color kWhite{255, 255, 255};

// a * b / c rounded to the nearest integer (halves away from zero), computed in
// 64 bits; -1 when c is 0, as drawing code of this kind expects.
int MulDiv(int a, int b, int c);

// Lengths between millimetres, HIMETRIC units (0.01 mm) and device pixels at a
// resolution in dots per inch (pixels per millimetre = dpi x 0.03937007874015748).
inline constexpr double kInchesPerMm = 0.03937007874015748;
inline double MmToPixelsF(double mm, int dpi) { return mm * dpi * kInchesPerMm; }
int MmToPixels(double mm, int dpi);            // rounded
double PixelsToMm(double pixels, int dpi);
int HimetricToPixels(int himetric, int dpi);   // rounded
int PixelsToHimetric(int pixels, int dpi);     // rounded

std::string ToString(const Point& p);
std::string ToString(const Rect& r);
std::string ToString(const Color& c);

}  // namespace qk
