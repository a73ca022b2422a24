/*
 * Runs MelodyPanes through tables of command and focus sequences, then checks the rows it ends
 * with, the active row, each row's track, the last Change that Execute returned, the check marks
 * and the frame point track. Each command step first asks IsEnabled with the song's melody count,
 * and a disabled command must leave rows and the active track as they were. Separate tests cover
 * the melody count derived from a track count, Show limiting the track to the melodies present,
 * and which command ids Handles accepts.
 */
#include "notation-view/core/melodypanes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "notation-view/core/noteframestate.h"

namespace qk::gallidor {
namespace {

using Kind = MelodyPanes::Change::Kind;
using namespace cmd;

// A step: a command, or (kFocus + row) the row taking the focus.
constexpr int kFocus = -10;

// One sequence and the state it must end in; melodies is the song's melody count passed to
// IsEnabled and Execute, and lastKind/lastRow describe the Change of the last command step, with
// kNone when no command step changed anything.
struct PaneCase {
    const char* name;
    int melodies;
    std::vector<int> steps;
    int rows;
    int active;
    std::vector<int> tracks;  // per row
    Kind lastKind;
    int lastRow;
};

// Traced example, "swap in the lower row": kBothMelodies gives rows {1, 2}, focus moves to row 1,
// and the swap turns that row to track 1, so the rows end as {1, 1} with a kTrack change on row 1.
const PaneCase kPaneCases[] = {
    {"starts on melody 1", 2, {}, 1, 0, {1}, Kind::kNone, -1},
    {"swap goes to melody 2", 2, {kSwapMelody}, 1, 0, {2}, Kind::kTrack, 0},
    {"swap twice comes back", 2, {kSwapMelody, kSwapMelody}, 1, 0, {1}, Kind::kTrack, 0},
    {"melody 2 then 1", 2, {kShowMelody2, kShowMelody1}, 1, 0, {1}, Kind::kTrack, 0},
    {"both splits onto melody 2", 2, {kBothMelodies}, 2, 0, {1, 2}, Kind::kSplit, 1},
    {"both twice splits once", 2, {kBothMelodies, kBothMelodies}, 2, 0, {1, 2}, Kind::kNone, -1},
    {"swap in the lower row", 2, {kBothMelodies, kFocus + 1, kSwapMelody}, 2, 1, {1, 1}, Kind::kTrack, 1},
    {"one keeps the upper row", 2, {kBothMelodies, kOneMelody}, 1, 0, {1}, Kind::kUnsplit, 1},
    {"one keeps the active lower row", 2, {kBothMelodies, kFocus + 1, kOneMelody}, 1, 0, {2}, Kind::kUnsplit, 0},
    {"one with one row does nothing", 2, {kSwapMelody, kOneMelody}, 1, 0, {2}, Kind::kNone, -1},
    {"split again after one", 2, {kBothMelodies, kFocus + 1, kOneMelody, kBothMelodies}, 2, 0, {2, 2}, Kind::kSplit, 1},
    {"focus outside the rows is ignored", 2, {kFocus + 1, kSwapMelody}, 1, 0, {2}, Kind::kTrack, 0},
    // A song with one melody track: nothing reaches melody 2.
    {"one melody: swap refused", 1, {kSwapMelody}, 1, 0, {1}, Kind::kNone, -1},
    {"one melody: melody 2 refused", 1, {kShowMelody2}, 1, 0, {1}, Kind::kNone, -1},
    {"one melody: both refused", 1, {kBothMelodies}, 1, 0, {1}, Kind::kNone, -1},
    {"no melody: melody 1 refused", 0, {kShowMelody1}, 1, 0, {1}, Kind::kNone, -1},
};

class PaneTransitions : public ::testing::TestWithParam<PaneCase> {};

TEST_P(PaneTransitions, EndWithTheRowsAndTracksExpected) {
    const PaneCase& c = GetParam();
    MelodyPanes panes;
    MelodyPanes::Change last;
    for (int step : c.steps) {
        // Only kFocus and kFocus + 1 count as focus steps, naming row 0 or 1; every other value
        // goes to Execute as a command.
        if (step <= kFocus + 1 && step >= kFocus) {
            panes.SetActive(step - kFocus);
            continue;
        }
        // Enabling, row count and active track are read before Execute so that a refused command
        // can be compared against the state it started from.
        const bool enabled = panes.IsEnabled(step, c.melodies);
        const int rows = panes.Rows(), track = panes.ActiveTrack();
        last = panes.Execute(step, c.melodies);
        // A disabled command changes nothing.
        if (!enabled) {
            EXPECT_EQ(last.kind, Kind::kNone) << step;
            EXPECT_EQ(panes.Rows(), rows);
            EXPECT_EQ(panes.ActiveTrack(), track);
        }
    }
    ASSERT_EQ(panes.Rows(), c.rows);
    EXPECT_EQ(panes.Active(), c.active);
    for (int row = 0; row < c.rows; ++row) EXPECT_EQ(panes.Track(row), c.tracks[row]) << "row " << row;
    // Asking for a row one past the last must give track 0.
    EXPECT_EQ(panes.Track(c.rows), 0) << "a row past the last shows nothing";
    EXPECT_EQ(last.kind, c.lastKind);
    // The row is checked only when something changed, and the track only for changes that put a
    // track in a row.
    if (c.lastKind != Kind::kNone) EXPECT_EQ(last.row, c.lastRow);
    if (c.lastKind == Kind::kTrack || c.lastKind == Kind::kSplit) EXPECT_EQ(last.track, panes.Track(last.row));
    // The check marks follow the rows and the active row's track.
    EXPECT_EQ(panes.IsChecked(kBothMelodies), c.rows == 2);
    EXPECT_EQ(panes.IsChecked(kOneMelody), c.rows == 1);
    EXPECT_EQ(panes.IsChecked(kShowMelody1), panes.ActiveTrack() == 1);
    EXPECT_EQ(panes.IsChecked(kShowMelody2), panes.ActiveTrack() == 2);
    // With two rows the frame point track is 0; with one row it is that row's track.
    EXPECT_EQ(panes.FramePointTrack(), c.rows == 2 ? 0 : c.tracks[0]);
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_',
// e.g. "one melody: swap refused" becomes "one_melody__swap_refused".
INSTANTIATE_TEST_SUITE_P(Commands, PaneTransitions, ::testing::ValuesIn(kPaneCases),
                         [](const ::testing::TestParamInfo<PaneCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(MelodyPanes, MelodyCountFromTheTrackCount) {
    // Pairs of track count and expected melody count: no melody below two tracks, and never more
    // than two melodies.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {16, 2}};
    for (auto [tracks, melodies] : cases) EXPECT_EQ(MelodyPanes::MelodyCount(tracks), melodies) << tracks;
}

TEST(MelodyPanes, ShowTakesOnlyTheMelodiesTheSongHas) {
    const struct {
        int track, melodies, shown;
    } cases[] = {{2, 2, 2}, {1, 2, 1}, {7, 2, 1}, {0, 2, 1}, {2, 1, 1}, {2, 0, 1}};
    for (const auto& c : cases) {
        MelodyPanes panes;
        // Each case starts from melody 2 being shown, so a Show that falls back to track 1 is
        // visible as a change.
        panes.Execute(cmd::kShowMelody2, 2);
        const MelodyPanes::Change change = panes.Show(c.track, c.melodies);
        EXPECT_EQ(panes.ActiveTrack(), c.shown) << c.track << " of " << c.melodies;
        EXPECT_EQ(change.track, c.shown);
    }
}

TEST(MelodyPanes, HandlesOnlyTheMelodyCommands) {
    for (int id : {kShowMelody1, kShowMelody2, kSwapMelody, kBothMelodies, kOneMelody})
        EXPECT_TRUE(MelodyPanes::Handles(id)) << id;
    // Neither 0, the non-melody commands nor 33022 are melody commands.
    for (int id : {kSelect, kZoomIn, kFirstPage, 0, 33022})
        EXPECT_FALSE(MelodyPanes::Handles(id)) << id;
    // None of them is one of the input settings' commands.
    for (int id : {kShowMelody1, kShowMelody2, kSwapMelody, kBothMelodies, kOneMelody})
        EXPECT_FALSE(NoteFrameState::Handles(id)) << id;
}

}  // namespace
}  // namespace qk::gallidor
