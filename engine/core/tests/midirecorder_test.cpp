/*
 * Tests the MIDI input recorder against captured output devices and a fake keyboard. It covers
 * echoing input through the routed port on the record track's channel, and turning device
 * millisecond stamps into song ticks across tempo changes, output lead and repeat jumps. It also
 * covers how pitches are stored, merging a take as one undo step, arming rules, the store limit
 * and thread races. The fixture's Host serves as host to both the recorder and the ports and
 * forwards OutputStarted from a port to the recorder, so a real port's first buffer can start a
 * take. Each test arms through StartTake, delivers stamped messages through the fake input, calls
 * Stop to merge into the song, and then reads the tracks back through HeardNotes and Events.
 */
#include "engine/core/midirecorder.h"

#include "platform/midi/midicapture.h"
#include "model/midifile.h"
#include "engine/core/midioutport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

using namespace qk::midi;

namespace {

using Bytes = std::vector<uint8_t>;

// The engine side: ports with a track-to-port table and the channel levels;
// the ports tell the recorder when output starts.
class Host : public IMidiInRecorderHost, public IMidiPortHost {
public:
    // The entry indexes routing, and the value found there indexes ports; a value past the last
    // port falls back to the first port, so routing[1] = 7 with two ports gives ports[0]. With no
    // ports it returns null. Entry must be below 16 because routing is indexed without a check.
    CMidiOutPort* GetRoutedPort(int entry) override {
        if (ports.empty()) return nullptr;
        const size_t p = static_cast<size_t>(routing[static_cast<size_t>(entry)]);
        return p < ports.size() ? ports[p] : ports[0];
    }
    // Keeps the highest velocity seen per channel. On failure compare_exchange_weak reloads old,
    // so the loop ends once velocity is no longer above the stored level or the store succeeds.
    // Atomic because input can arrive on its own thread.
    void RaiseChannelLevel(int channel, int velocity) override {
        auto& level = levels[static_cast<size_t>(channel)];
        int old = level.load();
        while (velocity > old && !level.compare_exchange_weak(old, velocity)) {
        }
    }
    void ShowMessage(const qk::Message& message) override { messages.emplace_back(message.English()); }

    void BufferPump(CMidiOutPort&) override {}
    // Lets a real port's first buffer start the take, as in the lead test; it does nothing while
    // recorder is null.
    void OutputStarted() override {
        if (recorder) recorder->OutputStarted();
    }
    void ClearChannelLevels() override {}

    std::vector<CMidiOutPort*> ports;
    std::array<int, 16> routing{};
    // Written by RaiseChannelLevel and reset by the pass-through test before each case.
    std::array<std::atomic<int>, 16> levels{};
    std::vector<std::string> messages;
    CMidiInRecorder* recorder = nullptr;
};

// A merged note as the sequencer plays it.
struct Heard {
    int32_t tick;
    int key;  // sounding key
    uint32_t length;
    int velocity;
    bool operator==(const Heard&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Heard& h) {
    return os << "{" << h.tick << ", " << h.key << ", " << h.length << ", " << h.velocity << "}";
}

// Walks every note list chained from the track and collects only visible notes, so notes that a
// merge marked deleted are left out.
std::vector<Heard> HeardNotes(const CMidiFile& song, int track) {
    std::vector<Heard> out;
    for (const CNoteList* list = song.GetNoteList(track); list != nullptr; list = list->GetNextList()) {
        list->ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) {
            out.push_back({n->GetTick(), song.NoteToMidiKey(*n), n->length, n->velocity});
        });
    }
    return out;
}

struct Ev {
    int32_t tick;
    Bytes bytes;
    bool operator==(const Ev&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Ev& e) {
    os << "{" << e.tick;
    for (uint8_t b : e.bytes) os << " " << int(b);
    return os << "}";
}

// Copies status and both data bytes of each event in list order, which keeps the order of events
// that share a tick.
std::vector<Ev> Events(const CMidiFile& song, int track) {
    std::vector<Ev> out;
    for (const CEventData& e : *song.GetEventList(track)) out.push_back({e.GetTick(), {e.status, e.data1, e.data2}});
    return out;
}

// Packs a short message into one word, status in the low byte: Msg(0x90, 60, 100) is 0x00643C90.
uint32_t Msg(uint8_t status, uint8_t d1, uint8_t d2) {
    return status | static_cast<uint32_t>(d1) << 8 | static_cast<uint32_t>(d2) << 16;
}

// The millisecond stamp (rounded down, as devices stamp) of a moment `ticks`
// ticks after output started, at a steady tempo.
uint32_t MsAfter(int64_t ticks, int bpm = 120, int ticksPerQuarter = 120) {
    // With the defaults a tick lasts 60000 / 14400 = 4 1/6 ms, so MsAfter(100) is 416.66 truncated
    // to 416.
    return static_cast<uint32_t>(ticks * 60000 / (int64_t{bpm} * ticksPerQuarter));
}

class RecorderTest : public ::testing::Test {
protected:
    // Opening each port sends its XG System On, so both captures are cleared to keep it out of the
    // expectations. The recorder listens on input device 0, the keyboard.
    void SetUp() override {
        out0 = &system.AddOutput("out 0");
        out1 = &system.AddOutput("out 1");
        input = &system.AddInput("keyboard");
        port0 = std::make_unique<CMidiOutPort>(0, &host);
        port1 = std::make_unique<CMidiOutPort>(1, &host);
        ASSERT_TRUE(port0->Open(true));
        ASSERT_TRUE(port1->Open(true));
        out0->Clear();
        out1->Clear();
        host.ports = {port0.get(), port1.get()};
        recorder = std::make_unique<CMidiInRecorder>(&host);
        host.recorder = recorder.get();
        recorder->SetDevice(0);
        ASSERT_TRUE(recorder->Open(true));
    }
    // The recorder is destroyed before the ports, so host.recorder is nulled to keep a port from
    // reaching it afterwards.
    void TearDown() override { host.recorder = nullptr; }

    // Arms, sets the track and the start tick, and lets output start.
    void StartTake(int track, int32_t startTick = 0) {
        recorder->SetRecordTrack(track);
        recorder->SetStartTick(startTick);
        recorder->Arm(true);
        recorder->OutputStarted();
        ASSERT_TRUE(recorder->IsTaking());
    }
    // The note-off always carries release velocity 64; the recorder ignores it, as the stored
    // notes show.
    void Note(uint8_t key, uint8_t velocity, uint32_t onMs, uint32_t offMs, uint8_t channel = 0) {
        ASSERT_TRUE(input->Deliver(Msg(0x90 | channel, key, velocity), onMs));
        ASSERT_TRUE(input->Deliver(Msg(0x80 | channel, key, 64), offMs));
    }
    // RecordStop carries the song tick at the stop, the output lead in stream ticks and the repeat
    // jumps as pairs of stream tick and song tick.
    bool Stop(int32_t stopTick, int32_t leadTicks = 0, std::vector<RecordJump> jumps = {}) {
        return recorder->Stop(song, RecordStop{stopTick, leadTicks, std::move(jumps)});
    }
    // Notes and an event already in a track.
    void Put(int track, int32_t tick, int key, uint32_t length = 60) {
        auto n = CNoteData::FromMidiKey(key, 100, length);
        n->SetTick(tick);
        ASSERT_TRUE(song.GetNoteList(track)->InsertNote(n));
    }

    TestMidiSystem system;
    ScopedMidiSystem scoped{system};
    CaptureDevice* out0 = nullptr;
    CaptureDevice* out1 = nullptr;
    FakeInputDevice* input = nullptr;
    Host host;
    std::unique_ptr<CMidiOutPort> port0;
    std::unique_ptr<CMidiOutPort> port1;
    std::unique_ptr<CMidiInRecorder> recorder;
    CMidiFile song;
};

}  // namespace

// ---- pass-through ---------------------------------------------------------------------

TEST_F(RecorderTest, InputSoundsOnTheRecordTracksChannelThroughItsPort) {
    // Entry 0 goes to port 0 and entry 1 to port 1; every other entry stays 0.
    host.routing = {0, 1};
    struct Case {
        int track;
        CaptureDevice* device;
        uint8_t channel;
        int songTrack;
    };
    // Record track -1 echoes on out0 with channel 0 and merges nothing. Record track 0 maps to
    // song track 1 on channel 0, and record track 1 to song track 2 on out1 with channel 1. Input
    // arrives on channel 5 and goes out rechannelled.
    const Case cases[] = {{-1, out0, 0, -1}, {0, out0, 0, 1}, {1, out1, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        song.InitNewSong();
        for (auto& l : host.levels) l = 0;
        StartTake(c.track);
        ASSERT_TRUE(input->Deliver(Msg(0x95, 60, 100), 0));
        ASSERT_TRUE(input->Deliver(Msg(0xB5, 7, 90), 10));
        ASSERT_TRUE(input->Deliver(Msg(0x85, 60, 64), 500));
        // Tick -1 marks a message sent at once, outside a stream.
        const std::vector<CapturedEvent> expected = {{-1, 0, 0, {uint8_t(0x90 | c.channel), 60, 100}},
                                                     {-1, 0, 0, {uint8_t(0xB0 | c.channel), 7, 90}},
                                                     {-1, 0, 0, {uint8_t(0x80 | c.channel), 60, 64}}};
        EXPECT_EQ(c.device->Take(), expected);
        EXPECT_TRUE((c.device == out0 ? out1 : out0)->Take().empty());
        // The record channel's level rises to the note-on's velocity.
        EXPECT_EQ(host.levels[c.channel].load(), 100);
        // Stop reports true only when a song track changed.
        EXPECT_EQ(Stop(480), c.songTrack > 0);
        for (int t = 1; t <= 2; ++t) {
            if (t == c.songTrack) {
                EXPECT_EQ(HeardNotes(song, t), (std::vector<Heard>{{0, 60, 120, 100}}));
                // The note spans 0 to 500 ms, which is 120 ticks. The controller's 10 ms stamp is
                // 2.4 ticks and lands on tick 3.
                EXPECT_EQ(Events(song, t), (std::vector<Ev>{{3, {uint8_t(0xB0 | c.channel), 7, 90}}}));
            } else {
                EXPECT_TRUE(HeardNotes(song, t).empty()) << t;
                EXPECT_TRUE(Events(song, t).empty()) << t;
            }
        }
    }
}

TEST_F(RecorderTest, RoutingToAPortTheEngineLacksFallsBackToTheFirstPort) {
    host.routing[1] = 7;
    StartTake(1);
    ASSERT_TRUE(input->Deliver(Msg(0x90, 64, 80), 0));
    // Record track 1 plays on channel 1, and the out-of-range routing sends it to out0.
    EXPECT_EQ(out0->Take(), (std::vector<CapturedEvent>{{-1, 0, 0, {0x91, 64, 80}}}));
}

TEST_F(RecorderTest, SystemMessagesAreNeitherEchoedNorStored) {
    StartTake(0);
    ASSERT_TRUE(input->Deliver(Msg(0xF8, 0, 0), 5));   // clock
    ASSERT_TRUE(input->Deliver(Msg(0xFE, 0, 0), 6));   // active sensing
    ASSERT_TRUE(input->Deliver(Msg(0xF2, 1, 2), 7));   // song position
    EXPECT_TRUE(out0->Take().empty());
    // Nothing is counted in the store either.
    EXPECT_EQ(recorder->GetStoredCount(), 0u);
}

TEST_F(RecorderTest, InputArrivesOnlyWhileATakeRuns) {
    recorder->SetRecordTrack(0);
    // The input device is opened but not started until a take runs, so delivery is refused.
    EXPECT_FALSE(input->Deliver(Msg(0x90, 60, 100), 0));  // open, not started
    recorder->OutputStarted();                            // not armed: no take
    EXPECT_FALSE(recorder->IsTaking());
    EXPECT_FALSE(input->IsStarted());
    StartTake(0);
    EXPECT_TRUE(input->IsStarted());
    ASSERT_TRUE(input->Deliver(Msg(0x90, 60, 100), 0));
    // Stopping the take stops the input; afterwards only the first note-on has been echoed.
    Stop(240);
    EXPECT_FALSE(input->IsStarted());
    EXPECT_FALSE(input->Deliver(Msg(0x80, 60, 0), 300));
    EXPECT_EQ(out0->Take().size(), 1u);
}

// ---- placing the take -------------------------------------------------------------------

TEST_F(RecorderTest, NotesLandOnTheTicksTheyWerePlayedAt) {
    // 120 BPM, 120 ticks per quarter: a tick lasts 4 1/6 ms, so most ticks
    // start inside a millisecond and the device's stamp is early.
    StartTake(0, 960);
    struct Played {
        int32_t on, off;
        uint8_t key, velocity;
    };
    // Two of these notes are one tick long. Tick 1441 is 481 ticks in, stamped 2004 ms, which
    // lands back on tick 481; the off at 2008 ms lands on 482.
    const Played played[] = {{960, 1080, 60, 100}, {1090, 1210, 62, 90}, {1441, 1442, 64, 1}, {1500, 1501, 65, 127}};
    for (const Played& p : played) Note(p.key, p.velocity, MsAfter(p.on - 960), MsAfter(p.off - 960));
    // A note-on with velocity 0 ends a note too.
    ASSERT_TRUE(input->Deliver(Msg(0x90, 67, 70), MsAfter(1600 - 960)));
    // 673 ticks after the start, so the note lasts 33 ticks.
    ASSERT_TRUE(input->Deliver(Msg(0x90, 67, 0), MsAfter(1633 - 960)));
    ASSERT_TRUE(Stop(1920));
    EXPECT_EQ(HeardNotes(song, 1), (std::vector<Heard>{{960, 60, 120, 100},
                                                        {1090, 62, 120, 90},
                                                        {1441, 64, 1, 1},
                                                        {1500, 65, 1, 127},
                                                        {1600, 67, 33, 70}}));
    // The recorder reports the stop tick it was given.
    EXPECT_EQ(recorder->GetStopTick(), 1920);
}

TEST_F(RecorderTest, ATempoChangeInTheTakeIsFollowed) {
    song.GetTempoList()->SetTempo(480, 60);  // a tick lasts 8 1/3 ms from tick 480
    StartTake(0, 0);
    Note(60, 100, 1000, 1500);   // ticks 240 to 360 at 120 BPM
    Note(62, 100, 3000, 4000);   // 2000 ms to tick 480, then ticks 600 to 720
    Note(64, 100, 4208, 4291);   // ticks 745 to 755: 4208.3 and 4291.6 ms
    ASSERT_TRUE(Stop(960));
    EXPECT_EQ(HeardNotes(song, 1),
              (std::vector<Heard>{{240, 60, 120, 100}, {600, 62, 120, 100}, {745, 64, 10, 100}}));

    // Started after the change, the take runs at the slow tempo from its start.
    song.InitNewSong();
    song.GetTempoList()->SetTempo(480, 60);
    StartTake(0, 720);
    // At 8 1/3 ms a tick, 500 ms is 60 ticks, so the note starts at 720 + 60 = 780 and lasts 60.
    Note(65, 100, 500, 1000);  // ticks 780 to 840
    ASSERT_TRUE(Stop(960));
    EXPECT_EQ(HeardNotes(song, 1), (std::vector<Heard>{{780, 65, 60, 100}}));
}

TEST_F(RecorderTest, TheStartLeadOfTheOutputIsNotPartOfTheSong) {
    // The real chain: the port's first buffer starts the stream and the take;
    // the song's start tick sounds lead + 1 stream ticks later.
    ASSERT_TRUE(port0->StartStream(120));
    // A lead of 100 at 120 ticks per quarter is 24 ticks.
    port0->SetLead(100);
    recorder->SetRecordTrack(0);
    recorder->SetStartTick(480);
    recorder->Arm(true);
    // The device clock before the first buffer goes out is the zero of the take's stamps.
    const int64_t t0 = out0->Now();
    // Padding sends the first buffer, the port tells the host, and the host starts the take.
    port0->Pad(0);
    ASSERT_TRUE(recorder->IsTaking());
    // An event at queue tick 0 sounds at stream tick lead + 1, so stream ticks run 25 ahead of
    // queue ticks.
    const int32_t lead = port0->GetLead() + 1;
    EXPECT_EQ(lead, 25);
    // Moves the device clock to the stream tick that a queue tick sounds at, and returns the
    // elapsed time as a millisecond stamp.
    auto stampAt = [&](int32_t queueTick) {
        EXPECT_TRUE(out0->AdvanceToTick(lead + queueTick));
        return static_cast<uint32_t>((out0->Now() - t0) / 1'000'000);
    };
    const uint32_t on = stampAt(130);
    const uint32_t off = stampAt(250);
    Note(72, 90, on, off);
    port0->StopStream();
    // Stop subtracts the 25 ticks of lead, so queue tick 130 becomes song tick 480 + 130 = 610,
    // and the note lasts 250 - 130 = 120.
    ASSERT_TRUE(Stop(960, lead));
    EXPECT_EQ(HeardNotes(song, 1), (std::vector<Heard>{{610, 72, 120, 90}}));
}

TEST_F(RecorderTest, ARepeatedPassageMapsBackToItsMeasures) {
    // Measures 1-2 (ticks 480-1440) repeat: at stream tick 1440 playback went
    // back to 480; it stopped at song tick 840 on the second pass.
    Put(1, 300, 50);
    Put(1, 900, 51);
    Put(1, 1440, 52);   // after the passage: untouched
    Put(1, 1500, 53);
    StartTake(0, 0);
    Note(60, 100, MsAfter(100), MsAfter(160));
    // Stream tick 1500 lies 60 past the jump at 1440, so it maps to 480 + 60 = 540.
    Note(62, 100, MsAfter(1500), MsAfter(1560));  // second pass: song tick 540
    // Stream tick 1780 maps to 480 + 340 = 820; the stop at 840 ends it with length 20.
    ASSERT_TRUE(input->Deliver(Msg(0x90, 64, 100), MsAfter(1780)));  // held at the stop
    ASSERT_TRUE(Stop(840, 0, {{1440, 480}}));
    // The notes at 300 and 900 lie in the span the take covered and are cleared; those from 1440
    // on are kept.
    EXPECT_EQ(HeardNotes(song, 1), (std::vector<Heard>{{100, 60, 60, 100},
                                                        {540, 62, 60, 100},
                                                        {820, 64, 20, 100},
                                                        {1440, 52, 60, 100},
                                                        {1500, 53, 60, 100}}));
}

TEST_F(RecorderTest, TheTakeKeepsThePitchPlayedWhateverTheKeyAndTheKeyMode) {
    const int keys[] = {-7, -6, -3, -1, 0, 1, 2, 5, 7};
    const uint8_t pitches[] = {12, 21, 60, 61, 66, 70, 126, 127};
    for (bool absolute : {false, true}) {
        for (int key : keys) {
            SCOPED_TRACE(testing::Message() << "key " << key << " absolute " << absolute);
            song.InitNewSong();
            song.SetAbsoluteKey(absolute);
            // The key changes at measure 1; measure 0 stays in C.
            song.GetMeasures()->SetKeySignature(1, key);
            StartTake(0, 0);
            uint32_t ms = 0;
            for (uint8_t p : pitches) {
                // At 480 ticks a measure, MsAfter(480) is the start of measure 1; the notes are 30
                // ms apart and 20 ms long.
                Note(p, 80, MsAfter(480) + ms, MsAfter(480) + ms + 20);  // in measure 1
                ms += 30;
            }
            // Played at tick 0, so it comes first in the track and is put first in the expected
            // list.
            Note(61, 80, 0, 20);  // in measure 0
            ASSERT_TRUE(Stop(1920));
            std::vector<int> heard;
            for (const Heard& h : HeardNotes(song, 1)) heard.push_back(h.key);
            std::vector<int> expected(std::begin(pitches), std::end(pitches));
            expected.insert(expected.begin(), 61);
            EXPECT_EQ(heard, expected);
        }
    }
    // The stored form: relative to the tonic of D major, a white key or one
    // sharp; in absolute mode the key as played.
    struct Stored {
        bool absolute;
        uint8_t played, key;
        int8_t accidental;
    };
    // In D major the tonic 62 is stored as 60, so 63 becomes 60 with a sharp and 66 becomes 64
    // with no accidental. In absolute mode 63 is stored as 62 with a sharp.
    const Stored stored[] = {{false, 62, 60, 0}, {false, 63, 60, 1}, {false, 66, 64, 0}, {true, 62, 62, 0},
                             {true, 63, 62, 1}};
    for (const Stored& s : stored) {
        song.InitNewSong();
        song.SetAbsoluteKey(s.absolute);
        song.GetMeasures()->SetKeySignature(0, 2);
        StartTake(0, 0);
        Note(s.played, 80, 0, 100);
        ASSERT_TRUE(Stop(480));
        const CNoteData* n = song.GetNoteList(1)->GetHead();
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->key, s.key) << int(s.played);
        EXPECT_EQ(n->accidental, s.accidental) << int(s.played);
        // The upper-staff flag is set exactly when the stored key is at or above the song's split
        // key.
        EXPECT_EQ((n->flags & CNoteData::kUpperStaff) != 0, n->key >= song.GetSplitKey());
    }
}

TEST_F(RecorderTest, KeysBelowTwelveAreEchoedButNotMerged) {
    StartTake(0);
    Note(11, 80, 0, 50);
    Note(12, 80, 0, 50);
    // Both notes are echoed, four messages in all.
    EXPECT_EQ(out0->Take().size(), 4u);
    ASSERT_TRUE(Stop(480));
    // 50 ms is 12 whole ticks, so key 12 lasts 12 ticks.
    EXPECT_EQ(HeardNotes(song, 1), (std::vector<Heard>{{0, 12, 12, 80}}));
}

TEST_F(RecorderTest, HeldAndRestruckNotesGetAnEnd) {
    StartTake(0, 0);
    ASSERT_TRUE(input->Deliver(Msg(0x90, 60, 100), MsAfter(0)));
    ASSERT_TRUE(input->Deliver(Msg(0x90, 60, 90), MsAfter(240)));  // struck again: the first ends
    ASSERT_TRUE(input->Deliver(Msg(0x80, 60, 0), MsAfter(300)));
    ASSERT_TRUE(input->Deliver(Msg(0x90, 67, 70), MsAfter(600)));  // held past the stop
    ASSERT_TRUE(input->Deliver(Msg(0x80, 62, 0), MsAfter(650)));   // an off without an on
    ASSERT_TRUE(Stop(1000));
    // The restruck 60 gives a note 0 to 240 and a note 240 to 300. The held 67 ends at the stop,
    // 1000 - 600 = 400 ticks. The stray off for 62 adds nothing.
    EXPECT_EQ(HeardNotes(song, 1),
              (std::vector<Heard>{{0, 60, 240, 100}, {240, 60, 60, 90}, {600, 67, 400, 70}}));
}

TEST_F(RecorderTest, ChannelMessagesBecomeEventsOfTheTrack) {
    StartTake(1, 0);
    ASSERT_TRUE(input->Deliver(Msg(0xB3, 64, 127), MsAfter(10)));   // sustain
    ASSERT_TRUE(input->Deliver(Msg(0xE3, 0, 80), MsAfter(20)));     // pitch bend
    ASSERT_TRUE(input->Deliver(Msg(0xE3, 0, 64), MsAfter(20)));     // same tick: order kept
    ASSERT_TRUE(input->Deliver(Msg(0xC3, 5, 0), MsAfter(30)));      // program
    ASSERT_TRUE(input->Deliver(Msg(0xD3, 40, 0), MsAfter(40)));     // channel pressure
    ASSERT_TRUE(input->Deliver(Msg(0xA3, 60, 30), MsAfter(50)));    // key pressure
    ASSERT_TRUE(Stop(480));
    // Record track 1 stores everything on channel 1 with the input's data bytes. MsAfter(n) lands
    // on tick n here.
    EXPECT_EQ(Events(song, 2), (std::vector<Ev>{{10, {0xB1, 64, 127}},
                                                 {20, {0xE1, 0, 80}},
                                                 {20, {0xE1, 0, 64}},
                                                 {30, {0xC1, 5, 0}},
                                                 {40, {0xD1, 40, 0}},
                                                 {50, {0xA1, 60, 30}}}));
}

// ---- the merge as one undo step ------------------------------------------------------------

TEST_F(RecorderTest, TheMergeIsOneUndoStepOverNotesAndEvents) {
    Put(1, 240, 50);
    Put(1, 600, 51);
    Put(1, 900, 52);
    Put(1, 1440, 53);
    // The controller at 500 lies in the take's span and is replaced. The one at 1500 lies past the
    // stop and stays.
    song.GetEventList(1)->SetController(7, 500, 100, true);
    song.GetEventList(1)->SetController(7, 1500, 90, true);
    CActionNoteList* undo = song.GetNoteList(1)->GetUndoList();
    const size_t steps = undo->GetCount();
    const auto before = HeardNotes(song, 1);
    const auto eventsBefore = Events(song, 1);

    StartTake(0, 480);
    Note(60, 100, MsAfter(20), MsAfter(140));     // tick 500
    Note(62, 90, MsAfter(520), MsAfter(640));     // tick 1000
    ASSERT_TRUE(input->Deliver(Msg(0xE0, 0, 70), MsAfter(20)));
    // The two messages at tick 500 are stored in the order they arrived.
    ASSERT_TRUE(input->Deliver(Msg(0xB0, 7, 100), MsAfter(20)));  // equal to the one it replaces
    ASSERT_TRUE(Stop(1440));

    // The notes at 600 and 900 fall in the take's span, 480 to 1440, and are gone; 240 and 1440
    // stay.
    const std::vector<Heard> after = {{240, 50, 60, 100}, {500, 60, 120, 100}, {1000, 62, 120, 90}, {1440, 53, 60, 100}};
    const std::vector<Ev> eventsAfter = {{500, {0xE0, 0, 70}}, {500, {0xB0, 7, 100}}, {1500, {0xB0, 7, 90}}};
    EXPECT_EQ(HeardNotes(song, 1), after);
    EXPECT_EQ(Events(song, 1), eventsAfter);
    // Notes and events together add one undo step.
    EXPECT_EQ(undo->GetCount(), steps + 1);

    // Undo and redo twice restore the exact notes and events each time.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(song.GetNoteList(1)->CanUndo());
        song.GetNoteList(1)->Undo();
        EXPECT_EQ(HeardNotes(song, 1), before) << round;
        EXPECT_EQ(Events(song, 1), eventsBefore) << round;
        ASSERT_TRUE(song.GetNoteList(1)->CanRedo());
        song.GetNoteList(1)->Redo();
        EXPECT_EQ(HeardNotes(song, 1), after) << round;
        EXPECT_EQ(Events(song, 1), eventsAfter) << round;
    }
    // One more undo takes the take away, the next one the note put before it.
    song.GetNoteList(1)->Undo();
    song.GetNoteList(1)->Undo();
    // The second undo removes the note at 1440 that Put added.
    EXPECT_EQ(HeardNotes(song, 1).size(), before.size() - 1);
}

TEST_F(RecorderTest, AnEmptyTakeStillClearsWhatWasPlayedOverAndCanBeUndone) {
    Put(1, 100, 50);
    Put(1, 500, 51);
    StartTake(0, 0);
    ASSERT_TRUE(Stop(480));
    // The take covered 0 to 480, so the note at 100 goes and the one at 500 stays. The merge still
    // counts as a change.
    EXPECT_EQ(HeardNotes(song, 1), (std::vector<Heard>{{500, 51, 60, 100}}));
    song.GetNoteList(1)->Undo();
    EXPECT_EQ(HeardNotes(song, 1).size(), 2u);
}

TEST_F(RecorderTest, ATupletPlayedOverGoesWithItsHead) {
    // A triplet of eighths at tick 0 (members at 0, 40, 80).
    for (int i = 0; i < 3; ++i) {
        // Three group members share kGroupKind1 and stand 40 ticks apart.
        auto m = std::make_unique<CNoteData>(60, 100, 40, 0);
        m->SetTick(i * 40);
        m->flags = CNoteData::kGroupKind1;
        ASSERT_TRUE(song.GetNoteList(1)->InsertNote(m));
    }
    ASSERT_EQ(HeardNotes(song, 1).size(), 3u);
    StartTake(0, 0);
    ASSERT_TRUE(Stop(480));
    // The take covers only... all three members lie in 0 to 480, so the whole group is deleted
    // with its head.
    EXPECT_TRUE(HeardNotes(song, 1).empty());
    const CNoteData* head = song.GetNoteList(1)->GetHead();
    ASSERT_NE(head, nullptr);
    EXPECT_TRUE(head->IsDeleted());
    song.GetNoteList(1)->Undo();
    EXPECT_EQ(HeardNotes(song, 1).size(), 3u);
    // The head is kept as a deleted note rather than freed, so the same pointer becomes visible
    // again on undo.
    EXPECT_TRUE(head->IsVisible());
}

// ---- arming -----------------------------------------------------------------------------

TEST_F(RecorderTest, StoppingWithoutATakeChangesNothing) {
    Put(1, 100, 50);
    recorder->SetRecordTrack(0);
    recorder->SetStartTick(0);
    EXPECT_FALSE(Stop(480));  // not armed
    // Armed after output started: there was no take, the song stays and the
    // recorder stays armed for the next run.
    recorder->OutputStarted();
    recorder->Arm(true);
    // Arming after output started leaves this run without a take, so Stop changes nothing.
    EXPECT_FALSE(Stop(480));
    EXPECT_EQ(HeardNotes(song, 1).size(), 1u);
    EXPECT_TRUE(recorder->IsArmed());
}

TEST_F(RecorderTest, ArmingIsIgnoredDuringATakeAndEveryTakeMustBeArmedAgain) {
    StartTake(0, 0);
    // Disarming during a take is ignored.
    recorder->Arm(false);
    EXPECT_TRUE(recorder->IsArmed());
    recorder->SetStartTick(960);  // the sequencer preparing again does not move the take
    EXPECT_EQ(recorder->GetStartTick(), 0);
    Note(60, 100, 0, 100);
    ASSERT_TRUE(Stop(480));
    // A take that ends disarms the recorder, so the next OutputStarted starts nothing.
    EXPECT_FALSE(recorder->IsArmed());
    EXPECT_FALSE(recorder->IsTaking());
    recorder->OutputStarted();
    EXPECT_FALSE(recorder->IsTaking());
}

TEST_F(RecorderTest, TheSecondPortStartingDoesNotRestartTheTake) {
    StartTake(0, 0);
    ASSERT_TRUE(input->Deliver(Msg(0x90, 60, 100), 0));
    // A second start does not clear the stored message.
    recorder->OutputStarted();
    EXPECT_EQ(recorder->GetStoredCount(), 1u);
}

TEST_F(RecorderTest, WithoutARecordTrackNothingIsMerged) {
    Put(1, 100, 50);
    Put(2, 100, 50);
    StartTake(-1, 0);
    Note(60, 100, 0, 100);
    // Record track -1 echoes only; neither track changes.
    EXPECT_FALSE(Stop(480));
    EXPECT_EQ(HeardNotes(song, 1).size(), 1u);
    EXPECT_EQ(HeardNotes(song, 2).size(), 1u);
    recorder->SetRecordTrack(5);
    // The 5 is not taken: the record track stays -1.
    EXPECT_EQ(recorder->GetRecordTrack(), -1);
}

TEST_F(RecorderTest, ATrackTheSongLacksIsLeftAlone) {
    // With two tracks, record track 1's song track 2 does not exist.
    song.SetTrackCount(2);
    StartTake(1, 0);
    Note(60, 100, 0, 100);
    EXPECT_FALSE(Stop(480));
    EXPECT_TRUE(HeardNotes(song, 2).empty());
}

// ---- opening and the store ----------------------------------------------------------------

TEST_F(RecorderTest, AnInputThatCannotOpenSaysSo) {
    // Closing first lets the failing open reach the device again.
    recorder->Open(false);
    EXPECT_FALSE(input->IsOpen());
    input->SetFailOpen(true);
    EXPECT_FALSE(recorder->Open(true));
    EXPECT_FALSE(recorder->IsOpen());
    EXPECT_EQ(host.messages, (std::vector<std::string>{"Can't open Midi In Driver"}));
    // Device -1 fails to open without adding a message.
    recorder->SetDevice(-1);
    EXPECT_FALSE(recorder->Open(true));
    EXPECT_EQ(host.messages.size(), 1u);  // no device: nothing to say
    // Without an open input an armed run takes nothing.
    recorder->Arm(true);
    recorder->OutputStarted();
    // No open input means no take even when armed and started.
    EXPECT_FALSE(recorder->IsTaking());
}

TEST_F(RecorderTest, AFullStoreKeepsWhatItHoldsAndStillEchoes) {
    // Nulled before the old recorder is replaced, so no port calls into it.
    host.recorder = nullptr;
    // With a second argument of 1, the test expects room for kBlockWords / 2 messages.
    recorder = std::make_unique<CMidiInRecorder>(&host, 1);
    recorder->SetDevice(0);
    ASSERT_TRUE(recorder->Open(true));
    StartTake(0, 0);
    const size_t perBlock = CMidiInRecorder::kBlockWords / 2;
    // One message more than the store holds; the extra one is dropped and counted.
    for (size_t i = 0; i <= perBlock; ++i) ASSERT_TRUE(input->Deliver(Msg(0xB0, 1, static_cast<uint8_t>(i % 128)), 0));
    EXPECT_EQ(recorder->GetStoredCount(), perBlock);
    EXPECT_EQ(recorder->GetDroppedCount(), 1u);
    // Every message is echoed, the dropped one as well.
    EXPECT_EQ(out0->Take().size(), perBlock + 1);
    ASSERT_TRUE(Stop(480));
    EXPECT_EQ(Events(song, 1).size(), perBlock);
}

TEST_F(RecorderTest, InputOnItsOwnThreadNeverRacesTheStops) {
    std::atomic<bool> done{false};
    std::atomic<int> delivered{0};
    // Delivers note pairs with keys 48 to 71 while takes start and stop, and counts only note-ons
    // that were accepted.
    std::thread keyboard([&] {
        uint32_t ms = 0;
        while (!done.load()) {
            const uint8_t key = static_cast<uint8_t>(48 + ms % 24);
            if (input->Deliver(Msg(0x90, key, 100), ms)) delivered.fetch_add(1);
            input->Deliver(Msg(0x80, key, 0), ms + 1);
            // Stamps wrap at 4000 ms, inside the 1920-tick span at 120 BPM.
            ms = (ms + 2) % 4000;
        }
    });
    int merged = 0;
    for (int i = 0; i < 200; ++i) {
        StartTake(i % 2, 0);
        // Let the keyboard reach the take (most of the time).
        const int before = delivered.load();
        // Waits, for at most 100000 yields, until the keyboard gets a note into this take.
        for (int spin = 0; spin < 100000 && delivered.load() == before; ++spin) std::this_thread::yield();
        if (Stop(1920)) ++merged;
        // Every 50 rounds the input is closed and reopened while the keyboard keeps delivering.
        if (i % 50 == 0) {
            recorder->Open(false);
            ASSERT_TRUE(recorder->Open(true));
        }
    }
    done = true;
    keyboard.join();
    EXPECT_GT(delivered.load(), 0);
    // Every take that changed the song is one step.
    EXPECT_EQ(song.GetNoteList(1)->GetUndoList()->GetCount() + song.GetNoteList(2)->GetUndoList()->GetCount(),
              static_cast<size_t>(merged));
    for (int t = 1; t <= 2; ++t) {
        for (const Heard& h : HeardNotes(song, t)) {
            EXPECT_GE(h.key, 48);
            EXPECT_LT(h.key, 72);
            // A note whose off arrived right behind its on still lasts at least one tick.
            EXPECT_GE(h.length, 1u);
        }
    }
}

TEST_F(RecorderTest, TheRecorderCanGoWhileItsInputIsOpen) {
    StartTake(0, 0);
    // Destroying the recorder during a take closes its input, and later deliveries are refused.
    recorder.reset();
    host.recorder = nullptr;
    EXPECT_FALSE(input->IsOpen());
    EXPECT_FALSE(input->Deliver(Msg(0x90, 60, 100), 0));
}
