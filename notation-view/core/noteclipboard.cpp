/*
 * Holds copied notes as a byte stream. Copy writes the selection of one voice's note list through
 * a NoteStreamWriter. PasteAt reads the stream back through a NoteStreamReader twice, once dry and
 * once for real. Changes reach the document's history only through the commit callback, each with
 * a hint over the touched tick range.
 */
#include "notation-view/core/noteclipboard.h"

#include "model/midifile.h"
#include "model/notes.h"
#include "notation-engine/measurewindow.h"
#include "notation-engine/notestream.h"

namespace qk::gallidor {

CNoteList* NoteClipboard::VoiceList(CMidiFile& song, int track, int voice) {
    CNoteList* first = song.GetNoteList(track);
    return first != nullptr ? first->GetListAt(voice) : nullptr;
}

bool NoteClipboard::Copy(CMeasureWindow& window, CMidiFile& song, int track, int voice, bool cut,
                         const CommitFn& commit) {
    // Cleared first, so any failed copy leaves the clipboard empty.
    bytes_.clear();
    CNoteList* list = VoiceList(song, track, voice);
    if (list == nullptr || !window.HasSelection()) return false;
    NoteStreamWriter out(bytes_);
    const int written = window.CopySelection(*list, out, cut);
    if (written <= 0) {
        bytes_.clear();
        return false;
    }
    // Only a cut changes the song, so only a cut is committed, over the selection's range.
    if (cut && commit) {
        const int32_t first = window.GetSelectionStart();
        const int32_t last = window.GetSelectionEnd();
        commit(MakeTrackStepEdit(track, first, last, voice),
               DocChangeHint::Range(DocChangeHint::Kind::kNotes, track, first, last));
    }
    return true;
}

NoteClipboard::Paste NoteClipboard::PasteAt(CMeasureWindow& window, CMidiFile& song, int track, int voice,
                                            const std::function<bool()>& askContinue, const CommitFn& commit) {
    CNoteList* list = VoiceList(song, track, voice);
    if (bytes_.empty() || list == nullptr || window.GetPastePoint() < 0) return Paste::kNothing;
    NoteStreamReader in(bytes_);
    // A dry-run count of 0 asks the user. With no ask function that counts as a no, and the song
    // is left untouched.
    if (window.CanPasteNotes(*list, in) == 0 && !(askContinue && askContinue())) return Paste::kDeclined;
    // Rewinds the reader after the dry run so the real paste reads the stream from its start.
    in.Rewind();
    if (window.PasteNotes(*list, in) == 0) return Paste::kNothing;
    // Pasting into a track past the song's track count grows the count to hold it.
    if (track >= song.GetTrackCount()) song.SetTrackCount(track + 1);
    song.UpdateMeasureCount();
    const int32_t first = window.GetPastePoint();
    // The step and its hint run from the paste point to the song end.
    if (commit)
        commit(MakeTrackStepEdit(track, first, DocChangeHint::kSongEnd, voice),
               DocChangeHint::Range(DocChangeHint::Kind::kNotes, track, first, DocChangeHint::kSongEnd));
    return Paste::kPasted;
}

}  // namespace qk::gallidor
