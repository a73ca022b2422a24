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

// Where the keyboard focus is when a transport key goes down.
enum class KeyFocus {
    kOutsideFrame,  // not in the active view's child frame
    kFrame,         // in the child frame (the view or its other windows)
    kTextEntry,     // in a text entry inside the child frame (text field, combo box)
};
// Whether Space and Enter drive the transport: only when the active view takes
// them and the focus is in its frame, but not in a text entry, where they type.
bool TransportKeysLive(bool viewAccepts, KeyFocus focus);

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
