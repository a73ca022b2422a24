// Named shared memory: the user-scoped name, mode 0600, a block of a name
// never taken over, a block of each owner's own, the blocks of owners that
// are gone removed, opened by another process, removed when its owner goes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <system_error>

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

TEST(SharedMemory, ABlockOfTheNameIsNeverTakenOver) {
    const std::string base = Base("taken");
    const std::string name = SharedMemory::ScopedName(base);
    {
        // What another program (or another user) holds under the name.
        const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 64), 0);
        void* p = ::mmap(nullptr, 64, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ASSERT_NE(p, MAP_FAILED);
        std::memset(p, 0xAB, 64);
        ::munmap(p, 64);
        ::close(fd);
    }
    try {
        SharedMemory m = SharedMemory::Create(base, 256);
        ADD_FAILURE() << "a block of the name was taken";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::file_exists);
    }
    // It is there as it was.
    const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ::fstat(fd, &st);
    EXPECT_EQ(st.st_size, 64);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    void* p = ::mmap(nullptr, 64, PROT_READ, MAP_SHARED, fd, 0);
    ASSERT_NE(p, MAP_FAILED);
    EXPECT_EQ(static_cast<const unsigned char*>(p)[63], 0xAB);
    ::munmap(p, 64);
    ::close(fd);
    ::shm_unlink(name.c_str());
}

TEST(SharedMemory, EachOwnerOfABaseMakesABlockOfItsOwn) {
    const std::string base = Base("unique");
    SharedMemory first = SharedMemory::CreateUnique(base, 32);
    SharedMemory second = SharedMemory::CreateUnique(base, 32);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.Name(), second.Name());
    EXPECT_EQ(first.BaseName().rfind(base + "-" + std::to_string(::getpid()) + "-", 0), 0u);
    EXPECT_EQ(first.Name(), SharedMemory::ScopedName(first.BaseName()));
    std::strcpy(static_cast<char*>(first.Data()), "first");
    // The other side opens each by its base name.
    SharedMemory other = SharedMemory::Open(first.BaseName(), 32);
    ASSERT_TRUE(other);
    EXPECT_STREQ(static_cast<char*>(other.Data()), "first");
    // One owner going leaves the other's block alone.
    const std::string kept = first.Name();
    second = SharedMemory();
    EXPECT_TRUE(Exists(kept));
    EXPECT_STREQ(static_cast<char*>(first.Data()), "first");
}

TEST(SharedMemory, TheBlocksOfOwnersThatAreGoneAreRemovedLiveOnesKept) {
    const std::string base = Base("leftover");
    SharedMemory live = SharedMemory::CreateUnique(base, 32);
    // An owner that ends without removing its block (as a crash would).
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        SharedMemory crashed = SharedMemory::CreateUnique(base, 32);
        const std::string name = crashed.Name();
        if (::write(pipeFds[1], name.data(), name.size()) != static_cast<ssize_t>(name.size())) ::_exit(2);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char buffer[256] = {};
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer - 1);
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_GT(n, 0);
    const std::string leftOver(buffer, static_cast<std::size_t>(n));
    ASSERT_TRUE(Exists(leftOver));
    // The next owner of the base clears it; the live block stays.
    SharedMemory next = SharedMemory::CreateUnique(base, 32);
    EXPECT_FALSE(Exists(leftOver));
    EXPECT_TRUE(Exists(live.Name()));
    EXPECT_TRUE(Exists(next.Name()));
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
