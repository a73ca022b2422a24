/*
 * Checks the frame's and the transport's decision functions by calling them with plain values and
 * comparing against fixed answers. Covered are melody texts and menus, palette wrapping, ruler
 * following and clamping, channel value types, transport steps at the song's edges, and position
 * text. No window or document is created.
 */
#include "viewframe/core/framelogic.h"
#include "viewframe/core/transportlogic.h"

#include <gtest/gtest.h>

namespace {

using namespace qk::frame;
namespace tr = qk::transport;

// Only 0, 1 and 2 name a text; any other number gives none.
TEST(FrameLogic, MelodyTrackTexts) {
    EXPECT_EQ(MelodyTrackStringId(0), kStrBothMelody);
    EXPECT_EQ(MelodyTrackStringId(1), kStrMelody1);
    EXPECT_EQ(MelodyTrackStringId(2), kStrMelody2);
    EXPECT_EQ(MelodyTrackStringId(3), std::nullopt);
    EXPECT_EQ(MelodyTrackStringId(-1), std::nullopt);
}

// Seven entries in, seven out. The last two inputs (40005, 40006) lead and fixed commands follow.
// Building three times from the same input shows a rebuild never adds entries. An empty input
// gives just five.
TEST(FrameLogic, MelodyMenuKeepsItsItemsOverRepeatedBuilds) {
    std::vector<MenuEntry> menu;
    for (int i = 0; i < 7; ++i)
        menu.push_back({40000 + i, 0});
    for (int round = 0; round < 3; ++round) {
        const auto built = BuildMelodyMenu(menu);
        ASSERT_EQ(built.size(), 7u);
        EXPECT_EQ(built[0].command, 40005);
        EXPECT_EQ(built[1].command, 40006);
        EXPECT_EQ(built[2].command, 33029);
        EXPECT_EQ(built[4].command, 0);
        EXPECT_EQ(built[5].command, 33231);
        EXPECT_EQ(built[6].command, 33031);
    }
    EXPECT_EQ(BuildMelodyMenu({}).size(), 5u);
}

// Each flag marks an item that ends a row. With 2 columns, items 1 and 3 of 5 wrap. 0 columns acts
// like 1, so every item wraps. Left and right docks get one column, top gets the third argument,
// floating gets the second.
TEST(FrameLogic, PaletteWrap) {
    EXPECT_EQ(PaletteWraps(4, 1), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(PaletteWraps(5, 2), (std::vector<bool>{false, true, false, true, false}));
    EXPECT_EQ(PaletteWraps(6, 3), (std::vector<bool>{false, false, true, false, false, true}));
    EXPECT_EQ(PaletteWraps(3, 0), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(PaletteColumnsFor(Dock::Left, 3, 9), 1);
    EXPECT_EQ(PaletteColumnsFor(Dock::Right, 3, 9), 1);
    EXPECT_EQ(PaletteColumnsFor(Dock::Top, 3, 9), 9);
    EXPECT_EQ(PaletteColumnsFor(Dock::Floating, 3, 9), 3);
}

// True from (4, 71) on and for any first argument above 4; false below.
TEST(FrameLogic, VersionTest) {
    EXPECT_FALSE(UsesBands(4, 70));
    EXPECT_TRUE(UsesBands(4, 71));
    EXPECT_TRUE(UsesBands(5, 81));
    EXPECT_TRUE(UsesBands(6, 0));
    EXPECT_FALSE(UsesBands(3, 99));
}

// The title keeps the text before the first newline. With the flag set, the song name and a colon
// come first.
TEST(FrameLogic, TitlesTakeTheFirstLine) {
    EXPECT_EQ(ChildTitle("Song", "Piano Roll\nx", false), "Piano Roll");
    EXPECT_EQ(ChildTitle("Song", "Piano Roll\nx", true), "Song:Piano Roll");
}

// The view stays while the measure lies from first to first + visible - 2 (4..8 for 6 visible), or
// is first itself when one or two show. Otherwise it scrolls to make that measure first.
TEST(FrameLogic, RulerFollowScrollsOrMoves) {
    struct Case { int measure, first, visible; bool scroll; int newFirst; } cases[] = {
        {5, 4, 6, false, 4}, {8, 4, 6, false, 4}, {9, 4, 6, true, 9}, {3, 4, 6, true, 3},
        {4, 4, 1, false, 4}, {5, 4, 1, true, 5}, {4, 4, 2, false, 4}, {5, 4, 2, true, 5}};
    for (const auto& c : cases) {
        const RulerFollow f = DecideRulerFollow(c.measure, c.first, c.visible);
        EXPECT_EQ(f.scroll, c.scroll) << c.measure << "/" << c.first << "/" << c.visible;
        EXPECT_EQ(f.firstVisible, c.newFirst);
    }
}

// A measure at or past the count (8) clamps to {count, 0, 0}; earlier clicks pass unchanged.
TEST(FrameLogic, RulerClickClampsToTheSong) {
    EXPECT_EQ(ClampRulerClick({3, 2, 10}, 8), (MeasureBeat{3, 2, 10}));
    EXPECT_EQ(ClampRulerClick({8, 2, 10}, 8), (MeasureBeat{8, 0, 0}));
    EXPECT_EQ(ClampRulerClick({12, 1, 1}, 8), (MeasureBeat{8, 0, 0}));
}

// Only 8 and 13..15 map to a type; 7 and 16 give -1.
TEST(FrameLogic, ChannelValueTypes) {
    EXPECT_EQ(ChannelValueType(7), -1);
    EXPECT_EQ(ChannelValueType(8), 4);
    EXPECT_EQ(ChannelValueType(13), 11);
    EXPECT_EQ(ChannelValueType(14), 9);
    EXPECT_EQ(ChannelValueType(15), 10);
    EXPECT_EQ(ChannelValueType(16), -1);
}

// An empty Step means nothing to do. Back from measure 3 goes to {2, 0, 0}, and back from 0 does
// nothing. Forward and end stop at count - 1 = 9. Moves do nothing while busy, and record does
// nothing here. Play/stop toggles on busy, while stop acts only when busy.
TEST(Transport, MovesAtTheSongsEdges) {
    struct Case { int cmd; bool busy; tr::Position cur; int count; tr::Step want; } cases[] = {
        {tr::kBack, false, {0, 2, 5}, 10, {}},
        {tr::kBack, false, {3, 2, 5}, 10, {tr::Action::Locate, {2, 0, 0}}},
        {tr::kForward, false, {9, 0, 0}, 10, {}},
        {tr::kForward, false, {8, 1, 0}, 10, {tr::Action::Locate, {9, 0, 0}}},
        {tr::kEnd, false, {0, 0, 0}, 10, {tr::Action::Locate, {9, 0, 0}}},
        {tr::kGoStart, false, {5, 1, 7}, 10, {tr::Action::Locate, {0, 0, 0}}},
        {tr::kGoStart, true, {5, 1, 7}, 10, {}},
        {tr::kForward, true, {5, 1, 7}, 10, {}},
        {tr::kEnd, true, {5, 1, 7}, 10, {}},
        {tr::kRecord, false, {5, 1, 7}, 10, {}},
        {tr::kPlayStop, false, {5, 1, 7}, 10, {tr::Action::StartPlay, {5, 1, 7}}},
        {tr::kPlayStop, true, {5, 1, 7}, 10, {tr::Action::StopPlay, {5, 1, 7}}},
        {tr::kStop, true, {5, 1, 7}, 10, {tr::Action::StopPlay, {5, 1, 7}}},
        {tr::kStop, false, {5, 1, 7}, 10, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tr::Decide(c.cmd, c.busy, c.cur, c.count), c.want) << c.cmd << " busy " << c.busy;
}

// Measure and beat print one higher, zero-padded to 3, 2 and 3 digits: {11, 3, 95} gives
// "012:04:095".
TEST(Transport, PositionTextAndEnd) {
    EXPECT_EQ(tr::FormatPosition({0, 0, 0}), "001:01:000");
    EXPECT_EQ(tr::FormatPosition({11, 3, 95}), "012:04:095");
    EXPECT_EQ(tr::EndOfSong(32), (tr::Position{32, 0, 0}));
}

}  // namespace
