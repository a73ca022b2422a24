// The measure records, display notes, beat pieces, beat widening and line
// geometry of the printed score.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "score/core/scorelayout.h"
#include "score/tests/scoretestsong.h"

using scoretest::AddNote;
using scoretest::AddTuplet;
using scoretest::MakeSong;

namespace {

// The layout's piece vector for a track and voice is copied out, so tests can keep it after
// further layout calls.
std::vector<BeatPiece> Pieces(CScoreLayout& layout, int track, int voice = 0) {
    return *layout.GetBeatPieces(track, voice);
}

// Rest pieces are dropped, so each test can index only the note pieces.
std::vector<BeatPiece> NotesOnly(const std::vector<BeatPiece>& pieces) {
    std::vector<BeatPiece> out;
    for (const BeatPiece& p : pieces)
        if (!p.rest) out.push_back(p);
    return out;
}

}  // namespace

// In 3/4 at 120 ticks per quarter a measure is 360 ticks. The 6/8 set at measure 2 gives an eighth
// beat of 60 ticks and a measure of 6 * 60 = 360, so measure 5 starts at 720 + 3 * 360 = 1800.
TEST(ScoreLayout, RecordsHoldOneMeasureMoreThanTheSong) {
    auto song = MakeSong(120, 5, 3, 4);
    song->GetMeasures()->SetTimeSignature(2, 6, 8);
    song->GetMeasures()->SetKeySignature(3, -2);
    auto mark = std::make_unique<CInformation>(3, uint8_t{4});
    song->GetInformList()->Append(std::move(mark));
    CScoreLayout layout(song.get());
    layout.Update();
    // Five song measures give six records.
    ASSERT_EQ(layout.GetRecordCount(), 6);
    EXPECT_EQ(layout.GetSongMeasures(), 5);
    const CMeasureInfo* m0 = layout.GetMeasure(0);
    EXPECT_EQ(m0->beats, 3);
    EXPECT_EQ(m0->ticks, 360);
    EXPECT_EQ(layout.GetMeasure(2)->beatUnit, 8);
    EXPECT_EQ(layout.GetMeasure(2)->BeatTicks(), 60);
    EXPECT_EQ(layout.GetMeasure(2)->firstTick, 720);
    EXPECT_EQ(layout.GetMeasure(3)->key, -2);
    EXPECT_EQ(layout.GetMeasure(3)->mark1->kind, 4);
    EXPECT_EQ(layout.GetMeasure(5)->firstTick, 720 + 3 * 360);
    // An empty track still counts one row in voice 0 and none in voices 1 and 2.
    EXPECT_EQ(layout.GetMeasure(0)->GetRows(1, 0), 1.0f);
    EXPECT_EQ(layout.GetMeasure(0)->GetRows(1, 1), 0.0f);
    EXPECT_EQ(layout.GetMeasure(0)->GetRows(1, 2), 0.0f);
    // A negative tick falls into measure 0, and 720 is the first tick of measure 2.
    EXPECT_EQ(layout.FindMeasure(-5), 0);
    EXPECT_EQ(layout.FindMeasure(719), 1);
    EXPECT_EQ(layout.FindMeasure(720), 2);
}

TEST(ScoreLayout, EmptyTrackIsOneWholeSongRestPerVoice) {
    auto song = MakeSong(120, 4);
    CScoreLayout layout(song.get());
    layout.Update();
    // Every voice is filled with rests that run back to back from tick 0 to the song's end, 4 *
    // 480 = 1920.
    for (int v = 0; v < 2; ++v) {
        const auto& notes = *layout.GetDisplayNotes(1, v);
        ASSERT_FALSE(notes.empty());
        EXPECT_TRUE(notes.front().IsRest());
        int32_t end = 0;
        for (const DisplayNote& d : notes) {
            EXPECT_TRUE(d.IsRest());
            EXPECT_EQ(d.tick, end);
            end = d.tick + d.length;
        }
        EXPECT_EQ(end, 4 * 480);
    }
}

// At 120 ticks per quarter a 32nd is 15 ticks, so the 50-tick note is written as 45.
TEST(ScoreLayout, QuantizesAndWritesADottedSixteenth) {
    auto song = MakeSong(120, 2);
    AddNote(*song, 1, 0, 60, 50);
    CScoreLayout layout(song.get());
    layout.Update();
    const auto& notes = *layout.GetDisplayNotes(1, 0);
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[0].tick, 0);
    EXPECT_EQ(notes[0].length, 45);
    auto pieces = NotesOnly(Pieces(layout, 1));
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].length, 45);  // 3 32nds: a dotted sixteenth
    // The gap after it: a rest to the end of the first beat group, then the rest.
    EXPECT_TRUE(notes[1].IsRest());
    EXPECT_EQ(notes[1].tick, 45);
    // The rest after it fills to the end of the first quarter beat: 120 - 45 = 75 ticks.
    EXPECT_EQ(notes[1].length, 120 - 45);
}

// The first note runs from tick 60 to 300 and stays a single piece. The second starts at 510, 30
// ticks into measure 2, whose first beat ends at 600.
TEST(ScoreLayout, SyncopationStaysOnePieceAndAnOffBeatNoteIsTied) {
    auto song = MakeSong(120, 2);
    AddNote(*song, 1, 60, 60, 240);   // a half note on the second half of beat 1
    AddNote(*song, 1, 510, 62, 180);  // a dotted quarter a sixteenth into beat 1 of measure 2
    CScoreLayout layout(song.get());
    layout.Update();
    auto pieces = NotesOnly(Pieces(layout, 1));
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].tick, 60);
    EXPECT_EQ(pieces[0].length, 240);
    EXPECT_EQ(pieces[1].tick, 510);
    EXPECT_EQ(pieces[1].length, 90);  // cut at the beat's end
    EXPECT_EQ(pieces[2].tick, 600);
    EXPECT_EQ(pieces[2].length, 90);
    EXPECT_EQ(pieces[2].noteTick, 510);  // tied to the first
}

// The note runs from 360 to 600, so 120 ticks fall on each side of the bar line at 480.
TEST(ScoreLayout, NoteAcrossTheBarLineIsCutThere) {
    auto song = MakeSong(120, 2);
    AddNote(*song, 1, 360, 60, 240);
    CScoreLayout layout(song.get());
    layout.Update();
    auto pieces = NotesOnly(Pieces(layout, 1));
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].measure, 0);
    EXPECT_EQ(pieces[0].length, 120);
    EXPECT_EQ(pieces[1].measure, 1);
    EXPECT_EQ(pieces[1].tick, 480);
    EXPECT_EQ(pieces[1].length, 120);
}

// The three chord notes are added in key order 67, 60, 64, but the pieces list them as 60, 64, 67
// with indexes 0 to 2.
TEST(ScoreLayout, ChordNotesShareTicksOrderedByKeyAndLaterNotesClipEarlierOnes) {
    auto song = MakeSong(120, 1);
    AddNote(*song, 1, 0, 67, 120);
    AddNote(*song, 1, 0, 60, 120);
    AddNote(*song, 1, 0, 64, 120);
    AddNote(*song, 1, 120, 62, 480);  // overlaps the next one
    AddNote(*song, 1, 240, 65, 120);
    CScoreLayout layout(song.get());
    layout.Update();
    auto pieces = NotesOnly(Pieces(layout, 1));
    ASSERT_GE(pieces.size(), 5u);
    EXPECT_EQ(pieces[0].key, 60);
    EXPECT_EQ(pieces[0].index, 0);
    EXPECT_EQ(pieces[1].key, 64);
    EXPECT_EQ(pieces[1].index, 1);
    EXPECT_EQ(pieces[2].key, 67);
    EXPECT_EQ(pieces[2].index, 2);
    EXPECT_EQ(pieces[3].key, 62);
    // The 480-tick note at 120 ends where the note at 240 begins.
    EXPECT_EQ(pieces[3].length, 120);  // clipped at the next note
    EXPECT_EQ(pieces[4].key, 65);
}

// A triplet group spanning 120 ticks has 40-tick slots, so its members at 0, 40 and 80 each fill
// one slot.
TEST(ScoreLayout, TripletMembersSpreadOverSlotsWithKinds) {
    auto song = MakeSong(120, 1);
    AddTuplet(*song, 1, 0, 120, 1, {{0, 60}, {40, 62}, {80, 64}});
    // A quintuplet with only two members: the other slots become rests.
    AddTuplet(*song, 1, 120, 120, 2, {{120, 65}, {192, 67}});
    CScoreLayout layout(song.get());
    layout.Update();
    auto pieces = Pieces(layout, 1);
    ASSERT_GE(pieces.size(), 8u);
    EXPECT_EQ(pieces[0].kind, kPieceTupletFirst);
    EXPECT_EQ(pieces[1].kind, kPieceTupletMiddle);
    EXPECT_EQ(pieces[2].kind, kPieceTupletLast);
    EXPECT_EQ(pieces[1].tick, 40);
    EXPECT_EQ(pieces[2].length, 40);
    EXPECT_EQ(pieces[0].tuplet, 3);
    // Quintuplet slots of 24 ticks: 65 on slot 0, a rest, 67 on slot 3.
    EXPECT_EQ(pieces[3].key, 65);
    // Pieces 4 and 5 are quintuplet slots 1 and 2. Piece 7 is slot 4, so the group's last slot is
    // a rest that still carries the last kind.
    EXPECT_TRUE(pieces[4].rest);
    EXPECT_EQ(pieces[6].key, 67);
    EXPECT_EQ(pieces[6].tick, 120 + 72);
    EXPECT_TRUE(pieces[7].rest);
    EXPECT_EQ(pieces[7].kind, kPieceTupletLast);
}

// The first beat holds four 30-tick sixteenths, the third two 60-tick eighths, and the second and
// fourth one quarter each. That gives factors 4, 1, 2, 1 and a widened width of 480 + 120 + 240 +
// 120 = 960 ticks.
TEST(ScoreLayout, WidenBeatsMakesSixteenthBeatsFourTimesAsWide) {
    auto song = MakeSong(120, 1);
    for (int i = 0; i < 4; ++i) AddNote(*song, 1, i * 30, 60 + i, 30);
    AddNote(*song, 1, 120, 60, 120);
    AddNote(*song, 1, 240, 62, 60);
    AddNote(*song, 1, 300, 64, 60);
    AddNote(*song, 1, 360, 60, 120);
    CScoreLayout layout(song.get());
    layout.Update();
    layout.WidenBeats(1);
    const CMeasureInfo* m = layout.GetMeasure(0);
    EXPECT_EQ(m->beatFactors[0], 4.0f);
    EXPECT_EQ(m->beatFactors[1], 1.0f);
    EXPECT_EQ(m->beatFactors[2], 2.0f);
    EXPECT_EQ(m->beatFactors[3], 1.0f);
    EXPECT_DOUBLE_EQ(m->WidthTicks(true), 120 * 4 + 120 + 240 + 120);
    // With the factors reset, the widened width is the plain 480 ticks again.
    layout.ResetBeatFactors();
    EXPECT_DOUBLE_EQ(m->WidthTicks(true), 480);
}

// Widened measures stay as wide as their written notes: a measure of tuplets
// is as wide as the same beats of the plain notes they are written as (a
// triplet note gets two thirds of that note's room).
TEST(ScoreLayout, WidenedTupletBeatsAreAsWideAsTheirWrittenNotes) {
    struct Case {
        const char* name;
        uint32_t span;    // of each group
        int kind;         // 1 triplet, 2 quintuplet
        int32_t written;  // the plain note the members are written as
    };
    // For sixteenth quintuplets, each 120-tick group has members at offsets 120 * i / 5 = 0, 24,
    // 48, 72, 96. The plain measure holds sixteen 30-tick notes.
    for (const Case& c : {Case{"quarter triplets", 240, 1, 120}, Case{"eighth triplets", 120, 1, 60},
                          Case{"sixteenth triplets", 60, 1, 30}, Case{"sixteenth quintuplets", 120, 2, 30}}) {
        SCOPED_TRACE(c.name);
        auto song = MakeSong(120, 2);
        // Measure 1: plain notes of the written length; measure 2: groups.
        for (int32_t t = 0; t < 480; t += c.written) AddNote(*song, 1, t, 60, uint32_t(c.written));
        const int n = c.kind == 1 ? 3 : 5;
        for (int32_t t = 480; t < 960; t += int32_t(c.span)) {
            std::vector<std::pair<int32_t, int>> members;
            for (int i = 0; i < n; ++i) members.push_back({t + int32_t(c.span) * i / n, 62});
            AddTuplet(*song, 1, t, c.span, c.kind, members);
        }
        CScoreLayout layout(song.get());
        layout.Update();
        layout.WidenBeats(1);
        const double plain = layout.GetMeasure(0)->WidthTicks(true);
        // The widened tuplet measure must match the widened plain measure exactly, and widening
        // never narrows below the measure's 480 ticks.
        EXPECT_DOUBLE_EQ(layout.GetMeasure(1)->WidthTicks(true), plain);
        EXPECT_GE(plain, 480.0);
    }
}

// Measure 0 holds a two-note chord and measure 1 a triplet group. The test expects 2 rows for the
// first and 2.7 for the second.
TEST(ScoreLayout, RowsCountChordsAndTuplets) {
    auto song = MakeSong(120, 2);
    AddNote(*song, 1, 0, 60, 120);
    AddNote(*song, 1, 0, 64, 120);
    AddTuplet(*song, 1, 480, 120, 1, {{480, 60}, {520, 62}, {560, 64}});
    CScoreLayout layout(song.get());
    layout.Update();
    layout.WidenBeats(1);
    EXPECT_FLOAT_EQ(layout.GetMeasure(0)->GetRows(1, 0), 2.0f);
    EXPECT_FLOAT_EQ(layout.GetMeasure(1)->GetRows(1, 0), 2.7f);
    CStaffLineInfo line;
    line.Bind(&layout, 2);
    EXPECT_FLOAT_EQ(line.GetLineRows(1, 0, 2, -1), 2.7f);
    EXPECT_FLOAT_EQ(line.GetLineRows(1, 0, 2, 1), 1.0f);  // at least 1
}

TEST(StaffLineInfo, LeadWidthsOfMarksKeyAndTimeChanges) {
    auto song = MakeSong(120, 4);
    song->GetMeasures()->SetKeySignature(2, 3);
    song->GetMeasures()->SetTimeSignature(3, 3, 4);
    song->GetInformList()->Append(std::make_unique<CInformation>(1, uint8_t{3}));
    song->GetInformList()->Append(std::make_unique<CInformation>(1, uint8_t{0x10}));
    CScoreLayout layout(song.get());
    layout.Update();
    CStaffLineInfo line;
    line.Bind(&layout, 2);
    line.SetUnit(96, 18);  // unit 96
    // A width of 100000 leaves room for all four measures on one line, so every lead width is
    // measured.
    line.FitLine(100000, 0, 2.0f);
    EXPECT_EQ(line.LeadWidth(0), 33 + 30);    // first measure: key and time
    EXPECT_EQ(line.LeadWidth(1), 15 + 7);     // repeat start 10/64, 0x10 counts as kind 1
    EXPECT_EQ(line.LeadWidth(2), 33);         // key change
    EXPECT_EQ(line.LeadWidth(3), 30);         // time change
    // After SetKeyHeader(1) the line is fitted again from measure 1, so that measure now opens the
    // line.
    line.SetKeyHeader(1);
    line.FitLine(100000, 1, 2.0f);
    EXPECT_EQ(line.LeadWidth(1), 10);  // the key header's lead replaces the marks
}

TEST(StaffLineInfo, JustifiedLinesEndAtTheWidthAndTheLastLineKeepsItsWidth) {
    auto song = MakeSong(120, 10);
    CScoreLayout layout(song.get());
    layout.Update();
    CStaffLineInfo line;
    line.Bind(&layout, 2);
    line.SetUnit(96, 18);
    line.SetKeyHeader(1);
    const int width = 700;
    int first = 0, lines = 0;
    while (first < 10) {
        int n = line.FitLine(width, first, 2.0f);
        ASSERT_GE(n, 1);
        // GetMeasureX of the measure after the line gives the x where the line ends.
        int end = line.GetMeasureX(first + n, 0, 0);
        if (first + n < 10)
            EXPECT_EQ(end, width) << "line from " << first;
        else
            EXPECT_LE(end, width);
        first += n;
        ++lines;
    }
    EXPECT_GT(lines, 1);
}

// In 12 measures of 3/4, with 6/8 from measure 5, an x taken from GetMeasureX must map back
// through GetTickAtX to the same measure, beat and tick.
TEST(StaffLineInfo, TickAtXInvertsMeasureX) {
    auto song = MakeSong(120, 12, 3, 4);
    song->GetMeasures()->SetTimeSignature(5, 6, 8);
    for (int i = 0; i < 40; ++i) AddNote(*song, 1, i * 90, 60 + i % 12, 30);
    CScoreLayout layout(song.get());
    layout.Update();
    layout.WidenBeats(1);
    CStaffLineInfo line;
    line.Bind(&layout, 2);
    line.SetUnit(96, 18);
    line.SetKeyHeader(1);
    int n = line.FitLine(900, 3, 2.0f);
    for (int m = 0; m < 12; ++m) {
        int measure = -1, beat = -1, offset = -1;
        int x = line.GetMeasureX(m, 1, 0);
        EXPECT_EQ(line.GetTickAtX(x, measure, beat, offset), layout.GetMeasure(m)->firstTick) << m;
        EXPECT_EQ(measure, m);
        EXPECT_EQ(beat, 0);
        // A tick inside the measure comes back within one pixel's ticks.
        const CMeasureInfo* info = layout.GetMeasure(m);
        // This tick is 7 ticks after the start of beat 1, so rounding to a whole pixel may move it
        // back by up to one pixel's worth of ticks.
        int t = info->BeatStart(1) + 7;
        x = line.GetMeasureX(m, 1, t);
        int32_t back = line.GetTickAtX(x, measure, beat, offset);
        EXPECT_NEAR(back, info->firstTick + t, 1.0 / line.GetPixelsPerTick() + 1) << m;
        EXPECT_EQ(beat, 1);
    }
    int measure = 0, beat = 0, offset = 0;
    // An x past the end of the last measure returns -1.
    EXPECT_EQ(line.GetTickAtX(line.GetMeasureX(12, 0, 0) + 5, measure, beat, offset), -1);
    EXPECT_GE(n, 1);
}

// Random songs over odd resolutions: the layout ends, pieces advance, lines
// are justified and x/tick conversions invert each other.
TEST(ScoreLayoutProperty, RandomSongsOverOddResolutions) {
    // The fixed seed makes every run use the same songs. QK_SCORE_ROUNDS can raise or lower the
    // round count from 60.
    std::mt19937 rng(20261212);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const char* env = std::getenv("QK_SCORE_ROUNDS");
    const int rounds = env ? std::atoi(env) : 60;
    for (int round = 0; round < rounds; ++round) {
        int tpq = pick(1, 1000);
        // A resolution that is a multiple of 8 is moved off it by one, so the resolution is never
        // a multiple of 8.
        if (tpq % 8 == 0) tpq += 1;
        // Every tenth round uses 0 or 1 measures, and every seventh adds no notes, so empty songs
        // and empty tracks are also laid out.
        const int measures = round % 10 == 0 ? pick(0, 1) : pick(1, 40);
        static const int kUnits[] = {1, 2, 4, 8, 16, 32};
        auto song = MakeSong(tpq, measures, pick(1, 13), kUnits[pick(0, 5)], pick(1, 4));
        if (measures > 3) song->GetMeasures()->SetTimeSignature(pick(1, measures - 1), pick(1, 9), kUnits[pick(0, 5)]);
        const int32_t end = song->GetMeasures()->GetMeasureStartTick(measures);
        const int notes = round % 7 == 0 ? 0 : pick(0, 120);
        for (int i = 0; i < notes; ++i) {
            const int track = pick(1, std::max(1, song->GetTrackCount() - 1));
            // Notes may start up to a quarter past the song's end. Their lengths run from 0 to
            // eight quarters plus 3, with accidentals -2..2 and voice 0 or 1.
            const int32_t tick = pick(0, std::max(0, end + tpq));
            AddNote(*song, track, tick, pick(0, 127), static_cast<uint32_t>(pick(0, 8 * tpq + 3)), pick(-2, 2),
                    pick(0, 1));
        }
        if (round % 3 == 0 && song->GetTrackCount() > 1) {
            const int32_t tick = pick(0, std::max(0, end));
            // The tuplet span reaches up to 40 quarters, far beyond one measure, and its 1..12
            // members are sorted by tick before the group is added.
            const uint32_t span = static_cast<uint32_t>(pick(1, 40 * tpq));  // up to huge
            std::vector<std::pair<int32_t, int>> members;
            for (int k = 0; k < pick(1, 12); ++k) members.push_back({tick + pick(0, int(span)), pick(1, 127)});
            std::sort(members.begin(), members.end());
            AddTuplet(*song, 1, tick, span, pick(1, 3), members);
        }
        CScoreLayout layout(song.get());
        layout.Update();
        for (int t = 1; t < song->GetTrackCount(); ++t) layout.WidenBeats(t);
        const int32_t layoutEnd = layout.GetEndTick();
        for (int t = 0; t < song->GetTrackCount(); ++t) {
            for (int v = 0; v < 2; ++v) {
                const auto& pieces = *layout.GetBeatPieces(t, v);
                int32_t last = -1;
                for (const BeatPiece& p : pieces) {
                    // Each piece must be at least one tick long, must start no earlier than the
                    // one before it and before the layout's end, or before 1 when that end is 0,
                    // and must point at an existing measure record.
                    ASSERT_GE(p.length, 1) << "tpq " << tpq;
                    ASSERT_GE(p.tick, last) << "tpq " << tpq;
                    ASSERT_LT(p.tick, std::max<int32_t>(layoutEnd, 1));
                    ASSERT_GE(p.measure, 0);
                    ASSERT_LT(p.measure, layout.GetRecordCount());
                    last = p.tick;
                }
                // The piece count is bounded by the layout's tick length plus 200 per added note,
                // which catches runaway splitting.
                ASSERT_LE(pieces.size(), size_t(layoutEnd) + 200 * size_t(notes + 1));
            }
        }
        CStaffLineInfo line;
        line.Bind(&layout, 2);
        line.SetUnit(pick(72, 600), pick(8, 48));
        line.SetKeyHeader(1);
        // The width may be as small as one pixel, where the leads alone can overflow the line.
        // FitLine must still advance by at least one measure.
        const int width = pick(1, 3000);
        int first = 0, guard = 0;
        while (first < layout.GetSongMeasures()) {
            const int n = line.FitLine(width, first, 2.0f);
            ASSERT_GE(n, 1);
            double ticks = 0;
            for (int k = first; k < first + n; ++k) ticks += layout.GetMeasure(k)->WidthTicks(true);
            // Justified unless the leads alone fill the line.
            if (first + n < layout.GetSongMeasures() && ticks > 0 && line.GetPixelsPerTick() > 1e-5)
                EXPECT_EQ(line.GetMeasureX(first + n, 0, 0), width) << "tpq " << tpq << " from " << first;
            for (int m = first; m < first + n; ++m) {
                // A measure narrower than a pixel cannot be hit.
                if (line.GetMeasureX(m + 1, 0, 0) <= line.GetMeasureX(m, 1, 0)) continue;
                int mm = 0, b = 0, o = 0;
                int32_t tick = line.GetTickAtX(line.GetMeasureX(m, 1, 0), mm, b, o);
                EXPECT_EQ(tick, layout.GetMeasure(m)->firstTick) << "tpq " << tpq << " measure " << m;
            }
            first += n;
            // The guard ends the test instead of hanging if the lines stop advancing.
            ASSERT_LT(++guard, 100000);
        }
    }
}
