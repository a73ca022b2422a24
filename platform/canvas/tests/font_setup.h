// Registers the music fonts of the application folder once per test program.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/canvas/musicfonts.h"

namespace qk::test {

inline bool AppFontsRegistered() {
    static const bool ok = [] {
        std::string error;
        bool r = RegisterAppFonts(QK_APP_DIR, &error);
        if (!r)
            ADD_FAILURE() << error;
        return r;
    }();
    return ok;
}

inline std::string OutputPath(const std::string& name) { return std::string(QK_TEST_OUTPUT) + "/" + name; }

}  // namespace qk::test
