// Failing disks for tests of the writers that save through qk::SaveFile: one
// case per system call of a save (write, fsync, close, rename), each failing
// the way a real disk does. A test installs a case with qk::ScopedFileOps,
// saves, and checks that the old file is whole and the failure reported.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/safesave.h"

namespace qktest {

struct SaveFailure {
    const char* name;
    qk::SaveStep step;
    int error;
    qk::FileOps ops;
};

inline bool IsFolderFd(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

inline std::vector<SaveFailure> SaveFailures() {
    std::vector<SaveFailure> cases;
    {
        qk::FileOps o;
        o.write = [](int, const void*, size_t) -> ssize_t { errno = ENOSPC; return -1; };
        cases.push_back({"write", qk::SaveStep::kWrite, ENOSPC, o});
    }
    {
        qk::FileOps o;
        o.fsync = [](int fd) -> int {
            if (IsFolderFd(fd)) return ::fsync(fd);
            errno = EIO;  // a delayed write error, as on a network drive
            return -1;
        };
        cases.push_back({"fsync", qk::SaveStep::kSync, EIO, o});
    }
    {
        qk::FileOps o;
        o.close = [](int fd) -> int {
            if (IsFolderFd(fd)) return ::close(fd);
            ::close(fd);
            errno = EIO;
            return -1;
        };
        cases.push_back({"close", qk::SaveStep::kClose, EIO, o});
    }
    {
        qk::FileOps o;
        o.rename = [](const char*, const char*) -> int { errno = EROFS; return -1; };
        cases.push_back({"rename", qk::SaveStep::kRename, EROFS, o});
    }
    return cases;
}

// The names of the entries of a folder (to see that no temporary file is left).
inline std::set<std::string> FolderNames(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

}  // namespace qktest
