// The built-in General MIDI synthesizer (FluidSynth with a soundfont from the
// system's packages). In real-time mode it plays through an audio output and
// its streams run on a real-time clock; offline it renders frames into the
// caller's buffers and its stream's clock is the count of frames rendered.
#pragma once

#include <array>
#include <atomic>

#include "platform/midi/midisystem.h"
#include "platform/midi/softstream.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qk::midi {

// Known places of General MIDI soundfonts, best first.
const std::vector<std::string>& SoundFontCandidates();
// The soundfont to use: the file named by QK_SOUNDFONT when it exists, else the
// first candidate that exists; empty when there is none.
std::string FindSoundFont();

struct SynthOptions {
    std::string soundFont;     // empty: FindSoundFont()
    double sampleRate = 44100;
    bool realTime = true;      // false: offline rendering with Render()
    std::string audioDriver;   // real time only; empty: FluidSynth's own choice
    float gain = 0.5f;
    // A compressed soundfont plays from its decoded copy in this cache folder
    // when one is there (empty: SoundFontCacheFolder()); see soundfontcache.h.
    bool useCache = true;
    std::string cacheFolder;
};

class SynthStream;

class SynthDevice : public MessageSink {
public:
    // Null with `error` set when FluidSynth or the soundfont cannot be set up.
    static std::unique_ptr<SynthDevice> Create(const SynthOptions& options, std::string* error = nullptr);
    ~SynthDevice() override;

    // Opens a stream on the synthesizer. In real time this starts the audio
    // output with the first stream; null (and `error`) when no audio output can
    // be opened, or while a stream is open offline.
    std::unique_ptr<OutputStream> Open(Dispatcher& dispatcher, BufferDone done, std::string* error = nullptr);

    // Offline only: renders `frames` frames of stereo audio, delivering the open
    // stream's messages at their frame.
    void Render(float* left, float* right, int frames);
    int64_t FramesRendered() const { return frames_; }

    double SampleRate() const { return rate_; }
    const std::string& SoundFontPath() const { return soundFont_; }
    // The file FluidSynth reads: the soundfont or its decoded copy.
    const std::string& LoadedPath() const { return loaded_; }
    bool RealTime() const { return realTime_; }
    // Whether a stream is open on the synthesizer.
    bool HasStreams();

    // Plays one message at once.
    void Message(const OutMessage& message) override;

    // The bank and program a channel plays now (the drum kits are bank 128).
    bool ChannelProgram(int channel, int& bank, int& program) const;
    static constexpr int kDrumChannel = 9;

private:
    friend class SynthStream;
    SynthDevice() = default;
    void Detach(SynthStream* stream);
    void SelectPowerOnPreset(int channel);
    void PinChannelPreset(int channel);

    struct Fluid;
    std::unique_ptr<Fluid> fluid_;
    std::string soundFont_;
    std::string loaded_;
    std::string audioDriver_;
    double rate_ = 44100;
    bool realTime_ = true;
    int64_t frames_ = 0;
    std::recursive_mutex renderMx_;  // held while rendering (callbacks run under it)
    std::mutex mx_;                  // the stream list and the audio output; a leaf
    std::vector<SynthStream*> streams_;
    // Channels that have selected no preset since the soundfont loaded; and
    // whether nothing has been played or sent since (a reset then does nothing).
    std::array<std::atomic<bool>, 16> unselected_;
    std::atomic<bool> pristine_{true};
};

}  // namespace qk::midi
