// Measure marks (repeat and jump marks) of the song.
//
// This header holds what the song needs to own the mark list; the mark data and
// the list's operations are added with the measure marks.
#pragma once

#include <cstdint>

#include "midiobject.h"

// One measure mark; the tick slot holds the measure number of the mark.
class CInformation : public CMidiObject {
public:
    CInformation() = default;
    explicit CInformation(int32_t measure, uint8_t kind_ = 0) : CMidiObject(measure), kind(kind_) {}

    uint8_t kind = 0;
};

// The measure marks in measure order; the list owns them.
class CInformList : public CMidiTypedList<CInformation> {
public:
    CInformList() = default;
};
