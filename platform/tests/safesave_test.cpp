#include "platform/safesave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/tests/testfiles.h"

namespace fs = std::filesystem;
using qk::FileOps;
using qk::SaveError;
using qk::SaveStep;
using qk::ScopedFileOps;
using qktest::ReadBytes;
using qktest::TempDir;
using qktest::WriteBytes;

namespace {

const std::vector<uint8_t> kOld = {'o', 'l', 'd', ' ', 's', 'o', 'n', 'g'};

std::vector<uint8_t> NewBytes() {
    std::vector<uint8_t> b(100000);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

bool IsFolder(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TEST(SafeSave, WritesANewFileAndReplacesAnOldOneKeepingItsMode) {
    TempDir dir("safesave_");
    const fs::path file = dir.Path() / "song.qkn";
    const mode_t mask = ::umask(022);
    qk::SaveFileBytes(file, kOld);
    EXPECT_EQ(ReadBytes(file), kOld);
    EXPECT_EQ(ModeOf(file), 0644u);

    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const auto bytes = NewBytes();
    qk::SaveFileBytes(file, bytes);
    EXPECT_EQ(ReadBytes(file), bytes);
    EXPECT_EQ(ModeOf(file), 0640u);

    const fs::path secret = dir.Path() / "private.ini";
    qk::SaveFileBytes(secret, kOld, qk::kPrivateFileMode);
    EXPECT_EQ(ModeOf(secret), 0600u);
    ::umask(mask);
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"song.qkn", "private.ini"}));
}

TEST(SafeSave, StreamedWritesArriveInOrderThroughShortWrites) {
    TempDir dir("safesave_");
    const fs::path file = dir.Path() / "song.qkn";
    FileOps ops;
    int calls = 0;
    ops.write = [&](int fd, const void* data, size_t size) -> ssize_t {
        ++calls;
        if (calls % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return ::write(fd, data, std::min<size_t>(size, 777));  // never the whole request
    };
    ScopedFileOps scope(ops);
    const auto bytes = NewBytes();
    qk::SaveFile(file, [&](qk::SaveOutput& out) {
        out.Write(std::span(bytes).first(10));
        out.Write(std::span(bytes).subspan(10));
        EXPECT_EQ(out.BytesWritten(), bytes.size());
    });
    EXPECT_EQ(ReadBytes(file), bytes);
    EXPECT_GT(calls, 100);
}

// Each system call of a save fails in turn: the error names the step and the
// errno, the old file keeps its bytes and no temporary file is left behind.
TEST(SafeSave, EveryInjectedFailureKeepsTheOldFile) {
    struct Case {
        const char* name;
        SaveStep step;
        int error;
        FileOps ops;
    };
    std::vector<Case> cases;
    {
        FileOps o;
        o.open = [](const char*, int, mode_t) -> int { errno = EACCES; return -1; };
        cases.push_back({"open", SaveStep::kCreate, EACCES, o});
    }
    {
        FileOps o;
        o.write = [](int, const void*, size_t) -> ssize_t { errno = ENOSPC; return -1; };
        cases.push_back({"write", SaveStep::kWrite, ENOSPC, o});
    }
    {
        // The disk fills up part way: some bytes land, then no more.
        FileOps o;
        auto budget = std::make_shared<size_t>(5000);
        o.write = [budget](int fd, const void* data, size_t size) -> ssize_t {
            if (*budget == 0) { errno = ENOSPC; return -1; }
            const size_t n = std::min(size, *budget);
            *budget -= n;
            return ::write(fd, data, n);
        };
        cases.push_back({"write part", SaveStep::kWrite, ENOSPC, o});
    }
    {
        FileOps o;
        o.write = [](int, const void*, size_t) -> ssize_t { return 0; };
        cases.push_back({"write nothing", SaveStep::kWrite, ENOSPC, o});
    }
    {
        FileOps o;
        o.fsync = [](int fd) -> int {
            if (IsFolder(fd)) return ::fsync(fd);
            errno = EIO;
            return -1;
        };
        cases.push_back({"fsync", SaveStep::kSync, EIO, o});
    }
    {
        FileOps o;
        o.close = [](int fd) -> int {
            if (IsFolder(fd)) return ::close(fd);
            ::close(fd);  // the descriptor goes away as with a real failing close
            errno = EIO;
            return -1;
        };
        cases.push_back({"close", SaveStep::kClose, EIO, o});
    }
    {
        FileOps o;
        o.rename = [](const char*, const char*) -> int { errno = EXDEV; return -1; };
        cases.push_back({"rename", SaveStep::kRename, EXDEV, o});
    }

    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("safesave_");
        const fs::path file = dir.Path() / "song.qkn";
        WriteBytes(file, kOld);
        ScopedFileOps scope(c.ops);
        try {
            qk::SaveFileBytes(file, NewBytes());
            ADD_FAILURE() << "no error reported";
        } catch (const SaveError& e) {
            EXPECT_EQ(e.Step(), c.step);
            EXPECT_EQ(e.Errno(), c.error);
            EXPECT_EQ(e.Path(), file);
            EXPECT_TRUE(e.OldFileKept());
            EXPECT_NE(std::string(e.what()).find("song.qkn"), std::string::npos) << e.what();
        }
        EXPECT_EQ(ReadBytes(file), kOld);
        EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"song.qkn"});
    }
}

TEST(SafeSave, AFolderSyncFailureIsReportedAfterTheRename) {
    TempDir dir("safesave_");
    const fs::path file = dir.Path() / "song.qkn";
    WriteBytes(file, kOld);
    FileOps o;
    o.fsync = [](int fd) -> int {
        if (!IsFolder(fd)) return ::fsync(fd);
        errno = EIO;
        return -1;
    };
    ScopedFileOps scope(o);
    try {
        qk::SaveFileBytes(file, NewBytes());
        ADD_FAILURE() << "no error reported";
    } catch (const SaveError& e) {
        EXPECT_EQ(e.Step(), SaveStep::kSyncFolder);
        EXPECT_EQ(e.Errno(), EIO);
        EXPECT_FALSE(e.OldFileKept());
    }
    EXPECT_EQ(ReadBytes(file), NewBytes());
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"song.qkn"});
}

TEST(SafeSave, AWriterThatThrowsLeavesTheOldFile) {
    TempDir dir("safesave_");
    const fs::path file = dir.Path() / "song.qkn";
    WriteBytes(file, kOld);
    EXPECT_THROW(qk::SaveFile(file,
                              [](qk::SaveOutput& out) {
                                  out.Write("half", 4);
                                  throw std::logic_error("song could not be stored");
                              }),
                 std::logic_error);
    EXPECT_EQ(ReadBytes(file), kOld);
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"song.qkn"});
}

TEST(SafeSave, AFailedWriteFailsTheSaveEvenWhenTheWriterGoesOn) {
    TempDir dir("safesave_");
    const fs::path file = dir.Path() / "song.qkn";
    WriteBytes(file, kOld);
    FileOps ops;
    int calls = 0;
    ops.write = [&](int fd, const void* data, size_t size) -> ssize_t {
        if (++calls == 2) {
            errno = EIO;
            return -1;
        }
        return ::write(fd, data, size);
    };
    ScopedFileOps scope(ops);
    try {
        qk::SaveFile(file, [](qk::SaveOutput& out) {
            for (int part = 0; part < 3; ++part) {
                try {
                    out.Write("part", 4);
                } catch (const SaveError&) {
                    // a careless writer that goes on
                }
            }
        });
        ADD_FAILURE() << "no error reported";
    } catch (const SaveError& e) {
        EXPECT_EQ(e.Step(), SaveStep::kWrite);
        EXPECT_EQ(e.Errno(), EIO);
    }
    EXPECT_EQ(calls, 2);  // nothing written after the failure
    EXPECT_EQ(ReadBytes(file), kOld);
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"song.qkn"});
}

TEST(SafeSave, ASymbolicLinkStaysALinkAndItsFileIsSaved) {
    TempDir dir("safesave_");
    fs::create_directories(dir.Path() / "real");
    const fs::path real = dir.Path() / "real" / "song.qkn";
    const fs::path link = dir.Path() / "link.qkn";
    WriteBytes(real, kOld);
    fs::create_symlink(real, link);
    qk::SaveFileBytes(link, NewBytes());
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(ReadBytes(real), NewBytes());
    EXPECT_EQ(Names(dir.Path() / "real"), std::set<std::string>{"song.qkn"});
}

TEST(SafeSave, TargetsThatAreNoFileAreRefused) {
    TempDir dir("safesave_");
    fs::create_directories(dir.Path() / "folder");
    struct Case { fs::path path; SaveStep step; };
    const Case cases[] = {
        {dir.Path() / "folder", SaveStep::kPrepare},
        {fs::path(), SaveStep::kPrepare},
        {dir.Path() / "missing" / "song.qkn", SaveStep::kCreate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        try {
            qk::SaveFileBytes(c.path, kOld);
            ADD_FAILURE() << "no error reported";
        } catch (const SaveError& e) {
            EXPECT_EQ(e.Step(), c.step);
        }
    }
    EXPECT_TRUE(fs::is_directory(dir.Path() / "folder"));
    EXPECT_TRUE(fs::is_empty(dir.Path() / "folder"));
}

namespace {

// Runs `attempt` as an ordinary user (a child process that has become one when
// the test runs as root); what it returned (0..97), 98 for a negative answer,
// 99 when the child could not become that user.
int AsOrdinaryUser(const std::function<int()>& attempt) {
    if (::geteuid() != 0) return attempt();
    const pid_t child = ::fork();
    if (child < 0) return 99;
    if (child == 0) {
        int code = 99;
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) code = attempt();
        ::_exit(code < 0 ? 98 : code);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 99;
    return WEXITSTATUS(status);
}

// The owner an ordinary user's files get in the tests above.
uid_t OrdinaryUser() { return ::geteuid() == 0 ? 65534 : ::geteuid(); }

}  // namespace

// A file the user has write-protected, in a folder of the user's own: the save
// is refused and the file stays as it was, although the folder would let the
// new file be renamed over it. A writable file beside it still saves.
TEST(SafeSave, AWriteProtectedFileIsRefusedAndKept) {
    TempDir dir("safesave_");
    const fs::path folder = dir.Path() / "mine";
    fs::create_directories(folder);
    const fs::path file = folder / "song.qkn";
    const fs::path other = folder / "other.qkn";
    WriteBytes(file, kOld);
    WriteBytes(other, kOld);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    for (const fs::path& p : {folder, file, other}) ASSERT_EQ(::chown(p.c_str(), OrdinaryUser(), -1), 0);

    const int error = AsOrdinaryUser([&]() -> int {
        try {
            qk::SaveFileBytes(file, NewBytes());
            return 0;
        } catch (const SaveError& e) {
            return e.Step() == SaveStep::kPrepare && e.OldFileKept() ? e.Errno() : -1;
        }
    });
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(ReadBytes(file), kOld);
    EXPECT_EQ(ModeOf(file), 0444u);
    const int saved = AsOrdinaryUser([&]() -> int {
        try {
            qk::SaveFileBytes(other, NewBytes());
            return 0;
        } catch (const SaveError& e) {
            return 1;
        }
    });
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(ReadBytes(other), NewBytes());
    EXPECT_EQ(Names(folder), (std::set<std::string>{"song.qkn", "other.qkn"}));
}

// The temporary files that killed saves left behind: a later save of the same
// file removes those whose writer has gone, and only those.
TEST(SafeSave, AKilledSavesTemporaryFileIsRemovedByTheNextSave) {
    TempDir dir("safesave_");
    const fs::path file = dir.Path() / "song.qkn";
    WriteBytes(file, kOld);
    // A process that has ended: its id names the killed save's files.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    // A process that still runs (a save in another program that goes on).
    int hold[2];
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t live = ::fork();
    ASSERT_GE(live, 0);
    if (live == 0) {
        ::close(hold[1]);
        char c;
        (void)!::read(hold[0], &c, 1);
        ::_exit(0);
    }
    ::close(hold[0]);
    const std::string g = std::to_string(gone), l = std::to_string(live);
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {".song.qkn.tmp-" + g + "-a1b2c3", true},               // the killed save's
        {".song.qkn.tmp-" + g + "-zzzzzz", true},               // another of it
        {".song.qkn.tmp-" + l + "-a1b2c3", false},              // a save still going on
        {".song.qkn.tmp-" + std::to_string(::getpid()) + "-q1w2e3", false},  // this process's own
        {".other.qkn.tmp-" + g + "-a1b2c3", false},             // another file's
        {".song.qkn.tmp-" + g + "-a1b2c", false},               // not the pattern: too short
        {".song.qkn.tmp-" + g + "-A1B2C3", false},              // not the pattern: capitals
        {".song.qkn.tmp-a1b2c3", false},                        // no process id
        {".song.qkn.tmp-" + g + "-a1b2c3.bak", false},          // more after it
        {"song.qkn.tmp-" + g + "-a1b2c3", false},               // not hidden
    };
    for (const auto& c : cases) WriteBytes(dir.Path() / c.name, kOld);
    qk::SaveFileBytes(file, NewBytes());
    for (const auto& c : cases) EXPECT_EQ(!fs::exists(dir.Path() / c.name), c.removed) << c.name;
    EXPECT_EQ(ReadBytes(file), NewBytes());
    ::close(hold[1]);
    ::waitpid(live, nullptr, 0);

    // One untouched for more than a day goes even when its process id is in
    // use again; a fresh one of a live process stays.
    const fs::path old = dir.Path() / (".song.qkn.tmp-" + std::to_string(::getppid()) + "-oldone");
    const fs::path fresh = dir.Path() / (".song.qkn.tmp-" + std::to_string(::getppid()) + "-newone");
    WriteBytes(old, kOld);
    WriteBytes(fresh, kOld);
    struct timespec twoDays[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 2 * 24 * 60 * 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), twoDays, 0), 0);
    qk::SaveFileBytes(file, kOld);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(fresh));
}

// A folder the user may not write to. Root may write anywhere, so as root the
// save runs in a child process that has become an ordinary user.
TEST(SafeSave, AReadOnlyFolderFailsAndKeepsTheOldFile) {
    TempDir dir("safesave_");
    const fs::path folder = dir.Path() / "ro";
    fs::create_directories(folder);
    const fs::path file = folder / "song.qkn";
    WriteBytes(file, kOld);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);

    auto attempt = [&]() -> int {  // the errno of the failure, 0 if it saved, -1 if something else went wrong
        try {
            qk::SaveFileBytes(file, NewBytes());
            return 0;
        } catch (const SaveError& e) {
            return e.Step() == SaveStep::kCreate && e.OldFileKept() ? e.Errno() : -1;
        }
    };
    int error = 0;
    if (::geteuid() != 0) {
        error = attempt();
    } else {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int code = 99;
            if (::setgid(65534) == 0 && ::setuid(65534) == 0) code = attempt();
            ::_exit(code < 0 ? 98 : code);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        error = WEXITSTATUS(status);
    }
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(ReadBytes(file), kOld);
    EXPECT_EQ(Names(folder), std::set<std::string>{"song.qkn"});
}
