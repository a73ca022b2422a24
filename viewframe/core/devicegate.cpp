/*
 * Forwards every engine call to the inner engine, with two exceptions while the gate is closed.
 * System messages are held back, and play start, MIDI export and the system-message dialog wait
 * for the devices first. While closed, SendSysxData keeps a copy of only the latest messages and
 * division; Open sends that copy once, and from then on SendSysxData passes straight through.
 * Ready runs the wait function and then Open, so the gate opens on the worker's own Open or on the
 * first call that has to wait.
 */
#include "viewframe/core/devicegate.h"

#include <utility>

namespace qk {

DeviceGateEngine::DeviceGateEngine(IDocEngine& inner, std::function<void()> waitForDevices)
    : inner_(inner), wait_(std::move(waitForDevices)) {}

void DeviceGateEngine::Open() {
    if (open_) return;
    open_ = true;
    // kept_ tells "nothing was sent while closed" apart from "the latest call sent no messages";
    // the second case is replayed with a null pointer.
    if (kept_) {
        kept_ = false;
        inner_.SendSysxData(messages_ ? &*messages_ : nullptr, division_);
        messages_.reset();
    }
}

void DeviceGateEngine::Ready() {
    if (open_) return;
    if (wait_) wait_();
    Open();
}

CPlayData* DeviceGateEngine::CreatePlayData(CMidiFile* song) { return inner_.CreatePlayData(song); }

void DeviceGateEngine::ReleasePlayData(CPlayData* play) { inner_.ReleasePlayData(play); }

int DeviceGateEngine::PlayDataPlay(CPlayData* play, int start) {
    // Only a start waits for the devices; a stop (start 0) goes straight to the inner engine.
    if (start) Ready();
    return inner_.PlayDataPlay(play, start);
}

void DeviceGateEngine::SendSysxData(const CSystemMsgData* messages, uint32_t division) {
    if (open_) {
        inner_.SendSysxData(messages, division);
        return;
    }
    kept_ = true;
    division_ = division;
    if (messages)
        messages_ = *messages;
    else
        messages_.reset();
}

int DeviceGateEngine::GetCurrentInfo(CPlayData* play, PlayCurrentInfo* info) {
    return inner_.GetCurrentInfo(play, info);
}

int DeviceGateEngine::SetCurrentInfo(CPlayData* play, PlayCurrentInfo* info) {
    return inner_.SetCurrentInfo(play, info);
}

int DeviceGateEngine::SaveAsMidi(CPlayData* play, const std::string& path) {
    // The accompaniment comes from the styles, which load with the devices.
    Ready();
    return inner_.SaveAsMidi(play, path);
}

int DeviceGateEngine::EditSystemMessages(CSystemMsgData* messages) {
    Ready();
    return inner_.EditSystemMessages(messages);
}

}  // namespace qk
