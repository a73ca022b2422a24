#include "model/midiobject.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <new>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/mman.h>
#include <limits>

// ---- Item pools ------------------------------------------------------------------------

namespace qk::itempool {

char* g_rangeStart = nullptr;
std::size_t g_rangeBytes = 0;


namespace {

// Size classes of 8 bytes up to 64 bytes.
constexpr std::size_t kGrain = 8;
constexpr std::size_t kClasses = 8;
// A thread's slabs of a class grow from 64 KB to 256 KB: a small song stays
// small, a large one costs few system calls. Large slabs are mapped with their
// pages in place (one call instead of a fault per page).
constexpr std::size_t kFirstSlabBytes = 64 * 1024;
constexpr std::size_t kLargestSlabBytes = 256 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

// What every thread shares: the reserved range (kept for the life of the process) and
// the free blocks that ended threads handed back.
void ReturnCache(void* cache);

// The range holds 2^32 blocks of 8 bytes; where the system refuses to reserve
// that much address space, as much as it allows (at least 64 MB).
constexpr std::size_t kRangeBytes = std::size_t{1} << 35;
constexpr std::size_t kSmallestRangeBytes = std::size_t{1} << 26;

struct Shared {
    Shared() {
        pthread_key_create(&exitKey, ReturnCache);
        // Under a limit on the address space the range takes at most a
        // quarter of it, leaving the rest to the other allocations.
        std::size_t largest = kRangeBytes;
        rlimit limit{};
        if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            largest = std::min<std::size_t>(largest, std::max<std::size_t>(limit.rlim_cur / 4, kSmallestRangeBytes));
        for (std::size_t bytes = largest; bytes >= kSmallestRangeBytes; bytes /= 2) {
            void* m = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (m == MAP_FAILED) continue;
            g_rangeStart = static_cast<char*>(m);
            g_rangeBytes = bytes;
            // The first slab starts one slab in: no block is named 0.
            next = g_rangeStart + kFirstSlabBytes;
            break;
        }
    }

    // A slab of the range made usable, its pages in place when it is large
    // (one call instead of a fault per page). Called with the lock held.
    char* TakeSlab(std::size_t bytes) {
        if (g_rangeStart == nullptr || next + bytes > g_rangeStart + g_rangeBytes) throw std::bad_alloc();
        const int populate = bytes > kFirstSlabBytes ? MAP_POPULATE : 0;
        void* m = mmap(next, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | populate, -1, 0);
        if (m == MAP_FAILED) throw std::bad_alloc();
        next += bytes;
        return static_cast<char*>(m);
    }

    // Its destructor hands a thread's free blocks back when the thread ends.
    pthread_key_t exitKey{};
    std::mutex mx;
    char* next = nullptr;  // the start of the range not yet in slabs
    std::array<FreeBlock*, kClasses> returned{};
};

Shared& TheShared() {
    static Shared* shared = new Shared;  // never destroyed: threads may free late
    return *shared;
}

struct ThreadCache {
    std::array<FreeBlock*, kClasses> free{};
    // The part of the current slab not yet handed out, per class.
    std::array<char*, kClasses> carve{};
    std::array<char*, kClasses> carveEnd{};
    std::array<std::size_t, kClasses> slabBytes{};  // of the next slab; 0: the first

    bool registered = false;  // with the thread-exit key

    void GiveBack() {
        Shared& shared = TheShared();
        std::lock_guard lock(shared.mx);
        for (std::size_t c = 0; c < kClasses; ++c) {
            const std::size_t size = (c + 1) * kGrain;
            // The uncarved rest of the slab goes back as free blocks too.
            for (char* p = carve[c]; p != nullptr && p + size <= carveEnd[c]; p += size) {
                auto* b = reinterpret_cast<FreeBlock*>(p);
                b->next = free[c];
                free[c] = b;
            }
            while (FreeBlock* b = free[c]) {
                free[c] = b->next;
                b->next = shared.returned[c];
                shared.returned[c] = b;
            }
        }
    }

    // The thread's blocks go back to the shared lists when it ends.
    void Register() {
        if (registered) return;
        pthread_setspecific(TheShared().exitKey, this);
        registered = true;
    }

    void* Refill(std::size_t c) {
        const std::size_t size = (c + 1) * kGrain;
        Shared& shared = TheShared();
        Register();
        {
            std::lock_guard lock(shared.mx);
            if (FreeBlock* b = shared.returned[c]) {
                free[c] = b->next;
                shared.returned[c] = nullptr;
                return b;
            }
        }
        const std::size_t bytes = slabBytes[c] == 0 ? kFirstSlabBytes : slabBytes[c];
        char* slab = nullptr;
        {
            std::lock_guard lock(shared.mx);
            slab = shared.TakeSlab(bytes);
        }
        slabBytes[c] = std::min(bytes * 2, kLargestSlabBytes);
        carve[c] = slab + size;
        carveEnd[c] = slab + bytes;
        return slab;
    }
};

// Initial-exec and constant-initialised without a destructor: the cache is
// reached without a call per item. Its blocks go back through the exit key.
constinit __attribute__((tls_model("initial-exec"))) thread_local ThreadCache t_cache{};
// Set when this thread's cache is gone (items freed by static destructors
// after it): blocks then go to and come from the shared lists.
__attribute__((tls_model("initial-exec"))) thread_local bool t_cacheGone = false;

void ReturnCache(void* cache) {
    static_cast<ThreadCache*>(cache)->GiveBack();
    t_cacheGone = true;
}

// A new slab cut into free blocks of the class on the shared list (after a
// thread's cache is gone). Called with the lock held.
FreeBlock* CarveShared(Shared& shared, std::size_t c) {
    const std::size_t size = (c + 1) * kGrain;
    char* slab = shared.TakeSlab(kFirstSlabBytes);
    for (char* p = slab + kFirstSlabBytes - size; p >= slab; p -= size) {
        auto* b = reinterpret_cast<FreeBlock*>(p);
        b->next = shared.returned[c];
        shared.returned[c] = b;
    }
    return shared.returned[c];
}

void* SharedAllocate(std::size_t c) {
    Shared& shared = TheShared();
    std::lock_guard lock(shared.mx);
    FreeBlock* b = shared.returned[c] != nullptr ? shared.returned[c] : CarveShared(shared, c);
    shared.returned[c] = b->next;
    return b;
}

void SharedDeallocate(FreeBlock* b, std::size_t c) {
    Shared& shared = TheShared();
    std::lock_guard lock(shared.mx);
    b->next = shared.returned[c];
    shared.returned[c] = b;
}

}  // namespace

void* PoolAllocate(std::size_t size) {
    if (size == 0 || size > kGrain * kClasses) return ::operator new(size);
    const std::size_t c = (size - 1) / kGrain;
    if (t_cacheGone) return SharedAllocate(c);
    ThreadCache& cache = t_cache;
    if (FreeBlock* b = cache.free[c]) {
        cache.free[c] = b->next;
        // The next block is fetched while the caller fills this one: a song's
        // worth of freed blocks is mostly out of the cache.
        if (b->next != nullptr) __builtin_prefetch(b->next, 1);
        return b;
    }
    const std::size_t blockSize = (c + 1) * kGrain;
    if (cache.carve[c] != nullptr && cache.carve[c] + blockSize <= cache.carveEnd[c]) {
        void* p = cache.carve[c];
        cache.carve[c] += blockSize;
        return p;
    }
    return cache.Refill(c);
}

void PoolDeallocate(void* block, std::size_t size) noexcept {
    if (block == nullptr) return;
    if (size == 0 || size > kGrain * kClasses) {
        ::operator delete(block);
        return;
    }
    const std::size_t c = (size - 1) / kGrain;
    auto* b = static_cast<FreeBlock*>(block);
    if (t_cacheGone) return SharedDeallocate(b, c);
    ThreadCache& cache = t_cache;
    // A thread that only frees holds blocks too.
    if (!cache.registered) cache.Register();
    b->next = cache.free[c];
    cache.free[c] = b;
}

#ifdef QK_ITEMPOOL_OFF
// Sanitizer builds: every item is a block of its own, so that an item used
// after it was freed is caught. The pool itself is still built (and tested).
void* Allocate(std::size_t size) { return ::operator new(size); }
void Deallocate(void* block, std::size_t) noexcept { ::operator delete(block); }
#else
void* Allocate(std::size_t size) { return PoolAllocate(size); }
void Deallocate(void* block, std::size_t size) noexcept { PoolDeallocate(block, size); }
#endif

}  // namespace qk::itempool

int32_t CMidiObject::MovedTick(int32_t tick, int64_t delta) {
    // Saturate the delta first so that the sum cannot overflow.
    delta = std::clamp<int64_t>(delta, std::numeric_limits<int32_t>::min() * int64_t{2},
                                std::numeric_limits<int32_t>::max() * int64_t{2});
    return ClampedTick(int64_t{tick} + delta);
}

// ---- Item chain ------------------------------------------------------------------------

namespace qk {

ItemChain::iterator ItemChain::insert(iterator pos, CMidiObject* item) noexcept {
#ifndef QK_ITEMPOOL_OFF
    // Only a pooled item has a 32-bit name.
    if (!itempool::InRange(item)) std::abort();
#endif
    CMidiObject* next = pos.ref_.get();
    CMidiObject* prev = next != nullptr ? next->PrevItem() : tail_;
    item->prevItem_ = CMidiObject::ToLink(prev);
    item->nextItem_ = CMidiObject::ToLink(next);
    const CMidiObject::Link link = CMidiObject::ToLink(item);
    if (prev != nullptr) prev->nextItem_ = link;
    else head_ = item;
    if (next != nullptr) next->prevItem_ = link;
    else tail_ = item;
    ++size_;
    ++changes_;
    return iterator(this, item);
}

CMidiObject* ItemChain::release(iterator pos) noexcept {
    CMidiObject* item = pos.ref_.get();
    CMidiObject* prev = item->PrevItem();
    CMidiObject* next = item->NextItem();
    if (prev != nullptr) prev->nextItem_ = item->nextItem_;
    else head_ = next;
    if (next != nullptr) next->prevItem_ = item->prevItem_;
    else tail_ = prev;
    item->prevItem_ = item->nextItem_ = {};
    --size_;
    ++changes_;
    return item;
}

ItemChain::iterator ItemChain::erase(iterator pos) noexcept {
    CMidiObject* next = pos.ref_.get()->NextItem();
    destroy_(release(pos));
    return iterator(this, next);
}

void ItemChain::clear() noexcept {
    // A long chain is mostly out of the cache: while one item is freed, the
    // one after the next is fetched.
    CMidiObject* item = head_;
    head_ = tail_ = nullptr;
    size_ = 0;
    ++changes_;
    while (item != nullptr) {
        CMidiObject* next = item->NextItem();
        if (next != nullptr && next->nextItem_) __builtin_prefetch(next->NextItem());
        destroy_(item);
        item = next;
    }
}

void ItemChain::splice_back(ItemChain& other) noexcept {
    if (&other == this || other.head_ == nullptr) return;
    if (tail_ != nullptr) {
        tail_->nextItem_ = CMidiObject::ToLink(other.head_);
        other.head_->prevItem_ = CMidiObject::ToLink(tail_);
    } else {
        head_ = other.head_;
    }
    tail_ = other.tail_;
    size_ += other.size_;
    other.head_ = other.tail_ = nullptr;
    other.size_ = 0;
    ++changes_;
    ++other.changes_;
}

}  // namespace qk

// ---- Lists -----------------------------------------------------------------------------

CMidiObjectList::~CMidiObjectList() = default;

CMidiObjectList::Position CMidiObjectList::GetTailPosition() {
    return items_.empty() ? items_.end() : std::prev(items_.end());
}

CMidiObject* CMidiObjectList::GetNextObject(Position& pos) {
    if (pos == items_.end()) return nullptr;
    CMidiObject* item = pos->get();
    ++pos;
    return item;
}

CMidiObject* CMidiObjectList::GetObjectAt(Position pos) const { return pos->get(); }

CMidiObject* CMidiObjectList::GetCursorObject() { return GetObjectAt(cursor_); }

CMidiObject* CMidiObjectList::GetNextCursorObject() { return GetNextObject(cursor_); }

CMidiObjectList::Position CMidiObjectList::Find(const CMidiObject* item) {
    if (item == nullptr) return items_.end();
    return std::find_if(items_.begin(), items_.end(), [item](const auto& p) { return p.get() == item; });
}

CMidiObject* CMidiObjectList::DetachItemAt(Position pos) {
    if (pos == items_.end()) return nullptr;
    WillRemove({pos->get()});
    if (cursor_ == pos) ++cursor_;
    return items_.release(pos);
}

CMidiObjectList::Position CMidiObjectList::RemoveAt(Position pos) {
    if (pos == items_.end()) return pos;
    WillRemove({pos->get()});
    if (cursor_ == pos) ++cursor_;
    return items_.erase(pos);
}

void CMidiObjectList::RemoveAll() {
    if (!items_.empty() && HasRemovalListeners()) {
        std::vector<const CMidiObject*> all;
        all.reserve(items_.size());
        for (const auto& item : items_) all.push_back(item.get());
        WillRemove(all);
    }
    items_.clear();
    cursor_ = items_.end();
}

void CMidiObjectList::TakeAllFrom(CMidiObjectList& other) {
    if (&other == this || other.items_.empty()) return;
    if (other.HasRemovalListeners()) {
        std::vector<const CMidiObject*> all;
        all.reserve(other.items_.size());
        for (const auto& item : other.items_) all.push_back(item.get());
        other.WillRemove(all);
    }
    items_.splice_back(other.items_);
    other.cursor_ = other.items_.end();
}

void CMidiObjectList::SortItemsByTick() {
    auto earlier = [](const CMidiObject* a, const CMidiObject* b) { return a->GetTick() < b->GetTick(); };
    std::vector<CMidiObject*> all;
    all.reserve(items_.size());
    while (!items_.empty()) all.push_back(items_.release(items_.begin()));
    std::stable_sort(all.begin(), all.end(), earlier);
    for (CMidiObject* item : all) items_.insert(items_.end(), item);
}

void CMidiObjectList::TruncateTo(std::size_t count) {
    while (items_.size() > count) RemoveAt(GetTailPosition());
}

CMidiObjectList::Position CMidiObjectList::InsertItemByTick(CMidiObject* item) {
    if (item == nullptr) return items_.end();
    const int32_t tick = item->GetTick();
    // Items arriving behind everything else are appended at once.
    if (items_.empty() || items_.back()->GetTick() < tick) return items_.insert(items_.end(), item);
    Position pos = items_.begin();
    while (pos != items_.end() && (*pos)->GetTick() < tick) ++pos;
    return items_.insert(pos, item);
}

CMidiObjectList::Position CMidiObjectList::InsertItemByTickFrom(Position& hint, CMidiObject* item) {
    if (item == nullptr) return items_.end();
    const int32_t tick = item->GetTick();
    // An item earlier than the one before the hint would break the tick order
    // if placed from the hint: search from the head instead.
    if (hint != items_.begin() && !items_.empty()) {
        Position before = std::prev(hint);
        if ((*before)->GetTick() > tick) hint = items_.begin();
    }
    while (hint != items_.end() && (*hint)->GetTick() <= tick) ++hint;
    if (hint != items_.end()) return items_.insert(hint, item);
    hint = items_.insert(items_.end(), item);
    return hint;
}

CMidiObjectList::Position CMidiObjectList::InsertItemBefore(Position pos, CMidiObject* item) {
    if (item == nullptr) return items_.end();
    return items_.insert(pos, item);
}
