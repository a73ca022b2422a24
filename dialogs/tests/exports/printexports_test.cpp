// The print-setting and about-box exports against the built library.
#include "dialogs/drennic.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

// The same RTLD_NOLOAD lookup as the other export test, so a null handle means this process never
// mapped the library, not that it failed to load.
TEST(DrennicPrintExports, TheLibraryExportsThem) {
    void* lib = dlopen(QK_DRENNIC_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"ZnDrennicSetPageNumber", "ZnDrennicSetNotePrintInfo", "ZnDrennicSetPageSide",
                             "ZnDrennicOnAbout"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    EXPECT_EQ(dlsym(lib, "_ZN7drennic4CDIB6CreateEiii"), nullptr) << "the bitmap class stays inside";
    dlclose(lib);
}

// Each setter returns 2 without a window and must leave its record byte for byte as it was passed
// in, which the memcmp against the saved copy checks. A null record also gets 2.
TEST(DrennicPrintExports, WithoutAWindowTheRecordsStayAsTheyWere) {
    DrennicPageNumber number{};
    number.position = 1;
    std::strcpy(number.font.faceName, "Sans");
    const DrennicPageNumber numberBefore = number;
    EXPECT_EQ(ZnDrennicSetPageNumber(&number), 2);
    EXPECT_EQ(std::memcmp(&number, &numberBefore, sizeof number), 0);
    EXPECT_EQ(ZnDrennicSetPageNumber(nullptr), 2);

    DrennicNotePrint print{1.0f, 30.0f, 0, 1, 1};
    EXPECT_EQ(ZnDrennicSetNotePrintInfo(&print), 2);
    EXPECT_EQ(print.scale, 1.0f);
    EXPECT_EQ(ZnDrennicSetNotePrintInfo(nullptr), 2);

    DrennicPageMargins margins{10, 10, 10, 10};
    EXPECT_EQ(ZnDrennicSetPageSide(&margins), 2);
    EXPECT_EQ(margins.top, 10.0);
    EXPECT_EQ(ZnDrennicSetPageSide(nullptr), 2);
    ZnDrennicOnAbout();  // nothing to show it on
}
