// Stepping the style players: the built-in styles through a progression of 512
// bars (a chord every two beats, of every type and root, a new section every
// eight bars, minor chords a quarter of the time), one song tick at a time at
// 120 ticks per quarter, as the sequencer does. The output counts messages.
#include "engine/core/styleplayer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>

namespace {

class CountingOutput : public IStyleOutput {
public:
    void Send(uint8_t status, uint8_t, uint8_t) override { ++messages; notes += (status & 0xF0) == 0x90; }
    void SendSysEx(const uint8_t*, size_t) override {}
    void SetLead(int) override {}
    int64_t messages = 0;
    int64_t notes = 0;
};

constexpr int kSongTpq = 120;
constexpr int kBars = 512;
constexpr int32_t kBar = 4 * kSongTpq;

class Song : public IStyleSongSource {
public:
    explicit Song(int style) {
        std::mt19937 random(static_cast<uint32_t>(style));
        for (int32_t t = 0; t < kBars * kBar; t += kBar / 2) {
            AccompState s = AccompState::Defaults();
            s[AccompState::kRoot] = static_cast<uint8_t>(random() % 12);
            s[AccompState::kType] = static_cast<uint8_t>(random() % 4 == 0 ? 21 + random() % 11 : random() % 21);
            s[AccompState::kSection] = static_cast<uint8_t>((t / (8 * kBar)) % 10);
            s[AccompState::kStyle] = static_cast<uint8_t>(style);
            changes[t] = s;
        }
    }
    int SongTicksPerQuarter() const override { return kSongTpq; }
    int MeasureAt(int32_t tick) const override { return tick / kBar; }
    int32_t MeasureStartTick(int measure) const override { return measure * kBar; }
    void MeasureMeter(int, int& beats, int& unit) const override { beats = 4; unit = 4; }
    AccompState StateAt(int32_t tick) const override {
        auto it = changes.upper_bound(tick);
        return it == changes.begin() ? AccompState::Defaults() : std::prev(it)->second;
    }
    std::map<int32_t, AccompState> changes;
};

void BM_StepStylePlayersThroughAProgression(benchmark::State& state) {
    const int style = static_cast<int>(state.range(0));
    CountingOutput out;
    CStylePlayers players(&out);
    qk::Message message;
    if (!players.Load(std::filesystem::path(QK_APP_DIR) / "StyleRes.dat", message) || players.StyleCount() < style) {
        state.SkipWithError(message ? message.English().c_str() : "no built-in styles");
        return;
    }
    state.SetLabel(players.StyleName(style));
    const Song song(style);
    for (auto _ : state) {
        players.ResetAppliedState();
        players.StartAt(song, 0, true, false);
        auto next = song.changes.begin();
        for (int32_t tick = 0; tick < kBars * kBar; ++tick) {
            if (next != song.changes.end() && next->first == tick) {
                if (tick > 0) players.Apply(next->second);
                ++next;
            }
            players.StepSongTicks(1);
        }
        players.StopNotes();
    }
    state.SetItemsProcessed(state.iterations() * kBars * kBar);  // song ticks
    state.counters["notes/run"] = static_cast<double>(out.notes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StepStylePlayersThroughAProgression)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

}  // namespace
