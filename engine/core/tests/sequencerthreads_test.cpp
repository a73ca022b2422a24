// Playback on a device with a real clock: the buffer pump runs on the engine
// thread while the user-interface thread polls, solos, mutes, locates, stops
// and releases. Run under ThreadSanitizer in CI.
#include "engine/core/tests/seqtestutil.h"

#include <atomic>
#include <set>
#include <chrono>
#include <thread>

using namespace seqtest;
using namespace std::chrono_literals;

namespace {

std::unique_ptr<CMidiFile> BusySong() {
    auto song = MakeSong(12);
    song->GetTempoList()->SetTempo(0, 2400);  // 40 quarter notes a second
    song->SetTrackByte(2, 1);
    for (int e = 0; e < 12 * 8; ++e) {
        AddNote(*song, 1, e * 60, 60 + e % 12, 50);
        AddNote(*song, 2, e * 60, 40 + e % 7, 110);
    }
    AddMark(*song, 2, 3);
    AddMark(*song, 4, 15, 1);
    AddMark(*song, 5, 4);
    AddMark(*song, 5, 15, 2);
    return song;
}

bool WaitFor(Notifier& n, size_t count, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (n.EndedCount() < count) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace

TEST(SequencerThreads, UserInterfaceCallsAndThePumpShareTheEngineSafely) {
    qk::midi::TestMidiSystem system;
    qk::midi::ScopedMidiSystem scoped(system);
    CaptureDevice& device = system.AddOutput("rt", qk::midi::ClockMode::kRealTime);
    qk::midi::FakeInputDevice& keys = system.AddInput("keys");
    Notifier notifier;
    FakeAccompaniment accomp;
    CPlayEngine engine(&notifier);
    engine.SetAccompaniment(&accomp);
    ASSERT_TRUE(engine.SetOutputDevices({0}));
    ASSERT_TRUE(engine.OpenPorts(true));
    engine.SetMetronome(true);
    auto song = BusySong();
    CPlayData* play = engine.CreatePlayData(song.get());
    // MIDI input arrives on a thread of its own and is passed through to the
    // output port while the pump sends to it.
    engine.GetRecorder().SetDevice(0);
    engine.GetRecorder().SetRecordTrack(0);
    ASSERT_TRUE(engine.OpenDevices(true));
    engine.GetRecorder().Arm(true);
    std::atomic<bool> playing{true};
    std::thread input([&] {
        for (uint32_t ms = 0; playing.load(); ms += 2) {
            keys.Deliver(0x90 | (48 + ms % 24) << 8 | 80 << 16, ms);
            keys.Deliver(0x80 | (48 + ms % 24) << 8, ms + 1);
            std::this_thread::sleep_for(1ms);
        }
    });

    // 1. Poll, solo, mute and locate while the pump runs; then stop.
    ASSERT_TRUE(engine.Play(play, true, 1));
    int reports = 0;
    for (int i = 0; i < 200; ++i) {
        PlayCurrentInfo info;
        if (engine.GetCurrentInfo(play, &info)) ++reports;
        EXPECT_GE(info.measure, 0);
        engine.GetMidiVolume(i % 16);
        if (i % 20 == 5) engine.SetSolo(play, (i / 20) % 2 ? 2 : -1);
        if (i % 30 == 7) engine.SetMelodyMute(1, (i / 30) % 2 == 0);
        if (i % 50 == 9) {
            PlayCurrentInfo to;
            to.measure = i % 6;
            EXPECT_TRUE(engine.SetCurrentInfo(play, &to));
        }
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_GT(reports, 0);
    playing.store(false);
    input.join();
    engine.SetSolo(play, -1);
    engine.SetMelodyMute(1, false);
    ASSERT_TRUE(engine.Play(play, false, 1));
    EXPECT_TRUE(NotesPaired(device.Events()));

    // 2. Played to the end, the user-interface side hears of it.
    device.Clear();
    PlayCurrentInfo start;
    ASSERT_TRUE(engine.SetCurrentInfo(play, &start));
    const size_t ended = notifier.EndedCount();
    ASSERT_TRUE(engine.Play(play, true, 1));
    ASSERT_TRUE(WaitFor(notifier, ended + 1, 20s));
    PlayCurrentInfo info;
    EXPECT_FALSE(engine.GetCurrentInfo(play, &info));
    ASSERT_TRUE(engine.Play(play, false, 1));
    EXPECT_TRUE(NotesPaired(device.Events()));

    // 3. Released while it plays.
    ASSERT_TRUE(engine.SetCurrentInfo(play, &start));
    ASSERT_TRUE(engine.Play(play, true, 1));
    std::this_thread::sleep_for(20ms);
    engine.ReleasePlayData(play);
    EXPECT_FALSE(engine.IsPlaying());
    std::this_thread::sleep_for(20ms);
    engine.SetAccompaniment(nullptr);
}

namespace {

// The accompaniment's steps, with the threads that ran them.
class ThreadRecordingAccompaniment : public FakeAccompaniment {
public:
    void Step(int32_t ticks) override {
        threads.insert(std::this_thread::get_id());
        FakeAccompaniment::Step(ticks);
    }
    std::set<std::thread::id> threads;
};

class PumpThread : public EngineFixture {
protected:
    void SetUp() override { UsePorts(1); }
};

}  // namespace

// A buffer comes back while the user-interface thread holds the engine lock:
// the refused pump runs on the engine's pump thread once the lock is free, never
// on the thread of the query that released it.
TEST_F(PumpThread, ARefusedPumpRunsOnThePumpThreadNeverInAQuery) {
    ThreadRecordingAccompaniment accomp;
    engine.SetAccompaniment(&accomp);
    auto song = MakeSong(40);
    for (int e = 0; e < 40 * 4; ++e) AddNote(*song, 1, e * 120, 60 + e % 12, 100);
    CPlayData* play = engine.CreatePlayData(song.get());
    ASSERT_TRUE(engine.Play(play, true, 1));
    AdvanceToQueue(480);
    accomp.threads.clear();
    const int before = engine.GetPumpCount();

    const auto ui = std::this_thread::get_id();
    engine.Locked([&] {
        // The clock moves on the device's own thread while the lock is held here.
        std::thread clock([&] {
            for (int64_t t = 480 + kOffset; t <= 4800 + kOffset; t += 10) Device(0).AdvanceToTick(t);
        });
        clock.join();
    });
    for (int i = 0; i < 50; ++i) {
        PlayCurrentInfo info;
        engine.GetCurrentInfo(play, &info);  // the play follow loop's poll
    }
    engine.WaitForPumps();
    EXPECT_GT(engine.GetPumpCount(), before) << "the refused pumps were run";
    ASSERT_FALSE(accomp.threads.empty());
    EXPECT_EQ(accomp.threads.count(ui), 0u) << "a query ran the pump on the user-interface thread";
    EXPECT_TRUE(engine.Play(play, false, 1));
    engine.SetAccompaniment(nullptr);
}

namespace {

int ThreadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

}  // namespace

// An engine that only renders songs to files never starts its pump thread;
// playback does, and the thread goes with the engine.
TEST(PumpThreadStart, RenderingStartsNoThreadPlaybackDoes) {
    const int before = ThreadCount();
    {
        CPlayEngine engine;
        engine.SetAccompaniment(nullptr);
        auto song = MakeSong(4);
        for (int e = 0; e < 16; ++e) AddNote(*song, 1, e * 120, 60 + e, 100);
        const std::vector<uint8_t> bytes = RenderToBytes(engine, *song, false, "nothread");
        EXPECT_GT(bytes.size(), 100u);
        EXPECT_EQ(ThreadCount(), before);
    }
    qk::midi::TestMidiSystem system;
    qk::midi::ScopedMidiSystem scoped(system);
    system.AddOutput("cap0");
    {
        Notifier notifier;
        CPlayEngine engine(&notifier);
        engine.SetAccompaniment(nullptr);
        ASSERT_TRUE(engine.SetOutputDevices({0}));
        ASSERT_TRUE(engine.OpenPorts(true));
        EXPECT_EQ(ThreadCount(), before);
        auto song = MakeSong(4);
        AddNote(*song, 1, 0, 60, 100);
        CPlayData* play = engine.CreatePlayData(song.get());
        ASSERT_TRUE(engine.Play(play, true, 1));
        EXPECT_EQ(ThreadCount(), before + 1);
        EXPECT_TRUE(engine.Play(play, false, 1));
    }
    EXPECT_EQ(ThreadCount(), before);
}
