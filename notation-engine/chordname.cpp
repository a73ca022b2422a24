/*
 * Names chords for display and chooses which beats along a view write a name. ChordName spells a
 * root by pitch class and appends the type's name. ChordInForce reads the root and type values
 * last set before a tick, as FindLastBefore finds them. NamedChords walks the shown beats in order
 * and compares each with the chord before it, which BeatBeforeFirstShown supplies for the first
 * shown beat.
 */
#include "notation-engine/chordname.h"

#include <algorithm>
#include <cctype>

#include "model/chords.h"
#include "notation-engine/measurewindow.h"

namespace qk::notation {

std::string ChordName(int root, const char* typeName, std::string_view majorText) {
    static const char* const kSharp[12] = {"C", "#C", "D", "#D", "E", "F", "#F", "G", "#G", "A", "#A", "B"};
    static const char* const kFlat[12] = {"C", "bD", "D", "bE", "E", "F", "bG", "G", "bA", "A", "bB", "B"};
    // The low nibble can reach 15, so the modulo keeps the index inside the twelve names: a root
    // of 14 spells "D".
    const int pc = (root & 0x0F) % 12;
    std::string name = (root & ChordValue::kFlatSpelling) ? kFlat[pc] : kSharp[pc];
    const std::string_view type = typeName ? typeName : "";
    // Only the type's characters are lowercased, so "MAJ" and "Maj" match while "maj7" is longer
    // and keeps its name; with an empty majorText a major chord shows its root alone.
    const bool major = type.size() == 3 && std::equal(type.begin(), type.end(), "maj", [](char a, char b) {
                           return std::tolower(static_cast<unsigned char>(a)) == b;
                       });
    name += major ? majorText : type;
    return name;
}

ChordAtBeat ChordInForce(CChordPtrArray& chords, int32_t tick) {
    const CChordData* root = chords.FindLastBefore(tick, ChordValue::kRoot);
    const CChordData* type = chords.FindLastBefore(tick, ChordValue::kChordType);
    return {root ? root->value : 0, type ? type->value : 0};
}

int32_t BeatBeforeFirstShown(CMeasureWindow& window) {
    const int first = window.GetFirstVisibleMeasure();
    if (first <= 0) return -1;
    const int32_t start = window.GetMeasureStartTick(first - 1);
    const int32_t end = window.GetMeasureStartTick(first);
    const int beats = std::max(1, window.GetBeatsInMeasure(first - 1));
    // The division comes first: a measure from tick 0 to 1920 with 4 beats gives 0 + 480 * 3 =
    // 1440.
    return start + (end - start) / beats * (beats - 1);
}

std::vector<std::optional<ChordAtBeat>> NamedChords(CChordPtrArray& chords, int32_t beatBefore,
                                                    const std::vector<int32_t>& beatTicks) {
    std::vector<std::optional<ChordAtBeat>> named;
    named.reserve(beatTicks.size());
    std::optional<ChordAtBeat> previous;
    // With -1 nothing precedes, so the first beat always names its chord; an unchanged beat gets
    // an empty entry, keeping one entry per tick.
    if (beatBefore >= 0) previous = ChordInForce(chords, beatBefore);
    for (const int32_t tick : beatTicks) {
        const ChordAtBeat chord = ChordInForce(chords, tick);
        if (previous && *previous == chord) {
            named.emplace_back();
            continue;
        }
        previous = chord;
        named.emplace_back(chord);
    }
    return named;
}

}  // namespace qk::notation
