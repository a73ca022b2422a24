// The play data and the sequencer: the playable form of one song, stepped one
// tick at a time.
//
// At each tick the sequencer sends the notes, channel events, tempo changes
// and metronome clicks that are due, follows the repeat and ending marks at
// measure starts, and feeds the chord and section changes of the song's
// accompaniment to the style players. It has no thread and no timer: the
// engine's buffer pump steps it ahead of the output streams (playdata steps,
// playengine pumps), or the MIDI file writer steps it through the whole song.
//
// A run plays a copy of the song (CSongSnapshot) taken when it starts, so the
// song may be edited while it plays. The run remembers the model's edit count
// (qk::SongEditCount) at its copy; once a committed edit has moved the count
// on, the engine hands the edits to the running sequencer (SongChanged) on the
// thread that edits the song.
//
// Ticks: the absolute tick is the song position, which jumps back at repeats.
// The queue tick counts the ticks stepped since the run started; it only grows,
// also across jumps, and is the tick the output ports queue at. Every jump is
// kept as (queue tick, song tick), so that a queue position maps back to the
// song.
//
// Threads: every call but GetQueueTick is made under the engine lock.
#pragma once

#include "engine/core/accompaniment.h"
#include "engine/core/midioutport.h"
#include "engine/playcurrentinfo.h"
#include "engine/core/repeatstate.h"
#include "engine/core/songsnapshot.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CMidiFile;


// One jump of a run: at queue tick `queueTick` playback went on at song tick
// `songTick`.
struct PlayJump {
    int32_t queueTick = 0;
    int32_t songTick = 0;
};

// What the sequencer needs from the engine around it.
class ISequencerHost {
public:
    virtual ~ISequencerHost() = default;
    // A channel message of song track `track` (1-99), already on the track's
    // channel. Called only for messages that are to be heard: the sequencer
    // leaves out muted tracks and, for notes, tracks silenced by a solo.
    virtual void SendTrackMessage(int track, uint8_t status, uint8_t data1, uint8_t data2) = 0;
    // A tempo change to every output.
    virtual void SendTempo(int bpm) = 0;
    // A metronome click at a beat start (the host knows whether the metronome
    // is on and where it goes).
    virtual void SendMetronome(bool firstBeat) = 0;
    // Melody mute of a song track.
    virtual bool IsTrackMuted(int track) const = 0;
    // A song is being rendered to a file.
    virtual bool IsRendering() const = 0;
    // The style players; null when there are none.
    virtual IAccompaniment* Accompaniment() = 0;
    // A run was prepared from `startTick` (the input recorder takes it).
    virtual void RunPrepared(int32_t startTick) = 0;
    // Rendering: a measure starts (also after a jump) with its meter and key.
    virtual void MeasureStarted(int beats, int beatUnit, int key) {}
    // Rendering: a lyric text on a channel, right after the note that carries it.
    virtual void LyricText(int channel, std::string_view text) {}
};

class CPlayData : public IMidiPortPlayData, private IStyleSongSource {
public:
    static constexpr int kMaxTracks = 100;
    static constexpr int kNoteSlots = 25;
    // Bad marks cannot make a run endless: after this many jumps, or once a run
    // has stepped this many times the song's length, marks are passed over.
    static constexpr int kMaxJumps = 1024;
    static constexpr int kMaxUnroll = 16;
    // Metronome notes.
    static constexpr uint8_t kClickFirstBeat = 36;
    static constexpr uint8_t kClickOtherBeat = 42;

    // The song is not owned; a null song can be neither located nor started.
    CPlayData(CMidiFile* song, ISequencerHost* host);
    ~CPlayData() override;
    CPlayData(const CPlayData&) = delete;
    CPlayData& operator=(const CPlayData&) = delete;

    CMidiFile* GetSong() const { return song_; }
    ISequencerHost* GetHost() const { return host_; }

    // --- position --------------------------------------------------------------
    // Locates to the measure, beat and tick within the beat of `info` (not while
    // running): writes back the absolute tick and the tempo in force there, and
    // makes the tick the start tick. False without a song.
    bool SetCurrentInfo(PlayCurrentInfo& info);
    // The sequencer's own position, all five fields.
    const PlayCurrentInfo& GetPosition() const { return info_; }
    // Fills tick, measure, beat and tick within the beat for a song tick, with
    // the measure table of the run (of the song when no run has started).
    void FillPosition(int32_t songTick, PlayCurrentInfo& out) const;

    // --- run -------------------------------------------------------------------
    // Start(true, mode) prepares a run from the current position with style mode
    // `mode` (the song's accompaniment drives the style players); Start(false)
    // releases every sounding note and ends the run. False without a song.
    bool Start(bool play, uint32_t mode);
    bool IsRunning() const { return running_; }
    bool GetStyleMode() const { return styleMode_; }
    // One tick.
    void Step();
    // One step of a rendering run: the ticks before the next one at which
    // anything can happen (a measure or beat start, a tempo change, a track
    // event, a note on or off, a chord change or the approach of a style
    // change, the accompaniment's next event or bar line, the song end) pass
    // at once, then that tick is stepped. What the host receives, and at which
    // queue tick, is the same as from stepping every tick.
    void StepToNext();
    // StepToNext steps single ticks (the reference for tests).
    void SetTickByTick(bool on) { tickByTick_ = on; }
    bool AtEnd() const { return info_.tick >= endTick_; }

    int32_t GetTick() const { return info_.tick; }
    int32_t GetStartTick() const { return startTick_; }
    int32_t GetSongEndTick() const { return endTick_; }
    int GetTicksPerQuarter() const { return snap_.TicksPerQuarter(); }
    // Ticks stepped since the run started (any thread).
    int32_t GetQueueTick() const override { return queueTick_.load(std::memory_order_relaxed); }
    // The song tick that a queue tick of this run played.
    int32_t MapQueueTick(int32_t queueTick) const;
    const std::vector<PlayJump>& GetJumps() const { return jumps_; }

    // The solo track (-1 none). Changed during a run, the notes of tracks that
    // fall silent are turned off and those of tracks that become audible sound
    // at once; the position goes on.
    void SetSolo(int track);
    int GetSolo() const { return solo_; }
    // After a mute or solo change: turns off the sounding notes of tracks that
    // are not to be heard and sounds those of tracks that are.
    void ResyncAudibility();
    // The song was edited during a run: the run goes on from where it is with
    // a new copy of the song.
    void SongChanged();
    // A song edit was committed since the run copied the song (the model's
    // edit count moved on; an edit of another song counts too, which only
    // costs a copy).
    bool EditedSinceSnapshot() const;

    // Note-offs for every note sent and still sounding; the slots are freed.
    void ReleaseNotes();
    int CountSoundingNotes() const;

    const CSongSnapshot& Snapshot() const { return snap_; }
    const CRepeatState& GetRepeatState() const { return repeat_; }
    const AccompState& GetAccompState() const { return accomp_; }
    int64_t GetStyleClock() const { return styleClock_; }

private:
    struct Slot {
        bool used = false;
        bool sent = false;     // the note-on went out (the note is to be heard)
        uint8_t pitch = 0;
        uint8_t velocity = 0;
        uint8_t channel = 0;
        int32_t end = 0;
    };
    struct TrackState {
        std::size_t eventCursor = 0;
        std::array<std::size_t, 2> noteCursor{};
        std::array<Slot, kNoteSlots> slots{};
        // A note takes the first free slot: the used ones lie below this mark.
        uint8_t slotsUsed = 0;
        int32_t nextOff = INT32_MAX;  // the earliest end of a used slot
        // Rendering: lyric syllables.
        bool lyricResync = false;
        int syllable = 0;
        bool hasLastLyric = false;
        int32_t lastLyricTick = 0;
    };
    struct LyricItem {
        uint32_t offset = 0;     // the syllable's text in its track's TrackLyrics::text
        uint32_t length = 0;
        bool lineStart = false;  // first syllable of a verse after the first
        bool cut = false;        // a punctuation character ended it
    };
    // A track's syllables, their texts one after the other in one string.
    struct TrackLyrics {
        std::string text;
        std::vector<LyricItem> items;
    };

    // IStyleSongSource over the run's copy of the song.
    int SongTicksPerQuarter() const override { return snap_.TicksPerQuarter(); }
    int MeasureAt(int32_t tick) const override;
    int32_t MeasureStartTick(int measure) const override;
    void MeasureMeter(int measure, int& beats, int& unit) const override;
    AccompState StateAt(int32_t tick) const override { return snap_.StateAt(tick); }

    void Prepare();
    void LoadMeasure(int measure);
    // Follows the marks at a measure start; true when it jumped.
    bool MarkStep();
    void LocateInRun(int measure);
    void TempoStep();
    void EventStep();
    void NoteStep();
    void StartNote(int track, const SnapNote& note, bool firstCursor);
    void ChordStep();
    // The style in force after the next chord array change (the current one
    // when that change keeps it).
    int NextChangeStyle() const;
    // The count of ticks after the current one that Step would pass without
    // sending or changing anything but the clocks, and passing them.
    int32_t QuietTicksAhead() const;
    void SkipQuiet(int32_t ticks);
    void StyleStart();
    // Moves the style clock on by `songTicks` song ticks at the ratio of the
    // two resolutions, the players stepping at most one style quarter at a time.
    void AdvanceStyleClock(IAccompaniment& acc, int64_t songTicks);
    bool Audible(int track) const;
    // The earliest end and the high-water mark of a track's used slots.
    void RecomputeNextOff(TrackState& st);
    void PositionCursors(int32_t tick, bool includeTick);

    void BuildLyrics();
    void EmitLyric(int track, const SnapNote& note);
    void RecountLyric(int track, int32_t target);

    CMidiFile* const song_;
    ISequencerHost* const host_;
    CSongSnapshot snap_;
    bool hasSnapshot_ = false;
    uint64_t snapEdits_ = 0;  // the model's edit count when snap_ was taken

    bool running_ = false;
    bool styleMode_ = true;
    PlayCurrentInfo info_;
    int32_t startTick_ = 0;
    int32_t queue_ = 0;
    std::atomic<int32_t> queueTick_{0};
    int32_t endTick_ = 0;

    int32_t measureStart_ = 0;
    int32_t nextMeasureTick_ = 0;
    int beats_ = 4;
    int beatUnit_ = 4;
    int key_ = 0;
    int32_t beatLength_ = 120;

    int solo_ = -1;
    int32_t lyricHoldOff_ = 15;
    std::size_t tempoIndex_ = 0;
    std::array<TrackState, kMaxTracks> tracks_{};
    std::vector<TrackLyrics> lyrics_;

    AccompState accomp_ = AccompState::Defaults();
    std::size_t chordIndex_ = 0;
    int64_t styleClock_ = 0;
    int lastPreparedStyle_ = -1;
    int32_t styleSongTick_ = 0;
    int64_t styleRemainder_ = 0;
    bool accompStopped_ = false;
    bool tickByTick_ = false;

    CRepeatState repeat_;
    std::vector<PlayJump> jumps_;
};
