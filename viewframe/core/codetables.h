// The GB2312/Big5 conversion tables every song is given: read once per process
// from the application folder's "Resources" folder (big52gb.tab, gb2big5.tab)
// and kept until the process ends. A table that is missing or of the wrong
// size stays null, and the song's converter then converts nothing.
#pragma once

#include <cstdint>
#include <filesystem>

namespace qk {

struct DocumentCodeTables {
    const uint8_t* big5ToGb = nullptr;
    const uint8_t* gbToBig5 = nullptr;
};

// The folder the tables are read from: by default "Resources" beside the
// library that holds this code (the application folder). Takes effect only
// before the first DocumentCodeTablesOnce.
void SetCodeTableFolder(const std::filesystem::path& folder);
std::filesystem::path CodeTableFolder();

// Loads the tables on the first call (thread-safe) and hands out the same
// pointers ever after.
DocumentCodeTables DocumentCodeTablesOnce();

}  // namespace qk
