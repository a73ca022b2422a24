#include "platform/midi/midicapture.h"

namespace qk::midi {

// Playing is left to SoftStream, with the device as its sink; this class only unregisters itself
// on destruction and applies the device's refuse switch.
class CaptureStream : public SoftStream {
public:
    CaptureStream(CaptureDevice& device, Dispatcher& dispatcher, BufferDone done)
        : SoftStream(device.Name(), device, device.Mode(), dispatcher, std::move(done)), device_(device) {}
    ~CaptureStream() override { device_.Detach(this); }
    // Refusal is checked first, so when it is set SoftStream::Out is never called and the buffer
    // is not taken.
    bool Out(StreamHeader* header) override { return !device_.refuseBuffers_.load() && SoftStream::Out(header); }

private:
    CaptureDevice& device_;
};

CaptureDevice::CaptureDevice(std::string name, ClockMode mode) : name_(std::move(name)), mode_(mode) {}

CaptureDevice::~CaptureDevice() = default;

std::unique_ptr<OutputStream> CaptureDevice::Open(Dispatcher& dispatcher, BufferDone done) {
    std::lock_guard lock(streamMx_);
    // A second Open while a stream exists returns null rather than replacing it, and openCount_
    // counts only the opens that succeed.
    if (failOpen_ || stream_) return nullptr;
    auto stream = std::make_unique<CaptureStream>(*this, dispatcher, std::move(done));
    stream_ = stream.get();
    ++openCount_;
    return stream;
}

bool CaptureDevice::IsOpen() const {
    std::lock_guard lock(streamMx_);
    return stream_ != nullptr;
}

CaptureStream* CaptureDevice::Current() const {
    std::lock_guard lock(streamMx_);
    return stream_;
}

void CaptureDevice::Detach(CaptureStream* stream) {
    // Waits for a clock move in progress on another thread.
    std::lock_guard advance(advanceMx_);
    // The lock order is advanceMx_ then streamMx_, as in the advance methods, which take streamMx_
    // through Current(); advanceMx_ is recursive, so a stream destroyed from a callback during an
    // advance takes it again on the same thread.
    std::lock_guard lock(streamMx_);
    // The pointer is cleared only if it still names this stream.
    if (stream_ == stream) stream_ = nullptr;
}

// With no stream open nothing moves, since AdvanceTo finds no stream either.
void CaptureDevice::AdvanceBy(int64_t ns) { AdvanceTo(Now() + ns); }

void CaptureDevice::AdvanceTo(int64_t ns) {
    std::lock_guard advance(advanceMx_);
    // Because advanceMx_ is held, a stream destroyed on another thread waits in Detach until this
    // call returns, so s stays valid throughout.
    if (CaptureStream* s = Current()) s->AdvanceTo(ns);
}

bool CaptureDevice::AdvanceToTick(int64_t tick) {
    std::lock_guard advance(advanceMx_);
    CaptureStream* s = Current();
    // Only a running stream on a virtual clock can be driven to a tick.
    if (!s || !s->IsRunning() || mode_ != ClockMode::kVirtual) return false;
    // A tempo change met on the way moves the time of the tick; go again.
    for (int i = 0; i < 100000 && (s = Current()) && s->Position() < tick; ++i) {
        // Current() is read again on each pass because a callback may have destroyed the stream,
        // and the pass count bounds the loop.
        const int64_t at = s->TickToNs(tick);
        // When the tick's time is not after Now, the clock still moves 1 ns so every pass makes
        // progress; e.g. Now 1000 and TickToNs 1000 advance to 1001.
        s->AdvanceTo(at > s->Now() ? at : s->Now() + 1);
    }
    // True only if the stream survived the callbacks run on the way.
    return Current() != nullptr;
}

void CaptureDevice::Drain() {
    std::lock_guard advance(advanceMx_);
    CaptureStream* s;
    for (int i = 0; i < 1000000 && (s = Current()); ++i) {
        const std::optional<int64_t> due = s->NextDueNs();
        // An empty NextDueNs means nothing is queued, which ends the drain.
        if (!due) return;
        // An event that is already overdue is delivered by advancing to Now, so the clock never
        // moves backward.
        s->AdvanceTo(*due > s->Now() ? *due : s->Now());
    }
}

int64_t CaptureDevice::Now() const {
    CaptureStream* s = Current();
    // 0 while no stream is open.
    return s ? s->Now() : 0;
}

std::vector<CapturedEvent> CaptureDevice::Events() const {
    std::lock_guard lock(eventsMx_);
    // Returns a copy, which later deliveries do not change.
    return events_;
}

std::vector<CapturedEvent> CaptureDevice::Take() {
    std::lock_guard lock(eventsMx_);
    std::vector<CapturedEvent> out;
    // The swap hands the events over and empties the device under one lock, so an event delivered
    // from another thread lands in one of the two and is not lost.
    out.swap(events_);
    return out;
}

void CaptureDevice::Clear() {
    std::lock_guard lock(eventsMx_);
    events_.clear();
}

void CaptureDevice::Message(const OutMessage& m) {
    CapturedEvent e;
    e.tick = m.tick;
    e.dueNs = m.dueNs;
    // In real time the steady clock at delivery is stamped, to measure timing; on the virtual
    // clock atNs simply equals dueNs.
    e.atNs = mode_ == ClockMode::kRealTime ? SteadyNowNs() : m.dueNs;
    // The bytes are copied, so m.bytes need not outlive the call.
    e.bytes.assign(m.bytes, m.bytes + m.length);
    std::lock_guard lock(eventsMx_);
    events_.push_back(std::move(e));
}

void CaptureDevice::Tempo(int64_t tick, int64_t dueNs, uint32_t tempo) {
    CapturedEvent e;
    e.tick = tick;
    e.dueNs = dueNs;
    e.atNs = mode_ == ClockMode::kRealTime ? SteadyNowNs() : dueNs;
    // The tempo is written big-endian in three bytes; e.g. 500000 = 0x07A120 gives FF 51 03 07 A1
    // 20.
    e.bytes = {0xFF, 0x51, 0x03, static_cast<uint8_t>(tempo >> 16), static_cast<uint8_t>(tempo >> 8),
               static_cast<uint8_t>(tempo)};
    std::lock_guard lock(eventsMx_);
    events_.push_back(std::move(e));
}

// --- fake input ----------------------------------------------------------------

class FakeInputPort : public InputPort {
public:
    FakeInputPort(FakeInputDevice& device, InputCallback callback) : device_(device), callback_(std::move(callback)) {}
    // The device's pointer is cleared only if it still points at this port, under the device's
    // mutex.
    ~FakeInputPort() override {
        std::lock_guard lock(device_.mx_);
        if (device_.port_ == this) device_.port_ = nullptr;
    }
    std::string Name() const override { return device_.Name(); }
    bool Start() override {
        std::lock_guard lock(device_.mx_);
        started_ = true;
        return true;
    }
    void Stop() override {
        std::lock_guard lock(device_.mx_);
        started_ = false;
    }
    // This port holds nothing queued, so a reset only stops it.
    void Reset() override { Stop(); }

    FakeInputDevice& device_;
    InputCallback callback_;
    bool started_ = false;
};

FakeInputDevice::~FakeInputDevice() {
    std::lock_guard lock(mx_);
    port_ = nullptr;
}

std::unique_ptr<InputPort> FakeInputDevice::Open(InputCallback callback) {
    std::lock_guard lock(mx_);
    // One port at a time; null while one is open or when the device is set to fail.
    if (failOpen_ || port_) return nullptr;
    auto port = std::make_unique<FakeInputPort>(*this, std::move(callback));
    port_ = port.get();
    return port;
}

bool FakeInputDevice::IsOpen() const {
    std::lock_guard lock(mx_);
    return port_ != nullptr;
}

bool FakeInputDevice::IsStarted() const {
    std::lock_guard lock(mx_);
    return port_ && port_->started_;
}

bool FakeInputDevice::Deliver(uint32_t message, uint32_t millis) {
    InputCallback callback;
    {
        std::lock_guard lock(mx_);
        // A message whose low byte is not a status, or is F0 or F7, is dropped; e.g. 0x403C90
        // (status 0x90) passes, and 0x3C does not.
        if (!port_ || !port_->started_ || ShortMessageLength(static_cast<uint8_t>(message)) == 0) return false;
        // The callback is copied and called after the lock is released, so it may call back into
        // the device (IsStarted, Stop) without blocking on mx_.
        callback = port_->callback_;
    }
    if (callback) callback(message, millis);
    return true;
}

// --- test system -----------------------------------------------------------------

CaptureDevice& TestMidiSystem::AddOutput(std::string name, ClockMode mode) {
    // Each device sits behind a unique_ptr, so the reference returned stays valid as more devices
    // are added.
    outputs_.push_back(std::make_unique<CaptureDevice>(std::move(name), mode));
    return *outputs_.back();
}

FakeInputDevice& TestMidiSystem::AddInput(std::string name) {
    inputs_.push_back(std::make_unique<FakeInputDevice>(std::move(name)));
    return *inputs_.back();
}

std::vector<std::string> TestMidiSystem::OutputDevices() {
    std::vector<std::string> names;
    for (auto& d : outputs_) names.push_back(d->Name());
    return names;
}

std::vector<std::string> TestMidiSystem::InputDevices() {
    std::vector<std::string> names;
    for (auto& d : inputs_) names.push_back(d->Name());
    return names;
}

std::unique_ptr<OutputStream> TestMidiSystem::OpenOutput(int device, BufferDone done, std::string* error) {
    // -1 selects the first output.
    if (device == -1) device = 0;
    if (device < 0 || static_cast<size_t>(device) >= outputs_.size()) {
        if (error) *error = "no such output device";
        return nullptr;
    }
    CaptureDevice& d = *outputs_[static_cast<size_t>(device)];
    Dispatcher& dispatcher = d.Mode() == ClockMode::kVirtual ? InlineDispatcher() : EngineThread();
    auto stream = d.Open(dispatcher, std::move(done));
    // Null from Open means a stream is already open or the device is set to fail.
    if (!stream && error) *error = "the device cannot be opened";
    return stream;
}

std::unique_ptr<InputPort> TestMidiSystem::OpenInput(int device, InputCallback callback, std::string* error) {
    // Unlike OpenOutput, -1 is not mapped to a default device here.
    if (device < 0 || static_cast<size_t>(device) >= inputs_.size()) {
        if (error) *error = "no such input device";
        return nullptr;
    }
    auto port = inputs_[static_cast<size_t>(device)]->Open(std::move(callback));
    if (!port && error) *error = "the device cannot be opened";
    return port;
}

}  // namespace qk::midi
