// The engine's application object on test devices: settings, ports, the
// driver switch, messages to the ports, the style file, recording through the
// play engine, and what is refused while playing.
#include "engine/core/vantorelapp.h"

#include "platform/midi/midicapture.h"
#include "model/midifile.h"
#include "engine/core/tests/seqtestutil.h"
#include "platform/ui/settings.h"
#include "model/sysmsg.h"
#include "engine/core/tests/testfiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using qk::midi::CaptureDevice;
using qk::midi::CapturedEvent;

namespace {

// The build puts StyleRes.dat in the application folder, while the app's own default path is in
// its module folder, the temporary dir, which has no such file.
const fs::path kStyleRes = fs::path(QK_APP_DIR) / "StyleRes.dat";
// These are the bytes each port receives first every time it is opened.
const Bytes kXgOn(std::begin(kXgSystemOn), std::end(kXgSystemOn));

using enginetest::ReadBytes;

// Only the raw bytes of each event are kept; the tests call this again and again and expect only
// what was sent since the last call.
std::vector<Bytes> Sent(CaptureDevice& d) {
    std::vector<Bytes> out;
    for (const CapturedEvent& e : d.Take()) out.push_back(e.bytes);
    return out;
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // There are three outputs and one input, so a device number of 3 or more for an output, or
        // 1 or more for the input, points at a device that does not exist.
        for (int i = 0; i < 3; ++i) outputs.push_back(&system.AddOutput("out " + std::to_string(i)));
        input = &system.AddInput("keyboard");
        dir = enginetest::FreshTestDir("vantorel_app_");
    }
    void TearDown() override {
        // The app is destroyed before its module folder is removed.
        app.reset();
        fs::remove_all(dir);
    }
    void Set(const std::string& entry, const std::string& value) { store.Write("Quintalark", entry, value); }
    // "(none)" stands for an entry that was never written, so a test can tell it apart from an
    // empty value.
    std::string Stored(const std::string& entry) { return store.Read("Quintalark", entry).value_or("(none)"); }
    void Make() {
        // The app gets the settings store, the module folder as a string and the notifier that
        // collects its messages.
        app = std::make_unique<CVantorelApp>(CVantorelApp::Options{&store, dir.string(), &notifier});
    }
    // Two ports on devices 0 and 1, routing entry 1 to port 1.
    void MakeTwoPorts() {
        Set("MidiOutNumber", "2");
        Set("MidiOutDriver0", "0");
        Set("MidiOutDriver1", "1");
        Set("TrackMapToDriver1", "1");
        Make();
    }
    void ClearAll() {
        for (auto* o : outputs) o->Clear();
    }

    qk::midi::TestMidiSystem system;
    qk::midi::ScopedMidiSystem scoped{system};
    std::vector<CaptureDevice*> outputs;
    qk::midi::FakeInputDevice* input = nullptr;
    qk::MemorySettingsStore store;
    seqtest::Notifier notifier;
    fs::path dir;
    std::unique_ptr<CVantorelApp> app;
};

}  // namespace

// Trace: output devices 7 and the input device 3 do not exist and become -1, while -1 and 0 are
// kept; BeatTicksValue1 is not set and gets 80; the style file, module folder and system message
// folder all come from the module folder.
TEST_F(AppTest, StartsFromTheSettingsAndFallsBackForDevicesTheMachineLacks) {
    Set("MidiOutNumber", "4");
    Set("MidiOutDriver0", "2");
    Set("MidiOutDriver1", "7");   // only 3 outputs
    Set("MidiOutDriver2", "-1");
    Set("MidiOutDriver3", "0");
    Set("MidiInDriver", "3");     // only 1 input
    Set("BeatTicksValue0", "90");
    Set("TrackMapToDriver10", "3");
    Make();
    EXPECT_EQ(app->PortDevices(), (std::vector<int>{2, -1, -1, 0}));
    EXPECT_EQ(app->Recorder().GetDevice(), -1);
    EXPECT_EQ(app->BeatVelocity(0), 90);
    EXPECT_EQ(app->BeatVelocity(1), 80);
    EXPECT_EQ(app->TrackMap()[10], 3);
    EXPECT_EQ(app->StyleFile(), dir.string() + "/StyleRes.dat");
    EXPECT_EQ(app->ModuleDirectory(), dir.string() + "/");
    EXPECT_EQ(app->SysMessageFolder(), dir.string() + "/SysMessage");
    EXPECT_FALSE(outputs[0]->IsOpen()) << "nothing is opened at start";

    // The corrected device numbers stay in memory until Stop writes them back, so the store still
    // holds 7 until then.
    EXPECT_EQ(Stored("MidiOutDriver1"), "7") << "nothing is written before the engine stops";
    EXPECT_TRUE(app->Stop());  // written back when the engine stops
    app.reset();
    EXPECT_EQ(Stored("MidiOutDriver1"), "-1");
    EXPECT_EQ(Stored("MidiInDriver"), "-1");
    EXPECT_EQ(Stored("TrackMapToDriver10"), "3") << "a routing to a port that is missing now is kept";
}

TEST_F(AppTest, NoPortsWhenTheSettingsSayNone) {
    Set("MidiOutNumber", "0");
    Make();
    EXPECT_EQ(app->PortCount(), 0);
    // With no ports, MidiDataOut returns quietly, but Play refuses and posts one message.
    app->MidiDataOut(1, 0x90, 60, 100);  // nowhere to go, and no failure
    CMidiFile song;
    CPlayData* play = app->Engine().CreatePlayData(&song);
    EXPECT_FALSE(app->Engine().Play(play, true, 1));
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0], "There is no MIDI_OUT device!");
}

// The second argument only asks whether close-when-inactive is on: when it is off, every form
// returns 0 and touches nothing; when it is on, the query returns 1, true opens every port and the
// input, and false closes them.
TEST_F(AppTest, OpenDriverActsOnlyWhenTheCloseWhenInactiveSettingIsOn) {
    MakeTwoPorts();
    // Off: the query says so, and neither form does anything.
    EXPECT_EQ(app->OpenDriver(true, true), 0);
    EXPECT_EQ(app->OpenDriver(true, false), 0);
    EXPECT_FALSE(outputs[0]->IsOpen());
    EXPECT_EQ(app->OpenDriver(false, false), 0);

    app.reset();
    Set("MidiDriverFlag", "1");
    Set("MidiInDriver", "0");
    MakeTwoPorts();
    EXPECT_EQ(app->OpenDriver(false, true), 1);
    EXPECT_EQ(app->OpenDriver(true, false), 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(outputs[static_cast<size_t>(i)]->IsOpen());
        // Each port's first and only message after the open is the reset.
        EXPECT_EQ(Sent(*outputs[static_cast<size_t>(i)]), std::vector<Bytes>{kXgOn}) << "port " << i;
    }
    EXPECT_TRUE(input->IsOpen());
    // Open again: the ports stay open and get the XG System On message again.
    EXPECT_EQ(app->OpenDriver(true, false), 1);
    // OpenCount stays at 1, so the second open keeps the device that is already open, yet the
    // reset is sent to it again.
    EXPECT_EQ(outputs[0]->OpenCount(), 1);
    EXPECT_EQ(Sent(*outputs[0]), std::vector<Bytes>{kXgOn});
    EXPECT_EQ(app->OpenDriver(false, false), 1);
    EXPECT_FALSE(outputs[0]->IsOpen());
    EXPECT_FALSE(outputs[1]->IsOpen());
    EXPECT_FALSE(input->IsOpen());
}

TEST_F(AppTest, MidiDataOutSendsMelodyTracksOnTheirChannelThroughTheirPort) {
    MakeTwoPorts();
    app->OpenDevices();
    ClearAll();
    app->MidiDataOut(3, 0x90, 60, 100);
    app->MidiDataOut(0, 0x90, 60, 100);
    app->MidiDataOut(2, 0x05, 60, 100);  // not a status byte
    EXPECT_TRUE(Sent(*outputs[0]).empty());
    EXPECT_TRUE(Sent(*outputs[1]).empty());

    // Trace: for track 2, the channel nibble of 0xC5 is replaced by 1 and routing entry 1 picks
    // port 1, which gives C1 0A; tracks 0 and 3, and a data byte where the status should be, sent
    // nothing.
    app->MidiDataOut(2, 0xC5, 10, 0);
    EXPECT_EQ(Sent(*outputs[1]), (std::vector<Bytes>{{0xC1, 10}}));
    app->MidiDataOut(1, 0x97, 60, 120);
    app->MidiDataOut(1, 0x90, 60, 0);
    // Track 1 goes out on channel 0 through port 0, and each message leaves as soon as it is sent,
    // without waiting for a stream buffer.
    EXPECT_EQ(Sent(*outputs[0]), (std::vector<Bytes>{{0x90, 60, 120}, {0x90, 60, 0}})) << "a preview note sounds at once";
    EXPECT_TRUE(Sent(*outputs[1]).empty());
}

// A program sent at once (a dialog trying a sound) goes through the port's
// program cache too: the song's next program change is not taken as repeated.
TEST_F(AppTest, MidiDataOutProgramsKeepThePortsProgramCacheTrue) {
    Set("MidiDriverFlag", "1");
    MakeTwoPorts();
    app->OpenDevices();
    CMidiOutPort* port = app->Engine().GetPort(0);
    ASSERT_NE(port, nullptr);
    ClearAll();
    // The port's Send returns false when the program equals the one cached for that channel, and
    // then it does not send it.
    ASSERT_TRUE(port->Send(0xC0, 5, 0));   // the song's program
    app->MidiDataOut(1, 0xC0, 40, 0);      // tried at once
    EXPECT_EQ(port->GetCachedProgram(0), 40);
    EXPECT_TRUE(port->Send(0xC0, 5, 0)) << "the song's program again";
    EXPECT_FALSE(port->Send(0xC0, 5, 0)) << "a true repeat is still filtered";
    app->MidiDataOut(1, 0xB0, 0, 0);       // a bank select asks for the program again
    EXPECT_TRUE(port->Send(0xC0, 5, 0));
    // The driver opened again resets the device (XG System On): the song's
    // program goes out once more.
    ASSERT_EQ(app->OpenDriver(true, false), 1);
    EXPECT_TRUE(port->Send(0xC0, 5, 0));
    // The capture shows the cache at work: 5 is sent, then 40 replaces it in the cache, so 5
    // differs and is sent, and a repeat is dropped; the bank select clears the cache, so 5 is sent
    // again; the reopen sends the reset and clears the cache, so 5 is sent once more.
    EXPECT_EQ(Sent(*outputs[0]),
              (std::vector<Bytes>{{0xC0, 5}, {0xC0, 40}, {0xC0, 5}, {0xB0, 0, 0}, {0xC0, 5}, kXgOn, {0xC0, 5}}));
}

// Slot 0 is auto but has no data, and slot 2 has data but is not auto; only slots 1 and 200 go
// out, in slot order, to both ports.
TEST_F(AppTest, SendSysxDataSendsTheAutoMessagesThatHoldData) {
    MakeTwoPorts();
    app->OpenDevices();
    ClearAll();
    CSystemMsgData table;
    const Bytes gm = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    const Bytes two = {0xF0, 0x41, 0xF7, 0xF0, 0x43, 0xF7};
    ASSERT_TRUE(table.SetMessage(0, "auto, empty", {}, true));
    ASSERT_TRUE(table.SetMessage(1, "gm", gm, true));
    ASSERT_TRUE(table.SetMessage(2, "not auto", {0xF0, 0x01, 0xF7}, false));
    ASSERT_TRUE(table.SetMessage(200, "two", two, true));
    app->SendSysxData(&table, 0);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Sent(*outputs[static_cast<size_t>(i)]),
                  (std::vector<Bytes>{gm, {0xF0, 0x41, 0xF7}, {0xF0, 0x43, 0xF7}}))
            << "port " << i << ": two messages in one slot go out one by one";

    // With a division the ports are reset first, at that division.
    app->SendSysxData(nullptr, 480);
    // The reset sets the 480 division and leaves the port without streaming.
    EXPECT_EQ(app->Engine().GetPort(0)->GetTimeDivision(), 480);
    EXPECT_FALSE(app->Engine().GetPort(0)->IsStreaming());
    for (auto* o : outputs) {
        // The reset may send other messages, but a null table adds none that start with F0.
        for (const CapturedEvent& e : o->Take()) EXPECT_NE(e.bytes.front(), 0xF0) << "a null table sends nothing";
    }
}

TEST_F(AppTest, StyleFileLoadsKeepTheStylesInForceWhenTheyFail) {
    Make();
    ASSERT_TRUE(fs::exists(kStyleRes)) << "the build puts StyleRes.dat in the application folder";
    // Before any load the players hold one style, "None".
    EXPECT_EQ(app->Players().StyleNumber(), 1) << "before a load: only \"None\"";
    // With a null file the app looks for the default file in the module folder, which this test's
    // fresh folder lacks, so the load fails and one message is posted.
    EXPECT_FALSE(app->LoadStyleData(nullptr)) << "the default file is in the module folder, which has none";
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0], "Can't find the " + dir.string() + "/StyleRes.dat file!");
    // The posted message is checked by its id and argument as well as by its English text.
    EXPECT_EQ(notifier.posted[0], qk::Message(engine_msg::kCantFindFile, {dir.string() + "/StyleRes.dat"}))
        << "the message travels by id with its argument";

    ASSERT_TRUE(app->LoadStyleFile(kStyleRes.string(), true));
    const int styles = app->Players().StyleNumber();
    EXPECT_GT(styles, 1);
    EXPECT_EQ(app->StyleFile(), kStyleRes.string());
    // After this load the path is already in the store and the devices are open.
    EXPECT_EQ(Stored("StyleResFileName"), kStyleRes.string()) << "a chosen file is saved at once";
    EXPECT_TRUE(outputs[0]->IsOpen()) << "a loaded style file opens the devices";

    const fs::path bad = dir / "bad.dat";
    std::ofstream(bad) << "not a style file";
    // A file that isn't a style file fails with its own message, and both the style count and the
    // style file path stay as they were.
    EXPECT_FALSE(app->LoadStyleFile(bad.string(), true));
    EXPECT_EQ(notifier.messages.back(), "Error Style data file");
    EXPECT_EQ(app->Players().StyleNumber(), styles) << "the styles in force are kept";
    EXPECT_EQ(app->StyleFile(), kStyleRes.string());

    // From an open file: read from its start, wherever it stands; the setting stays.
    app.reset();
    // The setting points at a file that does not exist, to show that LoadStyleData from an open
    // file does not change it.
    Set("StyleResFileName", (dir / "elsewhere.dat").string());
    Make();
    std::FILE* f = std::fopen(kStyleRes.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The file stands at offset 100, yet the same number of styles loads, so the read starts from
    // the beginning of the file.
    std::fseek(f, 100, SEEK_SET);
    EXPECT_TRUE(app->LoadStyleData(f));
    std::fclose(f);
    EXPECT_EQ(app->Players().StyleNumber(), styles);
    EXPECT_EQ(app->StyleFile(), (dir / "elsewhere.dat").string());
}

TEST_F(AppTest, DeviceChoiceRebuildsThePortsAndIsSaved) {
    MakeTwoPorts();
    app->OpenDevices();
    // The arguments are the output devices, the input device and close-when-inactive; the new
    // ports open at once, and all five entries are stored without waiting for Stop.
    ASSERT_TRUE(app->ApplyDevices({{2, -1}, 0, true}));
    EXPECT_EQ(app->PortDevices(), (std::vector<int>{2, -1}));
    EXPECT_TRUE(outputs[2]->IsOpen()) << "opened whatever the close-when-inactive flag says";
    EXPECT_TRUE(outputs[0]->IsOpen());
    EXPECT_FALSE(outputs[1]->IsOpen());
    EXPECT_TRUE(input->IsOpen());
    EXPECT_TRUE(app->CloseWhenInactive());
    EXPECT_EQ(Stored("MidiOutNumber"), "2");
    EXPECT_EQ(Stored("MidiOutDriver0"), "2");
    EXPECT_EQ(Stored("MidiOutDriver1"), "-1");
    EXPECT_EQ(Stored("MidiInDriver"), "0");
    EXPECT_EQ(Stored("MidiDriverFlag"), "1");

    // Device 5 and input 4 do not exist, so both fall back to -1.
    ASSERT_TRUE(app->ApplyDevices({{5}, 4, false}));
    EXPECT_EQ(app->PortDevices(), (std::vector<int>{-1})) << "a device that is gone falls back to the synthesizer";
    EXPECT_EQ(app->Recorder().GetDevice(), -1);
}

TEST_F(AppTest, RoutingAndMetronomeSettingsAreKept) {
    MakeTwoPorts();
    std::array<int, 16> map{};
    map[8] = 1;
    // Routing entries are clamped to ports 0 to 9, so 12 becomes 9, and each entry is stored at
    // once.
    map[15] = 12;  // more than ten ports cannot exist
    app->SetTrackMap(map);
    EXPECT_EQ(app->TrackMap()[8], 1);
    EXPECT_EQ(app->TrackMap()[15], 9);
    EXPECT_EQ(app->TrackMap()[1], 0);
    EXPECT_EQ(Stored("TrackMapToDriver8"), "1");
    app->SetBeatVelocities(127, 3);
    EXPECT_EQ(Stored("BeatTicksValue0"), "127");
    EXPECT_EQ(Stored("BeatTicksValue1"), "3");
    // The beat velocities are stored and also given to the engine's metronome.
    EXPECT_EQ(app->Engine().GetMetronomeVelocity(1), 3);
}

TEST_F(AppTest, WhilePlayingStyleLoadsDeviceChangesAndExportsAreRefused) {
    MakeTwoPorts();
    app->OpenDevices();
    auto song = seqtest::MakeSong(4);
    seqtest::AddNote(*song, 1, 0, 60, 240);
    CPlayData* play = app->Engine().CreatePlayData(song.get());
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(app->Engine().Play(play, true, 1));
    ASSERT_TRUE(app->IsPlaying());

    // While playing, the style load, the device change and the export each return false and change
    // nothing: the style count, the port devices and the missing file show this.
    EXPECT_FALSE(app->LoadStyleFile(kStyleRes.string(), true));
    EXPECT_EQ(app->Players().StyleNumber(), 1);
    EXPECT_FALSE(app->ApplyDevices({{2}, -1, false}));
    EXPECT_EQ(app->PortDevices(), (std::vector<int>{0, 1}));
    const fs::path mid = dir / "song.mid";
    EXPECT_FALSE(app->SaveAsMidi(play, mid.c_str()));
    EXPECT_FALSE(fs::exists(mid));
    EXPECT_TRUE(notifier.messages.empty()) << "a refusal while playing is silent";

    ASSERT_TRUE(app->Engine().Play(play, false, 1));
    ASSERT_TRUE(app->SaveAsMidi(play, mid.c_str()));
    const Bytes file = ReadBytes(mid);
    ASSERT_GE(file.size(), 14u);
    // After Play(false) stops, the export succeeds; a standard MIDI file starts with its 14-byte
    // header chunk, whose first four bytes are MThd.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'M', 'T', 'h', 'd'}));
}

TEST_F(AppTest, AFailedExportIsReportedAndLeavesTheOldFile) {
    Make();
    auto song = seqtest::MakeSong(2);
    CPlayData* play = app->Engine().CreatePlayData(song.get());
    const fs::path folder = dir / "taken.mid";
    fs::create_directories(folder / "inside");
    // A directory in the way makes the export fail; it keeps its contents and one message names
    // the path.
    EXPECT_FALSE(app->SaveAsMidi(play, folder.c_str()));
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0], "Can't write the " + folder.string() + " file!");
    EXPECT_FALSE(app->SaveAsMidi(nullptr, (dir / "x.mid").c_str()));
    EXPECT_FALSE(app->SaveAsMidi(play, ""));
}

TEST_F(AppTest, ATakePlayedDuringPlaybackLandsInTheRecordTrack) {
    // Input device 0 is set so the keyboard opens with the ports and can feed the take.
    Set("MidiInDriver", "0");
    MakeTwoPorts();
    app->OpenDevices();
    ASSERT_TRUE(input->IsOpen());
    auto song = seqtest::MakeSong(8);
    CPlayData* play = app->Engine().CreatePlayData(song.get());
    app->Recorder().SetRecordTrack(0);
    app->Recorder().Arm(true);
    ASSERT_TRUE(app->Engine().Play(play, true, 1));
    ASSERT_TRUE(app->Recorder().IsTaking()) << "the take starts with the output";
    // 120 BPM at 120 ticks per quarter: a quarter note lasts 500 ms.
    ASSERT_TRUE(input->Deliver(0x90 | 62 << 8 | 100 << 16, 1000));
    ASSERT_TRUE(input->Deliver(0x80 | 62 << 8, 1500));
    // Both outputs are moved forward in 10 ms steps up to 2000 ms, so the streamed song plays past
    // the note off.
    for (int64_t t = 0; t <= 2000; t += 10)
        for (int i = 0; i < 2; ++i) outputs[static_cast<size_t>(i)]->AdvanceToTick(t);
    ASSERT_TRUE(app->Engine().Play(play, false, 1));
    EXPECT_FALSE(app->Recorder().IsTaking());
    std::vector<std::pair<int32_t, uint32_t>> notes;
    // Record track 0 is looked for in note list 1, and only one note, key 62, must be there.
    for (const CNoteList* list = song->GetNoteList(1); list; list = list->GetNextList())
        list->ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) {
            EXPECT_EQ(song->NoteToMidiKey(*n), 62);
            notes.emplace_back(n->GetTick(), n->length);
        });
    ASSERT_EQ(notes.size(), 1u);
    // 1000 ms after output started is stream tick 240; the song starts sounding
    // after the start lead (a fifth of a quarter) and one tick.
    EXPECT_NEAR(notes[0].first, 240 - 25, 2);
    EXPECT_NEAR(notes[0].second, 120, 2);
}

// The driver closed from a thread of the program's own while a take runs: the
// run stops there, but the take goes into the song only on the thread that
// edits the song (the one that started the run), at its next call.
TEST_F(AppTest, ATakeEndedByClosingTheDriverElsewhereIsMergedOnTheUserInterfaceThread) {
    Set("MidiDriverFlag", "1");
    Set("MidiInDriver", "0");
    MakeTwoPorts();
    ASSERT_EQ(app->OpenDriver(true, false), 1);
    auto song = seqtest::MakeSong(8);
    CPlayData* play = app->Engine().CreatePlayData(song.get());
    app->Recorder().SetRecordTrack(0);
    app->Recorder().Arm(true);
    ASSERT_TRUE(app->Engine().Play(play, true, 1));
    ASSERT_TRUE(app->Recorder().IsTaking());
    ASSERT_TRUE(input->Deliver(0x90 | 62 << 8 | 100 << 16, 1000));
    ASSERT_TRUE(input->Deliver(0x80 | 62 << 8, 1500));
    for (int64_t t = 0; t <= 2000; t += 10)
        for (int i = 0; i < 2; ++i) outputs[static_cast<size_t>(i)]->AdvanceToTick(t);
    auto visible = [&] {
        int count = 0;
        for (const CNoteList* list = song->GetNoteList(1); list; list = list->GetNextList())
            list->ForEachVisibleNote([&](const CNoteData*, const CNoteData*) { ++count; });
        return count;
    };

    // The close on the other thread stops the run and the take and closes the ports, but merges
    // nothing.
    std::thread other([&] { EXPECT_EQ(app->OpenDriver(false, false), 1); });
    other.join();
    EXPECT_FALSE(app->Engine().IsPlaying());
    EXPECT_FALSE(app->Recorder().IsTaking());
    EXPECT_FALSE(outputs[0]->IsOpen());
    EXPECT_EQ(visible(), 0) << "nothing was merged on the other thread";

    PlayCurrentInfo info;
    // GetCurrentInfo returns false because nothing plays, yet this call on the starting thread
    // merges the take: one note becomes visible and no finished take is left.
    EXPECT_FALSE(app->Engine().GetCurrentInfo(play, &info));  // the user interface polls
    EXPECT_EQ(visible(), 1);
    EXPECT_FALSE(app->Recorder().HasFinishedTake());
}
