// Layout of the style resource file "StyleRes.dat", shared by its writer (the
// style builder) and its reader (the style player). Header only; the style
// builder's core links the engine's playback core (no wx) for the reader.
//
// All integers are little-endian; the file has no padding.
//
//   file    @0  34-byte signature (no NUL)
//           @34 u32 N, the number of styles
//           @38 N x u32, the offset of each style record counted from @34
//           then the N records in list order
//   record  @0  u16 tag 0x0101
//           @2  40-byte name field: NUL-terminated text (ends by name byte 37);
//               record byte 40 is the minor-sections flag, record byte 41 the
//               section XOR key
//           @42 u16 0x010A
//           @44 i16 section count (21 as written)
//           @46 count x 55-byte directory entries
//           then the section data in directory order, without gaps (@1201 for 21)
//   entry   @0  9-byte name, NUL-terminated (8 characters fill it)
//           @9  u32 data length, @13 u32 data offset from the record start
//           @17 u16 0, @19 u16 origin (section index, 0xFFFF = empty default)
//           @21 u16 cymbal flag, @23 u16 19, @25 30-byte part map (0x87 each)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qk::stylefmt {

inline constexpr std::string_view kSignature = "Quintalark style data by Pelmarvik";
inline constexpr std::size_t kSignatureSize = 34;
static_assert(kSignature.size() == kSignatureSize);

inline constexpr std::size_t kCountOffset = 34;      // the u32 N; record offsets count from here
inline constexpr std::size_t kOffsetTable = 38;
inline constexpr uint32_t kMaxStyles = 200;

// Style record.
inline constexpr uint16_t kRecordTag = 0x0101;
inline constexpr uint16_t kRecordWord42 = 0x010A;
inline constexpr std::size_t kNameOffset = 2;
inline constexpr std::size_t kNameFieldSize = 40;
inline constexpr std::size_t kNameMaxLength = 37;    // text bytes before the flag and key bytes
inline constexpr std::size_t kMinorFlagOffset = 40;
inline constexpr std::size_t kKeyOffset = 41;
inline constexpr std::size_t kWord42Offset = 42;
inline constexpr std::size_t kSectionCountOffset = 44;
inline constexpr std::size_t kDirectoryOffset = 46;
inline constexpr int kSectionCount = 21;             // entries a written record holds
inline constexpr int kMaxSections = 21;              // entries a reader accepts

// Directory entry.
inline constexpr std::size_t kEntrySize = 55;
inline constexpr std::size_t kEntryNameSize = 9;
inline constexpr std::size_t kEntryLengthOffset = 9;
inline constexpr std::size_t kEntryDataOffset = 13;
inline constexpr std::size_t kEntryWord17Offset = 17;
inline constexpr std::size_t kEntryOriginOffset = 19;
inline constexpr std::size_t kEntryCymbalOffset = 21;
inline constexpr std::size_t kEntryWord23Offset = 23;
inline constexpr std::size_t kEntryPartMapOffset = 25;
inline constexpr std::size_t kPartMapSize = 30;
inline constexpr uint16_t kEntryWord23 = 19;
inline constexpr uint8_t kPartMapDefault = 0x87;
inline constexpr uint16_t kOriginEmpty = 0xFFFF;

inline constexpr std::size_t kFirstDataOffset = kDirectoryOffset + kEntrySize * kSectionCount;
static_assert(kFirstDataOffset == 1201);

// A section image holds at most this many tracks.
inline constexpr int kMaxSectionTracks = 30;

// The 22 section names of the builder, by section index. The text before "m"
// names the variation; "m" marks the variant for minor chords.
inline constexpr int kSectionNameCount = 22;
inline constexpr std::array<std::string_view, kSectionNameCount> kSectionNames = {
    "IntroA", "MainA",  "FillAA", "FillAB",  "EndingA",  "IntroB",  "MainB",  "FillBB",
    "FillBA", "EndingB", "Setup", "IntroAm", "MainAm",   "FillAAm", "FillABm", "EndingAm",
    "IntroBm", "MainBm", "FillBBm", "FillBAm", "EndingBm", "Setupm",
};
inline constexpr int kSetupIndex = 10;

// Section index held by each directory entry of a written record: sections 0-9,
// then 11-20, then "Setup" last. Section 21 is never written.
inline constexpr std::array<int, kSectionCount> kEntrySection = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 10,
};

// The 41-byte section written for a section the style's MIDI file lacks: one
// track, 120 ticks per quarter, 4/4 and 600000 microseconds per quarter at
// delta 0, and the end of the track at delta 120.
inline constexpr std::array<uint8_t, 41> kEmptySection = {
    'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 120,
    'M', 'T', 'r', 'k', 0, 0, 0, 19,
    0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,
    0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0,
    0x78, 0xFF, 0x2F, 0x00,
};

inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace qk::stylefmt
