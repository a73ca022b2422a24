// Standard MIDI File import of a 16-track file of about 1.5 MB: tens of
// thousands of notes, controllers, pitch bends and a lyric on every note of the
// melody. The import must take time in proportion to the file's size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "model/midifile.h"
#include "model/tests/smf_builder.h"

namespace {

constexpr int kTracks = 16;
constexpr int kDefaultNotesPerTrack = 5600;

// A format-1 file: a conductor track with tempo, meter and key changes, then
// 15 note tracks of `notesPerTrack` notes each (two-note chords on every
// fourth note), one or two controllers with every note, a pitch bend with every
// third, a program change now and then, and a syllable on each note of track 1.
smf::Bytes MakeFile(int notesPerTrack) {
    std::mt19937 rng(7);
    const int q = 480;
    std::vector<smf::Track> tracks(kTracks);
    smf::Track& conductor = tracks[0];
    conductor.Name(0, "Benchmark Song").Meta(0, 0x02, "(c) nobody").Tempo(0, 500000).TimeSig(0, 4, 2).KeySig(0, 0);
    const uint32_t songTicks = static_cast<uint32_t>(notesPerTrack) * (q / 2);
    for (uint32_t t = 0, last = 0; t < songTicks; t += q * 16) {
        conductor.Tempo(t - last, 400000 + rng() % 200000).KeySig(0, static_cast<int>(rng() % 7) - 3);
        last = t;
    }
    conductor.End();
    const char* syllables[] = {"Hel", "lo ", "my ", "dar", "ling ", "\r", "sing ", "a", "long "};
    for (int tr = 1; tr < kTracks; ++tr) {
        smf::Track& track = tracks[static_cast<size_t>(tr)];
        const int channel = (tr - 1) % 16;
        track.Name(0, "Track " + std::to_string(tr)).Raw(0, {static_cast<uint8_t>(0xC0 | channel), 0});
        uint32_t pending = 0;
        for (int n = 0; n < notesPerTrack; ++n) {
            const int key = 36 + static_cast<int>(rng() % 60);
            const bool chord = n % 4 == 0;
            if (tr == 1) track.Lyric(pending, syllables[n % 9]), pending = 0;
            track.On(pending, channel, key, 64 + static_cast<int>(rng() % 60));
            if (chord) track.Raw(0, {static_cast<uint8_t>(key + 4), 90});
            track.Raw(0, {static_cast<uint8_t>(0xB0 | channel), 11, static_cast<uint8_t>(rng() % 128)});
            if (n % 2 == 0) track.Raw(0, {7, static_cast<uint8_t>(rng() % 128)});  // running status
            if (n % 3 == 0) track.Raw(0, {static_cast<uint8_t>(0xE0 | channel), 0, static_cast<uint8_t>(rng() % 128)});
            if (n % 500 == 499) track.Raw(0, {static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(rng() % 128)});
            track.Raw(q / 2 - 10, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), 0});
            if (chord) track.Raw(0, {static_cast<uint8_t>(key + 4), 0});
            pending = 10;
        }
        track.End(pending);
    }
    return smf::File(1, static_cast<uint16_t>(q), tracks);
}

// The file of the default size; also written to the bench folder.
const smf::Bytes& DefaultFile() {
    static const smf::Bytes file = MakeFile(kDefaultNotesPerTrack);
    return file;
}

std::string DefaultFilePath() {
    static const std::string path = [] {
        std::filesystem::create_directories(QK_BENCH_OUTPUT);
        const std::string p = std::string(QK_BENCH_OUTPUT) + "/midiimport-16-tracks.mid";
        smf::WriteFile(p, DefaultFile());
        return p;
    }();
    return path;
}

void Report(benchmark::State& state, const CMidiFile& song, std::size_t bytes) {
    int64_t notes = 0, events = 0;
    for (int t = 0; t < song.GetTrackCount(); ++t) {
        notes += static_cast<int64_t>(song.GetNoteList(t)->GetCount());
        events += static_cast<int64_t>(song.GetEventList(t)->GetCount());
    }
    state.counters["file_kb"] = static_cast<double>(bytes) / 1024.0;
    state.counters["notes"] = static_cast<double>(notes);
    state.counters["events"] = static_cast<double>(events);
    state.counters["lyric_bytes"] = static_cast<double>(song.GetLyric(1).size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// From a file on disk, as the import command opens it.
void BM_ImportMidiFile(benchmark::State& state) {
    const std::string path = DefaultFilePath();
    CMidiFile song;
    for (auto _ : state) {
        if (song.OpenMidiFile(path.c_str()) != 1) state.SkipWithError("import failed");
    }
    Report(state, song, DefaultFile().size());
}
BENCHMARK(BM_ImportMidiFile)->Unit(benchmark::kMillisecond);

// From memory at several sizes: the time per byte must stay the same (the
// smaller songs fit in the processor's caches, so they run somewhat faster).
void BM_ImportMidiData(benchmark::State& state) {
    const smf::Bytes file = MakeFile(static_cast<int>(state.range(0)));
    CMidiFile song;
    for (auto _ : state) {
        if (song.OpenMidiData(file.data(), file.size(), false, "bench.mid") != 1) state.SkipWithError("import failed");
    }
    Report(state, song, file.size());
    state.SetComplexityN(static_cast<int64_t>(file.size()));
}
// 0.1, 0.5, 1, 2 and 10 times the default file (the largest about 15 MB).
BENCHMARK(BM_ImportMidiData)
    ->Arg(kDefaultNotesPerTrack / 10)
    ->Arg(kDefaultNotesPerTrack / 2)
    ->Arg(kDefaultNotesPerTrack)
    ->Arg(kDefaultNotesPerTrack * 2)
    ->Arg(kDefaultNotesPerTrack * 10)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A conductor track that changes meter and key in every measure: the measure
// table grows by one entry per event.
smf::Bytes MakeSignatureFile(int changes) {
    smf::Track conductor;
    for (int i = 0; i < changes; ++i) {
        conductor.TimeSig(i == 0 ? 0 : 4 * 120, 4, 2).KeySig(0, i % 15 - 7);
        if (i % 16 == 0) conductor.Tempo(0, 400000 + static_cast<uint32_t>(i % 7) * 10000);
    }
    conductor.End();
    smf::Track notes;
    for (int i = 0; i < changes; ++i) notes.Note(i == 0 ? 0 : 4 * 120 - 100, 0, 60 + i % 12, 100);
    return smf::File(1, 120, {conductor, notes.End()});
}

void BM_ImportSignatures(benchmark::State& state) {
    const smf::Bytes file = MakeSignatureFile(static_cast<int>(state.range(0)));
    CMidiFile song;
    for (auto _ : state) {
        if (song.OpenMidiData(file.data(), file.size(), false, "bench.mid") != 1) state.SkipWithError("import failed");
    }
    Report(state, song, file.size());
    state.counters["measures"] = static_cast<double>(song.GetMeasures()->GetCount());
    state.SetComplexityN(static_cast<int64_t>(file.size()));
}
// Up to the longest song an import takes (CMidiFile::kMaxSongMeasures).
BENCHMARK(BM_ImportSignatures)
    ->Arg(1024)
    ->Arg(2048)
    ->Arg(4096)
    ->Arg(static_cast<int64_t>(CMidiFile::kMaxSongMeasures))
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A field of /proc/self/status in KB ("VmRSS", "VmHWM"); 0 when unknown.
long StatusKb(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    long kb = 0;
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
            kb = std::strtol(line + n + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return kb;
}

// One process that imports a file, as a converter run does: what
// bench/ratios.sh times (and whose peak memory it reads) against Debian's
// midicsv on the same file. Prints the counts of the song it made and the
// process's resident memory before and after the import and at its peak, so
// that the import's own memory can be told from the process's, and the
// anonymous memory (the heap and the item pools, not the code) the import
// added. Like such a
// tool it leaves the song to the end of the process.
int ImportOnce(const char* path) {
    const long before = StatusKb("VmRSS");
    const long anonBefore = StatusKb("RssAnon");
    auto* song = new CMidiFile;
    if (song->OpenMidiFile(path) != 1) return 1;
    const long after = StatusKb("VmRSS");
    const long anonAfter = StatusKb("RssAnon");
    const long peak = StatusKb("VmHWM");
    std::size_t notes = 0, events = 0;
    for (int t = 0; t < song->GetTrackCount(); ++t) {
        notes += song->GetNoteList(t)->GetCount();
        events += song->GetEventList(t)->GetCount();
    }
    std::printf("%zu notes %zu events %ld rss_before_kb %ld rss_after_kb %ld peak_kb %ld anon_kb_added\n", notes,
                events, before, after, peak, anonAfter - anonBefore);
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--import") return ImportOnce(argv[2]);
    // The file the comparison reads: written before the benchmarks run.
    if (argc == 2 && std::string(argv[1]) == "--write-file") return DefaultFilePath().empty() ? 1 : 0;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
