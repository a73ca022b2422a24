// An output stream of ours on the shared tick scheduler: the built-in
// synthesizer and the capture device play through it. It is driven either by a
// virtual clock (the owner calls AdvanceTo) or by a real-time thread of its own
// that sleeps until the next message is due.
#pragma once

#include "platform/midi/midistream.h"
#include "platform/midi/tickscheduler.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace qk::midi {

enum class ClockMode { kVirtual, kRealTime };

// Nanoseconds on the monotonic clock.
int64_t SteadyNowNs();

// Guards the buffer-done callback of one stream: a callback posted before a
// Stop() or after the stream closed is dropped, and closing waits for a
// callback that is already running on another thread.
class DoneGate {
public:
    explicit DoneGate(BufferDone done) : done_(std::move(done)) {}
    uint64_t Generation() const { return generation_.load(); }
    void NextGeneration() { generation_.fetch_add(1); }
    void Run(uint64_t generation, StreamHeader* header);
    void Close();

private:
    std::mutex mx_;
    std::condition_variable cv_;
    BufferDone done_;
    std::atomic<uint64_t> generation_{0};
    bool alive_ = true;
    int running_ = 0;
    std::thread::id runner_;
};

class SoftStream : public OutputStream {
public:
    SoftStream(std::string name, MessageSink& sink, ClockMode mode, Dispatcher& dispatcher, BufferDone done);
    ~SoftStream() override;

    std::string Name() const override { return name_; }
    int SetTimeDivision(int ticksPerQuarter) override;
    int TimeDivision() const override;
    bool Out(StreamHeader* header) override;
    void Restart() override;
    bool IsRunning() const override;
    void Stop() override;
    int64_t Position() override;
    bool SendShort(uint32_t message) override;
    bool SendLong(const uint8_t* bytes, size_t length) override;
    void Reset() override;

    ClockMode Mode() const { return mode_; }

    // Virtual clock only: moves the clock forward to `ns` and delivers what is
    // due, including what buffers handed over by the callbacks on the way make due.
    void AdvanceTo(int64_t ns);
    // The clock's time now.
    int64_t Now() const;
    // When something is next due (virtual or real time), if anything.
    std::optional<int64_t> NextDueNs() const;
    // The time of a tick under the tempo in force.
    int64_t TickToNs(int64_t tick) const;
    bool NoteIsOn(int channel, int key) const;

private:
    class Tracking : public MessageSink {
    public:
        explicit Tracking(SoftStream& s) : s_(s) {}
        void Message(const OutMessage& m) override;
        void Tempo(int64_t tick, int64_t dueNs, uint32_t tempo) override { s_.sink_.Tempo(tick, dueNs, tempo); }

    private:
        SoftStream& s_;
    };

    void Loop();
    void PostDone(const std::vector<StreamHeader*>& done, uint64_t generation);

    const std::string name_;
    MessageSink& sink_;
    const ClockMode mode_;
    Dispatcher& dispatcher_;
    std::shared_ptr<DoneGate> gate_;
    Tracking tracking_{*this};

    mutable std::mutex mx_;
    std::condition_variable cv_;
    TickScheduler scheduler_;
    ActiveNotes notes_;
    int64_t virtualNow_ = 0;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace qk::midi
