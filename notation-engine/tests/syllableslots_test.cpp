// The syllable-slot walk against the plain count from the song's first note:
// a walk that starts at a kept place late in the track finds the same slots,
// before and after edits of the track.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "notation-engine/lyriclayout.h"
#include "notation-engine/tests/engine_fixture.h"

using namespace qk;
using namespace qk::test;

namespace {

struct Opener {
    int slot;
    const CNoteData* note;
    friend bool operator==(const Opener&, const Opener&) = default;
};

// Every live note in walk order, counted note by note from the first one: a
// note opens a slot unless it starts within a thirty-second note of the last
// opener.
std::vector<Opener> CountFromFirstNote(const CNoteList& list, int tpq) {
    const int64_t minGap = std::max(1, tpq / 8);
    std::vector<Opener> out;
    int slot = -1;
    int64_t last = 0;
    auto visit = [&](const CNoteData& note) {
        const int64_t tick = note.GetTick();
        if (slot >= 0 && tick - last < minGap && last - tick < minGap) return;
        out.push_back({++slot, &note});
        last = tick;
    };
    for (const CNoteData& item : list) {
        if (item.IsDeleted()) continue;
        if (!item.IsGroup()) {
            visit(item);
            continue;
        }
        for (const CNoteData* m = CNoteData::NextVisible(item.GetNextMember()); m != nullptr;
             m = CNoteData::NextVisible(m->GetNextMember()))
            visit(*m);
    }
    return out;
}

// A long melody of measures of four kinds: quarter notes, a chord with a
// grace-like note a 64th later, a triplet group, and eighths with a rest.
void LongMelody(EngineSong& s, int measures) {
    const int q = s.Tpq();
    for (int m = 0; m < measures; ++m) {
        const int32_t t = m * 4 * q;
        switch (m % 4) {
        case 0: s.Run(t, {{60, q}, {62, q}, {64, q}, {65, q}}); break;
        case 1:
            s.Note(t, 60, q);
            s.Note(t, 64, q);          // a chord: one slot
            s.Note(t + q / 16, 67, q);  // within a 32nd: the same slot
            s.Run(t + q, {{65, q}, {0, q}, {67, q}});
            break;
        case 2:
            s.Member(t, 60, q * 2 / 3);
            s.Member(t + q * 2 / 3, 62, q * 2 / 3);
            s.Member(t + q * 4 / 3, 64, q * 2 / 3);
            s.Run(t + 2 * q, {{65, q / 2}, {67, q / 2}, {69, q}});
            break;
        default: s.Run(t, {{71, q / 2}, {0, q / 2}, {72, q / 2}, {71, q / 2}, {69, 2 * q}}); break;
        }
    }
}

// The openers a walk from a tick reports that start in [from, to], as the
// lyric rows collect them.
std::vector<Opener> WalkRange(CSyllableSlotWalk& walk, CNoteList& list, int tpq, int64_t from, int64_t to) {
    std::vector<Opener> out;
    walk.FromTick(list, tpq, from, [&](const CNoteData& note, int slot, bool opens) {
        if (note.GetTick() > to) return false;
        if (opens && note.GetTick() >= from) out.push_back({slot, &note});
        return true;
    });
    return out;
}

std::vector<Opener> Expected(const std::vector<Opener>& all, int64_t from, int64_t to) {
    std::vector<Opener> out;
    for (const Opener& o : all) {
        if (o.note->GetTick() > to) break;
        if (o.note->GetTick() >= from) out.push_back(o);
    }
    return out;
}

// Every window of two measures, in an order that jumps back and forth, and
// every slot looked up by number.
void ExpectSameAsCountFromFirst(CSyllableSlotWalk& walk, EngineSong& s, int measures, const std::string& step) {
    const int tpq = s.Tpq();
    const std::vector<Opener> all = CountFromFirstNote(s.List(), tpq);
    ASSERT_FALSE(all.empty()) << step;
    std::vector<int> starts(measures);
    for (int m = 0; m < measures; ++m) starts[std::size_t(m)] = m;
    std::shuffle(starts.begin(), starts.end(), std::mt19937(7));
    for (int m : starts) {
        const int64_t from = int64_t{m} * 4 * tpq - tpq / 24;
        const int64_t to = from + 8 * tpq;
        ASSERT_EQ(WalkRange(walk, s.List(), tpq, from, to), Expected(all, from, to)) << step << ", measure " << m;
    }
    for (int n : {0, 1, int(all.size()) / 3, int(all.size()) - 1, int(all.size()) + 5}) {
        int64_t tick = -1;
        walk.FromSlot(s.List(), tpq, n, [&](const CNoteData& note, int slot, bool opens) {
            if (!opens) return true;
            tick = note.GetTick();
            return slot < n;
        });
        const Opener& want = all[std::size_t(std::min<int>(n, int(all.size()) - 1))];
        EXPECT_EQ(tick, want.note->GetTick()) << step << ", slot " << n;
    }
}

}  // namespace

TEST(SyllableSlotWalk, StartsNearTheRangeAndFindsTheSlotsOfACountFromTheFirstNote) {
    constexpr int kMeasures = 120;
    EngineSong s;
    LongMelody(s, kMeasures);
    CSyllableSlotWalk walk;
    ExpectSameAsCountFromFirst(walk, s, kMeasures, "fresh");
    // The walk kept places along the track to start from.
    EXPECT_GT(walk.KeptPlaces(), 3u);

    // Each edit changes the count from some note on; the same walk object
    // must not start from a place of the track before the edit.
    const int q = s.Tpq();
    struct Edit {
        const char* name;
        std::function<void()> apply;
    };
    const std::vector<Edit> edits = {
        {"a note inserted early", [&] { s.Note(4 * q + q / 2, 70, q / 4); }},
        {"a note deleted early", [&] { s.List().DeleteNote(s.List().FindNoteFrom(0)); }},
        {"a group member deleted", [&] { s.List().DeleteNote(s.List().FindNoteFrom(2 * 4 * q)); }},
        {"undo", [&] { s.List().Undo(); }},
        {"undo again", [&] { s.List().Undo(); }},
        {"redo", [&] { s.List().Redo(); }},
        {"a note within a 32nd of the one before", [&] { s.Note(40 * 4 * q + 5, 61, q); }},
        {"a span moved", [&] { s.List().InsertSpan(8 * 4 * q, 8 * 4 * q + q / 2); }},
    };
    for (const Edit& e : edits) {
        e.apply();
        ExpectSameAsCountFromFirst(walk, s, kMeasures, e.name);
    }
}

TEST(SyllableSlotWalk, AnotherListStartsAgain) {
    EngineSong a, b;
    LongMelody(a, 60);
    b.Run(0, {{60, 30}, {62, 30}, {64, 30}});
    CSyllableSlotWalk walk;
    ExpectSameAsCountFromFirst(walk, a, 60, "first song");
    ExpectSameAsCountFromFirst(walk, b, 1, "second song");
    ExpectSameAsCountFromFirst(walk, a, 60, "first song again");
}
