/*
 * Turns Space and Enter presses into posted commands, once per press. KeyDown sets a key's held
 * flag when it posts, so repeats while the flag is set return an empty action and pass on; KeyUp
 * clears the flag.
 */
#include "viewframe/core/transportkeys.h"

#include "viewframe/core/doccommandids.h"

namespace qk {

bool TransportKeysLive(bool viewAccepts, KeyFocus focus) { return viewAccepts && focus == KeyFocus::kFrame; }

TransportKeyAction TransportKeyState::KeyDown(TransportKey key, bool live, bool busy) {
    TransportKeyAction action;
    if (!live) return action;
    if (key == TransportKey::kSpace && !spaceHeld_) {
        action.post = {ID_PLAY_PLAY};
        action.swallow = true;
        spaceHeld_ = true;
    } else if (key == TransportKey::kEnter && !enterHeld_ && !busy) {
        action.post = {ID_PLAY_RECORD, ID_PLAY_PLAY};
        action.swallow = true;
        enterHeld_ = true;
    }
    return action;
}

TransportKeyAction TransportKeyState::KeyUp(TransportKey key) {
    if (key == TransportKey::kSpace) spaceHeld_ = false;
    if (key == TransportKey::kEnter) enterHeld_ = false;
    return {};
}

}  // namespace qk
