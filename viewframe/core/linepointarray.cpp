/*
 * Keeps a mouse-drawn value line as points monotonic in x, cutting back points when the mouse
 * reverses, and reads interpolated values off it. LaneStroke feeds it through AddPoint and reads
 * it through GetPoint and GetValueAt.
 */
#include "viewframe/core/linepointarray.h"

#include <algorithm>
#include <cstdlib>

int CLinePointArray::AddPoint(int32_t x, int32_t value) {
    if (points_.empty()) {
        points_.push_back({x, value});
        return 0;
    }
    const int32_t anchor = points_.front().x;
    // The direction is set on each call relative to the anchor; an x equal to the anchor counts as
    // descending.
    const bool ascending = x - anchor > 0;
    // Example: points at x 0, 5 and 10 and a new x of 7: 10 is popped and 5 stays, giving 0, 5, 7.
    while (points_.size() > 1) {
        const int32_t px = points_.back().x;
        const bool between = ascending ? (anchor < px && px < x) : (anchor > px && px > x);
        if (between)
            break;
        points_.pop_back();
    }
    if (points_.size() == 1 && anchor == x)
        points_.clear();
    points_.push_back({x, value});
    return static_cast<int>(points_.size()) - 1;
}

LinePoint CLinePointArray::GetPoint(int index) const {
    if (index < 0 || index >= GetSize())
        return {};
    return points_[static_cast<size_t>(index)];
}

LineXRange CLinePointArray::GetXRange() const {
    if (points_.empty())
        return {};
    const int32_t a = points_.front().x, b = points_.back().x;
    return {std::min(a, b), 0, std::max(a, b), 0};
}

int32_t CLinePointArray::GetValueAt(int32_t x) const {
    if (points_.empty())
        return -1;
    // The direction of the line; a single point counts as ascending.
    const bool descending = points_.size() > 1 && points_.back().x < points_.front().x;
    for (size_t i = 0; i < points_.size(); ++i) {
        const LinePoint& p = points_[i];
        // Finds the first point past x in the line's direction; x lying exactly on a point is not
        // past it.
        const bool beyond = descending ? x > p.x : x < p.x;
        if (!beyond)
            continue;
        if (i == 0)
            return p.value;
        const LinePoint& a = points_[i - 1];
        const int64_t span = std::llabs(static_cast<int64_t>(a.x) - p.x);
        if (span == 0)
            return a.value;
        const int64_t off = std::llabs(static_cast<int64_t>(x) - a.x);
        // Example: neighbours (0,10) and (10,20) with x 4 give 10 + 4 x 10 / 10 = 14.
        return static_cast<int32_t>(a.value + off * (static_cast<int64_t>(p.value) - a.value) / span);
    }
    return -1;
}
