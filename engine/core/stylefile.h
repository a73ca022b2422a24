// Reading the style resource file "StyleRes.dat" (layout in styleformat.h).
//
// CStyleData is one loaded file: the styles in list order, each with its
// directory of sections, and every section's Standard MIDI File image with the
// XOR key undone. It is immutable once read and shared by the players through
// a shared_ptr, so a reload never pulls data from under a player that still
// holds the previous file.
//
// The reader trusts nothing in the file: the style count, every record offset,
// the section count of each record and every section offset and length are
// checked against the bytes read. A file that fails any check is refused as a
// whole with "Error Style data file"; CStyleLibrary then keeps the styles it
// had. Section images themselves are checked only when a player parses one
// (ParseStyleSectionImage): a bad image silences its section, not the file.
#pragma once

#include "engine/core/enginemessages.h"
#include "engine/core/styleformat.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

// One directory entry of a style record, as read.
struct StyleSectionEntry {
    std::string name;       // "IntroA" ... "Setup"
    uint32_t length = 0;    // data length in bytes
    uint32_t offset = 0;    // data offset from the start of the record, as stored
    uint16_t word17 = 0;    // written as 0
    uint16_t origin = 0;    // section index it was cut from; qk::stylefmt::kOriginEmpty for the empty default
    uint16_t cymbal = 0;    // nonzero: strike a crash cymbal when the section ends or repeats
    uint16_t word23 = 0;    // written as 19
    std::array<uint8_t, qk::stylefmt::kPartMapSize> partMap{};  // per track: octave fold in the low 7 bits
    std::span<const uint8_t> data;  // the section's MIDI image, plain (owned by CStyleData)

    bool IsEmptyDefault() const { return origin == qk::stylefmt::kOriginEmpty; }
};

// One style (StyleResRecord), as read.
struct StyleResRecord {
    std::string name;
    uint8_t minorFlag = 0;  // 1: the minor sections (entries 10-19) play for minor chords
    uint8_t key = 0;        // the XOR key the section data was stored with
    int tempo = 120;        // default tempo in BPM: first tempo of track 0 of entry 1, else 120
    int beatsPerBar = 4;    // from the last entry whose track 0 has a time signature
    int beatUnit = 4;
    std::vector<StyleSectionEntry> sections;  // directory order: major 0-9, minor 10-19, "Setup"

    int SectionCount() const { return static_cast<int>(sections.size()); }
    // The entry at a directory position, or for -1 the last entry when it is
    // named "Setup" (compared without case). Null otherwise.
    const StyleSectionEntry* Section(int entry) const;
    bool HasSetup() const;
};

// One loaded style resource file.
class CStyleData {
public:
    // Reads a whole file image. On failure returns null and sets `error` to the
    // message to show (engine_msg::kErrorStyleFile).
    static std::shared_ptr<const CStyleData> Read(std::span<const uint8_t> file, qk::Message& error);
    // Reads a file from disk. A missing file gives engine_msg::kCantFindFile
    // with the path.
    static std::shared_ptr<const CStyleData> ReadFile(const std::filesystem::path& path, qk::Message& error);

    int Count() const { return static_cast<int>(styles_.size()); }
    // Style 1..Count(); null for 0 and out of range.
    const StyleResRecord* Style(int number) const;
    const std::vector<StyleResRecord>& Styles() const { return styles_; }

private:
    CStyleData() = default;
    std::vector<uint8_t> bytes_;            // all section data, plain
    std::vector<StyleResRecord> styles_;    // their spans point into bytes_
};

// The style file in force. Load reads into a new CStyleData and swaps it in
// only on success; a failed load leaves the current styles as they were.
class CStyleLibrary {
public:
    bool Load(const std::filesystem::path& path, qk::Message& message);
    bool LoadBytes(std::span<const uint8_t> file, qk::Message& message);

    // The styles in force (never null: an empty library before the first load).
    std::shared_ptr<const CStyleData> Current() const;
    int Count() const { return Current()->Count(); }

private:
    bool Take(std::shared_ptr<const CStyleData> data);
    mutable std::mutex mutex_;
    std::shared_ptr<const CStyleData> current_;
};

// A section's MIDI image split into its tracks.
struct StyleSectionImage {
    uint16_t ticksPerQuarter = 0;
    std::vector<std::span<const uint8_t>> tracks;  // the data of each track chunk, track 0 first
};

// Checks and splits a section image: "MThd" of length 6, format 1, 1 to 30
// tracks, a positive ticks-per-quarter division (no SMPTE time), and that many
// "MTrk" chunks inside the image. False for anything else.
bool ParseStyleSectionImage(std::span<const uint8_t> image, StyleSectionImage& out);

// Tempo (BPM) of the first tempo event of track 0 of a section image; 0 when the
// image has none, when it is not a valid image, or when the tempo is 0 microseconds.
int StyleSectionTempo(std::span<const uint8_t> image);

// The first time signature of track 0 of a section image: beats per bar and beat
// unit (2 to the power of the exponent; 1 when the exponent is below 1). False
// when there is none or it is unusable (0 beats, an exponent above 6).
bool StyleSectionMeter(std::span<const uint8_t> image, int& beatsPerBar, int& beatUnit);
