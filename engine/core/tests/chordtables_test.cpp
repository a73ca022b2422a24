#include "engine/core/chordtables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qk::chords;

namespace {

constexpr int kMainA = 1;    // a main section: the chord type's own row
constexpr int kIntroA = 0;
constexpr int kEndingB = 9;
constexpr int kMainAm = 11;  // a minor main section
constexpr uint8_t kMap = 0x87;

std::vector<int> Transposed(bool secondary, std::vector<int> notes, int root, int type, int entry,
                            uint8_t map = kMap) {
    for (int& n : notes) n = TransposeStyleNote(secondary, n, root, type, entry, map);
    return notes;
}

}  // namespace

TEST(ChordTables, NamesByTypeAndNothingOutside) {
    const char* expected[kChordTypeCount] = {
        "M7", "Maj", "6", "M7#11", "Madd9", "M9", "6-9", "Aug", "7", "7sus4", "7b5",
        "7-9", "7#11", "7-13", "7b9", "7b13", "7#9", "M7aug", "7aug", "sus4", "1+2+5", "m",
        "m6", "m7", "m7b5", "madd9", "m9", "m11", "mM7", "mM9", "dim", "dim7",
    };
    for (int t = 0; t < kChordTypeCount; ++t) {
        ASSERT_NE(ChordTypeName(t), nullptr) << t;
        EXPECT_EQ(std::string(ChordTypeName(t)), expected[t]) << t;
        EXPECT_EQ(IsMinorChordType(t), t >= 21) << t;
    }
    EXPECT_EQ(ChordTypeName(-1), nullptr);
    EXPECT_EQ(ChordTypeName(32), nullptr);
    EXPECT_EQ(kChordTypeCount, 32);
}

TEST(ChordTables, RowZeroOfBothTablesLeavesThePatternAlone) {
    for (int pc = 0; pc < 12; ++pc) {
        EXPECT_EQ(kTableA[0][pc], 0);
        EXPECT_EQ(kTableB[0][pc], 0);
        EXPECT_EQ(kTableB[7][pc], 0);  // "mM7" on a minor pattern
    }
}

// The pattern chord C E G B ("M7" on C) becomes each chord type's tones.
TEST(ChordTables, TheMajorSeventhPatternBecomesEveryChordType) {
    const std::vector<int> pattern = {60, 64, 67, 71};
    struct Case {
        int type;
        std::vector<int> notes;
    };
    const Case cases[] = {
        {0, {60, 64, 67, 71}},   // M7
        {1, {60, 64, 67, 72}},   // Maj: B up to C
        {2, {60, 64, 69, 72}},   // 6: G up to A
        {3, {60, 64, 66, 71}},   // M7#11: G down to F#
        {7, {60, 64, 68, 72}},   // Aug
        {8, {60, 64, 67, 70}},   // 7
        {9, {60, 65, 67, 70}},   // 7sus4
        {10, {60, 64, 66, 70}},  // 7b5
        {17, {60, 64, 68, 71}},  // M7aug
        {18, {60, 64, 68, 70}},  // 7aug
        {19, {60, 65, 67, 72}},  // sus4
        {21, {60, 63, 67, 72}},  // m
        {22, {60, 63, 69, 72}},  // m6
        {23, {60, 63, 67, 70}},  // m7
        {24, {60, 63, 66, 70}},  // m7b5
        {28, {60, 63, 67, 71}},  // mM7
        {30, {60, 63, 66, 72}},  // dim
        {31, {60, 63, 66, 69}},  // dim7
    };
    for (const Case& c : cases)
        EXPECT_EQ(Transposed(false, pattern, 0, c.type, kMainA), c.notes) << ChordTypeName(c.type);
}

TEST(ChordTables, PassingNotesMoveWithTheirRows) {
    // D and A of the pattern: the seventh chord takes D to C and A to B flat,
    // "7b9" takes C# up to D, "M9" takes G to B and B to D.
    EXPECT_EQ(Transposed(false, {62, 69}, 0, 8, kMainA), (std::vector<int>{60, 70}));
    EXPECT_EQ(Transposed(false, {61, 62}, 0, 14, kMainA), (std::vector<int>{62, 61}));
    EXPECT_EQ(Transposed(false, {67, 71}, 0, 5, kMainA), (std::vector<int>{71, 74}));
}

TEST(ChordTables, MinorPatternsOnTheSecondaryPlayerReadTableB) {
    // The minor pattern C D Eb G on "m" plays as written.
    const std::vector<int> pattern = {60, 62, 63, 67};
    EXPECT_EQ(Transposed(true, pattern, 0, 21, kMainAm), pattern);
    EXPECT_EQ(Transposed(true, pattern, 0, 22, kMainAm), (std::vector<int>{60, 62, 63, 69}));  // m6
    EXPECT_EQ(Transposed(true, pattern, 0, 23, kMainAm), (std::vector<int>{60, 63, 63, 67}));  // m7
    EXPECT_EQ(Transposed(true, pattern, 0, 25, kMainAm), (std::vector<int>{60, 62, 65, 67}));  // madd9
    EXPECT_EQ(Transposed(true, pattern, 0, 31, kMainAm), (std::vector<int>{60, 62, 63, 66}));  // dim7
    // A major type on the secondary player reads row 0.
    EXPECT_EQ(Transposed(true, pattern, 0, 8, kMainAm), pattern);
}

TEST(ChordTables, IntrosAndEndingsOnlyMoveByTheRootOrReadRowEleven) {
    EXPECT_TRUE(IsIntroOrEndingEntry(0));
    EXPECT_TRUE(IsIntroOrEndingEntry(4));
    EXPECT_TRUE(IsIntroOrEndingEntry(5));
    EXPECT_TRUE(IsIntroOrEndingEntry(9));
    EXPECT_TRUE(IsIntroOrEndingEntry(10));
    EXPECT_TRUE(IsIntroOrEndingEntry(14));
    EXPECT_FALSE(IsIntroOrEndingEntry(1));
    EXPECT_FALSE(IsIntroOrEndingEntry(3));
    EXPECT_FALSE(IsIntroOrEndingEntry(6));
    EXPECT_FALSE(IsIntroOrEndingEntry(11));

    const std::vector<int> pattern = {60, 64, 67, 71};
    // "7" (type 8) in an intro: untransposed, moved by the root only.
    EXPECT_EQ(Transposed(false, pattern, 2, 8, kIntroA), (std::vector<int>{62, 66, 69, 73}));
    // "7b9" (type 14) in an ending reads row 11 ("7-9"): G and B up 3.
    EXPECT_EQ(Transposed(false, pattern, 0, 14, kEndingB), (std::vector<int>{60, 64, 70, 74}));
    EXPECT_EQ(TranspositionRow(false, 10, kIntroA), 0);
    EXPECT_EQ(TranspositionRow(false, 11, kIntroA), 11);
    EXPECT_EQ(TranspositionRow(false, 31, kEndingB), 11);
    EXPECT_EQ(TranspositionRow(true, 23, 10), 0);
    EXPECT_EQ(TranspositionRow(true, 23, kMainAm), 2);
    EXPECT_EQ(TranspositionRow(false, 40, kMainA), 0);  // no such type
}

TEST(ChordTables, RootsFromFSharpFoldAnOctaveDown) {
    for (int root = 0; root < 12; ++root) {
        const int expected = root >= 6 ? 36 + root - 12 : 36 + root;
        EXPECT_EQ(TransposeStyleNote(false, 36, root, 0, kMainA, kMap), expected) << root;
    }
    // F and F#: one semitone apart in name, eleven below in sound.
    EXPECT_EQ(TransposeStyleNote(false, 60, 5, 0, kMainA, kMap) - TransposeStyleNote(false, 60, 6, 0, kMainA, kMap),
              11);
    // The part map sets the fold: 0x85 folds from E (4) on, 0x8D never for roots 0-11.
    EXPECT_EQ(TransposeStyleNote(false, 36, 4, 0, kMainA, 0x85), 28);
    EXPECT_EQ(TransposeStyleNote(false, 36, 3, 0, kMainA, 0x85), 39);
    EXPECT_EQ(TransposeStyleNote(false, 36, 11, 0, kMainA, 0x8D), 47);
}

TEST(ChordTables, EveryTransposedNoteStaysAMidiNote) {
    EXPECT_EQ(TransposeStyleNote(false, 127, 5, 1, kMainA, kMap), 120);  // G9 up a fourth folds down
    EXPECT_EQ(TransposeStyleNote(false, 2, 6, 8, kMainA, kMap), 6);      // D0 on F#7 folds up
    EXPECT_EQ(TransposeStyleNote(false, 1, 11, 31, kMainA, 0x80), 0);  // folded, not below 0
    int outside = 0;
    for (int secondary = 0; secondary < 2; ++secondary)
        for (int entry : {0, 1, 4, 10, 11})
            for (int type = -1; type <= 32; ++type)
                for (int root = 0; root < 16; ++root)
                    for (int note = 0; note < 128; ++note)
                        for (uint8_t map : {uint8_t{0x80}, uint8_t{0x87}, uint8_t{0xFF}}) {
                            const int n = TransposeStyleNote(secondary, note, root, type, entry, map);
                            outside += n < 0 || n > 127;
                        }
    EXPECT_EQ(outside, 0);
}
