// The engine library for tests that call its exports: a machine of capture
// outputs and one fake input made active for the process, and the engine's
// settings in memory naming them. Install it from a test environment's SetUp,
// before anything calls the library.
#pragma once

#include <memory>
#include <string>

#include "platform/midi/midicapture.h"
#include "platform/ui/settings.h"

namespace enginetest {

// `outputs` capture outputs "out 0", "out 1", ... (the engine's ports in that
// order; with two or more, melody track 2 goes to the second) and the input
// "keyboard". The machine is kept for the life of the process: the library
// closes its ports when it is unloaded, after every test object is gone.
inline qk::midi::TestMidiSystem* InstallTestEngine(int outputs) {
    auto* system = new qk::midi::TestMidiSystem;
    for (int i = 0; i < outputs; ++i)
        system->AddOutput("out " + std::to_string(i));
    system->AddInput("keyboard");
    qk::midi::MidiSystem::SetActive(system);
    auto provider = std::make_unique<qk::MemorySettingsProvider>();
    qk::Settings engine(provider->Store(qk::kEngineSettingsKey));
    engine.WriteProfileInt("Quintalark", "MidiOutNumber", outputs);
    for (int i = 0; i < outputs; ++i)
        engine.WriteProfileInt("Quintalark", "MidiOutDriver" + std::to_string(i), i);
    engine.WriteProfileInt("Quintalark", "MidiInDriver", 0);
    if (outputs > 1)
        engine.WriteProfileInt("Quintalark", "TrackMapToDriver1", 1);
    qk::InstallSettingsProvider(std::move(provider));
    return system;
}

}  // namespace enginetest
