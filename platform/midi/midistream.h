// Timed MIDI output streams, immediate messages and MIDI input.
//
// An output stream plays buffers of tick-stamped events at a time division
// (ticks per quarter note) and a tempo that events in the stream may change.
// A buffer is handed to the stream with Out(); once the last tick of the buffer
// has played the stream gives it back through the buffer-done callback, which
// runs on the stream's dispatcher (normally the engine thread, never the thread
// that plays the events). Stop() takes every queued buffer back at once: no
// callback follows for those buffers, so nobody ever waits for them.
//
// Stream buffer layout: records of 12 bytes in host byte order,
//   u32 delta ticks from the previous event of the stream,
//   u32 stream id (0),
//   u32 event word.
// The high byte of the event word gives the kind:
//   0x00 short message, low 24 bits status | data1 << 8 | data2 << 16;
//   0x01 tempo, low 24 bits microseconds per quarter note;
//   0x02 no operation: only marks a tick;
//   bit 31 set: long message, low 24 bits its length; the bytes follow the
//   record, padded with zeros to a multiple of 4.
// The ticks of a stream count from 0 at the last Stop(), summed over every
// buffer handed to it since.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qk::midi {

inline constexpr uint32_t kEventShort = 0x00;
inline constexpr uint32_t kEventTempo = 0x01;
inline constexpr uint32_t kEventNop = 0x02;
inline constexpr uint32_t kEventLongFlag = 0x80000000u;
inline constexpr size_t kRecordSize = 12;
// Tempo of a fresh stream: 120 beats per minute.
inline constexpr uint32_t kDefaultTempo = 500000;
// Time division of a fresh stream.
inline constexpr int kDefaultTimeDivision = 96;

// Size of a long-message record with its padded bytes.
inline constexpr size_t LongRecordSize(size_t length) { return kRecordSize + ((length + 3) & ~size_t{3}); }

// Writers: each writes one record at `at` and returns the bytes written. The
// caller makes sure there is room.
size_t PutShort(uint8_t* at, uint32_t delta, uint32_t message);
size_t PutTempo(uint8_t* at, uint32_t delta, uint32_t microsPerQuarter);
size_t PutNop(uint8_t* at, uint32_t delta);
size_t PutLong(uint8_t* at, uint32_t delta, const uint8_t* bytes, size_t length);

// One record as read back.
struct StreamEvent {
    uint32_t delta = 0;
    uint32_t kind = kEventShort;  // kEventShort, kEventTempo, kEventNop or kEventLongFlag
    uint32_t value = 0;           // short message, tempo, or long length
    const uint8_t* bytes = nullptr;  // long message bytes
    uint32_t length = 0;
};

// Reads the record at `offset` of the `size` bytes and moves `offset` past it.
// Returns false when the record does not fit in the bytes or has an unknown
// kind; `offset` is then left as it was.
bool ReadStreamEvent(const uint8_t* data, size_t size, size_t& offset, StreamEvent& event);

// Number of bytes of a short message with this status (1 to 3; 0 for a
// status byte below 0x80 or a system-exclusive start).
int ShortMessageLength(uint8_t status);

// A buffer as handed to a stream. The caller owns the memory; the stream reads
// it from Out() until the buffer comes back or the stream stops.
struct StreamHeader {
    uint8_t* data = nullptr;
    uint32_t bufferLength = 0;   // capacity of data
    uint32_t bytesRecorded = 0;  // bytes of records in data
    uintptr_t user = 0;          // the owner's word; the stream never touches it
    // True from Out() until the buffer comes back or the stream stops.
    std::atomic<bool> inQueue{false};
};

// Where callbacks run.
class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    virtual void Post(std::function<void()> work) = 0;
};

// Runs the work at once, on the thread that posts it (tests with a virtual clock).
Dispatcher& InlineDispatcher();

// The engine thread: one process-wide thread that runs posted work in order.
// Buffer-done callbacks of the real-time devices run here.
class CallbackThread : public Dispatcher {
public:
    CallbackThread();
    ~CallbackThread() override;
    void Post(std::function<void()> work) override;
    // Waits until everything posted before the call has run. Never call it from
    // the thread itself.
    void Flush();
    bool IsCurrentThread() const;

private:
    struct Impl;
    Impl* impl_;
};
CallbackThread& EngineThread();

using BufferDone = std::function<void(StreamHeader*)>;

class OutputStream {
public:
    virtual ~OutputStream() = default;

    virtual std::string Name() const = 0;

    // Sets the ticks per quarter note (1 to 32767). Only while the stream is not
    // running; returns 0 on success, else a nonzero error.
    virtual int SetTimeDivision(int ticksPerQuarter) = 0;
    virtual int TimeDivision() const = 0;

    // Queues a buffer behind the ones already queued. Returns false, and does not
    // take the buffer, when its records are malformed or the device failed.
    virtual bool Out(StreamHeader* header) = 0;

    // Starts the clock: tick 0 is now. Does nothing while running.
    virtual void Restart() = 0;
    virtual bool IsRunning() const = 0;

    // Stops the clock, takes back every queued buffer at once (no callback
    // follows for them), and sets the tick count back to 0. Notes keep sounding
    // until Reset().
    virtual void Stop() = 0;

    // Ticks played since Restart(); 0 while stopped.
    virtual int64_t Position() = 0;

    // Sends at once, outside the stream's timing.
    virtual bool SendShort(uint32_t message) = 0;
    // A complete system-exclusive message (F0 ... F7), at once.
    virtual bool SendLong(const uint8_t* bytes, size_t length) = 0;

    // Turns off every note that this stream has sounded and not released, and
    // the sustain pedal where it is down.
    virtual void Reset() = 0;
};

// MIDI input. Only channel and system short messages are passed on; the time
// stamp counts milliseconds from Start(). Messages arrive only between Start()
// and Stop(), on the device's own thread.
using InputCallback = std::function<void(uint32_t message, uint32_t millis)>;

class InputPort {
public:
    virtual ~InputPort() = default;
    virtual std::string Name() const = 0;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    // Stops and drops whatever has arrived and not been passed on.
    virtual void Reset() = 0;
};

}  // namespace qk::midi
