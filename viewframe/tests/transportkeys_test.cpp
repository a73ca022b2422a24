// Space and Enter as transport keys.
#include "viewframe/core/transportkeys.h"

#include <gtest/gtest.h>

#include "viewframe/core/doccommandids.h"

namespace {

using qk::TransportKey;
using qk::TransportKeyAction;
using qk::TransportKeyState;

// kPass is the default action, expected whenever a key goes on to the view; kPlay and kRecord
// carry the command ids to send in order, Record before Play.
const TransportKeyAction kPass{};
const TransportKeyAction kPlay{true, {qk::ID_PLAY_PLAY}};
const TransportKeyAction kRecord{true, {qk::ID_PLAY_RECORD, qk::ID_PLAY_PLAY}};

// The third KeyDown argument tells whether the transport is busy. A held Space passes on every
// later KeyDown until its KeyUp, and the next press plays again even while busy.
TEST(TransportKeys, HoldingSpacePlaysOnceAndAnotherPressPlaysAgain) {
    TransportKeyState keys;
    EXPECT_EQ(keys.KeyDown(TransportKey::kSpace, true, false), kPlay);
    EXPECT_EQ(keys.KeyDown(TransportKey::kSpace, true, true), kPass) << "auto-repeat passes on";
    EXPECT_EQ(keys.KeyDown(TransportKey::kSpace, true, true), kPass);
    EXPECT_EQ(keys.KeyUp(TransportKey::kSpace), kPass);
    EXPECT_EQ(keys.KeyDown(TransportKey::kSpace, true, true), kPlay) << "Space plays (toggles) while busy too";
}

// Enter records only when the busy argument is false. A busy Enter passes and is not even marked
// held, while a recording Enter is held until its KeyUp.
TEST(TransportKeys, EnterRecordsOnlyWhileTheTransportIsStill) {
    TransportKeyState keys;
    EXPECT_EQ(keys.KeyDown(TransportKey::kEnter, true, true), kPass) << "busy: Enter passes on";
    EXPECT_FALSE(keys.EnterHeld());
    EXPECT_EQ(keys.KeyUp(TransportKey::kEnter), kPass);
    // After Stop: Record, then Play.
    EXPECT_EQ(keys.KeyDown(TransportKey::kEnter, true, false), kRecord);
    EXPECT_EQ(keys.KeyDown(TransportKey::kEnter, true, false), kPass) << "held";
    EXPECT_EQ(keys.KeyUp(TransportKey::kEnter), kPass);
    EXPECT_EQ(keys.KeyDown(TransportKey::kEnter, true, false), kRecord);
}

// With the second argument false, neither key acts or is marked held; kOther passes even in a view
// that takes the keys.
TEST(TransportKeys, OnlyLiveInAViewThatAcceptsThem) {
    TransportKeyState keys;
    EXPECT_EQ(keys.KeyDown(TransportKey::kSpace, false, false), kPass);
    EXPECT_EQ(keys.KeyDown(TransportKey::kEnter, false, false), kPass);
    EXPECT_FALSE(keys.SpaceHeld());
    EXPECT_EQ(keys.KeyDown(TransportKey::kOther, true, false), kPass);
}

// KeyUp clears only its own key's flag and checks no view, so a release seen elsewhere still frees
// Space for the next press.
TEST(TransportKeys, KeyUpClearsTheFlagEvenAfterTheViewChanged) {
    TransportKeyState keys;
    ASSERT_EQ(keys.KeyDown(TransportKey::kSpace, true, false), kPlay);
    keys.KeyUp(TransportKey::kSpace);  // released while another view was active
    EXPECT_FALSE(keys.SpaceHeld());
    EXPECT_EQ(keys.KeyDown(TransportKey::kSpace, true, false), kPlay);
    keys.KeyUp(TransportKey::kEnter);
    EXPECT_TRUE(keys.SpaceHeld()) << "Enter's key-up leaves Space alone";
}

}  // namespace

// Space and Enter type in a text entry of the view's frame; they drive the
// transport only from the frame's other windows of a view that takes them.
TEST(TransportKeys, TextEntriesOfTheFrameKeepTheirKeys) {
    using qk::KeyFocus;
    // All six combinations of accepting view and focus; only an accepting view with focus in
    // kFrame makes the keys live.
    const struct {
        bool accepts;
        KeyFocus focus;
        bool live;
    } cases[] = {
        {true, KeyFocus::kFrame, true},          {true, KeyFocus::kTextEntry, false},
        {true, KeyFocus::kOutsideFrame, false},  {false, KeyFocus::kFrame, false},
        {false, KeyFocus::kTextEntry, false},    {false, KeyFocus::kOutsideFrame, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qk::TransportKeysLive(c.accepts, c.focus), c.live)
            << "accepts " << c.accepts << " focus " << static_cast<int>(c.focus);
        // A key that is not live passes on and holds nothing.
        TransportKeyState keys;
        // Feeding TransportKeysLive into KeyDown: a live Space plays and is held, while a dead one
        // passes and holds nothing.
        const TransportKeyAction space = keys.KeyDown(TransportKey::kSpace, qk::TransportKeysLive(c.accepts, c.focus), false);
        EXPECT_EQ(space, c.live ? kPlay : kPass);
        EXPECT_EQ(keys.SpaceHeld(), c.live);
    }
}
