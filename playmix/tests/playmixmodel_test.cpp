/*
 * Tests the panel's model against a fake engine. It covers the tables that map mute buttons to
 * melodies and parts and meters to channels. It also covers the melody and part mute states with
 * the images they pick, the Play and Record buttons, playback steps, and the position text and its
 * drawing. Each model call is checked by the state it leaves and by the exact engine calls it
 * makes, in order.
 */
#include "playmix/core/playmixmodel.h"

#include <gtest/gtest.h>

#include "platform/canvas/recordingcanvas.h"
#include "playmix/tests/fakemixengine.h"

using namespace qk::playmix;
using playmixtest::FakeMixEngine;
using Calls = std::vector<std::string>;

namespace {

// A placeholder play data pointer; the fake engine's Position ignores it, so it is never
// dereferenced.
CPlayData* const kPlay = reinterpret_cast<CPlayData*>(0x1000);

class PlayMix : public testing::Test {
protected:
    void SetUp() override {
        // Init makes melody 1 the record track; draining that call lets each test compare only the
        // calls it causes itself.
        model.Init();
        engine.Take();
    }
    FakeMixEngine engine;
    // Declared after the engine, so the engine is built first and outlives the model that refers
    // to it.
    PlayMixModel model{engine};
};

}  // namespace

TEST(PlayMixTables, EveryButtonMutesItsOwnPart) {
    // The bass button sits before the drum buttons; the parts do not follow
    // the button order.
    const std::map<int, int> expected = {{339, 4}, {340, 5}, {341, 6}, {342, 7},
                                         {343, 8}, {344, 11}, {345, 9}, {346, 10}};
    for (const auto& [button, part] : expected) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(PartOfButton(button).has_value());
        EXPECT_EQ(*PartOfButton(button), part);
        EXPECT_FALSE(MelodyOfButton(button).has_value());
    }
    EXPECT_EQ(MelodyOfButton(337), 0);
    EXPECT_EQ(MelodyOfButton(338), 1);
    for (int other : {336, 347, 0, -1, 33344}) {
        EXPECT_FALSE(PartOfButton(other).has_value()) << other;
        EXPECT_FALSE(MelodyOfButton(other).has_value()) << other;
    }
    // Meters and channels.
    const std::map<int, int> channels = {{327, 0}, {328, 1}, {329, 11}, {330, 12}, {331, 13},
                                         {332, 14}, {333, 15}, {334, 8}, {335, 9}, {336, 10}};
    for (const MixChannel& c : kMixChannels) EXPECT_EQ(channels.at(c.meterItem), c.channel) << c.meterItem;
}

TEST_F(PlayMix, StartsWithMelodyOneRecording) {
    // A fresh model and engine are used, since the fixture's SetUp has already drained the Init
    // call.
    FakeMixEngine fresh;
    PlayMixModel m(fresh);
    m.Init();
    EXPECT_EQ(fresh.Take(), Calls{"RecordTrack(0)"});
    EXPECT_EQ(m.Melody(0), MelodyState::Record);
    EXPECT_EQ(m.Melody(1), MelodyState::Play);
    EXPECT_EQ(m.MuteImage(337), kBitmapRecord);
    for (int b = 338; b <= 346; ++b) EXPECT_EQ(m.MuteImage(b), kBitmapPlay) << b;
    EXPECT_FALSE(m.Playing());
    EXPECT_FALSE(m.Recording());
}

TEST_F(PlayMix, MelodyOneCyclesFromRecordThroughPlayAndMuted) {
    // Melody 1 cycles record, play, muted, record. Leaving record unmutes and sets no record track
    // (-1). Going to muted only mutes. Returning to record unmutes and takes the record track
    // again.
    auto change = model.MuteMelody(337);
    EXPECT_EQ(model.Melody(0), MelodyState::Play);
    EXPECT_EQ(change.muteButtons, std::vector<int>{337});
    EXPECT_EQ(engine.Take(), (Calls{"MelodyMute(0,0)", "RecordTrack(-1)"}));

    model.MuteMelody(337);
    EXPECT_EQ(model.Melody(0), MelodyState::Muted);
    EXPECT_EQ(model.MuteImage(337), kBitmapMuted);
    EXPECT_EQ(engine.Take(), (Calls{"MelodyMute(0,1)"})) << "the record track stays";

    model.MuteMelody(337);
    EXPECT_EQ(model.Melody(0), MelodyState::Record);
    EXPECT_EQ(model.MuteImage(337), kBitmapRecord);
    EXPECT_EQ(engine.Take(), (Calls{"MelodyMute(0,0)", "RecordTrack(0)"}));
}

TEST_F(PlayMix, RecordingMelodyTwoPutsMelodyOneBackToPlay) {
    model.MuteMelody(338);  // play -> muted
    engine.Take();
    // Melody 2 taking the record track puts melody 1 back to play, so both buttons are reported
    // for redrawing, melody 2's first.
    const auto change = model.MuteMelody(338);  // muted -> record
    EXPECT_EQ(model.Melody(1), MelodyState::Record);
    EXPECT_EQ(model.Melody(0), MelodyState::Play);
    EXPECT_EQ(change.muteButtons, (std::vector<int>{338, 337}));
    EXPECT_EQ(model.MuteImage(337), kBitmapPlay);
    EXPECT_EQ(engine.Take(), (Calls{"MelodyMute(1,0)", "RecordTrack(1)"}));
}

TEST_F(PlayMix, PartMutesToggleThePartOfTheTable) {
    model.MuteChord(344);
    EXPECT_TRUE(model.PartMuted(11));
    EXPECT_EQ(model.MuteImage(344), kBitmapMuted);
    model.MuteChord(345);
    model.MuteChord(344);
    EXPECT_FALSE(model.PartMuted(11));
    // Each part press sends exactly one engine call, a mute or unmute of the part its button maps
    // to, in press order.
    EXPECT_EQ(engine.Take(), (Calls{"ChordMute(11,1)", "ChordMute(9,1)", "ChordMute(11,0)"}));
    // A button of the wrong kind reports no change and makes no engine call.
    EXPECT_FALSE(model.MuteChord(337).Any()) << "a melody button is not a part";
    EXPECT_FALSE(model.MuteMelody(339).Any());
    EXPECT_TRUE(engine.Take().empty());
}

TEST_F(PlayMix, PlayAndRecordButtons) {
    EXPECT_EQ(model.PlayImage(), kCmdPlay);
    // Arming sends RecordFlag(1) at once, while Play itself only changes its image and sends
    // nothing.
    model.PlayButton(kCmdRecord);
    EXPECT_TRUE(model.Recording());
    EXPECT_EQ(model.RecordImage(), kImageRecordArmed);
    model.PlayButton(kCmdPlay);
    EXPECT_TRUE(model.Playing());
    EXPECT_EQ(model.PlayImage(), kCmdStop);
    EXPECT_EQ(engine.Take(), (Calls{"RecordFlag(1)"}));
    // Stopping with Play disarms recording.
    model.PlayButton(kCmdPlay);
    EXPECT_FALSE(model.Playing());
    EXPECT_FALSE(model.Recording());
    EXPECT_EQ(model.RecordImage(), kCmdRecord);
    EXPECT_EQ(engine.Take(), (Calls{"RecordFlag(0)"}));
    // Other ids do nothing.
    EXPECT_FALSE(model.PlayButton(kCmdStop).Any());
    EXPECT_FALSE(model.PlayButton(kCmdGoStart).Any());
    EXPECT_TRUE(engine.Take().empty());
}

TEST_F(PlayMix, RecordPressDuringATakeChangesNothing) {
    model.PlayButton(kCmdRecord);
    model.PlayButton(kCmdPlay);
    engine.Take();
    // During a take, a second Record press reports no change and leaves the engine untouched.
    const auto change = model.PlayButton(kCmdRecord);
    EXPECT_FALSE(change.Any());
    EXPECT_TRUE(model.Recording());
    EXPECT_EQ(model.RecordImage(), kImageRecordArmed);
    EXPECT_TRUE(engine.Take().empty()) << "the engine is not told anything";
    // While playing without a take, Record arms for the next start.
    model.PlayButton(kCmdPlay);
    model.PlayButton(kCmdPlay);
    engine.Take();
    model.PlayButton(kCmdRecord);
    EXPECT_TRUE(model.Recording());
    EXPECT_EQ(engine.Take(), (Calls{"RecordFlag(1)"}));
}

TEST_F(PlayMix, StopClearsFlagsAndMetersWhenShown) {
    model.PlayButton(kCmdRecord);
    model.PlayButton(kCmdPlay);
    model.Meters()[0].SetVolicity(100);
    engine.Take();
    // The argument says whether the panel is shown. Either way the flags clear, but only a shown
    // panel clears its meters.
    model.Stop(false);
    EXPECT_FALSE(model.Playing());
    EXPECT_FALSE(model.Recording());
    EXPECT_EQ(engine.Take(), (Calls{"RecordFlag(0)"}));
    EXPECT_EQ(model.Meters()[0].Level(), 100) << "a hidden panel keeps its meters";
    model.Stop(true);
    EXPECT_EQ(model.Meters()[0].Level(), 0);
}

TEST_F(PlayMix, OnPlayOnAHiddenPanelOrWithoutPlayDataMakesNoCalls) {
    // The preset level stays unread, which shows that OnPlay returned before touching the engine.
    engine.levels[0] = 90;
    EXPECT_FALSE(model.OnPlay(kPlay, false));
    EXPECT_FALSE(model.OnPlay(nullptr, true));
    EXPECT_EQ(engine.levelReads, 0);
    EXPECT_TRUE(engine.Take().empty());
    EXPECT_EQ(engine.levels[0], 90) << "the level is left for the next step";
}

TEST_F(PlayMix, OnPlayReadsLevelsOfTheMeterChannelsAndThePosition) {
    // Each shown step reads the ten meter channels once each and the position once; channels no
    // meter follows are not read.
    engine.levels = {{0, 100}, {10, 64}, {9, 127}};
    engine.position = {4, 2, 37};
    ASSERT_TRUE(model.OnPlay(kPlay, true));
    EXPECT_EQ(engine.levelReads, 10);
    EXPECT_EQ(engine.Take(), Calls{"Position"});
    EXPECT_EQ(model.Meters()[0].ShownLevel(), 100);
    EXPECT_EQ(model.Meters()[9].ShownLevel(), 64) << "B shows channel 10";
    EXPECT_EQ(model.Meters()[8].ShownLevel(), 127) << "D2 shows channel 9";
    EXPECT_EQ(model.Meters()[0].Level(), 98);
    // Position {4, 2, 37} is shown with measure and beat one-based: 005:03:037.
    EXPECT_EQ(model.PositionText(), "005:03:037");
}

TEST(PlayMixPosition, Format) {
    // The measure has three digits and the beat two, both one-based, and the tick has three. A
    // measure past 999 simply widens, so 1234 shows as 1235.
    EXPECT_EQ(PlayMixModel::FormatPosition({0, 0, 0}), "001:01:000");
    EXPECT_EQ(PlayMixModel::FormatPosition({998, 11, 479}), "999:12:479");
    EXPECT_EQ(PlayMixModel::FormatPosition({1234, 3, 5}), "1235:04:005");
}

TEST(PlayMixPosition, DrawnGreenOnBlackInTheMiddle) {
    qk::RecordingCanvas canvas;
    PlayMixModel::DrawPosition(canvas, {132, 26}, "003:02:120");
    const auto fills = canvas.OpsOf(qk::OpKind::FillSolidRect);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0]->rect, (qk::Rect{0, 0, 132, 26}));
    EXPECT_EQ(fills[0]->color, qk::kBlack);
    const auto texts = canvas.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text, "003:02:120");
    EXPECT_EQ(texts[0]->color, qk::Rgb(0, 255, 0));
    // The text is centred: x 66 is half of the 132-pixel width.
    EXPECT_EQ(texts[0]->points[0].x, 66);
    EXPECT_EQ(texts[0]->textAlign & qk::TextAlign::HorizontalMask, qk::TextAlign::Center);
    EXPECT_GE(texts[0]->rect.top, 0);
    EXPECT_LE(texts[0]->rect.bottom, 26);
}
