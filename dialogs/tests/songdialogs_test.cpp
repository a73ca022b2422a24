// The song-editing dialogs' logic, without a display.
#include "dialogs/core/songdialogs.h"

#include "dialogs/core/drennicstrings.h"
#include "model/midifile.h"
#include "model/tests/smf_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace drennic;

namespace {

// A new song has 120 ticks per quarter, so a 4/4 measure is 4 x 120 = 480 ticks.
constexpr int32_t kBar = 480;  // 4/4 at 120 ticks per quarter

// The raw pointer is taken before InsertNote takes the unique_ptr, so the test can still reach the
// note the list now owns. A failed insert is recorded without stopping the test.
CNoteData* Insert(CMidiFile& song, int track, int32_t tick, uint8_t key = 60, uint32_t length = 120) {
    auto note = std::make_unique<CNoteData>(key, 100, length, 0);
    note->SetTick(tick);
    CNoteData* p = note.get();
    EXPECT_TRUE(song.GetNoteList(track)->InsertNote(note));
    return p;
}

// Pairs each visible note's tick with its stored key in list order. The key is not the sounding
// one.
std::vector<std::pair<int32_t, int>> Visible(CMidiFile& song, int track) {
    std::vector<std::pair<int32_t, int>> out;
    song.GetNoteList(track)->ForEachVisibleNote(
        [&](const CNoteData* n, const CNoteData*) { out.emplace_back(n->GetTick(), n->key); });
    return out;
}

// The sounding key of the first note of a track; 0 when it has none.
int FirstKey(CMidiFile& song, int track) {
    int key = 0;
    song.GetNoteList(track)->ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) {
        if (key == 0) key = song.NoteToMidiKey(*n);
    });
    return key;
}

// The refusal message a field gets for a number outside min..max, with both bounds as text.
qk::Message Range(long min, long max) { return qk::Message(msg::kRange, {std::to_string(min), std::to_string(max)}); }

// The measure table as (first measure, key, beats, unit, alternative beats).
std::vector<std::array<int, 5>> Table(const CMidiFile& song) {
    std::vector<std::array<int, 5>> out;
    const CMeasurePtrArray& m = *song.GetMeasures();
    for (int i = 0; i < m.GetCount(); ++i) {
        const CMeasureData* e = m.GetEntry(i);
        out.push_back({e->GetFirstMeasure(), e->GetKey(), e->GetBeats(), e->GetBeatUnit(), e->GetAlternativeBeats()});
    }
    return out;
}

}  // namespace

// Bad text names the count field and the range 1 to kMaxMeasure and leaves the 100 measures as
// they were. Spaces around a good number are accepted.
TEST(TotalMeasures, ShowsAndSetsTheCountAndRefusesZero) {
    CMidiFile song;
    CTotalMeasuresPresenter p(song);
    EXPECT_EQ(p.CountText(), "100");
    EXPECT_EQ(p.Ok("0"), (Refusal{CTotalMeasuresPresenter::kCount, Range(1, kMaxMeasure)}));
    EXPECT_EQ(p.Ok("abc"), (Refusal{CTotalMeasuresPresenter::kCount, Range(1, kMaxMeasure)}));
    EXPECT_EQ(song.GetMeasures()->GetMeasureCount(), 100u);
    EXPECT_EQ(p.Ok(" 64 "), std::nullopt);
    EXPECT_EQ(song.GetMeasures()->GetMeasureCount(), 64u);
}

// Tick 2 x 480 + 120 + 7 = 1087 is measure 3, beat 2, tick 7, and the tempo there is the 90 set at
// measure 2.
TEST(Tempo, OpensAtThePositionAndSetsTheTempoThere) {
    CMidiFile song;
    song.GetTempoList()->SetTempo(kBar, 90);
    CTempoPresenter p(song, 2 * kBar + 120 + 7);
    EXPECT_EQ(p.Tempo(), 90);
    EXPECT_EQ(p.Measure(), 3);
    EXPECT_EQ(p.Beat(), 2);
    EXPECT_EQ(p.Tick(), 7);
    EXPECT_EQ(p.Ok({"140", "3", "2", "7"}), std::nullopt);
    // Ok writes 140 at exactly tick 1087, so one tick earlier the tempo is still 90.
    EXPECT_EQ(song.GetTempoList()->GetTempoAt(2 * kBar + 127), 140);
    EXPECT_EQ(song.GetTempoList()->GetTempoAt(2 * kBar + 126), 90);
}

TEST(Tempo, RefusesValuesThatCannotPlayAndChangesNothing) {
    struct Case {
        CTempoPresenter::Fields fields;
        Refusal refusal;
    };
    // Zero and negative tempos get their own message, but empty text gets the range 1..65535. The
    // measure, beat and tick refusals give ranges from 4/4 at 120 ticks per beat.
    const Case cases[] = {
        {{"0", "1", "1", "0"}, {CTempoPresenter::kTempo, qk::Message(msg::kTempoZero)}},
        {{"-5", "1", "1", "0"}, {CTempoPresenter::kTempo, qk::Message(msg::kTempoZero)}},
        {{"", "1", "1", "0"}, {CTempoPresenter::kTempo, Range(1, 65535)}},
        {{"120", "0", "1", "0"}, {CTempoPresenter::kMeasure, Range(1, kMaxMeasure)}},
        {{"120", "1", "5", "0"}, {CTempoPresenter::kBeat, Range(1, 4)}},
        {{"120", "1", "1", "120"}, {CTempoPresenter::kTick, Range(0, 119)}},
    };
    for (const Case& c : cases) {
        CMidiFile song;
        CTempoPresenter p(song, 0);
        EXPECT_EQ(p.Ok(c.fields), c.refusal) << c.fields.tempo << " " << c.fields.beat;
        // Each refusal leaves the song's single tempo entry of 120.
        EXPECT_EQ(song.GetTempoList()->GetCount(), 1u);
        EXPECT_EQ(song.GetTempoList()->GetTempoAt(0), 120);
    }
}

TEST(KeyTime, FirstMeasureOfFewerBeatsIsAPickup) {
    CMidiFile song;
    CKeyTimePresenter p(song, 0);
    EXPECT_EQ(p.Initial().measure, 1);
    EXPECT_TRUE(p.Initial().actBeatsEnabled);
    // Act beats 1, Beats 4, unit 4: measure 1 holds one beat, 4/4 from measure 2.
    EXPECT_EQ(p.Ok({"1", "4", "1", 1, 7, false}), std::nullopt);
    // Measure 1 holds one beat and keeps 4 as its alternative beats, and a second entry restores
    // 4/4 from measure 2, which starts at tick 120.
    EXPECT_EQ(Table(song), (std::vector<std::array<int, 5>>{{0, 0, 1, 4, 4}, {1, 0, 4, 4, 4}}));
    EXPECT_EQ(song.GetMeasures()->GetMeasureStartTick(1), 120);
    // The dialog opened again on measure 1 shows the written beats and the
    // actual ones.
    CKeyTimePresenter again(song, 0);
    EXPECT_EQ(again.Initial().beats, 4);
    EXPECT_EQ(again.Initial().actBeats, 1);
}

TEST(KeyTime, FreeMeterOnTheFirstMeasureIsNoPickup) {
    CMidiFile song;
    CKeyTimePresenter p(song, 0);
    EXPECT_EQ(p.Ok({"1", "3", "3", 1, 7, true}), std::nullopt);
    // Free meter writes one entry with 0x83 as its alternative beats and no second pickup entry.
    EXPECT_EQ(Table(song), (std::vector<std::array<int, 5>>{{0, 0, 3, 4, 0x83}}));
    EXPECT_TRUE(CKeyTimePresenter(song, 0).Initial().free);
}

TEST(KeyTime, KeyChangeMovesChordRootsUpToTheNextEntryOnly) {
    CMidiFile song;
    // This places a table entry at measure 7 (index 6), so the key change at measure 3 reaches up
    // to measure 6 only.
    song.GetMeasures()->SetTimeSignature(6, 3, 4);  // the next entry after measure 3 (from 1)
    CChordPtrArray& chords = *song.GetChordArray();
    const int32_t m3 = song.GetMeasures()->GetMeasureStartTick(2);
    const int32_t m7 = song.GetMeasures()->GetMeasureStartTick(6);
    chords.SetValueAt(ChordValue::kRoot, m3, 0);                               // C
    chords.SetValueAt(ChordValue::kRoot, m3 + kBar, 2 | ChordValue::kFlatSpelling);  // D, flat spelling bit
    chords.SetValueAt(ChordValue::kRoot, m7, 0);                               // C after the next entry
    chords.SetValueAt(ChordValue::kRoot, kBar, 4);                             // E before the measure
    CKeyTimePresenter p(song, m3);
    EXPECT_EQ(p.Initial().measure, 3);
    EXPECT_FALSE(p.Initial().actBeatsEnabled);
    // C to G (one sharp: index 6).
    EXPECT_EQ(p.Ok({"3", "4", "", 1, 6, false}), std::nullopt);
    EXPECT_EQ(song.GetMeasures()->GetKeySignature(2), 1);
    EXPECT_EQ(chords.GetValuesAt(m3)[ChordValue::kRoot], 7);
    EXPECT_EQ(chords.GetValuesAt(m3 + kBar)[ChordValue::kRoot], 9 | ChordValue::kFlatSpelling);
    EXPECT_EQ(chords.GetValuesAt(m7)[ChordValue::kRoot], 0);
    EXPECT_EQ(chords.GetValuesAt(kBar)[ChordValue::kRoot], 4);
}

TEST(KeyTime, KeyIsReadAtTheMeasureFinallyChosenAndAPickupTransposesTheWholeStretch) {
    CMidiFile song;
    song.GetMeasures()->SetKeySignature(4, 2);  // D major from measure 5
    CChordPtrArray& chords = *song.GetChordArray();
    const int32_t m6 = song.GetMeasures()->GetMeasureStartTick(5);
    chords.SetValueAt(ChordValue::kRoot, m6, 2);  // D
    // Opened at measure 1, changed to measure 5, key D to A (3 sharps, index 4).
    CKeyTimePresenter p(song, 0);
    // The key is read at measure 5, D, where the change applies, so D to A is +7 (2 becomes 9).
    // Reading C at the opened measure would give +9, and 2 would become B (11).
    EXPECT_EQ(p.Ok({"5", "4", "", 1, 4, false}), std::nullopt);
    EXPECT_EQ(chords.GetValuesAt(m6)[ChordValue::kRoot], 9);  // D -> A, not D -> B from C's offset

    // A pickup at measure 1 with a key change: measures 2 on are moved too.
    CMidiFile song2;
    song2.GetChordArray()->SetValueAt(ChordValue::kRoot, 3 * kBar, 0);
    CKeyTimePresenter p2(song2, 0);
    EXPECT_EQ(p2.Ok({"1", "4", "2", 1, 6, false}), std::nullopt);
    const int32_t m4 = song2.GetMeasures()->GetMeasureStartTick(3);
    // A 2-beat pickup shifts each later measure back: measure 4 starts at 240 + 2 x 480 = 1200, so
    // tick 1440 lies in measure 4 and its C becomes G (7).
    EXPECT_EQ(m4, 240 + 2 * kBar);
    EXPECT_EQ(song2.GetChordArray()->GetValuesAt(3 * kBar)[ChordValue::kRoot], 7);
    // Again with the pickup in place (its entry at the second measure): the
    // whole song up to the next entry is moved once more, G to D.
    CKeyTimePresenter p3(song2, 0);
    // The key now lives in the pickup's second entry (index 1). G to D is +7, so 7 + 7 = 14
    // becomes 2 modulo 12.
    EXPECT_EQ(p3.Ok({"1", "4", "2", 1, 5, false}), std::nullopt);
    EXPECT_EQ(song2.GetMeasures()->GetKeySignature(1), 2);
    EXPECT_EQ(song2.GetChordArray()->GetValuesAt(3 * kBar)[ChordValue::kRoot], 2);
}

TEST(KeyTime, RefusesBeatsThatWouldHangAndUnitsShorterThanATick) {
    struct Case {
        CKeyTimePresenter::Texts texts;
        int control;
        qk::MessageId id;
    };
    // Beats of 0 or 128, act beats of 0 and measures of 0 or 65001 are each refused on their own
    // field, and the measure table stays as it was.
    const Case cases[] = {
        {{"2", "0", "", 1, 7, false}, CKeyTimePresenter::kBeats, msg::kBeatsRange},
        {{"2", "128", "", 1, 7, false}, CKeyTimePresenter::kBeats, msg::kBeatsRange},
        {{"1", "4", "0", 1, 7, false}, CKeyTimePresenter::kActBeats, msg::kBeatsRange},
        {{"0", "4", "4", 1, 7, false}, CKeyTimePresenter::kMeasure, msg::kRange},
        {{"65001", "4", "4", 1, 7, false}, CKeyTimePresenter::kMeasure, msg::kRange},
    };
    for (const Case& c : cases) {
        CMidiFile song;
        const auto before = Table(song);
        CKeyTimePresenter p(song, 0);
        const auto refusal = p.Ok(c.texts);
        ASSERT_TRUE(refusal) << c.texts.beats;
        EXPECT_EQ(refusal->control, c.control);
        EXPECT_TRUE(refusal->message.Is(c.id)) << refusal->message;
        EXPECT_EQ(Table(song), before);
    }
    // At one tick per quarter an eighth-note beat is shorter than a tick.
    CMidiFile coarse;
    coarse.SetTicksPerQuarter(1);
    const auto before = Table(coarse);
    CKeyTimePresenter p(coarse, 0);
    // At 1 tick per quarter, unit index 2 gives a beat shorter than one tick. It is refused on the
    // unit field with the resolution 1 in the message.
    EXPECT_EQ(p.Ok({"2", "4", "", 2, 7, false}),
              (Refusal{CKeyTimePresenter::kUnit, qk::Message(msg::kBeatTooShort, {"1"})}));
    EXPECT_EQ(Table(coarse), before);
}

TEST(KeyTime, UnitWithoutAnEntryStoresTwo) {
    CMidiFile song;
    song.GetMeasures()->SetTimeSignature(2, 3, 16);
    CKeyTimePresenter p(song, 2 * kBar);
    // A 3/16 entry has no place in the unit list, so the unit index is -1. An Ok with -1 writes 2
    // as the measure's beat unit, replacing the 16.
    EXPECT_EQ(p.Initial().unitIndex, -1);
    EXPECT_EQ(p.Ok({"3", "3", "", -1, 7, false}), std::nullopt);
    EXPECT_EQ(song.GetMeasures()->GetBeatUnit(2), 2);
}

TEST(Goto, ClampsToTheSong) {
    CMidiFile song;
    song.GetMeasures()->SetMeasureCount(20);
    // Measures are 0-based inside and 1-based in the text. Ok returns the 0-based measure held
    // within 0..19, or nullopt with the refusal written to r.
    CGotoPresenter p(song, 4);
    EXPECT_EQ(p.MeasureText(), "5");
    Refusal r;
    EXPECT_EQ(p.Ok("0", r), 0);
    EXPECT_EQ(p.Ok("7", r), 6);
    EXPECT_EQ(p.Ok("500", r), 19);
    EXPECT_EQ(p.Ok("x", r), std::nullopt);
    EXPECT_EQ(r, (Refusal{CGotoPresenter::kMeasure, Range(1, 20)}));
}

TEST(InsertDelete, DeletingTwoMeasuresAtThreeRemovesTheirContentAndMovesTheRestBack) {
    CMidiFile song;
    for (int m = 0; m < 6; ++m) {
        Insert(song, 1, m * kBar, static_cast<uint8_t>(60 + m));
        Insert(song, 2, m * kBar + 10, static_cast<uint8_t>(70 + m));
        song.GetEventList(1)->SetController(7, m * kBar, 10 * m, true);
        song.GetChordArray()->SetValueAt(ChordValue::kRoot, m * kBar, static_cast<uint8_t>(m));
    }
    auto symbol = std::make_unique<CSymbolData>();
    symbol->startTick = kBar + 5;  // measure 2 into measure 4
    symbol->endTick = 3 * kBar + 5;
    song.GetSymbolList(1)->InsertSymbol(std::move(symbol));

    // Measure index 2 opens with a start of 3, and a track of -1 opens on all tracks with
    // accompaniment.
    CInsertDeletePresenter p(song, CInsertDeletePresenter::Mode::kDelete, 2, -1);
    EXPECT_EQ(p.Initial().start, 3);
    EXPECT_TRUE(p.Initial().allTracks);
    EXPECT_TRUE(p.Initial().accompaniment);
    CInsertDeletePresenter::Texts t{"3", "2", "1"};
    EXPECT_EQ(p.Ok(t), std::nullopt);
    // Deleting measures 3 and 4 (ticks 960..1919) removes keys 62 and 63 and moves 64 and 65 back
    // by 960 ticks. The same holds on track 2.
    EXPECT_EQ(Visible(song, 1), (std::vector<std::pair<int32_t, int>>{{0, 60}, {kBar, 61}, {2 * kBar, 64}, {3 * kBar, 65}}));
    EXPECT_EQ(Visible(song, 2).size(), 4u);
    std::vector<int> volumes;
    for (const CEventData& e : *song.GetEventList(1)) volumes.push_back(e.data2);
    // The volume controllers of measures 3 and 4 (20 and 30) are removed. The chord root of
    // measure 5 (4) now sits at measure 3.
    EXPECT_EQ(volumes, (std::vector<int>{0, 10, 40, 50}));
    EXPECT_EQ(song.GetChordArray()->GetValuesAt(2 * kBar)[ChordValue::kRoot], 4);
    // The symbol that starts before the deleted stretch and ends inside it keeps both of its
    // ticks, and the song keeps 100 measures.
    EXPECT_EQ(song.GetSymbolList(1)->GetHead()->startTick, kBar + 5);
    EXPECT_EQ(song.GetSymbolList(1)->GetHead()->endTick, 3 * kBar + 5);
    EXPECT_EQ(song.GetMeasures()->GetMeasureCount(), 100u);
}

TEST(InsertDelete, OneTrackOnlyAndInsertionGrowsTheSongToItsNotes) {
    CMidiFile song;
    song.GetMeasures()->SetMeasureCount(4);
    Insert(song, 1, 3 * kBar, 60);
    Insert(song, 2, 3 * kBar, 70);
    CInsertDeletePresenter p(song, CInsertDeletePresenter::Mode::kInsert, 0, 1);
    EXPECT_FALSE(p.Initial().allTracks);
    EXPECT_FALSE(p.Initial().accompaniment);
    EXPECT_EQ(p.Initial().track, 1);
    // Inserting 3 measures at measure 2 on track 1 alone moves its note from tick 1440 to 1440 + 3
    // x 480 = 2880, which is measure 7. The song grows from 4 measures to 7 to hold it, and track
    // 2 is not moved.
    CInsertDeletePresenter::Texts t{"2", "3", "1", false, false};
    EXPECT_EQ(p.Ok(t), std::nullopt);
    EXPECT_EQ(Visible(song, 1), (std::vector<std::pair<int32_t, int>>{{6 * kBar, 60}}));
    EXPECT_EQ(Visible(song, 2), (std::vector<std::pair<int32_t, int>>{{3 * kBar, 70}}));
    EXPECT_EQ(song.GetMeasures()->GetMeasureCount(), 7u);
    // Out of range: refused, nothing changed.
    CInsertDeletePresenter d(song, CInsertDeletePresenter::Mode::kDelete, 0, 2);
    CInsertDeletePresenter::Texts bad{"1", "0", "2", false, false};
    // The count range runs up to the song's 7 measures and the track range to its 2 tracks, and
    // neither refusal changes a note.
    EXPECT_EQ(d.Ok(bad), (Refusal{CInsertDeletePresenter::kCount, Range(1, 7)}));
    bad = {"1", "1", "3", false, false};
    EXPECT_EQ(d.Ok(bad), (Refusal{CInsertDeletePresenter::kTrack, Range(1, 2)}));
    EXPECT_EQ(Visible(song, 2), (std::vector<std::pair<int32_t, int>>{{3 * kBar, 70}}));
}

TEST(MeasureEnd, ShowsTheMarkOfTheMeasureAndWritesTheChecks) {
    CMidiFile song;
    song.GetInformList()->SetEndingMark(4, 0x05);
    CMeasureEndPresenter p(song, 4);
    EXPECT_EQ(p.Measure(), 5);
    // Mark 0x05 has bits 0 and 2 set, so boxes 0 and 2 are checked for measure 5. A measure
    // without a mark shows no checks.
    EXPECT_EQ(p.ChecksFor(5), (std::array<bool, 6>{true, false, true, false, false, false}));
    EXPECT_EQ(p.ChecksFor(6), (std::array<bool, 6>{}));
    EXPECT_EQ(p.Ok("5", {false, true, false, false, false, true}), std::nullopt);
    // Boxes 1 and 5 store bits 1 and 5, which is 0x22.
    EXPECT_EQ(song.GetInformList()->FindMark(4, 15)->GetData(), (std::vector<uint8_t>{0x22, 0, 0, 0}));
    EXPECT_EQ(p.Ok("5", {}), std::nullopt);
    // With no box checked the mark is removed, not stored as zero. A measure past 100000 is
    // refused.
    EXPECT_EQ(song.GetInformList()->FindMark(4, 15), nullptr);
    EXPECT_EQ(p.Ok("100001", {true}), (Refusal{CMeasureEndPresenter::kMeasure, Range(1, 100000)}));
    EXPECT_TRUE(song.GetInformList()->IsEmpty());
}

TEST(MeasureRepeat, SetsAndResetsTheMarksAndRefusesAnEndBeforeTheStart) {
    CMidiFile song;
    CMeasureRepeatPresenter p(song, 2);
    EXPECT_EQ(p.Measure(), 3);
    // An end before the start is refused on the To field before any mark is written.
    EXPECT_EQ(p.Ok("5", "4", true, true), (Refusal{CMeasureRepeatPresenter::kTo, qk::Message(msg::kRepeatOrder)}));
    EXPECT_TRUE(song.GetInformList()->IsEmpty());
    // The start mark is at index 2, the 0-based index of measure 3, and the end mark at index 6,
    // one past measure 6's index. Clearing the first flag removes only the start mark.
    EXPECT_EQ(p.Ok("3", "6", true, true), std::nullopt);
    EXPECT_NE(song.GetInformList()->FindMark(2, 3), nullptr);
    EXPECT_NE(song.GetInformList()->FindMark(6, 4), nullptr);
    EXPECT_EQ(p.Ok("3", "6", false, true), std::nullopt);
    EXPECT_EQ(song.GetInformList()->FindMark(2, 3), nullptr);
    EXPECT_NE(song.GetInformList()->FindMark(6, 4), nullptr);
}

TEST(NoteInfo, KeyToChoiceAndBackForEveryKeyOfTheRows) {
    for (int key = 24; key < 108; ++key) {
        CMidiFile song;
        CNoteData* note = Insert(song, 1, 0, 0);
        // A staff key with its accidental, as notes are kept.
        CNoteData::SplitMidiKey(key, note->key, note->accidental);
        CNoteInfoPresenter p(song, *note, 1);
        const auto& c = p.InitialChoice();
        EXPECT_EQ(CNoteInfoPresenter::KeyOf(c) + (2 - c.accidental), key) << key;
    }
    // Degrees and dots.
    EXPECT_EQ(CNoteInfoPresenter::PictureOf({4, 1, 1}), (CNoteInfoPresenter::Picture{5, 1, 2, 0}));
    EXPECT_EQ(CNoteInfoPresenter::PictureOf({0, 6, 4}), (CNoteInfoPresenter::Picture{1, -2, 0, 3}));
    EXPECT_EQ(CNoteInfoPresenter::PictureOf({6, 3, 2}), (CNoteInfoPresenter::Picture{7, 0, 0, 0}));
}

TEST(NoteInfo, OkReplacesTheNoteAsOneUndoStep) {
    CMidiFile song;
    CNoteData* note = Insert(song, 1, kBar + 130, 64, 250);
    CNoteInfoPresenter p(song, *note, 1);
    // Tick 480 + 130 = 610 is measure 2, beat 2, tick 10, and the length 250 is 2 beats and 10
    // ticks.
    EXPECT_EQ(p.Measure(), 2);
    EXPECT_EQ(p.Beat(), 2);
    EXPECT_EQ(p.Tick(), 10);
    EXPECT_EQ(p.Beats(), 2);
    EXPECT_EQ(p.Ticks(), 10);
    EXPECT_EQ(p.InitialChoice(), (CNoteInfoPresenter::Choice{2, 3, 2}));
    CNoteInfoPresenter::Texts t;
    t.choice = {4, 2, 1};  // 5 one octave up, sharp
    t.measure = "3";
    t.beat = "1";
    t.tick = "0";
    t.beats = "1";
    t.ticks = "0";
    t.velocity = "90";
    // Measure 3, beat 1 is tick 960, and a length of 1 beat and 0 ticks is 120.
    EXPECT_EQ(p.Ok(t), std::nullopt);
    ASSERT_NE(p.Replacement(), nullptr);
    EXPECT_EQ(p.Replacement()->key, 79);
    EXPECT_EQ(p.Replacement()->accidental, 1);
    EXPECT_EQ(p.Replacement()->velocity, 90);
    EXPECT_EQ(p.Replacement()->length, 120u);
    EXPECT_EQ(Visible(song, 1), (std::vector<std::pair<int32_t, int>>{{2 * kBar, 79}}));
    // A single Undo brings back the old note at its old place, so the replacement is one undo
    // step.
    song.GetNoteList(1)->Undo();
    EXPECT_EQ(Visible(song, 1), (std::vector<std::pair<int32_t, int>>{{kBar + 130, 64}}));
    song.GetNoteList(1)->Redo();
    EXPECT_EQ(Visible(song, 1), (std::vector<std::pair<int32_t, int>>{{2 * kBar, 79}}));
}

TEST(NoteInfo, KeyOutsideTheRowsStaysUnlessThePitchIsChanged) {
    CMidiFile song;
    CNoteData* note = Insert(song, 1, 0, 120);
    CNoteInfoPresenter p(song, *note, 1);
    // Key 120 lies outside the rows, so the choice opens on row 0, and an Ok that keeps that
    // choice keeps 120 rather than the key of row 0.
    EXPECT_EQ(p.InitialChoice().octaveRow, 0);
    CNoteInfoPresenter::Texts t{p.InitialChoice(), "1", "1", "0", "1", "0", "100"};
    EXPECT_EQ(p.Ok(t), std::nullopt);
    EXPECT_EQ(p.Replacement()->key, 120);
}

TEST(NoteInfo, ANoteOfAnotherTrackOrADeletedOneIsNotEdited) {
    CMidiFile song;
    CNoteData* note = Insert(song, 2, 0, 60);
    // A note is editable only through the list of the track it is in.
    EXPECT_FALSE(CNoteInfoPresenter(song, *note, 1).IsEditable());
    EXPECT_TRUE(CNoteInfoPresenter(song, *note, 2).IsEditable());
    song.GetNoteList(2)->DeleteNote(note);
    CNoteInfoPresenter deleted(song, *note, 2);
    EXPECT_FALSE(deleted.IsEditable());
    CNoteInfoPresenter::Texts t{deleted.InitialChoice(), "1", "1", "0", "1", "0", "100"};
    // After deletion Ok returns a refusal and does not bring the note back.
    EXPECT_TRUE(deleted.Ok(t));
    EXPECT_TRUE(Visible(song, 2).empty());
}

TEST(NoteInfo, ZeroLengthAndOutOfRangeValuesAreRefused) {
    CMidiFile song;
    CNoteData* note = Insert(song, 1, 0, 60);
    CNoteInfoPresenter p(song, *note, 1);
    CNoteInfoPresenter::Texts t{p.InitialChoice(), "1", "1", "0", "0", "0", "100"};
    // 0 beats and 0 ticks is a zero length, so the ticks must then be 1..119. Each refusal leaves
    // the note in place and not deleted.
    EXPECT_EQ(p.Ok(t), (Refusal{CNoteInfoPresenter::kTicks, Range(1, 119)}));
    t.ticks = "10";
    t.velocity = "128";
    EXPECT_EQ(p.Ok(t), (Refusal{CNoteInfoPresenter::kVelocity, Range(0, 127)}));
    t.velocity = "1";
    t.beat = "5";
    EXPECT_EQ(p.Ok(t), (Refusal{CNoteInfoPresenter::kBeat, Range(1, 4)}));
    EXPECT_EQ(Visible(song, 1), (std::vector<std::pair<int32_t, int>>{{0, 60}}));
    EXPECT_FALSE(note->IsDeleted());
}

// ---- import ------------------------------------------------------------------------

namespace {

// A file of a conductor track and `count` note tracks: track t plays key 40 + t
// on its channel, is named "N<t>" and sings "s<t>"; the channels are given.
std::filesystem::path WriteSong(const std::string& name, std::vector<int> channels) {
    std::vector<smf::Track> tracks;
    smf::Track conductor;
    conductor.Tempo(0, 600000).TimeSig(0, 3, 2).End();
    tracks.push_back(conductor);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const int t = static_cast<int>(i) + 1;
        smf::Track track;
        track.Name(0, "N" + std::to_string(t)).Lyric(0, "s" + std::to_string(t));
        track.Note(0, channels[i], 40 + t, 240).End();
        tracks.push_back(track);
    }
    const auto path = std::filesystem::path(QK_TEST_OUTPUT) / name;
    EXPECT_TRUE(smf::WriteFile(path.string(), smf::File(1, 240, tracks)));
    return path;
}

struct Imported {
    int key1 = 0, key2 = 0;  // 0: empty
    std::string name1, name2;
};

// Opens the written file into a new song and takes the first key and the name of each of the two
// melody tracks. Every import must leave three tracks with track bytes 32 and 33.
Imported Import(int melody1, int melody2, std::vector<int> channels = {0, 1, 2, 3, 4}) {
    CMidiFile song;
    qk::Message error;
    auto p = CMidiImportPresenter::Open(song, WriteSong("import.mid", channels).c_str(), error);
    EXPECT_NE(p, nullptr);
    if (!p) return {};
    EXPECT_EQ(p->Ok(melody1, melody2), std::nullopt);
    Imported r;
    r.key1 = FirstKey(song, 1);
    r.key2 = FirstKey(song, 2);
    r.name1 = song.GetTrackName(1);
    r.name2 = song.GetTrackName(2);
    EXPECT_EQ(song.GetTrackCount(), 3);
    EXPECT_EQ(song.GetTrackByte(1), 32);
    EXPECT_EQ(song.GetTrackByte(2), 33);
    return r;
}

}  // namespace

TEST(MidiImport, TracksAreMappedExactlyAsChosen) {
    struct Case {
        int melody1, melody2;
        int key1, key2;
    };
    // Track t plays key 40 + t.
    const Case cases[] = {
        {3, 5, 43, 45}, {3, 2, 43, 42}, {0, 4, 0, 44}, {2, 0, 42, 0}, {0, 0, 0, 0}, {5, 1, 45, 41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.melody1) + "," + std::to_string(c.melody2));
        const Imported r = Import(c.melody1, c.melody2);
        EXPECT_EQ(r.key1, c.key1);
        EXPECT_EQ(r.key2, c.key2);
        if (c.key1) {
            EXPECT_EQ(r.name1, "N" + std::to_string(c.key1 - 40));
        }
        if (c.key2) {
            EXPECT_EQ(r.name2, "N" + std::to_string(c.key2 - 40));
        }
    }
}

TEST(MidiImport, KeepsLyricsTempoAndMeterAndDropsDrumTracks) {
    CMidiFile song;
    // At the song's 120 ticks per quarter, tick 240 is beat 3. The file's resolution of 240 puts
    // that beat at 480, so chords are rescaled along with the notes.
    song.GetChordArray()->SetValueAt(ChordValue::kRoot, 240, 5);  // beat 3 at 120 per quarter
    qk::Message error;
    // Tracks 2 and 3 are drum tracks (channel 10), side by side.
    auto p = CMidiImportPresenter::Open(song, WriteSong("drums.mid", {0, 9, 9, 3}).c_str(), error);
    ASSERT_NE(p, nullptr);
    // The channel 10 tracks are dropped, so entry 1 is file track 1 and entry 2 is file track 4,
    // whose key is 44 and lyric s4.
    EXPECT_EQ(p->Entries("No Select", "Track%02d"), (std::vector<std::string>{"No Select", "Track01", "Track02"}));
    EXPECT_EQ(p->InitialMelody1(), 1);
    EXPECT_EQ(p->InitialMelody2(), 0);
    // Choosing the same entry for both melodies is refused on the second one.
    EXPECT_EQ(p->Ok(2, 2), (Refusal{CMidiImportPresenter::kMelody2, qk::Message(msg::kImportSameTrack)}));
    EXPECT_EQ(p->Ok(1, 2), std::nullopt);
    EXPECT_EQ(FirstKey(song, 1), 41);
    EXPECT_EQ(FirstKey(song, 2), 44);
    EXPECT_EQ(song.GetLyric(1).substr(0, 2), "s1");
    EXPECT_EQ(song.GetLyric(2).substr(0, 2), "s4");
    EXPECT_EQ(song.GetTicksPerQuarter(), 240);
    EXPECT_EQ(song.GetTempoList()->GetTempoAt(0), 100);
    EXPECT_EQ(song.GetMeasures()->GetBeatsPerMeasure(0), 3);
    EXPECT_EQ(song.GetChordArray()->GetValuesAt(480)[ChordValue::kRoot], 5);
    EXPECT_EQ(song.GetChordArray()->GetValuesAt(479)[ChordValue::kRoot], 0);
}

TEST(MidiImport, AFileThatCannotBeReadLeavesTheSongAsItWas) {
    CMidiFile song;
    Insert(song, 1, 0, 50);
    song.SetTrackName(1, "Mine");
    const auto dir = std::filesystem::path(QK_TEST_OUTPUT);
    smf::Track t;
    t.Note(0, 0, 60, 120).End();
    const auto format0 = dir / "format0.mid";
    ASSERT_TRUE(smf::WriteFile(format0.string(), smf::File(0, 120, {t})));
    const auto broken = dir / "broken.mid";
    ASSERT_TRUE(smf::WriteFile(broken.string(), smf::Bytes{'M', 'T', 'h', 'd', 0, 0}));
    // One huge delta time at a resolution of 1: far more measures than a song holds.
    smf::Track far;
    far.Note(0x0FFFFFFF, 0, 60, 1).End();
    const auto tooLong = dir / "toolong.mid";
    ASSERT_TRUE(smf::WriteFile(tooLong.string(), smf::File(1, 1, {smf::Track().End(), far})));
    struct Case {
        std::filesystem::path path;
        qk::MessageId id;
    };
    // A format-0 file, a cut-off header, a missing file and a note 0x0FFFFFFF ticks away at
    // resolution 1 each fail with their own message. The song keeps its note, its name, its
    // resolution and its undo history.
    for (const Case& c : {Case{format0, msg::kImportNotFormat1}, Case{broken, msg::kImportFailed},
                          Case{dir / "missing.mid", msg::kImportFailed}, Case{tooLong, msg::kImportTooLong}}) {
        qk::Message error;
        EXPECT_EQ(CMidiImportPresenter::Open(song, c.path.c_str(), error), nullptr);
        EXPECT_TRUE(error.Is(c.id)) << c.path << ": " << error;
        EXPECT_EQ(Visible(song, 1), (std::vector<std::pair<int32_t, int>>{{0, 50}}));
        EXPECT_EQ(song.GetTrackName(1), "Mine");
        EXPECT_EQ(song.GetTicksPerQuarter(), 120);
        EXPECT_TRUE(song.GetNoteList(1)->CanUndo());
    }
}

TEST(MidiImport, PublicFilesImportOrFailCleanly) {
    const std::filesystem::path dir = std::filesystem::path(QK_TESTDATA) / "midi-conformance";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int imported = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".mid" && ext != ".kar") continue;
        SCOPED_TRACE(entry.path().filename().string());
        CMidiFile song;
        Insert(song, 1, 0, 50);
        qk::Message error;
        auto p = CMidiImportPresenter::Open(song, entry.path().c_str(), error);
        if (!p) {
            EXPECT_TRUE(error.Is(msg::kImportNotFormat1) || error.Is(msg::kImportFailed) ||
                        error.Is(msg::kImportTooManyTracks))
                << error;
            EXPECT_EQ(Visible(song, 1), (std::vector<std::pair<int32_t, int>>{{0, 50}}));
            continue;
        }
        // Each public file either imports into three tracks, leaving the note list with nothing to
        // undo, or fails with one of three messages and leaves the song as it was. At least one
        // file must import.
        const int entries = static_cast<int>(p->EntryTracks().size());
        EXPECT_EQ(p->Ok(entries > 1 ? 1 : 0, entries > 2 ? 2 : 0), std::nullopt);
        EXPECT_EQ(song.GetTrackCount(), 3);
        EXPECT_FALSE(song.GetNoteList(1)->CanUndo());
        ++imported;
    }
    EXPECT_GT(imported, 0);
}

TEST(NoteInfo, AGroupMemberKeepsItsPlaceInTheGroup) {
    CMidiFile song;
    for (int i = 0; i < 3; ++i) {
        auto m = std::make_unique<CNoteData>(static_cast<uint8_t>(60 + 2 * i), 100, 40, 0);
        m->SetTick(kBar + 40 * i);
        m->flags = CNoteData::kGroupKind1;
        ASSERT_TRUE(song.GetNoteList(1)->InsertNote(m));
    }
    CNoteData* head = song.GetNoteList(1)->FindHeadAt(kBar);
    ASSERT_NE(head, nullptr);
    // Two GetNextMember steps from the head reach the note at kBar + 40, as the replacement's tick
    // shows.
    CNoteData* second = head->GetNextMember()->GetNextMember();
    CNoteInfoPresenter p(song, *second, 1);
    // KeepsTick means a group member stays at its place, so the measure of 9 typed below is
    // ignored and only the key and the length change.
    EXPECT_TRUE(p.KeepsTick());
    CNoteInfoPresenter::Texts t{{0, 3, 2}, "9", "1", "0", "0", "40", "100"};  // C; the start fields are ignored
    EXPECT_EQ(p.Ok(t), std::nullopt);
    ASSERT_NE(p.Replacement(), nullptr);
    EXPECT_EQ(p.Replacement()->GetTick(), kBar + 40);
    EXPECT_EQ(p.Replacement()->key, 60);
    EXPECT_EQ(Visible(song, 1), (std::vector<std::pair<int32_t, int>>{{kBar, 60}, {kBar + 40, 60}, {kBar + 80, 64}}));
}

TEST(KeyTime, ActBeatsOnlyForTheFirstAndLastMeasure) {
    CMidiFile song;
    CKeyTimePresenter p(song, 0);
    // Act beats are offered only on the first and the last measure.
    EXPECT_TRUE(p.FieldsFor(1).actBeatsEnabled);
    EXPECT_FALSE(p.FieldsFor(2).actBeatsEnabled);
    EXPECT_TRUE(p.FieldsFor(100).actBeatsEnabled);
    // The last measure: act beats shorten it, the meter stays written.
    EXPECT_EQ(p.Ok({"100", "4", "2", 1, 7, false}), std::nullopt);
    // On measure 100, act beats of 2 shorten the measure to 2 beats and keep the written 4 as its
    // alternative beats. Measure 1 stays at 4.
    EXPECT_EQ(song.GetMeasures()->GetBeatsPerMeasure(99), 2);
    EXPECT_EQ(song.GetMeasures()->GetAlternativeBeats(99), 4);
    EXPECT_EQ(song.GetMeasures()->GetBeatsPerMeasure(0), 4);
}
