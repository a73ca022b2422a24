/*
 * A ring with one writer and one reader. Push writes a pair at `head_` and then publishes it by
 * storing `head_` with release order. DrainUpTo reads pairs from `tail_` and then stores the new
 * `tail_`. Each side stores only its own index and reads the other's with acquire order.
 */
#include "engine/core/levelqueue.h"

CLevelQueue::CLevelQueue() : pairs_(new Pair[kPairs]) {}

void CLevelQueue::Push(int32_t queueTick, int channel, int velocity) {
    const uint32_t head = head_.load(std::memory_order_relaxed);
    const uint32_t tail = tail_.load(std::memory_order_acquire);
    if (head - tail >= kPairs) return;  // the reader is a whole ring behind
    // Packs the channel and velocity into one word. For example, channel 9 with velocity 100 gives
    // 9 × 65536 + 100 = 589924; DrainUpTo splits it back with `>> 16` and `& 0xFFFF`.
    pairs_[head % kPairs] = Pair{queueTick, static_cast<uint32_t>((channel & 15) * 65536 + (velocity & 0xFFFF))};
    head_.store(head + 1, std::memory_order_release);
}

void CLevelQueue::DrainUpTo(int32_t position, std::array<std::atomic<int>, 16>& levels) {
    uint32_t tail = tail_.load(std::memory_order_relaxed);
    const uint32_t head = head_.load(std::memory_order_acquire);
    while (tail != head) {
        const Pair p = pairs_[tail % kPairs];
        // A pair the stream has not reached stays in the ring, and so does every pair after it,
        // until a later drain.
        if (p.tick > position) break;
        levels[(p.value >> 16) & 15].store(static_cast<int>(p.value & 0xFFFF));
        ++tail;
    }
    tail_.store(tail, std::memory_order_release);
}

void CLevelQueue::Clear() { tail_.store(head_.load(std::memory_order_acquire), std::memory_order_release); }

uint32_t CLevelQueue::Size() const { return head_.load() - tail_.load(); }
