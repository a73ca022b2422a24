// Test devices: an output that records every message with its stream tick and
// exact bytes, driven by a virtual clock that the test advances (or by the real
// clock, to measure timing), and an input that the test feeds.
#pragma once

#include "platform/midi/midisystem.h"
#include "platform/midi/softstream.h"

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace qk::midi {

struct CapturedEvent {
    int64_t tick = -1;      // stream tick; -1 for a message sent at once
    int64_t dueNs = 0;      // intended time on the device's clock
    int64_t atNs = 0;       // time of delivery on the device's clock
    std::vector<uint8_t> bytes;  // the message; for a tempo change FF 51 03 tt tt tt
    bool operator==(const CapturedEvent& o) const { return tick == o.tick && bytes == o.bytes; }
};

class CaptureStream;

class CaptureDevice : public MessageSink {
public:
    explicit CaptureDevice(std::string name = "Capture", ClockMode mode = ClockMode::kVirtual);
    ~CaptureDevice() override;

    const std::string& Name() const { return name_; }
    ClockMode Mode() const { return mode_; }

    // Opens the device as a stream (one at a time; null while one is open or
    // when the device is set to fail).
    std::unique_ptr<OutputStream> Open(Dispatcher& dispatcher, BufferDone done);
    void SetFailOpen(bool fail) { failOpen_ = fail; }
    // While set, the stream refuses every buffer handed to it (a failing device).
    void SetRefuseBuffers(bool refuse) { refuseBuffers_.store(refuse); }
    bool IsOpen() const;
    int OpenCount() const { return openCount_; }

    // Virtual clock: moves time forward and delivers what falls due.
    void AdvanceBy(int64_t ns);
    void AdvanceTo(int64_t ns);
    // Moves time forward until the stream has reached `tick` (taking the tempo
    // changes on the way). Returns false when no stream is open and running.
    bool AdvanceToTick(int64_t tick);
    // Delivers everything queued (the stream stays running).
    void Drain();
    int64_t Now() const;

    std::vector<CapturedEvent> Events() const;
    // The events, and the device is emptied.
    std::vector<CapturedEvent> Take();
    void Clear();

    void Message(const OutMessage& message) override;
    void Tempo(int64_t tick, int64_t dueNs, uint32_t microsPerQuarter) override;

private:
    friend class CaptureStream;
    void Detach(CaptureStream* stream);

    const std::string name_;
    const ClockMode mode_;
    bool failOpen_ = false;
    std::atomic<bool> refuseBuffers_{false};
    int openCount_ = 0;
    // advanceMx_ is held while the clock moves (callbacks run under it);
    // streamMx_ only guards the pointer and is never held while calling out, so
    // that opening (under a caller's lock) never waits for a callback.
    mutable std::recursive_mutex advanceMx_;
    mutable std::mutex streamMx_;
    CaptureStream* stream_ = nullptr;
    CaptureStream* Current() const;
    mutable std::mutex eventsMx_;
    std::vector<CapturedEvent> events_;
};

class FakeInputDevice {
public:
    explicit FakeInputDevice(std::string name = "Fake input") : name_(std::move(name)) {}
    ~FakeInputDevice();

    const std::string& Name() const { return name_; }
    std::unique_ptr<InputPort> Open(InputCallback callback);
    void SetFailOpen(bool fail) { failOpen_ = fail; }
    bool IsOpen() const;
    bool IsStarted() const;

    // A message arrives `millis` after the input was started. It is passed on
    // (on the caller's thread) only while the port is open and started; returns
    // whether it was.
    bool Deliver(uint32_t message, uint32_t millis);

private:
    friend class FakeInputPort;
    const std::string name_;
    bool failOpen_ = false;
    mutable std::mutex mx_;
    class FakeInputPort* port_ = nullptr;
};

// A machine of test devices.
class TestMidiSystem : public MidiSystem {
public:
    // Callbacks of virtual-clock outputs run inline when the test advances the
    // clock; those of real-time outputs on the engine thread.
    CaptureDevice& AddOutput(std::string name = "Capture", ClockMode mode = ClockMode::kVirtual);
    FakeInputDevice& AddInput(std::string name = "Fake input");
    CaptureDevice& Output(int device) { return *outputs_.at(static_cast<size_t>(device)); }
    FakeInputDevice& Input(int device) { return *inputs_.at(static_cast<size_t>(device)); }

    std::vector<std::string> OutputDevices() override;
    std::vector<std::string> InputDevices() override;
    std::unique_ptr<OutputStream> OpenOutput(int device, BufferDone done, std::string* error = nullptr) override;
    std::unique_ptr<InputPort> OpenInput(int device, InputCallback callback, std::string* error = nullptr) override;

private:
    std::deque<std::unique_ptr<CaptureDevice>> outputs_;
    std::deque<std::unique_ptr<FakeInputDevice>> inputs_;
};

}  // namespace qk::midi
