// The notes frame's private note clipboard: copy and cut of the notes in the
// measure window's selection, and paste at its paste point. A paste first
// runs dry over the stored notes; when some of them can't be placed, the user
// is asked whether to go on, and a "no" leaves the song exactly as it was.
// Cut and paste are one step of the document's history each.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "notation-view/core/baredit.h"

class CMeasureWindow;
class CMidiFile;

namespace qk::gallidor {

class NoteClipboard {
public:
    enum class Paste {
        kPasted,     // notes went in
        kNothing,    // no clipboard, no paste point, or no note could be placed
        kDeclined,   // some notes can't be placed and the user said no
    };

    // Replaces the clipboard with the selection's notes of the track's first
    // note list (cut also deletes them). A copy that writes no note leaves no
    // clipboard. True when notes were copied.
    bool Copy(CMeasureWindow& window, CMidiFile& song, int track, bool cut, const CommitFn& commit);
    bool HasNotes() const { return !bytes_.empty(); }
    void Clear() { bytes_.clear(); }
    // askContinue is asked only when the dry run finds a note that can't be
    // placed; false declines the paste.
    Paste PasteAt(CMeasureWindow& window, CMidiFile& song, int track, const std::function<bool()>& askContinue,
                  const CommitFn& commit);

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace qk::gallidor
