/*
 * Holds the chord type names and the two transposition tables, and moves a style pattern note to
 * the chord in force. TranspositionRow picks the table row from the player, the chord type and the
 * section entry. TransposeStyleNote then adds that row's offset for the note's pitch class and the
 * root, and folds the result into the MIDI note range. Both functions return a neutral result for
 * a chord type outside 0-31: ChordTypeName gives null and TranspositionRow gives row 0.
 */
#include "engine/core/chordtables.h"

namespace qk::chords {

// Indexed by chord type, so the index of a name is the same number that TranspositionRow takes as
// `type` and that selects a row of table A.
const char* const kChordTypeNames[kChordTypeCount] = {
    "M7",  "Maj",  "6",     "M7#11", "Madd9", "M9",    "6-9",   "Aug",
    "7",   "7sus4", "7b5",  "7-9",   "7#11",  "7-13",  "7b9",   "7b13",
    "7#9", "M7aug", "7aug", "sus4",  "1+2+5", "m",     "m6",    "m7",
    "m7b5", "madd9", "m9",  "m11",   "mM7",   "mM9",   "dim",   "dim7",
};

// Offsets by pitch class of the pattern note: C C# D D# E F F# G G# A A# B.
const int8_t kTableA[kTableARows][12] = {
    { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0},  // 0 "M7"
    { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  1},  // 1 "Maj"
    { 0,  0,  0,  0,  0,  0,  0,  2,  0,  0,  0,  1},  // 2 "6"
    { 0,  0,  0,  0,  0,  0, -1, -1,  0,  0,  0,  0},  // 3 "M7#11"
    { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  3},  // 4 "Madd9"
    { 0,  0,  0,  0,  0,  0,  0,  4,  0,  0,  0,  3},  // 5 "M9"
    { 0,  0,  0,  0,  0,  0,  0,  2,  0,  0,  0,  3},  // 6 "6-9"
    { 0,  0,  0,  0,  0,  0,  0,  1, -1, -1,  0,  1},  // 7 "Aug"
    { 0,  0, -2,  0,  0,  0,  0,  0,  0,  1, -1, -1},  // 8 "7"
    { 0,  0, -2,  0,  1, -1,  0,  0,  0,  1, -1, -1},  // 9 "7sus4"
    { 0,  0,  0,  0,  0,  0, -1, -1,  0,  1, -1, -1},  // 10 "7b5"
    { 0,  0,  0,  0,  0,  0,  0,  3,  0,  1, -1,  3},  // 11 "7-9"
    { 0,  0,  0,  0,  0,  0, -1, -1,  0,  0, -1, -1},  // 12 "7#11"
    { 0,  0,  0,  0,  0,  0,  0,  2,  0,  0,  1, -1},  // 13 "7-13"
    { 0,  1, -1,  0,  0,  0,  0,  3,  0,  1, -1,  2},  // 14 "7b9"
    { 0,  0, -1,  0,  0,  0,  0,  1,  1, -1, -1, -1},  // 15 "7b13"
    { 0,  0, -1, -1,  0,  0,  0,  3,  0,  1, -1,  4},  // 16 "7#9"
    { 0,  0,  0,  0,  0,  0,  0,  1, -1,  0,  0,  0},  // 17 "M7aug"
    { 0,  0,  0,  0,  0,  0,  0,  1, -1, -1, -1, -1},  // 18 "7aug"
    { 0,  0,  0,  0,  1, -1,  0,  0,  0, -2,  0,  1},  // 19 "sus4"
    { 0,  0,  0,  0, -2,  0,  0,  0,  0,  0,  0,  1},  // 20 "1+2+5"
    { 0,  0,  0, -1, -1,  0,  0,  0,  0, -2,  0,  1},  // 21 "m"
    { 0,  0,  0, -1, -1,  0,  0,  2,  0,  0,  0,  1},  // 22 "m6"
    { 0,  0,  1, -1, -1,  0,  0,  0,  0,  1, -1, -1},  // 23 "m7"
    { 0,  0, -1, -1, -1,  0,  0, -1,  0, -1, -1, -1},  // 24 "m7b5"
    { 0,  0,  0,  1, -1,  0,  0,  0,  0, -2,  0,  3},  // 25 "madd9"
    { 0,  0,  0,  1, -1,  0,  0,  3,  0,  1, -1,  3},  // 26 "m9"
    { 0,  0,  0, -1, -1,  0,  0, -2,  0,  1, -1, -1},  // 27 "m11"
    { 0,  0,  0, -1, -1,  0,  0,  0,  0, -2,  0,  0},  // 28 "mM7"
    { 0,  0,  0,  1, -1,  0,  0,  4,  0, -2,  0,  3},  // 29 "mM9"
    { 0,  0,  1, -1, -1,  0, -1, -1,  0, -1,  0,  1},  // 30 "dim"
    { 0,  0,  0, -1, -1,  0, -1, -1,  0,  0,  0, -2},  // 31 "dim7"
};

// Row r serves minor type 21 + r, so a secondary-player lookup subtracts kFirstMinorType before it
// reads this table.
const int8_t kTableB[kTableBRows][12] = {
    { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0},  // 0 (21 "m")
    { 0,  0,  0,  0,  0,  0,  0,  2,  0,  0,  0,  0},  // 1 (22 "m6")
    { 0,  0,  1,  0,  0,  0,  0,  0,  0,  3, -1, -2},  // 2 (23 "m7")
    { 0,  0, -1,  0,  0,  0,  0, -1,  0,  1, -1, -2},  // 3 (24 "m7b5")
    { 0,  0,  0,  2,  0,  0,  0,  0,  0,  0,  0,  2},  // 4 (25 "madd9")
    { 0,  0,  0,  2,  0,  0,  0,  3,  0,  3, -1,  2},  // 5 (26 "m9")
    { 0,  0,  0,  0,  0,  0,  0, -2,  0,  3, -1, -2},  // 6 (27 "m11")
    { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0},  // 7 (28 "mM7")
    { 0,  0,  0,  2,  0,  0,  0,  4,  0,  0,  0,  2},  // 8 (29 "mM9")
    { 0,  0,  1,  0,  0,  0, -1, -1,  0,  1,  0,  0},  // 9 (30 "dim")
    { 0,  0,  0,  0,  0,  0, -1, -1,  0,  2,  0, -3},  // 10 (31 "dim7")
};

const char* ChordTypeName(int type) {
    if (type < 0 || type >= kChordTypeCount) return nullptr;
    return kChordTypeNames[type];
}

// Example: a secondary player with type 23 on entry 1 reads row 2; on entry 4, an ending, it reads
// row 0. A main player with type 15 on entry 5 reads row 11.
int TranspositionRow(bool secondary, int type, int entry) {
    if (type < 0 || type >= kChordTypeCount) return 0;
    if (IsIntroOrEndingEntry(entry)) {
        if (secondary) return 0;
        return type < kIntroEndingAlteredRow ? 0 : kIntroEndingAlteredRow;
    }
    // A type below 21 gives a negative row, which falls back to row 0 here.
    if (secondary) {
        const int row = type - kFirstMinorType;
        return row >= 0 && row < kTableBRows ? row : 0;
    }
    return type;
}

// Example with partMap 0x87, so the limit is 7 - 1 = 6, and note 64 (octave 5, pitch class 4).
// With root 2, n is 60 + offset + 2 + 4 = 66 + offset. With root 7, it is an octave lower, at 59 +
// offset.
int TransposeStyleNote(bool secondary, int note, int root, int type, int entry, uint8_t partMap) {
    const int row = TranspositionRow(secondary, type, entry);
    // The pitch class selects one of the row's 12 columns, and the octave keeps the note's
    // register.
    const int pc = note % 12;
    const int octave = note / 12;
    const int offset = secondary ? kTableB[row][pc] : kTableA[row][pc];
    int n = octave * 12 + offset + root + pc;
    if (root >= (partMap & 127) - 1) n -= 12;
    while (n < 0) n += 12;
    while (n > 127) n -= 12;
    // After the octave folding, the result always lies in 0-127. Example: 130 becomes 118, and -5
    // becomes 7.
    return n;
}

}  // namespace qk::chords
