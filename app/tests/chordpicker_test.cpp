/*
 * Tests the chord pickers' logic without any windows. It covers the 17-row root table and its root
 * bytes, and reading a chord request or chord edit from a packed message value, where the root is
 * in the low bits and the type starts at bit 16. It also covers the root menu's size and row hit
 * testing, placing the menu and the type list inside a monitor, and the ChordChoice state as keys
 * and hover drive it.
 */
#include "app/core/chordpicker.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

using namespace qk::app;

namespace {

TEST(RootTable, EveryRowHasItsNameAndRootByteAndComesBackFromIt) {
    struct Row {
        const char* name;
        uint8_t root;
    };
    // A flat spelling is the pitch class plus 16, so bD is 1 + 16 = 17 and bB is 10 + 16 = 26.
    // Sharps and naturals are the bare pitch class.
    const Row rows[kRootRowCount] = {{"C", 0},   {"#C", 1}, {"bD", 17}, {"D", 2},  {"#D", 3},  {"bE", 19},
                                     {"E", 4},   {"F", 5},  {"#F", 6},  {"bG", 22}, {"G", 7},   {"#G", 8},
                                     {"bA", 24}, {"A", 9},  {"#A", 10}, {"bB", 26}, {"B", 11}};
    for (int row = 0; row < kRootRowCount; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(RootRowName(row), rows[row].name);
        EXPECT_EQ(RootByteOfRow(row), rows[row].root);
        EXPECT_EQ(RowOfRootByte(rows[row].root), row);
    }
    // Rows outside 0..16 have no name.
    EXPECT_EQ(RootRowName(-1), "");
    EXPECT_EQ(RootRowName(kRootRowCount), "");
}

TEST(RootTable, FlatEIsNineteenBothWays) {
    EXPECT_EQ(RootByteOfRow(5), 19);
    EXPECT_EQ(RootRowName(RowOfRootByte(19)), "bE");
}

// Every byte a message may carry lands on a row; black keys by their spelling.
TEST(RootTable, EveryRootByteGivesARowOfTheTable) {
    // Worked readings: 16 is C with the flat mark and lands on C's only row. 0x43 keeps 3 with no
    // mark, which is #D, row 4. 0xF3 keeps 3 with the mark, which is bE, row 5.
    const struct {
        uint8_t root;
        int row;
    } cases[] = {
        {3, 4},    // #D
        {19, 5},   // bE
        {6, 8},    // #F
        {22, 9},   // bG
        {10, 14},  // #A
        {26, 15},  // bB
        {16, 0},   // C written flat: its one row
        {20, 6},   // E written flat
        {12, 12}, {28, 12}, {15, 15}, {31, 15},  // pitch classes past B: the row of that number
        {0x43, 4}, {0xF3, 5},  // bits above the flat mark are ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(RowOfRootByte(c.root), c.row) << int(c.root);
    // Every byte from 0 to 255 maps into the table, and the set of rows reached must cover all 17.
    std::set<int> rows;
    for (int b = 0; b < 256; ++b) {
        const int row = RowOfRootByte(static_cast<uint8_t>(b));
        ASSERT_GE(row, 0) << b;
        ASSERT_LT(row, kRootRowCount) << b;
        rows.insert(row);
    }
    EXPECT_EQ(rows.size(), static_cast<size_t>(kRootRowCount));
}

// The type count is 32, so types are clamped to 31. Root 11 is B, the last row, 16. A root of
// 0x1FF keeps 0xFF, which reads as pitch 15 flat-marked and lands on row 15.
TEST(ChordRequestMessage, RootAndTypeAreReadAndClampedToTheirTables) {
    const struct {
        uintptr_t value;
        uint8_t root;
        int type;
        int row;
    } cases[] = {
        {19 | (5u << 16), 19, 5, 5},
        {0, 0, 0, 0},
        {11 | (31u << 16), 11, 31, 16},
        {2 | (32u << 16), 2, 31, 3},          // one past the last type
        {2 | (0xFFFFu << 16), 2, 31, 3},      // far past it
        {0x1FF | (1u << 16), 0xFF, 1, 15},    // a root beyond a byte keeps its low byte
    };
    for (const auto& c : cases) {
        const ChordRequest r = ReadChordRequest(c.value, 32);
        EXPECT_EQ(r.root, c.root) << c.value;
        EXPECT_EQ(r.type, c.type) << c.value;
        EXPECT_EQ(r.row, c.row) << c.value;
    }
    // With a table of zero types, the type falls to 0.
    EXPECT_EQ(ReadChordRequest(7u << 16, 0).type, 0) << "no types at all";
}

// The type here saturates at 0xFF instead of wrapping: 0x100 would wrap to 0 if only its low byte
// were kept. The root still keeps only its low byte.
TEST(ChordEditMessage, AModulesMessageIsReadAsTheEditItAsksFor) {
    const struct {
        uintptr_t value;
        intptr_t tick;
        qk::ChordEdit edit;
    } cases[] = {
        {19 | (5u << 16), 480, {480, 19, 5}},
        {0, 0, {0, 0, 0}},
        {0x1FF | (1u << 16), 7, {7, 0xFF, 1}},         // a root beyond a byte keeps its low byte
        {2 | (0xFFFFu << 16), 960, {960, 2, 0xFF}},    // a type past a byte: the last byte
        {3 | (0x100u << 16), 1, {1, 3, 0xFF}},         // not its low byte
    };
    for (const auto& c : cases) EXPECT_EQ(ReadChordEditMessage(c.value, c.tick), c.edit) << c.value;
    // The pickers open on the edit's chord with the type kept to the table.
    const ChordRequest r = ChordRequestOf({960, 19, 40}, 32);
    EXPECT_EQ(r.root, 19);
    EXPECT_EQ(r.row, 5);
    EXPECT_EQ(r.type, 31);
}

// With text width 20, line height 15 and both margins 3, the menu is 20 + 6 + 10 = 36 wide and 5 +
// 255 + 6 + 5 = 271 tall.
TEST(RootMenuLayout, SizeAndRowsFollowTheTextHeight) {
    const PickRect size = RootMenuSize(20, 15, 3, 3);
    EXPECT_EQ(size.w, 20 + 6 + 10);
    EXPECT_EQ(size.h, 5 + 17 * 15 + 6 + 5);
    const struct {
        int y, row;
    } cases[] = {{0, -1}, {4, -1}, {5, 0}, {19, 0}, {20, 1}, {5 + 5 * 15, 5}, {5 + 17 * 15 - 1, 16}, {5 + 17 * 15, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(RootRowAt(c.y, 15), c.row) << c.y;
    // A zero line height finds no row.
    EXPECT_EQ(RootRowAt(30, 0), -1);
}

// The menu opens with its top-left at the cursor and the type list at its right;
// at every corner of every monitor both stay on that monitor, the list flipping
// to the menu's left at a right edge.
TEST(PickerPlacement, BothPickersStayOnTheMonitorAtEveryCorner) {
    // The third monitor lies left of and below the origin, so negative coordinates are checked
    // too.
    const PickRect monitors[] = {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}, {-1024, 200, 1024, 768}};
    const int menuW = 40, menuH = 280, listW = 120, listH = 250;
    for (const PickRect& m : monitors) {
        const struct {
            int x, y;
            bool right;
        } corners[] = {{m.x, m.y, false},
                       {m.Right() - 1, m.y, true},
                       {m.x, m.Bottom() - 1, false},
                       {m.Right() - 1, m.Bottom() - 1, true},
                       {m.x + m.w / 2, m.y + m.h / 2, false}};
        for (const auto& c : corners) {
            SCOPED_TRACE(std::to_string(m.x) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
            const PickRect menu = PlaceRootMenu(c.x, c.y, menuW, menuH, m);
            const PickRect list = PlaceTypeList(menu, listW, listH, m);
            for (const PickRect& r : {menu, list}) {
                EXPECT_GE(r.x, m.x);
                EXPECT_GE(r.y, m.y);
                EXPECT_LE(r.Right(), m.Right());
                EXPECT_LE(r.Bottom(), m.Bottom());
            }
            EXPECT_EQ(menu.w, menuW);
            EXPECT_EQ(menu.h, menuH);
            EXPECT_EQ(list.y, menu.y);
            if (c.right) {
                EXPECT_EQ(list.Right(), menu.x) << "the list opens to the left";
                EXPECT_EQ(menu.Right(), m.Right());
            } else {
                EXPECT_EQ(list.x, menu.Right()) << "the list opens to the right";
                EXPECT_EQ(menu.x, c.x);
            }
            // The menu keeps the cursor's y while it fits; otherwise its bottom meets the
            // monitor's bottom.
            if (c.y + menuH <= m.Bottom())
                EXPECT_EQ(menu.y, c.y);
            else
                EXPECT_EQ(menu.Bottom(), m.Bottom());
        }
    }
}

TEST(PickerPlacement, AListTallerThanTheMenuNearTheBottomMovesUp) {
    const PickRect monitor{0, 0, 800, 600};
    const PickRect menu = PlaceRootMenu(100, 500, 40, 100, monitor);
    EXPECT_EQ(menu, (PickRect{100, 500, 40, 100}));
    // The menu fits exactly, bottom 600. The 250-high list, placed at y 500, would pass 600, so it
    // moves up to 600 − 250 = 350 at the menu's right edge, x 140.
    EXPECT_EQ(PlaceTypeList(menu, 120, 250, monitor), (PickRect{140, 350, 120, 250}));
    // A rect larger than the monitor is pinned to its top-left corner with its size kept.
    EXPECT_EQ(KeepOnMonitor({-50, -70, 900, 700}, monitor), (PickRect{0, 0, 900, 700}));
}

TEST(ChordChoiceKeys, ArrowsMoveTheRootThenTheTypeAndReturnChooses) {
    ChordChoice choice(32);
    // Root 19 (bE, row 5) with type 5. Down moves to E, root byte 4, row 6.
    choice.Open(ReadChordRequest(19 | (5u << 16), 32));
    EXPECT_EQ(choice.Row(), 5);
    EXPECT_EQ(choice.Type(), 5);
    EXPECT_EQ(choice.PressKey(ChordChoice::Key::kDown), ChordChoice::Outcome::kMoved);
    EXPECT_EQ(choice.RootByte(), 4);
    EXPECT_EQ(choice.PressKey(ChordChoice::Key::kRight), ChordChoice::Outcome::kMoved);
    EXPECT_TRUE(choice.InTypes());
    // Right from inside the type list has nowhere to go.
    EXPECT_EQ(choice.PressKey(ChordChoice::Key::kRight), ChordChoice::Outcome::kNone);
    choice.PressKey(ChordChoice::Key::kDown);
    choice.PressKey(ChordChoice::Key::kDown);
    EXPECT_EQ(choice.Type(), 7);
    EXPECT_EQ(choice.Row(), 6) << "the type keys leave the root";
    EXPECT_EQ(choice.PressKey(ChordChoice::Key::kEnd), ChordChoice::Outcome::kMoved);
    EXPECT_EQ(choice.Type(), 31);
    EXPECT_EQ(choice.PressKey(ChordChoice::Key::kDown), ChordChoice::Outcome::kNone) << "no type past the last";
    // Left returns to the root list, and Home jumps to row 0, C.
    EXPECT_EQ(choice.PressKey(ChordChoice::Key::kLeft), ChordChoice::Outcome::kMoved);
    EXPECT_EQ(choice.PressKey(ChordChoice::Key::kHome), ChordChoice::Outcome::kMoved);
    EXPECT_EQ(choice.PressKey(ChordChoice::Key::kUp), ChordChoice::Outcome::kNone) << "no row above C";
    EXPECT_EQ(choice.RootByte(), 0);
    EXPECT_EQ(choice.PressKey(ChordChoice::Key::kOther), ChordChoice::Outcome::kNone);
    EXPECT_EQ(choice.PressKey(ChordChoice::Key::kReturn), ChordChoice::Outcome::kChosen);
    EXPECT_EQ(choice.PressKey(ChordChoice::Key::kEscape), ChordChoice::Outcome::kCancelled);
    // Opening again starts from the request in the root list.
    choice.Open(ReadChordRequest(26 | (40u << 16), 32));
    EXPECT_FALSE(choice.InTypes());
    EXPECT_EQ(choice.Row(), 15);
    EXPECT_EQ(choice.Type(), 31);
}

TEST(ChordChoiceMouse, HoverOverARowMakesItTheRootAndOutsideChangesNothing) {
    ChordChoice choice(32);
    choice.Open(ReadChordRequest(0, 32));
    // HoverRow reports true only when the row changes. Hovering the same row again, or rows −1 and
    // 17 outside the table, leaves row 5 as it was.
    EXPECT_TRUE(choice.HoverRow(5));
    EXPECT_EQ(choice.RootByte(), 19);
    EXPECT_FALSE(choice.HoverRow(5));
    EXPECT_FALSE(choice.HoverRow(-1));
    EXPECT_FALSE(choice.HoverRow(17));
    EXPECT_EQ(choice.Row(), 5);
}

}  // namespace
