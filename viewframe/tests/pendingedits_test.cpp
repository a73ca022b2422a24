#include "viewframe/core/pendingedits.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using qk::PendingEdits;

TEST(PendingEdits, ASaveTakesWhatTheViewsHoldOnceInOrder) {
    std::vector<std::string> taken;
    int lyric = 0, chords = 0, gone = 0;
    PendingEdits::Hold(&lyric, [&] { taken.push_back("lyric first"); });
    PendingEdits::Hold(&chords, [&] { taken.push_back("chords"); });
    PendingEdits::Hold(&gone, [&] { taken.push_back("a view that went away"); });
    // The same owner again: its newer edit replaces the one it held.
    PendingEdits::Hold(&lyric, [&] { taken.push_back("lyric"); });
    PendingEdits::Release(&gone);
    PendingEdits::CommitAll();
    EXPECT_EQ(taken, (std::vector<std::string>{"chords", "lyric"}));
    // Taken once: nothing is held any more.
    PendingEdits::CommitAll();
    EXPECT_EQ(taken.size(), 2u);
}

TEST(PendingEdits, AnEditHeldWhileCommittingWaitsForTheNextTime) {
    int view = 0;
    int commits = 0;
    PendingEdits::Hold(&view, [&] {
        ++commits;
        // Taking the change makes another (a view's own follow-up).
        PendingEdits::Hold(&view, [&] { ++commits; });
    });
    PendingEdits::CommitAll();
    EXPECT_EQ(commits, 1);
    PendingEdits::CommitAll();
    EXPECT_EQ(commits, 2);
    PendingEdits::CommitAll();
    EXPECT_EQ(commits, 2);
}

}  // namespace
