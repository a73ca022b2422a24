// A block of named shared memory between two programs of one user (POSIX
// shm). The name is scoped to the user ("/<base>-<uid>"), the block is made
// exclusively (a name that exists already is never taken over, whoever made
// it) with mode 0600, and the owner removes the name when it goes. Another
// program opens the existing block read-write and never makes one.
//
// Several programs of one user each make a block of their own
// (CreateUnique: the base name gets the program's process id and a random
// part), so one never touches another's. An owner keeps a lock on its block
// for as long as it lives; the blocks of owners that ended without removing
// theirs (a crash) are removed by the next CreateUnique of the same base.
//
// The block has no lock on its contents: the programs take turns by a
// call-and-return protocol (the owner writes, then waits for the other in a
// call with a timeout).
#pragma once

#include <cstddef>
#include <string>

namespace qk {

class SharedMemory {
public:
    // The user-scoped name of a block: "/" + base + "-" + the real user id.
    static std::string ScopedName(const std::string& base);

    // Makes the block (the owner) of `size` bytes filled with zeros, under
    // exactly this base name. Throws std::system_error, also when a block of
    // that name exists already (which is left as it is).
    static SharedMemory Create(const std::string& base, std::size_t size);
    // Makes a block of this program's own: base + "-<pid>-<random>" (BaseName()
    // tells it to the other side). Removes the left-over blocks of the same
    // base whose owners are gone first. Throws std::system_error.
    static SharedMemory CreateUnique(const std::string& base, std::size_t size);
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
    // The base name the block was made or opened under, and its full name.
    const std::string& BaseName() const { return base_; }
    const std::string& Name() const { return name_; }
    bool IsOwner() const { return owner_; }

private:
    void Release() noexcept;

    std::string base_;
    std::string name_;
    void* data_ = nullptr;
    std::size_t size_ = 0;
    bool owner_ = false;
    int lockFd_ = -1;   // the owner's descriptor, holding the lock that says it lives
};

}  // namespace qk
