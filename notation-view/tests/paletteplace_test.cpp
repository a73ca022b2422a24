/*
 * Checks how PalettePlace keeps the palette's position, visibility and page through Settings, and
 * where it puts the palette on a screen. Load on a store that was never written gives an unplaced,
 * visible palette on page 0, and Save followed by Load gives back every field. Stored text that
 * does not parse or is out of range reads as that first-start state, and Where falls back to a
 * default spot whenever the kept point would push the palette off the screen.
 */
#include "notation-view/core/paletteplace.h"

#include <gtest/gtest.h>

namespace qk::gallidor {
namespace {

TEST(PalettePlace, KeptAndReadBackThroughTheSettings) {
    MemorySettingsStore store;
    Settings settings(store);
    PalettePlace first = PalettePlace::Load(settings);
    EXPECT_FALSE(first.IsPlaced());
    EXPECT_TRUE(first.visible);
    EXPECT_EQ(first.page, 0);

    // The braces fill x, y, visible and page in that order, as the reads below show.
    const PalettePlace kept{412, 230, false, 5};
    ASSERT_TRUE(kept.Save(settings));
    const PalettePlace read = PalettePlace::Load(settings);
    EXPECT_EQ(read.x, 412);
    EXPECT_EQ(read.y, 230);
    EXPECT_FALSE(read.visible);
    EXPECT_EQ(read.page, 5);
}

// The page is judged apart from the point: in the overflowing-x case, page 3 is still read back.
// Page 7 is kept while 8, -1 and "2x" read as 0.
TEST(PalettePlace, ValuesOutOfRangeReadAsTheFirstStart) {
    const struct {
        const char* x;
        const char* y;
        const char* page;
        bool placed;
        int readPage;
    } cases[] = {
        {"10", "20", "7", true, 7},
        {"-5", "20", "8", false, 0},
        {"10", "-1", "-1", false, 0},
        {"ten", "20", "2x", false, 0},
        {"99999999999", "20", "3", false, 3},
    };
    for (const auto& c : cases) {
        MemorySettingsStore store;
        store.Write(PalettePlace::kSection, "PaletteX", c.x);
        store.Write(PalettePlace::kSection, "PaletteY", c.y);
        store.Write(PalettePlace::kSection, "PalettePage", c.page);
        const PalettePlace read = PalettePlace::Load(Settings(store));
        EXPECT_EQ(read.IsPlaced(), c.placed) << c.x << "," << c.y;
        // An unplaced result always reports x as -1, however the stored text failed.
        if (!c.placed) EXPECT_EQ(read.x, -1) << c.x << "," << c.y;
        EXPECT_EQ(read.page, c.readPage) << c.page;
    }
}

// The last two arguments of Where act as the palette's width and height. A 1200 by 724 point with
// an 80 by 300 palette ends exactly at 1280 by 1024 and is kept. The default is the right edge
// less 100, at a third of the height: 1280 - 100 = 1180 and 1024 / 3 = 341.
TEST(PalettePlace, WhereOnTheScreen) {
    const Rect screen{0, 0, 1280, 1024};
    const struct {
        const char* name;
        int x, y;
        Point where;
    } cases[] = {
        {"never placed: near the right edge, a third down", -1, -1, {1180, 341}},
        {"kept point on the screen", 300, 200, {300, 200}},
        {"kept point on the edge", 1280 - 80, 1024 - 300, {1200, 724}},
        {"past the right edge", 1250, 200, {1180, 341}},
        {"below the screen", 300, 900, {1180, 341}},
    };
    for (const auto& c : cases) {
        const PalettePlace place{c.x, c.y, true, 0};
        EXPECT_EQ(place.Where(screen, 80, 300), c.where) << c.name;
    }
    // A palette wider than the margin stays wholly on the screen; a screen
    // that does not start at 0 counts from its own corner.
    EXPECT_EQ((PalettePlace{}.Where(screen, 150, 300)), (Point{1130, 341}));
    // The offset screen gives 1380 - 100 = 1280 and 50 + 341 = 391. The 150-wide palette above
    // gives 1280 - 150 = 1130.
    EXPECT_EQ((PalettePlace{}.Where(Rect{100, 50, 1380, 1074}, 80, 300)), (Point{1280, 391}));
}

}  // namespace
}  // namespace qk::gallidor
