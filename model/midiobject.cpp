#include "model/midiobject.h"

#include <algorithm>
#include <array>
#include <mutex>

#include <pthread.h>
#include <sys/mman.h>
#include <limits>

// ---- Item pools ------------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QK_ITEMPOOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QK_ITEMPOOL_OFF 1
#endif
#endif

namespace qk::itempool {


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

// What every thread shares: the slabs (kept for the life of the process) and
// the free blocks that ended threads handed back.
void ReturnCache(void* cache);

struct Shared {
    Shared() { pthread_key_create(&exitKey, ReturnCache); }
    // Its destructor hands a thread's free blocks back when the thread ends.
    pthread_key_t exitKey{};
    std::mutex mx;
    std::vector<void*> slabs;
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
        slabBytes[c] = std::min(bytes * 2, kLargestSlabBytes);
        char* slab = nullptr;
        if (bytes > kFirstSlabBytes) {
            void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
            if (m != MAP_FAILED) slab = static_cast<char*>(m);
        }
        if (slab == nullptr) slab = static_cast<char*>(::operator new(bytes));
        {
            std::lock_guard lock(shared.mx);
            shared.slabs.push_back(slab);
        }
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

void* SharedAllocate(std::size_t c) {
    Shared& shared = TheShared();
    std::lock_guard lock(shared.mx);
    if (FreeBlock* b = shared.returned[c]) {
        shared.returned[c] = b->next;
        return b;
    }
    return ::operator new((c + 1) * kGrain);  // joins the pool when freed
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

namespace {

int32_t ClampTick(int64_t tick) {
    return static_cast<int32_t>(std::clamp<int64_t>(tick, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

void CMidiObject::SetTick(int64_t tick) { tick_ = ClampTick(tick); }

int32_t CMidiObject::MovedTick(int32_t tick, int64_t delta) {
    // Saturate the delta first so that the sum cannot overflow.
    delta = std::clamp<int64_t>(delta, std::numeric_limits<int32_t>::min() * int64_t{2},
                                std::numeric_limits<int32_t>::max() * int64_t{2});
    return ClampTick(int64_t{tick} + delta);
}

// ---- Item chain ------------------------------------------------------------------------

namespace qk {

ItemChain::iterator ItemChain::insert(iterator pos, CMidiObject* item) noexcept {
    CMidiObject* next = pos.ref_.get();
    CMidiObject* prev = next != nullptr ? next->prevItem_ : tail_;
    item->prevItem_ = prev;
    item->nextItem_ = next;
    (prev != nullptr ? prev->nextItem_ : head_) = item;
    (next != nullptr ? next->prevItem_ : tail_) = item;
    ++size_;
    return iterator(this, item);
}

CMidiObject* ItemChain::release(iterator pos) noexcept {
    CMidiObject* item = pos.ref_.get();
    CMidiObject* prev = item->prevItem_;
    CMidiObject* next = item->nextItem_;
    (prev != nullptr ? prev->nextItem_ : head_) = next;
    (next != nullptr ? next->prevItem_ : tail_) = prev;
    item->prevItem_ = item->nextItem_ = nullptr;
    --size_;
    return item;
}

ItemChain::iterator ItemChain::erase(iterator pos) noexcept {
    CMidiObject* next = pos.ref_.get()->nextItem_;
    destroy_(release(pos));
    return iterator(this, next);
}

void ItemChain::clear() noexcept {
    // A long chain is mostly out of the cache: while one item is freed, the
    // one after the next is fetched.
    CMidiObject* item = head_;
    head_ = tail_ = nullptr;
    size_ = 0;
    while (item != nullptr) {
        CMidiObject* next = item->nextItem_;
        if (next != nullptr && next->nextItem_ != nullptr) __builtin_prefetch(next->nextItem_);
        destroy_(item);
        item = next;
    }
}

void ItemChain::splice_back(ItemChain& other) noexcept {
    if (&other == this || other.head_ == nullptr) return;
    if (tail_ != nullptr) {
        tail_->nextItem_ = other.head_;
        other.head_->prevItem_ = tail_;
    } else {
        head_ = other.head_;
    }
    tail_ = other.tail_;
    size_ += other.size_;
    other.head_ = other.tail_ = nullptr;
    other.size_ = 0;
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
    if (!items_.empty()) {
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
    std::vector<const CMidiObject*> all;
    all.reserve(other.items_.size());
    for (const auto& item : other.items_) all.push_back(item.get());
    other.WillRemove(all);
    items_.splice_back(other.items_);
    other.cursor_ = other.items_.end();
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
