// Rendering a song to a file steps from one tick at which something happens
// to the next; the file must be the same, byte for byte, as the one made by
// stepping every tick. Songs over the built-in styles at several resolutions,
// with chord, section, style, tempo and meter changes, repeats, track events
// and notes that outlast the song.
#include "engine/core/tests/seqtestutil.h"

#include <string>
#include <vector>

using namespace seqtest;

namespace {

struct Case {
    int style;  // 0: no accompaniment
    int ticksPerQuarter;
    bool repeat;
};

// 16 measures (one of them in 3/4) of melody, chords every two beats (some off
// the beat), a section change every four measures and a change of style in
// the middle, two tempo changes, controller events on track 2 and a last note
// that outlasts the song.
std::unique_ptr<CMidiFile> BusySong(const Case& c) {
    const int q = c.ticksPerQuarter;
    auto song = std::make_unique<CMidiFile>();
    song->SetTicksPerQuarter(static_cast<uint16_t>(q));
    CMeasurePtrArray& measures = *song->GetMeasures();
    measures.SetMeasureCount(16);
    measures.SetTimeSignature(10, 3, 4);
    measures.SetTimeSignature(11, 4, 4);
    song->SetTrackByte(2, 1);
    const int32_t end = measures.GetMeasureStartTick(16);
    for (int32_t t = 0, i = 0; t < end; t += q / 2 + (i % 3 == 0 ? q / 4 : 0), ++i)
        AddNote(*song, 1, t, 60 + (i * 5) % 17, static_cast<uint32_t>(q / 2 - 3), 80 + i % 40);
    AddNote(*song, 2, end - q, 43, static_cast<uint32_t>(4 * q), 90);
    for (int i = 0; i < 40; ++i)
        AddEvent(*song, 2, i * q * 3 / 2 + 5, 0xB0, static_cast<uint8_t>(i % 2 == 0 ? 10 : 11), static_cast<uint8_t>(i * 3));
    song->GetTempoList()->SetTempo(4 * 4 * q, 96);
    song->GetTempoList()->SetTempo(7 * 4 * q + q / 3, 140);
    CChordPtrArray& chords = *song->GetChordArray();
    if (c.style > 0) {
        chords.SetValueAt(AccompState::kStyle, 0, static_cast<uint8_t>(c.style));
        chords.SetValueAt(AccompState::kStyle, measures.GetMeasureStartTick(8), static_cast<uint8_t>(c.style % 4 + 1));
    }
    for (int k = 0; k < 30; ++k) {
        const int32_t tick = k * 2 * q + (k % 5 == 3 ? 7 : 0);
        chords.SetValueAt(AccompState::kRoot, tick, static_cast<uint8_t>((k * 5) % 12));
        chords.SetValueAt(AccompState::kType, tick, static_cast<uint8_t>(k % 3 == 0 ? 21 : k % 9));
    }
    for (int m = 0; m < 16; m += 4)
        chords.SetValueAt(AccompState::kSection, measures.GetMeasureStartTick(m), static_cast<uint8_t>(1 + (m / 4) % 4));
    if (c.repeat) {
        AddMark(*song, 2, 3);
        AddMark(*song, 5, 4);
    }
    return song;
}

// Renders the song on an engine of its own (a second export on the same
// engine starts from the style players' state the first one left).
std::vector<uint8_t> Render(const Case& c, bool tickByTick, const char* name) {
    CPlayEngine engine;
    engine.SetAccompaniment(nullptr);
    if (c.style > 0) {
        EXPECT_TRUE(engine.UseOwnStylePlayers());
        qk::Message message;
        EXPECT_TRUE(engine.GetStylePlayers().Load(BuiltInStyles(), message)) << message;
    }
    auto song = BusySong(c);
    return RenderToBytes(engine, *song, tickByTick, name);
}

class RenderStepping : public ::testing::TestWithParam<Case> {};

TEST_P(RenderStepping, TheFileIsTheSameAsFromSteppingEveryTick) {
    const std::vector<uint8_t> everyTick = Render(GetParam(), true, "ticks");
    const std::vector<uint8_t> eventToEvent = Render(GetParam(), false, "events");
    // The song's own notes and events alone make some 2 KB; the accompaniment
    // many times that.
    ASSERT_GT(everyTick.size(), GetParam().style > 0 ? 6000u : 1000u);
    ASSERT_EQ(everyTick.size(), eventToEvent.size());
    for (std::size_t i = 0; i < everyTick.size(); ++i)
        ASSERT_EQ(everyTick[i], eventToEvent[i]) << "first difference at byte " << i;
}

INSTANTIATE_TEST_SUITE_P(BuiltInStyles, RenderStepping,
                         ::testing::Values(Case{1, 120, true}, Case{2, 120, false}, Case{3, 120, true},
                                           Case{4, 120, false}, Case{1, 96, false}, Case{2, 480, true},
                                           Case{3, 192, false}, Case{4, 384, true}, Case{0, 120, true},
                                           Case{0, 480, false}),
                         [](const auto& info) {
                             return "Style" + std::to_string(info.param.style) + "At" +
                                    std::to_string(info.param.ticksPerQuarter) +
                                    (info.param.repeat ? "WithRepeat" : "");
                         });

}  // namespace
