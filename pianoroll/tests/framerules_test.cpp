// The piano-roll frame's rules: the track button's next track, the track a
// view shows, the splitter's upper pane.
#include <gtest/gtest.h>

#include "pianoroll/core/framerules.h"

namespace {

using namespace qk::piano;

TEST(FrameRules, TheTrackButtonSwitchesBetweenTheMelodies) {
    EXPECT_EQ(NextMelodyTrack(1), 2);
    EXPECT_EQ(NextMelodyTrack(2), 1);
    EXPECT_EQ(NextMelodyTrack(5), 1);
    EXPECT_EQ(NextMelodyTrack(0), 1);
    EXPECT_EQ(ShownMelodyTrack(2), 2);
    EXPECT_EQ(ShownMelodyTrack(1), 1);
    EXPECT_EQ(ShownMelodyTrack(5), 1);
    EXPECT_EQ(ShownMelodyTrack(-1), 1);
}

TEST(FrameRules, TheUpperPaneKeepsFiftyPixels) {
    EXPECT_EQ(UpperPaneHeight(600, 200), 400);
    EXPECT_EQ(UpperPaneHeight(600, 550), 50);
    EXPECT_EQ(UpperPaneHeight(600, 590), 50);
    EXPECT_EQ(UpperPaneHeight(40, 10), 50);
    EXPECT_EQ(UpperPaneHeight(600, 0), 600);
}

}  // namespace
