// Between a view's controller (the notation view's, the chord grid's, the
// piano roll's and its lane pane's; no wx) and the program: what the
// controller asks of the document, the main frame and the synthesizer, all
// through one site, and the one way the program tells a controller of a
// change, OnUpdate with the document's change hint.
//
// The program implements the site once (CQkViewSite, viewframe/wx/viewsite.h)
// over the view's document and window; a module adds only the dialogs of its
// own library. Tests implement what they watch: every call but CommitEdit
// has a default that does nothing (the dialogs answer Cancel).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "viewframe/core/changehint.h"
#include "viewframe/core/chordedit.h"
#include "viewframe/core/docdialogs.h"
#include "viewframe/core/docedit.h"

class CMidiFile;
class CNoteData;

namespace qk {

class IViewSite {
public:
    virtual ~IViewSite() = default;

    // ---- the document ------------------------------------------------------------
    // Records an edit the view has made as one step of the document's history;
    // the document is modified and the views hear of it with the hint. False
    // when nothing was recorded.
    virtual bool CommitEdit(std::unique_ptr<DocEdit> edit, const DocChangeHint& hint) = 0;
    // A step has just been committed on the undo list of the track's first
    // note list, touching ticks first..last: recorded as the document's step.
    virtual void CommitTrackStep(int track, int32_t firstTick, int32_t lastTick) {
        CommitEdit(MakeTrackStepEdit(track, firstTick, lastTick),
                   DocChangeHint::Range(DocChangeHint::Kind::kNotes, track, firstTick, lastTick));
    }
    // The song changed in a way that is not a step of the history (a voice
    // added, notes shown as x): the document is modified.
    virtual void MarkModified() {}
    // The view moved the play position (the document's Locate hint): every
    // view of the document and the position display hear of it.
    virtual void AnnouncePosition(const DocChangeHint& hint) {}

    // ---- the main frame ---------------------------------------------------------
    // The chord pickers for the chord in force at the edit's tick; the chord
    // chosen in them is written at that tick.
    virtual void EditChord(const ChordEdit& edit) {}
    // Another view of a melody track (kind 1 notes, 3 piano roll, 4 lyrics,
    // 5 program lane, 6 velocity lane, 7 controller-11 lane).
    virtual void OpenTrackView(int kind, int track) {}
    // The view's frame's Cut (the notes selected in the measure window).
    virtual void PostCut() {}
    // A message box with the text of a string id of the view's module.
    virtual void ShowMessage(int stringId) {}

    // ---- the synthesizer --------------------------------------------------------
    virtual void NoteOn(int track, int key, int velocity) {}
    virtual void NoteOff(int track, int key) {}

    // ---- dialogs (1 OK when the song changed, 2 Cancel otherwise) ---------------
    // Note information of a track's note: on OK the note is replaced by an
    // edited copy (one step of the note's list).
    virtual int EditNoteInfo(CMidiFile& song, CNoteData& note, int track) { return kIdCancel; }
    // The ending marks of a measure (0-based), changed in place.
    virtual int EditMeasureEnd(CMidiFile& song, int measure) { return kIdCancel; }
    // The patch dialog for a track: true when the user chose one (the values
    // then hold it).
    virtual bool AskPatch(int track, int& program, int& bankLsb, int& bankMsb) { return false; }
    virtual std::string PatchName(uint32_t patch) { return {}; }
};

class IViewController {
public:
    virtual ~IViewController() = default;
    // The document changed as the hint says (an edit, a rebuilt song, the play
    // position): the controller drops what the hint makes stale and takes in
    // the change. True when the view must repaint.
    virtual bool OnUpdate(const DocChangeHint& hint) = 0;
};

}  // namespace qk
