// The style player: the accompaniment, played from the style library and
// transposed to the song's chords.
//
// A player plays one section of one style at a time. The section's MIDI image
// loops bar by bar, and every note that is not a drum note moves from the key
// the pattern is written in (C, on the chord "M7") to the chord in force
// (chordtables.h). The engine keeps two players in a CStylePlayers:
//   - the main player plays the major sections (directory entries 0-9) for
//     every chord;
//   - the secondary player shares the same style data and plays the minor
//     sections (entries 10-19) instead; it sounds only for minor chords of a
//     style whose minor-sections flag is set and which has that minor section.
// Both step all the time; only the sounding one sends (the other keeps its note
// table, so that its held notes sound at once when the chord turns).
//
// The sequencer feeds the players the song's accompaniment state (Apply) and
// steps them in the style's own ticks (Step), or in song ticks (StepSongTicks).
// Everything goes out through an IStyleOutput; CStylePortOutput routes each
// channel index through the engine's track-to-port table to the output ports.
//
// Whatever the chord and section changes, every note-on a player sends gets its
// note-off: a player remembers the pitch it sent for each held note and turns
// that pitch off, also when it no longer sounds, when the part is switched off
// or muted, and when the section restarts.
//
// Threads: none of this locks. The engine calls every operation under its
// engine mutex (the buffer pump steps, the user-interface thread starts, stops,
// mutes and loads).
#pragma once

#include "model/accompstate.h"
#include "model/midibytes.h"
#include "engine/core/stylefile.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CMidiOutPort;

// Where the players' messages go.
class IStyleOutput {
public:
    virtual ~IStyleOutput() = default;
    // A channel message; its channel index (the low nibble of the status)
    // selects the output port.
    virtual void Send(uint8_t status, uint8_t data1, uint8_t data2) = 0;
    // A system-exclusive message (its bytes after F0) to every output port.
    virtual void SendSysEx(const uint8_t* bytes, size_t length) = 0;
    // Every output port takes a lead of ticks per quarter x perMille / 500.
    virtual void SetLead(int perMille) = 0;
};

// The output ports behind the track-to-port table: channel index c goes to
// port routing[c]; an entry naming no port falls back to port 0.
class CStylePortOutput : public IStyleOutput {
public:
    using Routing = std::array<int, 16>;

    CStylePortOutput() { routing_.fill(0); }
    CStylePortOutput(std::vector<CMidiOutPort*> ports, const Routing& routing)
        : ports_(std::move(ports)), routing_(routing) {}

    void SetPorts(std::vector<CMidiOutPort*> ports) { ports_ = std::move(ports); }
    void SetRouting(const Routing& routing) { routing_ = routing; }
    const Routing& GetRouting() const { return routing_; }
    // The port that channel index `channel` goes to; null without ports.
    CMidiOutPort* PortFor(int channel) const;

    void Send(uint8_t status, uint8_t data1, uint8_t data2) override;
    void SendSysEx(const uint8_t* bytes, size_t length) override;
    void SetLead(int perMille) override;

private:
    std::vector<CMidiOutPort*> ports_;
    Routing routing_{};
};

// What starting at a song position needs from the song (the play data gives it).
class IStyleSongSource {
public:
    virtual ~IStyleSongSource() = default;
    virtual int SongTicksPerQuarter() const = 0;
    // The measure (counted from 0) holding a tick, and a measure's start tick.
    virtual int MeasureAt(int32_t tick) const = 0;
    virtual int32_t MeasureStartTick(int measure) const = 0;
    // The time signature of a measure: beats and beat unit (4 = quarter).
    virtual void MeasureMeter(int measure, int& beats, int& unit) const = 0;
    // The accompaniment state the song's chord array gives at a tick.
    virtual AccompState StateAt(int32_t tick) const = 0;
};

// Values both players share; the owner (CStylePlayers) holds them.
struct StylePlayerShared {
    IStyleOutput* out = nullptr;
    int sounding = 0;        // index of the player that sounds: 0 main, 1 secondary
    bool styleMode = true;   // the song's accompaniment drives the players
};

class CStylePlayer {
public:
    static constexpr int kNone = -2;           // no section or style (-1 is the "Setup" entry)
    static constexpr int kMaxSlots = qk::stylefmt::kMaxSections;
    static constexpr int kMaxTracks = qk::stylefmt::kMaxSectionTracks;
    static constexpr int kNoteSlots = 100;     // held notes per style track

    // `index`: 0 for the main player, 1 for the secondary.
    CStylePlayer(int index, StylePlayerShared& shared);
    CStylePlayer(const CStylePlayer&) = delete;
    CStylePlayer& operator=(const CStylePlayer&) = delete;

    int Index() const { return index_; }
    bool IsSecondary() const { return index_ == 1; }
    bool IsSounding() const { return shared_.sounding == index_; }

    // Takes a (new) style library. Notes are released and nothing is loaded
    // until the next selection.
    void SetData(std::shared_ptr<const CStyleData> data);
    const std::shared_ptr<const CStyleData>& Data() const { return data_; }

    // Selects chord root, chord type, section entry and style. Nothing happens
    // when all four are in force already. Otherwise the notes this player sent
    // are turned off; a new section or style becomes pending and starts at
    // once when the section stands on a bar line (or nothing plays), else at
    // the next bar line or the end of the section; the notes still held sound
    // again, moved to the new chord (drums and parts switched off excepted).
    // The secondary player plays entry + 10 for entries 0-9 of a style with
    // minor sections. Returns that style's minor-sections flag (0 or 1).
    uint8_t Select(int root, int type, int section, int style);

    // Advances the section by `ticks` style ticks and plays what falls due.
    // With `silent`, notes are kept in the note table but not sent (a chase).
    void Step(int32_t ticks, bool silent = false);
    // How many style ticks Step can advance with nothing sent and nothing
    // changing but the clock: fewer than to the next event of any track, the
    // next bar line and the section end. A large number when nothing plays.
    int32_t QuietTicks() const;

    // Restarts the section from its beginning, with the pending section or
    // style when one is set (loading it).
    void RestartSection();
    // Makes `section` and `style` pending with nothing in force, so that the
    // next restart loads them.
    void ForcePending(int section, int style);

    // Note-offs for every note this player sent (pitches as sent); the note
    // table keeps the notes, so that they can sound again.
    void ReleaseAll();
    // Empties the note table.
    void ClearNotes();
    // Sends again the held notes that are not sounding, moved to the chord in
    // force; drums and parts switched off or muted stay silent.
    void Resound();

    // Takes the part switches and mutes of another player.
    void CopyPartsFrom(const CStylePlayer& other);
    // Part 0-7 (C1 ... B) on or off; switching off turns its notes off.
    void SetPartOn(int part, bool on);
    bool PartOn(int part) const;
    // Mute number 4-11 (C1 ... B). Returns the previous mute; out of range
    // returns false and changes nothing. Muting turns the part's notes off.
    bool SetPartMute(int number, bool mute);
    bool PartMuted(int part) const;

    // A section image from memory into slot 0-20 (preview): the image is
    // copied, the slot's cymbal flag cleared and its part map set to 0x87;
    // style mode goes off and the slot is loaded with style 0. False (nothing
    // changes) for a slot out of range or an image that is not a format-1 file
    // of at most 30 tracks; false (and nothing plays) when a track of the image
    // does not read.
    bool InstallSection(std::span<const uint8_t> image, int slot);
    // Sets the 30 part-map bytes of a slot.
    void FillPartMap(int slot, uint8_t value);
    // Routes every channel message but controller 7 of every track of a slot's
    // image at once, the first track included (preview of a whole section).
    bool SendSlotImage(int slot);

    // State.
    int Root() const { return root_; }
    int Type() const { return type_; }
    int Section() const { return section_; }
    int Style() const { return style_; }
    int PendingSection() const { return pendingSection_; }
    int PendingStyle() const { return pendingStyle_; }
    bool HasSection() const { return valid_; }
    int32_t Position() const { return position_; }
    int32_t BarLength() const { return barLength_; }
    int32_t SectionLength() const { return sectionLength_; }
    // Ticks per quarter of the section in force (0 when none is loaded).
    int TicksPerQuarter() const { return valid_ ? ticksPerQuarter_ : 0; }
    // Held notes (sounding or not) and notes sounding.
    int HeldNotes() const;
    int SoundingNotes() const;

private:
    struct Slot {
        std::array<char, qk::stylefmt::kEntryNameSize + 1> name{};
        std::span<const uint8_t> data;
        std::shared_ptr<const std::vector<uint8_t>> owned;  // an installed image
        uint16_t word17 = 0, origin = 0, cymbal = 0, word23 = 0;
        std::array<uint8_t, qk::stylefmt::kPartMapSize> partMap{};
    };
    // A track of the section in force: its bytes, and its events as read once
    // when the section loads (events_[first, last), up to and with its end
    // of track); every pass over the section plays them from there.
    struct Track {
        const uint8_t* begin = nullptr;
        const uint8_t* end = nullptr;
        std::size_t first = 0, last = 0;
        std::size_t next = 0;    // the next event
        int64_t due = 0;         // the section position of the next event
        bool ended = true;
    };
    struct Note {
        uint8_t pitch = kFree;   // untransposed; kFree = empty slot
        uint8_t velocity = 0;
        uint8_t status = 0;      // the note-on's status (its channel)
        uint8_t sent = kFree;    // the pitch sent; kFree = not sounding
        int32_t start = 0;       // position within the section
    };
    static constexpr uint8_t kFree = 255;

    void CopyDirectory(const StyleResRecord& style);
    bool LoadSection(int section, int style);
    void ResetTracks();
    // Moves a track on to its next event (ended past its last).
    void Advance(Track& t);
    void Dispatch(int32_t elapsed, bool silent);
    void HandleEvent(int track, const MidiEvent& e, bool silent);
    void Route(int track, uint8_t status, uint8_t data1, uint8_t data2, bool silent);
    int Transpose(int track, int note) const;
    bool PartActive(int part) const;
    void ReleasePart(int part);
    // The slots of a track that may hold a note (below its high-water mark).
    std::span<Note> UsedSlots(int track) {
        return {notes_[static_cast<std::size_t>(track)].data(), used_[static_cast<std::size_t>(track)]};
    }
    void Unload();
    uint8_t MinorFlag(int style) const;
    // The entry this player plays for a section of a style: + 10 on the
    // secondary player for entries 0-9 of a style with minor sections.
    int AdjustSection(int section, int style) const;
    bool SwitchPending() const { return pendingSection_ != section_ || pendingStyle_ != style_; }
    void Send(uint8_t status, uint8_t data1, uint8_t data2);

    const int index_;
    StylePlayerShared& shared_;
    std::shared_ptr<const CStyleData> data_;

    int root_ = 0, type_ = 0;
    int section_ = kNone, style_ = kNone;
    int pendingSection_ = kNone, pendingStyle_ = kNone;

    std::array<Slot, kMaxSlots> slots_{};
    int slotCount_ = 0;
    int slot_ = -1;                 // the slot that plays

    bool valid_ = false;            // a section is loaded and plays
    int ticksPerQuarter_ = 0;
    int trackCount_ = 0;
    std::array<Track, kMaxTracks> tracks_{};
    std::vector<MidiEvent> events_;  // the events of every track of the section in force
    int32_t barLength_ = 0;
    int32_t sectionLength_ = 0;
    int32_t position_ = 0;
    int32_t barPosition_ = 0;       // position_ within its bar (the bar length divides what lies before)
    // The earliest `due` of the tracks that have not ended (the first track
    // aside); kNothingDue when none.
    static constexpr int64_t kNothingDue = std::numeric_limits<int64_t>::max();
    int64_t nextDue_ = kNothingDue;
    // The held notes of each track. A note takes the track's first free slot,
    // so the slots in use lie below the track's high-water mark (`used_`) and
    // the tracks holding notes below `tracksUsed_`: the walks over the table
    // stop there, in the same order as over the whole table.
    std::array<std::array<Note, kNoteSlots>, kMaxTracks> notes_{};
    std::array<uint8_t, kMaxTracks> used_{};
    int tracksUsed_ = 0;

    std::array<bool, qk::accomp::kPartCount> partOn_{};
    std::array<bool, qk::accomp::kPartCount> partMute_{};
};

// The main and the secondary player with the style library they share: the
// object the engine holds.
class CStylePlayers {
public:
    explicit CStylePlayers(IStyleOutput* out = nullptr);
    CStylePlayers(const CStylePlayers&) = delete;
    CStylePlayers& operator=(const CStylePlayers&) = delete;

    void SetOutput(IStyleOutput* out) { shared_.out = out; }
    IStyleOutput* Output() const { return shared_.out; }

    // --- the style library ---
    // Loads a style file (bytes). Refused while playing; a failed load keeps
    // the styles in force and sets `message` (engine_msg::kCantFindFile,
    // kErrorStyleFile). The secondary player comes with the first load.
    bool Load(const std::filesystem::path& path, qk::Message& message);
    bool LoadBytes(std::span<const uint8_t> file, qk::Message& message);
    std::shared_ptr<const CStyleData> Data() const { return library_.Current(); }
    int StyleCount() const { return library_.Count(); }

    // --- run state ---
    // While playing, loading and installing sections are refused.
    void SetPlaying(bool playing) { playing_ = playing; }
    bool IsPlaying() const { return playing_; }
    void SetStyleMode(bool on) { shared_.styleMode = on; }
    bool StyleMode() const { return shared_.styleMode; }
    // At the start of every run (playback, a new position while playing, a
    // render): what the players remember of the last run goes back to what
    // freshly loaded styles start from, so that a run depends only on the
    // song and the styles: the master volume becomes unknown (all volumes are
    // sent at the next Apply), part volumes and style volumes 127 (no style's
    // setup went out), every part on, the main player sounding. The selection
    // (chord, section, style) stays: StartAt places it, or, outside style
    // mode, it is what plays.
    void ResetAppliedState();

    // --- what the sequencer calls ---
    // Prepares for playing from song tick `songTick`: releases every note,
    // loads the section in force at the start of its measure, places it at the
    // bar it has reached there (counting back the measures that kept the same
    // section and style), chases it silently to `songTick`, sends the style's
    // setup, applies the state at `songTick` with force and sounds the held
    // notes, and sets every port's lead (when `setLead`). Returns the style
    // clock for `songTick`: songTick x style ticks per quarter / song ticks per
    // quarter.
    int64_t StartAt(const IStyleSongSource& song, int32_t songTick, bool styleMode, bool setLead = true);
    // Applies an accompaniment state: chooses the sounding player, sends the
    // part volumes that changed (all of them when the master volume changed or
    // `force`), selects root, type, section and style on both players and
    // switches the parts that changed (all with `force`).
    void Apply(const AccompState& state, bool force = false);
    // Selects bytes 0-3 of a state on both players; the style's minor-sections
    // flag.
    uint8_t SetChordData(const AccompState& state);
    // Steps both players by style ticks (main first).
    void Step(int32_t styleTicks);
    // The fewer quiet ticks of the two players (see CStylePlayer::QuietTicks).
    int32_t QuietTicks() const;
    // Steps by song ticks, converted at the ratio of the section's ticks per
    // quarter to the song's (given at StartAt); fractions carry over.
    void StepSongTicks(int32_t songTicks);
    // Ticks per quarter of the main player's section (the style clock's unit);
    // 0 when no section is loaded.
    int TicksPerQuarter() const;
    // Sends the channel messages (not notes) of the style's "Setup" section:
    // programs, controllers, pitch bends. Controller 7 sets the part's style
    // volume and goes out scaled by the part and master volumes.
    void PrepareStyle(int style);
    // Both players turn their notes off and empty their note tables (song end,
    // stop).
    void StopNotes();
    // Mute number 4-11 on both players; the previous mute of the secondary
    // player when there is one, else of the main player.
    bool SetPartMute(int number, bool mute);

    // --- preview and editing of single sections ---
    // Refused while playing.
    bool InstallSection(std::span<const uint8_t> image, int slot);
    bool SendSection(std::span<const uint8_t> image, int slot);
    void FillPartMap(int slot, uint8_t value) { main_.FillPartMap(slot, value); }

    // --- queries ---
    // The names point into the styles in force. A name stays valid until the
    // load after the next one has finished: callers ask again after a load.
    // "None" for style 0 and out of range.
    const char* StyleName(int style) const;
    // The entry's name for style 1..N and entry 0..count-1; null otherwise.
    const char* SectionName(int style, int entry) const;
    // The sections a style offers: its entry count, less 1 when the last is
    // "Setup", halved when above 10; 0 for an unknown style.
    int SectionNumber(int style) const;
    // Default tempo in BPM; 120 for an unknown style.
    int Tempo(int style) const;
    // Number of styles + 1 (style 0 is "None").
    int StyleNumber() const { return StyleCount() + 1; }
    // Bit c set when a track after the first of the entry's image holds a
    // note-on on channel c.
    uint32_t StyleTrackFlag(int style, int entry) const;

    CStylePlayer& Main() { return main_; }
    const CStylePlayer& Main() const { return main_; }
    CStylePlayer* Secondary() { return secondary_.get(); }
    const CStylePlayer* Secondary() const { return secondary_.get(); }
    int SoundingPlayer() const { return shared_.sounding; }
    // Volume state (for tests and the mixer).
    int MasterVolume() const { return master_; }
    int PartVolume(int part) const { return partVolume_[static_cast<std::size_t>(part)]; }
    int StyleVolume(int part) const { return styleVolume_[static_cast<std::size_t>(part)]; }

private:
    bool TakeLoaded();
    void SendVolume(int part);
    template <typename F> void ForEach(F f) {
        f(main_);
        if (secondary_) f(*secondary_);
    }

    StylePlayerShared shared_;
    CStyleLibrary library_;
    // The styles the last load replaced: their names may still be held.
    std::shared_ptr<const CStyleData> replaced_;
    CStylePlayer main_;
    std::unique_ptr<CStylePlayer> secondary_;
    bool playing_ = false;

    int master_ = -1;  // unknown
    std::array<int, qk::accomp::kPartCount> partVolume_{};
    std::array<int, qk::accomp::kPartCount> styleVolume_{};
    std::array<bool, qk::accomp::kPartCount> appliedOn_{};

    int songTicksPerQuarter_ = 120;
    int64_t songTick_ = 0;       // the song tick StepSongTicks has reached
};
