// Safe saving: the one way every writer of the suite replaces a file.
//
// The new contents go to a temporary file in the target's folder (so the final
// rename stays on one file system). All of it is written, flushed to the disk
// with fsync and closed with its result checked; only then is the temporary
// file renamed over the target and the folder synced so that the rename itself
// survives a crash. On any failure before the rename the temporary file is
// removed and the old file is left exactly as it was.
//
//     qk::SaveFileBytes(path, bytes);                       // whole buffer
//     qk::SaveFile(path, [&](qk::SaveOutput& out) {         // streamed
//         out.Write(header);
//         out.Write(body);
//     });
//
// Errors: both functions throw qk::SaveError (a std::runtime_error) with the
// step that failed, the errno and a message that names the file and the reason.
// An exception thrown by the caller's write function is passed on unchanged
// after the temporary file is removed.
//
// Temporary files are named "." + the target's name + ".tmp-<process id>-<six
// letters or digits>"; a save first removes those of the same target whose
// writing process has gone (a save that was killed), nothing else.
//
// Permissions: an existing target that the process may not write (its mode,
// a read-only file system) is refused with the errno of that check (kPrepare),
// although the rename would only need the folder's permission. An existing
// target keeps its mode bits (and, where the process may, its owner and
// group). A new file gets `newFileMode` (0644 unless the caller asks for 0600
// for private data), reduced by the umask. A target that is a symbolic link is
// not replaced by a file: the file it points to is saved.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

namespace qk {

// What a save was doing when it failed.
enum class SaveStep {
    kPrepare,     // looking at the target and its folder
    kCreate,      // making the temporary file
    kWrite,       // writing the contents
    kSync,        // fsync of the temporary file
    kClose,       // closing the temporary file
    kRename,      // renaming it over the target
    kSyncFolder,  // fsync of the folder after the rename (the new contents are in place)
};

const char* SaveStepName(SaveStep step);

class SaveError : public std::runtime_error {
public:
    SaveError(SaveStep step, int error, std::filesystem::path path, const std::string& message);

    SaveStep Step() const { return step_; }
    // The errno of the failing call (0 when the failure had none).
    int Errno() const { return errno_; }
    // The file that was being saved.
    const std::filesystem::path& Path() const { return path_; }
    // True when the old file is unchanged: every step but the final folder sync.
    bool OldFileKept() const { return step_ != SaveStep::kSyncFolder; }

private:
    SaveStep step_;
    int errno_;
    std::filesystem::path path_;
};

// The system calls a save makes. Each returns what the system call returns and
// leaves errno set on failure. Tests replace single entries to inject failures
// (see ScopedFileOps); everything else uses the real calls.
struct FileOps {
    std::function<int(const char* path, int flags, mode_t mode)> open;
    std::function<ssize_t(int fd, const void* data, size_t size)> write;
    std::function<int(int fd)> fsync;
    std::function<int(int fd)> close;
    std::function<int(const char* from, const char* to)> rename;

    // The real system calls.
    static FileOps System();
};

// The operations saves use. Owned by the process; read by every save. Changed
// only by ScopedFileOps, which tests use on one thread while no other save runs.
const FileOps& CurrentFileOps();

// Replaces the file operations for its lifetime (tests). Entries left empty in
// `ops` keep the real call.
class ScopedFileOps {
public:
    explicit ScopedFileOps(FileOps ops);
    ~ScopedFileOps();
    ScopedFileOps(const ScopedFileOps&) = delete;
    ScopedFileOps& operator=(const ScopedFileOps&) = delete;

private:
    FileOps saved_;
};

inline constexpr mode_t kPublicFileMode = 0644;
inline constexpr mode_t kPrivateFileMode = 0600;

class SaveOutput;

// Saves what `write` writes as the new contents of `target`. See the top of this
// header for the steps, the errors and the permissions.
void SaveFile(const std::filesystem::path& target, const std::function<void(SaveOutput&)>& write,
              mode_t newFileMode = kPublicFileMode);

// Saves `bytes` as the new contents of `target`.
void SaveFileBytes(const std::filesystem::path& target, std::span<const uint8_t> bytes,
                   mode_t newFileMode = kPublicFileMode);

// Where a streamed save writes. Write either writes all bytes or throws
// SaveError (kWrite); after one failed write the save fails even if the
// caller's write function goes on.
class SaveOutput {
public:
    void Write(std::span<const uint8_t> bytes);
    void Write(const void* data, size_t size);
    uint64_t BytesWritten() const { return written_; }

private:
    friend void SaveFile(const std::filesystem::path&, const std::function<void(SaveOutput&)>&, mode_t);
    SaveOutput(int fd, std::filesystem::path target) : fd_(fd), target_(std::move(target)) {}
    int fd_;
    std::filesystem::path target_;
    uint64_t written_ = 0;
    int error_ = 0;  // errno of the first failed write
};

}  // namespace qk
