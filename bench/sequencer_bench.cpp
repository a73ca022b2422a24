// Rendering songs to Standard MIDI Files: the sequencer steps from event to
// event (and, for comparison, every tick), the style players generate the
// accompaniment, the writer collects the messages and the file is written (to
// a temporary file and renamed). Goal: a five-minute song with accompaniment
// well under a second.
#include "engine/core/playengine.h"

#include "model/midifile.h"
#include "platform/midi/midisynth.h"
#include "platform/midi/midisystem.h"
#include "platform/midi/soundfontcache.h"
#include "viewframe/core/docdata.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTpq = 120;
constexpr int kMeasure = 4 * kTpq;

// Notes arrive in tick order: each is appended behind the last (as a file
// loader places them), not searched for from the head as an edit is.
void AddNote(CMidiFile& song, int track, int32_t tick, int key, uint32_t length, int velocity) {
    auto note = CNoteData::FromMidiKey(key, static_cast<uint8_t>(velocity), length);
    note->SetTick(tick);
    note->velocity = static_cast<uint8_t>(velocity);
    CNoteList* list = song.GetNoteList(track);
    CMidiObjectList::Position hint = list->GetTailPosition();
    list->InsertByTickFrom(hint, std::move(note));
}

// Five minutes at 120 beats per minute: 150 measures of 4/4. A melody in
// eighth notes with a lyric syllable each, a second voice in half notes, a
// chord every two beats, a new section every eight measures, and a repeat of
// the first 16 measures (so 166 measures play).
std::unique_ptr<CMidiFile> FiveMinuteSong(int style, int measures = 150, bool repeat = true) {
    auto song = std::make_unique<CMidiFile>();
    song->GetMeasures()->SetMeasureCount(measures);
    song->SetTrackByte(2, 1);
    std::string lyric;
    for (int e = 0; e < measures * 8; ++e) {
        AddNote(*song, 1, e * kTpq / 2, 60 + (e * 5) % 17, kTpq / 2 - 10, 90);
        lyric += "la ";
        if (e % 32 == 31) lyric += "\r\n";
    }
    song->SetLyric(1, lyric);
    for (int h = 0; h < measures * 2; ++h) AddNote(*song, 2, h * 2 * kTpq, 48 + (h * 7) % 12, 2 * kTpq, 70);
    CChordPtrArray& chords = *song->GetChordArray();
    chords.SetValueAt(AccompState::kStyle, 0, static_cast<uint8_t>(style));
    for (int c = 0; c < measures * 2; ++c) {
        chords.SetValueAt(AccompState::kRoot, c * 2 * kTpq, static_cast<uint8_t>((c * 5) % 12));
        chords.SetValueAt(AccompState::kType, c * 2 * kTpq, static_cast<uint8_t>(c % 3 == 0 ? 21 : c % 9));
    }
    for (int m = 0; m < measures; m += 8)
        chords.SetValueAt(AccompState::kSection, m * kMeasure, static_cast<uint8_t>(1 + (m / 8) % 4));
    if (!repeat) return song;
    auto start = std::make_unique<CInformation>(0, 3);
    song->GetInformList()->Append(std::move(start));
    auto end = std::make_unique<CInformation>(16, 4);
    song->GetInformList()->Append(std::move(end));
    return song;
}

std::filesystem::path OutputFile(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()) + ".mid");
}

// state.range(0): 1 steps every tick (the reference), 0 from event to event.
void BM_RenderFiveMinuteSongWithAccompaniment(benchmark::State& state) {
    CPlayEngine engine;
    qk::Message message;
    if (!engine.GetStylePlayers().Load(std::filesystem::path(QK_APP_DIR) / "StyleRes.dat", message)) {
        state.SkipWithError(message ? message.English().c_str() : "no built-in styles");
        return;
    }
    auto song = FiveMinuteSong(1);
    CPlayData* play = engine.CreatePlayData(song.get());
    play->SetTickByTick(state.range(0) != 0);
    const auto path = OutputFile("render");
    for (auto _ : state) {
        std::string error;
        if (!engine.SaveAsMidi(play, path, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["file bytes"] = static_cast<double>(std::filesystem::file_size(path));
    state.SetItemsProcessed(state.iterations() * 166 * kMeasure);  // song ticks played
    std::filesystem::remove(path);
    engine.ReleasePlayData(play);
}
BENCHMARK(BM_RenderFiveMinuteSongWithAccompaniment)->ArgName("tick_by_tick")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 99 tracks of sixteenth notes for 32 measures, no accompaniment: the cost of
// stepping many tracks.
void BM_RenderNinetyNineTracks(benchmark::State& state) {
    CPlayEngine engine;
    engine.SetAccompaniment(nullptr);
    auto song = std::make_unique<CMidiFile>();
    song->SetTrackCount(100);
    song->GetMeasures()->SetMeasureCount(32);
    for (int t = 1; t < 100; ++t) {
        song->SetTrackByte(t, static_cast<uint8_t>(t % 16));
        for (int s = 0; s < 32 * 16; ++s) AddNote(*song, t, s * kTpq / 4, 40 + (s + t) % 40, kTpq / 4, 80);
    }
    CPlayData* play = engine.CreatePlayData(song.get());
    play->SetTickByTick(state.range(0) != 0);
    const auto path = OutputFile("tracks");
    for (auto _ : state) {
        std::string error;
        if (!engine.SaveAsMidi(play, path, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * 32 * kMeasure);
    std::filesystem::remove(path);
    engine.ReleasePlayData(play);
}
BENCHMARK(BM_RenderNinetyNineTracks)->ArgName("tick_by_tick")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// --- the start of playback -------------------------------------------------------

// The machine's one output is the built-in synthesizer, rendering offline: the
// benchmark pulls its audio, so no sound card is needed.
class OfflineSynthSystem final : public qk::midi::MidiSystem {
public:
    explicit OfflineSynthSystem(qk::midi::SynthDevice& synth) : synth_(synth) {}
    std::vector<std::string> OutputDevices() override { return {qk::midi::kBuiltInSynthName}; }
    std::vector<std::string> InputDevices() override { return {}; }
    std::unique_ptr<qk::midi::OutputStream> OpenOutput(int, qk::midi::BufferDone done, std::string* error) override {
        return synth_.Open(qk::midi::EngineThread(), std::move(done), error);
    }
    std::unique_ptr<qk::midi::InputPort> OpenInput(int, qk::midi::InputCallback, std::string* error) override {
        if (error) *error = "no input";
        return nullptr;
    }

private:
    qk::midi::SynthDevice& synth_;
};

const char* const kPlayFonts[] = {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf3/MuseScore_General.sf3",
                                  "/usr/share/sounds/sf3/MuseScore_General.sf3"};

// The decoded copy of the compressed soundfont, made once per run in a
// folder of its own (removed at the end of the run).
std::string g_playCache;
const std::string& PlayCacheFolder() {
    static const bool made = [] {
        const auto path = std::filesystem::temp_directory_path() / ("qk-play-cache-" + std::to_string(::getpid()));
        std::string error;
        if (qk::midi::BuildSoundFontCache(kPlayFonts[2], path.string(), &error)) g_playCache = path.string();
        return true;
    }();
    (void)made;
    return g_playCache;
}

// From Play on Welcome.qkn to the first audible frame, the driver open and no
// preset loaded yet: range(0) 0 the plain FluidR3 soundfont, 1 the compressed
// soundfont read directly, 2 the compressed soundfont through its decoded
// copy. The wall time covers the loading (and decoding) of the presets the
// song's first notes select and the rendering up to the first sound;
// "audio_ms_to_sound" is where in the audio that sound starts (the lead the
// sequencer gives itself).
void BM_PlayToFirstSound(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const std::string font = kPlayFonts[kind];
    if (!std::filesystem::exists(font)) {
        state.SkipWithError((font + " is not installed (./dev.sh bench installs it)").c_str());
        return;
    }
    if (kind == 2 && PlayCacheFolder().empty()) {
        state.SkipWithError("the decoded copy cannot be made");
        return;
    }
    qk::DocumentEnvironment env;
    env.userName = "bench";
    qk::CQkDocumentData doc(nullptr, env);
    try {
        doc.LoadFile(std::string(QK_APP_DIR) + "/Samples/Welcome.qkn");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    double audioMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        qk::midi::SynthOptions options;
        options.soundFont = font;
        options.realTime = false;
        options.useCache = kind == 2;
        options.cacheFolder = kind == 2 ? PlayCacheFolder() : std::string();
        std::string error;
        auto synth = qk::midi::SynthDevice::Create(options, &error);
        if (!synth) {
            state.SkipWithError(error.c_str());
            break;
        }
        OfflineSynthSystem system(*synth);
        qk::midi::ScopedMidiSystem scoped(system);
        auto engine = std::make_unique<CPlayEngine>();
        qk::Message message;
        if (!engine->GetStylePlayers().Load(std::filesystem::path(QK_APP_DIR) / "StyleRes.dat", message) ||
            !engine->SetOutputDevices({0}) || !engine->OpenPorts(true)) {
            state.SkipWithError("the engine cannot open the synthesizer");
            break;
        }
        CPlayData* play = engine->CreatePlayData(doc.GetSong());
        constexpr int kChunk = 64;
        std::vector<float> left(kChunk), right(kChunk);
        const int64_t limit = static_cast<int64_t>(synth->SampleRate()) * 30;
        state.ResumeTiming();

        if (!engine->Play(play, true, 1)) {
            state.SkipWithError("the song does not start");
            break;
        }
        bool sounds = false;
        while (!sounds && synth->FramesRendered() < limit) {
            synth->Render(left.data(), right.data(), kChunk);
            for (int i = 0; i < kChunk && !sounds; ++i) sounds = std::fabs(left[i]) + std::fabs(right[i]) > 1e-4f;
        }

        state.PauseTiming();
        if (!sounds) state.SkipWithError("nothing sounded within 30 s of audio");
        audioMs = 1e3 * static_cast<double>(synth->FramesRendered()) / synth->SampleRate();
        engine->Play(play, false, 1);
        engine->ReleasePlayData(play);
        engine->OpenPorts(false);
        engine.reset();
        qk::midi::EngineThread().Flush();
        state.ResumeTiming();
        if (!sounds) break;
    }
    state.counters["audio_ms_to_sound"] = audioMs;
    static const char* const kLabels[] = {"FluidR3_GM.sf2", "MuseScore_General.sf3", "MuseScore_General.sf3, decoded copy"};
    state.SetLabel(kLabels[kind]);
}
BENCHMARK(BM_PlayToFirstSound)->DenseRange(0, 2)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// One process that renders a 200-measure song with its accompaniment to a
// file, as a user's export does: what bench/ratios.sh times against Debian's
// mma on the same chords and length.
int RenderOnce(const char* out) {
    CPlayEngine engine;
    qk::Message message;
    if (!engine.GetStylePlayers().Load(std::filesystem::path(QK_APP_DIR) / "StyleRes.dat", message)) return 2;
    auto song = FiveMinuteSong(1, 200, false);
    CPlayData* play = engine.CreatePlayData(song.get());
    std::string error;
    const bool ok = engine.SaveAsMidi(play, out, &error);
    engine.ReleasePlayData(play);
    return ok ? 0 : 1;
}

// A song document written as a Standard MIDI File with its accompaniment: the
// file a peer program opens where the start-up is compared (bench/ratios.sh).
int WriteMidi(const char* in, const char* out) {
    qk::DocumentEnvironment env;
    env.userName = "bench";
    qk::CQkDocumentData doc(nullptr, env);
    try {
        doc.LoadFile(in);
    } catch (const std::exception&) {
        return 2;
    }
    CPlayEngine engine;
    qk::Message message;
    if (!engine.GetStylePlayers().Load(std::filesystem::path(QK_APP_DIR) / "StyleRes.dat", message)) return 3;
    CPlayData* play = engine.CreatePlayData(doc.GetSong());
    std::string error;
    const bool ok = engine.SaveAsMidi(play, out, &error);
    engine.ReleasePlayData(play);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--render") return RenderOnce(argv[2]);
    if (argc == 4 && std::string(argv[1]) == "--write-midi") return WriteMidi(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_playCache.empty()) std::filesystem::remove_all(g_playCache);
    return 0;
}
