// The ALSA sequencer backend: one client for the process, one port and one
// queue per opened output device, input by subscription. A buffer's events are
// scheduled on the queue at their ticks, followed by an event to our own echo
// port at the buffer's last tick; its arrival gives the buffer back.
#pragma once

#include "platform/midi/midistream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qk::midi {

// Keeps ALSA's own complaints (no card, no sequencer) off stderr; callers
// report failures themselves.
void QuietAlsaErrors();

// Writing the client's buffered events to the sequencer, with a bound. `drain`
// makes one attempt (0 when everything went, the number of events still
// buffered, or a negative error; -EAGAIN while the sequencer has no room);
// `waitForRoom(ms)` waits at most that long for room (a poll for output on
// the sequencer); `nowMs` is a steady clock. A sequencer that stays full for
// `boundMs` gives kFull: the port reports the failure instead of holding its
// caller, and the locks the caller holds, for ever.
enum class DrainResult { kDone, kFull, kError };
struct DrainHooks {
    std::function<int()> drain;
    std::function<void(int ms)> waitForRoom;
    std::function<int64_t()> nowMs;
};
inline constexpr int kDrainBoundMs = 250;
DrainResult DrainWithBound(const DrainHooks& hooks, int boundMs = kDrainBoundMs);

struct AlsaPortAddress {
    int client = 0;
    int port = 0;
    std::string name;
};

class AlsaSequencer {
public:
    // The process's client; null when the sequencer cannot be opened (no
    // /dev/snd/seq). Opened on first use.
    static AlsaSequencer* Get();

    std::vector<AlsaPortAddress> Outputs();
    std::vector<AlsaPortAddress> Inputs();

    std::unique_ptr<OutputStream> OpenOutput(const AlsaPortAddress& to, Dispatcher& dispatcher, BufferDone done,
                                             std::string* error);
    std::unique_ptr<InputPort> OpenInput(const AlsaPortAddress& from, InputCallback callback, std::string* error);

    struct Impl;

private:
    AlsaSequencer() = default;
    Impl* impl_ = nullptr;
};

}  // namespace qk::midi
