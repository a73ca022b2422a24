// The printed score on long songs: laying out measures, beat pieces, widened
// beats and every line; counting the pages and drawing every page.
#include <benchmark/benchmark.h>

#include "platform/canvas/recordingcanvas.h"
#include "score/core/scorelayout.h"
#include "score/core/shownote.h"
#include "score/lucimber.h"
#include "score/tests/scoretestsong.h"

namespace {

// Each iteration builds a fresh layout from the same song, so the timed cost covers updating,
// resetting and widening beats and fitting every line.
void BM_ScoreLayout(benchmark::State& state) {
    const int measures = static_cast<int>(state.range(0));
    auto song = scoretest::MakeTwoVoiceSong(measures);
    for (auto _ : state) {
        CScoreLayout layout(song.get());
        layout.Update();
        layout.ResetBeatFactors();
        layout.WidenBeats(1);
        CStaffLineInfo line;
        line.Bind(&layout, 2);
        line.SetUnit(96, 18);
        line.SetKeyHeader(1);
        int lines = 0;
        // Each FitLine call counts as one line and moves `first` on by what it returns, until
        // `first` reaches the song's measure count.
        for (int first = 0; first < layout.GetSongMeasures(); ++lines)
            first += line.FitLine(700, first, 4.0f);
        benchmark::DoNotOptimize(lines);
    }
    // With Complexity() on the registration, the library fits the measured times against this
    // measure count.
    state.SetComplexityN(measures);
}
BENCHMARK(BM_ScoreLayout)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();

// The score is created, loaded and sized before the loop, so only counting pages and drawing them
// is timed.
void BM_ScorePages(benchmark::State& state) {
    const int measures = static_cast<int>(state.range(0));
    auto song = scoretest::MakeTwoVoiceSong(measures);
    qk::RecordingCanvas canvas(qk::DeviceInfo{96, 96, 800, 1100, false});
    CPrintScore score(1, 1);
    score.Create(&canvas);
    score.LoadMidiFile(song.get());
    score.ResetBeatWidth();
    const qk::Rect r{40, 40, 760, 1060};
    score.SetRect(&canvas, &r, &r);
    int pages = 0;
    for (auto _ : state) {
        pages = score.CalculatePages(&canvas);
        for (int p = 0; p < pages; ++p) score.DrawStaff(&canvas, p);
        // Clearing the recording canvas stops recorded drawing from piling up across iterations.
        canvas.Clear();
    }
    // Reports the page count from the last iteration.
    state.counters["pages"] = pages;
    state.SetComplexityN(measures);
}
BENCHMARK(BM_ScorePages)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
