// Chord and style control values by tick.
//
// This header holds what the song needs to own the array; the value types, the
// seed values and the array's operations are added with the chord values.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "midiobject.h"

// One control value (chord root, chord type, style section, ...) at a tick.
class CChordData : public CMidiObject {
public:
    CChordData() = default;
    CChordData(int32_t tick, uint8_t type_, uint8_t value_) : CMidiObject(tick), type(type_), value(value_) {}

    uint8_t type = 0xFF;
    uint8_t value = 0;
};

// The control values in ascending tick order; the array owns them.
class CChordPtrArray {
public:
    CChordPtrArray() = default;
    CChordPtrArray(const CChordPtrArray&) = delete;
    CChordPtrArray& operator=(const CChordPtrArray&) = delete;

    int GetCount() const { return static_cast<int>(items_.size()); }

protected:
    std::vector<std::unique_ptr<CChordData>> items_;
};
