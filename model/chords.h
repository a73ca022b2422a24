// Chord and style control values by tick.
//
// The accompaniment is steered by 25 byte values that change at ticks: chord
// root and type, style section and style, and the values of the accompaniment
// parts. The 25 values in force at a tick, in type order, form the
// accompaniment state that the play engine takes; the model treats them as
// plain bytes.
#pragma once

#include "model/accompstate.h"
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/midiobject.h"

class Archive;

// Value types.
namespace ChordValue {
inline constexpr int kRoot = 0;          // pitch class 0-11, kFlatSpelling = spelled with a flat
inline constexpr int kChordType = 1;     // index into the play engine's chord-type table
inline constexpr int kStyleSection = 2;
inline constexpr int kStyleNumber = 3;
inline constexpr int kFirstPart = 4;     // 4-11: one value per accompaniment part
inline constexpr int kCount = 25;        // types 0-24
inline constexpr uint8_t kFlatSpelling = 0x10;
}  // namespace ChordValue

// The value a new array holds at tick 0 for a type (0 outside 0-24).
uint8_t ChordSeedValue(int type);

// The 25 values in force at a tick, in type order, are an AccompState: the
// value types are its byte indices.
static_assert(ChordValue::kCount == AccompState::kSize);
static_assert(ChordValue::kRoot == AccompState::kRoot && ChordValue::kChordType == AccompState::kType &&
              ChordValue::kStyleSection == AccompState::kSection && ChordValue::kStyleNumber == AccompState::kStyle &&
              ChordValue::kFirstPart == AccompState::kFirstPart);

// One control value at a tick.
class CChordData : public CMidiObject {
public:
    CChordData() = default;
    CChordData(int32_t tick, uint8_t type_, uint8_t value_) : CMidiObject(tick), type(type_), value(value_) {}

    uint8_t type = 0xFF;  // 0-24; 0xFF in a default-constructed item
    uint8_t value = 0;
};

// The control values in ascending tick order; items of equal tick keep their
// insertion order. The array owns them. A new array holds one item per type at
// tick 0 with the seed values.
class CChordPtrArray {
public:
    CChordPtrArray();
    CChordPtrArray(const CChordPtrArray&) = delete;
    CChordPtrArray& operator=(const CChordPtrArray&) = delete;
    ~CChordPtrArray();

    int GetCount() const { return static_cast<int>(items_.size()); }
    // The item at an index; null outside the array.
    CChordData* GetAt(int index) const;

    // Inserts before the first item whose tick is greater (so behind items of
    // equal tick) and returns the index. A null item or a type above 24 is
    // refused (-1; the item is deleted).
    int InsertByTick(std::unique_ptr<CChordData> item);
    // Removes and deletes the item at an index (ignored outside the array).
    void RemoveAt(int index);
    // Deletes every item (the array is then empty, not seeded).
    void RemoveAll();

    // Span edits. InsertSpan moves every item at or after start by
    // end - start; DeleteSpan frees the items in start..end-1 and moves the
    // later ones back by end - start. The array keeps one item of every type
    // at tick 0: an insertion at tick 0 puts the values that were in force
    // there in front of the moved items, and a deletion from tick 0 the values
    // that were in force just before end. Nothing happens for end <= start.
    void InsertSpan(int32_t start, int32_t end);
    void DeleteSpan(int32_t start, int32_t end);

    // Sets the current values of types 0-13 to their seeds, clears the cache,
    // then copies the values of the items at tick 0 into the current values in
    // array order (the last item of a type at tick 0 wins).
    void ResetCurrentValues();

    // Resets the current values, then gives the style number (type 3, default
    // 0) and style section (type 2, default 1) of the last items at or before
    // the tick.
    void GetStyleSectionAt(int32_t tick, int& style, int& section);

    // The last item of the type whose tick is not greater than the tick, or
    // null. stopIndex (when given) receives the index of the first item behind
    // the tick (the count when there is none); tick and index are kept in the
    // cache.
    CChordData* FindLastBefore(int32_t tick, int type, int* stopIndex = nullptr);

    // Sets the value of a type from a tick on:
    // - with no item of the type at or before the tick, or only earlier ones, a
    //   new item is inserted by tick;
    // - with an item of the type exactly at the tick: when the value in force
    //   just before the tick is the same value, that item is deleted (it would
    //   repeat it), otherwise its value is overwritten; then the next item of
    //   the type behind it is deleted when it holds the same value.
    // The current value of the type becomes the value. A type above 24 is
    // refused (false, nothing changed).
    bool SetValueAt(int type, int32_t tick, uint8_t value);

    // Current values (one byte per type), as set by the calls above or by a
    // reader that advances them itself.
    const AccompState& GetCurrentValues() const { return current_; }
    uint8_t GetCurrentValue(int type) const;
    void SetCurrentValue(int type, uint8_t value);

    // The 25 values in force at a tick: the seed values, then every item at or
    // before the tick in array order. The cache and current values stay.
    AccompState GetValuesAt(int32_t tick) const;

    // The cache of the last FindLastBefore: its tick and the index it reached
    // (-1 and 0 after a reset or a change of the items).
    int32_t GetCachedTick() const { return cachedTick_; }
    int GetCachedIndex() const { return cachedIndex_; }

    // Loads or stores the values (u32 count, then per item u32 tick, u8 type,
    // u8 value). Loading inserts the stored items by tick behind the items that
    // the array holds; an item at tick 0 of a type replaces the seed item of
    // that type (the value in force stays the same: the stored item stood
    // behind it), so that saving and loading again does not add items. A type
    // above 24 fails the load (FormatError) with the array unchanged.
    void Serialize(Archive& ar);

private:
    // Every change of the array comes through here: the lookup cache goes,
    // and the songs' edit count moves on (a playing song hears the change).
    void ClearCache();
    // Index of the first item whose tick is greater than the tick.
    std::size_t UpperBound(int32_t tick) const;

    std::vector<std::unique_ptr<CChordData>> items_;
    [[maybe_unused]] int32_t reserved_ = -1;
    int32_t cachedTick_ = -1;
    int cachedIndex_ = 0;
    AccompState current_{};
};
