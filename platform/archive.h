// The archive form of stored data: little-endian integers, IEEE floats and
// doubles, and strings with a length prefix.
//
// The stored forms of the song, the page objects, the embedded items and the
// style projects are written with it; it knows nothing of what they hold.
//
// A string is its byte length followed by the bytes, without terminator. The
// length is one byte when below 255; else 0xFF and a 16-bit length when below
// 0xFFFE; else 0xFF, 0xFFFF and a 32-bit length.
//
// ArchiveReader reads from the bytes it was given and nothing else: every read
// that would pass the end throws FormatError, and so does a count or length
// that the bytes left cannot hold. ArchiveWriter appends to a byte buffer.
// Archive bundles one of them with the file version in force for this one load
// or store (SerialContext); nothing about a load or store is kept process-wide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Native file versions. New files are written with kNativeFileVersion; older
// files are read by the gates of their version.
inline constexpr uint32_t kFileVersion1000 = 0x1000;
inline constexpr uint32_t kFileVersion1010 = 0x1010;  // note-list chains, alternative beats
inline constexpr uint32_t kFileVersion1020 = 0x1020;  // per-track data blocks
inline constexpr uint32_t kNativeFileVersion = kFileVersion1020;

// Stored data that cannot be read: truncated, out of range or foreign.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What one load or store works with.
struct SerialContext {
    // The native file version that decides the version gates.
    uint32_t version = kNativeFileVersion;
};

class ArchiveReader {
public:
    // Reads from the bytes (not copied: they must outlive the reader).
    ArchiveReader(const void* data, std::size_t size);
    explicit ArchiveReader(const std::vector<uint8_t>& bytes) : ArchiveReader(bytes.data(), bytes.size()) {}

    std::size_t GetPosition() const { return pos_; }
    std::size_t GetRemaining() const { return size_ - pos_; }
    bool AtEnd() const { return pos_ == size_; }

    uint8_t ReadU8() {
        if (pos_ >= size_) Need(1, "a byte");
        return data_[pos_++];
    }
    int8_t ReadI8() { return static_cast<int8_t>(ReadU8()); }
    uint16_t ReadU16() {
        if (size_ - pos_ < 2) Need(2, "a 16-bit value");
        const uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    int16_t ReadI16() { return static_cast<int16_t>(ReadU16()); }
    uint32_t ReadU32() {
        if (size_ - pos_ < 4) Need(4, "a 32-bit value");
        const uint32_t v = uint32_t{data_[pos_]} | uint32_t{data_[pos_ + 1]} << 8 | uint32_t{data_[pos_ + 2]} << 16 |
                           uint32_t{data_[pos_ + 3]} << 24;
        pos_ += 4;
        return v;
    }
    int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }
    float ReadFloat();
    double ReadDouble();

    // A string in the archive form above.
    std::string ReadString();

    void ReadBytes(void* out, std::size_t count);
    std::vector<uint8_t> ReadByteVector(std::size_t count);

    // Refuses (FormatError naming `what`) a stored count of records of at least
    // minRecordBytes each that the bytes left cannot hold.
    void CheckCount(uint64_t count, std::size_t minRecordBytes, const char* what) const {
        uint64_t bytes = 0;
        if (__builtin_mul_overflow(count, uint64_t{minRecordBytes}, &bytes) || bytes > size_ - pos_)
            RefuseCount(count, what);
    }

private:
    [[noreturn]] void RefuseCount(uint64_t count, const char* what) const;
    // Throws unless count more bytes are there (the reads test inline and
    // call it only to throw).
    void Need(uint64_t count, const char* what) const;

    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

class ArchiveWriter {
public:
    ArchiveWriter() = default;

    void WriteU8(uint8_t value) { bytes_.push_back(value); }
    void WriteI8(int8_t value) { WriteU8(static_cast<uint8_t>(value)); }
    void WriteU16(uint16_t value) {
        bytes_.push_back(static_cast<uint8_t>(value));
        bytes_.push_back(static_cast<uint8_t>(value >> 8));
    }
    void WriteI16(int16_t value) { WriteU16(static_cast<uint16_t>(value)); }
    void WriteU32(uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void WriteI32(int32_t value) { WriteU32(static_cast<uint32_t>(value)); }
    void WriteFloat(float value);
    void WriteDouble(double value);

    // A string in the archive form above.
    void WriteString(std::string_view text);

    void WriteBytes(const void* data, std::size_t count);
    void WriteBytes(const std::vector<uint8_t>& data) { WriteBytes(data.data(), data.size()); }

    const std::vector<uint8_t>& GetBytes() const { return bytes_; }
    std::vector<uint8_t> TakeBytes() { return std::move(bytes_); }
    std::size_t GetSize() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

// One load or one store: a reader or a writer with the context in force.
class Archive {
public:
    explicit Archive(ArchiveReader& reader, SerialContext context = {}) : reader_(&reader), context_(context) {}
    explicit Archive(ArchiveWriter& writer, SerialContext context = {}) : writer_(&writer), context_(context) {}

    bool IsLoading() const { return reader_ != nullptr; }
    bool IsStoring() const { return writer_ != nullptr; }

    // The reader of a loading archive and the writer of a storing one; asking a
    // storing archive for its reader (or the reverse) is a programming error
    // and throws std::logic_error.
    ArchiveReader& Reader() const;
    ArchiveWriter& Writer() const;

    const SerialContext& GetContext() const { return context_; }
    uint32_t GetVersion() const { return context_.version; }

private:
    ArchiveReader* reader_ = nullptr;
    ArchiveWriter* writer_ = nullptr;
    SerialContext context_;
};
