// Edits a view holds back until the input that made them is done (the lyric
// editor takes a change once its key has been handled, since one key may
// change the text twice). Whatever reads the whole song (saving, closing)
// commits them first, so a save that comes right behind the typing (Ctrl+S
// queued after the keys) holds all that was typed.
// User-interface thread only.
#pragma once

#include <functional>

namespace qk {

class PendingEdits {
public:
    // `owner` holds an edit back; `commit` takes it (once). Replaces an
    // earlier one of the same owner.
    static void Hold(const void* owner, std::function<void()> commit);
    // The owner took its edit itself, or is going away.
    static void Release(const void* owner);
    // Takes every held edit now, in the order they were held.
    static void CommitAll();
};

}  // namespace qk
