// Onset error of the real-time stream scheduler (delivery time against the
// intended time of each message, median and 99th percentile in microseconds)
// and render speed of the built-in synthesizer as a multiple of real time.
#include "platform/midi/midicapture.h"
#include "platform/midi/midisynth.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <future>
#include <vector>

using namespace qk::midi;

namespace {

struct Buffer {
    std::vector<uint8_t> mem;
    StreamHeader h;
    explicit Buffer(size_t bytes) : mem(bytes) {
        h.data = mem.data();
        h.bufferLength = static_cast<uint32_t>(mem.size());
    }
    void Short(uint32_t delta, uint32_t msg) {
        h.bytesRecorded += static_cast<uint32_t>(PutShort(mem.data() + h.bytesRecorded, delta, msg));
    }
};

// Plays `count` notes `spacingTicks` apart (480 ticks per quarter at 120 BPM:
// about 1 ms a tick) on the real-time clock and measures when each arrives.
void BM_RealTimeOnsetError(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int spacing = static_cast<int>(state.range(1));
    std::vector<double> errorsUs;
    for (auto _ : state) {
        CaptureDevice device("bench", ClockMode::kRealTime);
        std::promise<void> back;
        auto stream = device.Open(EngineThread(), [&](StreamHeader*) { back.set_value(); });
        stream->SetTimeDivision(480);
        Buffer b(static_cast<size_t>(count) * kRecordSize);
        for (int i = 0; i < count; ++i) b.Short(i == 0 ? 10 : static_cast<uint32_t>(spacing), 0x400090 | (60 + i % 24) << 8);
        stream->Out(&b.h);
        stream->Restart();
        back.get_future().wait();
        for (const auto& e : device.Events()) errorsUs.push_back(static_cast<double>(e.atNs - e.dueNs) / 1000.0);
        stream.reset();
    }
    EngineThread().Flush();
    std::sort(errorsUs.begin(), errorsUs.end());
    auto pct = [&](double p) {
        if (errorsUs.empty()) return 0.0;
        return errorsUs[std::min(errorsUs.size() - 1, static_cast<size_t>(p * static_cast<double>(errorsUs.size())))];
    };
    state.counters["onset_p50_us"] = pct(0.50);
    state.counters["onset_p99_us"] = pct(0.99);
    state.counters["onset_max_us"] = errorsUs.empty() ? 0.0 : errorsUs.back();
    state.counters["messages"] = static_cast<double>(errorsUs.size());
}
BENCHMARK(BM_RealTimeOnsetError)->Args({500, 2})->Unit(benchmark::kMillisecond)->UseRealTime();

SynthDevice* OfflineSynth() {
    static SynthDevice* synth = [] {
        SynthOptions o;
        o.realTime = false;
        return SynthDevice::Create(o).release();
    }();
    return synth;
}

// Renders one second of a busy passage (chords of 8 notes changing every
// quarter note on 4 channels) and reports how many seconds of audio one
// second of work renders.
void BM_SynthRender(benchmark::State& state) {
    SynthDevice* synth = OfflineSynth();
    if (!synth) {
        state.SkipWithError("no General MIDI soundfont installed");
        return;
    }
    const int frames = static_cast<int>(synth->SampleRate());
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    int64_t rendered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto stream = synth->Open(InlineDispatcher(), nullptr);
        stream->SetTimeDivision(96);
        Buffer b(64 * 1024);
        for (int beat = 0; beat < 2; ++beat) {
            for (int ch = 0; ch < 4; ++ch) {
                b.Short(0, static_cast<uint32_t>(0xC0 | ch) | static_cast<uint32_t>(ch * 8) << 8);
                for (int n = 0; n < 8; ++n)
                    b.Short(0, static_cast<uint32_t>(0x90 | ch) | static_cast<uint32_t>(48 + ch * 5 + n * 3) << 8 | 90u << 16);
            }
            b.Short(96, 0x0000B0 | 123 << 8);
        }
        stream->Out(&b.h);
        stream->Restart();
        state.ResumeTiming();
        synth->Render(left.data(), right.data(), frames);
        rendered += frames;
        state.PauseTiming();
        stream->Reset();
        stream.reset();
        state.ResumeTiming();
    }
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(rendered) / synth->SampleRate(),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SynthRender)->Unit(benchmark::kMillisecond);

}  // namespace
