/*
 * Keeps the song's chord and style values as a tick-ordered array of items, each setting one of 25
 * value types from its tick on, alongside a per-type current value. A new array holds one seed
 * item per type at tick 0. Readers get the values in force at a tick for all types at once
 * (GetValuesAt, filling an AccompState) or for one type (FindLastBefore, GetStyleSectionAt).
 * SetValueAt edits the array and removes items that only repeat the value before them. Changes to
 * the items go through ClearCache, which resets the lookup cache and counts a song edit.
 */
#include "model/chords.h"
#include "model/actions.h"

#include <algorithm>
#include <string>

#include "platform/archive.h"

namespace {

// Order in which a new array seeds its items at tick 0.
constexpr int kSeedOrder[ChordValue::kCount] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  11, 9,  10, 12,
                                                13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

// Types whose current value ResetCurrentValues sets back to the seed.
constexpr int kResetTypes = 14;

// Types run from 0 to 24; code that indexes by type checks this first, so an out-of-range type
// reads 0, is ignored or is refused.
bool ValidType(int type) { return type >= 0 && type < ChordValue::kCount; }

}  // namespace

// The value a type has before any item sets it: root and style number 0, chord type and section 1,
// every other valid type 127, and anything out of range 0.
uint8_t ChordSeedValue(int type) {
    switch (type) {
    case ChordValue::kRoot:
        return 0;
    case ChordValue::kChordType:
        return 1;
    case ChordValue::kStyleSection:
        return 1;
    case ChordValue::kStyleNumber:
        return 0;
    default:
        return ValidType(type) ? 127 : 0;
    }
}

CChordPtrArray::CChordPtrArray() {
    items_.reserve(ChordValue::kCount);
    // Every seed sits at tick 0, so the push order in kSeedOrder is also their order in the array.
    for (int type : kSeedOrder)
        items_.push_back(std::make_unique<CChordData>(0, static_cast<uint8_t>(type), ChordSeedValue(type)));
    // All 25 current values start at their seeds, since ResetCurrentValues below only covers the
    // first 14 types.
    for (int t = 0; t < ChordValue::kCount; ++t) current_[static_cast<std::size_t>(t)] = ChordSeedValue(t);
    ResetCurrentValues();
}

CChordPtrArray::~CChordPtrArray() = default;

CChordData* CChordPtrArray::GetAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return items_[static_cast<std::size_t>(index)].get();
}

// Gives the index of the first item later than tick, so items at the tick itself lie before it:
// with ticks 0, 0, 480, 960 it returns 3 for 480 and 2 for 479.
std::size_t CChordPtrArray::UpperBound(int32_t tick) const {
    auto it = std::upper_bound(items_.begin(), items_.end(), tick,
                               [](int32_t t, const auto& item) { return t < item->GetTick(); });
    return static_cast<std::size_t>(it - items_.begin());
}

// The item goes in behind any items already at its tick; the result is its index, or -1 for a null
// item or an out-of-range type.
int CChordPtrArray::InsertByTick(std::unique_ptr<CChordData> item) {
    if (!item || !ValidType(item->type)) return -1;
    const std::size_t at = UpperBound(item->GetTick());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    ClearCache();
    return static_cast<int>(at);
}

void CChordPtrArray::ClearCache() {
    cachedTick_ = -1;
    cachedIndex_ = 0;
    // Each cache reset also counts a song edit, so any change to the items, and each
    // ResetCurrentValues, shows in SongEditCount.
    qk::CountSongEdit();
}

void CChordPtrArray::RemoveAt(int index) {
    if (index < 0 || index >= GetCount()) return;
    items_.erase(items_.begin() + index);
    ClearCache();
}

void CChordPtrArray::RemoveAll() {
    items_.clear();
    ClearCache();
}

// Types 14 to 24 keep their current value unless an item at tick 0 sets them; among several tick-0
// items of one type, the last in the array wins.
void CChordPtrArray::ResetCurrentValues() {
    for (int t = 0; t < kResetTypes; ++t) current_[static_cast<std::size_t>(t)] = ChordSeedValue(t);
    ClearCache();
    for (const auto& item : items_) {
        if (item->GetTick() > 0) break;
        if (ValidType(item->type)) current_[item->type] = item->value;
    }
}

// Items at the tick itself count. Without a matching item, style is 0 and section 1, and a
// negative tick finds nothing.
void CChordPtrArray::GetStyleSectionAt(int32_t tick, int& style, int& section) {
    ResetCurrentValues();
    const CChordData* s = FindLastBefore(tick, ChordValue::kStyleNumber);
    const CChordData* p = FindLastBefore(tick, ChordValue::kStyleSection);
    style = s != nullptr ? s->value : 0;
    section = p != nullptr ? p->value : 1;
}

// Scans back from UpperBound(tick), so an item at the tick itself is found. For items (0, T),
// (480, S), (480, T), (960, T), a search for T at 480 stops at 3 and returns the item at 480; that
// stop also goes to stopIndex, which SetValueAt uses to locate the item.
CChordData* CChordPtrArray::FindLastBefore(int32_t tick, int type, int* stopIndex) {
    const std::size_t stop = tick < 0 ? 0 : UpperBound(tick);
    CChordData* found = nullptr;
    for (std::size_t i = stop; i > 0; --i) {
        if (items_[i - 1]->type == type) {
            found = items_[i - 1].get();
            break;
        }
    }
    cachedTick_ = tick;
    cachedIndex_ = static_cast<int>(stop);
    if (stopIndex != nullptr) *stopIndex = static_cast<int>(stop);
    return found;
}

bool CChordPtrArray::SetValueAt(int type, int32_t tick, uint8_t value) {
    if (!ValidType(type)) return false;
    tick = std::max(tick, 0);
    int stop = 0;
    CChordData* last = FindLastBefore(tick, type, &stop);
    // When the type has no item yet, or its last one lies earlier, the value starts at tick as a
    // new item, with no comparison against the value before it.
    if (last == nullptr || last->GetTick() < tick) {
        InsertByTick(std::make_unique<CChordData>(tick, static_cast<uint8_t>(type), value));
    } else {
        // The item at the tick: its index is the last of its type below stop.
        int at = stop - 1;
        while (items_[static_cast<std::size_t>(at)].get() != last) --at;
        // Compares with what the type held just before the tick; a match makes the item at the
        // tick redundant, so it is erased instead of changed.
        const CChordData* before = tick > 0 ? FindLastBefore(tick - 1, type) : nullptr;
        int next = at + 1;
        if (before != nullptr && before->value == value) {
            items_.erase(items_.begin() + at);
            next = at;
        } else {
            last->value = value;
        }
        // Only the next item of the type is checked: if it repeats the new value it changes
        // nothing and goes. Items 0:5, 480:7 and 960:5 of one type, after setting 5 at 480, lose
        // the 480 item (5 held before) and then the 960 one, leaving 0:5.
        for (int i = next; i < GetCount(); ++i) {
            if (items_[static_cast<std::size_t>(i)]->type != type) continue;
            if (items_[static_cast<std::size_t>(i)]->value == value) items_.erase(items_.begin() + i);
            break;
        }
    }
    // Indexes behind the change have moved.
    ClearCache();
    current_[static_cast<std::size_t>(type)] = value;
    return true;
}

uint8_t CChordPtrArray::GetCurrentValue(int type) const {
    return ValidType(type) ? current_[static_cast<std::size_t>(type)] : 0;
}

void CChordPtrArray::SetCurrentValue(int type, uint8_t value) {
    if (ValidType(type)) current_[static_cast<std::size_t>(type)] = value;
}

// Starts every type at its seed and applies each item up to and including tick in array order, so
// the last item of a type at or before tick wins: root items 0:0 and 960:7 give root 0 at 959 and
// 7 at 960. Neither current_ nor the cache changes.
AccompState CChordPtrArray::GetValuesAt(int32_t tick) const {
    AccompState values{};
    for (int t = 0; t < ChordValue::kCount; ++t) values[static_cast<std::size_t>(t)] = ChordSeedValue(t);
    for (const auto& item : items_) {
        if (item->GetTick() > tick) break;
        if (ValidType(item->type)) values[item->type] = item->value;
    }
    return values;
}

void CChordPtrArray::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ArchiveWriter& out = ar.Writer();
        // After a 32-bit count, each item takes six bytes: a 32-bit tick, its type and its value.
        out.WriteU32(static_cast<uint32_t>(items_.size()));
        for (const auto& item : items_) {
            out.WriteU32(static_cast<uint32_t>(item->GetTick()));
            out.WriteU8(item->type);
            out.WriteU8(item->value);
        }
        return;
    }
    ArchiveReader& in = ar.Reader();
    const uint32_t count = in.ReadU32();
    in.CheckCount(count, 6, "chord and style values");
    std::vector<std::unique_ptr<CChordData>> loaded;
    loaded.reserve(count);
    std::array<bool, ChordValue::kCount> atZero{};
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t tick = in.ReadU32();
        const uint8_t type = in.ReadU8();
        const uint8_t value = in.ReadU8();
        // Everything is read into loaded before items_ is touched, so a throw while reading leaves
        // the array as it was.
        if (!ValidType(type)) {
            throw FormatError("chord and style value of type " + std::to_string(type) + " (types are 0-24)");
        }
        auto item = std::make_unique<CChordData>();
        item->SetTick(tick);
        item->type = type;
        item->value = value;
        if (item->GetTick() == 0) atZero[type] = true;
        loaded.push_back(std::move(item));
    }
    // The items at tick 0 that a stored item of the same type at tick 0 would
    // follow (the new array's seeds) give way to it.
    std::erase_if(items_, [&](const auto& item) { return item->GetTick() == 0 && ValidType(item->type) && atZero[item->type]; });
    // Each goes in behind the items of equal tick: in tick order (equal ticks
    // in file order), merged behind the items that stand at the same ticks.
    auto earlier = [](const auto& a, const auto& b) { return a->GetTick() < b->GetTick(); };
    // stable_sort keeps file order among equal ticks, and inplace_merge puts the items already in
    // the array before the loaded ones at the same tick. Loading merges into the array instead of
    // replacing it, and current_ stays as it was.
    if (!std::is_sorted(loaded.begin(), loaded.end(), earlier)) std::stable_sort(loaded.begin(), loaded.end(), earlier);
    const auto middle = static_cast<std::ptrdiff_t>(items_.size());
    for (auto& item : loaded) items_.push_back(std::move(item));
    std::inplace_merge(items_.begin(), items_.begin() + middle, items_.end(), earlier);
    ClearCache();
}
