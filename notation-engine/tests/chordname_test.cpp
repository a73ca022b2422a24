#include <gtest/gtest.h>

#include <string>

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
