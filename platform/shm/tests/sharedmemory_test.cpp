// Named shared memory: the user-scoped name, mode 0600, a block made fresh
// over a stale one, opened by another process, removed when its owner goes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/shm/sharedmemory.h"

namespace {

using qk::SharedMemory;

// A base name no other test run uses.
std::string Base(const char* what) { return std::string("QKTEST-") + what + "-" + std::to_string(::getpid()); }

bool Exists(const std::string& name) {
    const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

TEST(SharedMemory, TheNameIsTheUsersAndTheBlockOnlyTheirs) {
    const std::string base = Base("mode");
    SharedMemory m = SharedMemory::Create(base, 100);
    ASSERT_TRUE(m);
    EXPECT_EQ(m.Name(), "/" + base + "-" + std::to_string(::getuid()));
    const mode_t old = ::umask(0);
    const int fd = ::shm_open(m.Name().c_str(), O_RDONLY, 0);
    ::umask(old);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    ::close(fd);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_size, 100);
}

TEST(SharedMemory, AStaleBlockIsReplacedByAFreshEmptyOne) {
    const std::string base = Base("stale");
    const std::string name = SharedMemory::ScopedName(base);
    {
        // What a crashed owner leaves: a block of another size full of bytes.
        const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 64), 0);
        void* p = ::mmap(nullptr, 64, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ASSERT_NE(p, MAP_FAILED);
        std::memset(p, 0xAB, 64);
        ::munmap(p, 64);
        ::close(fd);
    }
    SharedMemory m = SharedMemory::Create(base, 256);
    ASSERT_TRUE(m);
    const auto* bytes = static_cast<const unsigned char*>(m.Data());
    for (int i = 0; i < 256; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    struct stat st {};
    const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    ::fstat(fd, &st);
    ::close(fd);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SharedMemory, AnotherProcessSeesTheOwnersBytesAndWritesBack) {
    const std::string base = Base("share");
    SharedMemory m = SharedMemory::Create(base, 32);
    std::strcpy(static_cast<char*>(m.Data()), "from the owner");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SharedMemory other = SharedMemory::Open(base, 32);
        if (!other || other.IsOwner()) ::_exit(2);
        if (std::strcmp(static_cast<char*>(other.Data()), "from the owner") != 0) ::_exit(3);
        std::strcpy(static_cast<char*>(other.Data()) + 16, "answer");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_STREQ(static_cast<char*>(m.Data()) + 16, "answer");
    // The other side leaves the block in place when it goes.
    EXPECT_TRUE(Exists(m.Name()));
}

TEST(SharedMemory, OpeningNeverMakesABlockAndRefusesOneOfAnotherSize) {
    const std::string base = Base("open");
    EXPECT_FALSE(SharedMemory::Open(base, 32));
    EXPECT_FALSE(Exists(SharedMemory::ScopedName(base)));
    SharedMemory m = SharedMemory::Create(base, 32);
    EXPECT_FALSE(SharedMemory::Open(base, 64));
    EXPECT_TRUE(SharedMemory::Open(base, 32));
}

TEST(SharedMemory, TheOwnerRemovesTheBlockWhenItEnds) {
    const std::string base = Base("exit");
    const std::string name = SharedMemory::ScopedName(base);
    {
        SharedMemory m = SharedMemory::Create(base, 16);
        SharedMemory moved = std::move(m);
        EXPECT_FALSE(m);
        EXPECT_TRUE(Exists(name));
    }
    EXPECT_FALSE(Exists(name));
    // A program that ends normally removes its block too.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static SharedMemory owner = SharedMemory::Create(base, 16);
        std::exit(Exists(name) ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(Exists(name));
}

}  // namespace
