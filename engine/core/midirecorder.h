// The MIDI input recorder: one input device whose channel messages are passed
// through to an output port and, while a take runs, stored with their arrival
// times; when playback stops the take replaces the record track's notes and
// events over the ticks that were played.
//
// Record track: -1 none, 0 melody 1, 1 melody 2. Messages are echoed and stored
// on the record track's channel (channel 0 when none is set) and go out through
// the port of the track-to-port entry of the record track (entry 0 when none).
// The take lands in song track record track + 1.
//
// Lifecycle: closed, open (Open(true)), armed (Arm(true)), taking (from the
// first output buffer of a playback run, OutputStarted, until Stop). The input
// delivers messages only while a take runs. Every stop that merged a take
// clears the armed flag, so every take is armed again.
//
// Threads: the input callback runs on the input device's own thread. It and
// the calls below meet under one small lock of the recorder, which is held
// only to hand messages over (pass-through and appending to the store), never
// while the take is merged. The merge runs on the caller's thread (the
// user-interface thread) after the input has been stopped, on a store that
// the input can no longer reach.
#pragma once

#include "engine/core/enginemessages.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CMidiFile;
class CMidiOutPort;

// What the recorder needs from the engine (the engine's application object
// implements it).
class IMidiInRecorderHost {
public:
    virtual ~IMidiInRecorderHost() = default;
    // The output port of track-to-port entry `entry` (0-15), or null when there
    // is none. Called on the input thread with the recorder's lock held: it must
    // not take the engine mutex. The port must stay alive while the input is
    // open: the engine closes the input (Open(false)) before it deletes or
    // rebuilds its ports.
    virtual CMidiOutPort* GetRoutedPort(int entry) = 0;
    // A note-on passed through: the channel's level rises to the velocity when
    // that is higher. Called on the input thread; must not block.
    virtual void RaiseChannelLevel(int channel, int velocity) = 0;
    // A message for the user (engine_msg::kCantOpenMidiIn); the engine shows
    // it on the user-interface thread.
    virtual void ShowMessage(const qk::Message& message) = 0;
};

// One jump of a playback run, as the play data keeps it: at stream tick
// `streamTick` (start tick + ticks stepped) playback went on at song tick
// `songTick`.
struct RecordJump {
    int32_t streamTick = 0;
    int32_t songTick = 0;
};

// How a playback run ended, told to the recorder at stop.
struct RecordStop {
    // The song tick at which playback stopped (the audible position, mapped
    // through the jumps).
    int32_t stopTick = 0;
    // Stream ticks that pass between the start of output (OutputStarted) and
    // the sounding of the run's start tick: the first port's lead + 1.
    int32_t leadTicks = 0;
    // The run's jumps in the order they were taken.
    std::vector<RecordJump> jumps;
};

class CMidiInRecorder {
public:
    // The take store: blocks of 10000 32-bit words, two words per message
    // (the message and its time stamp), at most 1000 blocks.
    static constexpr size_t kBlockWords = 10000;
    static constexpr size_t kMaxBlocks = 1000;

    // `maxBlocks` bounds the take store (tests use a small one). Messages past
    // the bound are passed through but not stored.
    explicit CMidiInRecorder(IMidiInRecorderHost* host, size_t maxBlocks = kMaxBlocks);
    ~CMidiInRecorder();
    CMidiInRecorder(const CMidiInRecorder&) = delete;
    CMidiInRecorder& operator=(const CMidiInRecorder&) = delete;

    // The input device number (the setting "MidiInDriver"); -1 = none. Takes
    // effect at the next Open(true).
    void SetDevice(int device);
    int GetDevice() const;

    // Open(true), when a device is set and the input is not open, opens it; on
    // failure the host shows "Can't open Midi In Driver" and the input stays
    // closed. Open(false) stops, resets and closes the input. Returns whether
    // the input is then open (true) or closed (false) as asked.
    bool Open(bool open);
    bool IsOpen() const;

    // Arms or disarms recording; ignored while a take runs.
    void Arm(bool armed);
    bool IsArmed() const;

    // -1 none, 0 melody 1, 1 melody 2; any other value counts as none.
    void SetRecordTrack(int track);
    int GetRecordTrack() const;

    // The play data's start tick, told whenever the sequencer prepares; a take
    // that runs keeps the start tick it began with.
    void SetStartTick(int32_t tick);
    int32_t GetStartTick() const;
    // The stop tick of the last stop that merged a take.
    int32_t GetStopTick() const;

    // The first buffer of a playback run has gone out (any thread). When armed
    // and open and no take runs, the input is started and a new take begins.
    void OutputStarted();
    bool IsTaking() const;
    // Messages stored in the running take, and those that did not fit.
    size_t GetStoredCount() const;
    size_t GetDroppedCount() const;

    // Playback has stopped (user-interface thread, after the buffer pump has
    // become idle: the merge edits the song). When a take runs, the armed and
    // taking flags are cleared, the input is stopped and reset, and the take
    // is merged into song track record track + 1 as one undo step. Returns
    // whether the song was changed. Stopping without a running take changes
    // nothing (an armed recorder stays armed for the next run).
    bool Stop(CMidiFile& song, const RecordStop& stop);
    // Stop in two halves, for a stop on a thread that must not edit the song:
    // EndTake ends a running take as Stop does (any thread, the engine lock
    // held) and keeps it; MergeFinished merges the kept take later, on the
    // thread that edits the song. EndTake is false when no take ran or it has
    // no record track; MergeFinished returns whether the song was changed.
    bool EndTake(const RecordStop& stop);
    bool HasFinishedTake() const;
    bool MergeFinished(CMidiFile& song);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};
