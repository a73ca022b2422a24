// The item pools: blocks of each size come back intact and distinct, freed
// blocks are used again, and blocks freed on other threads (or held by threads
// that end) go back to the pool.
#include "model/midiobject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

using qk::itempool::PoolAllocate;
using qk::itempool::PoolDeallocate;

struct Block {
    void* p;
    std::size_t size;
    unsigned char fill;
};

Block Take(std::size_t size, unsigned char fill) {
    Block b{PoolAllocate(size), size, fill};
    std::memset(b.p, fill, size);
    return b;
}

// Every block still holds its own pattern: no two overlap.
bool Intact(const std::vector<Block>& blocks) {
    for (const Block& b : blocks) {
        const auto* bytes = static_cast<const unsigned char*>(b.p);
        for (std::size_t i = 0; i < b.size; ++i)
            if (bytes[i] != b.fill) return false;
    }
    return true;
}

TEST(ItemPool, BlocksOfEverySizeAreDistinctAndUsedAgainWhenFreed) {
    for (const std::size_t size : {1u, 8u, 16u, 24u, 32u, 40u, 56u, 64u, 65u, 200u}) {
        SCOPED_TRACE(size);
        std::vector<Block> blocks;
        // More than one slab's worth.
        for (int i = 0; i < 5000; ++i) blocks.push_back(Take(size, static_cast<unsigned char>(i)));
        EXPECT_TRUE(Intact(blocks));
        std::set<void*> first;
        for (const Block& b : blocks) first.insert(b.p);
        EXPECT_EQ(first.size(), blocks.size());
        // Pooled blocks lie in the reserved range (their 32-bit names fit),
        // none at its start (the name 0 means no item); larger ones outside.
        for (const Block& b : blocks) {
            EXPECT_EQ(qk::itempool::InRange(b.p), size <= qk::itempool::kLargestPooled) << b.p;
            EXPECT_NE(b.p, static_cast<void*>(qk::itempool::g_rangeStart));
        }
        if (size <= qk::itempool::kLargestPooled) EXPECT_GE(qk::itempool::g_rangeBytes, std::size_t{1} << 26);
        for (const Block& b : blocks) PoolDeallocate(b.p, b.size);
        blocks.clear();
        if (size > 64) continue;  // those went back to operator delete
        // The freed blocks serve the next requests of the size.
        for (int i = 0; i < 5000; ++i) {
            blocks.push_back(Take(size, static_cast<unsigned char>(i * 7)));
            EXPECT_EQ(first.count(blocks.back().p), 1u) << i;
        }
        EXPECT_TRUE(Intact(blocks));
        for (const Block& b : blocks) PoolDeallocate(b.p, b.size);
    }
}

TEST(ItemPool, BlocksCrossThreadsAndComeBackWhenAThreadEnds) {
    constexpr int kCount = 20000;
    std::vector<Block> made;
    // Made on one thread, freed on another.
    std::thread maker([&] {
        for (int i = 0; i < kCount; ++i) made.push_back(Take(32, static_cast<unsigned char>(i)));
    });
    maker.join();
    ASSERT_TRUE(Intact(made));
    std::thread freer([&] {
        for (const Block& b : made) PoolDeallocate(b.p, b.size);
    });
    freer.join();
    // The ended thread handed its free blocks back: this thread takes them
    // once its own run out, and they are whole blocks again.
    std::set<void*> freed;
    for (const Block& b : made) freed.insert(b.p);
    std::vector<Block> again;
    int reused = 0;
    for (int i = 0; i < 3 * kCount; ++i) {
        again.push_back(Take(32, static_cast<unsigned char>(i)));
        reused += static_cast<int>(freed.count(again.back().p));
    }
    EXPECT_TRUE(Intact(again));
    EXPECT_EQ(reused, kCount);
    for (const Block& b : again) PoolDeallocate(b.p, b.size);

    // Many threads at once, each making and freeing its own blocks.
    std::vector<std::thread> threads;
    std::vector<int> ok(8, 0);  // one element a thread (not packed bits)
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &ok] {
            std::vector<Block> mine;
            for (int i = 0; i < 3000; ++i) mine.push_back(Take(8 + 8 * (i % 8), static_cast<unsigned char>(t * 31 + i)));
            ok[static_cast<std::size_t>(t)] = Intact(mine);
            for (const Block& b : mine) PoolDeallocate(b.p, b.size);
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_TRUE(ok[static_cast<std::size_t>(t)]) << t;
}

}  // namespace
