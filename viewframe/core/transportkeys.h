// Space and Enter as transport keys in a MIDI child frame: Space starts
// playback, Enter starts recording, each once per press (auto-repeat passes
// on untouched).
#pragma once

#include <vector>

namespace qk {

enum class TransportKey { kSpace, kEnter, kOther };

struct TransportKeyAction {
    bool swallow = false;   // the key goes no further
    std::vector<int> post;  // commands to post to the parent frame, in order
    bool operator==(const TransportKeyAction&) const = default;
};

class TransportKeyState {
public:
    // A key went down. `live`: the frame's active view accepts transport
    // keys; `busy`: the frame's document plays or records.
    TransportKeyAction KeyDown(TransportKey key, bool live, bool busy);
    // A key went up: clears the key's held flag (whatever the view); the key passes on.
    TransportKeyAction KeyUp(TransportKey key);

    bool SpaceHeld() const { return spaceHeld_; }
    bool EnterHeld() const { return enterHeld_; }

private:
    bool spaceHeld_ = false;
    bool enterHeld_ = false;
};

}  // namespace qk
