#include "model/events.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using Ev = std::tuple<int32_t, int, int, int>;  // tick, status, data1, data2

std::vector<Ev> Dump(CEventList& list) {
    std::vector<Ev> out;
    auto pos = list.GetHeadPosition();
    while (CEventData* e = list.GetNextObject(pos)) out.emplace_back(e->GetTick(), e->status, e->data1, e->data2);
    return out;
}

void Add(CEventList& list, int32_t tick, uint8_t status, uint8_t d1, uint8_t d2) {
    auto e = std::make_unique<CEventData>(status, d1, d2);
    e->SetTick(tick);
    auto hint = list.GetHeadPosition();
    list.InsertByTickFrom(hint, std::move(e));
}

std::vector<std::pair<int32_t, int>> Tempi(CTempoList& list) {
    std::vector<std::pair<int32_t, int>> out;
    auto pos = list.GetHeadPosition();
    while (CTempoData* t = list.GetNextObject(pos)) out.emplace_back(t->GetTick(), t->GetTempo());
    return out;
}

}  // namespace

TEST(PitchBend, Encoding) {
    struct Case { int value; int d1; int d2; int back; };
    const Case cases[] = {
        {0, 0, 64, 0}, {-1, 127, 63, -1}, {8191, 127, 127, 8191}, {-8192, 0, 0, -8192},
        {1, 1, 64, 1}, {-128, 0, 63, -128}, {200, 72, 65, 200},
        {9000, 127, 127, 8191}, {-9000, 0, 0, -8192},  // out of range: clamped
    };
    for (const auto& c : cases) {
        uint8_t d1 = 0, d2 = 0;
        EncodePitchBend(c.value, d1, d2);
        EXPECT_EQ(d1, c.d1) << c.value;
        EXPECT_EQ(d2, c.d2) << c.value;
        EXPECT_EQ(DecodePitchBend(d1, d2), c.back) << c.value;
    }
}

TEST(EventList, PitchBendInForceAndInsert) {
    CEventList list;
    EXPECT_EQ(list.GetPitchBendAt(1000), 0);
    list.SetPitchBend(0, -1, true);
    EXPECT_EQ(list.GetPitchBendAt(0), -1);
    EXPECT_EQ(Dump(list), (std::vector<Ev>{{0, 0xE0, 127, 63}}));
    list.SetPitchBend(100, 4000, true);
    EXPECT_EQ(list.GetPitchBendAt(99), -1);
    EXPECT_EQ(list.GetPitchBendAt(100), 4000);
    // Insert mode goes before events of equal tick.
    list.SetPitchBend(100, 5, true);
    EXPECT_EQ(list.GetPitchBendAt(100), 4000);
}

TEST(EventList, InForceThenNextVisitsEveryEventOfTheKindOnce) {
    CEventList list;
    Add(list, 0, 0xE0, 0, 64);
    Add(list, 10, 0xB7, 7, 90);     // controller on channel 7
    Add(list, 20, 0xE0, 10, 64);
    Add(list, 20, 0xD0, 33, 0);
    Add(list, 30, 0xB0, 10, 5);     // another controller
    Add(list, 40, 0xE0, 20, 64);
    Add(list, 50, 0xB0, 7, 91);
    Add(list, 60, 0xE0, 30, 64);

    EXPECT_EQ(list.GetPitchBendAt(25), 10);
    std::vector<std::pair<int32_t, int>> seen;
    for (;;) {
        int32_t tick = 0;
        const int v = list.GetNextPitchBend(tick);
        if (tick < 0) {
            EXPECT_EQ(v, 0);
            break;
        }
        seen.emplace_back(tick, v);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int>>{{40, 20}, {60, 30}}));

    EXPECT_EQ(list.GetControllerAt(7, 10), 90);  // any channel counts
    int32_t tick = 0;
    EXPECT_EQ(list.GetNextController(7, tick), 91);
    EXPECT_EQ(tick, 50);
    EXPECT_EQ(list.GetNextController(7, tick), 0);
    EXPECT_EQ(tick, -1);

    EXPECT_EQ(list.GetChannelPressureAt(19), 0);
    EXPECT_EQ(list.GetNextChannelPressure(tick), 33);
    EXPECT_EQ(tick, 20);
    EXPECT_EQ(list.GetChannelPressureAt(1000), 33);
}

TEST(EventList, ReplaceModeTakesTheTickOfTheEventItReplaces) {
    CEventList list;
    // No earlier event of the controller: the new one goes to tick 0.
    list.SetController(7, 500, 64, false);
    EXPECT_EQ(Dump(list), (std::vector<Ev>{{0, 0xB0, 7, 64}}));
    list.SetController(10, 200, 1, true);
    list.SetController(7, 300, 99, true);
    // Replace the last controller 7 at or before 400 (the one at 300).
    list.SetController(7, 400, 50, false);
    EXPECT_EQ(Dump(list), (std::vector<Ev>{{0, 0xB0, 7, 64}, {200, 0xB0, 10, 1}, {300, 0xB0, 7, 50}}));

    list.SetPitchBend(600, 100, false);
    list.SetChannelPressure(700, 20, false);
    list.SetChannelPressure(800, 21, false);
    // Each new event at tick 0 goes in front of the events already there.
    EXPECT_EQ(Dump(list), (std::vector<Ev>{{0, 0xD0, 21, 0},
                                           {0, 0xE0, 100, 64},
                                           {0, 0xB0, 7, 64},
                                           {200, 0xB0, 10, 1},
                                           {300, 0xB0, 7, 50}}));
}

TEST(EventList, SettersClampValuesToTheirMidiRange) {
    CEventList list;
    list.SetController(7, -5, 300, true);
    list.SetChannelPressure(0, 128, true);
    list.SetPitchBend(0, 20000, true);
    list.SetController(200, 0, 5, true);  // no such controller: refused
    list.SetPatchAt(0, 999, -4, 128);
    for (const auto& [tick, status, d1, d2] : Dump(list)) {
        EXPECT_EQ(tick, 0);
        EXPECT_LT(d1, 128);
        EXPECT_LT(d2, 128);
    }
    EXPECT_EQ(list.GetControllerAt(7, 0), 127);
    EXPECT_EQ(list.GetChannelPressureAt(0), 127);
    EXPECT_EQ(list.GetPitchBendAt(0), 8191);
    EXPECT_EQ(list.GetPatchAt(0), MakePatch(127, 0, 127));
    EXPECT_EQ(list.GetCount(), 6u);
}

TEST(EventList, RemovingASpanIncludesBothEnds) {
    CEventList list;
    for (int32_t t : {0, 100, 150, 200, 300}) {
        list.SetPitchBend(t, t, true);
        list.SetController(1, t, 5, true);
        list.SetController(2, t, 5, true);
        list.SetChannelPressure(t, 5, true);
    }
    list.RemovePitchBends(100, 200);
    list.RemoveControllers(1, 100, 200);
    list.RemoveChannelPressures(150, 150);
    list.RemoveControllers(2, 300, 100);  // empty span
    int bends = 0, ones = 0, twos = 0, pressures = 0;
    for (const auto& [tick, status, d1, d2] : Dump(list)) {
        if (status == 0xE0) {
            ++bends;
            EXPECT_TRUE(tick < 100 || tick > 200);
        }
        if (status == 0xB0 && d1 == 1) {
            ++ones;
            EXPECT_TRUE(tick < 100 || tick > 200);
        }
        if (status == 0xB0 && d1 == 2) ++twos;
        if (status == 0xD0) {
            ++pressures;
            EXPECT_NE(tick, 150);
        }
    }
    EXPECT_EQ(bends, 2);
    EXPECT_EQ(ones, 2);
    EXPECT_EQ(twos, 5);
    EXPECT_EQ(pressures, 4);
}

TEST(EventList, PatchDefaultsAndGroups) {
    CEventList list;
    EXPECT_EQ(list.GetPatchAt(1000), MakePatch(255, 0, 0));
    list.SetPatchAt(0, 5, 2, 1);
    EXPECT_EQ(list.GetPatchAt(0), (1u * 256 + 2) * 256 + 5);
    EXPECT_EQ(Dump(list), (std::vector<Ev>{{0, 0xB0, 0, 1}, {0, 0xB0, 0x20, 2}, {0, 0xC0, 5, 0}}));

    // The same patch again adds nothing.
    list.SetPatchAt(0, 5, 2, 1);
    list.SetPatchAt(300, 5, 2, 1);
    EXPECT_EQ(list.GetCount(), 3u);

    // Program only: a new program change at another tick, overwritten at its own tick.
    list.SetPatchAt(480, 9, 2, 1);
    list.SetPatchAt(480, 10, 2, 1);
    EXPECT_EQ(list.GetCount(), 4u);
    EXPECT_EQ(list.GetPatchAt(479), MakePatch(5, 2, 1));
    EXPECT_EQ(list.GetPatchAt(480), MakePatch(10, 2, 1));

    // Bank changed at the tick of the group in force: the group is overwritten.
    list.SetPatchAt(0, 7, 3, 4);
    EXPECT_EQ(list.GetCount(), 4u);
    EXPECT_EQ(list.GetPatchAt(0), MakePatch(7, 3, 4));

    // Bank changed at the tick of a lone program change: the bank goes in front of it.
    list.SetPatchAt(480, 11, 0, 0);
    EXPECT_EQ(Dump(list), (std::vector<Ev>{{0, 0xB0, 0, 4},
                                           {0, 0xB0, 0x20, 3},
                                           {0, 0xC0, 7, 0},
                                           {480, 0xB0, 0, 0},
                                           {480, 0xB0, 0x20, 0},
                                           {480, 0xC0, 11, 0}}));

    // Bank changed elsewhere: a new group, behind the events of its tick.
    list.SetController(7, 960, 100, true);
    list.SetPatchAt(960, 1, 8, 0);
    EXPECT_EQ(list.GetPatchAt(960), MakePatch(1, 8, 0));
    EXPECT_EQ(list.GetPatchAt(959), MakePatch(11, 0, 0));
    EXPECT_EQ(list.GetCount(), 10u);
    EXPECT_EQ(std::get<1>(Dump(list)[6]), 0xB0);
    EXPECT_EQ(std::get<2>(Dump(list)[6]), 7);
}

TEST(EventList, PatchGroupsAtTheEndOfTheListOrUnfinished) {
    // A controller 0 or a controller 0/0x20 pair at the end of a track.
    CEventList cc0Only;
    Add(cc0Only, 0, 0xB0, 0, 3);
    EXPECT_EQ(cc0Only.GetPatchAt(100), MakePatch(255, 0, 0));

    CEventList pair;
    Add(pair, 0, 0xB0, 0, 3);
    Add(pair, 0, 0xB0, 0x20, 4);
    // Selected, not yet taken: a device switches banks at a program change.
    EXPECT_EQ(pair.GetPatchAt(100), MakePatch(255, 0, 0));
    // A bank change on a group without its program change completes it.
    pair.SetPatchAt(0, 6, 1, 1);
    EXPECT_EQ(Dump(pair), (std::vector<Ev>{{0, 0xB0, 0, 1}, {0, 0xB0, 0x20, 1}, {0, 0xC0, 6, 0}}));

    // Controller 0 directly followed by a program change (no 0x20): the
    // program change takes the bank MSB, as a device does.
    CEventList noLsb;
    Add(noLsb, 0, 0xB0, 0, 3);
    Add(noLsb, 0, 0xC0, 24, 0);
    EXPECT_EQ(noLsb.GetPatchAt(0), MakePatch(24, 0, 3));

    // The events of a group are taken whatever their tick.
    CEventList spread;
    Add(spread, 0, 0xB0, 0, 1);
    Add(spread, 10, 0xB0, 0x20, 2);
    Add(spread, 20, 0xC0, 3, 0);
    EXPECT_EQ(spread.GetPatchAt(0), MakePatch(3, 2, 1));
}

// The patch in force is what a device plays: bank select values, alone or in
// a group, wait for the next program change; a program change takes the bank
// selected before it.
TEST(EventList, PatchAfterLoneBankSelectsIsWhatADevicePlays) {
    struct Case {
        const char* name;
        std::vector<Ev> events;
        int32_t at;
        uint32_t expect;
    };
    const Case cases[] = {
        {"lone MSB before a later program", {{0, 0xB0, 0, 8}, {0, 0xB0, 7, 100}, {10, 0xC0, 5, 0}}, 20, MakePatch(5, 0, 8)},
        {"lone MSB after the program waits", {{0, 0xC0, 5, 0}, {10, 0xB0, 0, 8}}, 20, MakePatch(5, 0, 0)},
        {"lone MSB then program", {{0, 0xC0, 5, 0}, {10, 0xB0, 0, 8}, {20, 0xC0, 6, 0}}, 20, MakePatch(6, 0, 8)},
        {"lone LSB then program", {{0, 0xB0, 0x20, 2}, {5, 0xC0, 1, 0}}, 5, MakePatch(1, 2, 0)},
        {"group keeps its bank for a later program", {{0, 0xB0, 0, 1}, {0, 0xB0, 0x20, 2}, {0, 0xC0, 3, 0}, {50, 0xC0, 9, 0}}, 60, MakePatch(9, 2, 1)},
        {"lone MSB replaces a group's MSB", {{0, 0xB0, 0, 1}, {0, 0xB0, 0x20, 2}, {0, 0xC0, 3, 0}, {40, 0xB0, 0, 7}, {50, 0xC0, 9, 0}}, 60, MakePatch(9, 2, 7)},
        {"before the bank's program", {{0, 0xC0, 4, 0}, {40, 0xB0, 0, 7}, {50, 0xC0, 9, 0}}, 45, MakePatch(4, 0, 0)},
    };
    for (const Case& c : cases) {
        CEventList list;
        for (const Ev& e : c.events)
            Add(list, std::get<0>(e), static_cast<uint8_t>(std::get<1>(e)), static_cast<uint8_t>(std::get<2>(e)), static_cast<uint8_t>(std::get<3>(e)));
        EXPECT_EQ(list.GetPatchAt(c.at), c.expect) << c.name;
    }
}

TEST(TempoList, NewListAndOverwrite) {
    CTempoList tempo;
    EXPECT_EQ(Tempi(tempo), (std::vector<std::pair<int32_t, int>>{{0, 120}}));
    tempo.SetTempo(0, 90);
    EXPECT_EQ(Tempi(tempo), (std::vector<std::pair<int32_t, int>>{{0, 90}}));
    tempo.SetTempo(960, 100);
    tempo.SetTempo(480, 80);
    tempo.SetTempo(960, 110);
    EXPECT_EQ(Tempi(tempo), (std::vector<std::pair<int32_t, int>>{{0, 90}, {480, 80}, {960, 110}}));
    EXPECT_EQ(tempo.GetTempoAt(479), 90);
    EXPECT_EQ(tempo.GetTempoAt(100000), 110);
}

TEST(TempoList, SetTempoChangesTheLastOfSeveralItemsAtTheTick) {
    CTempoList tempo;
    auto hint = tempo.GetHeadPosition();
    tempo.InsertByTickFrom(hint, std::make_unique<CTempoData>(0, 60));  // behind the 120 at 0
    tempo.SetTempo(0, 70);
    EXPECT_EQ(Tempi(tempo), (std::vector<std::pair<int32_t, int>>{{0, 120}, {0, 70}}));
    EXPECT_EQ(tempo.GetTempoAt(0), 70);
}

TEST(TempoList, RemoveRangeAndBadTempo) {
    CTempoList tempo;
    for (int32_t t : {100, 200, 300, 400}) tempo.SetTempo(t, t / 2);
    tempo.RemoveRange(200, 300);
    EXPECT_EQ(Tempi(tempo), (std::vector<std::pair<int32_t, int>>{{0, 120}, {100, 50}, {400, 200}}));
    tempo.RemoveRange(0, 1000);
    EXPECT_TRUE(tempo.IsEmpty());
    EXPECT_EQ(tempo.GetTempoAt(50), 120);  // default with no item

    // A tempo of 0 (or below) is never stored; larger than 16 bits is clamped.
    tempo.SetTempo(-10, 0);
    tempo.SetTempo(10, 70000);
    EXPECT_EQ(Tempi(tempo), (std::vector<std::pair<int32_t, int>>{{0, 1}, {10, 65535}}));
    CTempoData bad(5, -3);
    EXPECT_EQ(bad.GetTempo(), 1);
}
