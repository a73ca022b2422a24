// Laying out and drawing a melody of n measures in numbered and in staff
// notation: the view scrolls through the whole song, one paint per screen of
// measures, onto a recording canvas. The cost must grow linearly with n.
#include <benchmark/benchmark.h>

#include <memory>

#include "model/midifile.h"
#include "model/notes.h"
#include "notation-engine/lyriclayout.h"
#include "notation-engine/measurewindow.h"
#include "notation-engine/numberedengine.h"
#include "notation-engine/staffengine.h"
#include "platform/canvas/recordingcanvas.h"

namespace {

// Eighths, sixteenths, a dotted quarter, a triplet and a tied half per
// measure pair, in D major, with a lyric syllable per note.
std::unique_ptr<CMidiFile> Melody(int measures) {
    auto song = std::make_unique<CMidiFile>();
    song->GetMeasures()->SetKeySignature(0, 2);
    song->GetMeasures()->SetMeasureCount(uint32_t(measures));
    CNoteList* list = song->GetNoteList(1);
    auto note = [&](int32_t t, int key, uint32_t len, uint8_t flags = 0) {
        auto n = std::make_unique<CNoteData>(uint8_t(key), 100, len, 0);
        n->SetTick(t);
        n->flags = flags;
        if (flags != 0)
            list->InsertNote(n, true);
        else
            list->InsertNewNote(std::move(n));
    };
    std::string lyric;
    for (int m = 0; m < measures; ++m) {
        const int32_t t = m * 480;
        if (m % 2 == 0) {
            note(t, 60, 60);
            note(t + 60, 62, 60);
            note(t + 120, 64, 30);
            note(t + 150, 65, 30);
            note(t + 180, 67, 60);
            note(t + 240, 69, 180);
            note(t + 420, 71, 60);
        } else {
            note(t, 72, 40, CNoteData::kGroupKind1);
            note(t + 40, 71, 40, CNoteData::kGroupKind1);
            note(t + 80, 69, 40, CNoteData::kGroupKind1);
            note(t + 120, 67, 120);
            note(t + 240, 62, 360);   // tied into the next measure
        }
        lyric += "la la la ";
    }
    song->SetLyric(1, lyric);
    return song;
}

template <class Engine>
void PaintAll(benchmark::State& state, int keyMode) {
    const int measures = int(state.range(0));
    std::unique_ptr<CMidiFile> song = Melody(measures);
    CMeasureWindow window(song.get(), 96);
    Engine engine;
    engine.Init(song.get(), &window, false);
    engine.SetTopY(80);
    CLyricLayout lyrics;
    lyrics.Attach(song.get(), &window, &engine);
    qk::RecordingCanvas dc(qk::DeviceInfo{96, 96, 1400, 400, false});
    int64_t paints = 0;
    for (auto _ : state) {
        for (int first = 0; first < measures;) {
            window.SetFirstVisibleMeasure(first);
            window.LayoutInWindow(0, 1400, keyMode);
            engine.PrepareLayout(dc, 1, 0);
            if (state.range(1)) lyrics.Layout(dc, 1, 200);
            benchmark::DoNotOptimize(dc.Ops().size());
            dc.Clear();
            first += std::max(1, window.GetVisibleCount());
            ++paints;
        }
    }
    state.SetComplexityN(measures);
    state.counters["paints"] = benchmark::Counter(double(paints), benchmark::Counter::kAvgIterations);
}

void BM_NumberedMelody(benchmark::State& state) { PaintAll<CNumberedEngine>(state, CMeasureWindow::kKeyNumbered); }
void BM_StaffMelody(benchmark::State& state) { PaintAll<CStaffEngine>(state, CMeasureWindow::kKeyStaff); }

}  // namespace

BENCHMARK(BM_NumberedMelody)->ArgsProduct({{125, 250, 500, 1000}, {0, 1}})->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StaffMelody)->ArgsProduct({{125, 250, 500, 1000}, {0, 1}})->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
