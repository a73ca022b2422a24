/*
 * Checks the melody choice table, where a choice is 0, 1 or 2. Next turns a menu command and the
 * current choice into the new choice, Checked says which of four menu entries carry a check mark
 * at each choice, and Shows says which tracks are visible at each choice.
 */
#include "app/core/melodychoice.h"

#include <gtest/gtest.h>

namespace {

using namespace qk::app::melody;

// Each case is a command, the choice before and the choice expected after. kCycle steps 0, 1, 2
// and back to 0, and a command the table does not know, like 33011 or 0, leaves the choice as it
// was.
TEST(MelodyChoice, EachEntrySelectsItsMelodyAndTheBodyCycles) {
    const struct {
        int command, from, to;
    } cases[] = {
        {kMelody1, 0, 1}, {kMelody1, 2, 1}, {kMelody1, 1, 1},    {kMelody2, 0, 2},   {kMelody2, 1, 2},
        {kMelodyTwo, 1, 0}, {kMelodyTwo, 2, 0}, {kMelodyOne, 0, 1}, {kMelodyOne, 2, 1}, {kCycle, 0, 1},
        {kCycle, 1, 2},   {kCycle, 2, 0},   {33011, 2, 2},       {0, 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Next(c.command, c.from), c.to) << c.command << " from " << c.from;
}

TEST(MelodyChoice, CheckMarksAndShownTracksFollowTheChoice) {
    // choice: 33029, 33030, 33031, 33231 checked
    const bool checks[3][4] = {{false, false, true, false}, {true, false, false, true}, {false, true, false, true}};
    const int commands[4] = {kMelody1, kMelody2, kMelodyTwo, kMelodyOne};
    for (int choice = 0; choice < 3; ++choice)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Checked(commands[i], choice), checks[choice][i]) << commands[i] << " at " << choice;
    EXPECT_FALSE(Checked(kCycle, 1));
    // Tracks 0 and 3+ always show; tracks 1 and 2 by the choice.
    const bool shows[3][4] = {{true, true, true, true}, {true, true, false, true}, {true, false, true, true}};
    for (int choice = 0; choice < 3; ++choice)
        for (int track = 0; track < 4; ++track)
            EXPECT_EQ(Shows(choice, track), shows[choice][track]) << "track " << track << " at " << choice;
}

}  // namespace
