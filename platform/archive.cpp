#include "platform/archive.h"

#include <cstring>
#include <limits>
#include <string>

ArchiveReader::ArchiveReader(const void* data, std::size_t size)
    : data_(static_cast<const uint8_t*>(data)), size_(data == nullptr ? 0 : size) {}

void ArchiveReader::Need(uint64_t count, const char* what) const {
    if (count > GetRemaining()) {
        throw FormatError(std::string("stored data ends inside ") + what + " (offset " + std::to_string(pos_) +
                          ", " + std::to_string(count) + " bytes needed, " + std::to_string(GetRemaining()) +
                          " left)");
    }
}

void ArchiveReader::RefuseCount(uint64_t count, const char* what) const {
    throw FormatError(std::string("stored count of ") + what + " (" + std::to_string(count) +
                      ") is larger than the data (offset " + std::to_string(pos_) + ")");
}

float ArchiveReader::ReadFloat() {
    const uint32_t bits = ReadU32();
    float v;
    static_assert(sizeof v == sizeof bits);
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double ArchiveReader::ReadDouble() {
    Need(8, "a double");
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | data_[pos_ + static_cast<std::size_t>(i)];
    pos_ += 8;
    double v;
    static_assert(sizeof v == sizeof bits);
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::string ArchiveReader::ReadString() {
    uint64_t length = ReadU8();
    if (length == 0xFF) {
        length = ReadU16();
        if (length == 0xFFFE) throw FormatError("unsupported string form (offset " + std::to_string(pos_) + ")");
        if (length == 0xFFFF) length = ReadU32();
    }
    Need(length, "a string");
    std::string text(reinterpret_cast<const char*>(data_ + pos_), static_cast<std::size_t>(length));
    pos_ += static_cast<std::size_t>(length);
    return text;
}

void ArchiveReader::ReadBytes(void* out, std::size_t count) {
    Need(count, "a byte block");
    if (count != 0) std::memcpy(out, data_ + pos_, count);
    pos_ += count;
}

std::vector<uint8_t> ArchiveReader::ReadByteVector(std::size_t count) {
    Need(count, "a byte block");
    std::vector<uint8_t> out(data_ + pos_, data_ + pos_ + count);
    pos_ += count;
    return out;
}

void ArchiveWriter::WriteFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteU32(bits);
}

void ArchiveWriter::WriteDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void ArchiveWriter::WriteString(std::string_view text) {
    const std::size_t length = text.size();
    if (length < 0xFF) {
        WriteU8(static_cast<uint8_t>(length));
    } else if (length < 0xFFFE) {
        WriteU8(0xFF);
        WriteU16(static_cast<uint16_t>(length));
    } else {
        if (length > std::numeric_limits<uint32_t>::max()) throw std::length_error("string too long to store");
        WriteU8(0xFF);
        WriteU16(0xFFFF);
        WriteU32(static_cast<uint32_t>(length));
    }
    WriteBytes(text.data(), length);
}

void ArchiveWriter::WriteBytes(const void* data, std::size_t count) {
    if (count == 0) return;
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + count);
}

ArchiveReader& Archive::Reader() const {
    if (reader_ == nullptr) throw std::logic_error("a storing archive has no reader");
    return *reader_;
}

ArchiveWriter& Archive::Writer() const {
    if (writer_ == nullptr) throw std::logic_error("a loading archive has no writer");
    return *writer_;
}
