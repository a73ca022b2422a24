#include "platform/shm/sharedmemory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

namespace qk {

namespace {

// Where the system keeps the names of POSIX shared memory.
constexpr const char* kShmFolder = "/dev/shm";

[[noreturn]] void Fail(int error, const std::string& what, const std::string& name) {
    throw std::system_error(error, std::generic_category(), what + " " + name);
}

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool AllHex(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Whether a file name of the shm folder is a block CreateUnique made for the
// base and this user: "<base>-<pid>-<hex>-<uid>".
bool IsUniqueBlockOf(const std::string& file, const std::string& base) {
    const std::string uid = "-" + std::to_string(::getuid());
    if (file.size() <= base.size() + uid.size() + 1 || file.compare(0, base.size() + 1, base + "-") != 0 ||
        file.compare(file.size() - uid.size(), uid.size(), uid) != 0)
        return false;
    const std::string_view middle =
        std::string_view(file).substr(base.size() + 1, file.size() - base.size() - 1 - uid.size());
    const std::size_t dash = middle.find('-');
    return dash != std::string_view::npos && AllDigits(middle.substr(0, dash)) && AllHex(middle.substr(dash + 1));
}

// Removes the blocks of the base that their owners left behind: an owner
// locks its block from before it has a size until it ends, so a block of
// ours with a size that can be locked has no owner any more.
void RemoveLeftOvers(const std::string& base) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(kShmFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (!IsUniqueBlockOf(file, base)) continue;
        const std::string name = "/" + file;
        const int fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() && st.st_size > 0 &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::shm_unlink(name.c_str());
        ::close(fd);
    }
}

std::string RandomPart() {
    std::random_device device;
    std::uniform_int_distribution<uint32_t> any;
    char text[9];
    std::snprintf(text, sizeof text, "%08x", any(device));
    return text;
}

}  // namespace

std::string SharedMemory::ScopedName(const std::string& base) {
    return "/" + base + "-" + std::to_string(::getuid());
}

SharedMemory SharedMemory::Create(const std::string& base, std::size_t size) {
    SharedMemory m;
    m.base_ = base;
    m.name_ = ScopedName(base);
    // Exclusively: a block of this name, live or left over, is never taken over.
    const int fd = ::shm_open(m.name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) Fail(errno, "cannot make the shared block", m.name_);
    auto fail = [&](const char* what) {
        const int e = errno;
        ::shm_unlink(m.name_.c_str());
        ::close(fd);
        Fail(e, what, m.name_);
    };
    // The lock says the owner lives; it is taken before the block has a size
    // (RemoveLeftOvers only looks at blocks with one).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) fail("cannot lock the shared block");
    // The mode is exactly 0600 whatever the umask.
    if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0)
        fail("cannot size the shared block");
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) fail("cannot map the shared block");
    std::memset(p, 0, size);
    m.data_ = p;
    m.size_ = size;
    m.owner_ = true;
    m.lockFd_ = fd;
    return m;
}

SharedMemory SharedMemory::CreateUnique(const std::string& base, std::size_t size) {
    RemoveLeftOvers(base);
    const std::string own = base + "-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0;; ++attempt) {
        try {
            return Create(own + RandomPart(), size);
        } catch (const std::system_error& e) {
            // Another block has the name: another random part.
            if (e.code() != std::errc::file_exists || attempt == 15) throw;
        }
    }
}

SharedMemory SharedMemory::Open(const std::string& base, std::size_t size) {
    SharedMemory m;
    m.base_ = base;
    m.name_ = ScopedName(base);
    const int fd = ::shm_open(m.name_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0) return m;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || (st.st_mode & 077) != 0 ||
        st.st_size != static_cast<off_t>(size)) {
        ::close(fd);
        return m;
    }
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) return m;
    m.data_ = p;
    m.size_ = size;
    return m;
}

SharedMemory::SharedMemory(SharedMemory&& o) noexcept
    : base_(std::move(o.base_)), name_(std::move(o.name_)), data_(std::exchange(o.data_, nullptr)),
      size_(std::exchange(o.size_, 0)), owner_(std::exchange(o.owner_, false)),
      lockFd_(std::exchange(o.lockFd_, -1)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& o) noexcept {
    if (this != &o) {
        Release();
        base_ = std::move(o.base_);
        name_ = std::move(o.name_);
        data_ = std::exchange(o.data_, nullptr);
        size_ = std::exchange(o.size_, 0);
        owner_ = std::exchange(o.owner_, false);
        lockFd_ = std::exchange(o.lockFd_, -1);
    }
    return *this;
}

SharedMemory::~SharedMemory() { Release(); }

void SharedMemory::Release() noexcept {
    if (data_ != nullptr) ::munmap(data_, size_);
    if (owner_) ::shm_unlink(name_.c_str());
    // The lock goes last, with the name already gone.
    if (lockFd_ >= 0) ::close(lockFd_);
    data_ = nullptr;
    size_ = 0;
    owner_ = false;
    lockFd_ = -1;
}

}  // namespace qk
