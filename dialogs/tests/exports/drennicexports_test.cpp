// The exports through the public header, against the built library itself.
#include "dialogs/drennic.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "model/midifile.h"

// dlopen with RTLD_NOLOAD returns a handle only to the copy of the library already mapped into
// this test process and never loads another, so every symbol checked here is in the copy the tests
// link against. Each plain export must resolve by name, while the C++-mangled internal below must
// not.
TEST(DrennicExports, TheLibraryExportsItsPlainFunctions) {
    void* lib = dlopen(QK_DRENNIC_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name :
         {"ZnDrennicSetMeasure", "ZnDrennicSetTempo", "ZnDrennicSetMeasureKey", "ZnDrennicSetNoteInfo",
          "ZnDrennicMidiInport", "ZnDrennicSetMeasureEnd", "ZnDrennicSetMeasureRepeat", "ZnDrennicGotoMeasure",
          "ZnDrennicInsertMeasures", "ZnDrennicDeleteMeasures", "ZnDrennicSetPatch", "ZnDrennicModifyPatchName",
          "ZnDrennicGetPatchName"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // The internals stay inside.
    EXPECT_EQ(dlsym(lib, "_ZN7drennic10ParseWholeERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEllRl"), nullptr);
    dlclose(lib);
}

// The argument packs the program into bits 0-7, bank B into 8-15 and bank A into 16-23. So (127 <<
// 16) | 40 is program 40 on bank A 127. 256 is program 0 on bank B 1, which no entry holds, so it
// comes back in the fallback form Patch<program>(<bank B>,<bank A>).
TEST(DrennicExports, PatchNamesComeFromTheProfileBesideTheLibrary) {
    EXPECT_STREQ(ZnDrennicGetPatchName(0), "0-Grand Piano");
    EXPECT_STREQ(ZnDrennicGetPatchName(40), "0-Violin");
    EXPECT_STREQ(ZnDrennicGetPatchName((127 << 16) | 40), "6-Brush Kit");
    EXPECT_STREQ(ZnDrennicGetPatchName(256), "Patch0(1,0)");
}

// A new song starts with 100 measures.
TEST(DrennicExports, WithoutAWindowOrASongNothingChanges) {
    CMidiFile song;
    EXPECT_EQ(ZnDrennicSetMeasure(nullptr), 2);
    EXPECT_EQ(ZnDrennicSetMeasure(&song), 2);
    EXPECT_EQ(ZnDrennicSetTempo(&song, nullptr), 2);
    EXPECT_EQ(ZnDrennicSetMeasureKey(&song, nullptr), 2);
    EXPECT_EQ(ZnDrennicSetNoteInfo(&song, nullptr, 1), 2);
    EXPECT_EQ(ZnDrennicMidiInport(&song), 2);
    EXPECT_EQ(ZnDrennicSetMeasureEnd(&song, 0), 2);
    EXPECT_EQ(ZnDrennicSetMeasureRepeat(&song, 0), 2);
    EXPECT_EQ(ZnDrennicGotoMeasure(&song, nullptr), 2);
    EXPECT_EQ(ZnDrennicInsertMeasures(&song, nullptr, -1), 2);
    EXPECT_EQ(ZnDrennicDeleteMeasures(&song, nullptr, 1), 2);
    // With no window to show a dialog on, every export returns 2 and must leave what it was given
    // as it was: the three patch bytes keep 5, 6 and 7, and the song keeps its measure count.
    uint8_t program = 5, bank1 = 6, bank2 = 7;
    EXPECT_EQ(ZnDrennicSetPatch(1, &program, &bank1, &bank2), 2);
    EXPECT_EQ(program, 5);
    EXPECT_EQ(bank1, 6);
    EXPECT_EQ(bank2, 7);
    EXPECT_EQ(ZnDrennicModifyPatchName(), 2);
    EXPECT_EQ(song.GetMeasures()->GetMeasureCount(), 100u);
}
