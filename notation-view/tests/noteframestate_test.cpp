/*
 * Tests NoteFrameState, the note input settings: length, dots, grid, triplet, dynamic length,
 * tool, octave, palette symbol, zoom and page. A table takes command sequences from the default
 * state (quarter note, normal grid) to an expected grid, length and dot state, and a breadth-first
 * walk over command sequences checks that IsConsistent holds after every step and that refused
 * commands change nothing. Further tests cover enabling, check marks, button-to-command mapping
 * per page, and keyboard entry, which sets the same state as the buttons.
 */
#include "notation-view/core/noteframestate.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <utility>
#include <tuple>
#include <vector>

namespace qk::gallidor {
namespace {

using namespace cmd;

// Expected state after the commands: gridMode is 0 for the normal grid, 1 for the fine grid and 2
// for triplet in these cases, and lengthIndex is the offset from kFirstLength (0 whole, 2 quarter,
// 3 eighth, 4 16th, 5 32nd).
struct GridCase {
    const char* name;
    std::vector<int> commands;
    bool fine;
    bool triplet;
    int gridMode;
    int lengthIndex;
    int dots;
};

// Grid and triplet transitions from the initial state (quarter, normal grid).
const GridCase kGridCases[] = {
    {"triplet on", {kTriplet}, false, true, 2, 2, 0},
    {"triplet twice", {kTriplet, kTriplet}, false, false, 0, 2, 0},
    {"normal ends triplet", {kTriplet, kNormalGrid}, false, false, 0, 2, 0},
    {"fine ends triplet", {kTriplet, kFineGrid}, true, false, 1, 2, 0},
    {"triplet ends fine", {kFineGrid, kTriplet}, false, true, 2, 2, 0},
    {"32nd needs fine, normal falls back to 16th", {kFineGrid, kFirstLength + 5, kNormalGrid}, false, false, 0, 4, 0},
    {"32nd refused on the normal grid", {kFirstLength + 5}, false, false, 0, 2, 0},
    {"32nd on fine, triplet refused", {kFineGrid, kFirstLength + 5, kTriplet}, true, false, 1, 5, 0},
    {"whole refused in triplet", {kTriplet, kFirstLength}, false, true, 2, 2, 0},
    {"triplet refused on a whole", {kFirstLength, kTriplet}, false, false, 0, 0, 0},
    {"triplet drops the dot", {kDot, kTriplet}, false, true, 2, 2, 0},
    {"dot refused in triplet", {kTriplet, kDot}, false, true, 2, 2, 0},
    {"dot twice clears", {kDot, kDot}, false, false, 0, 2, 0},
    {"double dot on a quarter", {kDoubleDot}, false, false, 0, 2, 2},
    {"double dot refused on an eighth", {kFirstLength + 3, kDoubleDot}, false, false, 0, 3, 0},
    {"fine eighth takes a double dot", {kFineGrid, kFirstLength + 3, kDoubleDot}, true, false, 1, 3, 2},
    {"fine 16th takes a dot, normal drops it", {kFineGrid, kFirstLength + 4, kDot, kNormalGrid}, false, false, 0, 4, 0},
    {"a length clears the dots", {kDoubleDot, kFirstLength + 1}, false, false, 0, 1, 0},
};

class GridTransitions : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridTransitions, EndInTheExpectedConsistentState) {
    const GridCase& c = GetParam();
    NoteFrameState s;
    for (int id : c.commands) {
        s.Execute(id);
        // Consistency is asserted after each command, not just at the end, so a passing
        // intermediate inconsistency would still fail.
        ASSERT_TRUE(s.IsConsistent()) << "after " << id;
    }
    EXPECT_EQ(s.IsFineGrid(), c.fine);
    EXPECT_EQ(s.IsTriplet(), c.triplet);
    EXPECT_EQ(s.GetGridMode(), c.gridMode);
    EXPECT_EQ(s.GetLengthIndex(), c.lengthIndex);
    EXPECT_EQ(s.GetDots(), c.dots);
    // The normal grid button is checked only when neither the fine grid nor triplet is on.
    EXPECT_EQ(s.IsChecked(kNormalGrid), !c.fine && !c.triplet);
    EXPECT_EQ(s.IsChecked(kTriplet), c.triplet);
}

// Case names are turned into valid test names by replacing every non-alphanumeric character with
// '_'.
INSTANTIATE_TEST_SUITE_P(Table, GridTransitions, ::testing::ValuesIn(kGridCases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// Every sequence of four entry commands keeps the state consistent, and a
// refused command changes nothing.
TEST(NoteFrameState, NoSequenceOfCommandsMakesAnInconsistentState) {
    // Seven state commands plus the six lengths from kFirstLength to kFirstLength + 5.
    std::vector<int> ids = {kTriplet, kFineGrid, kNormalGrid, kDot, kDoubleDot, kDynamicNote, kFixedNote};
    for (int i = 0; i < 6; ++i) ids.push_back(kFirstLength + i);
    using Key = std::tuple<bool, bool, int, int, bool>;
    // The key holds only the fields these commands can change; tool, octave, page and zoom are
    // left out, so states differing only there count as the same.
    auto key = [](const NoteFrameState& s) {
        return Key{s.IsFineGrid(), s.IsTriplet(), s.GetLengthIndex(), s.GetDots(), s.IsDynamicLength()};
    };
    // Each round applies every command to each state first reached in the previous round; a state
    // whose key was already seen is not expanded again, which keeps the walk from growing with
    // every repeated path.
    std::vector<NoteFrameState> frontier{NoteFrameState{}};
    std::set<Key> seen{key(frontier[0])};
    for (int depth = 0; depth < 5; ++depth) {
        std::vector<NoteFrameState> next;
        for (const NoteFrameState& from : frontier) {
            for (int id : ids) {
                NoteFrameState s = from;
                const bool ran = s.Execute(id);
                ASSERT_TRUE(s.IsConsistent()) << id;
                // Execute returning false means refused, and a refused command must leave every
                // keyed field unchanged.
                if (!ran) {
                    EXPECT_EQ(key(s), key(from)) << id;
                }
                if (seen.insert(key(s)).second) next.push_back(s);
            }
        }
        frontier = std::move(next);
    }
    // The walk reached triplet, fine and dotted states at all.
    bool triplet = false, fine32 = false, doubleDot = false;
    // The key's fields are fine, triplet, length index, dots and dynamic length, so length index 5
    // on the fine grid is a 32nd.
    for (const Key& k : seen) {
        triplet |= std::get<1>(k);
        fine32 |= std::get<0>(k) && std::get<2>(k) == 5;
        doubleDot |= std::get<3>(k) == 2;
    }
    EXPECT_TRUE(triplet && fine32 && doubleDot);
}

TEST(NoteFrameState, EnablingFollowsLengthGridAndDynamicLength) {
    NoteFrameState s;
    // Lengths are enabled or disabled by the grid and by triplet mode: the 32nd needs the fine
    // grid, the whole note is refused in triplet mode.
    EXPECT_FALSE(s.IsEnabled(kFirstLength + 5));  // 32nd needs the fine grid
    s.Execute(kFineGrid);
    EXPECT_TRUE(s.IsEnabled(kFirstLength + 5));
    s.Execute(kNormalGrid);
    s.Execute(kTriplet);
    EXPECT_FALSE(s.IsEnabled(kFirstLength));  // whole note in triplet mode
    EXPECT_FALSE(s.IsChecked(kFirstLength));
    EXPECT_TRUE(s.IsEnabled(kFirstLength + 1));
    s.Execute(kTriplet);
    s.Execute(kDynamicNote);
    // With dynamic length on, every command from the first length through the double dot is
    // disabled.
    for (int id = kFirstLength; id <= kDoubleDot; ++id) EXPECT_FALSE(s.IsEnabled(id)) << id;
    // Triplet enables the lengths again, but the dot stays disabled because triplet mode takes no
    // dots.
    s.Execute(kTriplet);  // triplet frees the lengths again
    EXPECT_TRUE(s.IsEnabled(kFirstLength + 3));
    EXPECT_FALSE(s.IsEnabled(kDot));
}

TEST(NoteFrameState, EachToolCommandChoosesItsToolAndIsTheOnlyOneChecked) {
    // The tool commands with the tools they have always chosen (33018: none).
    const std::pair<int, std::optional<qk::EditTool>> cases[] = {
        {33015, qk::EditTool::kSelect}, {33016, qk::EditTool::kWrite}, {33017, qk::EditTool::kDelete},
        {33018, std::nullopt},          {33019, qk::EditTool::kLine},
    };
    // Each case starts from the Delete tool: a command that chooses a tool returns true and sets
    // it, while 33018 returns false and leaves Delete in place.
    for (const auto& [id, tool] : cases) {
        NoteFrameState s;
        s.SetTool(qk::EditTool::kDelete);
        EXPECT_EQ(s.Execute(id), tool.has_value()) << id;
        EXPECT_EQ(s.GetTool(), tool.value_or(qk::EditTool::kDelete)) << id;
        for (const auto& [other, otherTool] : cases)
            EXPECT_EQ(s.IsChecked(other), other == (tool ? id : 33017)) << id << " checks " << other;
    }
}

TEST(NoteFrameState, ToolsOctavesPaletteAndZoom) {
    NoteFrameState s;
    EXPECT_TRUE(s.Execute(kLine));
    EXPECT_EQ(s.GetTool(), qk::EditTool::kLine);
    // Only the tools in the table exist, so kSelect + 3 is refused and the tool stays kLine.
    EXPECT_FALSE(s.Execute(kSelect + 3));  // no tool 3
    EXPECT_EQ(s.GetTool(), qk::EditTool::kLine);
    s.Execute(kFirstOctave);
    // The first octave button is octave -3 with base key 24; six buttons on, the base key is 96,
    // 12 keys per step.
    EXPECT_EQ(s.GetOctave(), -3);
    EXPECT_EQ(s.GetBaseKey(), 24);
    s.Execute(kFirstOctave + 6);
    EXPECT_EQ(s.GetBaseKey(), 96);
    EXPECT_TRUE(s.IsChecked(kFirstOctave + 6));
    s.Execute(kFirstPaletteSymbol + 118);
    EXPECT_EQ(s.GetPaletteIndex(), 118);
    EXPECT_TRUE(s.IsChecked(kFirstPaletteSymbol + 118));
    // Palette index 118 is the last symbol; the button after it carries no command.
    EXPECT_FALSE(NoteFrameState::IsButtonCommand(kFirstPaletteSymbol + 119));
    // Thirty steps are more than the zoom range needs, so zoom stops at its limit and that
    // direction's button is disabled there.
    for (int i = 0; i < 30; ++i) s.Execute(kZoomIn);
    EXPECT_EQ(s.GetZoom(), NoteFrameState::kMaxZoom);
    EXPECT_FALSE(s.IsEnabled(kZoomIn));
    for (int i = 0; i < 30; ++i) s.Execute(kZoomOut);
    EXPECT_EQ(s.GetZoom(), NoteFrameState::kMinZoom);
    EXPECT_FALSE(s.IsEnabled(kZoomOut));
}

TEST(NoteFrameState, OnlyTheTwoMelodyTracksAreShown) {
    EXPECT_EQ(NoteFrameState::MelodyTrack(1), 1);
    EXPECT_EQ(NoteFrameState::MelodyTrack(2), 2);
    // Any track other than 1 or 2 maps to melody track 1.
    for (int other : {-1, 0, 3, 5, 99}) EXPECT_EQ(NoteFrameState::MelodyTrack(other), 1) << other;
}

TEST(NoteFrameState, PagesAndTheirButtons) {
    NoteFrameState s;
    // SetPage and the page commands return false when the page is already shown, and SetPage(8) is
    // refused since page 7 holds the last buttons.
    EXPECT_FALSE(s.SetPage(0));  // the page shown: nothing to do
    EXPECT_FALSE(s.Execute(kFirstPage));
    EXPECT_TRUE(s.Execute(kFirstPage + 3));
    EXPECT_EQ(s.GetPage(), 3);
    EXPECT_FALSE(s.Execute(kFirstPage + 3));
    EXPECT_FALSE(s.SetPage(8));
    // Page 0 holds the octaves to the double dot, page 1 starts the symbols,
    // page 7 ends at the last symbol with buttons that have no command.
    EXPECT_EQ(NoteFrameState::ButtonCommand(0, 0), kFirstOctave);
    EXPECT_EQ(NoteFrameState::ButtonCommand(0, 17), kDoubleDot);
    EXPECT_EQ(NoteFrameState::ButtonCommand(1, 0), kFirstPaletteSymbol);
    EXPECT_EQ(NoteFrameState::ButtonCommand(7, 10), kFirstPaletteSymbol + 118);
    EXPECT_FALSE(NoteFrameState::IsButtonCommand(NoteFrameState::ButtonCommand(7, 11)));
    // Placing symbols: the Write tool on a symbol page.
    EXPECT_FALSE(s.IsPlacingSymbols());
    // The page is 3 here, a symbol page, so choosing Write starts placing symbols; going back to
    // page 0 stops it.
    s.Execute(kWrite);
    EXPECT_TRUE(s.IsPlacingSymbols());
    s.SetPage(0);
    EXPECT_FALSE(s.IsPlacingSymbols());
}

// The view's keys change the state as the buttons do, whatever the buttons'
// enabling (dynamic length greys the lengths out, the keys still set them),
// and keep it consistent: '.' steps 0, 1, 2 by the length, H needs the fine
// grid, triplet mode takes no dots.
TEST(NoteFrameState, TheViewsKeysSetLengthDotsAndOctave) {
    // Commands run before the keys, then the expected length index, dots and octave offset after
    // them.
    struct Case {
        const char* what;
        std::vector<int> commands;  // before the keys
        const char* keys;
        int lengthIndex, dots, octave;
    };
    // Traces: "D..." gives dots 1, 2, then back to 0 on a quarter; "F.." gives an eighth 1 dot
    // then 0; in "QWERTYUE" the last key E leaves octave -1.
    const Case cases[] = {
        {"lengths", {}, "ASDFG", 4, 0, 0},
        {"a quarter's dots wrap", {}, "D...", 2, 0, 0},
        {"a quarter double dotted", {}, "D..", 2, 2, 0},
        {"an eighth takes one dot", {}, "F..", 3, 0, 0},
        {"an eighth dotted", {}, "F.", 3, 1, 0},
        {"a 16th takes none", {}, "G.", 4, 0, 0},
        {"the fine grid's 16th takes one", {kFineGrid}, "G.", 4, 1, 0},
        {"H without the fine grid", {}, "GH", 4, 0, 0},
        {"H with it", {kFineGrid}, "H", 5, 0, 0},
        {"no dots in triplet mode", {kTriplet}, "F.", 3, 0, 0},
        {"no whole in triplet mode", {kTriplet}, "A", 1, 0, 0},
        {"octaves", {}, "QWERTYUE", 2, 0, -1},
        {"lengths with dynamic length on", {kDynamicNote}, "S.", 1, 1, 0},
    };
    for (const Case& c : cases) {
        NoteFrameState s;
        for (int id : c.commands) ASSERT_TRUE(s.Execute(id)) << c.what;
        for (const char* k = c.keys; *k; ++k) {
            EXPECT_TRUE(s.OnKey(*k)) << c.what;
            ASSERT_TRUE(s.IsConsistent()) << c.what << " after " << *k;
        }
        EXPECT_EQ(s.GetLengthIndex(), c.lengthIndex) << c.what;
        EXPECT_EQ(s.GetDots(), c.dots) << c.what;
        EXPECT_EQ(s.GetOctave(), c.octave) << c.what;
        // The buttons show what the keys set.
        EXPECT_TRUE(s.IsChecked(kFirstLength + c.lengthIndex)) << c.what;
        // The octave buttons start at octave -3, so octave n is button kFirstOctave + 3 + n.
        EXPECT_TRUE(s.IsChecked(kFirstOctave + 3 + c.octave)) << c.what;
    }
    NoteFrameState s;
    // Digits and Z are not keys this state handles; a lowercase letter works as its uppercase, so
    // 'f' picks the eighth.
    EXPECT_FALSE(s.OnKey('1'));
    EXPECT_FALSE(s.OnKey('Z'));
    EXPECT_TRUE(s.OnKey('f'));
    EXPECT_EQ(s.GetLengthIndex(), 3);
}

}  // namespace
}  // namespace qk::gallidor
