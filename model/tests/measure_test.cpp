/*
 * Checks the meter model: `CMeasureData` holds one meter and key entry, and `CMeasurePtrArray`
 * keeps a list of entries by first measure and converts between ticks and (measure, beat, tick)
 * positions. The oracle functions below walk the entries from the start on every call. That makes
 * them slow but independent of the table the array builds, so the conversion tests compare against
 * them. Songs with many meters come from a seeded `mt19937`, so each run sees the same entries.
 * The last tests push tiny and huge resolutions to check clamping, saturation and the absence of a
 * zero divisor.
 */
#include "model/measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>
#include <random>

namespace {

// The plain walk over the entries that defines the conversions, kept here as
// the oracle for the table that the array builds.
int64_t OracleMeasureToTick(const CMeasurePtrArray& a, int m, int b, int t) {
    // `acc` holds the ticks up to measure `p`, where the meter `n`/`u` starts. A span of measures
    // adds count*q*n*4/u and truncates once per span. Example with q=120, 4/4 at 0 and 3/4 from
    // measure 2, and m=3: the spans give 0 and then 2*480=960, so p=2 and n/u=3/4. The return is
    // 960+1*360=1320.
    const int64_t q = a.GetTicksPerQuarter();
    if (m < 0) m = 0;
    // With no entries the song counts as 4/4.
    if (a.GetCount() == 0) return q * m * 4;
    int64_t acc = 0, p = 0, n = 4, u = a.GetEntry(0)->GetBeatUnit(), unitForBeat = u;
    for (int i = 0; i < a.GetCount(); ++i) {
        const CMeasureData* e = a.GetEntry(i);
        if (e->GetFirstMeasure() >= m) {
            // An entry that starts exactly at m does not add to the sum, but its unit sizes the
            // beat part. With 6/8 from measure 2, measure 2 beat 1 lands 60 ticks in, not 120.
            if (e->GetFirstMeasure() == m) unitForBeat = e->GetBeatUnit();
            break;
        }
        acc += (e->GetFirstMeasure() - p) * q * n * 4 / u;
        p = e->GetFirstMeasure();
        n = e->GetBeats();
        u = unitForBeat = e->GetBeatUnit();
    }
    // The beat part uses `unitForBeat`, and the whole-measure part uses the meter in force before
    // m.
    return q * b * 4 / unitForBeat + acc + (m - p) * q * n * 4 / u + t;
}

// Compared as a whole through the defaulted `==`; the `<<` below lets gtest print a failing value.
struct Split {
    int measure, beat, tick;
    bool operator==(const Split&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Split& s) {
    return os << "(" << s.measure << ", " << s.beat << ", " << s.tick << ")";
}

// A linear search for the last measure whose start is at or before the tick. When several measures
// share one start tick, the last of them wins.
Split OracleTickToMeasure(const CMeasurePtrArray& a, int64_t tick) {
    int m = 0;
    while (OracleMeasureToTick(a, m, 0, 0) <= tick) ++m;
    --m;
    const int64_t rest = tick - OracleMeasureToTick(a, m, 0, 0);
    // A beat shorter than one tick counts as one tick.
    const int64_t beatTicks = std::max<int64_t>(1, int64_t{a.GetTicksPerQuarter()} * 4 / a.GetBeatUnit(m));
    return {m, static_cast<int>(rest / beatTicks), static_cast<int>(rest % beatTicks)};
}

// Collects the three out-parameters into one `Split` so a test compares them in one `EXPECT_EQ`.
Split ToMeasure(const CMeasurePtrArray& a, int32_t tick) {
    Split s{};
    a.TickToMeasure(tick, s.measure, s.beat, s.tick);
    return s;
}

// A song with a meter change every few measures, units 1 to 32.
CMeasurePtrArray ManyMeters(uint32_t q, int changes, unsigned seed) {
    CMeasurePtrArray a(q);
    std::mt19937 rng(seed);
    const int units[] = {1, 2, 4, 8, 16, 32};
    int m = 0;
    for (int i = 0; i < changes; ++i) {
        // Each change lies 1 to 7 measures after the last, so the measures strictly increase, with
        // 1 to 12 beats and units from 1 to 32.
        m += 1 + static_cast<int>(rng() % 7);
        a.SetTimeSignature(m, 1 + static_cast<int>(rng() % 12), units[rng() % 6]);
    }
    return a;
}

}  // namespace

TEST(MeasureData, MeterLengthAndCopy) {
    struct Case { int beats, unit, length; };
    // The length column equals beats*32/unit, truncated: 7/16 gives 14, and 1/128 gives 0.
    const Case cases[] = {{4, 4, 32}, {3, 4, 24}, {6, 8, 24}, {2, 2, 32}, {7, 16, 14}, {5, 32, 5}, {1, 128, 0}};
    for (const auto& c : cases) {
        CMeasureData e(c.beats, c.unit, 0);
        EXPECT_EQ(e.GetMeasureLength(), static_cast<uint32_t>(c.length)) << c.beats << "/" << c.unit;
        EXPECT_EQ(e.GetAlternativeBeats(), c.beats);
    }
    CMeasureData source(6, 8, -3);
    source.SetAlternativeBeats(0x82);
    source.SetFirstMeasure(12);
    CMeasureData copy(source);
    EXPECT_EQ(copy.GetBeats(), 6);
    EXPECT_EQ(copy.GetBeatUnit(), 8);
    EXPECT_EQ(copy.GetKey(), -3);
    EXPECT_EQ(copy.GetMeasureLength(), 24u);
    EXPECT_EQ(copy.GetAlternativeBeats(), 6);  // a copy resets the alternative beats
}

TEST(MeasureData, BadMeterAndKeyAreRefusedOrClamped) {
    struct Case { int beats, unit; bool valid; };
    // The cases bound the beats to 1..255 and the unit to powers of two up to 128. For example,
    // 255/128 and 4/64 pass, while 4/3, 4/6, 256/4 and 4/256 fail.
    const Case cases[] = {
        {0, 4, false}, {4, 0, false}, {4, 3, false}, {4, 6, false}, {4, 256, false}, {256, 4, false},
        {-1, 4, false}, {4, -4, false}, {1, 1, true}, {255, 128, true}, {4, 64, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CMeasureData::IsValidMeter(c.beats, c.unit), c.valid) << c.beats << "/" << c.unit;
        CMeasureData e(3, 8, 0);
        EXPECT_EQ(e.SetMeter(c.beats, c.unit), c.valid);
        if (!c.valid) {
            EXPECT_EQ(e.GetBeats(), 3);
            EXPECT_EQ(e.GetBeatUnit(), 8);
            // The constructor does not refuse a bad meter: it falls back to 4/4.
            CMeasureData fallback(c.beats, c.unit, 0);
            EXPECT_EQ(fallback.GetBeats(), 4);
            EXPECT_EQ(fallback.GetBeatUnit(), 4);
        }
    }
    // A key outside -7..7 is kept as stored; only a signed byte bounds it.
    EXPECT_EQ(CMeasureData(4, 4, 12).GetKey(), 12);
    EXPECT_EQ(CMeasureData(4, 4, -100).GetKey(), -100);
    EXPECT_EQ(CMeasureData(4, 4, 300).GetKey(), 127);
}

TEST(MeasurePtrArray, NewSongConversions) {
    // The arguments are 120 ticks a quarter, 4/4 and key 0, so a measure is 480 ticks and a beat
    // 120. 1690 = 3*480 + 2*120 + 10.
    CMeasurePtrArray a(120, 4, 4, 0);
    EXPECT_EQ(a.GetMeasureCount(), 100u);
    EXPECT_EQ(a.MeasureToTick(3, 2, 10), 3 * 480 + 2 * 120 + 10);
    EXPECT_EQ(ToMeasure(a, 1690), (Split{3, 2, 10}));
    EXPECT_EQ(a.GetMeasureStartTick(0), 0);
    EXPECT_EQ(a.MeasureToTick(-4, 0, 0), 0);  // a negative measure counts as 0
    EXPECT_EQ(ToMeasure(a, -50), (Split{0, 0, 0}));  // a negative tick counts as 0
}

TEST(MeasurePtrArray, MeterChangeExamples) {
    CMeasurePtrArray a(120);
    ASSERT_TRUE(a.SetTimeSignature(2, 3, 4));
    // Measures 0 and 1 are 4/4 (2*480=960). Measure 2 is 3/4 and 360 ticks long, so measure 3
    // starts at 1320.
    EXPECT_EQ(a.GetMeasureStartTick(2), 960);
    EXPECT_EQ(a.GetMeasureStartTick(3), 1320);
    EXPECT_EQ(ToMeasure(a, 1400), (Split{3, 0, 80}));
    // 1319 is the last tick of measure 2, with 359 ticks in: beat 359/120=2, and 359%120=119 over.
    EXPECT_EQ(ToMeasure(a, 1319), (Split{2, 2, 119}));

    CMeasurePtrArray six(120, 6, 8, 0);
    // In 6/8 the beat is an eighth, 60 ticks, so a measure is 360. 425 = 360 + 60 + 5.
    EXPECT_EQ(six.GetBeatTicks(0), 60);
    EXPECT_EQ(six.GetMeasureStartTick(1), 360);
    EXPECT_EQ(six.GetEntry(0)->GetMeasureLength(), 24u);
    EXPECT_EQ(ToMeasure(six, 425), (Split{1, 1, 5}));
}

TEST(MeasurePtrArray, BeatPartUsesTheUnitOfAnEntryStartingAtTheMeasure) {
    CMeasurePtrArray a(120);
    a.SetTimeSignature(2, 6, 8);
    // Measure 2 beat 1: the beat is an eighth (60), not a quarter.
    EXPECT_EQ(a.MeasureToTick(2, 1, 0), 960 + 60);
    EXPECT_EQ(a.MeasureToTick(3, 1, 0), 960 + 360 + 60);
    EXPECT_EQ(a.MeasureToTick(1, 1, 0), 480 + 120);
}

TEST(MeasurePtrArray, EditsInsertACopyOfTheEntryInForce) {
    CMeasurePtrArray a(120);
    a.SetTimeSignature(0, 3, 4);
    a.SetMeasureInfo(10, 2, 6, 8, 6);
    // Measure 5 has no entry of its own, so the key goes on a new entry copied from the one in
    // force, 3/4 from measure 0. The entry at 10 keeps its 6/8 and key 2.
    ASSERT_TRUE(a.SetKeySignature(5, -2));
    ASSERT_EQ(a.GetCount(), 3);
    EXPECT_EQ(a.GetEntry(1)->GetFirstMeasure(), 5);
    EXPECT_EQ(a.GetEntry(1)->GetBeats(), 3);
    EXPECT_EQ(a.GetEntry(1)->GetBeatUnit(), 4);
    EXPECT_EQ(a.GetEntry(1)->GetKey(), -2);
    EXPECT_EQ(a.GetEntry(2)->GetFirstMeasure(), 10);  // unchanged
    EXPECT_EQ(a.GetEntry(2)->GetKey(), 2);
    EXPECT_EQ(a.GetEntry(2)->GetBeats(), 6);
    EXPECT_EQ(a.GetKeySignature(4), 0);
    EXPECT_EQ(a.GetKeySignature(9), -2);
    EXPECT_EQ(a.GetKeySignature(50), 2);
    EXPECT_EQ(a.GetBeatUnit(9), 4);
    EXPECT_EQ(a.GetBeatUnit(10), 8);
    // Editing at an existing entry changes it in place.
    a.SetKeySignature(5, 1);
    EXPECT_EQ(a.GetCount(), 3);
    EXPECT_EQ(a.GetKeySignature(5), 1);
    // GetEntry past either end.
    EXPECT_EQ(a.GetEntry(99)->GetFirstMeasure(), 10);
    EXPECT_EQ(a.GetEntry(-1)->GetFirstMeasure(), 0);
    // A stored entry for measure 0 replaces the first one.
    a.SetMeasureInfo(0, -4, 2, 2, 2);
    EXPECT_EQ(a.GetEntry(0)->GetBeats(), 2);
    EXPECT_EQ(a.GetEntry(0)->GetKey(), -4);
    EXPECT_EQ(a.GetCount(), 3);
}

TEST(MeasurePtrArray, AlternativeBeatsAndFreeMeter) {
    CMeasurePtrArray a(120);
    a.SetMeasureInfo(0, 0, 4, 4, 0);
    // The last argument is the alternative beats. Bit 7 marks a free meter, and the low bits give
    // the count, here 3.
    a.SetMeasureInfo(2, 0, 4, 4, 0x80 | 3);
    a.SetTimeSignature(4, 5, 4);
    EXPECT_EQ(a.GetBeatsPerMeasure(0, true), 4);  // alternative count 0: the numerator
    EXPECT_EQ(a.GetBeatsPerMeasure(0, false), 4);
    EXPECT_EQ(a.GetBeatsPerMeasure(3, true), 3);  // bit 7 masked off
    EXPECT_EQ(a.GetBeatsPerMeasure(3, false), 4);
    EXPECT_EQ(a.GetAlternativeBeats(3), 3);
    EXPECT_TRUE(a.IsFreeMeter(3));
    EXPECT_FALSE(a.IsFreeMeter(1));
    // A time signature sets the alternative beats to the beats.
    EXPECT_EQ(a.GetAlternativeBeats(4), 5);
    EXPECT_FALSE(a.IsFreeMeter(4));
}

TEST(MeasurePtrArray, ConversionsMatchThePlainWalk) {
    // q=7 makes many beats truncate (7*4/8=3), so the rounding must agree with the oracle.
    for (uint32_t q : {96u, 120u, 480u, 7u}) {
        SCOPED_TRACE(q);
        CMeasurePtrArray a = ManyMeters(q, 40, q);
        for (int m = 0; m < 250; m += 3) {
            for (int b = 0; b < 3; ++b) {
                EXPECT_EQ(a.MeasureToTick(m, b, 5), OracleMeasureToTick(a, m, b, 5)) << m << "," << b;
            }
        }
        std::vector<int64_t> ticks;
        for (int m = 0; m < 260; ++m) {
            const int64_t start = a.GetMeasureStartTick(m);
            // Each measure start and its two neighbours are checked, clamped at 0, plus 500 random
            // ticks before measure 260.
            for (int64_t d : {-1, 0, 1}) ticks.push_back(std::max<int64_t>(0, start + d));
        }
        std::mt19937 rng(q);
        const int64_t last = a.GetMeasureStartTick(260);
        for (int i = 0; i < 500; ++i) ticks.push_back(static_cast<int64_t>(rng() % static_cast<uint32_t>(last)));
        for (int64_t tick : ticks) {
            ASSERT_EQ(ToMeasure(a, static_cast<int32_t>(tick)), OracleTickToMeasure(a, tick)) << tick;
        }
    }
}

TEST(MeasurePtrArray, EditsInAnyOrderMatchThePlainWalk) {
    // Each edit recomputes the conversions from the edited entry on; edits
    // before, between and behind the other entries must all leave them right.
    CMeasurePtrArray a(120);
    std::mt19937 rng(11);
    const int units[] = {1, 2, 4, 8, 16};
    for (int i = 0; i < 120; ++i) {
        const int m = static_cast<int>(rng() % 200);
        switch (rng() % 3) {
        case 0: a.SetTimeSignature(m, 1 + static_cast<int>(rng() % 9), units[rng() % 5]); break;
        case 1: a.SetKeySignature(m, static_cast<int>(rng() % 15) - 7); break;
        default: a.SetMeasureInfo(m, 0, 1 + static_cast<int>(rng() % 9), units[rng() % 5], 0); break;
        }
        // Every seventh measure up to 220 is checked after each edit, so a stale part of the table
        // shows up at once.
        for (int k = 0; k < 220; k += 7) ASSERT_EQ(a.MeasureToTick(k, 1, 3), OracleMeasureToTick(a, k, 1, 3)) << i << " " << k;
    }
}

TEST(MeasurePtrArray, RoundTripThroughMeasurePositions) {
    CMeasurePtrArray a = ManyMeters(480, 60, 3);
    const int64_t last = a.GetMeasureStartTick(400);
    for (int64_t tick = 0; tick < last; tick += 13) {
        const Split s = ToMeasure(a, static_cast<int32_t>(tick));
        // Every 13th tick must round-trip exactly, and its beat and tick must stay inside the
        // measure's meter.
        ASSERT_EQ(a.MeasureToTick(s.measure, s.beat, s.tick), tick);
        EXPECT_LT(s.beat, a.GetBeatsPerMeasure(s.measure));
        EXPECT_LT(s.tick, a.GetBeatTicks(s.measure));
    }
    for (int m = 0; m < 400; m += 7) {
        for (int b = 0; b < a.GetBeatsPerMeasure(m); ++b) {
            // Keeps the tick offset below the beat length, even where that length is 1.
            const int t = b % a.GetBeatTicks(m);
            EXPECT_EQ(ToMeasure(a, a.MeasureToTick(m, b, t)), (Split{m, b, t}));
        }
    }
}

TEST(MeasurePtrArray, BadMeterIsRefusedAndChangesNothing) {
    CMeasurePtrArray a(120);
    a.SetTimeSignature(4, 3, 4);
    const int before = a.GetCount();
    EXPECT_FALSE(a.SetTimeSignature(2, 0, 4));
    EXPECT_FALSE(a.SetTimeSignature(2, 4, 0));
    EXPECT_FALSE(a.SetTimeSignature(2, 4, 3));
    EXPECT_FALSE(a.SetTimeSignature(4, 4, 256));
    EXPECT_FALSE(a.SetMeasureInfo(2, 0, 0, 4, 0));
    EXPECT_FALSE(a.SetMeasureInfo(2, 0, 4, 12, 4));
    EXPECT_FALSE(a.SetTimeSignature(-1, 4, 4));
    EXPECT_FALSE(a.SetKeySignature(-1, 2));
    EXPECT_EQ(a.GetCount(), before);
    EXPECT_EQ(a.GetBeatsPerMeasure(4), 3);
    EXPECT_TRUE(a.SetKeySignature(3, 99));
    EXPECT_EQ(a.GetKeySignature(3), 99);
    EXPECT_FALSE(a.SetTicksPerQuarter(0));
    EXPECT_FALSE(a.SetTicksPerQuarter(70000));
    EXPECT_EQ(a.GetTicksPerQuarter(), 120u);
    // Zero resolution and a zero meter fall back to 120 ticks and 4/4 instead of failing.
    CMeasurePtrArray zero(0, 0, 0, 0);  // falls back to 120 and 4/4
    EXPECT_EQ(zero.GetTicksPerQuarter(), 120u);
    EXPECT_EQ(zero.GetBeatUnit(0), 4);
}

TEST(MeasurePtrArray, TinyResolutionNeitherDividesByZeroNorHangs) {
    // One tick per quarter with 1/128: a measure is shorter than one tick and
    // a beat rounds to 0 ticks.
    CMeasurePtrArray a(1, 1, 128, 0);
    EXPECT_EQ(a.GetBeatTicks(0), 1);
    // Measure m of 1/128 at q=1 starts at m*4/128, truncated: 32 gives 1, 63 gives 252/128 = 1,
    // and 64 gives 2. So tick 1 belongs to measure 63.
    EXPECT_EQ(a.GetMeasureStartTick(32), 1);
    EXPECT_EQ(ToMeasure(a, 1), OracleTickToMeasure(a, 1));
    EXPECT_EQ(ToMeasure(a, 1).measure, 63);
    // The largest tick cannot reach a measure past `INT32_MAX`, so the measure number stops there,
    // with beat and tick not negative.
    Split far = ToMeasure(a, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(far.measure, std::numeric_limits<int32_t>::max());
    EXPECT_GE(far.beat, 0);
    EXPECT_GE(far.tick, 0);
}

TEST(MeasurePtrArray, HugeValuesSaturateInsteadOfOverflowing) {
    // A 255/1 measure at 65535 ticks a quarter is 65535*255*4 ticks. Maximal inputs must stop at
    // `INT32_MAX`, and a very negative beat counts as 0.
    CMeasurePtrArray a(65535, 255, 1, 0);
    EXPECT_EQ(a.MeasureToTick(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(),
                              std::numeric_limits<int>::max()),
              std::numeric_limits<int32_t>::max());
    EXPECT_EQ(a.MeasureToTick(0, std::numeric_limits<int>::min(), 0), 0);
    const Split s = ToMeasure(a, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(a.MeasureToTick(s.measure, s.beat, s.tick), std::numeric_limits<int32_t>::max());
    // The measure count is held to the signed 32-bit range.
    a.SetMeasureCount(0xFFFFFFFFu);
    EXPECT_EQ(a.GetMeasureCount(), static_cast<uint32_t>(std::numeric_limits<int32_t>::max()));
}

TEST(MeasurePtrArray, CopyIsDeepAndKeepsEveryField) {
    CMeasurePtrArray a(240);
    a.SetMeasureInfo(3, 2, 7, 8, 0x85);
    a.SetMeasureCount(12);
    CMeasurePtrArray b(a);
    // This change to `a` after the copy must not reach `b`, which shows the entries were copied,
    // not shared.
    a.SetTimeSignature(3, 2, 2);
    EXPECT_EQ(b.GetCount(), 2);
    EXPECT_EQ(b.GetBeatsPerMeasure(3), 7);
    EXPECT_EQ(b.GetEntry(1)->GetAlternativeBeats(), 0x85);
    EXPECT_EQ(b.GetMeasureCount(), 12u);
    // At q=240, measures 0-2 are 4/4 (3*960), and measure 3 is 7/8 (7*120=840).
    EXPECT_EQ(b.GetMeasureStartTick(4), 3 * 960 + 840);
    b = a;
    EXPECT_EQ(b.GetBeatsPerMeasure(3), 2);
}

// The key run agrees with the key of the tick's measure at every tick, and
// every tick inside the run it names has that same key: a reader that keeps
// the run never sees a key other than the per-note lookup would give.
TEST(MeasurePtrArray, KeySignatureRunMatchesThePerTickLookup) {
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, int, int>> entries;  // measure, key, beats, unit
    };
    const std::vector<Case> cases = {
        {"one entry", {}},
        {"key changes", {{2, 3, 4, 4}, {5, -2, 4, 4}, {6, -2, 4, 4}, {9, 7, 4, 4}}},
        {"meters and keys", {{1, 1, 3, 8}, {3, -4, 7, 16}, {4, 0, 5, 4}, {8, 2, 2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMeasurePtrArray a(96);
        for (const auto& [m, key, beats, unit] : c.entries) {
            // The alternative beats are set to the beats, so no entry is a free meter.
            ASSERT_TRUE(a.SetMeasureInfo(m, key, beats, unit, beats));
        }
        // The check stops at the start of measure 12, past every entry, and steps 7 ticks at a
        // time.
        const int32_t last = a.GetMeasureStartTick(12);
        for (int32_t tick = 0; tick < last; tick += 7) {
            int measure = 0, beat = 0, inBeat = 0;
            a.TickToMeasure(tick, measure, beat, inBeat);
            int32_t start = -1, end = -1;
            const int key = a.KeySignatureRunAt(tick, start, end);
            EXPECT_EQ(key, a.GetKeySignature(measure)) << "tick " << tick;
            ASSERT_LE(start, tick);
            ASSERT_GT(end, tick);
            // The run [start, end) must hold the tick, and both of its ends must carry the same
            // key. The far end is taken as end-1, capped at `last`.
            for (const int32_t edge : {start, std::min(end - 1, last)}) {
                a.TickToMeasure(edge, measure, beat, inBeat);
                EXPECT_EQ(a.GetKeySignature(measure), key) << "tick " << tick << " edge " << edge;
            }
        }
    }
}
