// The accompaniment as the sequencer sees it: the style players, fed with the
// song's chord and section changes and stepped in the style's own ticks.
//
// The sequencer talks to the players only through IAccompaniment, and the
// players send only through IAccompOutput, which the engine implements (it
// routes every channel index through the track-to-port table, feeds the level
// meters, and hands everything to the MIDI file writer while a song is being
// rendered).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The 25 accompaniment values in force at a tick, in the order of the song's
// chord value types: 0 root, 1 chord type, 2 section, 3 style, 4-11 the eight
// parts on (1 or more) or off, 14 master volume, 15-22 the part volumes.
using AccompBytes = std::array<uint8_t, 25>;

namespace qk::accomp {
inline constexpr int kRootByte = 0;
inline constexpr int kTypeByte = 1;
inline constexpr int kSectionByte = 2;
inline constexpr int kStyleByte = 3;

// The values the play data starts from: root C, type 0, section 1, no style,
// every part on, every volume 127.
constexpr AccompBytes DefaultAccompBytes() {
    AccompBytes b{};
    b[kSectionByte] = 1;
    for (std::size_t i = 4; i < b.size(); ++i) b[i] = 127;
    return b;
}
}  // namespace qk::accomp

// What starting at a song position needs from the song; the play data gives it
// from the copy of the song it plays.
class IAccompSongSource {
public:
    virtual ~IAccompSongSource() = default;
    virtual int SongTicksPerQuarter() const = 0;
    // The measure (from 0) holding a tick, and a measure's start tick.
    virtual int MeasureAt(int32_t tick) const = 0;
    virtual int32_t MeasureStartTick(int measure) const = 0;
    // The meter of a measure: beats and beat unit (4 = quarter).
    virtual void MeasureMeter(int measure, int& beats, int& unit) const = 0;
    // The accompaniment values the song's chord array gives at a tick.
    virtual AccompBytes StateAt(int32_t tick) const = 0;
};

// Where the players' messages go (the engine implements it).
class IAccompOutput {
public:
    virtual ~IAccompOutput() = default;
    // A channel message; its channel index selects the output port.
    virtual void Send(uint8_t status, uint8_t data1, uint8_t data2) = 0;
    // A system-exclusive message (its bytes after F0) to every output port.
    virtual void SendSysEx(const uint8_t* bytes, size_t length) = 0;
    // Every output port takes a lead of ticks per quarter x perMille / 500.
    virtual void SetLead(int perMille) = 0;
};

// The two style players as one accompaniment.
class IAccompaniment {
public:
    virtual ~IAccompaniment() = default;
    // The players send through this output from now on.
    virtual void SetOutput(IAccompOutput* out) = 0;
    // Playback or rendering runs: style loads and section installs are refused.
    virtual void SetPlaying(bool playing) = 0;
    // At the start of a run: the record of the last applied state is forgotten
    // (all volumes go out again at the next Apply).
    virtual void ResetAppliedState() = 0;
    // Places the players at a song tick: releases their notes, loads the
    // section in force there at the bar it has reached, applies the state at
    // the tick with force. Sets no lead. Returns the style clock at the tick.
    virtual int64_t StartAt(const IAccompSongSource& song, int32_t songTick, bool styleMode) = 0;
    // Applies an accompaniment state (chord, section, style, parts, volumes).
    virtual void Apply(const AccompBytes& state, bool force) = 0;
    // Advances both players by style ticks.
    virtual void Step(int32_t styleTicks) = 0;
    // Ticks per quarter of the section in force; 0 when none is loaded.
    virtual int TicksPerQuarter() const = 0;
    // Sends the setup messages of a style ahead of a change to it.
    virtual void PrepareStyle(int style) = 0;
    // Both players turn their notes off and forget them (song end, stop).
    virtual void StopNotes() = 0;
};
