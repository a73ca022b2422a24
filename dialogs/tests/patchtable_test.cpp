/*
 * Tests the patch table read from profile text. The PatchSection lists group names by key, and
 * each group's section lists entries as name, program, bank A, bank B. An entry's display text is
 * its key number minus one, a hyphen and its trimmed name. Lookups search the groups in order and
 * then the entries in order, and a patch that no entry matches gets a fallback name. Further tests
 * cover unreadable or malformed input, the caps on groups and keys, the shipped profiles, and the
 * profile loader's refusal of oversized files, folders and pipes.
 */
#include "dialogs/core/patchtable.h"
#include "dialogs/core/profilefile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/tests/testfiles.h"

using drennic::PatchPlace;
using drennic::PatchTable;
using drennic::ProfileFile;

namespace {

PatchTable Table(const char* text) { return PatchTable::FromProfile(ProfileFile::Parse(text)); }

// The profile mixes the cases of section and key names, pads a key and a name with spaces, and
// puts program 48 on banks 0/0 in both groups, so that first-match order is visible.
const char* kProfile =
    "[PatchSection]\n"
    "Count=2\n"
    "1=Keys\n"
    "2=Orchestra\n"
    "[keys]\n"  // section names match without regard to case
    "Count=3\n"
    "1=Piano,0,0,0\n"
    "2 = Bright Piano , 1,0,0\n"
    "3=Strings,48,0,0\n"
    "[Orchestra]\n"
    "COUNT=2\n"
    "1=Orchestra Strings,48,0,0\n"
    "2=Bank Strings,48,121,3\n";

}  // namespace

TEST(PatchTable, ReadsGroupsEntriesAndDisplayTexts) {
    const PatchTable table = Table(kProfile);
    ASSERT_EQ(table.GroupCount(), 2);
    EXPECT_EQ(table.Group(0)->name, "Keys");
    ASSERT_EQ(table.Group(0)->entries.size(), 3u);
    EXPECT_EQ(table.Group(0)->entries[0].text, "0-Piano");
    EXPECT_EQ(table.Group(0)->entries[1].text, "1-Bright Piano");
    EXPECT_EQ(table.Group(0)->entries[2].text, "2-Strings");
    const auto& bank = table.Group(1)->entries[1];
    EXPECT_EQ(bank.program, 48);
    EXPECT_EQ(bank.bankA, 121);
    EXPECT_EQ(bank.bankB, 3);
    // Patch() packs bank A above bank B above the program: 121 << 16 is 7929856, 3 << 8 is 768,
    // and adding 48 gives 7930672.
    EXPECT_EQ(bank.Patch(), (121u << 16) | (3u << 8) | 48u);
}

TEST(PatchTable, NameIsFirstMatchInGroupThenEntryOrderElseFallback) {
    const PatchTable table = Table(kProfile);
    // Program 48 on bank 0/0 is in both groups: the first group names it.
    EXPECT_EQ(table.PatchName(48), "2-Strings");
    // Find answers group 0, entry 2 (the third Keys entry), even though entry 0 of Orchestra
    // matches as well.
    EXPECT_EQ(table.Find(48, 0, 0), (PatchPlace{0, 2}));
    // B is bits 8-15, A bits 16-23.
    EXPECT_EQ(table.PatchName((121u << 16) | (3u << 8) | 48u), "1-Bank Strings");
    // With the banks swapped no entry matches, so the fallback shows the program, then bank B
    // (bits 8-15, here 121), then bank A (here 3).
    EXPECT_EQ(table.PatchName((3u << 16) | (121u << 8) | 48u), "Patch48(121,3)");
    EXPECT_EQ(Table("").PatchName(256), "Patch0(1,0)");
}

TEST(PatchTable, MissingOrBrokenProfilesGiveWhatCanBeRead) {
    // A file that cannot be opened gives an empty table, not an error.
    EXPECT_TRUE(PatchTable::Load("/nonexistent/EQkPatch.ini").IsEmpty());
    // A count of 0 or below reads no keys, even when keys follow it.
    EXPECT_TRUE(Table("[PatchSection]\nCount=0\n1=A\n").IsEmpty());
    EXPECT_TRUE(Table("[PatchSection]\nCount=-3\n").IsEmpty());
    // Fewer than three commas: the numbers that are there; numbers outside a
    // byte and keys that are missing are passed over.
    const PatchTable t = Table(
        "[PatchSection]\nCount=1\n1=G\n[G]\nCount=5\n1=Short,7\n2=Big,300,0,0\n3=Neg,1,-1,0\n5=Last,9,1,2\n");
    ASSERT_EQ(t.GroupCount(), 1);
    const auto& e = t.Group(0)->entries;
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].text, "0-Short");
    EXPECT_EQ(e[0].program, 7);
    EXPECT_EQ(e[0].bankA, 0);
    EXPECT_EQ(e[1].text, "4-Last");
    EXPECT_EQ(e[1].bankA, 1);
    EXPECT_EQ(e[1].bankB, 2);
}

TEST(PatchTable, AHugeCountReadsTheKeysThereAre) {
    // Reading stops at key 128 x 128 = 16384 whatever the count says, so key 7 is read and key
    // 20000 is not.
    const PatchTable t = Table("[PatchSection]\nCount=1\n1=G\n[G]\nCount=2147483647\n7=A,1,0,0\n20000=B,2,0,0\n");
    ASSERT_EQ(t.GroupCount(), 1);
    ASSERT_EQ(t.Group(0)->entries.size(), 1u);  // keys beyond 128 x 128 are not read
    EXPECT_EQ(t.Group(0)->entries[0].text, "6-A");
}

TEST(PatchTable, AtMostAHundredGroups) {
    // 150 group names are listed, but only the first 100 are kept, so the last group kept is G100
    // at index 99.
    std::string text = "[PatchSection]\nCount=150\n";
    for (int i = 1; i <= 150; ++i) text += std::to_string(i) + "=G" + std::to_string(i) + "\n";
    const PatchTable t = Table(text.c_str());
    EXPECT_EQ(t.GroupCount(), 100);
    EXPECT_EQ(t.Group(99)->name, "G100");
}

TEST(PatchTable, ShippedProfilesHoldEveryGeneralMidiProgramAndTheDrumKits) {
    // Each shipped profile must have 17 groups, find every program 0-127 on banks 0/0, and hold
    // the kit found by Find(0, 0, 127) in its last group, index 16.
    for (const char* file : {"EQkPatch.ini", "CQkPatch.ini", "BQkPatch.ini"}) {
        SCOPED_TRACE(file);
        const PatchTable t = PatchTable::Load(std::filesystem::path(QK_SOURCE_DIR) / "dialogs/patches" / file);
        ASSERT_EQ(t.GroupCount(), 17);
        for (int program = 0; program < 128; ++program) EXPECT_TRUE(t.Find(program, 0, 0)) << program;
        const auto kit = t.Find(0, 0, 127);
        ASSERT_TRUE(kit);
        EXPECT_EQ(kit->group, 16);
    }
}

// A profile is a small text file: one past the reader's bound, a folder or a
// named pipe gives an empty profile at once, without reading the file whole.
TEST(ProfileFileLoad, APipeAFolderOrAnOversizedFileGivesAnEmptyProfileAtOnce) {
    // The lambda pads the same valid profile with spaces to an exact byte size, so the only
    // difference between the two files is one byte past kMaxFileBytes.
    qktest::TempDir dir("profile_test_");
    auto write = [&](const char* name, std::size_t size) {
        std::string text = "[PatchSection]\nCount=1\n1=Keys\n";
        text.resize(size, ' ');
        const auto path = dir.Path() / name;
        qktest::WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
        return path;
    };
    const auto atBound = write("bound.ini", ProfileFile::kMaxFileBytes);
    EXPECT_EQ(ProfileFile::Load(atBound).GetString("PatchSection", "1"), "Keys");
    EXPECT_TRUE(ProfileFile::Load(write("over.ini", ProfileFile::kMaxFileBytes + 1)).IsEmpty());
    EXPECT_TRUE(ProfileFile::Load(dir.Path()).IsEmpty());
    // fromPipe starts out non-empty, so IsEmpty afterwards proves that Load on the pipe returned
    // and assigned a result instead of blocking on the read.
    ProfileFile fromPipe = ProfileFile::Parse("[a]\nb=1\n");
    ASSERT_TRUE(qktest::ReturnsAtOnceOnAFifo(dir.Path() / "pipe.ini",
                                             [&] { fromPipe = ProfileFile::Load(dir.Path() / "pipe.ini"); }));
    EXPECT_TRUE(fromPipe.IsEmpty());
}
