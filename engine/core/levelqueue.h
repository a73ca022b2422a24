// The level queues that feed the play/mix panel's channel meters.
//
// Every note-on sent to an output port during playback is queued with the
// queue tick it was sent at (the ticks stepped since the run started, the same
// count the port positions are read in). The position query drains the pairs
// whose tick the stream has reached, setting each channel's level to the
// velocity of its latest note; the panel reads a level and resets it.
//
// One writer (the buffer pump, under the engine lock) and one reader (the
// position query) share the ring without a lock. The ring holds five buffers of
// 4096 words as the stored pairs (tick, channel x 65536 + velocity); when the
// reader falls that far behind, new pairs are dropped until it catches up.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class CLevelQueue {
public:
    static constexpr uint32_t kPairs = 5 * 4096 / 2;

    CLevelQueue();

    // Writer side.
    void Push(int32_t queueTick, int channel, int velocity);

    // Reader side: sets the level of each channel whose note-on the stream has
    // reached (tick at or before `position`).
    void DrainUpTo(int32_t position, std::array<std::atomic<int>, 16>& levels);
    // Empties the ring (reader side, while the writer is idle).
    void Clear();
    uint32_t Size() const;

private:
    struct Pair {
        int32_t tick;
        uint32_t value;
    };
    std::unique_ptr<Pair[]> pairs_;
    std::atomic<uint32_t> head_{0};  // written by the writer
    std::atomic<uint32_t> tail_{0};  // written by the reader
};
