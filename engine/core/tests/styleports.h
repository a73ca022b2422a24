// The style players in front of a real output port on a capture device: a
// small stand-in for the sequencer that steps song ticks, stamps the port's
// queue tick and keeps the stream's buffers coming back.
#pragma once

#include "platform/midi/midicapture.h"
#include "engine/core/midioutport.h"
#include "engine/core/styleplayer.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace stylefix {

// Forwards to another output and keeps what the players sent, as sent.
class TeeOutput : public IStyleOutput {
public:
    explicit TeeOutput(IStyleOutput& next) : next_(next) {}
    void Send(uint8_t status, uint8_t data1, uint8_t data2) override {
        balance.Update(status, data1, data2);
        ++messages;
        next_.Send(status, data1, data2);
    }
    void SendSysEx(const uint8_t* bytes, size_t length) override { next_.SendSysEx(bytes, length); }
    void SetLead(int perMille) override { next_.SetLead(perMille); }

    NoteBalance balance;
    long messages = 0;

private:
    IStyleOutput& next_;
};

class PortRun : public IMidiPortHost, public IMidiPortPlayData {
public:
    // `streamTpq` 0: the port does not stream and sends everything at once.
    explicit PortRun(int streamTpq) {
        device = &system.AddOutput("capture");
        port = std::make_unique<CMidiOutPort>(-1, this);
        port->SetPlayData(this);
        opened = port->Open(true);
        device->Take();  // XG System On
        if (streamTpq > 0) streaming = port->StartStream(streamTpq);
        output.SetPorts({port.get()});
        players.SetOutput(&tee);
    }
    ~PortRun() override { port->Open(false); }

    void BufferPump(CMidiOutPort&) override {}
    void OutputStarted() override {}
    void ClearChannelLevels() override {}
    void ShowMessage(const qk::Message& message) override { messages.emplace_back(message.English()); }
    int32_t GetQueueTick() const override { return tick.load(); }

    // One song tick, as the sequencer does it: the changes due at the tick are
    // applied by the caller first, then the players step over the tick. Every
    // quarter the open buffer goes out and the device plays up to the tick.
    void StepTick() {
        players.StepSongTicks(1);
        const int32_t t = tick.load();
        if (streaming && t % 24 == 23) {
            port->Pad(t);
            device->AdvanceToTick(t);
        }
        tick = t + 1;
    }
    void Finish() {
        players.StopNotes();
        if (streaming) {
            port->Pad(tick.load());
            device->Drain();
        }
    }

    static std::filesystem::path BuiltInStyles() { return std::filesystem::path(QK_APP_DIR) / "StyleRes.dat"; }

    qk::midi::TestMidiSystem system;
    qk::midi::ScopedMidiSystem scoped{system};
    qk::midi::CaptureDevice* device = nullptr;
    std::unique_ptr<CMidiOutPort> port;
    CStylePortOutput output;
    TeeOutput tee{output};
    CStylePlayers players;
    std::atomic<int32_t> tick{0};
    bool opened = false;
    bool streaming = false;
    std::vector<std::string> messages;
};

}  // namespace stylefix
