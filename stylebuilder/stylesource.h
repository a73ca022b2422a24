// One imported accompaniment-style MIDI file and the sections cut from it.
//
// A style file is a format-1 Standard MIDI File of at most 30 tracks. The
// markers of its first track name the sections ("IntroA" ... "EndingB",
// "Setup", and the minor variants "IntroAm" ... "EndingBm"); blanks in a marker
// and the case of its letters do not matter. Each section runs from its marker
// to the next marker (the last one to the end of the first track). Sections
// IntroA to Setup must all be there.
//
// Cutting a section [S, S + L) makes a MIDI image of its own, with the file's
// track count and ticks per quarter:
//   - track 0: the section's tempo and the time signature in force at S, then
//     the first track's events with S <= tick < S + L, at tick - S;
//   - every other track: the state each of its channels is in at S (bank
//     select, program, controllers, pitch bend; never notes), then its events
//     with S <= tick < S + L at tick - S. A note that sounds at S + L gets its
//     note-off there (the one the file has exactly at S + L, or one of ours), and
//     a note-off of a note begun before S is left out;
//   - every track ends at L, so that the section loops after exactly L ticks.
// Every event is written with its own status byte.
#pragma once

#include "stylebuilder/buildermessages.h"

#include "stylebuilder/styleresfile.h"

#include <array>
#include <optional>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class CStyleSource {
public:
    static constexpr int kMaxTracks = qk::stylefmt::kMaxSectionTracks;
    static constexpr int64_t kOpenLength = 0x7FFFFFF;  // the length of a section that runs to the end

    struct Section {
        int64_t start = -1;       // tick of its marker; -1: no marker
        int64_t length = 0;       // in ticks
        int tempo = 120;          // BPM in force at the marker
        std::vector<uint8_t> image;  // the cut MIDI image (empty until built)
        uint16_t word17 = 0;
        uint16_t origin = qk::stylefmt::kOriginEmpty;
        uint16_t cymbal = 0;
        uint16_t word23 = qk::stylefmt::kEntryWord23;
        std::array<uint8_t, qk::stylefmt::kPartMapSize> partMap = StyleResSection::DefaultPartMap();

        bool HasMarker() const { return start >= 0; }
    };

    CStyleSource();

    // Imports a style file. `givenName` (from a project) names the style when its
    // first track has no track name; else the file title does. False when the
    // file is not added: `message` is then "No <name> Section!" for a missing
    // required section, and empty for a file that is not a readable format-1
    // MIDI file of at most 30 tracks (such a file is silently not added; the
    // reason is left in Problem()).
    bool Import(const std::filesystem::path& path, const std::string& givenName, qk::Message& message);
    // The same from bytes in memory; `title` stands for the file title.
    bool ImportBytes(std::vector<uint8_t> bytes, const std::string& title, const std::string& givenName,
                     qk::Message& message);

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    const std::filesystem::path& Path() const { return path_; }
    // Names the file of an entry whose import failed (a project keeps it).
    void SetPath(const std::filesystem::path& path) { path_ = path; }
    const std::string& Problem() const { return problem_; }

    int Format() const { return format_; }
    int TrackCount() const { return static_cast<int>(tracks_.size()); }
    int TicksPerQuarter() const { return ticksPerQuarter_; }
    int Tempo() const { return tempo_; }                          // BPM at the end of the first track
    const std::array<uint8_t, 4>& TimeSignature() const { return timeSignature_; }  // last one seen

    // Section by section index 0-21.
    const Section& SectionAt(int index) const { return sections_[static_cast<std::size_t>(index)]; }
    // True once the file was imported and its sections built.
    bool IsLoaded() const { return loaded_; }

    // The minor-sections flag the style is exported with: 1 when the style has
    // minor sections (so that the player sounds them for minor chords), else
    // 0, unless a flag was set.
    uint8_t MinorFlag() const { return minorFlag_ ? *minorFlag_ : HasMinorSections() ? 1 : 0; }
    void SetMinorFlag(uint8_t flag) { minorFlag_ = flag; }
    // True when any minor section (index 11-20) was cut from the file.
    bool HasMinorSections() const;

    // The record to export: the 21 directory entries in their order.
    StyleResStyle ToResStyle() const;

    // The file's tracks as read (every event with its absolute tick; the end of
    // track is not among the events), for the preview player.
    struct Event {
        int64_t tick;
        uint8_t status;
        uint8_t data1, data2;
        uint8_t metaType;
        std::vector<uint8_t> payload;  // meta and system-exclusive data
    };
    struct Track {
        std::vector<Event> events;  // without the end of track
        int64_t endTick = 0;
    };
    const std::vector<Track>& Tracks() const { return tracks_; }

private:
    bool Parse(std::string& problem);
    void ScanFirstTrack();
    void BuildSection(int index);
    std::vector<uint8_t> CutTrack0(int index, int64_t start, int64_t end) const;
    std::vector<uint8_t> CutTrack(const Track& track, int64_t start, int64_t end) const;

    std::string name_;
    std::filesystem::path path_;
    std::string problem_;
    std::vector<uint8_t> file_;
    int format_ = 0;
    int ticksPerQuarter_ = 0;
    std::vector<Track> tracks_;
    int tempo_ = 120;
    std::array<uint8_t, 4> timeSignature_{4, 2, 24, 8};
    struct Meter { int64_t tick; std::array<uint8_t, 4> bytes; };
    std::vector<Meter> meters_;   // time signatures of the first track in tick order
    std::array<Section, qk::stylefmt::kSectionNameCount> sections_{};
    std::optional<uint8_t> minorFlag_;  // set: exported as it is
    bool loaded_ = false;
};

// Compares a marker text with a section name: blanks removed, case ignored.
// Returns the section index 0-20 it names, or -1.
int MatchSectionMarker(const std::string& marker);

// Writes a variable-length number.
void PutMidiVarLen(std::vector<uint8_t>& out, uint32_t value);
