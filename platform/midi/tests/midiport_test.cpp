/*
 * Tests the MIDI output and input layer. They cover the buffer record format and its rejection of
 * malformed buffers, the active-note table, capture-device streams driven by a virtual clock,
 * real-time playback, the fake input, and the test system's device choice. They also cover the
 * built-in synthesizer, which is skipped without a soundfont, the host system, and ALSA playback
 * and its bounded drain. Buf builds a stream buffer record by record. ManualDispatcher holds
 * buffer-done callbacks until the test runs them, which makes it possible to check what Stop does
 * to callbacks that are already posted.
 */
#include "platform/midi/alsaseq.h"
#include "platform/midi/midicapture.h"
#include "platform/midi/midistream.h"
#include "platform/midi/midisynth.h"
#include "platform/midi/midisystem.h"
#include "platform/midi/tickscheduler.h"
#include "platform/tests/testfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <deque>
#include <fstream>
#include <future>
#include <thread>

using namespace qk::midi;

namespace {

using Bytes = std::vector<uint8_t>;

// A buffer that the test fills with records.
struct Buf {
    // The header points into mem, so a copied Buf's header would still point at the original's
    // bytes.
    std::vector<uint8_t> mem = std::vector<uint8_t>(1024);
    StreamHeader h;
    Buf() {
        h.data = mem.data();
        h.bufferLength = static_cast<uint32_t>(mem.size());
    }
    Buf& Short(uint32_t delta, uint32_t msg) {
        // Each record is appended at the current recorded length, which then grows by the size the
        // writer returns.
        h.bytesRecorded += static_cast<uint32_t>(PutShort(mem.data() + h.bytesRecorded, delta, msg));
        return *this;
    }
    Buf& Tempo(uint32_t delta, uint32_t us) {
        h.bytesRecorded += static_cast<uint32_t>(PutTempo(mem.data() + h.bytesRecorded, delta, us));
        return *this;
    }
    Buf& Nop(uint32_t delta) {
        h.bytesRecorded += static_cast<uint32_t>(PutNop(mem.data() + h.bytesRecorded, delta));
        return *this;
    }
    Buf& Long(uint32_t delta, Bytes b) {
        h.bytesRecorded += static_cast<uint32_t>(PutLong(mem.data() + h.bytesRecorded, delta, b.data(), b.size()));
        return *this;
    }
};

// Keeps only tick and bytes, so expected events can be written as plain pairs.
std::vector<std::pair<int64_t, Bytes>> TicksAndBytes(const std::vector<CapturedEvent>& events) {
    std::vector<std::pair<int64_t, Bytes>> out;
    for (const auto& e : events) out.emplace_back(e.tick, e.bytes);
    return out;
}

// Runs posted work only when the test says so.
class ManualDispatcher : public Dispatcher {
public:
    void Post(std::function<void()> work) override { queue.push_back(std::move(work)); }
    // Runs queued work in order, including work that is posted while RunAll is running.
    void RunAll() {
        while (!queue.empty()) {
            auto w = std::move(queue.front());
            queue.pop_front();
            w();
        }
    }
    std::deque<std::function<void()>> queue;
};

// One millisecond in nanoseconds.
constexpr int64_t kMs = 1'000'000;

}  // namespace

TEST(StreamRecords, WriteAndReadBack) {
    Buf b;
    b.Short(5, 0x403C90).Tempo(0, 400000).Nop(7).Long(1, {0xF0, 0x43, 0x10, 0xF7, 0x00});
    // The short, tempo and nop records take 12 bytes each and the 5-byte long record takes 20, so
    // 56 bytes in all.
    EXPECT_EQ(b.h.bytesRecorded, 12u * 3 + LongRecordSize(5));
    EXPECT_EQ(LongRecordSize(5), 20u);
    size_t off = 0;
    StreamEvent e;
    ASSERT_TRUE(ReadStreamEvent(b.mem.data(), b.h.bytesRecorded, off, e));
    EXPECT_EQ(e.delta, 5u);
    EXPECT_EQ(e.kind, kEventShort);
    // The packed short message keeps status 0x90 in the low byte, then key 0x3C and velocity 0x40.
    EXPECT_EQ(e.value, 0x403C90u);
    ASSERT_TRUE(ReadStreamEvent(b.mem.data(), b.h.bytesRecorded, off, e));
    EXPECT_EQ(e.kind, kEventTempo);
    EXPECT_EQ(e.value, 400000u);
    ASSERT_TRUE(ReadStreamEvent(b.mem.data(), b.h.bytesRecorded, off, e));
    EXPECT_EQ(e.kind, kEventNop);
    EXPECT_EQ(e.delta, 7u);
    ASSERT_TRUE(ReadStreamEvent(b.mem.data(), b.h.bytesRecorded, off, e));
    EXPECT_EQ(e.kind, kEventLongFlag);
    EXPECT_EQ(Bytes(e.bytes, e.bytes + e.length), (Bytes{0xF0, 0x43, 0x10, 0xF7, 0x00}));
    // Reading ends exactly at the recorded length, and a further read fails instead of running
    // past it.
    EXPECT_EQ(off, b.h.bytesRecorded);
    EXPECT_FALSE(ReadStreamEvent(b.mem.data(), b.h.bytesRecorded, off, e));
}

TEST(StreamRecords, MalformedRecordsAreRefusedWithoutReadingPastTheEnd) {
    // A long message whose length runs past the recorded bytes, an unknown kind,
    // a truncated record, and a tempo of 0.
    Buf longPast;
    longPast.Long(0, {1, 2, 3, 4, 5, 6, 7, 8});
    // Leaves 4 of the long message's 8 data bytes outside the recorded length.
    longPast.h.bytesRecorded -= 4;
    Buf unknownKind;
    unknownKind.Short(0, 0x90);
    // Overwrites the last byte of the 12-byte short record, which this case expects to be read as
    // the record's kind.
    unknownKind.mem[11] = 0x05;
    Buf truncated;
    // One byte short of a whole 12-byte record.
    truncated.Short(0, 0x90).h.bytesRecorded = 11;
    Buf zeroTempo;
    zeroTempo.Tempo(0, 0);
    Buf overLength;
    // 2000 exceeds the buffer's 1024-byte length.
    overLength.Short(0, 0x403C90).h.bytesRecorded = 2000;
    for (Buf* b : {&longPast, &unknownKind, &truncated, &zeroTempo, &overLength}) {
        TickScheduler s;
        // A bad record anywhere makes Submit refuse the whole buffer. Nothing is left queued and
        // the buffer is not marked as in the queue.
        EXPECT_FALSE(s.Submit(&b->h));
        EXPECT_FALSE(b->h.inQueue.load());
        EXPECT_EQ(s.QueuedBuffers(), 0u);
    }
}

TEST(ActiveNotesTable, TracksNotesAndSustainAndReleasesThem) {
    ActiveNotes n;
    const Bytes on1{0x91, 60, 100}, on2{0x91, 64, 90}, off1{0x81, 60, 0}, zeroVel{0x92, 70, 0}, on3{0x92, 70, 1},
        ped{0xB1, 64, 127};
    n.Update(on1.data(), 3);
    n.Update(on2.data(), 3);
    n.Update(off1.data(), 3);
    n.Update(on3.data(), 3);
    // A note-on with velocity 0 ends the note on channel 2 that on3 started, just as a note-off
    // does.
    n.Update(zeroVel.data(), 3);
    n.Update(ped.data(), 3);
    EXPECT_FALSE(n.IsOn(1, 60));
    EXPECT_TRUE(n.IsOn(1, 64));
    EXPECT_FALSE(n.IsOn(2, 70));
    // The only release left for a note is channel 1 key 64 (0x4081 = 81 40 00). Then comes the
    // sustain pedal off for channel 1 (0x40B1 = B1 40 00). Taking them empties the table.
    EXPECT_EQ(n.TakeReleases(), (std::vector<uint32_t>{0x4081, 0x40B1}));
    EXPECT_TRUE(n.Empty());
}

class CaptureStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback records each returned header; SetTimeDivision reports success with 0.
        stream = device.Open(InlineDispatcher(), [this](StreamHeader* h) { returned.push_back(h); });
        ASSERT_TRUE(stream);
        ASSERT_EQ(stream->SetTimeDivision(120), 0);
    }
    CaptureDevice device{"cap"};
    std::unique_ptr<OutputStream> stream;
    std::vector<StreamHeader*> returned;
};

TEST_F(CaptureStreamTest, EventsPlayAtTheirTicksAndTheBufferComesBackAfterItsLastTick) {
    Buf a, b;
    // 0xC0 | 5 << 8 is a program change to 5 on channel 0. Deltas add up, so the records land on
    // ticks 0, 10 and 120.
    a.Short(0, 0xC0 | 5 << 8).Short(10, 0x643C90).Short(110, 0x3C80);  // ticks 0, 10, 120
    b.Short(0, 0x643E90).Nop(120);                                        // ticks 120, 240
    ASSERT_TRUE(stream->Out(&a.h));
    ASSERT_TRUE(stream->Out(&b.h));
    EXPECT_TRUE(a.h.inQueue);
    stream->Restart();
    // 120 ticks at 120 BPM and 120 ticks per quarter: 500 ms.
    device.AdvanceTo(499 * kMs);
    EXPECT_EQ(TicksAndBytes(device.Events()),
              (std::vector<std::pair<int64_t, Bytes>>{{0, {0xC0, 5}}, {10, {0x90, 0x3C, 0x64}}}));
    EXPECT_TRUE(returned.empty());
    // At 500 ms both tick-120 messages play (a's note-off and b's note-on), which makes four
    // events. a comes back after its last tick, while b waits for its nop at tick 240.
    device.AdvanceTo(500 * kMs);
    EXPECT_EQ(returned, (std::vector<StreamHeader*>{&a.h}));
    EXPECT_FALSE(a.h.inQueue);
    EXPECT_EQ(device.Events().size(), 4u);
    EXPECT_EQ(stream->Position(), 120);
    // 1000 ms is tick 240, b's last tick.
    device.AdvanceTo(1000 * kMs);
    EXPECT_EQ(returned, (std::vector<StreamHeader*>{&a.h, &b.h}));
    EXPECT_EQ(stream->Position(), 240);
}

TEST_F(CaptureStreamTest, TempoEventsChangeTheTimeOfLaterTicks) {
    Buf a;
    // 250000 µs per quarter note is 240 BPM, taking effect at tick 120.
    a.Short(0, 0x643C90).Tempo(120, 250000).Short(120, 0x3C80);  // 240 BPM from tick 120
    ASSERT_TRUE(stream->Out(&a.h));
    stream->Restart();
    ASSERT_TRUE(device.AdvanceToTick(240));
    const auto ev = device.Events();
    ASSERT_EQ(ev.size(), 3u);
    // The tempo reaches the sink as meta event FF 51 03 with 0x03D090, which is 250000.
    EXPECT_EQ(ev[1].bytes, (Bytes{0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}));
    EXPECT_EQ(ev[1].dueNs, 500 * kMs);
    EXPECT_EQ(ev[2].tick, 240);
    // 500 ms plus 120 ticks × 250000 µs / 120 ticks per quarter = 750 ms.
    EXPECT_EQ(ev[2].dueNs, 750 * kMs);  // 120 ticks at 240 BPM
}

TEST_F(CaptureStreamTest, BuffersHandedOverByTheCallbackPlayOnInTheSameAdvance) {
    Buf a, b;
    a.Short(0, 0x643C90);
    b.Short(60, 0x3C80);
    // The device allows one open stream; the first must be released before reopening.
    EXPECT_EQ(device.Open(InlineDispatcher(), nullptr), nullptr);  // one stream at a time
    stream.reset();
    EXPECT_FALSE(device.IsOpen());
    stream = device.Open(InlineDispatcher(), [&](StreamHeader* h) {
        returned.push_back(h);
        // The inline dispatcher runs this during AdvanceTo, so b is handed over mid-advance. b
        // follows a's last tick, 0, and its note-off plays at tick 60 in the same call.
        if (h == &a.h) stream->Out(&b.h);
    });
    ASSERT_TRUE(stream);
    stream->SetTimeDivision(120);
    stream->Out(&a.h);
    stream->Restart();
    device.AdvanceTo(2000 * kMs);
    EXPECT_EQ(TicksAndBytes(device.Events()),
              (std::vector<std::pair<int64_t, Bytes>>{{0, {0x90, 0x3C, 0x64}}, {60, {0x80, 0x3C, 0x00}}}));
    EXPECT_EQ(returned.size(), 2u);
}

TEST_F(CaptureStreamTest, StopTakesEveryBufferBackAtOnceAndNoCallbackFollows) {
    ManualDispatcher later;
    stream.reset();
    stream = device.Open(later, [this](StreamHeader* h) { returned.push_back(h); });
    stream->SetTimeDivision(120);
    Buf a, b;
    a.Short(0, 0x643C90);
    b.Short(240, 0x3C80);
    stream->Out(&a.h);
    stream->Out(&b.h);
    stream->Restart();
    // a's only tick, 0, has played; its callback sits in the ManualDispatcher and has not run.
    device.AdvanceTo(10 * kMs);  // a is done; its callback waits in the dispatcher
    ASSERT_EQ(later.queue.size(), 1u);
    // Stop takes both buffers out of the queue at once and puts the position back to 0.
    stream->Stop();
    EXPECT_FALSE(a.h.inQueue);
    EXPECT_FALSE(b.h.inQueue);
    EXPECT_EQ(stream->Position(), 0);
    // The held callback runs now, but it carries the generation from before Stop and is dropped.
    later.RunAll();
    EXPECT_TRUE(returned.empty());
    // The note that a played is still on until Reset releases it.
    device.Clear();
    stream->Reset();
    // The note-on 0x643C90 that a played is released as 80 3C 00 with tick -1, the mark of a
    // message sent outside the schedule.
    EXPECT_EQ(TicksAndBytes(device.Events()), (std::vector<std::pair<int64_t, Bytes>>{{-1, {0x80, 0x3C, 0x00}}}));
    // After a stop, ticks count from 0 again.
    Buf c;
    c.Short(3, 0x643090);
    device.Clear();
    stream->Out(&c.h);
    stream->Restart();
    device.Drain();
    // The new buffer's delta 3 is counted from tick 0, not from where the stopped playback was.
    EXPECT_EQ(device.Events().at(0).tick, 3);
}

TEST_F(CaptureStreamTest, MessagesSentAtOnceAreTrackedForReset) {
    // Immediate messages show up with tick -1 in the order sent: a note-on on channel 3 key 0x45,
    // then sustain on for channel 3.
    EXPECT_TRUE(stream->SendShort(0x7F4593));
    EXPECT_TRUE(stream->SendShort(0x7F40B3));
    EXPECT_FALSE(stream->SendShort(0x12));  // no status
    const Bytes xg{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
    EXPECT_TRUE(stream->SendLong(xg.data(), xg.size()));
    // Reset appends releases for the tracked note and pedal. The XG system-exclusive message
    // passes through but leaves nothing to release.
    stream->Reset();
    EXPECT_EQ(TicksAndBytes(device.Events()),
              (std::vector<std::pair<int64_t, Bytes>>{{-1, {0x93, 0x45, 0x7F}},
                                                       {-1, {0xB3, 0x40, 0x7F}},
                                                       {-1, xg},
                                                       {-1, {0x83, 0x45, 0x00}},
                                                       {-1, {0xB3, 0x40, 0x00}}}));
}

TEST_F(CaptureStreamTest, TimeDivisionOnlyChangesWhileStopped) {
    stream->Restart();
    // A nonzero result means the change was refused; here it is refused while the stream runs.
    EXPECT_NE(stream->SetTimeDivision(480), 0);
    stream->Stop();
    EXPECT_EQ(stream->SetTimeDivision(480), 0);
    EXPECT_EQ(stream->TimeDivision(), 480);
    // Both 0 and 40000 ticks per quarter are refused, even while stopped.
    EXPECT_NE(stream->SetTimeDivision(0), 0);
    EXPECT_NE(stream->SetTimeDivision(40000), 0);
}

TEST(CaptureRealTime, PlaysInOrderAndGivesBuffersBackOnTheEngineThread) {
    TestMidiSystem system;
    system.AddOutput("rt", ClockMode::kRealTime);
    std::promise<bool> back;
    auto stream = system.OpenOutput(0, [&](StreamHeader*) { back.set_value(EngineThread().IsCurrentThread()); });
    ASSERT_TRUE(stream);
    stream->SetTimeDivision(480);
    Buf a;
    // At 480 ticks per quarter and the default 120 BPM, 24 ticks are 25 ms. The keys are 60 to 69.
    for (int i = 0; i < 10; ++i) a.Short(i == 0 ? 0 : 24, 0x400090 | (60 + i) << 8);  // 25 ms apart
    ASSERT_TRUE(stream->Out(&a.h));
    stream->Restart();
    auto f = back.get_future();
    // The promise is set by the callback after the last tick; 20 seconds is a generous limit for
    // about 225 ms of music.
    ASSERT_EQ(f.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(f.get());
    const auto ev = system.Output(0).Events();
    ASSERT_EQ(ev.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(ev[i].tick, i * 24);
        EXPECT_EQ(ev[i].bytes[1], 60 + i);
        // Each message plays at or after its due time, never before it.
        EXPECT_GE(ev[i].atNs, ev[i].dueNs);  // never early
    }
    // The stream is released and the engine thread flushed before the locals used by the callback
    // go out of scope.
    stream.reset();
    EngineThread().Flush();
}

TEST(FakeInput, DeliversOnlyWhileStarted) {
    TestMidiSystem system;
    system.AddInput("keys");
    std::vector<std::pair<uint32_t, uint32_t>> got;
    auto port = system.OpenInput(0, [&](uint32_t m, uint32_t ms) { got.emplace_back(m, ms); });
    ASSERT_TRUE(port);
    // The only input is already open, and index 1 does not exist.
    EXPECT_FALSE(system.OpenInput(0, nullptr));  // one opener at a time
    EXPECT_FALSE(system.OpenInput(1, nullptr));
    FakeInputDevice& keys = system.Input(0);
    // Nothing is delivered before Start, after Stop, or for a message without a status byte.
    EXPECT_FALSE(keys.Deliver(0x403C90, 1));
    port->Start();
    EXPECT_TRUE(keys.Deliver(0x403C95, 12));
    EXPECT_FALSE(keys.Deliver(0x40, 13));  // not a status byte
    port->Stop();
    EXPECT_FALSE(keys.Deliver(0x3C80, 20));
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{0x403C95, 12}}));
    port.reset();
    // Releasing the port closes the device again.
    EXPECT_FALSE(keys.IsOpen());
}

TEST(TestSystem, DeviceMinusOneIsTheFirstAndFailuresSayWhy) {
    TestMidiSystem system;
    system.AddOutput("a");
    system.AddOutput("b").SetFailOpen(true);
    EXPECT_EQ(system.OutputDevices(), (std::vector<std::string>{"a", "b"}));
    std::string error;
    // Index -1 picks the first output device.
    auto s = system.OpenOutput(-1, nullptr, &error);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Name(), "a");
    // Device "b" is set to fail, so it returns null with a reason; index 7 is out of range.
    EXPECT_FALSE(system.OpenOutput(1, nullptr, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(system.OpenOutput(7, nullptr, &error));
    // While `scoped` lives, MidiSystem::Active is this system.
    ScopedMidiSystem scoped(system);
    EXPECT_EQ(&MidiSystem::Active(), &system);
}

// --- built-in synthesizer --------------------------------------------------------

class SynthTest : public ::testing::Test {
protected:
    // Creates one offline synthesizer shared by the whole suite. With no soundfont it creates
    // none, and SetUp skips every test.
    static void SetUpTestSuite() {
        if (FindSoundFont().empty()) return;
        SynthOptions o;
        o.realTime = false;
        std::string error;
        // Released to a raw pointer that TearDownTestSuite deletes.
        synth_ = SynthDevice::Create(o, &error).release();
        ASSERT_NE(synth_, nullptr) << error;
    }
    static void TearDownTestSuite() {
        delete synth_;
        synth_ = nullptr;
    }
    void SetUp() override {
        if (!synth_) GTEST_SKIP() << "no General MIDI soundfont installed";
    }
    static SynthDevice* synth_;
};
SynthDevice* SynthTest::synth_ = nullptr;

TEST_F(SynthTest, TheSoundfontFoundExistsAndIsTheBestInstalled) {
    const std::string found = FindSoundFont();
    EXPECT_EQ(synth_->SoundFontPath(), found);
    // Without a soundfont named in the environment (the test run names one),
    // the program takes the first of its list that is installed.
    qktest::ScopedEnv unnamed("QK_SOUNDFONT", "");
    const std::string listed = FindSoundFont();
    const auto& list = SoundFontCandidates();
    auto it = std::find(list.begin(), list.end(), listed);
    ASSERT_NE(it, list.end());
    // Every candidate listed before the chosen one must be unreadable on this machine.
    for (auto before = list.begin(); before != it; ++before) EXPECT_FALSE(std::ifstream(*before).good()) << *before;
}

TEST_F(SynthTest, OfflineRenderSoundsTheNoteFromItsFrameOn) {
    auto stream = synth_->Open(InlineDispatcher(), nullptr);
    ASSERT_TRUE(stream);
    stream->SetTimeDivision(100);
    Buf a;
    // At 100 ticks per quarter and 120 BPM a tick is 5 ms, so tick 50 is 250 ms and tick 150 is
    // 750 ms.
    a.Short(0, 0x0000C0).Short(50, 0x7F3C90).Short(100, 0x3C80);  // note at 250 ms, off at 750 ms
    ASSERT_TRUE(stream->Out(&a.h));
    stream->Restart();
    // One second of frames at the synthesizer's rate.
    const int frames = static_cast<int>(synth_->SampleRate());  // one second
    std::vector<float> l(frames), r(frames);
    synth_->Render(l.data(), r.data(), frames);
    const int onset = static_cast<int>(synth_->SampleRate() / 4);
    auto peak = [&](int from, int to) {
        float p = 0;
        for (int i = from; i < to; ++i) p = std::max(p, std::fabs(l[i]) + std::fabs(r[i]));
        return p;
    };
    EXPECT_LT(peak(0, onset), 1e-5f);
    // FluidSynth takes an event at the start of its next block of 64 frames.
    EXPECT_GT(peak(onset, onset + 64 + 512), 0.001f);
    EXPECT_FALSE(a.h.inQueue);  // its last tick has played
    stream->Reset();
    stream.reset();
    // Let the tail die away so the next test starts from silence.
    std::vector<float> tail(frames * 3), tail2(frames * 3);
    synth_->Render(tail.data(), tail2.data(), frames * 3);
}

TEST_F(SynthTest, BankSelectReachesTheSynthesizer) {
    auto stream = synth_->Open(InlineDispatcher(), nullptr);
    ASSERT_TRUE(stream);
    // XG bank select: controller 0 = 127 turns channel 1 into a drum channel; the
    // same key then sounds a drum instead of the piano.
    auto render = [&](bool drums) {
        // Controller 0 on channel 1 is set to 127 or 0, then controller 32 to 0 and program 0. Key
        // 36 is then played at velocity 127.
        stream->SendShort(0x0000B1 | (drums ? 127 : 0) << 16);
        stream->SendShort(0x000020B1);
        stream->SendShort(0x0000C1);
        stream->SendShort(0x7F2491);
        // Half a second at a 44.1 kHz rate, rendered while the note sounds. The note is then
        // released, the stream reset, and two seconds of tail rendered away.
        std::vector<float> l(22050), r(22050);
        synth_->Render(l.data(), r.data(), 22050);
        stream->SendShort(0x2481);
        stream->Reset();
        std::vector<float> t(88200), t2(88200);
        synth_->Render(t.data(), t2.data(), 88200);
        return l;
    };
    const auto piano = render(false);
    const auto drum = render(true);
    double diff = 0, energy = 0;
    for (size_t i = 0; i < piano.size(); ++i) {
        diff += std::fabs(piano[i] - drum[i]);
        energy += std::fabs(piano[i]);
    }
    EXPECT_GT(energy, 0.0);
    // The drum version must differ from the piano by more than a tenth of the piano's total
    // magnitude.
    EXPECT_GT(diff, energy * 0.1);
}

// Channel 10 keeps a drum kit whatever bank select 0 a General MIDI file or a
// style sends it; a drum bank still selects another kit, and other channels
// switch banks as before.
TEST_F(SynthTest, ChannelTenStaysDrumsUnlessADrumKitIsSelected) {
    auto stream = synth_->Open(InlineDispatcher(), nullptr);
    ASSERT_TRUE(stream);
    struct Case {
        const char* name;
        std::vector<uint32_t> messages;
        int channel, bank, program;
    };
    // 0xB9 is a controller on channel 9 (the tenth). The value is in the third byte, so 0x7F00B9
    // sets controller 0 to 127. Bank 128 is what ChannelProgram reports for a drum kit.
    const Case cases[] = {
        {"GM bank 0 and program 0", {0x0000B9, 0x0020B9, 0x00C9}, 9, 128, 0},
        {"bank 0 with a program", {0x0000B9, 0x00C9 | 32 << 8}, 9, 128, 32},
        {"XG drum kit by bank", {0x7F00B9, 0x0020B9, 0x00C9 | 8 << 8}, 9, 128, 8},
        {"melodic channel, bank 0", {0x0000B1, 0x0020B1, 0x00C1 | 5 << 8}, 1, 0, 5},
        {"melodic channel made drums", {0x7F00B2, 0x00C2}, 2, 128, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stream->Reset();
        static const uint8_t kReset[] = {0xFF};
        OutMessage reset;
        reset.bytes = kReset;
        reset.length = 1;
        // 0xFF is a system reset, sent straight to the synthesizer.
        synth_->Message(reset);  // back to the power-on state
        for (uint32_t m : c.messages) stream->SendShort(m);
        std::vector<float> l(512), r(512);
        // A short render comes before the channel's bank and program are read back.
        synth_->Render(l.data(), r.data(), 512);
        int bank = -1, program = -1;
        ASSERT_TRUE(synth_->ChannelProgram(c.channel, bank, program));
        EXPECT_EQ(bank, c.bank);
        EXPECT_EQ(program, c.program);
    }
}

// The soundfont loads with no preset selected; a channel takes its power-on
// preset at its first note, and sounds exactly as after a program change 0.
TEST(SynthPresets, AFirstNoteWithoutAProgramChangeSoundsAsAfterProgramZero) {
    if (FindSoundFont().empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
    auto play = [](bool programChange, int channel) {
        SynthOptions o;
        o.realTime = false;
        std::string error;
        // Each play creates its own synthesizer, so both runs start from the same freshly loaded
        // state.
        auto synth = SynthDevice::Create(o, &error);
        EXPECT_TRUE(synth) << error;
        if (!synth) return std::vector<float>{};
        auto stream = synth->Open(InlineDispatcher(), nullptr);
        // Every port sends a system reset when it opens.
        static const uint8_t kXgOn[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
        OutMessage xg;
        xg.bytes = kXgOn;
        xg.length = sizeof kXgOn;
        synth->Message(xg);
        int bank = -1, program = -1;
        // Even before any note, the channel already reports the preset its first note will take.
        EXPECT_TRUE(synth->ChannelProgram(channel, bank, program));
        EXPECT_EQ(bank, channel == SynthDevice::kDrumChannel ? 128 : 0) << "the preset its first note takes";
        EXPECT_EQ(program, 0);
        const uint32_t ch = static_cast<uint32_t>(channel);
        if (programChange) stream->SendShort(0xC0 | ch);
        // Key 38 at velocity 100 on the chosen channel.
        stream->SendShort((0x90 | ch) | 38u << 8 | 100u << 16);
        std::vector<float> l(11025), r(11025);
        synth->Render(l.data(), r.data(), 11025);
        EXPECT_TRUE(synth->ChannelProgram(channel, bank, program));
        EXPECT_EQ(bank, channel == SynthDevice::kDrumChannel ? 128 : 0);
        EXPECT_EQ(program, 0);
        stream->Reset();
        return l;
    };
    for (int channel : {0, 5, SynthDevice::kDrumChannel}) {
        SCOPED_TRACE(channel);
        const auto lazy = play(false, channel);
        const auto chosen = play(true, channel);
        ASSERT_EQ(lazy.size(), chosen.size());
        float peak = 0;
        for (float v : lazy) peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.001f) << "the note sounds";
        // The two renders must match sample for sample.
        EXPECT_EQ(lazy, chosen) << "the same preset as a program change 0 selects";
    }
}

TEST(SynthRealTime, NoAudioOutputFailsWithAnErrorInsteadOfACrash) {
    if (FindSoundFont().empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
    SynthOptions o;
    // Prefers TimGM6mb when it is installed and falls back to the soundfont found otherwise.
    o.soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (!std::ifstream(o.soundFont).good()) o.soundFont = FindSoundFont();
    o.audioDriver = "no-such-driver";
    std::string error;
    auto synth = SynthDevice::Create(o, &error);
    // Failing in Create is allowed as long as there is an error message; otherwise opening a
    // stream must fail with one.
    if (!synth) {
        EXPECT_FALSE(error.empty());
        return;
    }
    auto stream = synth->Open(EngineThread(), nullptr, &error);
    EXPECT_EQ(stream, nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(SynthCreate, AMissingSoundfontIsAnError) {
    SynthOptions o;
    o.soundFont = "/nonexistent/none.sf2";
    o.realTime = false;
    std::string error;
    EXPECT_EQ(SynthDevice::Create(o, &error), nullptr);
    EXPECT_FALSE(error.empty());
}

// The soundfont the built-in synthesizer plays is known once an output has
// opened it, and only then (a machine whose ports all go to other devices
// loads none).
TEST(HostSystem, NamesTheSynthesizersSoundfontOnceOpened) {
    const std::string font = FindSoundFont();
    if (font.empty()) GTEST_SKIP() << "no soundfont on this machine";
    MidiSystem& host = HostMidiSystem();
    EXPECT_EQ(host.SynthSoundFont(), "") << "nothing has opened the synthesizer yet";
    std::string error;
    // Device 1000 does not exist, and the failed open must not load the soundfont.
    EXPECT_FALSE(host.OpenOutput(1000, nullptr, &error)) << "no such device";
    EXPECT_EQ(host.SynthSoundFont(), "") << "a failed open of another device loads no soundfont";
    // The audio output may be missing here; the soundfont loads before it opens.
    auto stream = host.OpenOutput(-1, nullptr, &error);
    EXPECT_EQ(host.SynthSoundFont(), font) << error;
}

TEST(HostSystem, ListsTheBuiltInSynthesizerFirst) {
    const auto outputs = HostMidiSystem().OutputDevices();
    ASSERT_FALSE(outputs.empty());
    EXPECT_EQ(outputs[0], kBuiltInSynthName);
}

// --- ALSA sequencer ----------------------------------------------------------------

TEST(AlsaSequencerBackend, PlaysThroughAQueueWhenTheSequencerExists) {
    AlsaSequencer* alsa = AlsaSequencer::Get();
    if (!alsa) GTEST_SKIP() << "no ALSA sequencer on this machine";
    const auto outputs = alsa->Outputs();
    if (outputs.empty()) GTEST_SKIP() << "no ALSA output port";
    std::promise<void> back;
    std::string error;
    auto stream = alsa->OpenOutput(outputs[0], EngineThread(), [&](StreamHeader*) { back.set_value(); }, &error);
    ASSERT_TRUE(stream) << error;
    // At 96 ticks per quarter the note-off follows 24 ticks later. The test waits up to 5 s for
    // the buffer to come back.
    ASSERT_EQ(stream->SetTimeDivision(96), 0);
    Buf a;
    a.Short(0, 0x403C90).Short(24, 0x3C80);
    ASSERT_TRUE(stream->Out(&a.h));
    stream->Restart();
    EXPECT_EQ(back.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    stream->Stop();
    stream->Reset();
}

// The ALSA port's drain over fake hooks (there is no sequencer here): it waits
// for room while the sequencer is full, within the bound, and says so when the
// sequencer stays full instead of spinning for ever.
TEST(AlsaDrain, WaitsForRoomWithinTheBound) {
    struct Case {
        const char* name;
        // 0 means drained, a negative value is an errno, and a positive value is the number of
        // events still waiting.
        std::vector<int> answers;  // what the drain attempts return, the last one repeated
        DrainResult want;
        int maxWaits;
    };
    const Case cases[] = {
        {"drained at once", {0}, DrainResult::kDone, 0},
        {"full, then room", {-EAGAIN, -EAGAIN, 3, 0}, DrainResult::kDone, 3},
        {"stays full", {-EAGAIN}, DrainResult::kFull, kDrainBoundMs},
        {"events left for ever", {5}, DrainResult::kFull, kDrainBoundMs},
        {"device gone", {-EAGAIN, -ENODEV}, DrainResult::kError, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t attempt = 0;
        int waits = 0;
        int64_t now = 1000;
        DrainHooks hooks;
        // Past the end of the list, the last answer is repeated.
        hooks.drain = [&] { return c.answers[std::min(attempt++, c.answers.size() - 1)]; };
        hooks.waitForRoom = [&](int ms) {
            EXPECT_GT(ms, 0);
            ++waits;
            // Each wait moves the fake clock by 1 ms, so a drain that hits the bound makes at most
            // kDrainBoundMs waits.
            now += 1;  // a poll that comes back after a millisecond without room
        };
        hooks.nowMs = [&] { return now; };
        EXPECT_EQ(DrainWithBound(hooks), c.want);
        EXPECT_LE(waits, c.maxWaits);
        // kFull may be reported only after at least the bound has passed on the fake clock.
        if (c.want == DrainResult::kFull) EXPECT_GE(now - 1000, kDrainBoundMs);
    }
}
