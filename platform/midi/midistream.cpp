/*
 * Encodes and decodes the 12-byte records of stream buffers, gives the length of a short MIDI
 * message from its status byte, and provides the dispatchers that callbacks run on. Every writer
 * goes through PutRecord, which fixes the stream id at 0, and ReadStreamEvent reverses them with
 * bounds and kind checks. InlineDispatcher runs work at once; CallbackThread runs posted work in
 * order on one thread and counts posted and finished items so that Flush can wait for everything
 * posted before it.
 */
#include "platform/midi/midistream.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace qk::midi {

namespace {

// memcpy keeps host byte order and puts no alignment demand on `at`.
void Put32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }
uint32_t Get32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

size_t PutRecord(uint8_t* at, uint32_t delta, uint32_t word) {
    Put32(at, delta);
    Put32(at + 4, 0);
    Put32(at + 8, word);
    return kRecordSize;
}

}  // namespace

size_t PutShort(uint8_t* at, uint32_t delta, uint32_t message) {
    // The mask leaves the high byte 0, which is kEventShort; e.g. note on 0x90, key 60, velocity
    // 100 gives 0x643C90.
    return PutRecord(at, delta, message & 0xFFFFFFu);
}

size_t PutTempo(uint8_t* at, uint32_t delta, uint32_t microsPerQuarter) {
    // A tempo above 24 bits is cut to 24; 500000 gives the word 0x0107A120.
    return PutRecord(at, delta, (kEventTempo << 24) | (microsPerQuarter & 0xFFFFFFu));
}

size_t PutNop(uint8_t* at, uint32_t delta) { return PutRecord(at, delta, kEventNop << 24); }

size_t PutLong(uint8_t* at, uint32_t delta, const uint8_t* bytes, size_t length) {
    PutRecord(at, delta, kEventLongFlag | static_cast<uint32_t>(length & 0xFFFFFFu));
    // padded is the byte count rounded up to 4; e.g. length 6 gives LongRecordSize 20, padded 8,
    // two zero bytes written and 20 returned.
    const size_t padded = LongRecordSize(length) - kRecordSize;
    // Skipped for length 0, where bytes may be null.
    if (length) std::memcpy(at + kRecordSize, bytes, length);
    std::memset(at + kRecordSize + length, 0, padded - length);
    return kRecordSize + padded;
}

bool ReadStreamEvent(const uint8_t* data, size_t size, size_t& offset, StreamEvent& event) {
    // offset > size is tested first so that size - offset cannot wrap.
    if (offset > size || size - offset < kRecordSize) return false;
    const uint8_t* at = data + offset;
    // Built in a local so that event and offset stay untouched when the record is rejected.
    StreamEvent e;
    e.delta = Get32(at);
    const uint32_t word = Get32(at + 8);
    // Bit 31 is tested before the kind byte, so any high byte from 0x80 up reads as a long
    // message.
    if (word & kEventLongFlag) {
        const uint32_t length = word & 0xFFFFFFu;
        const size_t total = LongRecordSize(length);
        // The padded bytes must fit as well, not only the 12-byte header.
        if (size - offset < total) return false;
        e.kind = kEventLongFlag;
        e.value = length;
        e.length = length;
        e.bytes = at + kRecordSize;
        offset += total;
    } else {
        const uint32_t kind = word >> 24;
        // High bytes 0x03 to 0x7F are unknown kinds and rejected.
        if (kind != kEventShort && kind != kEventTempo && kind != kEventNop) return false;
        e.kind = kind;
        e.value = word & 0xFFFFFFu;
        offset += kRecordSize;
    }
    event = e;
    return true;
}

int ShortMessageLength(uint8_t status) {
    // E.g. 0x90 gives 3, 0xC5 gives 2, 0xF8 gives 1 and 0x3C gives 0.
    if (status < 0x80) return 0;
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 2;
    case 0xF0:
        switch (status) {
        case 0xF1:
        case 0xF3:
            return 2;
        case 0xF2:
            return 3;
        case 0xF0:
        case 0xF7:
            return 0;
        default:
            return 1;
        }
    default:
        return 3;
    }
}

// --- dispatchers -------------------------------------------------------------

namespace {
class Inline final : public Dispatcher {
public:
    // The work runs before Post returns, on the posting thread.
    void Post(std::function<void()> work) override { work(); }
};
}  // namespace

Dispatcher& InlineDispatcher() {
    static Inline inlineDispatcher;
    return inlineDispatcher;
}

struct CallbackThread::Impl {
    std::mutex mx;
    std::condition_variable cv;
    std::condition_variable idle;
    std::deque<std::function<void()>> queue;
    uint64_t posted = 0;
    uint64_t done = 0;
    bool quit = false;
    std::thread thread;

    void Run() {
        std::unique_lock lock(mx);
        for (;;) {
            cv.wait(lock, [&] { return quit || !queue.empty(); });
            // quit ends the loop only once the queue is empty, so work posted before destruction
            // still runs.
            if (queue.empty()) return;
            auto work = std::move(queue.front());
            queue.pop_front();
            // Unlocked while work runs, so the work may Post more without blocking on mx.
            lock.unlock();
            work();
            // The function and its captures are destroyed before the lock is taken again.
            work = nullptr;
            lock.lock();
            // done grows only after the work has finished, so Flush wakes only once its items have
            // run.
            ++done;
            idle.notify_all();
        }
    }
};

CallbackThread::CallbackThread() : impl_(new Impl) {
    impl_->thread = std::thread([this] { impl_->Run(); });
}

CallbackThread::~CallbackThread() {
    {
        std::lock_guard lock(impl_->mx);
        impl_->quit = true;
    }
    impl_->cv.notify_all();
    if (impl_->thread.joinable()) {
        // Destroyed from its own thread (from posted work), the thread cannot join itself, so it
        // is detached.
        if (impl_->thread.get_id() == std::this_thread::get_id())
            impl_->thread.detach();
        else
            impl_->thread.join();
    }
    delete impl_;
}

void CallbackThread::Post(std::function<void()> work) {
    {
        std::lock_guard lock(impl_->mx);
        impl_->queue.push_back(std::move(work));
        ++impl_->posted;
    }
    impl_->cv.notify_one();
}

void CallbackThread::Flush() {
    std::unique_lock lock(impl_->mx);
    // posted is read once: work posted after Flush begins is not waited for, and quit also
    // releases the wait.
    const uint64_t target = impl_->posted;
    impl_->idle.wait(lock, [&] { return impl_->done >= target || impl_->quit; });
}

bool CallbackThread::IsCurrentThread() const { return impl_->thread.get_id() == std::this_thread::get_id(); }

CallbackThread& EngineThread() {
    // Kept for the life of the process: callbacks may still be posted while
    // other static objects are being destroyed.
    static CallbackThread* thread = new CallbackThread;
    return *thread;
}

}  // namespace qk::midi
