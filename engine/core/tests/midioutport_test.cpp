#include "engine/core/midioutport.h"

#include "platform/midi/midicapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace qk::midi;

namespace {

using Bytes = std::vector<uint8_t>;
using Seq = std::vector<std::pair<int64_t, Bytes>>;

constexpr int64_t kMs = 1'000'000;
const Bytes kXg(std::begin(kXgSystemOn), std::end(kXgSystemOn));

class FakeHost : public IMidiPortHost {
public:
    void BufferPump(CMidiOutPort& port) override {
        ++pumps;
        if (pump) pump(port);
    }
    void OutputStarted() override { ++started; }
    void ClearChannelLevels() override { ++levelClears; }
    void ShowMessage(const qk::Message& message) override { messages.emplace_back(message.English()); }

    std::atomic<int> pumps{0};
    std::atomic<int> started{0};
    int levelClears = 0;
    std::vector<std::string> messages;
    std::function<void(CMidiOutPort&)> pump;
};

class FakePlay : public IMidiPortPlayData {
public:
    int32_t GetQueueTick() const override { return tick.load(); }
    std::atomic<int32_t> tick{0};
};

Seq TicksAndBytes(const std::vector<CapturedEvent>& events) {
    Seq out;
    for (const auto& e : events) out.emplace_back(e.tick, e.bytes);
    return out;
}

class PortTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = &system.AddOutput("cap");
        port = std::make_unique<CMidiOutPort>(-1, &host);
        port->SetPlayData(&play);
    }
    // Opens the port and forgets the XG System On message.
    void OpenQuiet() {
        ASSERT_TRUE(port->Open(true));
        ASSERT_EQ(device->Take(), (std::vector<CapturedEvent>{CapturedEvent{-1, 0, 0, kXg}}));
    }
    void Start(int division = 120) {
        OpenQuiet();
        ASSERT_TRUE(port->StartStream(division));
    }
    bool SendAt(int32_t tick, uint8_t s, uint8_t d1, uint8_t d2) {
        play.tick = tick;
        return port->Send(s, d1, d2);
    }

    TestMidiSystem system;
    ScopedMidiSystem scoped{system};
    CaptureDevice* device = nullptr;
    FakeHost host;
    FakePlay play;
    std::unique_ptr<CMidiOutPort> port;
};

}  // namespace

TEST_F(PortTest, OpeningSendsXgSystemOnOnceAndClosingStopsTheStream) {
    ASSERT_TRUE(port->Open(true));
    EXPECT_TRUE(port->Open(true));  // already open: nothing again
    EXPECT_EQ(device->OpenCount(), 1);
    EXPECT_EQ(TicksAndBytes(device->Events()), (Seq{{-1, kXg}}));
    EXPECT_TRUE(port->Open(false));
    EXPECT_FALSE(port->IsOpen());
    EXPECT_FALSE(device->IsOpen());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(PortTest, ADeviceThatCannotOpenSaysSoAndPlaybackCannotStart) {
    device->SetFailOpen(true);
    EXPECT_FALSE(port->Open(true));
    // The message keeps its words and says why and where to choose another.
    EXPECT_EQ(host.messages, (std::vector<std::string>{qk::Message(engine_msg::kCantOpenOutNoSound).English()}));
    EXPECT_EQ(port->OpenFailure(), qk::Message(engine_msg::kCantOpenOutNoSound));
    EXPECT_FALSE(port->IsOpen());
    EXPECT_EQ(port->SetTimeDivision(120), kErrorNoStream);
    EXPECT_FALSE(port->StartStream(96));
    EXPECT_FALSE(port->IsStreaming());
    EXPECT_FALSE(port->Send(0x90, 60, 100));
}

TEST(OutputOpenFailure, TheReasonFollowsTheDevice) {
    const struct {
        int device, count;
        qk::Message message;
    } cases[] = {
        {-1, 1, qk::Message(engine_msg::kCantOpenOutNoSound)},      // the default: the built-in synthesizer
        {0, 3, qk::Message(engine_msg::kCantOpenOutNoSound)},
        {2, 3, qk::Message(engine_msg::kCantOpenOutFailed, {"2"})},  // there, but refused
        {3, 3, qk::Message(engine_msg::kCantOpenOutGone, {"3"})},    // past the machine's devices
        {7, 1, qk::Message(engine_msg::kCantOpenOutGone, {"7"})},
    };
    for (const auto& c : cases) {
        const qk::Message m = OutputOpenFailure(c.device, c.count);
        EXPECT_EQ(m, c.message) << c.device;
        EXPECT_EQ(m.English().rfind("Can't open MidiOut Driver\n\n", 0), 0u) << m.English();
        EXPECT_NE(m.English().find("Setup > MidiDriver"), std::string::npos) << m.English();
    }
}

TEST_F(PortTest, FilterOutsidePlaybackSendsAtOnceAndKeepsTheTables) {
    OpenQuiet();
    struct Step {
        Bytes in;
        bool sent;
        Bytes out;
    };
    const Step steps[] = {
        {{0x41, 1, 2}, false, {}},                  // not a status
        {{0xC2, 5, 0}, true, {0xC2, 5}},            // program goes out and is cached
        {{0xC2, 5, 0}, false, {}},                  // the same program again: nothing
        {{0xB2, 32, 3}, true, {0xB2, 32, 3}},       // bank select LSB reaches the device
        {{0xC2, 5, 0}, true, {0xC2, 5}},            // ... and the program follows it
        {{0xB2, 0, 1}, true, {0xB2, 0, 1}},         // bank select MSB too
        {{0xC2, 5, 0}, true, {0xC2, 5}},
        {{0xB2, 7, 100}, true, {0xB2, 7, 100}},     // other controllers as they are
        {{0x82, 61, 0}, false, {}},                 // note-off for a note not sounding
        {{0x92, 60, 90}, true, {0x92, 60, 90}},     // a preview note sounds
        {{0x92, 60, 0}, true, {0x82, 60, 0}},       // velocity 0 is a note-off
        {{0x82, 60, 0}, false, {}},                 // ... after which nothing is held
        {{0x99, 36, 100}, true, {0x99, 36, 100}},   // drums bypass the table
        {{0x89, 36, 64}, true, {0x89, 36, 0}},
        {{0x89, 37, 64}, true, {0x89, 37, 0}},      // even when not sounding
        {{0xA3, 60, 10}, true, {0xA3, 60, 10}},
        {{0xD3, 20, 0}, true, {0xD3, 20}},
        {{0xE3, 0, 64}, true, {0xE3, 0, 64}},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(port->Send(s.in[0], s.in[1], s.in[2]), s.sent) << int(s.in[0]) << " " << int(s.in[1]);
        const auto out = device->Take();
        if (s.out.empty()) {
            EXPECT_TRUE(out.empty()) << int(s.in[0]);
        } else {
            EXPECT_EQ(TicksAndBytes(out), (Seq{{-1, s.out}})) << int(s.in[0]);
        }
    }
    EXPECT_EQ(port->GetCachedProgram(2), 5);
    EXPECT_EQ(port->CountHeldNotes(9), 0);
}

TEST_F(PortTest, TheHundredAndFirstNoteOfAChannelIsNotSentAndReleaseAllFreesEverySlot) {
    OpenQuiet();
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(port->Send(0x93, static_cast<uint8_t>(i % 128), 80)) << i;
    EXPECT_FALSE(port->Send(0x93, 120, 80));
    EXPECT_EQ(port->CountHeldNotes(3), 100);
    ASSERT_TRUE(port->Send(0x99, 40, 80));
    device->Clear();
    port->ReleaseAll();
    const auto out = device->Take();
    ASSERT_EQ(out.size(), 100u);  // none for the drum
    EXPECT_EQ(out[0].bytes, (Bytes{0x83, 0, 0}));
    EXPECT_EQ(out[99].bytes, (Bytes{0x83, 99, 0}));
    EXPECT_EQ(port->CountHeldNotes(3), 0);
}

TEST_F(PortTest, TheFirstBufferGoesOutOnceMoreThanABarIsQueuedInIt) {
    Start(120);
    EXPECT_EQ(host.levelClears, 1);
    ASSERT_TRUE(SendAt(0, 0x90, 60, 100));
    ASSERT_TRUE(SendAt(240, 0x80, 60, 0));
    ASSERT_TRUE(SendAt(479, 0x90, 62, 100));  // 480 ticks in the buffer: not more than a bar
    EXPECT_EQ(port->GetBuffersOut(), 0);
    EXPECT_EQ(host.started.load(), 0);
    ASSERT_TRUE(SendAt(481, 0x80, 62, 0));
    EXPECT_EQ(port->GetBuffersOut(), 1);
    EXPECT_EQ(port->GetState(), CMidiStreamPort::State::kPlaying);
    EXPECT_EQ(host.started.load(), 1);
    // Later buffers wait until they are full or padded.
    ASSERT_TRUE(SendAt(1200, 0x90, 64, 100));
    EXPECT_EQ(port->GetBuffersOut(), 1);
    device->Drain();
    EXPECT_EQ(TicksAndBytes(device->Events()),
              (Seq{{1, {0x90, 60, 100}}, {241, {0x80, 60, 0}}, {480, {0x90, 62, 100}}, {482, {0x80, 62, 0}}}));
    EXPECT_EQ(port->GetBuffersOut(), 0);
    EXPECT_EQ(host.pumps.load(), 1);  // the buffer came back while playing
}

TEST_F(PortTest, ABufferGoesOutWhenFewerThanFortyBytesAreLeft) {
    Start(120);
    port->Pad(0);  // the first buffer is out; the next one is not a first buffer
    ASSERT_EQ(port->GetBuffersOut(), 1);
    // 680 records leave 32 bytes: the 680th event sends the buffer.
    for (int i = 0; i < 679; ++i) ASSERT_TRUE(SendAt(0, 0xB0, 7, 100));
    EXPECT_EQ(port->GetBuffersOut(), 1);
    ASSERT_TRUE(SendAt(0, 0xB0, 7, 100));
    EXPECT_EQ(port->GetBuffersOut(), 2);
}

TEST_F(PortTest, AFullRingRefusesEventsAndARefusedNoteOffKeepsItsSlot) {
    Start(120);
    port->Pad(0);
    ASSERT_TRUE(SendAt(0, 0x90, 60, 100));
    // Fill four more buffers without letting time pass.
    int sent = 1;
    while (port->GetBuffersOut() < 5) {
        ASSERT_TRUE(SendAt(0, 0xB0, 7, 100));
        ++sent;
        ASSERT_LT(sent, 4000);
    }
    EXPECT_FALSE(SendAt(1, 0x90, 61, 100));  // refused: not held afterwards
    EXPECT_FALSE(SendAt(1, 0x80, 60, 0));    // refused: still held
    EXPECT_EQ(port->CountHeldNotes(0), 1);
    EXPECT_TRUE(port->SendTempo(100));  // a tempo change is kept until there is room
    EXPECT_TRUE(port->HasPendingMessages());
    // Once buffers come back the note-off goes out.
    device->AdvanceTo(10 * kMs);
    EXPECT_LT(port->GetBuffersOut(), 5);
    EXPECT_TRUE(SendAt(1, 0x80, 60, 0));
    EXPECT_EQ(port->CountHeldNotes(0), 0);
}

TEST_F(PortTest, TempoSystemExclusiveAndReleasesThatAFullRingRefusesGoInWhenABufferComesBack) {
    Start(120);
    port->Pad(0);
    ASSERT_TRUE(SendAt(0, 0x90, 60, 100));
    ASSERT_TRUE(SendAt(0, 0x93, 64, 90));
    ASSERT_TRUE(SendAt(0, 0x99, 42, 90));
    int flood = 3;
    while (port->GetBuffersOut() < 5) {
        ASSERT_TRUE(SendAt(0, 0xB0, 7, 100));
        ASSERT_LT(++flood, 4000);
    }
    // The ring is full: these wait instead of being lost, and nothing blocks.
    play.tick = 5;
    EXPECT_TRUE(port->SendTempo(90));
    EXPECT_TRUE(port->SendTempo(60));  // replaces the tempo that has not gone in
    const Bytes body{0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
    EXPECT_TRUE(port->SendLong(body.data(), body.size()));
    EXPECT_TRUE(port->SendRaw(kXg.data(), kXg.size()));
    const Bytes huge(CMidiOutPort::kBufferBytes / 2, 0x01);
    EXPECT_FALSE(port->SendLong(huge.data(), huge.size()));  // more than the room for waiting messages
    port->ReleaseAll();
    EXPECT_EQ(port->CountHeldNotes(0), 1);
    EXPECT_EQ(port->CountHeldNotes(3), 1);
    EXPECT_TRUE(port->HasPendingMessages());
    EXPECT_TRUE(device->Events().empty());

    // The first buffer back lets them in, ahead of what the pump then sends.
    host.pump = [&](CMidiOutPort& p) {
        if (host.pumps.load() == 1) p.Send(0xB1, 10, 1);
    };
    device->AdvanceTo(10 * kMs);
    EXPECT_FALSE(port->HasPendingMessages());
    EXPECT_EQ(port->CountHeldNotes(0), 0);
    EXPECT_EQ(port->CountHeldNotes(3), 0);
    play.tick = 6;
    port->Pad(6);
    device->Drain();
    Seq tail;
    for (const auto& [tick, bytes] : TicksAndBytes(device->Events()))
        if (bytes != Bytes{0xB0, 7, 100}) tail.emplace_back(tick, bytes);
    Bytes bodyWithF0{0xF0};
    bodyWithF0.insert(bodyWithF0.end(), body.begin(), body.end());
    EXPECT_EQ(tail, (Seq{{1, {0x90, 60, 100}},
                         {1, {0x93, 64, 90}},
                         {1, {0x99, 42, 90}},
                         {6, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}},
                         {6, bodyWithF0},
                         {6, kXg},
                         {6, {0x80, 60, 0}},
                         {6, {0x83, 64, 0}},
                         {6, {0xB1, 10, 1}}}));
}

TEST_F(PortTest, StoppingDropsWhatWaitsForRoom) {
    Start(120);
    port->Pad(0);
    ASSERT_TRUE(SendAt(0, 0x90, 60, 100));
    while (port->GetBuffersOut() < 5) ASSERT_TRUE(SendAt(0, 0xB0, 7, 100));
    EXPECT_TRUE(port->SendTempo(60));
    port->ReleaseAll();
    ASSERT_TRUE(port->HasPendingMessages());
    port->StopStream();
    EXPECT_FALSE(port->HasPendingMessages());
    ASSERT_TRUE(port->StartStream(120));
    port->Pad(0);
    device->Clear();
    device->Drain();
    EXPECT_TRUE(device->Events().empty());
}

TEST_F(PortTest, AFailedHandOverRefusesLaterEventsInsteadOfLosingThem) {
    Start(120);
    port->Pad(0);
    device->Drain();
    device->SetRefuseBuffers(true);
    int accepted = 0;
    bool refused = false;
    for (int i = 0; i < 800; ++i) {
        if (SendAt(i, 0xB0, 7, static_cast<uint8_t>(i % 128))) {
            ++accepted;
        } else {
            refused = true;
            break;
        }
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(port->HasSendFailed());
    EXPECT_EQ(accepted, 680);
    device->SetRefuseBuffers(false);
    ASSERT_TRUE(SendAt(accepted, 0xB0, 7, 0));  // the full buffer goes out first
    EXPECT_FALSE(port->HasSendFailed());
    port->Pad(accepted + 1);
    device->Drain();
    // Every event that was taken is played, in order.
    const auto out = device->Events();
    ASSERT_EQ(out.size(), static_cast<size_t>(accepted) + 1);
    for (int i = 0; i <= accepted; ++i) EXPECT_EQ(out[i].tick, i + 1) << i;
}

TEST_F(PortTest, TheLeadDelaysTheStartAndThePositionStartsAtZero) {
    Start(120);
    port->SetLead(100);  // 120 x 100 / 500 = 24 ticks
    EXPECT_EQ(port->GetLead(), 24);
    EXPECT_EQ(port->Position(), 0);
    ASSERT_TRUE(SendAt(0, 0x90, 60, 100));
    port->Pad(0);
    EXPECT_EQ(port->Position(), 0);  // not negative
    device->Drain();
    EXPECT_EQ(TicksAndBytes(device->Events()), (Seq{{25, {0x90, 60, 100}}}));
    ASSERT_TRUE(device->AdvanceToTick(30));
    EXPECT_EQ(port->Position(), 6);
    // Stopped, the position is the last one read.
    port->StopStream();
    EXPECT_EQ(port->Position(), 6);
}

TEST_F(PortTest, StopReleasesEverySoundingNoteAtOnceAndForgetsTheRun) {
    Start(120);
    ASSERT_TRUE(SendAt(0, 0xC1, 4, 0));
    ASSERT_TRUE(SendAt(0, 0x91, 60, 100));
    ASSERT_TRUE(SendAt(0, 0x99, 42, 100));
    ASSERT_TRUE(SendAt(600, 0x81, 60, 0));  // sends the first buffer (601 ticks)
    ASSERT_TRUE(SendAt(600, 0x91, 64, 100));
    port->Pad(600);
    ASSERT_EQ(port->GetBuffersOut(), 2);
    device->AdvanceTo(300 * kMs);  // tick 72: the first note sounds, its off is far ahead
    device->Clear();
    const int pumpsBefore = host.pumps.load();
    port->StopStream();
    // Notes sounding on the device are turned off at once; nothing waits for
    // the buffers that are still out.
    EXPECT_EQ(TicksAndBytes(device->Take()), (Seq{{-1, {0x81, 60, 0}}, {-1, {0x89, 42, 0}}}));
    EXPECT_EQ(port->GetBuffersOut(), 0);
    EXPECT_FALSE(port->IsStreaming());
    EXPECT_EQ(port->GetCachedProgram(1), CMidiOutPort::kUnknown);
    EXPECT_EQ(port->CountHeldNotes(1), 0);
    EXPECT_EQ(port->GetLastQueuedTick(), 0);
    device->AdvanceTo(5000 * kMs);
    EXPECT_TRUE(device->Events().empty());
    EXPECT_EQ(host.pumps.load(), pumpsBefore);
    // A new run starts cleanly.
    ASSERT_TRUE(port->StartStream(120));
    ASSERT_TRUE(SendAt(0, 0x90, 50, 90));
    port->Pad(0);
    device->Drain();
    EXPECT_EQ(TicksAndBytes(device->Events()), (Seq{{1, {0x90, 50, 90}}}));
}

TEST_F(PortTest, StartingAStreamRepeatsProgramsAndHeldNotes) {
    OpenQuiet();
    ASSERT_TRUE(port->Send(0xC0, 10, 0));
    ASSERT_TRUE(port->Send(0xC5, 20, 0));
    ASSERT_TRUE(port->Send(0x95, 70, 90));
    ASSERT_TRUE(port->Send(0x95, 72, 91));
    ASSERT_TRUE(port->Send(0x99, 36, 90));
    device->Clear();
    ASSERT_TRUE(port->StartStream(96));
    EXPECT_FALSE(port->StartStream(96));  // already streaming
    port->Pad(0);
    device->Drain();
    EXPECT_EQ(TicksAndBytes(device->Events()),
              (Seq{{1, {0xC0, 10}}, {1, {0xC5, 20}}, {1, {0x95, 70, 90}}}));
}

TEST_F(PortTest, PaddingKeepsBuffersComingBackWhenNothingIsDue) {
    Start(120);
    port->Pad(10);
    EXPECT_EQ(port->GetBuffersOut(), 1);
    port->Pad(20);
    EXPECT_EQ(port->GetBuffersOut(), 2);
    port->Pad(30);  // two out already: nothing
    EXPECT_EQ(port->GetBuffersOut(), 2);
    device->Drain();
    EXPECT_TRUE(device->Events().empty());  // the filler only marks time
    EXPECT_EQ(port->GetBuffersOut(), 0);
    EXPECT_EQ(host.pumps.load(), 2);
}

TEST_F(PortTest, TempoAndSystemExclusiveDuringARun) {
    Start(120);
    ASSERT_TRUE(SendAt(0, 0x90, 60, 100));
    play.tick = 120;
    ASSERT_TRUE(port->SendTempo(60));
    const Bytes body{0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
    ASSERT_TRUE(port->SendLong(body.data(), body.size()));
    ASSERT_TRUE(SendAt(240, 0x80, 60, 0));
    port->Pad(240);
    device->Drain();
    const auto out = device->Events();
    EXPECT_EQ(TicksAndBytes(out), (Seq{{1, {0x90, 60, 100}},
                                       {121, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}},
                                       {121, kXg},
                                       {241, {0x80, 60, 0}}}));
    // 120 ticks at 120 BPM, then 120 at 60 BPM.
    EXPECT_EQ(out[3].dueNs - out[0].dueNs, 1500 * kMs);
}

TEST_F(PortTest, RawMessagesOutsideARunAllArrive) {
    OpenQuiet();
    const Bytes gm{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    ASSERT_TRUE(port->SendRaw(gm.data(), gm.size()));
    ASSERT_TRUE(port->SendRaw(kXg.data(), kXg.size()));
    const Bytes body{0x7E, 0x7F, 0x09, 0x01, 0xF7};
    ASSERT_TRUE(port->SendLong(body.data(), body.size()));
    EXPECT_EQ(TicksAndBytes(device->Events()), (Seq{{-1, gm}, {-1, kXg}, {-1, gm}}));
}

TEST_F(PortTest, AnEventBehindTheLastQueuedTickIsNotSentBackInTime) {
    Start(120);
    ASSERT_TRUE(SendAt(100, 0x90, 60, 100));
    ASSERT_TRUE(SendAt(40, 0x80, 60, 0));  // behind: plays at the last tick
    port->Pad(100);
    device->Drain();
    EXPECT_EQ(TicksAndBytes(device->Events()), (Seq{{101, {0x90, 60, 100}}, {101, {0x80, 60, 0}}}));
}

// A run on the real-time clock: the pump refills from the engine thread while
// the user-interface thread stops in the middle. Stop returns although buffers
// are out, and every note that sounded is released.
TEST(PortRealTime, StopInTheMiddleOfARunNeverHangsAndLeavesNoNoteOn) {
    TestMidiSystem system;
    CaptureDevice& device = system.AddOutput("rt", ClockMode::kRealTime);
    ScopedMidiSystem scoped(system);
    FakeHost host;
    FakePlay play;
    CMidiOutPort port(-1, &host);
    port.SetPlayData(&play);
    std::mutex engine;  // stands for the engine mutex: the pump only try-locks it
    host.pump = [&](CMidiOutPort& p) {
        std::unique_lock lock(engine, std::try_to_lock);
        if (!lock.owns_lock()) return;
        while (p.GetBuffersOut() < 4 && play.tick < 100000) {
            const int t = play.tick.load();
            if (t % 24 == 0) p.Send(0x90, static_cast<uint8_t>(60 + t / 24 % 12), 100);
            if (t % 24 == 12) p.Send(0x80, static_cast<uint8_t>(60 + t / 24 % 12), 0);
            play.tick = t + 1;
            if (t % 48 == 47) break;
        }
        p.Pad(play.tick);
    };
    ASSERT_TRUE(port.Open(true));
    ASSERT_TRUE(port.StartStream(480));  // 1 ms a tick at 125 BPM is close enough
    port.SetLead(100);
    host.pump(port);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    {
        std::lock_guard lock(engine);
        port.StopStream();
    }
    EXPECT_EQ(port.GetBuffersOut(), 0);
    EngineThread().Flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EngineThread().Flush();
    ActiveNotes sounding;
    int ons = 0;
    for (const auto& e : device.Events()) {
        sounding.Update(e.bytes.data(), e.bytes.size());
        if (e.bytes[0] == 0x90) ++ons;
    }
    EXPECT_GT(ons, 0);
    EXPECT_TRUE(sounding.Empty());
    port.Open(false);
}
