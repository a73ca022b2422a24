// Opening and saving a song document: the sample song a new user first sees,
// and a large song (four tracks of 5000 notes, lyrics and symbols). Opening
// is part of the time from start-up to the first paint.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "model/midifile.h"
#include "model/symbols.h"
#include "viewframe/core/docdata.h"

namespace {

namespace fs = std::filesystem;

qk::DocumentEnvironment Env() {
    qk::DocumentEnvironment env;
    env.userName = "bench";
    env.punctuation = ",.;";
    return env;
}

fs::path LargeSong() {
    // The process id in the name keeps runs started at the same time from sharing a file. Callers
    // remove it when done.
    const fs::path path = fs::temp_directory_path() / ("qk_document_bench_" + std::to_string(::getpid()) + ".qkn");
    qk::CQkDocumentData doc(nullptr, Env());
    doc.NewDocument();
    CMidiFile& song = *doc.GetSong();
    // Only tracks 1 to 4 get notes; track 0 is left empty.
    song.SetTrackCount(5);
    std::string lyric;
    for (int t = 1; t < 5; ++t) {
        for (int i = 0; i < 5000; ++i) {
            // Notes sit 60 ticks apart, 300000 ticks per track. Every 16th note adds a 240-tick
            // symbol, which makes 313 per track.
            auto note = std::make_unique<CNoteData>(60 + i % 12, 100, 60, 0);
            note->SetTick(i * 60);
            song.GetNoteList(t)->InsertNewNote(std::move(note));
            if (i % 16 == 0) {
                auto symbol = std::make_unique<CSymbolData>();
                symbol->startTick = i * 60;
                symbol->endTick = i * 60 + 240;
                symbol->type = 2;
                song.GetSymbolList(t)->AddTail(std::move(symbol));
            }
        }
    }
    // The lyric is 5000 syllables of "la ", 15000 characters, set on track 1.
    for (int i = 0; i < 5000; ++i) lyric += "la ";
    song.SetLyric(1, lyric);
    // The measure count is brought up to date after all the inserts and before the save, so the
    // saved song covers every note.
    song.UpdateMeasureCount();
    doc.SaveFile(path.string());
    return path;
}

void BM_OpenWelcome(benchmark::State& state) {
    const std::string path = std::string(QK_APP_DIR) + "/Samples/Welcome.qkn";
    qk::CQkDocumentData doc(nullptr, Env());
    // The same document is reloaded each iteration, so every load replaces the previous content.
    // Construction is not timed.
    for (auto _ : state) doc.LoadFile(path);
}
BENCHMARK(BM_OpenWelcome)->Unit(benchmark::kMicrosecond);

void BM_OpenLargeSong(benchmark::State& state) {
    const fs::path path = LargeSong();
    qk::CQkDocumentData doc(nullptr, Env());
    for (auto _ : state) doc.LoadFile(path.string());
    // The temporary file is removed after the timed loop.
    fs::remove(path);
}
BENCHMARK(BM_OpenLargeSong)->Unit(benchmark::kMillisecond);

void BM_SaveLargeSong(benchmark::State& state) {
    const fs::path path = LargeSong();
    qk::CQkDocumentData doc(nullptr, Env());
    doc.LoadFile(path.string());
    // Each iteration overwrites the same file that was loaded before the loop.
    for (auto _ : state) doc.SaveFile(path.string());
    fs::remove(path);
}
BENCHMARK(BM_SaveLargeSong)->Unit(benchmark::kMillisecond);

}  // namespace
