#include "platform/safesave.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <system_error>
#include <utility>

namespace qk {

namespace fs = std::filesystem;

const char* SaveStepName(SaveStep step) {
    switch (step) {
    case SaveStep::kPrepare: return "preparing";
    case SaveStep::kCreate: return "creating the temporary file";
    case SaveStep::kWrite: return "writing";
    case SaveStep::kSync: return "flushing to disk";
    case SaveStep::kClose: return "closing";
    case SaveStep::kRename: return "replacing the old file";
    case SaveStep::kSyncFolder: return "flushing the folder to disk";
    }
    return "saving";
}

SaveError::SaveError(SaveStep step, int error, fs::path path, const std::string& message)
    : std::runtime_error(message), step_(step), errno_(error), path_(std::move(path)) {}

namespace {

FileOps& Ops() {
    static FileOps ops = FileOps::System();
    return ops;
}

[[noreturn]] void Fail(SaveStep step, int error, const fs::path& target, const std::string& why = {}) {
    std::string message = "Could not save \"" + target.string() + "\" (" + SaveStepName(step) + "): ";
    if (!why.empty()) {
        message += why;
    } else if (error != 0) {
        message += std::strerror(error);
    } else {
        message += "unknown error";
    }
    if (step == SaveStep::kSyncFolder) message += "; the new contents are in place but may not survive a crash";
    throw SaveError(step, error, target, message);
}

// The temporary files of `target` are "." + its name + ".tmp-<pid>-<6 letters
// or digits>" in its folder: the writer's process id tells a later save
// whether the writer is still there.
std::string TempPrefix(const fs::path& target) { return "." + target.filename().string() + ".tmp-"; }

// The writer's process id of a temporary file of `target` by its name, or 0
// when the name is not one that a save of `target` writes.
pid_t TempWriter(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() + 8 || name.compare(0, prefix.size(), prefix) != 0) return 0;
    const std::string rest = name.substr(prefix.size());
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 10 || rest.size() != dash + 7) return 0;
    long long pid = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (rest[i] < '0' || rest[i] > '9') return 0;
        pid = pid * 10 + (rest[i] - '0');
    }
    for (size_t i = dash + 1; i < rest.size(); ++i)
        if (!((rest[i] >= 'a' && rest[i] <= 'z') || (rest[i] >= '0' && rest[i] <= '9'))) return 0;
    return pid > 0 && pid <= 0x3FFFFFFF ? static_cast<pid_t>(pid) : 0;
}

// A temporary file left from a save of `target` whose writer is gone (a save
// that was killed or crashed): removed. Only files of ours named as a save of
// this very file names them, whose writer process no longer runs (or, as a
// process id may be taken again, that nobody has written to for a day); a
// save of another process that is still writing keeps its file.
void RemoveStaleTemps(const fs::path& folder, const fs::path& target) {
    const std::string prefix = TempPrefix(target);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const pid_t writer = TempWriter(name, prefix);
        if (writer == 0 || writer == ::getpid()) continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        const bool writerGone = ::kill(writer, 0) != 0 && errno == ESRCH;
        const bool untouched = ::time(nullptr) - st.st_mtime > 24 * 60 * 60;
        if (writerGone || untouched) ::unlink(it->path().c_str());
    }
}

std::string TempSuffix() {
    static std::atomic<unsigned> counter{0};
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t v = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) * 2654435761u
                 ^ (static_cast<uint64_t>(getpid()) << 20) ^ counter.fetch_add(1);
    std::string s;
    for (int i = 0; i < 6; ++i) {
        s += digits[v % 36];
        v /= 36;
    }
    return s;
}

// Removes the temporary file unless released; closes its descriptor if still open.
class TempFile {
public:
    TempFile(fs::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~TempFile() {
        if (fd_ >= 0) CurrentFileOps().close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    int Fd() const { return fd_; }
    void Closed() { fd_ = -1; }
    void Release() { path_.clear(); }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
    int fd_;
};

}  // namespace

FileOps FileOps::System() {
    FileOps ops;
    ops.open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); };
    ops.write = [](int fd, const void* data, size_t size) { return ::write(fd, data, size); };
    ops.fsync = [](int fd) { return ::fsync(fd); };
    ops.close = [](int fd) { return ::close(fd); };
    ops.rename = [](const char* from, const char* to) { return ::rename(from, to); };
    return ops;
}

const FileOps& CurrentFileOps() { return Ops(); }

ScopedFileOps::ScopedFileOps(FileOps ops) : saved_(Ops()) {
    FileOps merged = saved_;
    if (ops.open) merged.open = std::move(ops.open);
    if (ops.write) merged.write = std::move(ops.write);
    if (ops.fsync) merged.fsync = std::move(ops.fsync);
    if (ops.close) merged.close = std::move(ops.close);
    if (ops.rename) merged.rename = std::move(ops.rename);
    Ops() = std::move(merged);
}

ScopedFileOps::~ScopedFileOps() { Ops() = std::move(saved_); }

void SaveOutput::Write(std::span<const uint8_t> bytes) { Write(bytes.data(), bytes.size()); }

void SaveOutput::Write(const void* data, size_t size) {
    if (error_ != 0) Fail(SaveStep::kWrite, error_, target_);
    const auto* p = static_cast<const uint8_t*>(data);
    const FileOps& ops = CurrentFileOps();
    while (size > 0) {
        const ssize_t n = ops.write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            if (error_ == 0) error_ = error;
            Fail(SaveStep::kWrite, error, target_);
        }
        p += n;
        size -= static_cast<size_t>(n);
        written_ += static_cast<uint64_t>(n);
    }
}

void SaveFile(const fs::path& requested, const std::function<void(SaveOutput&)>& write, mode_t newFileMode) {
    if (requested.empty() || !requested.has_filename()) Fail(SaveStep::kPrepare, EINVAL, requested, "no file name");

    // Save through a symbolic link to the file it names rather than replace the link.
    fs::path target = requested;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(requested, ec))) {
        target = fs::weakly_canonical(requested, ec);
        if (ec) Fail(SaveStep::kPrepare, ec.value(), requested);
    }
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";

    struct stat old {};
    bool exists = false;
    if (::stat(target.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) Fail(SaveStep::kPrepare, EINVAL, target, "not a regular file");
        // The file's own permissions hold: the rename below needs only the
        // folder's, so a file the user may not write is refused here.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            const int error = errno;
            Fail(SaveStep::kPrepare, error, target, error == EACCES ? "the file is write-protected" : "");
        }
        exists = true;
    } else if (errno != ENOENT) {
        Fail(SaveStep::kPrepare, errno, target);
    }

    RemoveStaleTemps(folder, target);

    const FileOps& ops = CurrentFileOps();
    fs::path tempPath;
    int fd = -1;
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        tempPath = folder / (TempPrefix(target) + std::to_string(::getpid()) + "-" + TempSuffix());
        fd = ops.open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                      exists ? kPrivateFileMode : newFileMode);
        if (fd < 0 && errno != EEXIST) Fail(SaveStep::kCreate, errno, target);
    }
    if (fd < 0) Fail(SaveStep::kCreate, EEXIST, target);
    TempFile temp(tempPath, fd);

    if (exists) {
        // The owner first: a change of owner clears the set-id bits that fchmod then restores.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            (void)::fchown(fd, old.st_uid, old.st_gid);  // only allowed to some; the mode matters more
        }
        if (::fchmod(fd, old.st_mode & 07777) != 0) Fail(SaveStep::kCreate, errno, target);
    }

    SaveOutput out(fd, target);
    write(out);
    if (out.error_ != 0) Fail(SaveStep::kWrite, out.error_, target);  // a failed write that was caught

    if (ops.fsync(fd) != 0) Fail(SaveStep::kSync, errno, target);
    temp.Closed();  // the descriptor is gone whatever close says
    if (ops.close(fd) != 0) Fail(SaveStep::kClose, errno, target);
    if (ops.rename(tempPath.c_str(), target.c_str()) != 0) Fail(SaveStep::kRename, errno, target);
    temp.Release();

    const int dir = ops.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir < 0) Fail(SaveStep::kSyncFolder, errno, target);
    const int syncResult = ops.fsync(dir);
    const int syncErrno = errno;
    const int closeResult = ops.close(dir);
    const int closeErrno = errno;
    // Some file systems cannot sync a folder at all; that is no failure of the save.
    if (syncResult != 0 && syncErrno != EINVAL && syncErrno != ENOTSUP) {
        Fail(SaveStep::kSyncFolder, syncErrno, target);
    }
    if (closeResult != 0) Fail(SaveStep::kSyncFolder, closeErrno, target);
}

void SaveFileBytes(const fs::path& target, std::span<const uint8_t> bytes, mode_t newFileMode) {
    SaveFile(target, [bytes](SaveOutput& out) { out.Write(bytes); }, newFileMode);
}

}  // namespace qk
