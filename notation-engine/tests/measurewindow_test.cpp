/*
 * Checks how CMeasureWindow lays a song's measures out along x and converts between x, ticks and
 * measure/beat positions. Each test builds a fresh Song, changes its meters, keys, marks or
 * per-measure room, and calls LayoutInWindow or LayoutZoomed. It then reads the laid entries back
 * through the GetLaid* getters, indexed from the first visible measure, with one extra sentinel
 * entry after the visible count that closes the last visible measure. The expected pixels all
 * follow one sum: measure start, meter room 10, key room by mode, 20 between measures, and 5 of
 * lead less 2 to the first tick. Conversions are only meaningful after a layout call, so every
 * conversion check lays the window out first.
 */
#include "notation-engine/measurewindow.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "model/inform.h"
#include "model/measure.h"
#include "model/midifile.h"

namespace {

// A new song: 100 measures of 4/4 in C at 120 ticks per quarter.
struct Song {
    CMidiFile song;
    // Returns the song's own measure array by reference, so keys, meters and counts set through it
    // change what the window reads.
    CMeasurePtrArray& measures() { return *song.GetMeasures(); }
    void AddMark(int measure, uint8_t kind) {
        // InsertByTick places the mark in order in the song's inform list, which takes ownership
        // through the unique_ptr.
        song.GetInformList()->InsertByTick(std::make_unique<CInformation>(measure, kind));
    }
};

// The default notation layout of the tests: client x 0..600, zoom 8, grid 0,
// numbered key room, 96 dpi. Measure 0 starts at 40, its meter room ends at 50,
// its content at 50 + 23 + 5 = 78 (first tick at 76) and runs 32 x 16 / 2 =
// 256 pixels to 334; measure 1 starts at 354, first tick 357, end 615; measure
// 2 starts at 635, past 600 + 20, and is the sentinel.
TEST(MeasureWindowLayout, NotationLayoutOfAPlainSong) {
    Song s;
    CMeasureWindow w(&s.song);
    // Client x 0..600 with numbered key room at the default zoom 8; every x expected below follows
    // from these.
    w.LayoutInWindow(0, 600, CMeasureWindow::kKeyNumbered);
    // A unit is a 16th: 120 ticks per quarter / 4 = 30 ticks, 16 pixels at zoom 8; the triplet
    // step is two thirds of it, 20 ticks.
    EXPECT_EQ(w.GetTicksPerUnit(), 30);
    EXPECT_EQ(w.GetPixelsPerUnit(), 16);
    EXPECT_EQ(w.GetTripletTicksPerUnit(), 20);
    // Measure 2 starts at 635, beyond 600 + 20, so only measures 0 and 1 count as visible and
    // entry 2 is laid as the sentinel.
    ASSERT_EQ(w.GetVisibleCount(), 2);
    // The sentinel is laid like the others: first tick 615 + 20 + 5 - 2 = 638, end 638 + 256 + 2 =
    // 896.
    const int first[] = {76, 357, 638};
    const int end[] = {334, 615, 896};
    // A 4/4 measure at 120 ticks per quarter is 480 ticks, so start ticks step by 480.
    const int start[] = {0, 480, 960};
    for (int i = 0; i <= 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w.GetLaidFirstTickX(i), first[i]);
        EXPECT_EQ(w.GetLaidEndX(i), end[i]);
        EXPECT_EQ(w.GetLaidStartTick(i), start[i]);
        EXPECT_EQ(w.GetLaidBeats(i), 4);
        EXPECT_EQ(w.GetLaidShownBeats(i), 4);
        EXPECT_EQ(w.GetLaidBeatUnit(i), 4);
        EXPECT_EQ(w.GetLaidUnitsPerBeat(i), 4);
    }
    // Nothing is read past the laid entries.
    EXPECT_EQ(w.GetLaidEndX(3), 0);
    // An index past the sentinel or below 0 reads 0 rather than a stale entry.
    EXPECT_EQ(w.GetLaidEndX(-1), 0);
    // A quarter is four 16th units of 16 pixels.
    EXPECT_EQ(w.GetQuarterWidth(), 64);
}

TEST(MeasureWindowLayout, ClientLeftShiftsEverything) {
    Song s;
    CMeasureWindow w(&s.song);
    // Moving the client left edge by 100 moves every laid x by 100: 76 to 176 and 357 to 457.
    w.LayoutInWindow(100, 700, CMeasureWindow::kKeyNumbered);
    ASSERT_EQ(w.GetVisibleCount(), 2);
    EXPECT_EQ(w.GetLaidFirstTickX(0), 176);
    EXPECT_EQ(w.GetLaidFirstTickX(1), 457);
}

TEST(MeasureWindowLayout, FirstLaidMeasureAlwaysCarriesMeterAndKeyRoom) {
    Song s;
    s.measures().SetKeySignature(0, 3);
    CMeasureWindow w(&s.song);
    // Scrolled to measure 5, that measure is laid first and so carries meter and key room as
    // measure 0 would.
    w.SetFirstVisibleMeasure(5);
    w.LayoutInWindow(0, 600, CMeasureWindow::kKeyNumbered);
    // 40 start + 10 meter room + 23 numbered key room + 5 lead - 2 = 76, the same first tick as an
    // unscrolled song.
    EXPECT_EQ(w.GetLaidFirstTickX(0), 40 + 10 + 23 + 5 - 2);
    EXPECT_EQ(w.GetLaidStartTick(0), 5 * 480);
    w.LayoutInWindow(0, 600, CMeasureWindow::kKeyStaff);
    // Staff mode gives the key 3 sharps 3 x 8 = 24 pixels instead of the numbered 23.
    EXPECT_EQ(w.GetLaidFirstTickX(0), 40 + 10 + 3 * 8 + 5 - 2);
    EXPECT_EQ(w.GetLaidKey(0), 3);
    // The second measure has neither.
    EXPECT_EQ(w.GetLaidFirstTickX(1) - w.GetLaidEndX(0), 20 + 5 - 2);
}

// Room that measure 1 gets for a key change from measure 0's key.
struct KeyCase {
    // from and to are key signatures of measures 0 and 1 (negative for flats), keyMode a
    // CMeasureWindow key mode, room the extra pixels measure 1 must get.
    int from, to, keyMode, room;
};

TEST(MeasureWindowLayout, KeyChangeRoom) {
    // The table fixes the room for each change; an unchanged key (2 to 2) gets none in either
    // mode, and the one numbered change expects 33.
    const KeyCase cases[] = {
        {2, -3, CMeasureWindow::kKeyStaff, 24},     {2, 3, CMeasureWindow::kKeyStaff, 24},
        {3, 1, CMeasureWindow::kKeyStaff, 24},      {-3, 2, CMeasureWindow::kKeyStaff, 16},
        {0, -2, CMeasureWindow::kKeyStaff, 16},     {-4, 0, CMeasureWindow::kKeyStaff, 32},
        {2, 2, CMeasureWindow::kKeyStaff, 0},       {2, -3, CMeasureWindow::kKeyNumbered, 33},
        {2, 2, CMeasureWindow::kKeyNumbered, 0},    {3, 1, CMeasureWindow::kKeyLarger, 33},
        {0, 5, CMeasureWindow::kKeyLarger, 40},     {7, -7, CMeasureWindow::kKeyLarger, 56},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " mode " << c.keyMode);
        Song s;
        s.measures().SetKeySignature(0, c.from);
        s.measures().SetKeySignature(1, c.to);
        CMeasureWindow w(&s.song);
        w.LayoutInWindow(0, 2000, c.keyMode);
        // Measure gap = 20 between measures + key room + 5 lead - 2; with no room it is 23.
        EXPECT_EQ(w.GetLaidFirstTickX(1) - w.GetLaidEndX(0), 20 + c.room + 5 - 2);
        // Measure 2 keeps measure 1's key: no room.
        EXPECT_EQ(w.GetLaidFirstTickX(2) - w.GetLaidEndX(1), 20 + 5 - 2);
    }
}

TEST(MeasureWindowLayout, FirstMeasureKeyRoomByMode) {
    struct {
        int key, keyMode, room;
    } cases[] = {
        {0, CMeasureWindow::kKeyNumbered, 23}, {-6, CMeasureWindow::kKeyNumbered, 23},
        {0, CMeasureWindow::kKeyStaff, 0},     {-6, CMeasureWindow::kKeyStaff, 48},
        {2, CMeasureWindow::kKeyLarger, 23},   {4, CMeasureWindow::kKeyLarger, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " mode " << c.keyMode);
        Song s;
        s.measures().SetKeySignature(0, c.key);
        CMeasureWindow w(&s.song);
        w.LayoutInWindow(0, 600, c.keyMode);
        // Numbered mode reserves 23 even for C; staff mode reserves nothing for C and 48 for six
        // flats; the larger mode 23 or 32 as the table says.
        EXPECT_EQ(w.GetLaidFirstTickX(0), 40 + 10 + c.room + 5 - 2);
    }
}

TEST(MeasureWindowLayout, MeterChangeGetsRoomAndWidth) {
    Song s;
    // Measure 1 changes to 3/4, so it gets 10 pixels of meter room; measure 2 keeps 3/4 and gets
    // none.
    s.measures().SetTimeSignature(1, 3, 4);
    CMeasureWindow w(&s.song);
    w.LayoutInWindow(0, 2000, CMeasureWindow::kKeyNumbered);
    EXPECT_EQ(w.GetLaidFirstTickX(1) - w.GetLaidEndX(0), 20 + 10 + 5 - 2);
    // 3/4 is 24 32nds: 24 x 16 / 2 = 192 pixels, plus the 2 pixels the first tick sits inside its
    // measure.
    EXPECT_EQ(w.GetLaidEndX(1) - w.GetLaidFirstTickX(1), 24 * 16 / 2 + 2);
    EXPECT_EQ(w.GetLaidBeats(1), 3);
    // Measure 2 starts after 480 ticks of 4/4 and 360 of 3/4.
    EXPECT_EQ(w.GetLaidStartTick(2), 480 + 360);
    EXPECT_EQ(w.GetLaidFirstTickX(2) - w.GetLaidEndX(1), 20 + 5 - 2);
}

TEST(MeasureWindowLayout, ShownBeatsOfThePickUpMeasureAndTheLastMeasure) {
    Song s;
    // Arguments are measure, key, beats, unit and shown beats; the shown count differs from the
    // meter only for the pick-up.
    s.measures().SetMeasureInfo(0, 0, 4, 4, 1);  // a pick-up of one beat
    s.measures().SetMeasureCount(4);
    s.measures().SetMeasureInfo(3, 0, 4, 4, 3);  // its complement
    CMeasureWindow w(&s.song);
    w.LayoutInWindow(0, 3000, CMeasureWindow::kKeyNumbered);
    ASSERT_GE(w.GetVisibleCount(), 5);
    // The pick-up still counts 4 beats for its length; only its shown count is 1.
    EXPECT_EQ(w.GetLaidBeats(0), 4);
    EXPECT_EQ(w.GetLaidShownBeats(0), 1);
    EXPECT_EQ(w.GetLaidShownBeats(1), 4);
    EXPECT_EQ(w.GetLaidShownBeats(3), 3);
    EXPECT_EQ(w.GetLaidShownBeats(4), 4);
    // A shown count that differs from the measure before gets meter room.
    EXPECT_EQ(w.GetLaidFirstTickX(1) - w.GetLaidEndX(0), 20 + 10 + 5 - 2);
    EXPECT_EQ(w.GetLaidFirstTickX(2) - w.GetLaidEndX(1), 20 + 5 - 2);
    EXPECT_EQ(w.GetLaidFirstTickX(3) - w.GetLaidEndX(2), 20 + 10 + 5 - 2);
    EXPECT_EQ(w.GetLaidFirstTickX(4) - w.GetLaidEndX(3), 20 + 10 + 5 - 2);
}

TEST(MeasureWindowLayout, RepeatMarksShiftTheirMeasureOnce) {
    Song plain;
    CMeasureWindow base(&plain.song);
    // The layout without marks; each case's first-tick x is compared with it.
    base.LayoutInWindow(0, 3000, CMeasureWindow::kKeyNumbered);

    struct {
        std::vector<std::pair<int, uint8_t>> marks;
        int firstVisible;
        int shiftedFrom;  // laid index from which everything is 15 further right; -1 none
    } cases[] = {
        {{{1, 3}}, 0, 1},
        {{{1, 4}, {1, 5}}, 0, 1},        // two at one measure: once
        {{{2, 0x14}}, 0, 2},             // the kind's low four bits count
        {{{1, 15}}, 0, -1},              // a jump mark takes no room
        {{{1, 0}}, 0, -1},
        {{{1, 3}}, 2, -1},               // before the first visible measure
        {{{2, 3}}, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "first visible " << c.firstVisible << ", shifted from " << c.shiftedFrom);
        Song s;
        for (auto [m, k] : c.marks) s.AddMark(m, k);
        CMeasureWindow w(&s.song);
        w.SetFirstVisibleMeasure(c.firstVisible);
        w.LayoutInWindow(0, 3000, CMeasureWindow::kKeyNumbered);
        for (int i = 0; i < 6; ++i) {
            // Every laid measure from the marked one on must sit 15 pixels further right; a mark
            // before the first visible measure moves nothing, one on it shifts from laid index 0.
            const int shift = c.shiftedFrom >= 0 && i >= c.shiftedFrom ? 15 : 0;
            EXPECT_EQ(w.GetLaidFirstTickX(i), base.GetLaidFirstTickX(i) + shift) << i;
        }
    }
    // Two repeat marks at different measures shift twice.
    Song two;
    two.AddMark(1, 3);
    two.AddMark(3, 4);
    CMeasureWindow w(&two.song);
    w.LayoutInWindow(0, 3000, CMeasureWindow::kKeyNumbered);
    EXPECT_EQ(w.GetLaidFirstTickX(2), base.GetLaidFirstTickX(2) + 15);
    // Marks at measures 1 and 3 add up: measure 2 sits 15 further, measure 4 30 further.
    EXPECT_EQ(w.GetLaidFirstTickX(4), base.GetLaidFirstTickX(4) + 30);
}

TEST(MeasureWindowLayout, DpiScaleTruncatesEachProduct) {
    Song s;
    s.measures().SetKeySignature(0, 3);
    // At 144 dpi each distance is scaled and truncated by itself, so the first tick is not 1.5
    // times the 96 dpi value of 76.
    CMeasureWindow w(&s.song, 144);  // s = 1.5
    EXPECT_FLOAT_EQ(w.GetDpiScale(), 1.5f);
    w.LayoutInWindow(0, 2000, CMeasureWindow::kKeyNumbered);
    // 60 + 15 + 34 (23 x 1.5) + 7 (5 x 1.5)
    EXPECT_EQ(w.GetLaidFirstTickX(0), 60 + 15 + 34 + 7 - 2);
    // 20 x 1.5 = 30 and 5 x 1.5 = 7.5, truncated to 7.
    EXPECT_EQ(w.GetLaidFirstTickX(1) - w.GetLaidEndX(0), 30 + 7 - 2);
    w.LayoutInWindow(0, 2000, CMeasureWindow::kKeyStaff);
    // Staff room for three sharps: 24 x 1.5 = 36, whole.
    EXPECT_EQ(w.GetLaidFirstTickX(0), 60 + 15 + 36 + 7 - 2);

    CMeasureWindow w120(&s.song, 120);  // s = 1.25
    w120.LayoutInWindow(0, 2000, CMeasureWindow::kKeyNumbered);
    // At 1.25: 40 to 50, 10 to 12 (12.5), 23 to 28 (28.75), 5 to 6 (6.25).
    EXPECT_EQ(w120.GetLaidFirstTickX(0), 50 + 12 + 28 + 6 - 2);
    w120.LayoutInWindow(0, 2000, CMeasureWindow::kKeyStaff);
    // Staff key room 24 x 1.25 = 30.
    EXPECT_EQ(w120.GetLaidFirstTickX(0), 50 + 12 + 30 + 6 - 2);

    // A reset takes the new screen's scale; 0 keeps it.
    w120.Reset(192);
    EXPECT_FLOAT_EQ(w120.GetDpiScale(), 2.0f);
    w120.Reset(0);
    EXPECT_FLOAT_EQ(w120.GetDpiScale(), 2.0f);
}

TEST(MeasureWindowLayout, GridModesSetTheUnits) {
    struct {
        // tpu ticks per unit, ppu pixels per unit, triplet the triplet step in ticks, width4x4 a
        // 4/4 measure's width from its first tick less the 2 at its end.
        int mode, zoom, tpu, ppu, triplet, width4x4;
    } cases[] = {
        {CMeasureWindow::kGridNormal, 8, 30, 16, 20, 256},
        {CMeasureWindow::kGridFine, 8, 15, 12, 10, 384},
        {CMeasureWindow::kGridTriplet, 8, 30, 24, 20, 384},
        {CMeasureWindow::kGridNormal, 4, 30, 8, 20, 128},
        {CMeasureWindow::kGridFine, 5, 15, 7, 10, 224},
        {CMeasureWindow::kGridTriplet, 24, 30, 72, 20, 1152},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " zoom " << c.zoom);
        Song s;
        CMeasureWindow w(&s.song);
        w.SetGridMode(c.mode);
        w.SetZoom(c.zoom);
        w.LayoutInWindow(0, 3000, CMeasureWindow::kKeyNumbered);
        EXPECT_EQ(w.GetTicksPerUnit(), c.tpu);
        EXPECT_EQ(w.GetPixelsPerUnit(), c.ppu);
        EXPECT_EQ(w.GetTripletTicksPerUnit(), c.triplet);
        // A 4/4 measure holds 16 units in the normal and triplet grids and 32 in the fine one: 16
        // x 24 = 384, 32 x 12 = 384, 32 x 7 = 224.
        EXPECT_EQ(w.GetLaidEndX(0) - w.GetLaidFirstTickX(0) - 2, c.width4x4);
        // Fine units are 32nds, so a quarter beat holds 8 of them.
        EXPECT_EQ(w.GetLaidUnitsPerBeat(0), c.mode == CMeasureWindow::kGridFine ? 8 : 4);
    }
}

TEST(MeasureWindowLayout, SettersKeepTheirRanges) {
    Song s;
    CMeasureWindow w(&s.song);
    w.SetZoom(100);
    EXPECT_EQ(w.GetZoom(), CMeasureWindow::kMaxZoom);
    w.SetZoom(0);
    EXPECT_EQ(w.GetZoom(), CMeasureWindow::kMinZoom);
    // Grid mode 3 is out of range and falls back to 0.
    w.SetGridMode(3);
    EXPECT_EQ(w.GetGridMode(), 0);
    // A negative first measure is clamped to 0.
    w.SetFirstVisibleMeasure(-4);
    EXPECT_EQ(w.GetFirstVisibleMeasure(), 0);
    w.SetGridMode(2);
    w.SetZoom(12);
    w.SetFirstVisibleMeasure(9);
    w.SetSelection(10, 20);
    // Reset(96) returns zoom, grid mode, first measure and selection to their defaults and leaves
    // no visible measures.
    w.Reset(96);
    EXPECT_EQ(w.GetGridMode(), 0);
    EXPECT_EQ(w.GetZoom(), 8);
    EXPECT_EQ(w.GetFirstVisibleMeasure(), 0);
    EXPECT_EQ(w.GetVisibleCount(), 0);
    EXPECT_EQ(w.GetTicksPerUnit(), 24);
    EXPECT_FALSE(w.HasSelection());
}

TEST(MeasureWindowLayout, StopsOneMeasurePastTheRightEdge) {
    struct {
        int right, visible;
    } cases[] = {{600, 2}, {615, 3}, {614, 2}, {334, 2}, {333, 1}, {20, 1}, {19, 0}, {-100, 0}};
    // A measure counts as visible while its start x is at most right + 20: right 334 keeps measure
    // 1 (starts 354), 333 drops it; right 20 keeps measure 0 (starts 40), 19 drops it.
    for (const auto& c : cases) {
        Song s;
        CMeasureWindow w(&s.song);
        w.LayoutInWindow(0, c.right, CMeasureWindow::kKeyNumbered);
        EXPECT_EQ(w.GetVisibleCount(), c.visible) << "right " << c.right;
    }
}

TEST(MeasureWindowLayout, AtMostFortyMeasures) {
    Song s;
    // A 1/16 measure is 2 32nds, 30 ticks, so even at zoom 4 a million pixels could hold far more
    // than the cap.
    s.measures().SetTimeSignature(0, 1, 16);
    CMeasureWindow w(&s.song);
    w.SetZoom(4);
    w.LayoutInWindow(0, 1000000, CMeasureWindow::kKeyStaff);
    // 39 visible measures plus the sentinel make the forty laid entries; the zoomed layout keeps
    // the same cap.
    EXPECT_EQ(w.GetVisibleCount(), 39);
    w.LayoutZoomed(1000000);
    EXPECT_EQ(w.GetVisibleCount(), 39);
    // The sentinel closes the last visible measure.
    EXPECT_EQ(w.GetLaidStartTick(39), 39 * 30);
}

TEST(MeasureWindowLayout, ZoomedLayout) {
    Song s;
    CMeasureWindow w(&s.song);
    w.SetFirstVisibleMeasure(2);
    // At width 400 the zoomed layout takes 10 pixels a unit, whatever zoom was set.
    w.LayoutZoomed(400);
    EXPECT_EQ(w.GetPixelsPerUnit(), 10);
    EXPECT_EQ(w.GetTicksPerUnit(), 30);
    EXPECT_EQ(w.GetTripletTicksPerUnit(), 20);
    // Measure i starts one pixel after the previous end; first tick 4 further.
    ASSERT_EQ(w.GetVisibleCount(), 2);
    // Each measure runs 32 x 10 / 2 = 160 pixels from its start: measure 0 from 1 to 161, first
    // tick at 5; measure 1 from 162 to 322, first tick 166.
    const int first[] = {5, 166, 327};
    const int end[] = {161, 322, 483};
    for (int i = 0; i <= 2; ++i) {
        EXPECT_EQ(w.GetLaidFirstTickX(i), first[i]) << i;
        EXPECT_EQ(w.GetLaidEndX(i), end[i]) << i;
        EXPECT_EQ(w.GetLaidStartTick(i), (2 + i) * 480) << i;
    }
    // A quarter is four units of 10 pixels.
    EXPECT_EQ(w.GetQuarterWidth(), 40);
    // A window too narrow for anything still lays the first measure.
    w.LayoutZoomed(-5);
    EXPECT_EQ(w.GetVisibleCount(), 0);
    EXPECT_EQ(w.GetLaidStartTick(0), 960);
}

// The zoomed layout has one grid mode: a 16th per unit and 16 / beat unit
// units per beat, whatever mode the notation views chose.
TEST(MeasureWindowLayout, ZoomedLayoutIgnoresTheFineGrid) {
    Song s;
    // From measure 1 the meter is 6/8, whose eighth beat holds two 16th units.
    s.measures().SetTimeSignature(1, 6, 8);
    CMeasureWindow w(&s.song);
    w.SetGridMode(CMeasureWindow::kGridFine);
    w.LayoutZoomed(1000);
    EXPECT_EQ(w.GetTicksPerUnit(), 30);
    EXPECT_EQ(w.GetPixelsPerUnit(), 10);
    EXPECT_EQ(w.GetLaidUnitsPerBeat(0), 4);
    EXPECT_EQ(w.GetLaidUnitsPerBeat(1), 2);
    // 6/8 is 24 32nds: 24 x 10 / 2 pixels from its start.
    EXPECT_EQ(w.GetLaidEndX(1) - (w.GetLaidEndX(0) + 1), 120);
    EXPECT_EQ(w.GetLaidStartTick(2), 480 + 360);
}

// ---- measure queries -----------------------------------------------------

TEST(MeasureWindowQueries, StartTicksFromThirtySecondNotes) {
    struct {
        int tpq;
        // Each tuple sets a time signature from that measure on.
        std::vector<std::tuple<int, int, int>> meters;  // measure, beats, unit
        int measure;
        int32_t start;
    } cases[] = {
        {120, {}, 3, 1440},
        {120, {}, 0, 0},
        {120, {}, -2, 0},
        {96, {}, 10, 3840},
        {120, {{2, 3, 4}}, 2, 960},
        {120, {{2, 3, 4}}, 3, 1320},
        {120, {{0, 6, 8}}, 4, 1440},
        {120, {{1, 3, 4}, {3, 7, 8}}, 5, 480 + 2 * 360 + 2 * 420},
        {1, {}, 5, 20},
        {6, {{0, 3, 8}}, 3, 27},              // 12 32nds x 3 x 6 / 8, truncated as a whole
        {65535, {}, 1000, 262140000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tpq " << c.tpq << " measure " << c.measure);
        Song s;
        s.song.SetTicksPerQuarter(static_cast<uint16_t>(c.tpq));
        for (auto [m, b, u] : c.meters) s.measures().SetTimeSignature(m, b, u);
        CMeasureWindow w(&s.song);
        // The start is the number of 32nds before the measure times tpq / 8: five 4/4 measures at
        // tpq 1 give 160 / 8 = 20 ticks; measure 1000 at 65535 gives 32000 x 65535 / 8.
        EXPECT_EQ(w.GetMeasureStartTick(c.measure), c.start);
        // Scrolled to the measure, the first visible tick must equal that start; a negative
        // measure is clamped to 0 here, matching its start of 0.
        w.SetFirstVisibleMeasure(std::max(c.measure, 0));
        EXPECT_EQ(w.GetVisibleMeasureTick(0), c.start);
    }
}

TEST(MeasureWindowQueries, AgreesWithTheSongForWholeMeters) {
    Song s;
    s.measures().SetTimeSignature(3, 5, 8);
    s.measures().SetTimeSignature(7, 2, 2);
    s.measures().SetTimeSignature(9, 7, 16);
    s.measures().SetTimeSignature(12, 3, 32);
    // The window is built once and the resolution changed under it, so the window must read the
    // song's resolution on each call.
    CMeasureWindow w(&s.song);
    // Every resolution here is a multiple of 8 and every meter a whole number of 32nds, so the
    // window and MeasureToTick must agree exactly.
    for (int tpq : {8, 96, 120, 480, 1920}) {
        s.song.SetTicksPerQuarter(static_cast<uint16_t>(tpq));
        for (int m = 0; m < 20; ++m)
            for (int b = 0; b < 3; ++b)
                EXPECT_EQ(w.MeasureBeatToTick(m, b, 7), s.measures().MeasureToTick(m, b, 7))
                    << tpq << " " << m << " " << b;
    }
}

TEST(MeasureWindowQueries, MeterAndKeyInForce) {
    Song s;
    // Arguments: measure, key, beats, unit, shown beats; each setting holds until the next measure
    // that sets one.
    s.measures().SetMeasureInfo(0, -2, 3, 4, 3);
    s.measures().SetMeasureInfo(4, 5, 6, 8, 6);
    CMeasureWindow w(&s.song);
    EXPECT_EQ(w.GetBeatsInMeasure(3), 3);
    EXPECT_EQ(w.GetBeatUnit(3), 4);
    // 3/4 is 24 32nds.
    EXPECT_EQ(w.GetMeasureLength(3), 24);
    EXPECT_EQ(w.GetKeySignature(3), -2);
    EXPECT_EQ(w.GetBeatsInMeasure(4), 6);
    EXPECT_EQ(w.GetBeatUnit(40), 8);
    EXPECT_EQ(w.GetKeySignature(40), 5);
    // Measure 3 of 3/4 starts at 3 x 360; beat 2 adds 2 x 120, and 10 ticks more.
    EXPECT_EQ(w.MeasureBeatToTick(3, 2, 10), 3 * 360 + 240 + 10);
    // Measures 0 to 3 take 4 x 360, measure 4 of 6/8 takes 360, and beat 1 of measure 5 is one
    // eighth, 60 ticks.
    EXPECT_EQ(w.MeasureBeatToTick(5, 1, 0), 4 * 360 + 360 + 60);

    // Without a song the defaults stand.
    CMeasureWindow none(nullptr);
    EXPECT_EQ(none.GetBeatsInMeasure(3), 4);
    EXPECT_EQ(none.GetBeatUnit(3), 4);
    EXPECT_EQ(none.GetMeasureLength(3), 32);
    EXPECT_EQ(none.GetKeySignature(3), 0);
    // Without a song: 4/4, key 0 and 120 ticks per quarter, so measure 3 starts at 1440.
    EXPECT_EQ(none.GetMeasureStartTick(3), 3 * 480);
}

// ---- conversions ---------------------------------------------------------

struct Laid600 : testing::Test {
    Song s;
    CMeasureWindow w{&s.song};
    // The same layout as the first test: measure 0's first tick at 76, measure 1's at 357, measure
    // 1 ending at 615.
    void SetUp() override { w.LayoutInWindow(0, 600, CMeasureWindow::kKeyNumbered); }
};

TEST_F(Laid600, XToTick) {
    // Unsnapped, x converts as (x - first tick) x 30 / 16, truncated: 457 gives 480 + 100 x 30 /
    // 16 = 667. Up to 10 pixels left of 76 read as 0, further left as -1; the gap between measures
    // reads as the next measure's first tick; past the last visible measure gives -1 unless snap
    // carries it to the end.
    struct {
        int x;
        bool snap;
        int32_t tick;
    } cases[] = {
        {76, false, 0},
        {119, true, 90},    // a third of a unit (5 pixels) before the line at 124
        {118, true, 60},
        {124, true, 90},
        {71, true, 0},
        {119, false, 80},   // 43 x 30 / 16
        {66, false, 0},     // up to 10 pixels left of the first measure: its first tick
        {65, false, -1},
        {60, true, -1},
        {340, false, 480},  // between two measures: the next one's first tick
        {345, true, 480},   // snapped to the end of measure 0
        {457, false, 667},
        {614, false, 480 + 257 * 30 / 16},
        {615, false, -1},   // past the last visible measure
        {700, false, -1},
        {700, true, 960},   // snapped to its end
        {INT_MAX, true, 960},
        {INT_MIN, false, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(w.XToTick(c.x, c.snap), c.tick) << c.x << (c.snap ? " snap" : "");
}

TEST_F(Laid600, XToMeasureBeat) {
    // With snap, x 156 is 80 pixels, five units, in: tick 150, beat 1 (120) and 30 into it; x 597
    // is 15 units into measure 1: 450 ticks, beat 3 and 90.
    struct {
        int x;
        bool snap;
        int32_t tick;
        int measure, beat, tickInBeat;
    } cases[] = {
        {156, true, 150, 0, 1, 30},
        {10, false, 0, 0, 0, 0},  // never -1 on the left
        {INT_MIN, true, 0, 0, 0, 0},
        {340, false, 480, 1, 0, 0},
        {357 + 16 * 15, true, 480 + 450, 1, 3, 90},
        {700, false, 960, 2, 0, 0},  // past the last measure: the sentinel's first tick
        {INT_MAX, true, 960, 2, 0, 0},
    };
    for (const auto& c : cases) {
        // The outputs start at -9 so every case must write all three.
        int m = -9, b = -9, t = -9;
        EXPECT_EQ(w.XToMeasureBeat(c.x, m, b, t, c.snap), c.tick) << c.x;
        EXPECT_EQ(m, c.measure) << c.x;
        EXPECT_EQ(b, c.beat) << c.x;
        EXPECT_EQ(t, c.tickInBeat) << c.x;
    }
}

TEST_F(Laid600, TickToX) {
    struct {
        int32_t tick;
        // Ticks before the first visible measure give -1, ticks past the last one give -2; tick
        // 960 is measure 1's end at 357 + 480 x 16 / 30 = 613, not the sentinel's 638.
        int x;
    } cases[] = {{0, 76}, {90, 124}, {479, 76 + 479 * 16 / 30}, {480, 357}, {960, 613}, {961, -2},
                 {INT32_MAX, -2}, {-1, -1}, {INT32_MIN, -1}};
    for (const auto& c : cases) EXPECT_EQ(w.TickToX(c.tick), c.x) << c.tick;
    // Every grid tick goes to x and back.
    for (int32_t t = 0; t < 960; t += 30) EXPECT_EQ(w.XToTick(w.TickToX(t), false), t) << t;

    // Scrolled to measure 2, tick 959 lies before the view and 960 is its first tick.
    w.SetFirstVisibleMeasure(2);
    w.LayoutInWindow(0, 600, CMeasureWindow::kKeyNumbered);
    EXPECT_EQ(w.TickToX(959), -1);
    EXPECT_EQ(w.TickToX(960), 76);
}

TEST_F(Laid600, MeasureBeatToX) {
    struct {
        // A beat above a measure's count carries into the next measures; one equal to it stays as
        // that measure's end: (0, 4) is 76 + 256 = 332, (0, 8) is measure 1's end 613, (0, 9) is
        // beat 1 of measure 2 at 638 + 64 = 702, and (-1, 5) carries to beat 1 of measure 0 at
        // 140.
        int measure, beat, tick, x;
    } cases[] = {
        {0, 0, 0, 76},   {0, 1, 0, 140},  {0, 1, 15, 148}, {0, 4, 0, 332},   // beat 4 is not beyond 4 beats
        {0, 5, 0, 421},  {1, 0, 0, 357},  {2, 0, 0, 638},  {0, 8, 0, 613},
        {0, 9, 0, 702},  {0, 13, 0, -2},  // measure 2 is the sentinel, 3 is past it
          {3, 0, 0, -2},   {-1, 0, 0, -1},  {-1, 5, 0, 140},  // carried into measure 0
        {INT_MAX, 0, 0, -2}, {INT_MIN, INT_MAX, 0, -1},  {0, INT_MAX, 0, -2},
        {INT_MIN, 0, 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(w.MeasureBeatToX(c.measure, c.beat, c.tick), c.x) << c.measure << " " << c.beat << " " << c.tick;

    w.SetFirstVisibleMeasure(2);
    w.LayoutInWindow(0, 600, CMeasureWindow::kKeyNumbered);
    // Scrolled to measure 2: measure 1 and its end are left of the view, but beat 5 of measure 1
    // carries to beat 1 of measure 2, 76 + 64.
    EXPECT_EQ(w.MeasureBeatToX(1, 0, 0), -1);
    EXPECT_EQ(w.MeasureBeatToX(1, 4, 0), -1);
    EXPECT_EQ(w.MeasureBeatToX(1, 5, 0), 140);
}

TEST(MeasureWindowConversions, BeatsCarryAcrossMeterChanges) {
    Song s;
    s.measures().SetTimeSignature(1, 3, 4);
    s.measures().SetTimeSignature(2, 6, 8);
    CMeasureWindow w(&s.song);
    w.LayoutInWindow(0, 3000, CMeasureWindow::kKeyNumbered);
    ASSERT_GE(w.GetVisibleCount(), 4);
    // Measure 0 has 4 beats, 1 has 3, 2 and later 6 eighths.
    EXPECT_EQ(w.MeasureBeatToX(0, 8, 0), w.GetLaidFirstTickX(2) + 60 * 16 / 30);
    // Beat 14 of measure 0 uses 4 beats there, 3 in measure 1 and 6 in measure 2, leaving eighth 1
    // of measure 3: 60 ticks, 32 pixels in; beat 8 likewise lands on eighth 1 of measure 2.
    EXPECT_EQ(w.MeasureBeatToX(0, 14, 0), w.GetLaidFirstTickX(3) + 60 * 16 / 30);
    EXPECT_EQ(w.MeasureBeatToX(2, 7, 0), w.GetLaidFirstTickX(3) + 60 * 16 / 30);
}

TEST(MeasureWindowConversions, TripletModeSnapsToTriplet16ths) {
    Song s;
    CMeasureWindow w(&s.song);
    w.SetGridMode(CMeasureWindow::kGridTriplet);
    w.LayoutInWindow(0, 2000, CMeasureWindow::kKeyNumbered);
    const int x0 = w.GetLaidFirstTickX(0);
    // In the triplet grid units are 24 pixels, but the first tick stays at 76.
    ASSERT_EQ(x0, 76);
    // Steps of 16 pixels (24 x 2 / 3) and 20 ticks (30 x 2 / 3).
    for (int k = 0; k < 24; ++k) {
        // A triplet line catches x up to 5 pixels before it; 6 before falls to the line before, or
        // to 0 before the first line.
        EXPECT_EQ(w.XToTick(x0 + 16 * k - 5, true), 20 * k) << k;
        EXPECT_EQ(w.XToTick(x0 + 16 * k - 6, true), k == 0 ? 0 : 20 * (k - 1)) << k;
    }
    // Ticks go to x with the plain units: 24 pixels per 30 ticks.
    EXPECT_EQ(w.TickToX(20), x0 + 16);
    EXPECT_EQ(w.TickToX(30), x0 + 24);
    // Without snap, ticks follow x proportionally.
    EXPECT_EQ(w.XToTick(x0 + 8, false), 10);
}

TEST(MeasureWindowConversions, FineModeSnapsTo32nds) {
    Song s;
    CMeasureWindow w(&s.song);
    w.SetGridMode(CMeasureWindow::kGridFine);
    w.LayoutInWindow(0, 2000, CMeasureWindow::kKeyNumbered);
    const int x0 = w.GetLaidFirstTickX(0);
    // Fine lines are 12 pixels and 15 ticks apart; 4 pixels before a line still snaps onto it.
    for (int k = 0; k < 32; ++k) EXPECT_EQ(w.XToTick(x0 + 12 * k - 4, true), 15 * k) << k;
}

TEST(MeasureWindowConversions, NothingLaidOut) {
    Song s;
    CMeasureWindow w(&s.song);
    int m = -1, b = -1, t = -1;
    // Before any layout every conversion fails with -1, and XToMeasureBeat still writes measure 0.
    EXPECT_EQ(w.XToTick(100, true), -1);
    EXPECT_EQ(w.XToMeasureBeat(100, m, b, t, true), -1);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(w.TickToX(0), -1);
    EXPECT_EQ(w.MeasureBeatToX(0, 0, 0), -1);
    // One laid measure and no visible one: nothing converts.
    w.LayoutInWindow(0, -100, CMeasureWindow::kKeyNumbered);
    ASSERT_EQ(w.GetVisibleCount(), 0);
    EXPECT_EQ(w.XToTick(w.GetLaidFirstTickX(0), true), -1);
    // With no visible measure, tick 0 reads as past the end, -2.
    EXPECT_EQ(w.TickToX(0), -2);
    EXPECT_EQ(w.MeasureBeatToX(0, 0, 0), w.GetLaidFirstTickX(0));  // the sentinel itself
    EXPECT_EQ(w.MeasureBeatToX(1, 0, 0), -2);
}

// Every layout and conversion stays inside the laid measures for every meter,
// zoom, grid mode, dpi and resolution, and ends. (Sanitized builds check the
// table indexes as well.)
TEST(MeasureWindowConversions, StayInsideTheLaidMeasures) {
    const int tpqs[] = {1, 2, 3, 5, 7, 8, 12, 96, 120, 480, 65535};
    const std::pair<int, int> meters[] = {{4, 4}, {3, 8}, {1, 1}, {7, 16}, {1, 64}, {1, 128}, {255, 1}, {5, 32}};
    // A first measure of INT_MAX - 5 pushes measure indexes up against the int limit.
    const int firsts[] = {0, 7, INT_MAX - 5};
    for (int tpq : tpqs) {
        for (auto [beats, unit] : meters) {
            Song s;
            s.song.SetTicksPerQuarter(static_cast<uint16_t>(tpq));
            s.measures().SetTimeSignature(0, beats, unit);
            s.measures().SetTimeSignature(5, 3, 4);
            s.measures().SetKeySignature(6, -7);
            s.AddMark(8, 5);
            for (int first : firsts) {
                for (int mode = 0; mode < 3; ++mode) {
                    // Layout 1 is the zoomed layout at zoom 24; 0 and 2 lay out in a window from x
                    // -30, passing the value as the key mode, with 2 at 300 dpi.
                    for (int layout = 0; layout < 3; ++layout) {
                        SCOPED_TRACE(testing::Message() << "tpq " << tpq << " meter " << beats << "/" << unit << " first "
                                                        << first << " mode " << mode << " layout " << layout);
                        CMeasureWindow w(&s.song, layout == 2 ? 300 : 96);
                        w.SetFirstVisibleMeasure(first);
                        w.SetGridMode(mode);
                        w.SetZoom(layout == 1 ? 24 : 4);
                        if (layout == 1)
                            w.LayoutZoomed(5000);
                        else
                            w.LayoutInWindow(-30, 5000, layout);
                        const int vc = w.GetVisibleCount();
                        // With whole 32nds per quarter and per measure, x and ticks are
                        // proportional.
                        const bool whole = tpq % 8 == 0 && unit <= 32;
                        ASSERT_GE(vc, 0);
                        ASSERT_LE(vc, 39);
                        const int32_t lo = w.GetLaidStartTick(0);
                        const int xEnd = vc > 0 ? w.GetLaidEndX(vc - 1) : 0;
                        // The upper bound allows three pixels' worth of ticks past the sentinel's
                        // start, plus one.
                        const int64_t hi = int64_t{w.GetLaidStartTick(vc)} +
                                           (3 * w.GetTicksPerUnit()) / w.GetPixelsPerUnit() + 1;
                        for (int x = -100; x < xEnd + 100; x += 7) {
                            // Snap alternates with x's parity, so both paths are walked.
                            const int32_t t = w.XToTick(x, x % 2 == 0);
                            ASSERT_TRUE(t == -1 || t >= lo) << x;
                            // The first tick sits 2 pixels into a measure's width, so its last
                            // pixels reach a few ticks into the next measure, never further.
                            if (whole && t >= 0) {
                                ASSERT_LE(t, hi) << x;
                            }
                            int m, b, tib;
                            // Here snap is on for every third x.
                            const int32_t t2 = w.XToMeasureBeat(x, m, b, tib, x % 3 == 0);
                            if (vc > 0) {
                                ASSERT_GE(t2, lo);
                                ASSERT_GE(m, first);
                                ASSERT_LE(int64_t{m}, int64_t{first} + vc);
                                ASSERT_GE(b, 0);
                                ASSERT_GE(tib, 0);
                            }
                        }
                        // Ticks step from a little before the first laid tick (k = -3) to past the
                        // sentinel (up to 59 fiftieths of the span), clamped to int32 below.
                        const int64_t span = int64_t{w.GetLaidStartTick(vc)} - lo + 10;
                        for (int64_t k = -3; k < 60; ++k) {
                            const int64_t t = lo + span * k / 50;
                            const int x = w.TickToX(static_cast<int32_t>(std::min<int64_t>(t, INT32_MAX)));
                            ASSERT_TRUE(x == -1 || x == -2 || (vc > 0 && x >= w.GetLaidFirstTickX(0))) << t;
                        }
                        for (int m = -2; m < 45; ++m)
                            for (int b : {-1, 0, 1, 3, 9, 300, INT_MAX}) {
                                // Summed in 64 bits so first + m cannot overflow, then clamped to
                                // INT_MAX.
                                const int64_t measure = std::min<int64_t>(int64_t{first} + m, INT_MAX);
                                const int x = w.MeasureBeatToX(static_cast<int>(measure), b, 0);
                                ASSERT_TRUE(x == -1 || x == -2 || b < 0 || x >= w.GetLaidFirstTickX(0));
                            }
                    }
                }
            }
        }
    }
}

// ---- selection -----------------------------------------------------------

TEST(MeasureWindowSelection, OrderedAndClearedByEqualTicks) {
    Song s;
    CMeasureWindow w(&s.song);
    EXPECT_FALSE(w.HasSelection());
    EXPECT_EQ(w.GetSelectionStart(), -1);
    EXPECT_EQ(w.GetSelectionEnd(), -1);
    // With no selection the paste point is 0.
    EXPECT_EQ(w.GetPastePoint(), 0);
    // Ends given backwards are stored in order.
    w.SetSelection(900, 300);
    EXPECT_EQ(w.GetSelectionStart(), 300);
    EXPECT_EQ(w.GetSelectionEnd(), 900);
    // Equal ends clear the selection and return the ends to -1.
    w.SetSelection(500, 500);
    EXPECT_FALSE(w.HasSelection());
    EXPECT_EQ(w.GetSelectionEnd(), -1);
}

}  // namespace

// A measure given room: its units widen and its first tick moves right by the
// lead; the measures after it move by what it grew; every conversion follows
// (a tick of the widened measure is found again at its x, a grid step of it
// is the widened unit), and a room taken away gives the plain layout again.
TEST(MeasureWindowRoom, AWidenedMeasureAndTheConversionsThroughIt) {
    struct Case {
        const char* name;
        bool zoomed;
        int grid;
        // Room holds a unit width in pixels and a lead, in that order.
        CMeasureWindow::Room room;
    };
    const std::vector<Case> cases = {
        {"notation, wider units", false, CMeasureWindow::kGridNormal, {24, 0}},
        {"notation, lead only", false, CMeasureWindow::kGridNormal, {0, 30}},
        {"notation, both, fine grid", false, CMeasureWindow::kGridFine, {40, 12}},
        {"notation, both, triplet grid", false, CMeasureWindow::kGridTriplet, {60, 7}},
        {"zoomed, both", true, CMeasureWindow::kGridNormal, {19, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song s;
        // plain is laid the same way with no room, as the reference for every comparison.
        CMeasureWindow plain(&s.song), w(&s.song);
        for (CMeasureWindow* win : {&plain, &w}) {
            win->SetGridMode(c.grid);
            if (c.zoomed)
                win->LayoutZoomed(3000);
            else
                win->LayoutInWindow(0, 3000, CMeasureWindow::kKeyNumbered);
        }
        // SetMeasureRoom returns whether the room changed; the window is laid out again afterwards
        // to see it.
        EXPECT_TRUE(w.SetMeasureRoom(1, c.room));
        EXPECT_FALSE(w.SetMeasureRoom(1, c.room));  // no change the second time
        if (c.zoomed)
            w.LayoutZoomed(3000);
        else
            w.LayoutInWindow(0, 3000, CMeasureWindow::kKeyNumbered);
        // Measure 1's unit is the wider of the plain unit and the room's: 16 plain and 24 asked
        // give 24.
        const int ppu = std::max(plain.GetPixelsPerUnit(), c.room.pixelsPerUnit);
        EXPECT_EQ(w.GetLaidPixelsPerUnit(0), plain.GetPixelsPerUnit());
        EXPECT_EQ(w.GetLaidPixelsPerUnit(1), ppu);
        // Measure 0 as it was, measure 1 later by the lead and wider.
        EXPECT_EQ(w.GetLaidFirstTickX(0), plain.GetLaidFirstTickX(0));
        EXPECT_EQ(w.GetLaidEndX(0), plain.GetLaidEndX(0));
        // The bar line before measure 1 stays at measure 0's end; only measure 1's first tick
        // moves, by the lead.
        EXPECT_EQ(w.GetLaidBarX(1), plain.GetLaidEndX(0));
        EXPECT_EQ(w.GetLaidFirstTickX(1), plain.GetLaidFirstTickX(1) + c.room.lead);
        const int grow = (w.GetLaidEndX(1) - w.GetLaidFirstTickX(1)) - (plain.GetLaidEndX(1) - plain.GetLaidFirstTickX(1));
        // A 4/4 measure has 32 fine units or 16 of the others, so it grows by that count times the
        // extra pixels: 16 x (24 - 16) = 128.
        EXPECT_EQ(grow, c.grid == CMeasureWindow::kGridFine ? 32 * (ppu - plain.GetPixelsPerUnit())
                                                            : 16 * (ppu - plain.GetPixelsPerUnit()));
        // Measure 2 moves by both the lead and the growth of measure 1.
        EXPECT_EQ(w.GetLaidFirstTickX(2), plain.GetLaidFirstTickX(2) + c.room.lead + grow);
        // Ticks of the widened measure: at their x and back.
        const int32_t start = w.GetLaidStartTick(1);
        for (int32_t t : {start, start + 30, start + 240, start + 450}) {
            const int x = w.TickToX(t);
            // x = first tick + (t - start) x ppu / tpu, truncated: at 24 pixels, 240 ticks give
            // 240 x 24 / 30 = 192.
            EXPECT_EQ(x, w.GetLaidFirstTickX(1) + int((t - start) * ppu / w.GetTicksPerUnit()));
            EXPECT_EQ(w.XToTick(x, false), t) << t;
            int m = 0, beat = 0, inBeat = 0;
            EXPECT_EQ(w.XToMeasureBeat(x, m, beat, inBeat, false), t);
            EXPECT_EQ(m, 1);
            EXPECT_EQ(w.MeasureBeatToX(1, beat, inBeat), x);
        }
        // Inside measure 1 a quarter is 120 ticks at the widened unit, 120 x 24 / 30 = 96 pixels;
        // at tick 10 the plain width stands.
        EXPECT_EQ(w.GetQuarterWidthAt(start + 10), 120 * ppu / w.GetTicksPerUnit());
        EXPECT_EQ(w.GetQuarterWidthAt(10), plain.GetQuarterWidth());
        // A click just before a grid line of the widened measure snaps to it.
        if (c.grid != CMeasureWindow::kGridTriplet) {
            const int gridX = w.TickToX(start + 2 * w.GetTicksPerUnit());
            // One pixel before the second grid line of the widened measure snaps onto it.
            EXPECT_EQ(w.XToTick(gridX - 1, true), start + 2 * w.GetTicksPerUnit());
        }
        // The room taken away: the plain layout.
        EXPECT_TRUE(w.SetMeasureRoom(1, {}));
        if (c.zoomed)
            w.LayoutZoomed(3000);
        else
            w.LayoutInWindow(0, 3000, CMeasureWindow::kKeyNumbered);
        // The sentinel entry is compared too (i up to the visible count).
        for (int i = 0; i <= w.GetVisibleCount(); ++i) EXPECT_EQ(w.GetLaidEndX(i), plain.GetLaidEndX(i)) << i;
    }
}

// A measure given more room than the view is wide still shows (alone), in
// both layouts.
TEST(MeasureWindowRoom, AMeasureWiderThanTheViewStillShows) {
    for (bool zoomed : {false, true}) {
        SCOPED_TRACE(zoomed ? "zoomed" : "notation");
        Song s;
        CMeasureWindow w(&s.song);
        if (zoomed)
            w.LayoutZoomed(400);
        else
            w.LayoutInWindow(0, 400, CMeasureWindow::kKeyNumbered);
        // 200 pixels a unit makes the 4/4 measure thousands of pixels wide in a view of 400.
        w.SetMeasureRoom(0, {200, 0});
        if (zoomed)
            w.LayoutZoomed(400);
        else
            w.LayoutInWindow(0, 400, CMeasureWindow::kKeyNumbered);
        // The widened measure alone is visible, though its end lies past the view.
        ASSERT_EQ(w.GetVisibleCount(), 1);
        EXPECT_GT(w.GetLaidEndX(0), 400);
        EXPECT_EQ(w.TickToX(0), w.GetLaidFirstTickX(0));
        // 200 pixels after the first tick is one widened unit, ticks per unit in ticks.
        EXPECT_EQ(w.XToTick(w.GetLaidFirstTickX(0) + 200, false), 200 * w.GetTicksPerUnit() / 200);
    }
}

