// The piano roll's note pane at its default size over a song of n measures
// and 16 tracks of notes: one full repaint (grid, notes, keyboard) into a
// back buffer, and one scroll step (the next measure first, repainted). Both
// must stay well under 16 ms and cost what the pane shows, not what the song
// holds (1000 against 16000 measures).
#include <benchmark/benchmark.h>

#include <memory>

#include "model/measure.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "notation-engine/measurewindow.h"
#include "pianoroll/core/pianoroll.h"
#include "platform/canvas/bitmap.h"
#include "platform/canvas/cairocanvas.h"
#include "platform/canvas/lsan_suppressions.h"

namespace {

class NullSite : public qk::IViewSite {
public:
    bool CommitEdit(std::unique_ptr<qk::DocEdit>, const qk::DocChangeHint&) override { return true; }
};

// Eight eighths a measure on every track, around the keys the pane shows.
std::unique_ptr<CMidiFile> Song(int measures) {
    auto song = std::make_unique<CMidiFile>();
    song->GetMeasures()->SetMeasureCount(static_cast<uint32_t>(measures));
    song->SetTrackCount(17);
    for (int track = 1; track <= 16; ++track) {
        CNoteList* list = song->GetNoteList(track);
        for (int m = 0; m < measures; ++m)
            for (int i = 0; i < 8; ++i) {
                auto n = CNoteData::FromMidiKey(40 + (m + i * 3 + track) % 30, 100, 60);
                n->SetTick(m * 480 + i * 60);
                list->InsertByTick(std::move(n));
            }
    }
    return song;
}

constexpr int kWidth = 800, kHeight = 400;  // the note pane of a default frame

void Repaint(benchmark::State& state, bool scroll) {
    const int measures = static_cast<int>(state.range(0));
    std::unique_ptr<CMidiFile> song = Song(measures);
    CMeasureWindow window(song.get(), 96);
    NullSite site;
    qk::piano::PianoRollController pane(song.get(), &window, site);
    pane.SetClientSize(kWidth, kHeight);
    qk::Bitmap buffer(kWidth, kHeight);
    std::unique_ptr<qk::CairoCanvas> dc = qk::CairoCanvas::ForBitmap(buffer);
    // In the middle of the song.
    const int middle = measures / 2;
    window.SetFirstVisibleMeasure(middle);
    int step = 0;
    for (auto _ : state) {
        if (scroll)
            window.SetFirstVisibleMeasure(middle + (step++ % 64));
        pane.Paint(*dc);
        dc->Flush();
        benchmark::DoNotOptimize(pane.GetHitAreas().size());
    }
}

void BM_PianoRollRedraw(benchmark::State& state) { Repaint(state, false); }
void BM_PianoRollScrollStep(benchmark::State& state) { Repaint(state, true); }

}  // namespace

BENCHMARK(BM_PianoRollRedraw)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PianoRollScrollStep)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);
