// The accompaniment as the sequencer sees it: the style players, fed with the
// song's chord and section changes and stepped in the style's own ticks.
//
// The sequencer talks to the players only through IAccompaniment (tests put a
// stand-in there), and the players send only through an IStyleOutput, which
// the engine implements: it routes every channel index through the
// track-to-port table, feeds the level meters, and hands everything to the
// MIDI file writer while a song is being rendered.
#pragma once

#include "model/accompstate.h"
#include "engine/core/styleplayer.h"

#include <cstdint>

// The two style players as one accompaniment.
class IAccompaniment {
public:
    virtual ~IAccompaniment() = default;
    // The players send through this output from now on (null: nowhere).
    virtual void SetOutput(IStyleOutput* out) = 0;
    // Playback or rendering runs: style loads and section installs are refused.
    virtual void SetPlaying(bool playing) = 0;
    // At the start of a run: the record of the last applied state and of the
    // setups sent is forgotten, as on freshly loaded styles (all volumes go
    // out again at the next Apply).
    virtual void ResetAppliedState() = 0;
    // Places the players at a song tick: releases their notes, loads the
    // section in force there at the bar it has reached, applies the state at
    // the tick with force. Sets no lead. Returns the style clock at the tick.
    virtual int64_t StartAt(const IStyleSongSource& song, int32_t songTick, bool styleMode) = 0;
    // Applies an accompaniment state (chord, section, style, parts, volumes).
    virtual void Apply(const AccompState& state, bool force) = 0;
    // Advances both players by style ticks.
    virtual void Step(int32_t styleTicks) = 0;
    // Style ticks that Step can advance with nothing sent (the sequencer skips
    // that far when it renders); 0 when not known.
    virtual int32_t QuietTicks() const { return 0; }
    // Ticks per quarter of the section in force; 0 when none is loaded.
    virtual int TicksPerQuarter() const = 0;
    // Sends the setup messages of a style ahead of a change to it.
    virtual void PrepareStyle(int style) = 0;
    // Both players turn their notes off and forget them (song end, stop).
    virtual void StopNotes() = 0;
};

// The engine's style players behind that interface.
class CStylePlayersAccompaniment : public IAccompaniment {
public:
    explicit CStylePlayersAccompaniment(CStylePlayers& players) : players_(players) {}

    void SetOutput(IStyleOutput* out) override { players_.SetOutput(out); }
    void SetPlaying(bool playing) override { players_.SetPlaying(playing); }
    void ResetAppliedState() override { players_.ResetAppliedState(); }
    int64_t StartAt(const IStyleSongSource& song, int32_t songTick, bool styleMode) override {
        return players_.StartAt(song, songTick, styleMode, false);
    }
    void Apply(const AccompState& state, bool force) override { players_.Apply(state, force); }
    void Step(int32_t styleTicks) override { players_.Step(styleTicks); }
    int32_t QuietTicks() const override { return players_.QuietTicks(); }
    int TicksPerQuarter() const override { return players_.TicksPerQuarter(); }
    void PrepareStyle(int style) override { players_.PrepareStyle(style); }
    void StopNotes() override { players_.StopNotes(); }

    CStylePlayers& Players() { return players_; }

private:
    CStylePlayers& players_;
};
