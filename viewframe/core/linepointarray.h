// A value line drawn with the mouse over a lane (controller values, velocities):
// points (x, value) kept monotonic in x in the direction of the line's first
// step. Going back over points already drawn replaces them.
#pragma once

#include <cstdint>
#include <vector>

struct LinePoint {
    int32_t x = 0;
    int32_t value = 0;
    friend bool operator==(const LinePoint&, const LinePoint&) = default;
};

struct LineXRange {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool IsEmpty() const { return right <= left; }
};

class CLinePointArray {
public:
    // Appends (x, value) and returns its index. The first point is the anchor;
    // every later point that does not lie strictly between the anchor and the
    // new x is dropped first, and the anchor itself when its x equals the new x.
    int AddPoint(int32_t x, int32_t value);
    // The point at index; a default point outside the array.
    LinePoint GetPoint(int index) const;
    int GetSize() const { return static_cast<int>(points_.size()); }
    void RemoveAllPoints() { points_.clear(); }
    // From the smaller to the larger of the first and last x; empty without points.
    LineXRange GetXRange() const;
    // The value of the line at x: -1 without points or at or beyond the last
    // point; the first point's value before the line; else interpolated between
    // the neighbours (integer division, truncating toward zero).
    int32_t GetValueAt(int32_t x) const;

private:
    std::vector<LinePoint> points_;
};
