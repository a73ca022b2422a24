#include "platform/midi/midisynth.h"

#include "platform/midi/alsaseq.h"
#include "platform/midi/soundfontcache.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>

namespace qk::midi {

namespace {

// FluidSynth and the many libraries it pulls in are loaded only when a synth
// device is made: programs that export, test or build styles never pay for
// them. The functions used here are looked up once.
#define QK_FLUID_FUNCTIONS \
    X(delete_fluid_audio_driver) \
    X(delete_fluid_settings) \
    X(delete_fluid_synth) \
    X(fluid_preset_get_banknum) \
    X(fluid_preset_get_num) \
    X(fluid_preset_get_sfont) \
    X(fluid_sfont_get_id) \
    X(fluid_set_log_function) \
    X(fluid_settings_setint) \
    X(fluid_settings_setnum) \
    X(fluid_settings_setstr) \
    X(fluid_synth_all_sounds_off) \
    X(fluid_synth_bank_select) \
    X(fluid_synth_cc) \
    X(fluid_synth_channel_pressure) \
    X(fluid_synth_get_channel_preset) \
    X(fluid_synth_get_program) \
    X(fluid_synth_key_pressure) \
    X(fluid_synth_noteoff) \
    X(fluid_synth_noteon) \
    X(fluid_synth_pin_preset) \
    X(fluid_synth_pitch_bend) \
    X(fluid_synth_program_change) \
    X(fluid_synth_sfload) \
    X(fluid_synth_sysex) \
    X(fluid_synth_system_reset) \
    X(fluid_synth_write_float) \
    X(new_fluid_audio_driver) \
    X(new_fluid_settings) \
    X(new_fluid_synth)

struct FluidApi {
#define X(name) decltype(&::name) name = nullptr;
    QK_FLUID_FUNCTIONS
#undef X
};

FluidApi g_fluid;

// Loads the library once; false (and the reason) when it or one of its
// functions is missing.
bool LoadFluid(std::string* why) {
    static std::once_flag once;
    static bool loaded = false;
    static std::string failure;
    std::call_once(once, [] {
        void* lib = dlopen("libfluidsynth.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!lib) lib = dlopen("libfluidsynth.so", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* e = dlerror();
            failure = std::string("FluidSynth cannot be loaded: ") + (e ? e : "unknown error");
            return;
        }
#define X(name)                                                               \
    g_fluid.name = reinterpret_cast<decltype(g_fluid.name)>(dlsym(lib, #name)); \
    if (!g_fluid.name) {                                                      \
        failure = "FluidSynth lacks " #name;                                  \
        return;                                                               \
    }
        QK_FLUID_FUNCTIONS
#undef X
        // The library stays loaded for the life of the process.
        loaded = true;
    });
    if (!loaded && why) *why = failure;
    return loaded;
}

// The loaded functions; only called after LoadFluid succeeded.
const FluidApi& Fl() { return g_fluid; }

std::mutex g_logMx;
std::string g_lastError;

void LogToUs(int level, const char* message, void*) {
    if (level > FLUID_ERR || !message) return;  // warnings and chatter are dropped
    std::lock_guard lock(g_logMx);
    g_lastError = message;
}

void QuietFluidLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            Fl().fluid_set_log_function(level, LogToUs, nullptr);
    });
}

std::string LastFluidError() {
    std::lock_guard lock(g_logMx);
    return g_lastError;
}

bool IsFile(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

const std::vector<std::string>& SoundFontCandidates() {
    static const std::vector<std::string> candidates = {
        "/usr/share/sounds/sf3/MuseScore_General.sf3",
        "/usr/share/sounds/sf2/MuseScore_General.sf2",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/sounds/sf3/FluidR3_GM.sf3",
        "/usr/share/sounds/sf2/default-GM.sf2",
        "/usr/share/sounds/sf3/default-GM.sf3",
        "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/soundfonts/default.sf2",
        "/usr/share/soundfonts/FluidR3_GM.sf2",
    };
    return candidates;
}

std::string FindSoundFont() {
    if (const char* env = std::getenv("QK_SOUNDFONT"); env && IsFile(env)) return env;
    for (const auto& path : SoundFontCandidates())
        if (IsFile(path)) return path;
    return {};
}

// --- FluidSynth ------------------------------------------------------------------

struct SynthDevice::Fluid {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_audio_driver_t* audio = nullptr;
    ~Fluid() {
        if (audio) Fl().delete_fluid_audio_driver(audio);
        if (synth) Fl().delete_fluid_synth(synth);
        if (settings) Fl().delete_fluid_settings(settings);
    }
};

class SynthStream : public SoftStream {
public:
    SynthStream(SynthDevice& device, Dispatcher& dispatcher, BufferDone done)
        : SoftStream(kBuiltInSynthName, device, device.RealTime() ? ClockMode::kRealTime : ClockMode::kVirtual,
                     dispatcher, std::move(done)),
          device_(device) {}
    ~SynthStream() override { device_.Detach(this); }

private:
    SynthDevice& device_;
};

std::unique_ptr<SynthDevice> SynthDevice::Create(const SynthOptions& options, std::string* error) {
    auto fail = [&](std::string text) -> std::unique_ptr<SynthDevice> {
        if (error) *error = std::move(text);
        return nullptr;
    };
    if (std::string why; !LoadFluid(&why)) return fail(why);
    QuietFluidLog();
    const std::string path = options.soundFont.empty() ? FindSoundFont() : options.soundFont;
    if (!IsFile(path)) return fail("no General MIDI soundfont found");
    if (!(options.sampleRate >= 8000 && options.sampleRate <= 192000)) return fail("bad sample rate");

    std::unique_ptr<SynthDevice> device(new SynthDevice);
    device->fluid_ = std::make_unique<Fluid>();
    Fluid& f = *device->fluid_;
    f.settings = Fl().new_fluid_settings();
    if (!f.settings) return fail("FluidSynth settings cannot be made");
    Fl().fluid_settings_setnum(f.settings, "synth.sample-rate", options.sampleRate);
    Fl().fluid_settings_setnum(f.settings, "synth.gain", options.gain);
    // Bank select as XG devices read it: controller 32 chooses the bank and
    // controller 0 switches a channel between melodic and drum sounds.
    Fl().fluid_settings_setstr(f.settings, "synth.midi-bank-select", "xg");
    Fl().fluid_settings_setint(f.settings, "synth.threadsafe-api", 1);
    // Only the presets that channels select are read (and, in a compressed
    // soundfont, decoded), when they are selected: the rest stay on disk.
    Fl().fluid_settings_setint(f.settings, "synth.dynamic-sample-loading", 1);
    if (options.realTime && !options.audioDriver.empty())
        Fl().fluid_settings_setstr(f.settings, "audio.driver", options.audioDriver.c_str());
    f.synth = Fl().new_fluid_synth(f.settings);
    if (!f.synth) return fail("FluidSynth cannot be started: " + LastFluidError());
    // A compressed soundfont's decoded copy loads its presets without decoding.
    std::string load = path;
    if (options.useCache) {
        const std::string folder = options.cacheFolder.empty() ? SoundFontCacheFolder() : options.cacheFolder;
        if (std::string copy = ReadySoundFontCache(path, folder); !copy.empty()) load = copy;
    }
    // No channel selects a preset yet: each takes its power-on preset at its
    // first note (see Message), so a song loads only the presets it plays.
    if (Fl().fluid_synth_sfload(f.synth, load.c_str(), 0) == FLUID_FAILED) {
        if (load == path) return fail("the soundfont " + path + " cannot be loaded: " + LastFluidError());
        // A copy that does not load (damaged since) is passed over.
        std::fprintf(stderr, "The decoded copy %s does not load: %s\n", load.c_str(), LastFluidError().c_str());
        load = path;
        if (Fl().fluid_synth_sfload(f.synth, load.c_str(), 0) == FLUID_FAILED)
            return fail("the soundfont " + path + " cannot be loaded: " + LastFluidError());
    }
    for (auto& u : device->unselected_) u = true;
    device->soundFont_ = path;
    device->loaded_ = load;
    device->audioDriver_ = options.audioDriver;
    device->rate_ = options.sampleRate;
    device->realTime_ = options.realTime;
    return device;
}

SynthDevice::~SynthDevice() {
    std::lock_guard lock(mx_);
    streams_.clear();
}

std::unique_ptr<OutputStream> SynthDevice::Open(Dispatcher& dispatcher, BufferDone done, std::string* error) {
    std::lock_guard lock(mx_);
    if (!realTime_ && !streams_.empty()) {
        if (error) *error = "the offline synthesizer plays one stream at a time";
        return nullptr;
    }
    if (realTime_ && !fluid_->audio) {
        if (!audioDriver_.empty()) {
            fluid_->audio = Fl().new_fluid_audio_driver(fluid_->settings, fluid_->synth);
        } else {
            // The desktop's sound server first, then the sound card itself; JACK
            // only when its server already runs (never start one).
            setenv("JACK_NO_START_SERVER", "1", 0);
            QuietAlsaErrors();
            for (const char* driver : {"pulseaudio", "alsa", "sdl2", "jack"}) {
                Fl().fluid_settings_setstr(fluid_->settings, "audio.driver", driver);
                fluid_->audio = Fl().new_fluid_audio_driver(fluid_->settings, fluid_->synth);
                if (fluid_->audio) break;
            }
        }
        if (!fluid_->audio) {
            if (error) *error = "no audio output can be opened: " + LastFluidError();
            return nullptr;
        }
    }
    auto stream = std::make_unique<SynthStream>(*this, dispatcher, std::move(done));
    streams_.push_back(stream.get());
    return stream;
}

bool SynthDevice::HasStreams() {
    std::lock_guard lock(mx_);
    return !streams_.empty();
}

void SynthDevice::Detach(SynthStream* stream) {
    std::lock_guard render(renderMx_);
    std::lock_guard lock(mx_);
    streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
    if (streams_.empty() && fluid_->audio) {
        // Let go of the audio output while nothing plays through it.
        Fl().fluid_synth_all_sounds_off(fluid_->synth, -1);
        Fl().delete_fluid_audio_driver(fluid_->audio);
        fluid_->audio = nullptr;
    }
}

void SynthDevice::Render(float* left, float* right, int frames) {
    if (realTime_ || frames <= 0) return;
    std::lock_guard render(renderMx_);
    SoftStream* stream;
    {
        std::lock_guard lock(mx_);
        stream = streams_.empty() ? nullptr : streams_.front();
    }
    auto nsOf = [&](int64_t frame) { return static_cast<int64_t>(std::llround(frame * 1e9 / rate_)); };
    int done = 0;
    while (done < frames) {
        int chunk = frames - done;
        if (stream) {
            stream->AdvanceTo(nsOf(frames_));
            if (const std::optional<int64_t> due = stream->NextDueNs()) {
                const int64_t dueFrame = static_cast<int64_t>(std::ceil(static_cast<double>(*due) * rate_ / 1e9));
                chunk = static_cast<int>(std::clamp<int64_t>(dueFrame - frames_, 1, chunk));
            }
        }
        Fl().fluid_synth_write_float(fluid_->synth, chunk, left + done, 0, 1, right + done, 0, 1);
        done += chunk;
        frames_ += chunk;
    }
    if (stream) stream->AdvanceTo(nsOf(frames_));
}

bool SynthDevice::ChannelProgram(int channel, int& bank, int& program) const {
    if (channel < 0 || channel > 15) return false;
    if (unselected_[static_cast<size_t>(channel)]) {
        // Not selected yet: the preset its first note will select.
        bank = channel == kDrumChannel ? 128 : 0;
        program = 0;
        return true;
    }
    // The preset that sounds: a drum channel plays from bank 128 whatever
    // bank number it was last sent.
    fluid_preset_t* preset = Fl().fluid_synth_get_channel_preset(fluid_->synth, channel);
    if (preset == nullptr) return false;
    bank = Fl().fluid_preset_get_banknum(preset);
    program = Fl().fluid_preset_get_num(preset);
    return true;
}

static bool IsSystemReset(const uint8_t* bytes, size_t length) {
    static const std::vector<uint8_t> kResets[] = {
        {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7},                          // GM System On
        {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7},  // GS Reset
        {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7},        // XG System On
    };
    for (const auto& r : kResets)
        if (length == r.size() && std::equal(r.begin(), r.end(), bytes)) return true;
    return false;
}

void SynthDevice::PinChannelPreset(int channel) {
    // A preset's samples load when a channel first selects it; pinned, they
    // stay when no channel plays it any more, so a style that switches sounds
    // back and forth does not load (and, compressed, decode) them again.
    fluid_synth_t* s = fluid_->synth;
    fluid_preset_t* preset = Fl().fluid_synth_get_channel_preset(s, channel);
    if (!preset) return;
    fluid_sfont_t* font = Fl().fluid_preset_get_sfont(preset);
    if (!font) return;
    Fl().fluid_synth_pin_preset(s, Fl().fluid_sfont_get_id(font), Fl().fluid_preset_get_banknum(preset),
                                Fl().fluid_preset_get_num(preset));
}

void SynthDevice::SelectPowerOnPreset(int channel) {
    fluid_synth_t* s = fluid_->synth;
    // The preset a reset selects (program 0 of bank 0, the drum kit on a drum
    // channel); a bank chosen since stays chosen for the next program change.
    int font = 0, bank = 0, program = 0;
    const bool known = Fl().fluid_synth_get_program(s, channel, &font, &bank, &program) == FLUID_OK;
    Fl().fluid_synth_bank_select(s, channel, 0);
    Fl().fluid_synth_program_change(s, channel, 0);
    PinChannelPreset(channel);
    if (known) Fl().fluid_synth_bank_select(s, channel, bank);
}

void SynthDevice::Message(const OutMessage& m) {
    if (!m.bytes || m.length == 0) return;
    fluid_synth_t* s = fluid_->synth;
    const uint8_t status = m.bytes[0];
    auto resetDone = [&] {
        // A reset selects every channel's power-on preset.
        for (auto& u : unselected_) u = false;
    };
    if (status == 0xF0) {
        const bool reset = IsSystemReset(m.bytes, m.length);
        // A synthesizer that has played nothing is in its power-on state: a
        // reset (every port sends one when it opens) would only load presets.
        if (reset && pristine_) return;
        pristine_ = false;
        // FluidSynth takes the bytes between F0 and F7.
        size_t length = m.length - 1;
        if (length && m.bytes[m.length - 1] == 0xF7) --length;
        if (length) Fl().fluid_synth_sysex(s, reinterpret_cast<const char*>(m.bytes + 1), static_cast<int>(length),
                                      nullptr, nullptr, nullptr, 0);
        if (reset) resetDone();
        return;
    }
    if (status == 0xFF) {
        if (pristine_) return;
        Fl().fluid_synth_system_reset(s);
        resetDone();
        return;
    }
    if (status < 0x80 || status >= 0xF0) return;
    pristine_ = false;
    const int ch = status & 0x0F;
    const int d1 = m.length > 1 ? m.bytes[1] & 0x7F : 0;
    const int d2 = m.length > 2 ? m.bytes[2] & 0x7F : 0;
    switch (status & 0xF0) {
    case 0x80: Fl().fluid_synth_noteoff(s, ch, d1); break;
    case 0x90:
        if (d2) {
            if (unselected_[static_cast<size_t>(ch)].exchange(false)) SelectPowerOnPreset(ch);
            Fl().fluid_synth_noteon(s, ch, d1, d2);
        } else {
            Fl().fluid_synth_noteoff(s, ch, d1);
        }
        break;
    case 0xA0: Fl().fluid_synth_key_pressure(s, ch, d1, d2); break;
    case 0xB0:
        // Channel 10 is General MIDI's drum channel. Read the XG way, a bank
        // select MSB below 120 would turn it into a melodic channel; there a
        // file's or a style's "bank 0" keeps the drum kit, and only a drum
        // bank (120-127) selects another kit.
        if (ch == kDrumChannel && d1 == 0 && d2 < 120) break;
        Fl().fluid_synth_cc(s, ch, d1, d2);
        break;
    case 0xC0:
        unselected_[static_cast<size_t>(ch)] = false;
        Fl().fluid_synth_program_change(s, ch, d1);
        PinChannelPreset(ch);
        break;
    case 0xD0: Fl().fluid_synth_channel_pressure(s, ch, d1); break;
    case 0xE0: Fl().fluid_synth_pitch_bend(s, ch, d1 | d2 << 7); break;
    }
}

}  // namespace qk::midi
