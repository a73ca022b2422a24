#include "platform/midi/midisystem.h"

#include "platform/midi/alsaseq.h"
#include "platform/midi/midisynth.h"
#include "platform/midi/soundfontcache.h"

#include <malloc.h>

#include <atomic>
#include <mutex>

namespace qk::midi {

namespace {

std::atomic<MidiSystem*> g_active{nullptr};

class HostSystem final : public MidiSystem {
public:
    std::vector<std::string> OutputDevices() override {
        std::vector<std::string> names{kBuiltInSynthName};
        if (AlsaSequencer* alsa = AlsaSequencer::Get())
            for (const auto& p : alsa->Outputs()) names.push_back(p.name);
        return names;
    }

    std::vector<std::string> InputDevices() override {
        std::vector<std::string> names;
        if (AlsaSequencer* alsa = AlsaSequencer::Get())
            for (const auto& p : alsa->Inputs()) names.push_back(p.name);
        return names;
    }

    std::unique_ptr<OutputStream> OpenOutput(int device, BufferDone done, std::string* error) override {
        if (device == -1 || device == 0) {
            std::lock_guard lock(mx_);
            // A compressed soundfont whose decoded copy has been made since
            // it loaded is loaded again, from the copy, while nothing plays.
            if (synth_ && synth_->LoadedPath() == synth_->SoundFontPath() && !synth_->HasStreams() &&
                !ReadySoundFontCache(synth_->SoundFontPath(), SoundFontCacheFolder()).empty())
                synth_.reset();
            if (!synth_) {
                // The soundfont is loaded once and kept; the audio output is
                // opened with the first stream and let go after the last.
                SynthOptions options;
                synth_ = SynthDevice::Create(options, error);
                if (!synth_) return nullptr;
                // Reading the soundfont's tables left much freed memory
                // behind (and a synth let go for its decoded copy, more):
                // it goes back to the system rather than staying resident.
#ifdef __GLIBC__
                malloc_trim(0);
#endif
            }
            return synth_->Open(EngineThread(), std::move(done), error);
        }
        AlsaSequencer* alsa = AlsaSequencer::Get();
        if (!alsa) {
            if (error) *error = "the ALSA sequencer is not available";
            return nullptr;
        }
        const auto ports = alsa->Outputs();
        if (device < 1 || static_cast<size_t>(device) > ports.size()) {
            if (error) *error = "no such output device";
            return nullptr;
        }
        return alsa->OpenOutput(ports[static_cast<size_t>(device) - 1], EngineThread(), std::move(done), error);
    }

    std::unique_ptr<InputPort> OpenInput(int device, InputCallback callback, std::string* error) override {
        AlsaSequencer* alsa = AlsaSequencer::Get();
        if (!alsa) {
            if (error) *error = "the ALSA sequencer is not available";
            return nullptr;
        }
        const auto ports = alsa->Inputs();
        if (device < 0 || static_cast<size_t>(device) >= ports.size()) {
            if (error) *error = "no such input device";
            return nullptr;
        }
        return alsa->OpenInput(ports[static_cast<size_t>(device)], std::move(callback), error);
    }

    std::string SynthSoundFont() override {
        std::lock_guard lock(mx_);
        return synth_ ? synth_->SoundFontPath() : std::string();
    }

private:
    std::mutex mx_;
    std::unique_ptr<SynthDevice> synth_;
};

}  // namespace

MidiSystem& HostMidiSystem() {
    // Kept for the life of the process: ports may close during static destruction.
    static HostSystem* host = new HostSystem;
    return *host;
}

MidiSystem& MidiSystem::Active() {
    MidiSystem* s = g_active.load();
    return s ? *s : HostMidiSystem();
}

void MidiSystem::SetActive(MidiSystem* system) { g_active.store(system); }

ScopedMidiSystem::ScopedMidiSystem(MidiSystem& system) : previous_(g_active.load()) { MidiSystem::SetActive(&system); }

ScopedMidiSystem::~ScopedMidiSystem() { MidiSystem::SetActive(previous_); }

}  // namespace qk::midi
