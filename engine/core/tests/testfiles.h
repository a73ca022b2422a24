// Files for the engine's tests: the platform's test folders and byte files.
#pragma once

#include "platform/tests/testfiles.h"

namespace enginetest {
using qktest::FreshTestDir;
using qktest::ReadBytes;
using qktest::TempDir;
using qktest::WriteBytes;
}  // namespace enginetest
