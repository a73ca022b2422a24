// Compound files: a document file is a tree of storages, each holding named
// streams (byte strings) and named child storages. The whole file is read into
// a Storage tree at once and written whole.
//
// Names are UTF-8 strings kept byte for byte, including the ones that begin
// with a control character ("\001CompObj", "\005SummaryInformation"). A storage
// keeps its streams and its children in the order they were added; a tree read
// from a file has them in the file's directory order.
//
// Reading is bounded by the file: its size, the number of entries, the depth of
// the tree and the total size of the streams are checked, and a damaged or
// hostile file throws StorageError. Writing goes to a temporary file that
// replaces the old one only after everything has been written (see
// platform/safesave.h); on failure StorageError is thrown and the old file is
// untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qk {

class StorageError : public std::runtime_error {
public:
    explicit StorageError(const std::string& message, int error = 0)
        : std::runtime_error(message), errno_(error) {}
    // The errno of a failed system call (a save that failed), else 0.
    int Errno() const { return errno_; }

private:
    int errno_;
};

class Storage {
public:
    Storage() = default;
    Storage(const Storage& other);
    Storage& operator=(const Storage& other);
    Storage(Storage&&) noexcept = default;
    Storage& operator=(Storage&&) noexcept = default;
    ~Storage() = default;

    // The stream's bytes, nullptr if there is no stream of that name.
    const std::vector<uint8_t>* Stream(std::string_view name) const;
    // Adds the stream, or replaces the bytes of the one of that name (which keeps its place).
    void SetStream(std::string name, std::vector<uint8_t> bytes);
    bool RemoveStream(std::string_view name);

    // The child storage of that name, nullptr if there is none.
    Storage* Child(std::string_view name);
    const Storage* Child(std::string_view name) const;
    // The child of that name, made empty at the end if there is none yet. The
    // reference stays valid until the child is removed.
    Storage& AddChild(std::string name);
    bool RemoveChild(std::string_view name);

    std::vector<std::string> StreamNames() const;
    std::vector<std::string> ChildNames() const;
    bool Empty() const { return streams_.empty() && children_.empty(); }

    // Same names, bytes and order, all the way down.
    bool operator==(const Storage& other) const;

private:
    std::vector<std::pair<std::string, std::vector<uint8_t>>> streams_;
    std::vector<std::pair<std::string, std::unique_ptr<Storage>>> children_;
};

// Limits of the reader. A file beyond them is refused as damaged.
struct StorageLimits {
    uint64_t maxFileBytes = 256u << 20;  // whole compound file
    uint32_t maxEntries = 65536;         // streams and storages in the tree
    uint32_t maxDepth = 32;              // storages inside storages
    // Links followed from the root to any entry of the directory (siblings and
    // children alike). libgsf writes the entries of a storage as one chain, so
    // a storage of n entries needs n links; past this the reader's recursion
    // would use more stack than is safe.
    uint32_t maxLinkDepth = 4096;
};

// Reads a whole compound file. Only a regular file is opened (a named pipe or a
// device is refused without blocking). Throws StorageError.
Storage ReadCompoundFile(const std::filesystem::path& path, const StorageLimits& limits = {});
// Reads a compound file held in memory. Throws StorageError.
Storage ReadCompoundBytes(std::span<const uint8_t> bytes, const StorageLimits& limits = {});

// Writes the tree as a compound file in place of `path` (a new file gets mode
// 0644 less the umask; an old one keeps its mode). Throws StorageError with
// the reason; on failure the old file is as it was.
void WriteCompoundFile(const Storage& root, const std::filesystem::path& path);
// The compound file of the tree as bytes. Throws StorageError for names the
// format cannot hold (empty, longer than 31 characters, with '/', '\\', ':' or
// '!', or two in one storage that differ only in letter case).
std::vector<uint8_t> WriteCompoundBytes(const Storage& root);

}  // namespace qk
