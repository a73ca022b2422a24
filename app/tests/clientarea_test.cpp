#include "app/core/clientarea.h"

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

using namespace qk::app;

namespace {

TEST(ClientAreaTiles, CoverTheAreaFromItsTopLeftWithOneMoreColumnAndRow) {
    const struct {
        int w, h, tw, th;
        size_t columns, rows;
    } cases[] = {
        {640, 480, 64, 64, 11, 8},   // exact multiples still get one more
        {650, 470, 64, 64, 11, 8},
        {10, 10, 64, 64, 1, 1},
        {0, 0, 64, 64, 1, 1},
        {129, 64, 64, 32, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const std::vector<TilePoint> tiles = TileOrigins(c.w, c.h, c.tw, c.th);
        ASSERT_EQ(tiles.size(), c.columns * c.rows);
        EXPECT_EQ(tiles.front(), (TilePoint{0, 0}));
        EXPECT_EQ(tiles.back(), (TilePoint{static_cast<int>(c.columns - 1) * c.tw, static_cast<int>(c.rows - 1) * c.th}));
        // Every pixel of the area lies in a tile.
        EXPECT_GE(static_cast<int>(c.columns) * c.tw, c.w);
        EXPECT_GE(static_cast<int>(c.rows) * c.th, c.h);
    }
    EXPECT_TRUE(TileOrigins(100, 100, 0, 64).empty());
    EXPECT_TRUE(TileOrigins(-5, 100, 64, 64).empty());
}

// Every cursor of the table has its picture among the program's resources, a
// hot spot inside it, and each id once.
TEST(ProgramCursors, EveryCursorHasItsPictureAndAHotSpotInIt) {
    const std::set<int> wanted = {309, 310, 311, 312, 313, 314, 315, 316, 347, 348};
    std::set<int> ids;
    for (const CursorPicture& c : ProgramCursorPictures()) {
        EXPECT_TRUE(ids.insert(c.id).second) << c.id;
        const std::filesystem::path file =
            std::filesystem::path(QK_SOURCE_DIR) / "resources/ui/Quintalark/bitmaps" / (std::to_string(c.id) + ".png");
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
        EXPECT_GE(c.hotX, 0);
        EXPECT_GE(c.hotY, 0);
        EXPECT_LT(c.hotX, 32);
        EXPECT_LT(c.hotY, 32);
    }
    EXPECT_EQ(ids, wanted);
}

}  // namespace
