#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/chords.h"
#include "notation-engine/chordname.h"

namespace {

struct NameCase {
    int root;
    const char* type;
    const char* majorText;
    const char* expected;
};

// Root names with sharps and with the flat-spelling bit, the major type in any
// case written as the view asks, every other type appended as it is.
const NameCase kCases[] = {
    {0, "Maj", "", "C"},
    {0, "Maj", " ", "C "},
    {7, "MAJ", "", "G"},
    {9, "maj", " ", "A "},
    {0, "M7", " ", "CM7"},
    {0, "Madd9", "", "CMadd9"},
    {1, "m7", "", "#Cm7"},
    {1 | ChordValue::kFlatSpelling, "m7", "", "bDm7"},
    {3 | ChordValue::kFlatSpelling, "dim", "", "bEdim"},
    {6, "7sus4", "", "#F7sus4"},
    {6 | ChordValue::kFlatSpelling, "7sus4", "", "bG7sus4"},
    {8 | ChordValue::kFlatSpelling, "Maj", " ", "bA "},
    {10, "6-9", "", "#A6-9"},
    {11 | ChordValue::kFlatSpelling, "7", "", "B7"},
    {4 | ChordValue::kFlatSpelling, "m", "", "Em"},
    {12, "m", "", "Cm"},        // pitch classes past B wrap
    {15, "7", "", "#D7"},
    {2, nullptr, " ", "D"},     // no type: the root alone
    {5, "", " ", "F"},
};

TEST(ChordName, NamesRootAndType) {
    for (const NameCase& c : kCases)
        EXPECT_EQ(qk::notation::ChordName(c.root, c.type, c.majorText), c.expected)
            << "root " << c.root << " type " << (c.type ? c.type : "(none)") << " major text '" << c.majorText << "'";
}

TEST(ChordName, MajorTextDefaultsToNothing) {
    EXPECT_EQ(qk::notation::ChordName(2, "Maj"), "D");
    EXPECT_EQ(qk::notation::ChordName(2, "Majx"), "DMajx");
}

}  // namespace

namespace {

using qk::notation::ChordAtBeat;

// The chord row's rule, table-driven: which beats name their chord, from the
// chord of the beat before the shown ones (-1: none, the song's start).
TEST(ChordRowRule, ABeatNamesItsChordWhereItChanges) {
    CChordPtrArray chords;
    // The seed (C major) at 0; G at 480, G minor at 720, C at 960 (root and
    // type set in two items of one tick).
    chords.InsertByTick(std::make_unique<CChordData>(480, ChordValue::kRoot, 7));
    chords.InsertByTick(std::make_unique<CChordData>(720, ChordValue::kChordType, 23));
    chords.InsertByTick(std::make_unique<CChordData>(960, ChordValue::kRoot, 0));
    chords.InsertByTick(std::make_unique<CChordData>(960, ChordValue::kChordType, 1));
    chords.InsertByTick(std::make_unique<CChordData>(1200, ChordValue::kRoot, 0));
    const ChordAtBeat c{0, 1}, g{7, 1}, gm{7, 23};
    EXPECT_EQ(qk::notation::ChordInForce(chords, 600), g);
    struct Case {
        const char* what;
        int32_t before;
        std::vector<int32_t> beats;
        std::vector<std::optional<ChordAtBeat>> named;
    };
    const std::vector<Case> cases = {
        {"from the song's start", -1, {0, 120, 480, 600}, {c, {}, g, {}}},
        {"C goes on from before the left edge", 360, {480 - 120, 480, 600}, {{}, g, {}}},
        {"G goes on from before: not named at the edge", 480, {600, 720, 840}, {{}, gm, {}}},
        {"the type alone changes, then back to C", 840, {720, 960, 1080}, {{}, c, {}}},
        {"a chord set again with its value is not named", 1080, {1200}, {std::nullopt}},
    };
    for (const Case& t : cases) EXPECT_EQ(qk::notation::NamedChords(chords, t.before, t.beats), t.named) << t.what;
}

}  // namespace
