// A block of named shared memory between two programs of one user (POSIX
// shm). The name is scoped to the user ("/<base>-<uid>"), the block is made
// with mode 0600, and its owner makes it fresh: a block left behind by a
// program that ended without removing it (a crash) is unlinked first, so no
// stale contents survive. The owner removes the name when it goes. Another
// program opens the existing block read-write and never makes one.
//
// The block has no lock: the programs take turns by a call-and-return
// protocol (the owner writes, then waits for the other in a call with a
// timeout).
#pragma once

#include <cstddef>
#include <string>

namespace qk {

class SharedMemory {
public:
    // The user-scoped name of a block: "/" + base + "-" + the real user id.
    static std::string ScopedName(const std::string& base);

    // Makes the block (the owner): unlinks a block of that name, makes a new
    // one of `size` bytes filled with zeros. Throws std::system_error.
    static SharedMemory Create(const std::string& base, std::size_t size);
    // Opens the owner's block; an empty object (no block, or one of another
    // size or not the user's) when there is none to use.
    static SharedMemory Open(const std::string& base, std::size_t size);

    SharedMemory() = default;
    SharedMemory(SharedMemory&& o) noexcept;
    SharedMemory& operator=(SharedMemory&& o) noexcept;
    // Unmaps; the owner also removes the name.
    ~SharedMemory();

    explicit operator bool() const { return data_ != nullptr; }
    void* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    const std::string& Name() const { return name_; }
    bool IsOwner() const { return owner_; }

private:
    void Release() noexcept;

    std::string name_;
    void* data_ = nullptr;
    std::size_t size_ = 0;
    bool owner_ = false;
};

}  // namespace qk
