// Records for the print dialogs' tests.
#pragma once

#include <cstring>

#include "dialogs/drennic.h"

namespace printtest {

// A plain font record of that face and height.
inline DrennicLogFont LogFont(const char* face, int height) {
    DrennicLogFont f{};
    f.height = height;
    f.weight = 400;
    std::strncpy(f.faceName, face, sizeof f.faceName - 1);
    return f;
}

}  // namespace printtest
