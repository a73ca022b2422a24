// One chord edit: the chord at a tick of the song's chord list. A view asks
// for it with the chord in force at the tick (the chord pickers open on that
// chord), and the pickers hand the chosen chord back in the same value, which
// the document writes at its tick.
#pragma once

#include <cstdint>

namespace qk {

struct ChordEdit {
    int32_t tick = 0;
    // The root byte: pitch class 0-11 from C, ChordValue::kFlatSpelling for
    // the flat spelling.
    uint8_t root = 0;
    // An index into the play engine's chord-type table.
    uint8_t type = 0;

    bool operator==(const ChordEdit&) const = default;
};

}  // namespace qk
