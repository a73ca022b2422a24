// Reading a whole file that a user named: regular files only, bounded in size.
//
// A path from a file dialog or a command line may name a folder, a named pipe,
// a device or a file far larger than any file of ours. The file is opened
// without blocking (a named pipe with no writer would otherwise hold the caller
// for ever), checked with fstat to be a regular file no larger than `maxBytes`,
// and only then read. Nothing is allocated for a file that is refused.
//
//     qk::FileBytes file = qk::ReadRegularFile(path, kMaxSize);
//     if (!file) return Fail(file.message);
//     Parse(file.bytes);
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qk {

enum class ReadFileStatus {
    kOk,
    kMissing,     // no such file (or folder on the way)
    kCannotOpen,  // it exists but cannot be opened (no permission, ...)
    kNotAFile,    // a folder, a named pipe, a device, a socket
    kTooLarge,    // larger than the caller's bound
    kReadError,   // an error while reading
};

// A file's bytes, or why there are none.
struct FileBytes {
    ReadFileStatus status = ReadFileStatus::kOk;
    int errorNumber = 0;          // the errno of the failing call, when there was one
    std::string message;          // names the file and the reason; empty on success
    std::vector<uint8_t> bytes;   // the whole file on success

    bool Ok() const { return status == ReadFileStatus::kOk; }
    explicit operator bool() const { return Ok(); }
};

// Reads the whole regular file at `path` if it holds at most `maxBytes` bytes.
// A file that grows past the bound while it is read is refused as too large.
FileBytes ReadRegularFile(const std::filesystem::path& path, uint64_t maxBytes);

// A regular file that a user named, open for reading parts of it: a reader
// that needs only a part at a time never holds the whole file. Opened with the
// checks of ReadRegularFile (regular file, at most `maxBytes` bytes at the
// opening).
//
//     qk::RegularFile file(path, kMaxSize);
//     if (!file) return Fail(file.Message());
//     if (!file.ReadAt(offset, buffer, count)) ...
class RegularFile {
public:
    RegularFile(const std::filesystem::path& path, uint64_t maxBytes);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    explicit operator bool() const { return status_ == ReadFileStatus::kOk; }
    ReadFileStatus Status() const { return status_; }
    int ErrorNumber() const { return errorNumber_; }
    // Names the file and the reason it could not be opened; empty when open.
    const std::string& Message() const { return message_; }
    // The size when the file was opened.
    uint64_t Size() const { return size_; }

    // Reads `count` bytes at the offset; false when the file holds fewer
    // there now (it may have shrunk since it was opened) or cannot be read.
    bool ReadAt(uint64_t offset, void* out, std::size_t count) const;

private:
    int fd_ = -1;
    ReadFileStatus status_ = ReadFileStatus::kOk;
    int errorNumber_ = 0;
    std::string message_;
    uint64_t size_ = 0;
};

}  // namespace qk
