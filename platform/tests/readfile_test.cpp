/*
 * Checks ReadRegularFile, which reads a whole file into FileBytes up to a size bound, and
 * RegularFile, which opens once and reads ranges with ReadAt. Both refuse missing paths, things
 * that are not regular files and files over the bound. Each refusal carries a status and a message
 * that names the path. Files are made in a TempDir with WriteBytes.
 */
#include "platform/readfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/tests/testfiles.h"

namespace fs = std::filesystem;
using qk::ReadFileStatus;
using qktest::TempDir;
using qktest::WriteBytes;

TEST(ReadRegularFile, ReadsAWholeFileUpToTheBound) {
    TempDir dir("readfile_");
    const std::vector<uint8_t> bytes = {1, 2, 3, 0, 255, 7};
    WriteBytes(dir.Path() / "a.bin", bytes);
    WriteBytes(dir.Path() / "empty.bin", {});
    // A bound equal to the file's 6 bytes is accepted, so the bound is inclusive.
    qk::FileBytes file = qk::ReadRegularFile(dir.Path() / "a.bin", 6);
    ASSERT_TRUE(file) << file.message;
    EXPECT_EQ(file.bytes, bytes);
    EXPECT_TRUE(file.message.empty());
    file = qk::ReadRegularFile(dir.Path() / "empty.bin", 6);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file.bytes.empty());
}

TEST(ReadRegularFile, RefusesWhatIsNoRegularFileOrTooLarge) {
    TempDir dir("readfile_");
    WriteBytes(dir.Path() / "seven.bin", {1, 2, 3, 4, 5, 6, 7});
    fs::create_directories(dir.Path() / "folder");
    // A sparse file of 3 GB takes no room and must not be allocated.
    {
        const int fd = ::open((dir.Path() / "huge.bin").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // The file's size becomes 3 << 30 bytes, so a bound of 1 << 20 must refuse it by size
        // alone.
        ASSERT_EQ(::ftruncate(fd, off_t{3} << 30), 0);
        ::close(fd);
    }
    struct Case {
        fs::path path;
        uint64_t max;
        ReadFileStatus status;
    };
    const Case cases[] = {
        {dir.Path() / "missing.bin", 100, ReadFileStatus::kMissing},
        {dir.Path() / "seven.bin" / "below", 100, ReadFileStatus::kMissing},
        {fs::path(), 100, ReadFileStatus::kMissing},
        {dir.Path() / "folder", 100, ReadFileStatus::kNotAFile},
        {"/dev/null", 100, ReadFileStatus::kNotAFile},
        {dir.Path() / "seven.bin", 6, ReadFileStatus::kTooLarge},
        {dir.Path() / "huge.bin", uint64_t{1} << 20, ReadFileStatus::kTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const qk::FileBytes file = qk::ReadRegularFile(c.path, c.max);
        EXPECT_FALSE(file);
        EXPECT_EQ(file.status, c.status);
        EXPECT_TRUE(file.bytes.empty());
        // For the empty path the file name is empty, and find of an empty string matches any
        // message.
        EXPECT_NE(file.message.find(c.path.filename().string()), std::string::npos) << file.message;
    }
}

// A named pipe with no writer would block a plain open for ever.
TEST(ReadRegularFile, ANamedPipeIsRefusedAtOnce) {
    TempDir dir("readfile_");
    const fs::path fifo = dir.Path() / "pipe.syx";
    qk::FileBytes file;
    // The read must return promptly instead of waiting in open for a writer that never comes.
    ASSERT_TRUE(qktest::ReturnsAtOnceOnAFifo(fifo, [&] { file = qk::ReadRegularFile(fifo, 1000); }));
    EXPECT_EQ(file.status, ReadFileStatus::kNotAFile);
    EXPECT_NE(file.message.find("pipe.syx"), std::string::npos);
}

TEST(RegularFile, ReadsPartsAndRefusesWhatWholeReadsRefuse) {
    TempDir dir("readfile_");
    WriteBytes(dir.Path() / "a.bin", {10, 11, 12, 13, 14, 15, 16});
    fs::create_directories(dir.Path() / "folder");
    // A bound of 7 equals the size and is allowed.
    const qk::RegularFile file(dir.Path() / "a.bin", 7);
    ASSERT_TRUE(file) << file.Message();
    EXPECT_EQ(file.Size(), 7u);
    struct Case { uint64_t offset; std::size_t count; bool ok; std::vector<uint8_t> bytes; };
    // ReadAt succeeds only when offset plus count stays within the size. A zero count at offset 7
    // is allowed, and UINT64_MAX - 1 plus 4 would wrap, yet must be refused.
    const Case cases[] = {
        {0, 7, true, {10, 11, 12, 13, 14, 15, 16}},
        {3, 2, true, {13, 14}},
        {6, 1, true, {16}},
        {7, 0, true, {}},
        {6, 2, false, {}},  // one byte past the end
        {8, 1, false, {}},
        {UINT64_MAX - 1, 4, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // The 0xEE filler shows which bytes ReadAt actually wrote.
        std::vector<uint8_t> out(c.count, 0xEE);
        EXPECT_EQ(file.ReadAt(c.offset, out.data(), c.count), c.ok);
        if (c.ok) EXPECT_EQ(out, c.bytes);
    }
    // A file that shrinks after it was opened reads short.
    ASSERT_EQ(::truncate((dir.Path() / "a.bin").c_str(), 3), 0);
    uint8_t two[2];
    // Only 3 bytes remain, so bytes 2 and 3 cannot both be read, while bytes 1 and 2 can.
    EXPECT_FALSE(file.ReadAt(2, two, 2));
    EXPECT_TRUE(file.ReadAt(1, two, 2));

    struct Refused { fs::path path; uint64_t bound; ReadFileStatus status; };
    const Refused refused[] = {
        {dir.Path() / "a.bin", 2, ReadFileStatus::kTooLarge},
        {dir.Path() / "folder", 100, ReadFileStatus::kNotAFile},
        {dir.Path() / "missing.bin", 100, ReadFileStatus::kMissing},
        {fs::path(), 100, ReadFileStatus::kMissing},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.path);
        // Each failed open keeps its status and a "Cannot read" message, and every ReadAt on it
        // returns false.
        const qk::RegularFile bad(r.path, r.bound);
        EXPECT_FALSE(bad);
        EXPECT_EQ(bad.Status(), r.status);
        EXPECT_NE(bad.Message().find("Cannot read"), std::string::npos) << bad.Message();
        EXPECT_FALSE(bad.ReadAt(0, two, 1));
    }
}
