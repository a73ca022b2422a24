/*
 * Plays queued stream buffers through the shared tick scheduler, with time from either a virtual
 * clock that the owner moves forward or a real-time thread of the stream's own. The scheduler, the
 * note table, the virtual clock and the quit flag are all guarded by mx_. Scheduled and immediate
 * messages go through Tracking, which updates the note table before forwarding to the sink, so
 * Reset can later release whatever still sounds. Finished buffers go back through the dispatcher
 * as DoneGate::Run calls that carry the generation read with the lock held. Stop and the
 * destructor bump that generation, so callbacks posted earlier are dropped.
 */
#include "platform/midi/softstream.h"

#include <chrono>
#include <ctime>
#include <algorithm>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

namespace qk::midi {

namespace {
// The real-time thread sleeps until this long before a message is due and
// then waits the rest actively, so that wake-up latency does not add to the
// onset time.
constexpr int64_t kSpinNs = 150'000;

// Issues the x86 pause hint to ease the busy wait in Loop; on other targets the body is empty and
// the spin simply polls the clock.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
}  // namespace

// Loop turns these values directly into steady_clock time points. Example: 2 s and 5 ns gives
// 2'000'000'005.
int64_t SteadyNowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// --- DoneGate ----------------------------------------------------------------

void DoneGate::Run(uint64_t generation, StreamHeader* header) {
    // done_ is copied with the lock held and called without it, so a callback can call into the
    // stream, or into Close, without deadlocking on mx_.
    BufferDone done;
    {
        std::lock_guard lock(mx_);
        // A call posted before a Stop, or before the stream closed, carries an old generation or
        // meets alive_ false, and is dropped here.
        if (!alive_ || generation != generation_.load()) return;
        ++running_;
        // Remembered so that Close, if it is called from inside a callback on this thread, does
        // not wait for itself.
        runner_ = std::this_thread::get_id();
        done = done_;
    }
    if (done) done(header);
    std::lock_guard lock(mx_);
    --running_;
    cv_.notify_all();
}

void DoneGate::Close() {
    std::unique_lock lock(mx_);
    alive_ = false;
    // Blocks until every Run that has started has finished, unless the caller is the thread that
    // last entered Run. Because alive_ is already false, any later Run returns at once.
    if (runner_ != std::this_thread::get_id()) cv_.wait(lock, [&] { return running_ == 0; });
}

// --- SoftStream --------------------------------------------------------------

SoftStream::SoftStream(std::string name, MessageSink& sink, ClockMode mode, Dispatcher& dispatcher, BufferDone done)
    : name_(std::move(name)), sink_(sink), mode_(mode), dispatcher_(dispatcher),
      gate_(std::make_shared<DoneGate>(std::move(done))) {
    // Only the real-time mode has a thread. The virtual mode delivers messages only when AdvanceTo
    // is called.
    if (mode_ == ClockMode::kRealTime) thread_ = std::thread([this] { Loop(); });
}

// The order matters. Under the lock, quit_ stops Loop, Stop empties the scheduler and the new
// generation drops pending callbacks. Then the thread is joined, so nothing new gets posted. Close
// comes last and waits for a callback that is already running. Posted calls hold their own
// reference to the gate, so they can still run safely after the stream is gone.
SoftStream::~SoftStream() {
    {
        std::lock_guard lock(mx_);
        quit_ = true;
        scheduler_.Stop();
        gate_->NextGeneration();
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    gate_->Close();
}

// Runs with mx_ held (inside Advance, SendShort and SendLong), so the note table and the sink see
// messages in the same order.
void SoftStream::Tracking::Message(const OutMessage& m) {
    s_.notes_.Update(m.bytes, m.length);
    s_.sink_.Message(m);
}

int SoftStream::SetTimeDivision(int ticksPerQuarter) {
    std::lock_guard lock(mx_);
    return scheduler_.SetTimeDivision(ticksPerQuarter);
}

int SoftStream::TimeDivision() const {
    std::lock_guard lock(mx_);
    return scheduler_.TimeDivision();
}

bool SoftStream::Out(StreamHeader* header) {
    bool ok;
    {
        std::lock_guard lock(mx_);
        // Buffers are refused once the destructor has begun.
        if (quit_) return false;
        ok = scheduler_.Submit(header);
    }
    // Wakes Loop so it picks up a due time that may now be earlier.
    if (ok) cv_.notify_all();
    return ok;
}

void SoftStream::Restart() {
    {
        std::lock_guard lock(mx_);
        // The scheduler's time origin is the current clock reading, virtual or monotonic depending
        // on the mode.
        scheduler_.Start(mode_ == ClockMode::kVirtual ? virtualNow_ : SteadyNowNs());
    }
    cv_.notify_all();
}

bool SoftStream::IsRunning() const {
    std::lock_guard lock(mx_);
    return scheduler_.Running();
}

void SoftStream::Stop() {
    {
        std::lock_guard lock(mx_);
        scheduler_.Stop();
        // Callbacks already posted for buffers finished before this point become stale and are
        // dropped by DoneGate::Run.
        gate_->NextGeneration();
    }
    cv_.notify_all();
}

int64_t SoftStream::Position() {
    std::lock_guard lock(mx_);
    return scheduler_.PositionAt(mode_ == ClockMode::kVirtual ? virtualNow_ : SteadyNowNs());
}

bool SoftStream::SendShort(uint32_t message) {
    // Unpacks the packed message low byte first. Example: 0x7F4593 gives 93 45 7F.
    const uint8_t bytes[3] = {static_cast<uint8_t>(message), static_cast<uint8_t>(message >> 8),
                              static_cast<uint8_t>(message >> 16)};
    const int length = ShortMessageLength(bytes[0]);
    // A first byte that is not a status byte, such as 0x12, has length 0 and is refused.
    if (length == 0) return false;
    std::lock_guard lock(mx_);
    tracking_.Message(OutMessage{-1, 0, bytes, static_cast<size_t>(length)});
    return true;
}

bool SoftStream::SendLong(const uint8_t* bytes, size_t length) {
    if (!bytes || length == 0) return false;
    std::lock_guard lock(mx_);
    tracking_.Message(OutMessage{-1, 0, bytes, length});
    return true;
}

void SoftStream::Reset() {
    std::lock_guard lock(mx_);
    // TakeReleases empties the table. The releases go straight to sink_, not through tracking_, so
    // they are not tracked again. Example: 0x4081 is sent as 81 40 00.
    for (uint32_t m : notes_.TakeReleases()) {
        const uint8_t bytes[3] = {static_cast<uint8_t>(m), static_cast<uint8_t>(m >> 8), static_cast<uint8_t>(m >> 16)};
        sink_.Message(OutMessage{-1, 0, bytes, 3});
    }
}

void SoftStream::PostDone(const std::vector<StreamHeader*>& done, uint64_t generation) {
    for (StreamHeader* header : done) {
        // Each posted call holds its own shared_ptr to the gate, so the gate outlives the stream
        // while calls are still queued.
        std::shared_ptr<DoneGate> gate = gate_;
        dispatcher_.Post([gate, generation, header] { gate->Run(generation, header); });
    }
}

void SoftStream::AdvanceTo(int64_t ns) {
    if (mode_ != ClockMode::kVirtual) return;
    std::vector<StreamHeader*> done;
    // A callback run inline may hand over buffers that are already due. The loop advances again
    // until a round finishes nothing, with a limit of a million rounds.
    for (int rounds = 0; rounds < 1'000'000; ++rounds) {
        uint64_t generation;
        done.clear();
        {
            std::lock_guard lock(mx_);
            // The virtual clock never moves back; an earlier `ns` only re-delivers at the current
            // time.
            if (ns > virtualNow_) virtualNow_ = ns;
            scheduler_.Advance(virtualNow_, tracking_, done);
            // Read under the same lock as Advance, so a Stop that follows makes these callbacks
            // stale.
            generation = gate_->Generation();
        }
        if (done.empty()) return;
        // Posted without the lock, because an inline dispatcher runs the callback right here and
        // the callback may call Out.
        PostDone(done, generation);
    }
}

int64_t SoftStream::Now() const {
    if (mode_ == ClockMode::kRealTime) return SteadyNowNs();
    std::lock_guard lock(mx_);
    return virtualNow_;
}

std::optional<int64_t> SoftStream::NextDueNs() const {
    std::lock_guard lock(mx_);
    return scheduler_.NextDueNs();
}

int64_t SoftStream::TickToNs(int64_t tick) const {
    std::lock_guard lock(mx_);
    return scheduler_.TickToNs(tick);
}

bool SoftStream::NoteIsOn(int channel, int key) const {
    std::lock_guard lock(mx_);
    return notes_.IsOn(channel, key);
}

void SoftStream::Loop() {
    // Wake as close to the due time as the system allows, and ahead of ordinary
    // threads where the system lets us (it is fine when it does not).
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    sched_param param{};
    // The priority is 10 above SCHED_FIFO's minimum, and at least 1. A failure is ignored and the
    // thread keeps its normal scheduling.
    param.sched_priority = std::max(1, sched_get_priority_min(SCHED_FIFO) + 10);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    std::vector<StreamHeader*> done;
    std::unique_lock lock(mx_);
    while (!quit_) {
        const std::optional<int64_t> due = scheduler_.NextDueNs();
        if (!due) {
            // With nothing queued, the thread sleeps until Out, Restart, Stop or the destructor
            // notifies it.
            cv_.wait(lock);
            continue;
        }
        int64_t now = SteadyNowNs();
        if (*due > now) {
            // For a message due far off it sleeps until kSpinNs before the due time, then checks
            // again. Example: due in 1 ms means it sleeps about 850 µs and spins the last 150 µs.
            if (*due - now > kSpinNs) {
                const auto until = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(*due - kSpinNs));
                cv_.wait_until(lock, until);
                continue;
            }
            // The lock is released while spinning so that Out, Stop and the other calls are not
            // blocked for those 150 µs.
            lock.unlock();
            while (SteadyNowNs() < *due) CpuRelax();
            lock.lock();
            continue;  // the queue may have changed meanwhile
        }
        done.clear();
        // `now` is at or past the due time here, so what Advance delivers is never early.
        scheduler_.Advance(now, tracking_, done);
        const uint64_t generation = gate_->Generation();
        if (!done.empty()) {
            // Posting happens without the lock so an inline dispatcher's callback can re-enter the
            // stream.
            lock.unlock();
            PostDone(done, generation);
            lock.lock();
        }
    }
}

}  // namespace qk::midi
