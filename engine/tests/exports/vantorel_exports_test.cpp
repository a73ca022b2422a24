// The engine library as its callers see it: the built libVantorel.so through
// its public header, on test devices, with the settings in memory.
//
// The library keeps one application object for the process, made at the first
// call; the environment below installs the devices and the settings before any
// test calls the library. Tests leave the engine as they found it (stopped,
// metronome off, nothing muted), so that they may run in any order in one
// process.
#include "engine/vantorel.h"

#include "platform/midi/midicapture.h"
#include "model/midifile.h"
#include "platform/ui/settings.h"
#include "model/sysmsg.h"
#include "engine/core/tests/testfiles.h"
#include "engine/tests/testengine.h"
#include "platform/tests/runprogram.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using qk::midi::CapturedEvent;
using qk::midi::CaptureDevice;

namespace {

// Set once by the environment before any test runs, and never freed, since the library may still
// reach the devices after the tests.
qk::midi::TestMidiSystem* gSystem = nullptr;

class EngineEnvironment : public ::testing::Environment {
public:
    // Two outputs, so the routing entry of melody track 2 names the second capture device, as the
    // tests of channel 1 expect.
    void SetUp() override { gSystem = enginetest::InstallTestEngine(2); }
};
// Registering at static initialization makes gtest run SetUp before the first test; the pointer is
// kept only so the registration runs.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

CaptureDevice& Out(int i) { return gSystem->Output(i); }

// Take empties the capture, so each call returns only what was sent since the previous call on
// that device.
std::vector<Bytes> Sent(CaptureDevice& d) {
    std::vector<Bytes> out;
    for (const CapturedEvent& e : d.Take()) out.push_back(e.bytes);
    return out;
}

bool Contains(const std::vector<Bytes>& sent, const Bytes& message) {
    return std::find(sent.begin(), sent.end(), message) != sent.end();
}

// The style library of the application folder, and the devices open.
void LoadStyles() {
    // Opening the ports sends messages of its own; clearing both captures afterwards lets each
    // test see only what its own calls send.
    ASSERT_EQ(ZnLoadStyleData(nullptr), 1);
    Out(0).Clear();
    Out(1).Clear();
}

void AdvanceTo(int64_t tick) {
    // Steps of 10 ticks up to and including `tick`, moving both outputs together so neither runs
    // ahead; AdvanceTo(300) makes 31 steps, 0 to 300.
    for (int64_t t = 0; t <= tick; t += 10) {
        Out(0).AdvanceToTick(t);
        Out(1).AdvanceToTick(t);
    }
}

// A 4/4 song of `measures` measures at 120 ticks per quarter with note 60 on
// track 1 (channel 0) at tick 0.
std::unique_ptr<CMidiFile> Song(int measures) {
    auto song = std::make_unique<CMidiFile>();
    song->GetMeasures()->SetMeasureCount(static_cast<uint32_t>(measures));
    auto note = CNoteData::FromMidiKey(60, 100, 240);
    note->SetTick(0);
    CNoteData* n = song->GetNoteList(1)->InsertNewNote(std::move(note));
    if (n) n->velocity = 100;  // a new note takes the track's velocity
    return song;
}

}  // namespace

TEST(Exports, OnlyTheZnFunctionsLeaveTheLibrary) {
    const std::set<std::string> expected = {
        "ZnGetCodeName",        "ZnGetCodeNumber",     "ZnGetMidiVolume",      "ZnGetSectionName",
        "ZnGetSectionNumber",   "ZnGetStyleName",      "ZnGetStyleNumber",     "ZnGetStyleTrackFlag",
        "ZnGetTempo",           "ZnLoadStyleData",     "ZnMidiDataOut",        "ZnOpenDriver",
        "ZnPlayCreateData",     "ZnPlayDataPlay",      "ZnPlayGetCurrentInfo", "ZnPlayReleaseData",
        "ZnPlaySendSysxData",   "ZnPlaySetBeatTicks",  "ZnPlaySetBeatTicksOn", "ZnPlaySetChordMute",
        "ZnPlaySetCurrentInfo", "ZnPlaySetMelodyMute", "ZnPlaySetRecordTrack", "ZnPlaySetSolo",
        "ZnPlaySetStyleData",   "ZnPlaySetSystemMsg",  "ZnPlaySetTrackDriver", "ZnSaveAsMidi",
        "ZnSendSectData",       "ZnSetChordData",      "ZnSetMidiDriver",      "ZnSetRecordFlag",
        "ZnSetSectData",        "ZnSetStyleData",      "ZnSetStyleFile"};
    // A set hides a duplicated name, so the count checks that the list above was written out in
    // full.
    ASSERT_EQ(expected.size(), 35u);
    const std::set<std::string> exported = qktest::ExportedNames(QK_VANTOREL_LIBRARY);
    EXPECT_EQ(exported, expected) << "plain names, no decoration, nothing else";
}

TEST(Exports, ChordTypes) {
    EXPECT_EQ(ZnGetCodeNumber(), 32);
    EXPECT_STREQ(ZnGetCodeName(0), "M7");
    EXPECT_STREQ(ZnGetCodeName(1), "Maj");
    EXPECT_STREQ(ZnGetCodeName(2), "6");
    ASSERT_NE(ZnGetCodeName(31), nullptr);
    EXPECT_EQ(ZnGetCodeName(32), nullptr);
    EXPECT_EQ(ZnGetCodeName(-1), nullptr);
}

TEST(Exports, StylesComeFromTheStyleFileOfTheApplicationFolder) {
    // Entry 0 is "None" even before any style file is loaded.
    EXPECT_STREQ(ZnGetStyleName(0), "None");
    LoadStyles();
    const int count = ZnGetStyleNumber();
    // The count includes entry 0, so five means at least four real styles.
    ASSERT_GE(count, 5) << "four built-in styles and \"None\"";
    for (int style = 1; style < count; ++style) {
        SCOPED_TRACE(style);
        EXPECT_STRNE(ZnGetStyleName(style), "None");
        EXPECT_GE(ZnGetTempo(style), 40);
        EXPECT_LE(ZnGetTempo(style), 250);
        EXPECT_GT(ZnGetSectionNumber(style), 0);
        ASSERT_NE(ZnGetSectionName(style, 0), nullptr);
        EXPECT_STREQ(ZnGetSectionName(style, 0), "IntroA");
        EXPECT_NE(ZnGetStyleTrackFlag(style, 1), 0u) << "a main section plays notes";
    }
    EXPECT_STREQ(ZnGetStyleName(count), "None");
    EXPECT_EQ(ZnGetTempo(0), 120);
    // A style past the last falls back to the default tempo, just as style 0 does.
    EXPECT_EQ(ZnGetTempo(count + 50), 120);
    EXPECT_EQ(ZnGetSectionName(0, 0), nullptr);
    EXPECT_EQ(ZnGetSectionNumber(count), 0);

    // A file that cannot be loaded leaves the styles in force.
    EXPECT_EQ(ZnSetStyleFile("/no/such/StyleRes.dat"), 0);
    EXPECT_EQ(ZnSetStyleFile(nullptr), 0);
    // Neither failed call changed the style count, which shows that the styles in force were kept.
    EXPECT_EQ(ZnGetStyleNumber(), count);
    // The style file of the settings is loaded from an open file as well.
    const fs::path file = fs::path(QK_VANTOREL_LIBRARY).parent_path() / "StyleRes.dat";
    // The same file that the library's folder holds; ZnLoadStyleData reads it from its start,
    // whatever has been read before.
    std::FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ZnLoadStyleData(f), 1);
    std::fclose(f);
    EXPECT_EQ(ZnGetStyleNumber(), count);
}

TEST(Exports, ChordDataAndPartMutesReachBothPlayers) {
    LoadStyles();
    // The answer is the selected style's minor-sections flag: every built-in
    // style has minor sections; no style selected has none.
    ASSERT_GT(ZnGetStyleNumber(), 1);
    // Starts from the defaults so that only the type and the style differ between calls.
    AccompState state = AccompState::Defaults();
    state[AccompState::kType] = 21;  // minor
    for (int style = 1; style < ZnGetStyleNumber(); ++style) {
        state[AccompState::kStyle] = static_cast<uint8_t>(style);
        EXPECT_EQ(ZnSetChordData(state), 1) << ZnGetStyleName(style);
    }
    state[AccompState::kStyle] = 0;
    // With no style selected there are no minor sections to report.
    EXPECT_EQ(ZnSetChordData(state), 0);

    // The result is the previous mute, so the first call answers 0 and the second, for the same
    // part, answers 1.
    EXPECT_EQ(ZnPlaySetChordMute(4, 1), 0);
    EXPECT_EQ(ZnPlaySetChordMute(4, 1), 1) << "the previous mute";
    EXPECT_EQ(ZnPlaySetChordMute(4, 0), 1);
    // Parts 4 to 11 are the only ones taken, so 3 and 12 both answer 0.
    EXPECT_EQ(ZnPlaySetChordMute(3, 1), 0) << "not a part";
    EXPECT_EQ(ZnPlaySetChordMute(12, 1), 0);
}

TEST(Exports, SectionImagesForPreview) {
    const Bytes image = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96,
                         'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(ZnSetStyleData(nullptr, 0, 0), 0);
    EXPECT_EQ(ZnSetStyleData(image.data(), static_cast<uint32_t>(image.size()), 0), 1);
    // Slot 21 is one past the last slot.
    EXPECT_EQ(ZnSetStyleData(image.data(), static_cast<uint32_t>(image.size()), 21), 0) << "slots 0-20";
    // Only the first 10 bytes of the image, which is too short to be taken.
    EXPECT_EQ(ZnSendSectData(image.data(), 10, 0), 0) << "a cut image";
    const Bytes format0 = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                           'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0x00};
    // Refused just as ZnSetStyleData would refuse it, since ZnSendSectData first does what
    // ZnSetStyleData does.
    EXPECT_EQ(ZnSendSectData(format0.data(), static_cast<uint32_t>(format0.size()), 0), 0);
    ZnSetSectData(0, 0x87);
    ZnSetSectData(99, 0x87);  // no such slot: nothing happens
}

// The test settings leave close-when-inactive off, so the query answers 0 and neither open nor
// close does anything.
TEST(Exports, OpenDriverDoesNothingWhileTheCloseWhenInactiveSettingIsOff) {
    EXPECT_EQ(ZnOpenDriver(0, 1), 0);
    EXPECT_EQ(ZnOpenDriver(1, 0), 0);
    EXPECT_EQ(ZnOpenDriver(0, 0), 0);
}

TEST(Exports, MidiDataOutPlaysMelodyTracksOnTheirPort) {
    LoadStyles();
    // Only tracks 1 and 2 are played; track 3 sends nothing to either port.
    ZnMidiDataOut(3, 0x90, 60, 100);
    EXPECT_TRUE(Sent(Out(0)).empty());
    EXPECT_TRUE(Sent(Out(1)).empty());
    // The channel nibble of the status is replaced by track - 1, so 0xC5 from track 2 goes out as
    // 0xC1.
    ZnMidiDataOut(2, 0xC5, 10, 0);
    EXPECT_EQ(Sent(Out(1)), (std::vector<Bytes>{{0xC1, 10}})) << "track 2: channel 1, entry 1's port";
    EXPECT_TRUE(Sent(Out(0)).empty());
    // 0x9F from track 1 goes out on channel 0 as 0x90.
    ZnMidiDataOut(1, 0x9F, 60, 120);
    EXPECT_EQ(Sent(Out(0)), (std::vector<Bytes>{{0x90, 60, 120}}));
}

TEST(Exports, SysxDataSendsOnlyAutoMessagesThatHoldData) {
    LoadStyles();
    CSystemMsgData table;
    const Bytes gm = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    // Auto-send but with no data, so it is skipped.
    ASSERT_TRUE(table.SetMessage(0, "auto but empty", {}, true));
    // Has data but is not auto-send, so it is skipped too.
    ASSERT_TRUE(table.SetMessage(1, "not auto", {0xF0, 0x01, 0xF7}, false));
    ASSERT_TRUE(table.SetMessage(254, "gm", gm, true));
    ZnPlaySendSysxData(&table, 0);
    EXPECT_EQ(Sent(Out(0)), std::vector<Bytes>{gm});
    EXPECT_EQ(Sent(Out(1)), std::vector<Bytes>{gm});
    // A nonzero division resets every port; the checks below show that no system-exclusive message
    // went with it.
    ZnPlaySendSysxData(nullptr, 120);  // only the reset
    for (int i = 0; i < 2; ++i)
        for (const Bytes& b : Sent(Out(i))) EXPECT_NE(b.front(), 0xF0);
}

TEST(Exports, PlayLocateStopAndSave) {
    LoadStyles();
    enginetest::TempDir dir("zn_test_");
    auto song = Song(2);
    // A null song gets no play data.
    EXPECT_EQ(ZnPlayCreateData(nullptr), nullptr);
    CPlayData* play = ZnPlayCreateData(song.get());
    ASSERT_NE(play, nullptr);

    PlayCurrentInfo info{};
    EXPECT_EQ(ZnPlaySetCurrentInfo(nullptr, &info), 0);
    info.measure = 1;
    ASSERT_EQ(ZnPlaySetCurrentInfo(play, &info), 1);
    // At 4/4 and 120 ticks per quarter a measure holds 4 × 120 = 480 ticks, so measure 1 starts at
    // tick 480.
    EXPECT_EQ(info.tick, 480);
    EXPECT_EQ(info.tempo, 120);
    // Locates back to the start so that playback begins at the note at tick 0.
    info = PlayCurrentInfo{};
    ASSERT_EQ(ZnPlaySetCurrentInfo(play, &info), 1);

    ASSERT_EQ(ZnPlayDataPlay(play, 1, 1), 1);
    const fs::path mid = dir.Path() / "song.mid";
    EXPECT_EQ(ZnSaveAsMidi(play, mid.c_str()), 0) << "no export while playing";
    EXPECT_FALSE(fs::exists(mid));
    CSystemMsgData table;
    // While playing the system-message dialog does nothing and answers 2.
    EXPECT_EQ(ZnPlaySetSystemMsg(&table), 2);

    AdvanceTo(300);
    EXPECT_TRUE(Contains(Sent(Out(0)), Bytes{0x90, 60, 100}));
    // -1 is a value no tempo takes, so the check below can tell whether the field was written.
    info.tempo = -1;
    EXPECT_EQ(ZnPlayGetCurrentInfo(play, &info), 1);
    EXPECT_GT(info.tick, 200);
    // Tick 300 lies before 480, the first tick of measure 1.
    EXPECT_EQ(info.measure, 0);
    EXPECT_EQ(info.tempo, -1) << "while playing the tempo field is left alone";
    EXPECT_EQ(ZnGetMidiVolume(0), 100) << "the level of the note that sounded";
    EXPECT_EQ(ZnGetMidiVolume(0), 0) << "reset by the read";
    // A second start while the song plays is refused.
    EXPECT_EQ(ZnPlayDataPlay(play, 1, 1), 0) << "already playing";

    ASSERT_EQ(ZnPlayDataPlay(play, 0, 1), 1);
    EXPECT_EQ(ZnPlayDataPlay(play, 0, 1), 0) << "not playing any more";
    // Stopped, the call answers 0 and fills in the tempo as well.
    EXPECT_EQ(ZnPlayGetCurrentInfo(play, &info), 0);
    EXPECT_EQ(info.tempo, 120);

    ASSERT_EQ(ZnSaveAsMidi(play, mid.c_str()), 1);
    std::ifstream in(mid, std::ios::binary);
    char head[12] = {};
    in.read(head, sizeof head);
    EXPECT_EQ(std::string(head, 4), "MThd");
    // Bytes 10 and 11 of a Standard MIDI File header hold the track count, high byte first.
    EXPECT_EQ(head[10] * 256 + head[11], 17) << "a conductor and sixteen channel tracks";
    // A path inside a folder that does not exist cannot be written.
    EXPECT_EQ(ZnSaveAsMidi(play, (dir.Path() / "no" / "such.mid").c_str()), 0);

    ZnPlayReleaseData(play);
    // A null play data is ignored.
    ZnPlayReleaseData(nullptr);
}

// A note changed two measures ahead while the song plays is heard as changed
// on this pass: the engine notices the committed edit by itself when the user
// interface polls the position.
TEST(Exports, AnEditAheadOfThePlayPositionIsHeardOnThisPass) {
    LoadStyles();
    auto song = Song(4);
    auto note = CNoteData::FromMidiKey(64, 100, 100);
    // Two 480-tick measures after the start, well ahead of tick 300, where the edit is made.
    note->SetTick(960);
    CNoteData* ahead = song->GetNoteList(1)->InsertNewNote(std::move(note));
    ASSERT_NE(ahead, nullptr);
    ahead->velocity = 100;
    CPlayData* play = ZnPlayCreateData(song.get());
    ASSERT_EQ(ZnPlayDataPlay(play, 1, 1), 1);
    AdvanceTo(300);
    // Keeps what the first 300 ticks sent, since Sent empties the capture.
    std::vector<Bytes> sent = Sent(Out(0));

    CNoteList* list = song->GetNoteList(1);
    ASSERT_TRUE(list->DeleteNote(ahead, true));
    auto changed = CNoteData::FromMidiKey(67, 100, 100);
    changed->SetTick(960);
    ASSERT_TRUE(list->InsertNote(changed, true));
    PlayCurrentInfo info{};
    // The poll through which the engine notices the committed edit before playback reaches tick
    // 960.
    EXPECT_EQ(ZnPlayGetCurrentInfo(play, &info), 1);
    // Plays on past tick 960 so that the replacement note both starts and ends.
    AdvanceTo(1400);
    for (const Bytes& b : Sent(Out(0))) sent.push_back(b);
    ASSERT_EQ(ZnPlayDataPlay(play, 0, 1), 1);
    ZnPlayReleaseData(play);

    EXPECT_TRUE(Contains(sent, Bytes{0x90, 67, 100})) << "the changed note";
    EXPECT_FALSE(Contains(sent, Bytes{0x90, 64, 100})) << "the note it replaced";
    // Note 60 at tick 0 sounds exactly once, so the edit did not restart playback.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), Bytes{0x90, 60, 100}), 1) << "nothing played again";
    EXPECT_TRUE(Contains(sent, Bytes{0x80, 67, 0})) << "the changed note ends";
}

TEST(Exports, MelodyMuteAndMetronomeAreHeard) {
    LoadStyles();
    auto song = Song(1);
    CPlayData* play = ZnPlayCreateData(song.get());
    // Mutes melody 0, which is song track 1, the track that holds note 60.
    ZnPlaySetMelodyMute(0, 1);
    // Turning the metronome on returns the 1 it was given.
    EXPECT_EQ(ZnPlaySetBeatTicksOn(1), 1);
    ASSERT_EQ(ZnPlayDataPlay(play, 1, 1), 1);
    AdvanceTo(300);
    const std::vector<Bytes> sent = Sent(Out(0));
    ASSERT_EQ(ZnPlayDataPlay(play, 0, 1), 1);
    // Turning it off returns the 0 it was given.
    EXPECT_EQ(ZnPlaySetBeatTicksOn(0), 0);
    ZnPlaySetMelodyMute(0, 0);
    ZnPlayReleaseData(play);
    EXPECT_FALSE(Contains(sent, Bytes{0x90, 60, 100})) << "melody 0 is song track 1";
    EXPECT_TRUE(Contains(sent, Bytes{0x99, 36, 80})) << "the click of beat 1";
    EXPECT_TRUE(Contains(sent, Bytes{0x99, 42, 80})) << "the click of beat 2";
}

TEST(Exports, ATakeIsRecordedIntoTheRecordTrack) {
    LoadStyles();
    auto song = std::make_unique<CMidiFile>();
    song->GetMeasures()->SetMeasureCount(8);
    CPlayData* play = ZnPlayCreateData(song.get());
    ZnPlaySetRecordTrack(1);  // melody 2: song track 2
    ZnSetRecordFlag(1);
    ASSERT_EQ(ZnPlayDataPlay(play, 1, 1), 1);
    auto& keyboard = gSystem->Input(0);
    // The short message is packed with the status in the low byte, the key in the second and the
    // velocity in the third, the same layout that MidiDataOut builds.
    ASSERT_TRUE(keyboard.Deliver(0x90 | 64 << 8 | 90 << 16, 500));
    ASSERT_TRUE(keyboard.Deliver(0x80 | 64 << 8, 750));
    EXPECT_TRUE(Contains(Sent(Out(1)), Bytes{0x91, 64, 90})) << "passed through on channel 1 to entry 1's port";
    AdvanceTo(600);
    ASSERT_EQ(ZnPlayDataPlay(play, 0, 1), 1);
    // Clears the record track so that the engine is left as the other tests expect.
    ZnPlaySetRecordTrack(-1);
    int notes = 0;
    // Track 2 may hold several chained lists; every visible note in each of them is counted.
    for (const CNoteList* list = song->GetNoteList(2); list; list = list->GetNextList())
        list->ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) {
            ++notes;
            EXPECT_EQ(song->NoteToMidiKey(*n), 64);
        });
    EXPECT_EQ(notes, 1);
    ZnPlayReleaseData(play);
}

TEST(Exports, DialogsNeedAUserInterface) {
    // Without a running wx application the dialogs do nothing.
    CSystemMsgData table;
    EXPECT_EQ(ZnPlaySetSystemMsg(&table), 2);
    // A null table gets the same answer as an unchanged one.
    EXPECT_EQ(ZnPlaySetSystemMsg(nullptr), 2);
    ZnSetMidiDriver();
    ZnPlaySetStyleData();
    ZnPlaySetTrackDriver();
    ZnPlaySetBeatTicks();
    EXPECT_EQ(ZnOpenDriver(0, 1), 0);
}

// The program's wx application ends the engine when it cleans up (before any
// static is destroyed): the devices close, and a later call starts a new engine
// from the settings.
TEST(Exports, TheProgramsWxCleanupEndsTheEngine) {
    LoadStyles();
    ASSERT_TRUE(Out(0).IsOpen());
    // Creating and then cleaning up a wx application runs the library's cleanup, which ends the
    // engine.
    ASSERT_TRUE(wxInitialize());
    wxUninitialize();
    EXPECT_FALSE(Out(0).IsOpen()) << "the library's module closed the devices";
    EXPECT_FALSE(Out(1).IsOpen());
    // 1 is entry 0 alone: the new engine has not yet loaded its style file.
    EXPECT_EQ(ZnGetStyleNumber(), 1) << "a new engine, its style file not loaded yet";
    // The next call starts a new engine from the settings and reopens the capture devices.
    LoadStyles();
    EXPECT_TRUE(Out(0).IsOpen());
    EXPECT_GE(ZnGetStyleNumber(), 5);
}
