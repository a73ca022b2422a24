// The engine in front of the real one while the devices open on the worker.
#include <gtest/gtest.h>

#include "viewframe/core/devicegate.h"
#include "viewframe/tests/docfakes.h"

namespace qk {
namespace {

// Builds a two-entry table whose second entry carries the marker byte, so tables made with
// different markers compare unequal and the tests can tell which one reached the inner engine.
CSystemMsgData Table(uint8_t marker) {
    CSystemMsgData table;
    table.SetMessage(3, "GM On", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, true);
    table.SetMessage(7, "mark", {0xF0, 0x43, marker, 0xF7}, true);
    return table;
}

struct Gate : ::testing::Test {
    test::FakeEngine inner;
    // Counts calls of the wait callback: zero where the test opens the gate itself, one where a
    // call needed the devices before Open.
    int waits = 0;
    // The worker's wait: the real one blocks until the devices are open.
    DeviceGateEngine gate{inner, [this] {
                              // Logging "wait" alongside the counter lets the log's order show
                              // that the wait came before the held messages and the play.
                              ++waits;
                              inner.log.push_back("wait");
                          }};
    CMidiFile song;
};

TEST_F(Gate, TheSongsMessagesWaitForTheDevicesAndOnlyTheLatestGoesOut) {
    // A reset at division 96 and then a table at 480 are sent while closed; only the later one is
    // expected to reach the inner engine.
    gate.SendSysxData(nullptr, 96);
    const CSystemMsgData second = Table(2);
    gate.SendSysxData(&second, 480);
    EXPECT_TRUE(inner.log.empty()) << "nothing reaches closed ports";
    gate.Open();
    EXPECT_EQ(inner.log, (std::vector<std::string>{"sysx table"}));
    EXPECT_EQ(inner.lastDivision, 480u);
    ASSERT_TRUE(inner.lastMessages);
    EXPECT_EQ(*inner.lastMessages, second) << "a copy of the table as it was sent";
    EXPECT_EQ(waits, 0) << "opened by the worker, nobody waited";
    // A second Open delivers nothing more, so the held messages go out once.
    gate.Open();
    EXPECT_EQ(inner.log.size(), 1u) << "sent once";
}

TEST_F(Gate, AResetWithoutATableIsKeptAsSuch) {
    const CSystemMsgData table = Table(1);
    gate.SendSysxData(&table, 96);
    // The later null send replaces the earlier table: delivery is a reset at division 192 with no
    // messages.
    gate.SendSysxData(nullptr, 192);
    gate.Open();
    EXPECT_EQ(inner.log, (std::vector<std::string>{"sysx reset"}));
    EXPECT_EQ(inner.lastDivision, 192u);
    EXPECT_FALSE(inner.lastMessages);
}

TEST_F(Gate, PlayBeforeTheDevicesWaitsThenSendsTheKeptMessagesThenPlays) {
    CPlayData* play = gate.CreatePlayData(&song);
    const CSystemMsgData table = Table(5);
    gate.SendSysxData(&table, 120);
    // Playing before Open calls the wait; the log then expects create, wait, the held table and
    // play, in that order.
    EXPECT_EQ(gate.PlayDataPlay(play, 1), 1) << "play waits, it does not fail";
    EXPECT_EQ(inner.log, (std::vector<std::string>{"create", "wait", "sysx table", "play"}));
    EXPECT_TRUE(gate.IsOpen());
    EXPECT_EQ(gate.PlayDataPlay(play, 0), 1);
    EXPECT_EQ(gate.PlayDataPlay(play, 1), 1);
    EXPECT_EQ(waits, 1) << "the second play passes straight through";
    gate.ReleasePlayData(play);
    EXPECT_TRUE(inner.errors.empty());
}

TEST_F(Gate, StoppingAndPositionCallsNeverWait) {
    CPlayData* play = gate.CreatePlayData(&song);
    // A play call with 0 before Open returns 0 without waiting and leaves the gate closed.
    EXPECT_EQ(gate.PlayDataPlay(play, 0), 0);
    PlayCurrentInfo info{};
    gate.GetCurrentInfo(play, &info);
    gate.SetCurrentInfo(play, &info);
    EXPECT_EQ(waits, 0);
    EXPECT_FALSE(gate.IsOpen());
    gate.ReleasePlayData(play);
}

TEST_F(Gate, ExportAndTheMessageDialogWaitForTheStyles) {
    CPlayData* play = gate.CreatePlayData(&song);
    // The export only has to wait here; its outcome on this unwritable path is not checked.
    gate.SaveAsMidi(play, "/nonexistent/x.mid");
    EXPECT_EQ(waits, 1);
    CSystemMsgData table;
    gate.EditSystemMessages(&table);
    EXPECT_EQ(waits, 1) << "open since the export";
    gate.ReleasePlayData(play);
}

TEST_F(Gate, OnceOpenMessagesPassStraightThrough) {
    gate.Open();
    const CSystemMsgData table = Table(9);
    // Once open, a send reaches the inner engine at once with its own division.
    gate.SendSysxData(&table, 240);
    EXPECT_EQ(inner.log, (std::vector<std::string>{"sysx table"}));
    EXPECT_EQ(inner.lastDivision, 240u);
}

}  // namespace
}  // namespace qk
