// Loading and storing the song part of a large song. A file whose notes are
// out of tick order must load about as fast as an ordered one.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/archive.h"
#include "model/midifile.h"

namespace {

// Four tracks of n notes each; with shuffled set, the notes are stored in a
// saw-tooth order (every second note far behind the one before it).
std::vector<uint8_t> MakeSong(int n, bool shuffled) {
    CMidiFile song;
    song.SetTrackCount(4);
    for (int t = 0; t < 4; ++t) {
        CNoteList* list = song.GetNoteList(t);
        auto hint = list->GetHeadPosition();
        for (int i = 0; i < n; ++i) {
            auto note = std::make_unique<CNoteData>(60, 100, 60, 0);
            note->SetTick(int64_t{i} * 60);
            list->InsertByTickFrom(hint, std::move(note));
        }
        for (int i = 0; i < n; ++i) song.GetEventList(t)->SetController(7, i * 60, i % 128, true);
    }
    ArchiveWriter out;
    Archive ar(out);
    song.Serialize(ar);
    std::vector<uint8_t> bytes = out.TakeBytes();
    if (!shuffled) return bytes;
    // Rewrite the note ticks of the stored records: 0, big, 60, big + 60, ...
    // The first note record of track 0 follows the fixed header items; find
    // each record by the key, velocity, accidental and flags bytes.
    int i = 0;
    for (std::size_t p = 0; p + 12 <= bytes.size(); ++p) {
        if (bytes[p] == 60 && bytes[p + 1] == 100 && bytes[p + 2] == 0 && bytes[p + 3] == 0 && bytes[p + 8] == 60 &&
            bytes[p + 9] == 0) {
            const uint32_t tick = (i % 2 == 0) ? static_cast<uint32_t>(i / 2 * 60) : static_cast<uint32_t>(10000000 + i);
            for (int k = 0; k < 4; ++k) bytes[p + 4 + static_cast<std::size_t>(k)] = static_cast<uint8_t>(tick >> (8 * k));
            ++i;
            p += 11;
        }
    }
    return bytes;
}

void Load(benchmark::State& state, bool shuffled) {
    const std::vector<uint8_t> bytes = MakeSong(static_cast<int>(state.range(0)), shuffled);
    // The load is timed, as the store is, without freeing the song after it.
    for (auto _ : state) {
        auto song = std::make_unique<CMidiFile>();
        ArchiveReader in(bytes);
        Archive ar(in);
        song->Serialize(ar);
        benchmark::DoNotOptimize(song->GetNoteList(0)->GetCount());
        state.PauseTiming();
        song.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_LoadOrdered(benchmark::State& state) { Load(state, false); }
void BM_LoadSawTooth(benchmark::State& state) { Load(state, true); }

void BM_Store(benchmark::State& state) {
    const std::vector<uint8_t> bytes = MakeSong(static_cast<int>(state.range(0)), false);
    CMidiFile song;
    ArchiveReader in(bytes);
    Archive load(in);
    song.Serialize(load);
    for (auto _ : state) {
        ArchiveWriter out;
        Archive ar(out);
        song.Serialize(ar);
        benchmark::DoNotOptimize(out.GetSize());
    }
}

}  // namespace

BENCHMARK(BM_LoadOrdered)->Arg(20000);
BENCHMARK(BM_LoadSawTooth)->Arg(20000);
BENCHMARK(BM_Store)->Arg(20000);
