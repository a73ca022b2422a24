#include "platform/shm/sharedmemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace qk {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& name) {
    throw std::system_error(errno, std::generic_category(), what + " " + name);
}

}  // namespace

std::string SharedMemory::ScopedName(const std::string& base) {
    return "/" + base + "-" + std::to_string(::getuid());
}

SharedMemory SharedMemory::Create(const std::string& base, std::size_t size) {
    SharedMemory m;
    m.name_ = ScopedName(base);
    // A block left by an owner that did not end cleanly goes first.
    ::shm_unlink(m.name_.c_str());
    const int fd = ::shm_open(m.name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) Fail("cannot make the shared block", m.name_);
    // The mode is exactly 0600 whatever the umask.
    if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        const int e = errno;
        ::close(fd);
        ::shm_unlink(m.name_.c_str());
        errno = e;
        Fail("cannot size the shared block", m.name_);
    }
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int e = errno;
    ::close(fd);
    if (p == MAP_FAILED) {
        ::shm_unlink(m.name_.c_str());
        errno = e;
        Fail("cannot map the shared block", m.name_);
    }
    std::memset(p, 0, size);
    m.data_ = p;
    m.size_ = size;
    m.owner_ = true;
    return m;
}

SharedMemory SharedMemory::Open(const std::string& base, std::size_t size) {
    SharedMemory m;
    m.name_ = ScopedName(base);
    const int fd = ::shm_open(m.name_.c_str(), O_RDWR | O_CLOEXEC, 0);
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
    : name_(std::move(o.name_)), data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)),
      owner_(std::exchange(o.owner_, false)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& o) noexcept {
    if (this != &o) {
        Release();
        name_ = std::move(o.name_);
        data_ = std::exchange(o.data_, nullptr);
        size_ = std::exchange(o.size_, 0);
        owner_ = std::exchange(o.owner_, false);
    }
    return *this;
}

SharedMemory::~SharedMemory() { Release(); }

void SharedMemory::Release() noexcept {
    if (data_ != nullptr) ::munmap(data_, size_);
    if (owner_) ::shm_unlink(name_.c_str());
    data_ = nullptr;
    size_ = 0;
    owner_ = false;
}

}  // namespace qk
