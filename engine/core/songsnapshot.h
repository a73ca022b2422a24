// The copy of a song that one playback or rendering run plays.
//
// The buffer pump steps the song on the engine thread while the user may go on
// editing it on the user-interface thread. So the sequencer never reads the
// song while it plays: when a run starts (and when the engine is told that the
// song changed), everything the run needs is copied into a CSongSnapshot under
// the engine lock: the measure table, the tempo map, the chord values, the
// measure marks, and per track its channel, its notes with their sounding keys
// and end ticks, its channel events and its lyric.
#pragma once

#include "engine/core/accompaniment.h"
#include "model/measure.h"
#include "engine/core/repeatstate.h"
#include "platform/codepage.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CMidiFile;

struct SnapNote {
    int32_t tick = 0;
    int32_t end = 0;       // tick + length
    uint8_t pitch = 0;     // the sounding key (CMidiFile::NoteToMidiKey)
    uint8_t velocity = 0;
};

struct SnapEvent {
    int32_t tick = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

struct SnapTrack {
    uint8_t channel = 0;
    // The notes of the track's first note list, and those of the lists behind
    // it, each in tick order (deleted notes left out, group members in place
    // of their heads).
    std::array<std::vector<SnapNote>, 2> notes;
    std::vector<SnapEvent> events;
    std::string lyric;
};

struct SnapTempo {
    int32_t tick = 0;
    int bpm = 120;
};

struct SnapChord {
    int32_t tick = 0;
    uint8_t type = 0;
    uint8_t value = 0;
};

class CSongSnapshot {
public:
    CSongSnapshot() = default;

    // Copies what a run needs from the song.
    void Take(const CMidiFile& song);

    int TicksPerQuarter() const { return ticksPerQuarter_; }
    const CMeasurePtrArray& Measures() const { return measures_; }
    int MeasureCount() const { return measureCount_; }
    // The start of the measure after the last one.
    int32_t EndTick() const { return endTick_; }
    int TrackCount() const { return static_cast<int>(tracks_.size()); }
    const SnapTrack& Track(int track) const { return tracks_[static_cast<std::size_t>(track)]; }
    const std::vector<SnapTempo>& Tempos() const { return tempos_; }
    const std::vector<SnapChord>& Chords() const { return chords_; }
    const std::vector<RepeatMark>& Marks() const { return marks_; }
    // The separators of the song's syllables (qk::SongTextSeparators) and the
    // code page of its texts.
    const std::string& Punctuation() const { return punctuation_; }
    const qk::CodePage& TextCodePage() const { return textPage_; }
    const std::array<std::string, 4>& TitleParts() const { return titleParts_; }

    // The tempo in force at a tick (120 before the first change).
    int TempoAt(int32_t tick) const;
    // The accompaniment values at a tick: the defaults, then every chord value
    // at or before the tick in order.
    AccompState StateAt(int32_t tick) const;
    // Index of the first chord value after the tick.
    std::size_t ChordIndexAfter(int32_t tick) const;

private:
    uint16_t ticksPerQuarter_ = 120;
    CMeasurePtrArray measures_;
    int measureCount_ = 0;
    int32_t endTick_ = 0;
    std::vector<SnapTrack> tracks_;
    std::vector<SnapTempo> tempos_;
    std::vector<SnapChord> chords_;
    std::vector<RepeatMark> marks_;
    std::string punctuation_;
    qk::CodePage textPage_;
    std::array<std::string, 4> titleParts_;
};
