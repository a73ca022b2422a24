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
class CNoteList;

namespace qk::gallidor {

class NoteClipboard {
public:
    enum class Paste {
        kPasted,     // notes went in
        kNothing,    // no clipboard, no paste point, or no note could be placed
        kDeclined,   // some notes can't be placed and the user said no
    };

    // Replaces the clipboard with the selection's notes of a voice (a note
    // list of the track's chain, 0 the first) (cut also deletes them). A copy
    // that writes no note leaves no clipboard. True when notes were copied.
    bool Copy(CMeasureWindow& window, CMidiFile& song, int track, int voice, bool cut, const CommitFn& commit);
    bool HasNotes() const { return !bytes_.empty(); }
    void Clear() { bytes_.clear(); }
    // Into a voice of the track. askContinue is asked only when the dry run
    // finds a note that can't be placed; false declines the paste.
    Paste PasteAt(CMeasureWindow& window, CMidiFile& song, int track, int voice,
                  const std::function<bool()>& askContinue, const CommitFn& commit);
    // The voice's list of the track (null when the track has no such voice).
    static CNoteList* VoiceList(CMidiFile& song, int track, int voice);

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace qk::gallidor
