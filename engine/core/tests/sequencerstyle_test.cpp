// The sequencer with the engine's own style players and input recorder.
#include "engine/core/tests/seqtestutil.h"
#include "engine/core/tests/stylefixture.h"

#include <string>
#include <vector>

using namespace seqtest;

namespace {

// A one-bar style at 96 ticks per quarter: a hi-hat (drum part D2, channel
// index 9) on every quarter and a bass note (channel index 10) on the downbeat.
std::vector<uint8_t> ProbeStyleFile() {
    using stylefix::Trk;
    Trk drums, bass;
    for (int q = 0; q < 4; ++q) drums.Note(q * 96, 48, 9, 42, 90);
    bass.Note(0, 300, 10, 36, 100);
    const auto image = stylefix::Image(96, 4, 2, 384, {drums, bass});
    return stylefix::File({stylefix::Style("Probe", 0, {{1, image}})});
}

struct NoteOn {
    int64_t q;
    int channel;
    int key;
};

std::vector<NoteOn> NoteOns(const std::vector<CapturedEvent>& events, int channel, int64_t offset) {
    std::vector<NoteOn> out;
    for (const auto& e : events)
        if (e.bytes.size() == 3 && e.bytes[0] == (0x90 | channel) && e.bytes[2] > 0)
            out.push_back({e.tick - offset, channel, e.bytes[1]});
    return out;
}

class SequencerStyle : public EngineFixture {
protected:
    void SetUp() override {
        UsePorts(1);
        ASSERT_TRUE(engine.UseOwnStylePlayers());
        qk::Message message;
        ASSERT_TRUE(engine.GetStylePlayers().LoadBytes(ProbeStyleFile(), message)) << message;
    }
};

}  // namespace

TEST_F(SequencerStyle, TheAccompanimentPlaysOnThroughARepeatedPassage) {
    auto song = MakeSong(4);
    CChordPtrArray& chords = *song->GetChordArray();
    chords.SetValueAt(AccompState::kStyle, 0, 1);
    const int roots[4] = {0, 2, 4, 5};
    for (int m = 1; m < 4; ++m) chords.SetValueAt(AccompState::kRoot, m * 480, static_cast<uint8_t>(roots[m]));
    AddMark(*song, 1, 3);
    AddMark(*song, 3, 4);  // played: 0 1 2 1 2 3
    CPlayData* play = engine.CreatePlayData(song.get());
    ASSERT_TRUE(engine.Play(play, true, 1));
    RunToEnd();
    ASSERT_EQ(notifier.EndedCount(), 1u);
    const auto events = Device(0).Events();
    EXPECT_TRUE(NotesPaired(events));

    const int order[6] = {0, 1, 2, 1, 2, 3};
    // A hi-hat on every quarter of the six played measures (the style clock runs
    // at 96 ticks a quarter, so a beat may come a tick or two after the song's).
    const auto hats = NoteOns(events, 9, kOffset);
    ASSERT_EQ(hats.size(), 24u);
    for (size_t i = 0; i < hats.size(); ++i) {
        EXPECT_GE(hats[i].q, static_cast<int64_t>(i) * 120) << i;
        EXPECT_LE(hats[i].q, static_cast<int64_t>(i) * 120 + 2) << i;
        EXPECT_EQ(hats[i].key, 42);
    }
    // The bass on every downbeat, on the root of the chord of the measure played.
    const auto bass = NoteOns(events, 10, kOffset);
    ASSERT_EQ(bass.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_LE(bass[i].q - static_cast<int64_t>(i) * 480, 2) << i;
        EXPECT_EQ(bass[i].key, 36 + roots[order[i]]) << i;
    }
    engine.Play(play, false, 1);
}

TEST_F(SequencerStyle, TheRenderedFileHoldsTheAccompaniment) {
    auto song = MakeSong(2);
    song->GetChordArray()->SetValueAt(AccompState::kStyle, 0, 1);
    song->GetChordArray()->SetValueAt(AccompState::kRoot, 480, 7);
    AddNote(*song, 1, 0, 72, 100);
    CPlayData* play = engine.CreatePlayData(song.get());
    const auto path = std::filesystem::path(QK_TEST_OUTPUT) / ("style-render-" + std::to_string(::getpid()) + ".mid");
    std::string error;
    ASSERT_TRUE(engine.SaveAsMidi(play, path, &error)) << error;
    EXPECT_TRUE(Device(0).Events().empty());
    CMidiFile back;
    ASSERT_EQ(back.OpenMidiFile(path.c_str()), 1);
    std::filesystem::remove(path);
    // Channel index 9 comes back as track 10, channel index 10 as track 11.
    std::vector<int> hats, bass;
    back.GetNoteList(10)->ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) { hats.push_back(n->GetTick()); });
    back.GetNoteList(11)->ForEachVisibleNote(
        [&](const CNoteData* n, const CNoteData*) { bass.push_back(back.NoteToMidiKey(*n)); });
    EXPECT_EQ(hats.size(), 8u);
    EXPECT_EQ(bass, (std::vector<int>{36, 36 + 7 - 12}));  // G folds an octave down
    engine.ReleasePlayData(play);
}

TEST_F(SequencerStyle, ARecordedTakeLandsWhereItWasPlayed) {
    auto& input = system_.AddInput("keys");
    CMidiInRecorder& recorder = engine.GetRecorder();
    recorder.SetDevice(0);
    recorder.SetRecordTrack(1);  // melody 2: song track 2, channel 1
    ASSERT_TRUE(engine.OpenDevices(true));
    recorder.Arm(true);
    auto song = MakeSong(4);
    CPlayData* play = engine.CreatePlayData(song.get());
    ASSERT_TRUE(engine.Play(play, true, 1));
    EXPECT_TRUE(recorder.IsTaking());
    // At 120 beats per minute and 120 ticks a quarter a tick is 500/120 ms; the
    // input's clock starts with the output, a start lead + 1 ticks before tick 0.
    auto ms = [](int tick) { return static_cast<uint32_t>((tick + kOffset) * 500 / 120); };
    EXPECT_TRUE(input.Deliver(0x90 | 60 << 8 | 90 << 16, ms(240)));
    EXPECT_TRUE(input.Deliver(0x80 | 60 << 8, ms(360)));
    AdvanceToQueue(700);
    ASSERT_TRUE(engine.Play(play, false, 1));
    EXPECT_FALSE(recorder.IsTaking());
    std::vector<std::array<int, 3>> notes;
    song->GetNoteList(2)->ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) {
        notes.push_back({n->GetTick(), song->NoteToMidiKey(*n), static_cast<int>(n->length)});
    });
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NEAR(notes[0][0], 240, 1);
    EXPECT_EQ(notes[0][1], 60);
    EXPECT_NEAR(notes[0][2], 120, 1);
    engine.ReleasePlayData(play);
}
