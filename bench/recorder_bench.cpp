// The recorder's two costs: the way of one input message to the output port
// (on the input thread, under the recorder's lock) and the merge of a take at
// stop (on the user-interface thread).
#include "platform/midi/midicapture.h"
#include "model/midifile.h"
#include "engine/core/midioutport.h"
#include "engine/core/midirecorder.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace qk::midi;

class Host : public IMidiInRecorderHost, public IMidiPortHost {
public:
    CMidiOutPort* GetRoutedPort(int) override { return port; }
    void RaiseChannelLevel(int, int) override {}
    void ShowMessage(const qk::Message&) override {}
    void BufferPump(CMidiOutPort&) override {}
    void OutputStarted() override {}
    void ClearChannelLevels() override {}
    CMidiOutPort* port = nullptr;
};

struct Rig {
    Rig() {
        out = &system.AddOutput("out");
        input = &system.AddInput("in");
        port = std::make_unique<CMidiOutPort>(0, &host);
        port->Open(true);
        host.port = port.get();
        recorder = std::make_unique<CMidiInRecorder>(&host);
        recorder->SetDevice(0);
        recorder->Open(true);
        recorder->SetRecordTrack(0);
    }
    void StartTake() {
        recorder->Arm(true);
        recorder->OutputStarted();
    }
    TestMidiSystem system;
    ScopedMidiSystem scoped{system};
    CaptureDevice* out = nullptr;
    FakeInputDevice* input = nullptr;
    Host host;
    std::unique_ptr<CMidiOutPort> port;
    std::unique_ptr<CMidiInRecorder> recorder;
};

void BM_PassThrough(benchmark::State& state) {
    Rig rig;
    rig.StartTake();
    uint32_t ms = 0;
    for (auto _ : state) {
        rig.input->Deliver(0x90 | 60 << 8 | 100 << 16, ms);
        rig.input->Deliver(0x80 | 60 << 8, ms);
        if (++ms % 2000 == 0) {  // keep the capture and the store small
            rig.out->Clear();
            CMidiFile song;
            rig.recorder->Stop(song, RecordStop{0, 0, {}});
            rig.StartTake();
        }
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_PassThrough);

// A take of 5000 messages (2500 notes in sixteenths) over a song whose track
// holds as many notes in the same place.
void BM_MergeFullBlock(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        state.PauseTiming();
        CMidiFile song;
        for (int i = 0; i < 2500; ++i) {
            auto n = CNoteData::FromMidiKey(48 + i % 24, 90, 30);
            n->SetTick(i * 30);
            song.GetNoteList(1)->InsertNote(n);
        }
        rig.StartTake();
        for (uint32_t i = 0; i < 2500; ++i) {
            const uint32_t key = 48 + i % 24;
            rig.input->Deliver(0x90 | key << 8 | 100u << 16, i * 125);
            rig.input->Deliver(0x80 | key << 8, i * 125 + 100);
        }
        rig.out->Clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(rig.recorder->Stop(song, RecordStop{75000, 0, {}}));
    }
}
BENCHMARK(BM_MergeFullBlock)->Unit(benchmark::kMillisecond);

}  // namespace
