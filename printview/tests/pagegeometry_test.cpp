// The page geometry: the score rectangle from the document's millimetres and
// back, objects placed by their alignment, the page number's place, margins
// moved by their rulers, and the rulers' ticks.
#include <gtest/gtest.h>

#include <cmath>

#include "printview/core/pagegeometry.h"

using namespace orvedal;

namespace {

// A page whose two resolutions differ, so that an axis using the other's
// resolution shows.
const PageDevice kOddPage{1240, 7016, 150, 600};
const PageDevice kScreenA4 = ScreenPage(A4Page(), 96, 96);

int Px(double mm, int dpi) { return static_cast<int>(std::lround(mm * dpi / 25.4)); }

// Objects that are only their places.
struct Places : PageItems {
    std::vector<ItemPlace> places;
    size_t Count() const override { return places.size(); }
    ItemPlace GetPlace(size_t i) const override { return places[i]; }
    void SetPlace(size_t i, const ItemPlace& p) override { places[i] = p; }
    int Page(size_t) const override { return 0; }
    int Layer(size_t) const override { return 0; }
    void Draw(size_t, qk::Canvas&, const qk::Rect&) override {}
};

}  // namespace

TEST(PageGeometry, NoPrinterGivesA4At600DotsAndItsScreenPage) {
    const PageDevice a4 = A4Page();
    EXPECT_EQ(a4.dpiX, 600);
    EXPECT_EQ(a4.dpiY, 600);
    EXPECT_EQ(a4.width, 4960);
    EXPECT_EQ(a4.height, 7015);
    EXPECT_EQ(kScreenA4.width, 4960 * 96 / 600);
    EXPECT_EQ(kScreenA4.height, 7015 * 96 / 600);
    // Each axis scales by its own resolution.
    const PageDevice s = ScreenPage(PageDevice{1200, 1200, 300, 600}, 96, 120);
    EXPECT_EQ(s.width, 1200 * 96 / 300);
    EXPECT_EQ(s.height, 1200 * 120 / 600);
}

TEST(PageGeometry, ScoreRectUsesEachResolutionForItsAxis) {
    qk::PageLayout layout;
    layout.margins = {12, 8, 15, 20};
    layout.insets = {3, 4, 6, 7};
    layout.firstPageInsetTop = 30;
    PageGeometry g(layout);
    const qk::Rect first = g.ScoreRect(kOddPage, 0);
    EXPECT_EQ(first.left, Px(15, 150));
    EXPECT_EQ(first.right, kOddPage.width - Px(12, 150));
    EXPECT_EQ(first.top, Px(45, 600));
    EXPECT_EQ(first.bottom, kOddPage.height - Px(27, 600));
    const qk::Rect later = g.ScoreRect(kOddPage, 3);
    EXPECT_EQ(later.top, Px(21, 600));
    EXPECT_EQ(later.left, first.left);
    const qk::Rect box = g.MarginBox(kOddPage);
    EXPECT_EQ(box, (qk::Rect{Px(12, 150), Px(15, 600), kOddPage.width - Px(8, 150), kOddPage.height - Px(20, 600)}));
}

TEST(PageGeometry, ScoreRectRoundTripsAndClampsItsInsets) {
    struct Case {
        int page;
        double insets[4];
        double firstTop;
    };
    const Case cases[] = {
        {0, {5, 5, 5, 5}, 40}, {1, {5, 5, 5, 5}, 40}, {0, {0.25, 12.5, 3, 0.25}, 0.25}, {2, {20, 1, 33, 9}, 17},
    };
    for (const PageDevice& page : {kOddPage, kScreenA4}) {
        for (const Case& c : cases) {
            qk::PageLayout layout;
            layout.insets = {c.insets[0], c.insets[1], c.insets[2], c.insets[3]};
            layout.firstPageInsetTop = c.firstTop;
            PageGeometry g(layout);
            const qk::Rect r = g.ScoreRect(page, c.page);
            qk::PageLayout back = layout;
            back.insets = {1, 1, 1, 1};
            back.firstPageInsetTop = 1;
            PageGeometry(back).SetScoreRect(page, r, c.page);
            // Within one device pixel of the millimetres we started from.
            const double tx = 1.0 / page.PxPerMmX(), ty = 1.0 / page.PxPerMmY();
            EXPECT_NEAR(back.insets[0], c.insets[0], tx);
            EXPECT_NEAR(back.insets[1], c.insets[1], tx);
            EXPECT_NEAR(back.insets[3], c.insets[3], ty);
            if (c.page == 0) {
                EXPECT_NEAR(back.firstPageInsetTop, c.firstTop, ty);
                EXPECT_EQ(back.insets[2], 1);  // the other kind of page keeps its top
            } else {
                EXPECT_NEAR(back.insets[2], c.insets[2], ty);
                EXPECT_EQ(back.firstPageInsetTop, 1);
            }
            // And the rectangle again.
            EXPECT_EQ(PageGeometry(back).ScoreRect(page, c.page), r);
        }
    }
    // A rectangle dragged over the margins keeps 0.25 mm insets.
    qk::PageLayout layout;
    PageGeometry g(layout);
    g.SetScoreRect(kScreenA4, {-50, -50, kScreenA4.width + 50, kScreenA4.height + 50}, 0);
    EXPECT_EQ(layout.insets[0], kMinInsetMm);
    EXPECT_EQ(layout.insets[1], kMinInsetMm);
    EXPECT_EQ(layout.insets[3], kMinInsetMm);
    EXPECT_EQ(layout.firstPageInsetTop, kMinInsetMm);
    EXPECT_EQ(layout.insets[2], 5.0);
}

TEST(PageGeometry, ItemRectForEachAlignment) {
    qk::PageLayout layout;
    layout.margins = {20, 30, 15, 10};
    PageGeometry g(layout);
    const PageDevice page{2480, 3508, 300, 300};
    const qk::Rect box = g.MarginBox(page);
    const ItemPlace base{10, 5, 60, 25, 0};
    const int w = Px(60, 300) - Px(10, 300), top = Px(5, 300) + box.top, bottom = Px(25, 300) + box.top;
    struct Case {
        int alignment;
        qk::Rect expected;
    };
    const Case cases[] = {
        {0, {Px(10, 300), Px(5, 300), Px(60, 300), Px(25, 300)}},
        {1, {box.left, top, box.left + w, bottom}},
        {2, {box.left + (box.Width() - w) / 2, top, box.left + (box.Width() - w) / 2 + w, bottom}},
        {3, {box.right - w, top, box.right, bottom}},
    };
    for (const Case& c : cases) {
        ItemPlace item = base;
        item.alignment = c.alignment;
        EXPECT_EQ(g.ItemRect(page, item), c.expected) << "alignment " << c.alignment;
    }
    // A free rectangle read back as millimetres gives the same rectangle.
    const qk::Rect r{123, 456, 789, 1011};
    EXPECT_EQ(g.ItemRect(page, g.FreePlace(page, r)), r);
}

TEST(PageGeometry, PageNumberPosition) {
    qk::PageLayout layout;
    layout.margins = {20, 30, 15, 10};
    PageGeometry g(layout);
    const qk::Rect box = g.MarginBox(kOddPage);
    const qk::Size text{40, 18};
    struct Case {
        int position, placement;
        qk::Point expected;
    };
    const Case cases[] = {
        {1, 0, {box.left, box.top}},
        {1, 1, {box.left + box.Width() / 2 - 20, box.top}},
        {1, 2, {box.right - 40, box.top}},
        {2, 0, {box.left, box.bottom - 18}},
        {2, 7, {box.right - 40, box.bottom - 18}},
        {5, 1, {box.left + box.Width() / 2 - 20, box.bottom - 18}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g.PageNumberOrigin(kOddPage, {c.position, c.placement}, text), c.expected)
            << c.position << "/" << c.placement;
}

TEST(PageGeometry, AMarginMovedOnceMovesAlignedObjectsOnce) {
    qk::PageLayout layout;
    PageGeometry g(layout);
    const PageDevice page = kScreenA4;
    Places items;
    items.places = {{30, 40, 80, 60, 0}, {0, 0, 50, 10, 1}, {0, 0, 50, 10, 2}, {0, 0, 50, 10, 3}};
    const ItemPlace &free = items.places[0], &left = items.places[1], &centre = items.places[2],
                    &right = items.places[3];
    const qk::Rect before[] = {g.ItemRect(page, free), g.ItemRect(page, left), g.ItemRect(page, centre),
                               g.ItemRect(page, right)};
    EXPECT_DOUBLE_EQ(g.SetPageLeft(25, &items), 15.0);
    EXPECT_DOUBLE_EQ(g.SetPageTop(18, &items), 8.0);
    // The free object's millimetres moved; the aligned ones follow the margin.
    EXPECT_DOUBLE_EQ(free.left, 45);
    EXPECT_DOUBLE_EQ(free.top, 48);
    EXPECT_DOUBLE_EQ(left.left, 0);
    EXPECT_DOUBLE_EQ(left.top, 0);
    const int dx = Px(25, 96) - Px(10, 96), dy = Px(18, 96) - Px(10, 96);
    const qk::Rect after[] = {g.ItemRect(page, free), g.ItemRect(page, left), g.ItemRect(page, centre),
                              g.ItemRect(page, right)};
    // Free and left-aligned objects move with the left margin (by one pixel
    // of rounding at most), each exactly once; every one moves down once.
    EXPECT_NEAR(after[0].left - before[0].left, dx, 1);
    EXPECT_EQ(after[1].left - before[1].left, dx);
    EXPECT_EQ(after[2].left - before[2].left, dx / 2);
    EXPECT_EQ(after[3].left, before[3].left);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(after[i].top - before[i].top, dy, 1) << i;
        EXPECT_EQ(after[i].Width(), before[i].Width()) << i;
    }
}

TEST(PageRuler, MarksEveryTwoAndAHalfMillimetres) {
    const double p = 96 / 25.4;
    const std::vector<RulerMark> marks = RulerMarks(p, 794, 30, 2000);
    ASSERT_EQ(marks.size(), 85u);  // 0 to 210 mm
    EXPECT_EQ(marks[0], (RulerMark{30, 6, 13, 0}));
    EXPECT_EQ(marks[1], (RulerMark{30 + static_cast<int>(std::lround(2.5 * p)), 8, 12, 0}));
    EXPECT_EQ(marks[2].from, 6);
    EXPECT_EQ(marks[4], (RulerMark{30 + static_cast<int>(std::lround(10 * p)), 6, 13, 1}));
    EXPECT_EQ(marks[84].centimetres, 21);
    // Scrolled so that the page starts before the ruler: marks before it are
    // left out, marks past its end too.
    const std::vector<RulerMark> scrolled = RulerMarks(p, 794, -100, 300);
    ASSERT_FALSE(scrolled.empty());
    EXPECT_GE(scrolled.front().at, 0);
    EXPECT_LE(scrolled.back().at, 300);
    EXPECT_EQ(scrolled.front().at, -100 + static_cast<int>(std::lround(27.5 * p)));  // 25 mm is before it
    EXPECT_EQ(scrolled.front().centimetres, 0);
    EXPECT_EQ(scrolled[1].centimetres, 3);
}

TEST(PageRuler, HitZonesAtTheMargins) {
    qk::PageLayout layout;
    layout.margins = {10, 20, 15, 25};
    const PageDevice page = kScreenA4;
    const qk::Rect box = PageGeometry(layout).MarginBox(page);
    const int origin = 40;
    EXPECT_EQ(RulerHit(true, page, layout, origin, origin + box.left), RulerZone::kLeft);
    EXPECT_EQ(RulerHit(true, page, layout, origin, origin + box.left + 1), RulerZone::kLeft);
    EXPECT_EQ(RulerHit(true, page, layout, origin, origin + box.left + 2), RulerZone::kNone);
    EXPECT_EQ(RulerHit(true, page, layout, origin, origin + box.right), RulerZone::kRight);
    EXPECT_EQ(RulerHit(false, page, layout, origin, origin + box.top), RulerZone::kTop);
    EXPECT_EQ(RulerHit(false, page, layout, origin, origin + box.bottom + 1), RulerZone::kBottom);
    EXPECT_EQ(RulerHit(false, page, layout, origin, origin + box.top - 1), RulerZone::kNone);
}

// Each margin dragged within the page, past the page's edge and past the
// other margin: no margin is negative, and the margin box keeps the score's
// insets and a score rectangle of at least kMinScoreMm each way on every page
// (a margin dragged to the far side once left a 10 mm box, and the score
// vanished from the page).
TEST(PageRuler, DragsKeepRoomForTheScore) {
    const PageDevice page = kScreenA4;
    const double px = page.PxPerMmX(), py = page.PxPerMmY();
    const double w = page.WidthMm(), h = page.HeightMm();
    const int origin = 30;
    // With the default margins (10 mm) and insets (5 mm, 40 mm at the first
    // page's top): the most the left or right margin takes beside the other,
    // and the top or bottom.
    const double side = w - 10 - (5 + 5 + kMinScoreMm);
    const double head = h - 10 - (40 + 5 + kMinScoreMm);
    struct Case {
        RulerZone zone;
        double atMm;        // where the mouse is, in millimetres from the page's edge
        double expectedMm;  // the dragged margin afterwards
    };
    const Case cases[] = {
        {RulerZone::kLeft, 25, 25},         {RulerZone::kLeft, -40, 0},
        {RulerZone::kLeft, w + 50, side},   {RulerZone::kLeft, w - 15, side},
        {RulerZone::kRight, w - 30, 30},    {RulerZone::kRight, w + 40, 0},
        {RulerZone::kRight, -20, side},     {RulerZone::kRight, 12, side},
        {RulerZone::kTop, 40, 40},          {RulerZone::kTop, -1, 0},
        {RulerZone::kTop, h + 5, head},     {RulerZone::kBottom, h - 33, 33},
        {RulerZone::kBottom, h + 9, 0},     {RulerZone::kBottom, 0, head},
    };
    for (const Case& c : cases) {
        qk::PageLayout layout;  // margins of 10 mm
        PageGeometry g(layout);
        const bool horizontal = c.zone == RulerZone::kLeft || c.zone == RulerZone::kRight;
        const int at = origin + static_cast<int>(std::lround(c.atMm * (horizontal ? px : py)));
        ASSERT_TRUE(DragMargin(g, page, c.zone, origin, at, nullptr));
        const double got = layout.margins[static_cast<size_t>(c.zone) - 1];
        const double tolerance = 1.0 / (horizontal ? px : py);
        EXPECT_NEAR(got, c.expectedMm, tolerance) << "zone " << int(c.zone) << " at " << c.atMm;
        EXPECT_GE(got, 0.0);
        for (int p : {0, 1}) {
            const qk::Rect score = g.ScoreRect(page, p);
            EXPECT_GE(score.Width(), static_cast<int>(kMinScoreMm * px) - 1) << "zone " << int(c.zone);
            EXPECT_GE(score.Height(), static_cast<int>(kMinScoreMm * py) - 1) << "zone " << int(c.zone);
        }
    }
    qk::PageLayout layout;
    PageGeometry g(layout);
    EXPECT_FALSE(DragMargin(g, page, RulerZone::kNone, origin, 100, nullptr));
    EXPECT_EQ(layout, qk::PageLayout{});
}

// The left margin's ruler moves free objects along; the right one moves none.
TEST(PageRuler, LeftDragMovesObjectsRightDragDoesNot) {
    const PageDevice page = kScreenA4;
    qk::PageLayout layout;
    PageGeometry g(layout);
    Places items;
    items.places = {{20, 20, 50, 30, 0}, {60, 80, 90, 95, 0}};
    const ItemPlace &a = items.places[0], &b = items.places[1];
    const int origin = 30;
    DragMargin(g, page, RulerZone::kLeft, origin, origin + static_cast<int>(std::lround(30 * page.PxPerMmX())),
               &items);
    const double moved = layout.margins[0] - 10;
    EXPECT_NEAR(moved, 20, 0.3);
    EXPECT_DOUBLE_EQ(a.left, 20 + moved);
    EXPECT_DOUBLE_EQ(b.right, 90 + moved);
    const ItemPlace keptA = a, keptB = b;
    DragMargin(g, page, RulerZone::kRight, origin, origin + static_cast<int>(std::lround(150 * page.PxPerMmX())),
               &items);
    EXPECT_DOUBLE_EQ(a.left, keptA.left);
    EXPECT_DOUBLE_EQ(b.right, keptB.right);
}

TEST(Tracker, HandlesBodyAndOutside) {
    const qk::Rect r{100, 200, 300, 400};
    struct Case {
        qk::Point p;
        unsigned hit;
    };
    const Case cases[] = {
        {{99, 250}, 0u},
        {{150, 250}, kTrackBody},
        {{101, 201}, kTrackLeft | kTrackTop},
        {{298, 398}, kTrackRight | kTrackBottom},
        {{200, 202}, kTrackTop},
        {{200, 397}, kTrackBottom},
        {{102, 300}, kTrackLeft},
        {{297, 300}, kTrackRight},
        {{102, 250}, kTrackBody},  // along the left edge but not at a handle
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrackerHit(r, c.p), c.hit) << c.p.x << "," << c.p.y;
}

TEST(Tracker, DragsMoveOrResizeAndKeepTheRectangle) {
    const qk::Rect r{100, 200, 300, 400};
    EXPECT_EQ(TrackRect(r, kTrackBody, 15, -20), (qk::Rect{115, 180, 315, 380}));
    EXPECT_EQ(TrackRect(r, kTrackLeft | kTrackTop, 30, 40), (qk::Rect{130, 240, 300, 400}));
    EXPECT_EQ(TrackRect(r, kTrackRight, -50, 99), (qk::Rect{100, 200, 250, 400}));
    // Past the opposite edge: 8 pixels stay.
    EXPECT_EQ(TrackRect(r, kTrackLeft, 500, 0), (qk::Rect{292, 200, 300, 400}));
    EXPECT_EQ(TrackRect(r, kTrackBottom, 0, -500), (qk::Rect{100, 200, 300, 208}));
    // The score's insets from a dragged rectangle: the rectangle comes back.
    qk::PageLayout layout;
    PageGeometry g(layout);
    const qk::Rect score = g.ScoreRect(kScreenA4, 1);
    const qk::Rect dragged = TrackRect(score, kTrackLeft | kTrackTop, 20, 30);
    g.SetScoreRect(kScreenA4, dragged, 1);
    EXPECT_EQ(g.ScoreRect(kScreenA4, 1), dragged);
    // The first page keeps its own top.
    qk::PageLayout fresh;
    EXPECT_EQ(g.ScoreRect(kScreenA4, 0).top, PageGeometry(fresh).ScoreRect(kScreenA4, 0).top);
}
