// The track-settings dialog's logic: its rows, voice switches that keep the
// size typed before, sizes checked on every switch and on OK, a third voice
// that only ever touches the second voice's size, and nothing reaching the
// score before OK.
#include <gtest/gtest.h>

#include "platform/canvas/recordingcanvas.h"
#include "printview/core/trackinfo.h"
#include "printview/tests/printtestsong.h"
#include "score/core/printsettings.h"

using orvedal::TrackInfoPresenter;

namespace {

class TrackInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        song = printtest::MakeLongSong(4, 3);
        // Track 2 has three voices.
        scoretest::AddNote(*song, 2, 0, 64, 120, 0, 2);
        score.Create(&screen);
        ASSERT_TRUE(score.LoadMidiFile(song.get()));
        score.SetFontSize(0, 18);
        score.SetFontSize(1, 14);
    }
    qk::RecordingCanvas screen{qk::DeviceInfo{96, 96, 800, 600, false}};
    std::unique_ptr<CMidiFile> song;
    CPrintScore score{1, 0};
};

}  // namespace

TEST_F(TrackInfoTest, RowsOfTracksAndVoices) {
    TrackInfoPresenter p(score, *song);
    EXPECT_EQ(p.TrackRows(), (std::vector<std::string>{"Track-1", "Track-2"}));
    EXPECT_EQ(p.VoiceRows(), (std::vector<std::string>{"Voice-0"}));
    p.SelectTrackRow(1);
    EXPECT_EQ(p.VoiceRows(), (std::vector<std::string>{"Voice-0", "Voice-1", "Voice-2"}));
    p.SelectTrackRow(7);  // no such row: nothing changes
    EXPECT_EQ(p.SelectedTrackRow(), 1);
    // A song with one track lists none; OK still applies the flags.
    auto single = scoretest::MakeSong(120, 4, 4, 4, 1);
    TrackInfoPresenter one(score, *single);
    EXPECT_TRUE(one.TrackRows().empty());
    one.SetShowLyric(false);
    EXPECT_TRUE(one.Accept("18"));
    EXPECT_EQ(score.IsShowLyric(), 0);
}

TEST_F(TrackInfoTest, VoiceSwitchKeepsTheTypedSizeAndRefusesABadOne) {
    TrackInfoPresenter p(score, *song);
    p.SelectTrackRow(1);
    EXPECT_EQ(p.SizeText(), "18");
    ASSERT_TRUE(p.SelectVoice(1, "20"));  // voice 0 takes 20
    EXPECT_EQ(p.SizeText(), "14");
    ASSERT_TRUE(p.SelectVoice(0, "16"));  // voice 1 takes 16
    EXPECT_EQ(p.SizeText(), "20");
    // Sizes that are not 8 to 48 refuse the switch and keep nothing.
    for (const char* bad : {"7", "49", "", "abc", "12x", "-10", "100000", " "}) {
        EXPECT_FALSE(p.SelectVoice(1, bad)) << bad;
        EXPECT_EQ(p.SelectedVoice(), 0) << bad;
        EXPECT_EQ(p.SizeText(), "20") << bad;
    }
    EXPECT_TRUE(p.SelectVoice(1, " 8 "));
    EXPECT_EQ(p.SizeText(), "16");
    // Nothing reached the score yet.
    EXPECT_EQ(score.GetFontSize(0), 18);
    EXPECT_EQ(score.GetFontSize(1), 14);
    ASSERT_TRUE(p.Accept("48"));
    EXPECT_EQ(score.GetFontSize(0), 8);
    EXPECT_EQ(score.GetFontSize(1), 48);
}

TEST_F(TrackInfoTest, AThirdVoiceOnlyTouchesTheSecondVoicesSize) {
    TrackInfoPresenter p(score, *song);
    p.SelectTrackRow(1);
    ASSERT_TRUE(p.SelectVoice(2, "18"));
    EXPECT_EQ(p.SelectedVoice(), 2);
    EXPECT_EQ(p.SizeText(), "14");
    ASSERT_TRUE(p.SelectVoice(0, "30"));
    EXPECT_EQ(p.SizeText(), "18");
    // A voice past the track's voices is held to its last.
    ASSERT_TRUE(p.SelectVoice(9, "18"));
    EXPECT_EQ(p.SelectedVoice(), 2);
    ASSERT_TRUE(p.Accept("30"));
    EXPECT_EQ(score.GetFontSize(0), 18);
    EXPECT_EQ(score.GetFontSize(1), 30);
}

TEST_F(TrackInfoTest, ColoursPerTrackGoToTheScoreOnOkOnly) {
    TrackInfoPresenter p(score, *song);
    p.SetMelodyColour(0x0000FF);
    p.SelectTrackRow(1);
    EXPECT_EQ(p.MelodyColour(), score.GetTrackColor(2));
    p.SetLyricColour(0xFF00FF00);  // the top byte is not a colour
    p.SetShowChords(false);
    EXPECT_EQ(score.GetTrackColor(1), 0u);
    EXPECT_FALSE(p.Accept("4"));
    EXPECT_EQ(score.GetTrackColor(1), 0u);
    EXPECT_EQ(score.IsShowRoot(), 1);
    ASSERT_TRUE(p.Accept("18"));
    EXPECT_EQ(score.GetTrackColor(1), 0x0000FFu);
    EXPECT_EQ(score.GetLyricColor(2), 0x00FF00u);
    EXPECT_EQ(score.IsShowRoot(), 0);
}
