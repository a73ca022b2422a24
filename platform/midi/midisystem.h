// The MIDI devices of the machine: enumeration and opening by device number.
//
// Output device numbers index OutputDevices(); device 0 is always the built-in
// synthesizer, the ALSA sequencer's writable ports follow. Device -1 is the
// default output, the built-in synthesizer. Input device numbers index
// InputDevices() (the ALSA sequencer's readable ports); -1 is none.
//
// Tests install a MidiSystem of their own (capture devices, fake inputs) with
// ScopedMidiSystem; everything that opens devices asks MidiSystem::Active().
#pragma once

#include "platform/midi/midistream.h"

#include <memory>
#include <string>
#include <vector>

namespace qk::midi {

class MidiSystem {
public:
    virtual ~MidiSystem() = default;

    virtual std::vector<std::string> OutputDevices() = 0;
    virtual std::vector<std::string> InputDevices() = 0;

    // Opens an output device as a stream. Buffer-done callbacks run on the
    // engine thread for real devices. On failure returns null and, when given,
    // sets `error` to a description for the log.
    virtual std::unique_ptr<OutputStream> OpenOutput(int device, BufferDone done, std::string* error = nullptr) = 0;
    virtual std::unique_ptr<InputPort> OpenInput(int device, InputCallback callback, std::string* error = nullptr) = 0;
    // The soundfont the built-in synthesizer has loaded; empty while no
    // output has opened it (every port plays through another device).
    virtual std::string SynthSoundFont() { return {}; }

    // The system in force: the one a test installed, else the machine's.
    static MidiSystem& Active();
    // Installs a system (null: the machine's again). The caller keeps it alive.
    static void SetActive(MidiSystem* system);
};

class ScopedMidiSystem {
public:
    explicit ScopedMidiSystem(MidiSystem& system);
    ~ScopedMidiSystem();
    ScopedMidiSystem(const ScopedMidiSystem&) = delete;
    ScopedMidiSystem& operator=(const ScopedMidiSystem&) = delete;

private:
    MidiSystem* previous_;
};

// The machine's devices: the built-in synthesizer and the ALSA sequencer.
MidiSystem& HostMidiSystem();

// Name of the built-in synthesizer in the device lists.
inline constexpr const char* kBuiltInSynthName = "Built-in GM Synthesizer";

}  // namespace qk::midi
