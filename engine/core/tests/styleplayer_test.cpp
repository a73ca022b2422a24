#include "engine/core/styleplayer.h"

#include "engine/core/tests/stylefixture.h"

#include "platform/midi/midicapture.h"
#include "engine/core/midioutport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

using namespace stylefix;

namespace {

constexpr int kTpq = 96;
constexpr int kBar = 384;  // 4/4

// Probe (style 1, no minor sections), 96 ticks per quarter, 4/4, 100 BPM:
//   IntroA  1 bar: C1 B4 (71) over the bar's first beat, bass C2 for the bar
//   MainA   2 bars: C1 C E G B in quarters, then D and A in halves; drums D2
//           kick and snare on 1 and 3; bass C2 then G2 for a bar each; D1 one
//           hit at 96
//   FillAA  a section whose track does not read
//   MainB   1 bar with the cymbal flag: C1 C5 for the bar, bass C3 for half
//   Setup   programs, bank, pan and style volumes (C1 100, bass 80)
// Probe Minor (style 2, minor sections), 4/4:
//   MainA   C1 E4, bass C2, hi-hat 42, each from 0
//   MainAm  C1 Eb4, bass C2, open hi-hat 46
//   MainB   C1 G4 (no minor variant)
Bytes BadImage() {
    Bytes image = Image(kTpq, 4, 2, kBar, {});
    image[11] = 2;  // two tracks: the second does not read (a data byte with no status)
    image.insert(image.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 7, 0x00, 0x40, 0x40, 0x00, 0xFF, 0x2F, 0x00});
    return image;
}

Bytes SetupImage() {
    Trk c1, bass;
    c1.Cc(0, 11, 0, 0).Program(0, 11, 5).Cc(0, 11, 7, 100);
    bass.Program(0, 10, 33).Cc(0, 10, 7, 80).Cc(0, 10, 10, 40);
    return Image(kTpq, 4, 2, kBar, {c1, bass});
}

Bytes ProbeFile() {
    Trk introC1, introBass;
    introC1.Note(0, 96, 11, 71);
    introBass.Note(0, kBar, 10, 36);
    const Bytes intro = Image(kTpq, 4, 2, kBar, {introC1, introBass}, 600000);

    Trk c1, d2, bass, d1;
    c1.Note(0, 96, 11, 60).Note(96, 96, 11, 64).Note(192, 96, 11, 67).Note(288, 96, 11, 71);
    c1.Note(384, 192, 11, 62).Note(576, 192, 11, 69);
    d2.Note(0, 24, 9, 36).Note(192, 24, 9, 38).Note(384, 24, 9, 36).Note(576, 24, 9, 38);
    bass.Note(0, kBar, 10, 36).Note(kBar, kBar, 10, 43);
    d1.Note(96, 24, 8, 70);
    const Bytes mainA = Image(kTpq, 4, 2, 2 * kBar, {c1, d2, bass, d1}, 600000);

    Trk bC1, bBass;
    bC1.Note(0, kBar, 11, 72);
    bBass.Note(0, 192, 10, 48);
    const Bytes mainB = Image(kTpq, 4, 2, kBar, {bC1, bBass}, 600000);

    Trk mC1, mBass, mHat, nC1, nBass, nHat, oC1;
    mC1.Note(0, kBar, 11, 64);
    mBass.Note(0, kBar, 10, 36);
    mHat.Note(0, 24, 9, 42);
    nC1.Note(0, kBar, 11, 63);
    nBass.Note(0, kBar, 10, 36);
    nHat.Note(0, 24, 9, 46);
    oC1.Note(0, kBar, 11, 67);

    return File({
        Style("Probe", 0, {{0, intro}, {1, mainA}, {2, BadImage()}, {6, mainB}, {20, SetupImage()}}, {{6, 1}}),
        Style("Probe Minor", 1,
              {{1, Image(kTpq, 4, 2, kBar, {mC1, mBass, mHat})},
               {11, Image(kTpq, 4, 2, kBar, {nC1, nBass, nHat})},
               {6, Image(kTpq, 4, 2, kBar, {oC1})},
               {20, SetupImage()}}),
    });
}

Msg M(int status, int data1, int data2) {
    return Msg{static_cast<uint8_t>(status), static_cast<uint8_t>(data1), static_cast<uint8_t>(data2)};
}

std::vector<std::pair<int, int>> NoteOns(const std::vector<Msg>& messages) {
    std::vector<std::pair<int, int>> out;
    for (const Msg& m : messages)
        if ((m.status & 0xF0) == 0x90 && m.data2 > 0) out.emplace_back(m.status, m.data1);
    return out;
}

using On = std::vector<std::pair<int, int>>;

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        qk::Message message;
        ASSERT_TRUE(players.LoadBytes(ProbeFile(), message)) << message;
    }
    // Applies a state and forgets what that sent.
    void Apply(const AccompState& s) {
        players.Apply(s);
        out.Take();
    }
    // Every note sent so far (and from now on) is turned off in the end.
    void ExpectNothingHangs() {
        players.StopNotes();
        NoteBalance balance;
        for (const Msg& m : all) balance.Update(m.status, m.data1, m.data2);
        for (const Msg& m : out.messages) balance.Update(m.status, m.data1, m.data2);
        EXPECT_EQ(balance.Hanging(), 0);
        EXPECT_EQ(balance.UnmatchedOffs(), 0);
    }
    std::vector<Msg> Take() {
        auto m = out.Take();
        all.insert(all.end(), m.begin(), m.end());
        return m;
    }

    RecordingOutput out;
    CStylePlayers players{&out};
    std::vector<Msg> all;
};

}  // namespace

TEST_F(PlayerTest, NotesMoveToTheChordAndDrumsStayPut) {
    Apply(State(2, 8, 1, 1));  // D7, MainA
    players.Step(1);
    // C1 C4 -> D4, the kick stays 36, the bass C2 -> D2.
    EXPECT_EQ(Take(), (std::vector<Msg>{M(0x9B, 62, 100), M(0x99, 36, 100), M(0x9A, 38, 100)}));
    players.Step(96);
    // At 24 the kick ends; at 96 C1 moves on to E4 -> F#4, and D1's hit (channel
    // 8, a drum part) is not transposed. Tracks are played in order.
    EXPECT_EQ(Take(), (std::vector<Msg>{M(0x8B, 62, 0), M(0x9B, 66, 100), M(0x89, 36, 0), M(0x98, 70, 100)}));
    EXPECT_EQ(players.Main().Position(), 97);
    ExpectNothingHangs();
}

TEST_F(PlayerTest, ChordChangesTurnOffWhatSoundedAndSoundTheHeldNotesAgain) {
    Apply(State(0, 0, 1, 1));
    players.Step(1);
    EXPECT_EQ(NoteOns(Take()), (On{{0x9B, 60}, {0x99, 36}, {0x9A, 36}}));
    players.Apply(State(7, 0, 1, 1));  // G: from F# on everything sounds an octave lower
    EXPECT_EQ(Take(), (std::vector<Msg>{M(0x8B, 60, 0), M(0x89, 36, 0), M(0x8A, 36, 0),
                                        M(0x9B, 55, 100), M(0x9A, 31, 100)}));
    ExpectNothingHangs();
}

TEST_F(PlayerTest, RootFSharpSoundsAnOctaveBelowRootF) {
    Apply(State(5, 0, 1, 1));
    players.Step(1);
    EXPECT_EQ(NoteOns(Take()), (On{{0x9B, 65}, {0x99, 36}, {0x9A, 41}}));
    players.Apply(State(6, 0, 1, 1));
    EXPECT_EQ(NoteOns(Take()), (On{{0x9B, 54}, {0x9A, 30}}));
    ExpectNothingHangs();
}

TEST_F(PlayerTest, APendingSectionWaitsForTheBarLine) {
    Apply(State(0, 0, 1, 1));
    players.Step(100);
    Take();
    players.Apply(State(0, 0, 6, 1));  // MainB, in the middle of the bar
    // The held notes of MainA sound again (drums excepted), MainA plays on.
    EXPECT_EQ(NoteOns(Take()), (On{{0x9B, 64}, {0x9A, 36}}));
    EXPECT_EQ(players.Main().Section(), 1);
    EXPECT_EQ(players.Main().PendingSection(), 6);
    players.Step(kBar - 100 - 1);
    // MainA goes on to the bar line: G4, the snare and B4.
    EXPECT_EQ(NoteOns(Take()), (On{{0x9B, 67}, {0x9B, 71}, {0x99, 38}}));
    EXPECT_EQ(players.Main().Section(), 1);
    players.Step(1);  // reaches the bar line
    EXPECT_EQ(players.Main().Section(), 6);
    EXPECT_EQ(players.Main().Position(), 0);
    players.Step(1);
    EXPECT_EQ(NoteOns(Take()), (On{{0x9B, 72}, {0x9A, 48}}));

    // On a bar line the change is at once: MainB has just looped.
    players.Step(kBar - 1);
    EXPECT_EQ(players.Main().Position(), 0);
    players.Apply(State(0, 0, 1, 1));
    EXPECT_EQ(players.Main().Section(), 1);
    ExpectNothingHangs();
}

TEST_F(PlayerTest, TheCymbalFlagStrikesACrashWhereTheSectionRepeats) {
    Apply(State(0, 0, 6, 1));
    players.Step(kBar - 1);
    EXPECT_EQ(std::count(out.messages.begin(), out.messages.end(), M(0x99, 49, 75)), 0);
    players.Step(1);
    const auto m = Take();
    const auto crash = std::find(m.begin(), m.end(), M(0x99, 49, 75));
    ASSERT_NE(crash, m.end());
    ASSERT_NE(crash + 1, m.end());
    EXPECT_EQ(crash[1], M(0x99, 49, 0));
    // MainA has no cymbal flag.
    players.Apply(State(0, 0, 1, 1));
    players.Step(2 * kBar);
    EXPECT_EQ(std::count(out.messages.begin(), out.messages.end(), M(0x99, 49, 75)), 0);
    ExpectNothingHangs();
}

TEST_F(PlayerTest, AMinorChordOfAStyleWithoutMinorSectionsPlaysTheMajorSectionOnItsMinorRow) {
    Apply(State(0, 21, 1, 1));  // Cm on Probe
    EXPECT_EQ(players.SoundingPlayer(), 0);
    players.Step(97);
    // C stays, E becomes Eb.
    const auto ons = NoteOns(Take());
    EXPECT_EQ(ons, (On{{0x9B, 60}, {0x9B, 63}, {0x99, 36}, {0x9A, 36}, {0x98, 70}}));
    ExpectNothingHangs();
}

TEST_F(PlayerTest, MinorSectionsSoundThroughTheSecondaryPlayerAndTheirNotesEndWhenTheChordTurns) {
    ASSERT_NE(players.Secondary(), nullptr);
    Apply(State(0, 21, 1, 2));  // Cm on Probe Minor: MainAm
    EXPECT_EQ(players.SoundingPlayer(), 1);
    EXPECT_EQ(players.Secondary()->Section(), 11);
    EXPECT_EQ(players.Main().Section(), 1);
    players.Step(1);
    EXPECT_EQ(NoteOns(Take()), (On{{0x9B, 63}, {0x9A, 36}, {0x99, 46}}));
    EXPECT_EQ(players.Main().SoundingNotes(), 0);
    EXPECT_EQ(players.Main().HeldNotes(), 3);  // the main player keeps time silently

    // C major: the secondary player's notes end although it no longer sounds,
    // and the main player sounds what it holds (drums excepted).
    players.Apply(State(0, 0, 1, 2));
    EXPECT_EQ(players.SoundingPlayer(), 0);
    EXPECT_EQ(Take(), (std::vector<Msg>{M(0x8B, 63, 0), M(0x8A, 36, 0), M(0x89, 46, 0), M(0x9B, 64, 100),
                                        M(0x9A, 36, 100)}));
    // MainB has no minor variant: a minor chord stays on the main player.
    players.Apply(State(0, 21, 6, 2));
    EXPECT_EQ(players.SoundingPlayer(), 0);
    ExpectNothingHangs();
}

TEST_F(PlayerTest, IntrosMoveByTheRootOrReadRowEleven) {
    Apply(State(0, 8, 0, 1));  // C7 in IntroA: B4 stays
    players.Step(1);
    EXPECT_EQ(NoteOns(Take()), (On{{0x9B, 71}, {0x9A, 36}}));
    players.Apply(State(0, 14, 0, 1));  // C7b9: B4 up 3
    EXPECT_EQ(NoteOns(Take()), (On{{0x9B, 74}, {0x9A, 36}}));
    ExpectNothingHangs();
}

TEST_F(PlayerTest, PartsSwitchedOffOrMutedFallSilentAndTheirNotesEnd) {
    Apply(State(0, 0, 1, 1));
    players.Step(1);
    Take();
    AccompState noBass = State(0, 0, 1, 1);
    noBass[AccompState::kFirstPart + qk::accomp::kBass] = 0x80;  // -128: off
    players.Apply(noBass);
    EXPECT_EQ(Take(), (std::vector<Msg>{M(0x8A, 36, 0)}));
    players.Step(2 * kBar);
    for (const auto& [status, pitch] : NoteOns(Take())) EXPECT_NE(status, 0x9A);

    // Mute numbers: 4 is C1, 11 the bass; the previous mute comes back.
    EXPECT_FALSE(players.SetPartMute(4, true));
    EXPECT_TRUE(players.SetPartMute(4, true));
    players.Step(2 * kBar);
    for (const auto& [status, pitch] : NoteOns(Take())) {
        EXPECT_NE(status, 0x9B);
        EXPECT_NE(status, 0x9A);
    }
    EXPECT_TRUE(players.SetPartMute(4, false));
    EXPECT_FALSE(players.SetPartMute(3, true));
    EXPECT_FALSE(players.SetPartMute(12, true));
    EXPECT_FALSE(players.Main().PartMuted(7));
    players.Step(2 * kBar);
    bool c1 = false;
    for (const auto& [status, pitch] : NoteOns(Take())) c1 |= status == 0x9B;
    EXPECT_TRUE(c1);
    ExpectNothingHangs();
}

TEST_F(PlayerTest, MutingAPartTurnsItsSoundingNotesOff) {
    Apply(State(0, 0, 1, 1));
    players.Step(1);
    Take();
    EXPECT_FALSE(players.SetPartMute(11, true));  // the bass
    EXPECT_EQ(Take(), (std::vector<Msg>{M(0x8A, 36, 0)}));
    ExpectNothingHangs();
}

TEST_F(PlayerTest, VolumesAreStyleTimesPartTimesMaster) {
    players.PrepareStyle(1);
    // The setup's programs and controllers go out; its controller 7 sets the
    // style volume and goes out scaled (master unknown counts as 127).
    const auto setup = Take();
    EXPECT_NE(std::find(setup.begin(), setup.end(), M(0xCB, 5, 0)), setup.end());
    EXPECT_NE(std::find(setup.begin(), setup.end(), M(0xCA, 33, 0)), setup.end());
    EXPECT_NE(std::find(setup.begin(), setup.end(), M(0xBA, 10, 40)), setup.end());
    EXPECT_NE(std::find(setup.begin(), setup.end(), M(0xBB, 7, 100 * 127 * 127 / 16384)), setup.end());
    EXPECT_NE(std::find(setup.begin(), setup.end(), M(0xBA, 7, 80 * 127 * 127 / 16384)), setup.end());
    EXPECT_EQ(players.StyleVolume(qk::accomp::kC1), 100);

    AccompState s = State(0, 0, 1, 1);
    s[AccompState::kMaster] = 100;
    s[AccompState::kFirstVolume + qk::accomp::kC1] = 64;
    players.Apply(s);
    std::vector<Msg> volumes;
    for (const Msg& m : Take())
        if ((m.status & 0xF0) == 0xB0 && m.data1 == 7) volumes.push_back(m);
    // A new master volume sends all eight parts: C1 C2 C3 C4 C5 D1 D2 B.
    EXPECT_EQ(volumes, (std::vector<Msg>{M(0xBB, 7, 100 * 64 * 100 / 16384), M(0xBC, 7, 98), M(0xBD, 7, 98),
                                         M(0xBE, 7, 98), M(0xBF, 7, 98), M(0xB8, 7, 98), M(0xB9, 7, 98),
                                         M(0xBA, 7, 80 * 127 * 100 / 16384)}));
    // One part volume changes: that part only.
    s[AccompState::kFirstVolume + qk::accomp::kC2] = 50;
    players.Apply(s);
    EXPECT_EQ(Take(), (std::vector<Msg>{M(0xBC, 7, 127 * 50 * 100 / 16384)}));
    players.Apply(s);
    EXPECT_TRUE(Take().empty());
    // Playback start forgets the master: the next apply sends everything again.
    players.ResetAppliedState();
    players.Apply(s);
    int count = 0;
    for (const Msg& m : Take()) count += (m.status & 0xF0) == 0xB0 && m.data1 == 7;
    EXPECT_EQ(count, 8);
}

TEST_F(PlayerTest, ABadSectionImageSilencesOnlyItsSection) {
    Apply(State(0, 0, 2, 1));  // FillAA does not read
    EXPECT_FALSE(players.Main().HasSection());
    players.Step(4 * kBar);
    EXPECT_TRUE(NoteOns(Take()).empty());
    players.Apply(State(0, 0, 1, 1));
    EXPECT_TRUE(players.Main().HasSection());
    players.Step(1);
    EXPECT_EQ(NoteOns(Take()).size(), 3u);
    ExpectNothingHangs();
}

TEST_F(PlayerTest, StyleZeroPlaysNothingAndSwitchingToItSilencesAtOnce) {
    Apply(State(0, 0, 1, 1));
    players.Step(100);
    Take();
    EXPECT_GT(players.Main().SoundingNotes(), 0);
    players.Apply(State(0, 0, 1, 0));
    EXPECT_EQ(players.Main().SoundingNotes(), 0);
    EXPECT_FALSE(players.Main().HasSection());
    players.Step(4 * kBar);
    EXPECT_TRUE(NoteOns(Take()).empty());
    ExpectNothingHangs();
}

TEST_F(PlayerTest, SectionsLoopInWholeBarsCountingALastBitOfASixteenthOrMore) {
    struct Case {
        int beats, exponent;
        int64_t end;
        int32_t bar, length;
    };
    const Case cases[] = {
        {4, 2, kBar + 23, kBar, kBar},          // past the bar line by less than a sixteenth
        {4, 2, kBar + 24, kBar, 2 * kBar},      // by a sixteenth
        {4, 2, 2 * kBar, kBar, 2 * kBar},
        {3, 2, 288 * 3 + 30, 288, 4 * 288},     // 3/4
        {4, 2, 10, kBar, kBar},                 // shorter than a bar: one bar
        {4, 2, 0, kBar, kBar},                  // empty: one bar, never a loop of 0
    };
    for (const Case& c : cases) {
        Trk t;
        if (c.end > 0) t.Note(0, c.end, 11, 60);
        ASSERT_TRUE(players.InstallSection(Image(kTpq, c.beats, c.exponent, c.end, {t}), 3)) << c.end;
        EXPECT_EQ(players.Main().BarLength(), c.bar) << c.end;
        EXPECT_EQ(players.Main().SectionLength(), c.length) << c.end;
    }
}

TEST_F(PlayerTest, APreviewSectionPlaysFromItsSlotAndCanBeSentAtOnce) {
    Trk t;
    t.Program(0, 11, 7).Cc(0, 11, 7, 99).Note(0, 96, 11, 60).Note(96, 96, 10, 36);
    const Bytes image = Image(kTpq, 4, 2, kBar, {t});
    ASSERT_TRUE(players.InstallSection(image, 3));
    EXPECT_FALSE(players.StyleMode());
    EXPECT_EQ(players.Main().Section(), 3);
    EXPECT_EQ(players.Main().Style(), 0);
    players.Step(97);
    EXPECT_EQ(Take(), (std::vector<Msg>{M(0xCB, 7, 0), M(0x9B, 60, 100), M(0x8B, 60, 0), M(0x9A, 36, 100)}));
    // The part map folds the notes: 0x80 folds every root.
    players.FillPartMap(3, 0x80);
    players.Main().RestartSection();
    players.Step(1);
    EXPECT_EQ(NoteOns(Take()), (On{{0x9B, 48}}));
    players.FillPartMap(3, 0x87);

    // Sending a section routes every channel message but controller 7 at once.
    ASSERT_TRUE(players.SendSection(image, 4));
    // (The note still sounding from the slot before ends first.)
    EXPECT_EQ(Take(), (std::vector<Msg>{M(0x8B, 48, 0), M(0xCB, 7, 0), M(0x9B, 60, 100), M(0x8B, 60, 0),
                                        M(0x9A, 36, 100), M(0x8A, 36, 0)}));

    EXPECT_FALSE(players.InstallSection(image, 21));
    EXPECT_FALSE(players.InstallSection(Bytes(image.begin(), image.begin() + 20), 3));
    EXPECT_FALSE(players.InstallSection(BadImage(), 3));
    ExpectNothingHangs();
}

TEST_F(PlayerTest, SendingASectionRoutesTheChannelMessagesOfEveryTrackTheFirstIncluded) {
    Trk first, second;
    first.Meter(0, 4, 2).Program(0, 12, 9).Cc(0, 12, 7, 90).End(kBar);
    second.Program(0, 10, 33).Note(0, 96, 10, 36).End(kBar);
    Bytes image{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, kTpq};
    for (const Trk& t : {first, second}) {
        const Bytes chunk = t.Chunk();
        image.insert(image.end(), chunk.begin(), chunk.end());
    }
    ASSERT_TRUE(players.SendSection(image, 2));
    EXPECT_EQ(Take(), (std::vector<Msg>{M(0xCC, 9, 0), M(0xCA, 33, 0), M(0x9A, 36, 100), M(0x8A, 36, 0)}));
    // Not a format-1 file: nothing is sent.
    Bytes format0 = image;
    format0[9] = 0;
    EXPECT_FALSE(players.SendSection(format0, 2));
    EXPECT_TRUE(Take().empty());
}

TEST_F(PlayerTest, LoadingIsRefusedWhilePlayingAndAFailedLoadKeepsTheStyles) {
    players.SetPlaying(true);
    qk::Message message;
    EXPECT_FALSE(players.LoadBytes(ProbeFile(), message));
    EXPECT_TRUE(message.Is(engine_msg::kStyleFileWhilePlaying)) << message;
    Trk t;
    t.Note(0, 96, 11, 60);
    EXPECT_FALSE(players.InstallSection(Image(kTpq, 4, 2, kBar, {t}), 1));
    EXPECT_FALSE(players.SendSection(Image(kTpq, 4, 2, kBar, {t}), 1));
    EXPECT_TRUE(players.StyleMode());
    players.SetPlaying(false);

    Bytes bad = ProbeFile();
    bad[0] = 'X';
    EXPECT_FALSE(players.LoadBytes(bad, message));
    EXPECT_EQ(message.English(), "Error Style data file");
    EXPECT_EQ(players.StyleCount(), 2);
    EXPECT_FALSE(players.Load("/nonexistent/StyleRes.dat", message));
    EXPECT_EQ(message.English(), "Can't find the /nonexistent/StyleRes.dat file!");
    EXPECT_EQ(players.StyleCount(), 2);
    EXPECT_STREQ(players.StyleName(1), "Probe");
}

TEST(StylePlayers, TheSecondaryPlayerComesWithTheFirstLoad) {
    RecordingOutput out;
    CStylePlayers players(&out);
    EXPECT_EQ(players.Secondary(), nullptr);
    EXPECT_EQ(players.StyleCount(), 0);
    EXPECT_STREQ(players.StyleName(1), "None");
    players.Apply(State(0, 21, 1, 1));  // nothing loaded: nothing plays
    players.Step(1000);
    EXPECT_TRUE(out.NoteOns().empty());
    EXPECT_FALSE(players.SetPartMute(4, true));
    qk::Message message;
    ASSERT_TRUE(players.LoadBytes(ProbeFile(), message));
    ASSERT_NE(players.Secondary(), nullptr);
    EXPECT_TRUE(players.Secondary()->PartMuted(0));  // takes the main player's mutes
    EXPECT_TRUE(players.SetPartMute(4, false));
}

TEST_F(PlayerTest, Queries) {
    EXPECT_STREQ(players.StyleName(0), "None");
    EXPECT_STREQ(players.StyleName(1), "Probe");
    EXPECT_STREQ(players.StyleName(2), "Probe Minor");
    EXPECT_STREQ(players.StyleName(3), "None");
    EXPECT_STREQ(players.SectionName(1, 1), "MainA");
    EXPECT_STREQ(players.SectionName(1, 10), "IntroAm");
    EXPECT_STREQ(players.SectionName(1, 20), "Setup");
    EXPECT_EQ(players.SectionName(1, 21), nullptr);
    EXPECT_EQ(players.SectionName(1, -1), nullptr);
    EXPECT_EQ(players.SectionName(0, 0), nullptr);
    EXPECT_EQ(players.SectionNumber(1), 10);  // 21 entries less "Setup", halved
    EXPECT_EQ(players.SectionNumber(0), 0);
    EXPECT_EQ(players.SectionNumber(3), 0);
    EXPECT_EQ(players.Tempo(1), 100);  // from MainA's first tempo
    EXPECT_EQ(players.Tempo(2), 120);
    EXPECT_EQ(players.Tempo(0), 120);
    EXPECT_EQ(players.Tempo(201), 120);
    EXPECT_EQ(players.StyleNumber(), 3);
    EXPECT_EQ(players.StyleTrackFlag(1, 1), (1u << 8) | (1u << 9) | (1u << 10) | (1u << 11));
    EXPECT_EQ(players.StyleTrackFlag(1, 0), (1u << 10) | (1u << 11));
    EXPECT_EQ(players.StyleTrackFlag(1, 3), 0u);   // the empty default
    EXPECT_EQ(players.StyleTrackFlag(1, 20), 0u);  // the setup has no notes
    EXPECT_EQ(players.StyleTrackFlag(0, 1), 0u);
    EXPECT_EQ(players.StyleTrackFlag(9, 1), 0u);
}

// A name handed out stays readable while the styles are loaded again (the
// user interface may still draw it); the loads that fail keep it too.
TEST_F(PlayerTest, NamesHandedOutOutliveTheNextLoad) {
    const char* style = players.StyleName(2);
    const char* section = players.SectionName(1, 10);
    ASSERT_STREQ(style, "Probe Minor");
    qk::Message message;
    ASSERT_TRUE(players.LoadBytes(ProbeFile(), message));
    EXPECT_STREQ(style, "Probe Minor");
    EXPECT_STREQ(section, "IntroAm");
    Bytes bad = ProbeFile();
    bad[0] = 'X';
    EXPECT_FALSE(players.LoadBytes(bad, message));
    EXPECT_STREQ(style, "Probe Minor");
    // The names of the styles now in force are asked again after a load.
    EXPECT_STREQ(players.StyleName(2), "Probe Minor");
}

TEST_F(PlayerTest, SetChordDataSelectsOnBothPlayersAndAnswersTheMinorFlag) {
    EXPECT_EQ(players.SetChordData(State(0, 0, 1, 2)), 1);
    EXPECT_EQ(players.Secondary()->Section(), 11);
    EXPECT_EQ(players.Main().Section(), 1);
    EXPECT_EQ(players.SetChordData(State(0, 0, 6, 1)), 0);
    EXPECT_EQ(players.Secondary()->Section(), 6);
    EXPECT_EQ(players.Main().Style(), 1);
}

TEST_F(PlayerTest, StartingInTheMiddleFindsTheBarTheSectionHasReachedWithoutABurst) {
    FakeSong song(kTpq, 4, 4);
    song.Change(0, State(0, 0, 1, 1));
    // Beat 2 of measure 3: MainA (2 bars) has run 3 bars and a beat, so it
    // stands a beat into its second bar.
    const int32_t tick = 3 * kBar + 96;
    const int64_t clock = players.StartAt(song, tick, true);
    EXPECT_EQ(clock, tick);
    EXPECT_EQ(players.Main().Position(), kBar + 96);
    // Only the notes held at that point sound: C1 D4 and the bass G2.
    EXPECT_EQ(NoteOns(Take()), (On{{0x9B, 62}, {0x9A, 43}}));
    EXPECT_EQ(out.leads, (std::vector<int>{50}));
    players.Step(96);  // up to the third beat of the bar
    EXPECT_TRUE(NoteOns(Take()).empty());
    players.Step(1);
    EXPECT_EQ(NoteOns(Take()), (On{{0x9B, 69}, {0x99, 38}}));
    ExpectNothingHangs();

    // A section that began in measure 2 starts again from its first bar.
    FakeSong changed(kTpq, 4, 4);
    changed.Change(0, State(0, 0, 1, 1));
    changed.Change(2 * kBar, State(0, 0, 6, 1));
    players.StartAt(changed, 3 * kBar, true, false);
    EXPECT_EQ(players.Main().Section(), 6);
    EXPECT_EQ(players.Main().Position(), 0);
}

TEST_F(PlayerTest, StartingInTheMiddleCountsTheSectionsBarsInTheSongsMeter) {
    // A 3/4 song over MainA (two 4/4 bars, 768 style ticks). In the song's bars
    // of 288 ticks the section holds (768 + 20) / 288 = 2 bars; measure 3 is
    // the fourth with MainA, so the section stands at the start of its second
    // bar of the song's meter: 288, not 384.
    FakeSong song(kTpq, 3, 4);
    song.Change(0, State(0, 0, 1, 1));
    players.StartAt(song, 3 * 288, true, false);
    EXPECT_EQ(players.Main().Position(), 288);
    // In measure 2 (the third) it stands at its start.
    players.StartAt(song, 2 * 288, true, false);
    EXPECT_EQ(players.Main().Position(), 0);
    ExpectNothingHangs();
}

TEST_F(PlayerTest, SongTicksConvertToStyleTicks) {
    FakeSong song(120, 4, 4);
    song.Change(0, State(0, 0, 1, 1));
    players.StartAt(song, 0, true, false);
    for (int i = 0; i < 120; ++i) players.StepSongTicks(1);  // a quarter of the song
    EXPECT_EQ(players.Main().Position(), 96);                // a quarter of the style
    FakeSong fast(48, 4, 4);
    fast.Change(0, State(0, 0, 1, 1));
    players.StartAt(fast, 48, true, false);  // a quarter in
    EXPECT_EQ(players.Main().Position(), 96);
    players.StepSongTicks(24);
    EXPECT_EQ(players.Main().Position(), 144);
}

// A system-exclusive message in a style track goes at once to every output
// port, whatever the routing of the channels; channel messages go to the port
// of their channel index only.
TEST(StylePlayers, SystemExclusiveOfAStyleTrackGoesToEveryPort) {
    qk::midi::TestMidiSystem system;
    qk::midi::CaptureDevice& first = system.AddOutput("first");
    qk::midi::CaptureDevice& second = system.AddOutput("second");
    qk::midi::ScopedMidiSystem scoped(system);
    CMidiOutPort port0(0, nullptr);
    CMidiOutPort port1(1, nullptr);
    ASSERT_TRUE(port0.Open(true));
    ASSERT_TRUE(port1.Open(true));
    first.Clear();
    second.Clear();
    CStylePortOutput::Routing routing{};
    routing[11] = 1;  // C1 plays on the second port
    CStylePortOutput output({&port0, &port1}, routing);
    CStylePlayers players(&output);

    const Bytes gmOn{0x7E, 0x7F, 0x09, 0x01, 0xF7};
    Trk t;
    Bytes sysex{0xF0, static_cast<uint8_t>(gmOn.size())};
    sysex.insert(sysex.end(), gmOn.begin(), gmOn.end());
    t.Raw(0, sysex).Note(0, 96, 11, 60).Note(0, 96, 10, 36);
    ASSERT_TRUE(players.InstallSection(Image(kTpq, 4, 2, kBar, {t}), 1));
    players.Step(1);

    auto bytesOf = [](const std::vector<qk::midi::CapturedEvent>& events) {
        std::vector<Bytes> out;
        for (const auto& e : events) out.push_back(e.bytes);
        return out;
    };
    const Bytes whole{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    EXPECT_EQ(bytesOf(first.Take()), (std::vector<Bytes>{whole, {0x9A, 36, 100}}));
    EXPECT_EQ(bytesOf(second.Take()), (std::vector<Bytes>{whole, {0x9B, 60, 100}}));
    players.StopNotes();
    port0.Open(false);
    port1.Open(false);
}
