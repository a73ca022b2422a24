// Chord types and the transposition of style patterns to a chord.
//
// Style patterns are written in C on the chord type of row 0 ("M7"). A pattern
// note moves to the chord in force by a signed offset for its pitch class, taken
// from a row of one of two tables, and then by the chord root:
//   - table A (the main player) has one row per chord type (32);
//   - table B (the secondary player, which plays the minor sections) has one
//     row per minor type (type - 21; 11 rows).
#pragma once

#include <cstdint>

namespace qk::chords {

inline constexpr int kChordTypeCount = 32;
// Types 21-31 ("m" ... "dim7") are the minor family.
inline constexpr int kFirstMinorType = 21;
inline constexpr int kTableARows = 32;
inline constexpr int kTableBRows = 11;
// Row of table A used for types 11-31 in intros and endings.
inline constexpr int kIntroEndingAlteredRow = 11;

extern const char* const kChordTypeNames[kChordTypeCount];
extern const int8_t kTableA[kTableARows][12];
extern const int8_t kTableB[kTableBRows][12];

// The name of chord type 0-31 ("M7", "Maj", ...); null outside.
const char* ChordTypeName(int type);
constexpr bool IsMinorChordType(int type) { return type >= kFirstMinorType && type < kChordTypeCount; }

// Intro and ending sections: directory entries whose number modulo 5 is 0 or 4
// (IntroA 0, EndingA 4, IntroB 5, EndingB 9, and their minor variants 10-19).
constexpr bool IsIntroOrEndingEntry(int entry) {
    const int m = ((entry % 5) + 5) % 5;
    return m == 0 || m == 4;
}

// The row a player reads for chord type `type` while section entry `entry`
// plays. The main player reads table A: the type's own row, or in intros and
// endings row 0 for types 0-10 and row 11 for the others. The secondary player
// reads table B: type - 21 (row 0 outside 0-10), and row 0 in intros and
// endings. A type outside 0-31 reads row 0.
int TranspositionRow(bool secondary, int type, int entry);

// A pattern note moved to chord root `root` (0-11) of type `type`:
//   octave x 12 + table[row][pitch class] + root + pitch class,
// an octave lower when the root is at or above (partMap & 127) - 1 (from F#
// with the default part map 0x87), then folded by octaves into 0-127.
int TransposeStyleNote(bool secondary, int note, int root, int type, int entry, uint8_t partMap);

}  // namespace qk::chords
