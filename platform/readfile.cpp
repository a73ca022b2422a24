/*
 * Opens a path a user named and accepts only a regular file within a byte bound, then either reads
 * it whole (ReadRegularFile) or keeps the descriptor for positional reads (RegularFile). Both go
 * through OpenRegular. It returns either an open descriptor with the fstat size, or a FileBytes
 * failure giving the status, errno and message. A Descriptor closes the file on each early return,
 * and ownership leaves it through Release only on success.
 */
#include "platform/readfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qk {

namespace {

FileBytes Failure(ReadFileStatus status, int error, const std::filesystem::path& path, const std::string& why) {
    FileBytes result;
    result.status = status;
    result.errorNumber = error;
    result.message = "Cannot read \"" + path.string() + "\": " + why;
    return result;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Leaves -1 behind so the destructor no longer closes the descriptor the caller now owns.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Opens a regular file of at most maxBytes bytes for reading: the descriptor
// and its size, or the failure (with the descriptor closed).
struct Opened {
    int fd = -1;
    uint64_t size = 0;
    FileBytes failure;
};

Opened OpenRegular(const std::filesystem::path& path, uint64_t maxBytes) {
    Opened result;
    // An empty path is reported as missing with ENOENT, without calling open.
    if (path.empty()) {
        result.failure = Failure(ReadFileStatus::kMissing, ENOENT, path, "no file name");
        return result;
    }
    // Without blocking: opening a named pipe for reading would wait for a writer.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) {
        const int error = errno;
        // ENOTDIR means a component on the way is not a folder, which counts as missing.
        const bool missing = error == ENOENT || error == ENOTDIR;
        result.failure = Failure(missing ? ReadFileStatus::kMissing : ReadFileStatus::kCannotOpen, error, path,
                                 std::strerror(error));
        return result;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        const int error = errno;
        result.failure = Failure(ReadFileStatus::kCannotOpen, error, path, std::strerror(error));
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.failure = Failure(ReadFileStatus::kNotAFile, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path,
                                 S_ISDIR(st.st_mode) ? "it is a folder" : "not a regular file");
        return result;
    }
    // A negative st_size is taken as 0.
    result.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    if (result.size > maxBytes) {
        result.failure = Failure(ReadFileStatus::kTooLarge, EFBIG, path, "the file is too large");
        return result;
    }
    result.fd = fd.Release();
    return result;
}

}  // namespace

FileBytes ReadRegularFile(const std::filesystem::path& path, uint64_t maxBytes) {
    Opened opened = OpenRegular(path, maxBytes);
    if (opened.fd < 0) return std::move(opened.failure);
    // Wrapped again so the descriptor is closed on every return below.
    const Descriptor fd(opened.fd);
    const uint64_t size = opened.size;

    // Read to the end (the size may have changed since fstat), one byte past the
    // bound at most.
    const uint64_t limit = maxBytes < UINT64_MAX ? maxBytes + 1 : maxBytes;
    FileBytes result;
    // size+1 leaves room for the read that returns 0: size 100 gives a 101-byte buffer, 100 bytes
    // read, then end of file without growing.
    result.bytes.resize(static_cast<size_t>(std::min<uint64_t>(size + 1, limit)));
    size_t done = 0;
    for (;;) {
        // A full buffer past the bound fails; otherwise it grows by half plus 4096, capped at
        // limit. A file that reported size 0 grows from 1 to 4097 bytes.
        if (done == result.bytes.size()) {
            if (done > maxBytes) return Failure(ReadFileStatus::kTooLarge, EFBIG, path, "the file is too large");
            result.bytes.resize(static_cast<size_t>(std::min<uint64_t>(limit, done + done / 2 + 4096)));
        }
        const ssize_t n = ::read(fd.Get(), result.bytes.data() + done, result.bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            return Failure(ReadFileStatus::kReadError, error, path, std::strerror(error));
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    if (done > maxBytes) return Failure(ReadFileStatus::kTooLarge, EFBIG, path, "the file is too large");
    // Shrinks to the bytes actually read.
    result.bytes.resize(done);
    return result;
}

RegularFile::RegularFile(const std::filesystem::path& path, uint64_t maxBytes) {
    Opened opened = OpenRegular(path, maxBytes);
    fd_ = opened.fd;
    size_ = opened.size;
    // On failure fd_ is -1 and the failure is copied in; on success status_ stays kOk.
    if (fd_ < 0) {
        status_ = opened.failure.status;
        errorNumber_ = opened.failure.errorNumber;
        message_ = std::move(opened.failure.message);
    }
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool RegularFile::ReadAt(uint64_t offset, void* out, std::size_t count) const {
    if (fd_ < 0) return false;
    auto* bytes = static_cast<uint8_t*>(out);
    std::size_t done = 0;
    while (done < count) {
        // pread takes its own offset, so reads leave the file position alone and ReadAt can be
        // const.
        const ssize_t n = ::pread(fd_, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // 0 means the file ended before count bytes.
        if (n <= 0) return false;  // an error, or the file ends early
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace qk
