/*
 * Builds style resource records and the file that indexes them in memory, then writes the bytes
 * with qk::SaveFileBytes. Each record is sized first, its header and directory are zero-filled and
 * filled in, and then every section's data follows, XORed with the style key. The file holds the
 * signature, the count and one offset per record, each filled in as its record is appended. Any
 * failure clears the output.
 */
#include "stylebuilder/styleresfile.h"

#include "platform/safesave.h"

#include <algorithm>
#include <limits>

namespace fmt = qk::stylefmt;

bool BuildStyleResRecord(const StyleResStyle& style, std::vector<uint8_t>& record) {
    record.clear();
    if (style.sections.size() > static_cast<std::size_t>(fmt::kMaxSections))
        return false;
    const std::size_t count = style.sections.size();
    // The full size (header, one directory entry per section, and all data) is checked against 32
    // bits before any offset is written.
    std::size_t size = fmt::kDirectoryOffset + fmt::kEntrySize * count;
    for (const StyleResSection& s : style.sections)
        size += s.data.size();
    if (size > std::numeric_limits<uint32_t>::max())
        return false;

    // Zero-filling pads the stored names and leaves unset directory fields at zero.
    record.assign(fmt::kDirectoryOffset + fmt::kEntrySize * count, 0);
    record.reserve(size);
    uint8_t* r = record.data();
    fmt::PutU16(r, fmt::kRecordTag);
    // The name text ends by name byte 37 so that it never reaches the flag and
    // key bytes that share its field.
    const std::size_t nameLength = std::min(style.name.size(), fmt::kNameMaxLength);
    std::copy_n(style.name.data(), nameLength, r + fmt::kNameOffset);
    r[fmt::kMinorFlagOffset] = style.minorFlag;
    r[fmt::kKeyOffset] = style.key;
    fmt::PutU16(r + fmt::kWord42Offset, fmt::kRecordWord42);
    fmt::PutU16(r + fmt::kSectionCountOffset, static_cast<uint16_t>(count));

    uint32_t offset = static_cast<uint32_t>(fmt::kDirectoryOffset + fmt::kEntrySize * count);
    for (std::size_t i = 0; i < count; ++i) {
        const StyleResSection& s = style.sections[i];
        uint8_t* e = record.data() + fmt::kDirectoryOffset + fmt::kEntrySize * i;
        // One byte short of the name field, so every stored name ends with at least one zero byte.
        const std::size_t n = std::min(s.name.size(), fmt::kEntryNameSize - 1);
        std::copy_n(s.name.data(), n, e);
        fmt::PutU32(e + fmt::kEntryLengthOffset, static_cast<uint32_t>(s.data.size()));
        // Data starts right after the directory and follows in directory order: with sections of
        // 100 and 50 bytes, the second starts 100 bytes after the first.
        fmt::PutU32(e + fmt::kEntryDataOffset, offset);
        fmt::PutU16(e + fmt::kEntryWord17Offset, 0);
        fmt::PutU16(e + fmt::kEntryOriginOffset, s.origin);
        fmt::PutU16(e + fmt::kEntryCymbalOffset, s.cymbal);
        fmt::PutU16(e + fmt::kEntryWord23Offset, fmt::kEntryWord23);
        std::copy(s.partMap.begin(), s.partMap.end(), e + fmt::kEntryPartMapOffset);
        offset += static_cast<uint32_t>(s.data.size());
    }
    for (const StyleResSection& s : style.sections)
        for (uint8_t b : s.data)
            record.push_back(static_cast<uint8_t>(b ^ style.key));
    return true;
}

bool BuildStyleResFile(const std::vector<StyleResStyle>& styles, std::vector<uint8_t>& file, qk::Message& message) {
    file.clear();
    if (styles.size() > fmt::kMaxStyles) {
        message = qk::Message(builder_msg::kTooManyStyles, {std::to_string(fmt::kMaxStyles)});
        return false;
    }
    const uint32_t n = static_cast<uint32_t>(styles.size());
    file.assign(fmt::kOffsetTable + 4 * std::size_t{n}, 0);
    std::copy(fmt::kSignature.begin(), fmt::kSignature.end(), file.begin());
    fmt::PutU32(file.data() + fmt::kCountOffset, n);
    // Counted from the N field: 4 bytes for N plus 4 per table entry. With 3 styles the first
    // record is at 16, and the next at 16 plus the first record's size.
    uint64_t offset = 4 + 4 * uint64_t{n};
    std::vector<uint8_t> record;
    for (uint32_t i = 0; i < n; ++i) {
        // The running offset is kept in 64 bits, so a start beyond 32 bits is caught before it is
        // truncated.
        if (!BuildStyleResRecord(styles[i], record) || offset > std::numeric_limits<uint32_t>::max()) {
            message = qk::Message(builder_msg::kStyleNotWritten, {styles[i].name});
            file.clear();
            return false;
        }
        fmt::PutU32(file.data() + fmt::kOffsetTable + 4 * std::size_t{i}, static_cast<uint32_t>(offset));
        file.insert(file.end(), record.begin(), record.end());
        offset += record.size();
    }
    return true;
}

bool WriteFileReplacing(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, qk::Message& message,
                        std::string* why) {
    try {
        qk::SaveFileBytes(path, bytes);
        return true;
    } catch (const qk::SaveError& e) {
        message = qk::Message(builder_msg::kCannotWrite, {path.string()});
        if (why)
            *why = e.what();
        return false;
    }
}

bool WriteStyleResFile(const std::filesystem::path& path, const std::vector<StyleResStyle>& styles,
                       qk::Message& message) {
    std::vector<uint8_t> file;
    if (!BuildStyleResFile(styles, file, message))
        return false;
    return WriteFileReplacing(path, file, message);
}
