/*
 * Finds the folder that holds the GB2312/Big5 tables and loads both tables once per process. The
 * folder is an override kept under a mutex, or else "Resources" beside the binary that contains
 * this code, found through dladdr. DocumentCodeTablesOnce reads the folder inside call_once, so an
 * override set after the first call changes nothing already loaded.
 */
#include "viewframe/core/codetables.h"

#include <dlfcn.h>

#include <mutex>
#include <vector>

#include "model/textcodeconverter.h"

namespace qk {
namespace {

std::mutex gFolderMutex;
std::filesystem::path gFolder;

// dladdr on this function's own address gives the path of the file it was loaded from. canonical
// resolves that path to an absolute one without links. On any failure the empty path makes
// CodeTableFolder fall back to a relative "Resources".
std::filesystem::path LibraryFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) != 0 && info.dli_fname != nullptr) {
        std::error_code ec;
        const auto full = std::filesystem::canonical(info.dli_fname, ec);
        if (!ec) return full.parent_path();
    }
    return {};
}

}  // namespace

void SetCodeTableFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(gFolderMutex);
    gFolder = folder;
}

std::filesystem::path CodeTableFolder() {
    std::lock_guard lock(gFolderMutex);
    if (!gFolder.empty()) return gFolder;
    return LibraryFolder() / "Resources";
}

DocumentCodeTables DocumentCodeTablesOnce() {
    // Owned for the life of the process: every song borrows them.
    static std::vector<uint8_t> big5ToGb;
    static std::vector<uint8_t> gbToBig5;
    static std::once_flag once;
    std::call_once(once, [] {
        const auto folder = CodeTableFolder();
        LoadCodeTable((folder / kBig5ToGbTableName).string(), big5ToGb);
        LoadCodeTable((folder / kGbToBig5TableName).string(), gbToBig5);
    });
    DocumentCodeTables tables;
    // A table whose loaded size is anything but kCodeTableSize, such as an empty one, is handed
    // out as null.
    if (big5ToGb.size() == kCodeTableSize) tables.big5ToGb = big5ToGb.data();
    if (gbToBig5.size() == kCodeTableSize) tables.gbToBig5 = gbToBig5.data();
    return tables;
}

}  // namespace qk
