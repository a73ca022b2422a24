// Timed items and the tick-ordered lists that hold them.
//
// Every timed item of the song (note, event, tempo change, measure mark, ...)
// derives from CMidiObject: one absolute tick in the song's resolution, never
// negative. Every list of such items derives from CMidiObjectList: the items in
// ascending tick order, owned by the list, plus one cursor.
//
// A position is an iterator into the list; End() is the null position. A
// position stays valid while its item stays in the list (insertions never move
// items); removing an item invalidates the positions that stand on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

// Sanitizer builds give every item a block of its own from the ordinary
// allocator, so that an item used after it was freed is caught.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QK_ITEMPOOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QK_ITEMPOOL_OFF 1
#endif
#endif

// Block pools for the song's timed items. A song holds hundreds of thousands
// of small items of a few sizes: taking them from pools of equal blocks spares
// the allocator's per-block overhead and makes freeing a song a walk that only
// relinks blocks. Each thread keeps its own free blocks, so no lock is taken
// per item; a block may be freed on any thread. The pools keep their memory
// for the next song.
//
// Every pooled block lies in one address range reserved at the first use, so
// an item is named by 32 bits: its distance from the start of the range in
// units of 8 bytes (0 names no item). The items' list links are such names.
// Blocks above the largest pooled size come from the ordinary allocator.
namespace qk::itempool {
void* Allocate(std::size_t size);
void Deallocate(void* block, std::size_t size) noexcept;
// The pools themselves, whatever the build (Allocate uses them outside
// sanitizer builds); blocks of more than 64 bytes come from operator new.
void* PoolAllocate(std::size_t size);
void PoolDeallocate(void* block, std::size_t size) noexcept;
inline constexpr std::size_t kLargestPooled = 64;

// The start of the reserved range and its size; the range is reserved by the
// first pooled allocation and kept for the life of the process.
extern char* g_rangeStart;
extern std::size_t g_rangeBytes;
// Whether a block lies in the reserved range.
inline bool InRange(const void* block) {
    return static_cast<std::size_t>(static_cast<const char*>(block) - g_rangeStart) < g_rangeBytes;
}
}  // namespace qk::itempool

namespace qk {
class ItemChain;
}

// Items carry the links of the list that holds them (an item is in at most one
// list): a list costs no node per item. Items are not polymorphic: a list
// deletes its items as the kind it holds (CMidiTypedList), so an item is never
// deleted through a CMidiObject pointer.
class CMidiObject {
public:
    // Every item (of any subclass) lives in the item pools.
    static void* operator new(std::size_t size) { return qk::itempool::Allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept { qk::itempool::Deallocate(block, size); }

    // The tick a tick moved by a signed delta comes to: clamped at 0 and at
    // the largest 32-bit tick.
    static int32_t MovedTick(int32_t tick, int64_t delta);

    int32_t GetTick() const { return tick_; }

    // A tick clamped to the item ticks: a negative tick becomes 0, a tick past
    // the largest 32-bit tick becomes that tick.
    static int32_t ClampedTick(int64_t tick) {
        return tick < 0 ? 0 : tick > INT32_MAX ? INT32_MAX : static_cast<int32_t>(tick);
    }

    // Places the item at the clamped tick.
    void SetTick(int64_t tick) { tick_ = ClampedTick(tick); }

    // Adds a signed delta to the tick (see MovedTick).
    void MoveTick(int64_t delta) { tick_ = MovedTick(tick_, delta); }

protected:
    CMidiObject() = default;
    explicit CMidiObject(int32_t tick) { SetTick(tick); }
    ~CMidiObject() = default;

    // A copy takes the tick, never the links: it is in no list.
    CMidiObject(const CMidiObject& other) : tick_(other.tick_) {}
    CMidiObject& operator=(const CMidiObject& other) {
        tick_ = other.tick_;
        return *this;
    }

private:
    friend class qk::ItemChain;
#ifdef QK_ITEMPOOL_OFF
    using Link = CMidiObject*;
    static CMidiObject* FromLink(Link link) { return link; }
    static Link ToLink(CMidiObject* item) { return item; }
#else
    // The 32-bit name of a pooled item (see qk::itempool).
    using Link = uint32_t;
    static CMidiObject* FromLink(Link link) {
        return link == 0 ? nullptr
                         : reinterpret_cast<CMidiObject*>(qk::itempool::g_rangeStart + (std::size_t{link} << 3));
    }
    static Link ToLink(CMidiObject* item) {
        return item == nullptr ? 0 : static_cast<Link>((reinterpret_cast<char*>(item) - qk::itempool::g_rangeStart) >> 3);
    }
#endif
    CMidiObject* PrevItem() const { return FromLink(prevItem_); }
    CMidiObject* NextItem() const { return FromLink(nextItem_); }

    Link prevItem_{};
    Link nextItem_{};
    int32_t tick_ = 0;
};

namespace qk {

// The items of one list in order, linked through the items and owned by the
// chain, which deletes them with the function it was made with. It reads like
// a list of owning pointers: an iterator hands out a Ref (get(), ->, *), and
// an iterator stays valid while its item stays in a chain, including when all
// items move to another chain.
class ItemChain {
public:
    using Destroy = void (*)(CMidiObject*);

    // An item's address as an iterator hands it out.
    class Ref {
    public:
        Ref() = default;
        explicit Ref(CMidiObject* item) : item_(item) {}
        CMidiObject* get() const { return item_; }
        CMidiObject* operator->() const { return item_; }
        CMidiObject& operator*() const { return *item_; }
        explicit operator bool() const { return item_ != nullptr; }

    private:
        CMidiObject* item_ = nullptr;
    };

    class iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = Ref;
        using difference_type = std::ptrdiff_t;
        using pointer = const Ref*;
        using reference = const Ref&;

        iterator() = default;
        reference operator*() const { return ref_; }
        pointer operator->() const { return &ref_; }
        iterator& operator++() {
            ref_ = Ref(ref_.get()->NextItem());
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        // From the end: the last item.
        iterator& operator--() {
            ref_ = Ref(ref_ ? ref_.get()->PrevItem() : chain_->tail_);
            return *this;
        }
        iterator operator--(int) {
            iterator old = *this;
            --*this;
            return old;
        }
        // Items are compared; every end equals every other.
        bool operator==(const iterator& other) const { return ref_.get() == other.ref_.get(); }

    private:
        friend class ItemChain;
        iterator(const ItemChain* chain, CMidiObject* item) : chain_(chain), ref_(item) {}
        const ItemChain* chain_ = nullptr;
        Ref ref_;
    };
    using const_iterator = iterator;

    explicit ItemChain(Destroy destroy) : destroy_(destroy) {}
    ~ItemChain() { clear(); }
    ItemChain(const ItemChain&) = delete;
    ItemChain& operator=(const ItemChain&) = delete;

    iterator begin() const { return iterator(this, head_); }
    iterator end() const { return iterator(this, nullptr); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Counts every change of the chain's order or membership (an item linked,
    // unlinked, moved in or out, the chain cleared), so a reader that keeps a
    // position or a value derived from the items can tell when to drop it.
    uint64_t changes() const { return changes_; }
    Ref front() const { return Ref(head_); }
    Ref back() const { return Ref(tail_); }

    // Links the item (taking it over) before the position; end(): appends.
    iterator insert(iterator pos, CMidiObject* item) noexcept;
    // Unlinks the item at the position without deleting it; it is the
    // caller's. The position must not be end().
    CMidiObject* release(iterator pos) noexcept;
    // Unlinks and deletes the item at the position; the next position.
    iterator erase(iterator pos) noexcept;
    // Deletes every item.
    void clear() noexcept;
    // Moves every item of the other chain behind this chain's items.
    void splice_back(ItemChain& other) noexcept;

private:
    CMidiObject* head_ = nullptr;
    CMidiObject* tail_ = nullptr;
    std::size_t size_ = 0;
    uint64_t changes_ = 0;
    Destroy destroy_;
};

}  // namespace qk

class CMidiObjectList {
public:
    using ItemList = qk::ItemChain;
    using Position = ItemList::iterator;

    virtual ~CMidiObjectList();

    CMidiObjectList(const CMidiObjectList&) = delete;
    CMidiObjectList& operator=(const CMidiObjectList&) = delete;

    std::size_t GetCount() const { return items_.size(); }
    bool IsEmpty() const { return items_.empty(); }
    // Grows with every insertion or removal (see qk::ItemChain::changes).
    uint64_t GetChangeCount() const { return items_.changes(); }

    // The null position (behind the last item).
    Position End() { return items_.end(); }
    Position GetHeadPosition() { return items_.begin(); }
    // The position of the last item, End() when the list is empty.
    Position GetTailPosition();

    CMidiObject* GetHead() const { return items_.front().get(); }
    CMidiObject* GetTail() const { return items_.back().get(); }

    // The item at the position, and the position moves to the next item. At the
    // end: null, and the position stays End().
    CMidiObject* GetNextObject(Position& pos);
    // The item at the position without moving; null for End().
    CMidiObject* GetObjectAt(Position pos) const;

    // The cursor: at the head after construction and after ResetCursor.
    void ResetCursor() { cursor_ = items_.begin(); }
    CMidiObject* GetCursorObject();
    CMidiObject* GetNextCursorObject();
    Position GetCursor() const { return cursor_; }
    void SetCursor(Position pos) { cursor_ = pos; }

    // The position of an item of this list, End() when it is not in it.
    Position Find(const CMidiObject* item);

    // Removes and deletes the item at the position; returns the next position.
    Position RemoveAt(Position pos);
    // Deletes every item; the cursor goes to End().
    void RemoveAll();
    // Both (and DetachAt) first tell WillRemove which items leave the list.

protected:
    // A list deletes its items with the given function (see CMidiTypedList).
    explicit CMidiObjectList(ItemList::Destroy destroy) : items_(destroy), cursor_(items_.begin()) {}

    // Called before items leave the list (detached or deleted), so that a
    // list whose items others point at (the note lists: undo records, the
    // editing cursors) can drop those pointers. The items are still valid.
    virtual void WillRemove(const std::vector<const CMidiObject*>& items) {}
    // Whether WillRemove has anything to do now: when not, a removal of many
    // items does not list them for it.
    virtual bool HasRemovalListeners() const { return false; }

    // Puts the items in tick order, items of equal tick in the order they
    // stand (a list filled by AddTail in any order, as loading does).
    void SortItemsByTick();
    // Deletes the items behind the first `count` (a load that failed takes
    // back what it appended).
    void TruncateTo(std::size_t count);

    // Removes the item at the position and hands it to the caller (who deletes
    // it as its own kind). A cursor that stood on it moves to the next item.
    // Returns null for End().
    CMidiObject* DetachItemAt(Position pos);

    // The insertions take over the item (a null item inserts nothing and
    // gives End()).
    // Inserts before the first item whose tick is not less than the new one's
    // (so before items of equal tick), else appends.
    Position InsertItemByTick(CMidiObject* item);

    // Bulk insertion of items that arrive in tick order. From the hint on it
    // passes every item whose tick is not greater than the new one's, moving
    // the hint along, and inserts before the first item with a greater tick
    // (the hint stays on that item), or appends and sets the hint to the new
    // item. The new item therefore goes behind items of equal tick, and a
    // sequence in tick order is appended in linear time. An item that arrives
    // out of order (earlier than the item before the hint) is placed by a
    // search from the head instead, so the list stays in tick order.
    Position InsertItemByTickFrom(Position& hint, CMidiObject* item);

    // Moves every item of the other list behind this list's items without
    // copying them; the other list's WillRemove hears of them first and it is
    // left empty (its cursor at End()). Callers keep the tick order: the other
    // list's first item must not lie before this list's last.
    void TakeAllFrom(CMidiObjectList& other);

    // Inserts before the position (End(): appends), whatever the ticks.
    Position InsertItemBefore(Position pos, CMidiObject* item);

    ItemList items_;
    Position cursor_;
};

// A list whose items are all of one kind T (a CMidiObject subclass): the
// walking operations hand back T and only T can be inserted. A range-for over
// the list reads its items in order without touching positions or the cursor:
//   for (const CEventData& e : events) ...
// Readers (drawing, export, play-data building) walk a const list that way; a
// walk that edits the items it passes takes them from a list that is not const
// (for (CNoteData& n : notes)). The cursor calls stay for callers that keep
// their place between calls.
template <class T>
class CMidiTypedList : public CMidiObjectList {
    static_assert(sizeof(T) <= qk::itempool::kLargestPooled, "a list item must fit a pooled block");

public:
    CMidiTypedList() : CMidiObjectList(&DestroyItem) {}

    // The iterators of a range-for; Const: the items are read only.
    template <bool Const>
    class BasicIterator {
    public:
        using Base = std::conditional_t<Const, ItemList::const_iterator, ItemList::iterator>;
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const T*, T*>;
        using reference = std::conditional_t<Const, const T&, T&>;

        BasicIterator() = default;
        explicit BasicIterator(Base it) : it_(it) {}
        reference operator*() const { return static_cast<reference>(**it_); }
        pointer operator->() const { return &**this; }
        BasicIterator& operator++() {
            ++it_;
            return *this;
        }
        BasicIterator operator++(int) {
            BasicIterator old = *this;
            ++it_;
            return old;
        }
        bool operator==(const BasicIterator& other) const { return it_ == other.it_; }

    private:
        Base it_;
    };
    using Iterator = BasicIterator<false>;
    using ConstIterator = BasicIterator<true>;

    ConstIterator begin() const { return ConstIterator(items_.cbegin()); }
    ConstIterator end() const { return ConstIterator(items_.cend()); }
    Iterator begin() { return Iterator(items_.begin()); }
    Iterator end() { return Iterator(items_.end()); }

    T* GetHead() const { return static_cast<T*>(CMidiObjectList::GetHead()); }
    T* GetTail() const { return static_cast<T*>(CMidiObjectList::GetTail()); }
    T* GetNextObject(Position& pos) { return static_cast<T*>(CMidiObjectList::GetNextObject(pos)); }
    T* GetObjectAt(Position pos) const { return static_cast<T*>(CMidiObjectList::GetObjectAt(pos)); }
    T* GetCursorObject() { return static_cast<T*>(CMidiObjectList::GetCursorObject()); }
    T* GetNextCursorObject() { return static_cast<T*>(CMidiObjectList::GetNextCursorObject()); }

    // Removes the item at the position and hands it to the caller; a cursor
    // that stood on it moves to the next item. Null for End().
    std::unique_ptr<T> DetachAt(Position pos) { return std::unique_ptr<T>(static_cast<T*>(DetachItemAt(pos))); }

    Position InsertByTick(std::unique_ptr<T> item) { return InsertItemByTick(item.release()); }
    Position InsertByTickFrom(Position& hint, std::unique_ptr<T> item) {
        return InsertItemByTickFrom(hint, item.release());
    }
    // Moves all items of a list of the same kind behind this list's items when
    // that keeps the tick order (this list empty, or its last item not after
    // the other's first); false, nothing moved, otherwise.
    bool TakeAll(CMidiTypedList<T>& other) {
        if (other.IsEmpty()) return true;
        if (!IsEmpty() && GetTail()->GetTick() > other.GetHead()->GetTick()) return false;
        TakeAllFrom(other);
        return true;
    }

protected:
    Position InsertBefore(Position pos, std::unique_ptr<T> item) { return InsertItemBefore(pos, item.release()); }
    Position AddTail(std::unique_ptr<T> item) { return InsertItemBefore(items_.end(), item.release()); }

private:
    static void DestroyItem(CMidiObject* item) { delete static_cast<T*>(item); }
};
