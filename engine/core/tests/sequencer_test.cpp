#include "engine/core/tests/seqtestutil.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace seqtest;

namespace {

using Strings = std::vector<std::string>;

std::string On(int64_t q, int key, int ch = 0) {
    return std::to_string(q) + " on " + std::to_string(key) + " ch" + std::to_string(ch);
}
std::string Off(int64_t q, int key, int ch = 0) {
    return std::to_string(q) + " off " + std::to_string(key) + " ch" + std::to_string(ch);
}

// One half-measure note per measure, key 60 + measure, on track 1.
std::unique_ptr<CMidiFile> MeasureNotes(int measures) {
    auto song = MakeSong(measures);
    for (int m = 0; m < measures; ++m) AddNote(*song, 1, m * 480, 60 + m, 240);
    return song;
}

// What the measures in `order` sound like when each takes 480 ticks.
Strings Played(const std::vector<int>& order) {
    Strings out;
    for (size_t i = 0; i < order.size(); ++i) {
        out.push_back(On(static_cast<int64_t>(i) * 480, 60 + order[i]));
        out.push_back(Off(static_cast<int64_t>(i) * 480 + 240, 60 + order[i]));
    }
    return out;
}

class Sequencer : public EngineFixture {
protected:
    void SetUp() override { UsePorts(1); }
};

}  // namespace

TEST_F(Sequencer, PlaysOneMeasureToItsEndAndSaysSo) {
    auto song = MakeSong(1);
    AddNote(*song, 1, 0, 60, 120, 100);
    AddNote(*song, 1, 240, 64, 480, 90);  // runs past the end: cut at the last tick
    CPlayData* play = engine.CreatePlayData(song.get());
    ASSERT_TRUE(engine.Play(play, true, 1));
    EXPECT_TRUE(engine.IsPlaying());
    RunToEnd();
    ASSERT_EQ(notifier.ended, std::vector<CPlayData*>{play});
    EXPECT_EQ(Notes(0, true), (Strings{"0 tempo 120", On(0, 60), Off(120, 60), On(240, 64), Off(479, 64)}));
    PlayCurrentInfo info;
    EXPECT_FALSE(engine.GetCurrentInfo(play, &info));  // the song has ended
    EXPECT_EQ(info.tick, 480);
    EXPECT_EQ(info.measure, 1);
    // Nothing more is pumped once the end has been played.
    const int pumps = engine.GetPumpCount();
    AdvanceAll(100000);
    EXPECT_EQ(engine.GetPumpCount(), pumps);
    EXPECT_TRUE(engine.Play(play, false, 1));
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_TRUE(NotesPaired(Device(0).Events()));
}

TEST_F(Sequencer, RepeatsAndEndingsPlayInOrderAndThePositionMapsBack) {
    struct Case {
        const char* name;
        std::vector<std::array<int, 3>> marks;  // measure, kind, mask
        std::vector<int> order;
    };
    const Case cases[] = {
        {"repeat", {{1, 3, 0}, {3, 4, 0}}, {0, 1, 2, 1, 2, 3, 4}},
        {"endings", {{1, 3, 0}, {2, 15, 1}, {3, 4, 0}, {3, 15, 2}}, {0, 1, 2, 1, 3, 4}},
        {"repeat end and start", {{0, 3, 0}, {2, 5, 0}, {4, 4, 0}}, {0, 1, 0, 1, 2, 3, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 1; ++i) Device(i).Clear();
        notifier.ended.clear();
        auto song = MeasureNotes(5);
        for (const auto& m : c.marks) AddMark(*song, m[0], m[1], static_cast<uint32_t>(m[2]));
        CPlayData* play = engine.CreatePlayData(song.get());
        ASSERT_TRUE(engine.Play(play, true, 1));
        // Halfway into each played measure the position names the song's measure.
        for (size_t i = 0; i < c.order.size(); ++i) {
            AdvanceToQueue(static_cast<int64_t>(i) * 480 + 300);
            PlayCurrentInfo info;
            ASSERT_TRUE(engine.GetCurrentInfo(play, &info));
            EXPECT_EQ(info.measure, c.order[i]) << "played measure " << i;
            EXPECT_EQ(info.beat, 2);
        }
        RunToEnd();
        ASSERT_EQ(notifier.EndedCount(), 1u);
        EXPECT_EQ(Notes(0), Played(c.order));
        EXPECT_TRUE(engine.Play(play, false, 1));
        engine.ReleasePlayData(play);
    }
}

TEST_F(Sequencer, MeterChangesRollBeatsAndMeasuresAndTheMetronomeFollows) {
    UsePorts(2);
    engine.SetMetronome(true);
    engine.SetMetronomeVelocities(100, 70);
    auto song = MakeSong(3);
    song->GetMeasures()->SetTimeSignature(1, 3, 4);
    song->GetMeasures()->SetTimeSignature(2, 6, 8);
    for (int m = 0; m < 3; ++m) AddNote(*song, 1, song->GetMeasures()->GetMeasureStartTick(m), 60 + m, 30);
    CPlayData* play = engine.CreatePlayData(song.get());
    ASSERT_TRUE(engine.Play(play, true, 1));
    RunToEnd();
    // 4/4 from 0, 3/4 from 480, 6/8 (eighth-note beats of 60 ticks) from 840.
    Strings clicks;
    for (const auto& e : Device(0).Events())
        if (!e.bytes.empty() && e.bytes[0] == 0x99)
            clicks.push_back(std::to_string(e.tick - kOffset) + ":" + std::to_string(e.bytes[1]) + "/" +
                             std::to_string(e.bytes[2]));
    EXPECT_EQ(clicks, (Strings{"0:36/100", "120:42/70", "240:42/70", "360:42/70", "480:36/100", "600:42/70",
                               "720:42/70", "840:36/100", "900:42/70", "960:42/70", "1020:42/70", "1080:42/70",
                               "1140:42/70"}));
    // The metronome goes to the first port only.
    for (const auto& e : Device(1).Events()) EXPECT_NE(e.bytes.at(0), 0x99);
    Strings notes;
    for (const std::string& n : Notes(0))
        if (n.find("ch9") == std::string::npos) notes.push_back(n);
    EXPECT_EQ(notes, (Strings{On(0, 60), Off(30, 60), On(480, 61), Off(510, 61), On(840, 62), Off(870, 62)}));
    engine.Play(play, false, 1);
}

TEST_F(Sequencer, MetronomeInThreeFourWithAPositionReport) {
    engine.SetMetronome(true);
    auto song = MakeSong(2, 3, 4);
    CPlayData* play = engine.CreatePlayData(song.get());
    ASSERT_TRUE(engine.Play(play, true, 1));
    AdvanceToQueue(400);
    PlayCurrentInfo info;
    info.tempo = 77;  // the tempo field is left as it was while playing
    ASSERT_TRUE(engine.GetCurrentInfo(play, &info));
    EXPECT_EQ(info.measure, 1);
    EXPECT_EQ(info.beat, 0);
    EXPECT_EQ(info.tempo, 77);
    RunToEnd();
    Strings clicks;
    for (const auto& e : Device(0).Events())
        if (e.bytes.size() == 3 && e.bytes[0] == 0x99)
            clicks.push_back(std::to_string(e.tick - kOffset) + ":" + std::to_string(e.bytes[1]));
    EXPECT_EQ(clicks, (Strings{"0:36", "120:42", "240:42", "360:36", "480:42", "600:42"}));
    engine.Play(play, false, 1);
}

TEST_F(Sequencer, SoloSilencesTheOtherTracksAtOnceAndThePositionGoesOn) {
    auto song = MakeSong(4);
    song->SetTrackByte(2, 1);
    AddNote(*song, 1, 0, 60, 1800);  // a long note that sounds when the solo comes
    for (int q = 0; q < 16; ++q) {
        AddNote(*song, 1, q * 120, 72, 60);
        AddNote(*song, 2, q * 120, 48, 60);
    }
    CPlayData* play = engine.CreatePlayData(song.get());
    ASSERT_TRUE(engine.Play(play, true, 1));
    AdvanceToQueue(400);
    engine.SetSolo(play, 2);
    const int64_t soloAt = play->GetQueueTick();
    ASSERT_GT(soloAt, 400);  // the pump steps ahead of what is heard
    AdvanceToQueue(1000);
    PlayCurrentInfo info;
    ASSERT_TRUE(engine.GetCurrentInfo(play, &info));
    EXPECT_EQ(info.tick, 1000 + 1);  // no jump
    engine.SetSolo(play, -1);
    const int64_t unsoloAt = play->GetQueueTick();
    RunToEnd();

    const Strings notes = Notes(0);
    // The long note goes off at the solo and sounds again when the solo ends.
    EXPECT_NE(std::find(notes.begin(), notes.end(), Off(soloAt, 60)), notes.end());
    if (unsoloAt < 1800) {
        EXPECT_NE(std::find(notes.begin(), notes.end(), On(unsoloAt, 60)), notes.end());
    }
    for (const std::string& n : notes) {
        const int64_t q = std::stoll(n);
        if (n.find(" on ") != std::string::npos && n.find("ch0") != std::string::npos && q > soloAt) {
            EXPECT_GE(q, unsoloAt) << n;  // track 1 stays silent under the solo
        }
    }
    // Track 2 plays every note.
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                            [](const std::string& n) { return n.find("on 48 ch1") != std::string::npos; }),
              16);
    EXPECT_TRUE(NotesPaired(Device(0).Events()));
}

TEST_F(Sequencer, TracksAndAccompanimentFollowTheRouting) {
    UsePorts(2);
    FakeAccompaniment accomp;
    engine.SetAccompaniment(&accomp);
    engine.SetTrackMap(0, 1);   // track 1 -> port 1
    engine.SetTrackMap(1, 0);   // track 2 -> port 0
    engine.SetTrackMap(10, 1);  // accompaniment channel index 10 -> port 1
    engine.SetTrackMap(2, 7);   // no port 7: port 0
    auto song = MakeSong(1);
    song->SetTrackCount(4);
    song->SetTrackByte(2, 1);
    song->SetTrackByte(3, 2);
    AddNote(*song, 1, 0, 60, 100);
    AddNote(*song, 2, 0, 62, 100);
    AddNote(*song, 3, 0, 64, 100);
    AddEvent(*song, 1, 0, 0xC0, 5, 0);
    CPlayData* play = engine.CreatePlayData(song.get());
    ASSERT_TRUE(engine.Play(play, true, 1));
    RunToEnd();
    const Strings p0 = Notes(0), p1 = Notes(1);
    EXPECT_EQ(std::count(p1.begin(), p1.end(), On(0, 60, 0)), 1);
    EXPECT_EQ(std::count(p0.begin(), p0.end(), On(0, 62, 1)), 1);
    EXPECT_EQ(std::count(p0.begin(), p0.end(), On(0, 64, 2)), 1);
    EXPECT_EQ(std::count(p1.begin(), p1.end(), On(96 * 120 / 96, 40, 10)), 1);  // accompaniment quarter
    for (const auto& n : p0) EXPECT_EQ(n.find("ch0"), std::string::npos) << n;
    for (const auto& n : p0) EXPECT_EQ(n.find("ch10"), std::string::npos) << n;
    bool programOnPort1 = false;
    for (const auto& e : Device(1).Events()) programOnPort1 |= e.bytes.size() == 2 && e.bytes[0] == 0xC0 && e.bytes[1] == 5;
    EXPECT_TRUE(programOnPort1);
    engine.Play(play, false, 1);
    engine.SetAccompaniment(nullptr);
}

TEST_F(Sequencer, StopLandsOnTheHeardPositionAndLeavesNoNoteSounding) {
    auto song = MakeSong(8);
    for (int q = 0; q < 32; ++q) AddNote(*song, 1, q * 120, 60 + q % 12, 200);
    CPlayData* play = engine.CreatePlayData(song.get());
    ASSERT_TRUE(engine.Play(play, true, 1));
    AdvanceToQueue(700);
    ASSERT_GT(play->GetQueueTick(), 701);  // the pump is ahead
    ASSERT_TRUE(engine.Play(play, false, 1));
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_FALSE(engine.Play(play, false, 1));  // stopping twice fails
    EXPECT_TRUE(NotesPaired(Device(0).Events()));
    PlayCurrentInfo info;
    EXPECT_FALSE(engine.GetCurrentInfo(play, &info));
    EXPECT_EQ(info.tick, 701);
    EXPECT_EQ(info.measure, 1);
    EXPECT_EQ(info.beat, 1);
    EXPECT_EQ(info.tickInBeat, 101);
    EXPECT_EQ(info.tempo, 120);
    // Playing again goes on from there: the note that sounds at 701 starts at once.
    Device(0).Clear();
    ASSERT_TRUE(engine.Play(play, true, 1));
    AdvanceToQueue(100);
    EXPECT_EQ(Notes(0).front(), On(0, 65));
    engine.Play(play, false, 1);
}

TEST_F(Sequencer, StartIsRefusedWhilePlayingAndWithoutPorts) {
    auto song = MakeSong(2);
    CPlayData* a = engine.CreatePlayData(song.get());
    CPlayData* b = engine.CreatePlayData(song.get());
    ASSERT_TRUE(engine.Play(a, true, 1));
    EXPECT_FALSE(engine.Play(b, true, 1));
    EXPECT_FALSE(engine.Play(b, false, 1));  // b does not play
    EXPECT_EQ(engine.GetPlaying(), a);
    EXPECT_TRUE(engine.Play(a, false, 1));
    ASSERT_TRUE(engine.SetOutputDevices({}));
    EXPECT_FALSE(engine.Play(a, true, 1));
    EXPECT_EQ(notifier.messages, Strings{"There is no MIDI_OUT device!"});
    EXPECT_EQ(engine.CreatePlayData(nullptr), nullptr);
}

TEST_F(Sequencer, ADeviceThatCannotStartItsStreamFailsTheStart) {
    UsePorts(2);
    ASSERT_TRUE(engine.OpenPorts(false));
    Device(1).SetFailOpen(true);
    auto song = MakeSong(2);
    AddNote(*song, 1, 0, 60, 100);
    CPlayData* play = engine.CreatePlayData(song.get());
    EXPECT_FALSE(engine.Play(play, true, 1));
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_TRUE(NotesPaired(Device(0).Events()));
}

TEST_F(Sequencer, PlayWithAnOutputThatCannotOpenIsRefusedAndSaysWhy) {
    ASSERT_TRUE(engine.OpenPorts(false));
    Device(0).SetFailOpen(true);
    auto song = MakeSong(2);
    AddNote(*song, 1, 0, 60, 100);
    CPlayData* play = engine.CreatePlayData(song.get());
    notifier.messages.clear();
    EXPECT_FALSE(engine.Play(play, true, 1));
    EXPECT_FALSE(engine.IsPlaying());
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0].rfind("Can't open MidiOut Driver\n\n", 0), 0u) << notifier.messages[0];
    EXPECT_NE(notifier.messages[0].find("Setup > MidiDriver"), std::string::npos);
    // The position did not move: the song stands at its start.
    PlayCurrentInfo info;
    EXPECT_FALSE(engine.GetCurrentInfo(play, &info));
    EXPECT_EQ(info.measure, 0);
    EXPECT_EQ(info.tick, 0);
    // With the device back, the same song plays.
    Device(0).SetFailOpen(false);
    notifier.messages.clear();
    EXPECT_TRUE(engine.Play(play, true, 1));
    EXPECT_TRUE(notifier.messages.empty());
    engine.Play(play, false, 1);
}

TEST_F(Sequencer, SettingThePositionWhilePlayingGoesOnFromThereAtOnce) {
    auto song = MeasureNotes(6);
    AddNote(*song, 2, 0, 50, 2880);  // sounds throughout
    song->GetTempoList()->SetTempo(1440, 90);
    CPlayData* play = engine.CreatePlayData(song.get());
    ASSERT_TRUE(engine.Play(play, true, 1));
    AdvanceToQueue(300);
    Device(0).Clear();
    PlayCurrentInfo to;
    to.measure = 3;
    ASSERT_TRUE(engine.SetCurrentInfo(play, &to));
    EXPECT_EQ(to.tick, 1440);
    EXPECT_EQ(to.tempo, 90);
    EXPECT_TRUE(engine.IsPlaying());
    // Everything sounding was turned off at once...
    EXPECT_TRUE(NotesPaired(Device(0).Events()));
    Device(0).Clear();
    AdvanceToQueue(500);
    // ... and the new run starts at measure 3, with the tempo in force there.
    const Strings heard = Notes(0, true);
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(heard[0], "0 tempo 120");
    EXPECT_EQ(heard[1], "0 tempo 90");
    EXPECT_NE(std::find(heard.begin(), heard.end(), On(0, 63)), heard.end());
    EXPECT_NE(std::find(heard.begin(), heard.end(), On(0, 50, 1)), heard.end());
    PlayCurrentInfo info;
    ASSERT_TRUE(engine.GetCurrentInfo(play, &info));
    EXPECT_EQ(info.measure, 4);
    RunToEnd();
    EXPECT_EQ(notifier.EndedCount(), 1u);
    engine.Play(play, false, 1);
    EXPECT_TRUE(NotesPaired(Device(0).Events()));
}

TEST_F(Sequencer, ReleasingAPlayingPlayDataStopsItFirst) {
    auto song = MeasureNotes(4);
    CPlayData* play = engine.CreatePlayData(song.get());
    ASSERT_TRUE(engine.Play(play, true, 1));
    AdvanceToQueue(100);
    engine.ReleasePlayData(play);
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_EQ(engine.GetPort(0)->GetPlayData(), nullptr);
    AdvanceAll(100000);  // buffers still out come back to nobody
    EXPECT_TRUE(NotesPaired(Device(0).Events()));
    engine.ReleasePlayData(nullptr);
}

TEST_F(Sequencer, BadMarksCannotMakePlaybackEndless) {
    // Marks out of measure order: the first bracket of measure 2 sends
    // playback back to measure 1 on every pass.
    auto song = MeasureNotes(4);
    AddMark(*song, 2, 15, 2);
    AddMark(*song, 1, 4);
    AddMark(*song, 1, 15, 1);
    CPlayData* play = engine.CreatePlayData(song.get());
    ASSERT_TRUE(engine.Play(play, true, 1));
    RunToEnd(20'000'000);
    ASSERT_EQ(notifier.EndedCount(), 1u);
    EXPECT_LE(play->GetQueueTick(), CPlayData::kMaxUnroll * 1920 + 1920);
    EXPECT_GT(play->GetJumps().size(), 2u);
    engine.Play(play, false, 1);
}

TEST_F(Sequencer, LevelsFollowTheNotesThatHaveBeenHeard) {
    auto song = MakeSong(2);
    song->SetTrackByte(2, 3);
    AddNote(*song, 1, 0, 60, 100, 100);
    AddNote(*song, 2, 480, 60, 100, 77);
    CPlayData* play = engine.CreatePlayData(song.get());
    ASSERT_TRUE(engine.Play(play, true, 1));
    AdvanceToQueue(200);
    PlayCurrentInfo info;
    ASSERT_TRUE(engine.GetCurrentInfo(play, &info));
    EXPECT_EQ(engine.GetMidiVolume(0), 100);
    EXPECT_EQ(engine.GetMidiVolume(0), 0);  // reading resets it
    EXPECT_EQ(engine.GetMidiVolume(3), 0);  // queued, not yet heard
    AdvanceToQueue(500);
    ASSERT_TRUE(engine.GetCurrentInfo(play, &info));
    EXPECT_EQ(engine.GetMidiVolume(3), 77);
    engine.RaiseChannelLevel(5, 40);
    engine.RaiseChannelLevel(5, 20);
    EXPECT_EQ(engine.GetMidiVolume(5), 40);
    EXPECT_EQ(engine.GetMidiVolume(16), 0);
    engine.Play(play, false, 1);
}

TEST_F(Sequencer, NotesSoundInTheirKeyAndTheTableHoldsTwentyFive) {
    auto song = MakeSong(2);
    song->GetMeasures()->SetKeySignature(1, 2);  // D major from measure 1
    AddNote(*song, 1, 0, 60, 100);
    AddNote(*song, 1, 480, 60, 100);  // relative to the tonic D: sounds 62
    CNoteData* gone = AddNote(*song, 1, 600, 70, 100);
    gone->flags |= CNoteData::kDeleted;
    for (int k = 0; k < 26; ++k) AddNote(*song, 2, 720, 40 + k, 60);
    song->SetTrackByte(2, 1);
    CPlayData* play = engine.CreatePlayData(song.get());
    ASSERT_TRUE(engine.Play(play, true, 1));
    RunToEnd();
    const Strings notes = Notes(0);
    EXPECT_EQ(notes[0], On(0, 60));
    EXPECT_EQ(notes[2], On(480, 62));
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(), [](const std::string& n) { return n.find(" on 70") != std::string::npos; }), 0);
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(), [](const std::string& n) { return n.find("ch1") != std::string::npos && n.find(" on ") != std::string::npos; }), 25);
    EXPECT_TRUE(NotesPaired(Device(0).Events()));
    engine.Play(play, false, 1);

    // With the absolute-key flag the stored key sounds as it is.
    song->SetAbsoluteKey(true);
    Device(0).Clear();
    notifier.ended.clear();
    PlayCurrentInfo start;
    ASSERT_TRUE(engine.SetCurrentInfo(play, &start));
    ASSERT_TRUE(engine.Play(play, true, 1));
    RunToEnd();
    const Strings again = Notes(0);
    ASSERT_GE(again.size(), 3u);
    EXPECT_EQ(again[2], On(480, 60));
    engine.Play(play, false, 1);
}

TEST_F(Sequencer, MutingATrackWhilePlayingTurnsItsNotesOff) {
    auto song = MakeSong(4);
    AddNote(*song, 1, 0, 60, 1900);
    AddNote(*song, 1, 960, 64, 100);
    AddEvent(*song, 1, 960, 0xB0, 7, 99);
    CPlayData* play = engine.CreatePlayData(song.get());
    ASSERT_TRUE(engine.Play(play, true, 1));
    AdvanceToQueue(200);
    engine.SetMelodyMute(1, true);
    const int64_t at = play->GetQueueTick();
    ASSERT_LT(at, 960);
    RunToEnd();
    EXPECT_EQ(Notes(0), (Strings{On(0, 60), Off(at, 60)}));
    for (const auto& e : Device(0).Events()) EXPECT_NE(e.bytes.at(0), 0xB0);
    engine.Play(play, false, 1);
    engine.SetMelodyMute(1, false);
    EXPECT_FALSE(engine.GetMelodyMute(1));
}

TEST_F(Sequencer, EditsWhilePlayingAreHeardAfterSongChanged) {
    auto song = MakeSong(4);
    AddNote(*song, 1, 0, 60, 100);
    CPlayData* play = engine.CreatePlayData(song.get());
    ASSERT_TRUE(engine.Play(play, true, 1));
    AdvanceToQueue(100);
    // The run plays its own copy: an edit is not heard until the engine is told.
    AddNote(*song, 1, 1800, 67, 60);
    engine.SongChanged(play);
    RunToEnd();
    EXPECT_EQ(Notes(0), (Strings{On(0, 60), Off(100, 60), On(1800, 67), Off(1860, 67)}));
    engine.Play(play, false, 1);
}

// The user interface polls the position while a song plays; an edit committed
// on the song (through its undo list) reaches the run there, with no call of
// its own: what lies ahead is played as edited, what was played is not played
// again, and a sounding note that was deleted still ends.
TEST_F(Sequencer, CommittedEditsAreHeardOnTheNextPassWithoutAnyCall) {
    auto song = MakeSong(4);
    CNoteData* held = AddNote(*song, 1, 0, 60, 400);
    CNoteData* ahead = AddNote(*song, 1, 960, 64, 100);
    CNoteData* later = AddNote(*song, 1, 1440, 65, 100);
    CNoteList* list = song->GetNoteList(1);
    CPlayData* play = engine.CreatePlayData(song.get());
    ASSERT_TRUE(engine.Play(play, true, 1));
    AdvanceToQueue(100);
    PlayCurrentInfo info;

    // Two measures ahead: 64 becomes 67. The sounding 60 is deleted.
    ASSERT_TRUE(list->DeleteNote(ahead, true));
    auto changed = CNoteData::FromMidiKey(67, 100, 100);
    changed->SetTick(960);
    ASSERT_TRUE(list->InsertNote(changed, true));
    ASSERT_TRUE(list->DeleteNote(held, true));
    EXPECT_TRUE(engine.GetCurrentInfo(play, &info));

    // Deleted and brought back by undo before it is reached: it sounds.
    AdvanceToQueue(1100);
    ASSERT_TRUE(list->DeleteNote(later, true));
    EXPECT_TRUE(engine.GetCurrentInfo(play, &info));
    AdvanceToQueue(1200);
    list->Undo();
    EXPECT_TRUE(engine.GetCurrentInfo(play, &info));

    RunToEnd();
    EXPECT_EQ(Notes(0), (Strings{On(0, 60), Off(400, 60), On(960, 67), Off(1060, 67), On(1440, 65), Off(1540, 65)}));
    EXPECT_TRUE(NotesPaired(Device(0).Events()));
    engine.Play(play, false, 1);
}

TEST_F(Sequencer, AccompanimentGoesOnThroughARepeatedPassage) {
    FakeAccompaniment accomp;
    engine.SetAccompaniment(&accomp);
    auto song = MeasureNotes(4);
    AddMark(*song, 1, 3);
    AddMark(*song, 2, 4);
    song->GetChordArray()->SetValueAt(0, 480, 2);  // D from measure 1
    song->GetChordArray()->SetValueAt(0, 960, 4);  // E from measure 2
    CPlayData* play = engine.CreatePlayData(song.get());
    ASSERT_TRUE(engine.Play(play, true, 1));
    RunToEnd();
    // Played: 0 1 1 2 3. The players are placed at the start and at the jump,
    // and get the chord changes as they come.
    EXPECT_EQ(accomp.calls, (Strings{"reset", "start 0 root 0", "apply root 2 style 0", "start 480 root 2",
                                     "apply root 4 style 0", "stop"}));
    EXPECT_LE(accomp.maxStep, FakeAccompaniment::kTicksPerQuarter);
    // One accompaniment note per quarter note all through the 5 played
    // measures, with the root of the chord in force: the players' clock
    // follows the jump back instead of waiting for the song to catch up.
    Strings accompNotes;
    for (const std::string& n : Notes(0))
        if (n.find(" on ") != std::string::npos && n.find("ch10") != std::string::npos) accompNotes.push_back(n);
    Strings expected;
    for (int q = 120; q < 960; q += 120) expected.push_back(On(q, q < 480 ? 40 : 42, 10));
    // The second pass of measure 1 starts at 960 on the section's downbeat.
    for (int q = 1080; q < 2400 - 2; q += 120) expected.push_back(On(q, q < 1440 ? 42 : 44, 10));
    EXPECT_EQ(accompNotes, expected);
    engine.Play(play, false, 1);
    engine.SetAccompaniment(nullptr);
}

TEST_F(Sequencer, ANoteSoundingAcrossAJumpEndsWithTheNoteAtTheTarget) {
    auto song = MakeSong(4);
    AddNote(*song, 1, 400, 60, 200);  // sounds at 480, the repeat start, until 600
    AddNote(*song, 1, 900, 60, 500);  // sounds at the jump (960) until 1400
    AddMark(*song, 1, 3);
    AddMark(*song, 2, 4);  // played: 0 1 1 2 3
    CPlayData* play = engine.CreatePlayData(song.get());
    ASSERT_TRUE(engine.Play(play, true, 1));
    RunToEnd();
    // At the jump the second note's pitch sounds on as the first note, which
    // ends at 600 (queue 1080), not at 1400.
    EXPECT_EQ(Notes(0), (Strings{On(400, 60), Off(600, 60), On(900, 60), Off(1080, 60), On(1380, 60),
                                 Off(1880, 60)}));
    engine.Play(play, false, 1);
}

TEST_F(Sequencer, LevelsOfARunStartedMidSongFollowWhatIsHeard) {
    auto song = MakeSong(8);
    AddNote(*song, 1, 1920, 60, 100, 64);
    AddNote(*song, 1, 2400, 62, 100, 99);
    CPlayData* play = engine.CreatePlayData(song.get());
    PlayCurrentInfo at;
    at.measure = 4;
    ASSERT_TRUE(engine.SetCurrentInfo(play, &at));
    ASSERT_TRUE(engine.Play(play, true, 1));
    AdvanceToQueue(100);
    PlayCurrentInfo info;
    ASSERT_TRUE(engine.GetCurrentInfo(play, &info));
    EXPECT_EQ(info.measure, 4);
    EXPECT_EQ(engine.GetMidiVolume(0), 64);  // the note at the start only
    AdvanceToQueue(479);
    ASSERT_TRUE(engine.GetCurrentInfo(play, &info));
    EXPECT_EQ(engine.GetMidiVolume(0), 0);
    AdvanceToQueue(500);
    ASSERT_TRUE(engine.GetCurrentInfo(play, &info));
    EXPECT_EQ(engine.GetMidiVolume(0), 99);
    engine.Play(play, false, 1);
}
