/*
 * Checks the x-ordered list of points a stroke builds. Adding a point at an x the stroke has
 * already passed drops every point beyond it, so drawing back replaces what was drawn there.
 * GetValueAt interpolates linearly between neighbours with integer division. It returns the first
 * point's value on the side away from the stroke, and -1 from the last point's x on. GetXRange
 * spans the smallest to the largest x, whichever way the points were drawn.
 */
#include "viewframe/core/linepointarray.h"

#include <gtest/gtest.h>

namespace {

std::vector<LinePoint> Points(const CLinePointArray& a) {
    std::vector<LinePoint> v;
    for (int i = 0; i < a.GetSize(); ++i)
        v.push_back(a.GetPoint(i));
    return v;
}

TEST(LinePointArray, DrawingBackReplacesPointsBeyondTheNewX) {
    CLinePointArray a;
    for (int x = 0; x <= 100; x += 20)
        a.AddPoint(x, x / 2);
    // Returns the new point's index, 3: the points at 60, 80 and 100 lay beyond x 50 and are gone.
    EXPECT_EQ(a.AddPoint(50, 7), 3);
    EXPECT_EQ(Points(a), (std::vector<LinePoint>{{0, 0}, {20, 10}, {40, 20}, {50, 7}}));
}

TEST(LinePointArray, BackToTheAnchorReplacesTheAnchor) {
    CLinePointArray a;
    a.AddPoint(10, 1);
    a.AddPoint(60, 2);
    a.AddPoint(100, 3);
    // Going back to the first point's own x leaves only the new point, at index 0.
    EXPECT_EQ(a.AddPoint(10, 9), 0);
    EXPECT_EQ(Points(a), (std::vector<LinePoint>{{10, 9}}));
}

TEST(LinePointArray, ValueAtOnAnAscendingLine) {
    CLinePointArray a;
    a.AddPoint(10, 100);
    a.AddPoint(20, 0);
    a.AddPoint(40, 10);
    struct Case { int x; int want; } cases[] = {
        {0, 100}, {9, 100}, {10, 100}, {13, 70}, {15, 50}, {20, 0}, {27, 3}, {39, 9}, {40, -1}, {99, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(a.GetValueAt(c.x), c.want) << "x " << c.x;
}

TEST(LinePointArray, ValueAtOnADescendingLineTruncatesTowardZero) {
    CLinePointArray a;
    a.AddPoint(100, 0);
    a.AddPoint(97, 10);  // values grow to the left
    a.AddPoint(90, 0);
    EXPECT_EQ(a.GetValueAt(120), 0);
    EXPECT_EQ(a.GetValueAt(99), 3);   // 0 + 1 * 10 / 3
    EXPECT_EQ(a.GetValueAt(96), 9);   // 10 + 1 * -10 / 7 = 10 - 1
    EXPECT_EQ(a.GetValueAt(90), -1);
}

TEST(LinePointArray, EmptyAndRange) {
    CLinePointArray a;
    EXPECT_EQ(a.GetValueAt(5), -1);
    EXPECT_TRUE(a.GetXRange().IsEmpty());
    EXPECT_EQ(a.GetPoint(3), LinePoint{});
    a.AddPoint(50, 1);
    a.AddPoint(20, 1);
    const LineXRange r = a.GetXRange();
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.right, 50);
    a.RemoveAllPoints();
    EXPECT_EQ(a.GetSize(), 0);
}

}  // namespace
