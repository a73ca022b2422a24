// The name a view writes for a chord: the root's name and the chord type's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CChordPtrArray;
class CMeasureWindow;

namespace qk::notation {

// The root's name by its pitch class (root & 0x0F, taken modulo 12): "C", "#C",
// "D", ... spelled with sharps, or "C", "bD", "D", ... when the root carries
// the flat-spelling bit (ChordValue::kFlatSpelling); then the type's name
// (`typeName`, none for null). The plain major type, named "maj" in any case,
// is written as `majorText` instead.
std::string ChordName(int root, const char* typeName, std::string_view majorText = {});

// ---- the chord row: which beats name their chord ----------------------------
// One rule for every view that names chords along its beats (the melody
// view's chord row, the chord grid): a beat names the chord in force at its
// tick where root or type differ from the chord of the beat before it; the
// first shown beat is compared with the last beat before the shown measures,
// so a chord that goes on from there is not named again at the left edge.
// Only the song's first beat, with nothing before it, always names its chord.
struct ChordAtBeat {
    int root = 0;
    int type = 0;
    friend bool operator==(const ChordAtBeat&, const ChordAtBeat&) = default;
};
// The root and chord type in force at a tick (0 where none is set).
ChordAtBeat ChordInForce(CChordPtrArray& chords, int32_t tick);
// The tick of the last beat of the measure before the first shown one; -1
// when the first shown measure is the song's first.
int32_t BeatBeforeFirstShown(CMeasureWindow& window);
// For each of the shown beats' ticks, in order: the chord named there, or
// none. `beatBefore` as BeatBeforeFirstShown gives it.
std::vector<std::optional<ChordAtBeat>> NamedChords(CChordPtrArray& chords, int32_t beatBefore,
                                                    const std::vector<int32_t>& beatTicks);

}  // namespace qk::notation
