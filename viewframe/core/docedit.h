// The document's one undo history. Every edit of the song, whatever view or
// dialog makes it, is committed through the document (DocumentCommands::
// CommitEdit, CQkDocument::CommitEdit) as one step here, and Undo and Redo run
// through these steps in exact reverse order. The steps:
//
// - a track step: a view has committed a step on a track's undo list
//   (CActionNoteList, notes or symbols); undoing it undoes that list's step.
//   The track lists keep their records and effects underneath.
// - a song dialog's edit: the dialog ran on a copy of the song, which then
//   took the song's place (CQkDocumentData::ExchangeSong); the step keeps the
//   other state's contents as a song object, so undo and redo exchange them
//   back. The notes that earlier track steps point at are the very objects
//   that come back.
// - a change of one list of the song (chord and style values, a track's
//   events, the tempo list): its stored form before and after.
//
// A track step or a list change that made the song longer carries the
// measure count from before and after it (WithMeasureCount), so that one
// undo takes the count back with the notes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "viewframe/core/changehint.h"

class CActionNoteList;
class CMidiFile;

namespace qk {

class CQkDocumentData;

class DocEdit {
public:
    virtual ~DocEdit() = default;
    // Each puts the document back into the state before (Undo) or after (Redo)
    // the edit and says what changed.
    virtual DocChangeHint Undo(CQkDocumentData& doc) = 0;
    virtual DocChangeHint Redo(CQkDocumentData& doc) = 0;
    // Whether the edit describes what the document holds now, so that it may
    // be recorded (a track step: the track's list has just committed a step).
    virtual bool CanRecord(const CQkDocumentData& doc) const { return true; }
    // The tick of the last note or symbol that the last Undo or Redo of this
    // edit flipped, where the play position then goes; -1: the edit names no
    // such tick (the position stays).
    virtual int32_t ToggledTick(const CQkDocumentData& doc) const { return -1; }
    // The track undo list that holds the edit's step (a track step), else null.
    virtual const CActionNoteList* StepList(const CQkDocumentData& doc) const { return nullptr; }
    // Whether this edit, the last step of the history, takes `next` (just
    // made after it) into itself, so that one undo undoes both (typing on in
    // a text). Then `next` is not recorded.
    virtual bool Absorb(DocEdit& next) { return false; }
};

// A step that a view has just committed on the undo list of a track (the
// song's 0-based track index) of the document's song; `chainIndex` picks the
// note list of the track's chain whose undo list holds it (0: the first, the
// one the track's symbols share). Its hint: kNotes of the track over the
// ticks first..last that the step touched.
std::unique_ptr<DocEdit> MakeTrackStepEdit(int track, int32_t firstTick, int32_t lastTick, int chainIndex = 0);

// The lists of the song that a list edit keeps whole.
enum class SongList {
    kChords,  // the chord and style values
    kEvents,  // the events of one track
    kTempo,   // the tempo list
};
// The stored form of a list of the song (the track counts for kEvents only).
std::vector<uint8_t> StoreSongList(CMidiFile& song, SongList list, int track = 0);
// A change of a list: its stored form before and after, and what the views
// are told on undo and redo.
std::unique_ptr<DocEdit> MakeListEdit(SongList list, int track, std::vector<uint8_t> before,
                                      std::vector<uint8_t> after, DocChangeHint hint);

// A song dialog's edit: `other` holds the song's contents from before the
// edit (they have just been exchanged with the edited copy's).
std::unique_ptr<DocEdit> MakeSongExchangeEdit(std::unique_ptr<CMidiFile> other, DocChangeHint hint);

// An edit that also changed the song's measure count (a note placed past the
// last measure made the song longer): the edit's own undo is followed by the
// count going back to `before`, its redo by the count going to `after`, and
// the views are told that anything may have changed. The rest is the edit's.
std::unique_ptr<DocEdit> WithMeasureCount(std::unique_ptr<DocEdit> edit, uint32_t before, uint32_t after);

class DocEditHistory {
public:
    static constexpr std::size_t kMaxSteps = 100;

    // Drops the steps that could be redone, appends the edit (dropping the
    // oldest step beyond kMaxSteps).
    void Add(std::unique_ptr<DocEdit> edit);
    bool CanUndo() const { return position_ > 0; }
    bool CanRedo() const { return position_ < edits_.size(); }
    // False (hint unchanged) when there is nothing to undo or redo. The step's
    // ToggledTick goes to `toggledTick` when given.
    bool Undo(CQkDocumentData& doc, DocChangeHint& hint, int32_t* toggledTick = nullptr);
    bool Redo(CQkDocumentData& doc, DocChangeHint& hint, int32_t* toggledTick = nullptr);
    void Clear();
    std::size_t GetCount() const { return edits_.size(); }
    std::size_t GetPosition() const { return position_; }

private:
    std::vector<std::unique_ptr<DocEdit>> edits_;
    std::size_t position_ = 0;
};

}  // namespace qk
