// The shared timing core of the software streams: turns queued buffers of
// tick-stamped records into messages due at a time in nanoseconds, with the
// time division and the tempo changes that the stream carries. It has no clock
// and no thread of its own: whoever drives it says what time it is.
#pragma once

#include "platform/midi/midistream.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace qk::midi {

// One message leaving a stream.
struct OutMessage {
    int64_t tick = -1;   // stream tick; -1 for a message sent at once
    int64_t dueNs = 0;   // intended time on the driving clock (0 for at once)
    const uint8_t* bytes = nullptr;
    size_t length = 0;
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void Message(const OutMessage& message) = 0;
    // A tempo change reached at a tick (nothing to send; for recording).
    virtual void Tempo(int64_t tick, int64_t dueNs, uint32_t microsPerQuarter) {}
};

// The notes that a device has sounded and not released, per channel, and the
// channels whose sustain pedal is down.
class ActiveNotes {
public:
    void Update(const uint8_t* bytes, size_t length);
    // The note-offs (0x8n key 0) and sustain-offs (0xBn 64 0) that release
    // everything, in channel and key order; the table is cleared.
    std::vector<uint32_t> TakeReleases();
    bool Empty() const;
    bool IsOn(int channel, int key) const;

private:
    uint64_t keys_[16][2] = {};
    bool sustain_[16] = {};
};

class TickScheduler {
public:
    // Only while stopped; 0 on success, 1 for a value outside 1..32767 or a
    // running clock.
    int SetTimeDivision(int ticksPerQuarter);
    int TimeDivision() const { return division_; }
    uint32_t Tempo() const { return tempo_; }

    // Checks every record of the buffer and queues it behind the others.
    // Returns false (the buffer is not taken) when a record is malformed.
    bool Submit(StreamHeader* header);

    // Starts the clock at `nowNs` as tick 0. Does nothing while running.
    void Start(int64_t nowNs);
    bool Running() const { return running_; }

    // Stops, gives back every queued buffer, and counts ticks from 0 again. The
    // tempo goes back to 120 beats per minute.
    std::vector<StreamHeader*> Stop();

    // The time at which something is next due (a message, or the end of a
    // buffer); none while stopped or idle.
    std::optional<int64_t> NextDueNs() const;

    // Delivers everything due at or before `nowNs` to the sink, in stream
    // order, and appends the buffers whose last tick has played to `done`.
    void Advance(int64_t nowNs, MessageSink& sink, std::vector<StreamHeader*>& done);

    // The stream tick at a time (0 while stopped).
    int64_t PositionAt(int64_t nowNs) const;
    // The time of a tick under the tempo in force (ticks before the last tempo
    // change are not mapped back).
    int64_t TickToNs(int64_t tick) const;

    size_t QueuedBuffers() const { return queue_.size(); }
    // The tick of the end of everything queued.
    int64_t QueuedTick() const { return queuedTick_; }

private:
    struct Pending {
        StreamHeader* header;
        size_t offset;     // next record
        int64_t tick;      // tick of the last record read (the buffer's start before)
        int64_t endTick;   // tick of its last record
    };

    int division_ = kDefaultTimeDivision;
    uint32_t tempo_ = kDefaultTempo;
    bool running_ = false;
    int64_t anchorTick_ = 0;
    int64_t anchorNs_ = 0;
    int64_t queuedTick_ = 0;
    std::deque<Pending> queue_;
};

}  // namespace qk::midi
