// Tick <-> measure conversions on a long song: the layout passes convert once per
// note, so a conversion must not cost time in proportion to the song's length.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "model/measure.h"

namespace {

constexpr int kMeasures = 2000;
constexpr int kMeterChanges = 200;

CMeasurePtrArray LongSong() {
    CMeasurePtrArray a(480);
    a.SetMeasureCount(kMeasures);
    std::mt19937 rng(1);
    const int units[] = {2, 4, 8, 16};
    for (int i = 1; i <= kMeterChanges; ++i) {
        a.SetTimeSignature(i * (kMeasures / kMeterChanges) - static_cast<int>(rng() % 5), 1 + static_cast<int>(rng() % 9),
                           units[rng() % 4]);
    }
    return a;
}

std::vector<int32_t> NoteTicks(const CMeasurePtrArray& a, int count) {
    std::mt19937 rng(2);
    const int32_t end = a.GetMeasureStartTick(kMeasures);
    std::vector<int32_t> ticks(static_cast<size_t>(count));
    for (auto& t : ticks) t = static_cast<int32_t>(rng() % static_cast<uint32_t>(end));
    return ticks;
}

void BM_TickToMeasure(benchmark::State& state) {
    const CMeasurePtrArray a = LongSong();
    const std::vector<int32_t> ticks = NoteTicks(a, 4096);
    size_t i = 0;
    for (auto _ : state) {
        int m = 0, b = 0, t = 0;
        a.TickToMeasure(ticks[i++ & 4095], m, b, t);
        benchmark::DoNotOptimize(m + b + t);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TickToMeasure);

void BM_MeasureToTick(benchmark::State& state) {
    const CMeasurePtrArray a = LongSong();
    std::mt19937 rng(3);
    std::vector<int> measures(4096);
    for (auto& m : measures) m = static_cast<int>(rng() % kMeasures);
    size_t i = 0;
    for (auto _ : state) {
        const int m = measures[i++ & 4095];
        benchmark::DoNotOptimize(a.MeasureToTick(m, 1, 17));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MeasureToTick);

// One layout pass: every note of a song (one note per beat) converted to its
// measure position and back.
void BM_LayoutPassRoundTrip(benchmark::State& state) {
    const CMeasurePtrArray a = LongSong();
    std::vector<int32_t> ticks;
    for (int m = 0; m < kMeasures; ++m) {
        for (int b = 0; b < a.GetBeatsPerMeasure(m); ++b) ticks.push_back(a.MeasureToTick(m, b, 0));
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t tick : ticks) {
            int m = 0, b = 0, t = 0;
            a.TickToMeasure(tick, m, b, t);
            sum += a.MeasureToTick(m, b, t);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ticks.size()));
}
BENCHMARK(BM_LayoutPassRoundTrip);

// Editing a meter rebuilds the conversion table.
void BM_SetTimeSignature(benchmark::State& state) {
    CMeasurePtrArray a = LongSong();
    int beats = 3;
    for (auto _ : state) {
        a.SetTimeSignature(1000, beats, 4);
        beats = beats == 3 ? 5 : 3;
    }
}
BENCHMARK(BM_SetTimeSignature);

}  // namespace
