// The melody view's paint and scroll step over songs of 1000, 4000 and 16000
// measures at one window size, far into the song: the cost must follow the
// measures shown, not the song's length.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "model/measure.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "notation-view/core/numberedview.h"
#include "platform/canvas/recordingcanvas.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"

namespace {

struct ViewSong {
    // With lyrics: two verses, a syllable a note.
    explicit ViewSong(int measures, bool lyrics = false) : doc(&engine) {
        doc.NewDocument();
        CMidiFile& song = *doc.GetSong();
        song.GetMeasures()->SetMeasureCount(static_cast<uint32_t>(measures));
        CNoteList* list = song.GetNoteList(1);
        for (int m = 0; m < measures; ++m)
            for (int i = 0; i < 4; ++i) {
                auto n = CNoteData::FromMidiKey(60 + (m + i) % 12, 100, 120);
                n->SetTick(m * 480 + i * 120);
                list->InsertByTick(std::move(n));
            }
        if (lyrics) {
            std::string verse;
            for (int i = 0; i < measures * 4; ++i) verse += i % 2 ? "la " : "li ";
            song.SetLyric(1, verse + "\r\n" + verse);
        }
        view = std::make_unique<qk::gallidor::CNumberedViewLogic>(doc, nullptr);
        view->SetClientSize(1600, 400);
        view->SetFirstMeasure(measures - 50);
    }
    qk::test::FakeEngine engine;
    qk::CQkDocumentData doc;
    std::unique_ptr<qk::gallidor::CNumberedViewLogic> view;
};

void BM_MelodyViewPaint(benchmark::State& state) {
    ViewSong s(static_cast<int>(state.range(0)));
    s.view->SetNotation(state.range(1) ? qk::gallidor::CNumberedViewLogic::Notation::kStaff
                                       : qk::gallidor::CNumberedViewLogic::Notation::kNumbered);
    qk::RecordingCanvas rec;
    for (auto _ : state) {
        rec.Clear();
        s.view->Paint(rec);
        benchmark::DoNotOptimize(rec.Ops().size());
    }
}

// The last screen of a song with lyrics: the syllables are found from a
// place near the screen, not counted from the song's first note.
void BM_MelodyViewPaintLyrics(benchmark::State& state) {
    ViewSong s(static_cast<int>(state.range(0)), true);
    qk::RecordingCanvas rec;
    for (auto _ : state) {
        rec.Clear();
        s.view->Paint(rec);
        benchmark::DoNotOptimize(rec.Ops().size());
    }
}

void BM_MelodyViewScrollStep(benchmark::State& state) {
    const int measures = static_cast<int>(state.range(0));
    ViewSong s(measures);
    qk::RecordingCanvas rec;
    int first = measures - 50;
    for (auto _ : state) {
        first = first + 1 < measures - 10 ? first + 1 : measures - 50;
        s.view->SetFirstMeasure(first);
        rec.Clear();
        s.view->Paint(rec);
        benchmark::DoNotOptimize(rec.Ops().size());
    }
}

}  // namespace

BENCHMARK(BM_MelodyViewPaint)->ArgsProduct({{1000, 4000, 16000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MelodyViewPaintLyrics)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MelodyViewScrollStep)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
