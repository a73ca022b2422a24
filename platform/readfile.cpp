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

private:
    int fd_;
};

}  // namespace

FileBytes ReadRegularFile(const std::filesystem::path& path, uint64_t maxBytes) {
    if (path.empty()) return Failure(ReadFileStatus::kMissing, ENOENT, path, "no file name");
    // Without blocking: opening a named pipe for reading would wait for a writer.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) {
        const int error = errno;
        const bool missing = error == ENOENT || error == ENOTDIR;
        return Failure(missing ? ReadFileStatus::kMissing : ReadFileStatus::kCannotOpen, error, path,
                       std::strerror(error));
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        const int error = errno;
        return Failure(ReadFileStatus::kCannotOpen, error, path, std::strerror(error));
    }
    if (!S_ISREG(st.st_mode)) {
        return Failure(ReadFileStatus::kNotAFile, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path,
                       S_ISDIR(st.st_mode) ? "it is a folder" : "not a regular file");
    }
    const uint64_t size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    if (size > maxBytes) return Failure(ReadFileStatus::kTooLarge, EFBIG, path, "the file is too large");

    // Read to the end (the size may have changed since fstat), one byte past the
    // bound at most.
    const uint64_t limit = maxBytes < UINT64_MAX ? maxBytes + 1 : maxBytes;
    FileBytes result;
    result.bytes.resize(static_cast<size_t>(std::min<uint64_t>(size + 1, limit)));
    size_t done = 0;
    for (;;) {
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
    result.bytes.resize(done);
    return result;
}

}  // namespace qk
