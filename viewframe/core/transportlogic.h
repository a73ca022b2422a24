// The song transport's rules (go to start, previous and next measure, last
// measure, play/stop, stop, record): what a command does from a position and
// the busy (playing) state, the end-of-song position and the position text.
// The document carries them out on the engine.
#pragma once

#include <string>

namespace qk::transport {

inline constexpr int kGoStart = 33342;
inline constexpr int kBack = 33343;
inline constexpr int kPlayStop = 33344;
inline constexpr int kStop = 33345;
inline constexpr int kRecord = 33346;
inline constexpr int kForward = 33347;
inline constexpr int kEnd = 33348;

inline bool IsTransportCommand(int id) { return id >= kGoStart && id <= kEnd; }

struct Position {
    int measure = 0;
    int beat = 0;
    int tick = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

enum class Action {
    None,        // nothing happens
    Locate,      // move to `to`, show it, refresh the views
    StartPlay,   // start playback and the follow timer
    StopPlay,    // stop playback and the follow timer
};

struct Step {
    Action action = Action::None;
    Position to;
    friend bool operator==(const Step&, const Step&) = default;
};

// While busy only play/stop and stop act (both stop); a stop that really stops
// playback. Record only changes the panel's button. Moves outside the song do
// nothing.
Step Decide(int command, bool busy, Position current, int measureCount);

// Where the position rests when the song has played to its end: one past the
// last measure.
inline Position EndOfSong(int measureCount) { return {measureCount, 0, 0}; }

// "%03d:%02d:%03d" of measure + 1, beat + 1 and tick.
std::string FormatPosition(Position p);

}  // namespace qk::transport
