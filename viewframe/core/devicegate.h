// The engine's devices are opened on a worker thread once the program's window
// has painted: opening them loads the built-in synthesizer's soundfont, which
// must not hold up the first paint. Until they are open this engine, in front
// of the real one, keeps the song's system messages for the devices and has
// play, export and the system-message dialog wait for the worker, so nothing
// plays into closed ports and nothing the song sends is lost.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "model/sysmsg.h"
#include "viewframe/core/docengine.h"

namespace qk {

class DeviceGateEngine final : public IDocEngine {
public:
    // `waitForDevices` returns once the devices are open (it starts the
    // opening when it has not started yet).
    DeviceGateEngine(IDocEngine& inner, std::function<void()> waitForDevices);

    // The devices are open: the kept messages go out, and every later call
    // passes straight through. Again is harmless.
    void Open();
    bool IsOpen() const { return open_; }

    CPlayData* CreatePlayData(CMidiFile* song) override;
    void ReleasePlayData(CPlayData* play) override;
    int PlayDataPlay(CPlayData* play, int start) override;
    void SendSysxData(const CSystemMsgData* messages, uint32_t division) override;
    int GetCurrentInfo(CPlayData* play, PlayCurrentInfo* info) override;
    int SetCurrentInfo(CPlayData* play, PlayCurrentInfo* info) override;
    int SaveAsMidi(CPlayData* play, const std::string& path) override;
    int EditSystemMessages(CSystemMsgData* messages) override;

private:
    // Waits for the devices and opens the gate.
    void Ready();

    IDocEngine& inner_;
    std::function<void()> wait_;
    bool open_ = false;
    // The latest SendSysxData while closed: only the latest counts, as each
    // call resets every port before it sends.
    bool kept_ = false;
    std::optional<CSystemMsgData> messages_;
    uint32_t division_ = 0;
};

}  // namespace qk
