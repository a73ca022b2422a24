// The song document's commands: the chord chosen in the chord picker, the song
// dialogs, MIDI import and export, the system-message dialog, and the commit
// of the views' own edits. Each edit is one step of the document's one undo
// history (docedit.h) and ends with the views told what changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/playcurrentinfo.h"
#include "viewframe/core/changehint.h"
#include "viewframe/core/chordedit.h"
#include "viewframe/core/docedit.h"

namespace qk {

class CQkDocumentData;
class IDocDialogs;

// What the commands need from the document's surroundings: the wx document in
// the program, a fake in tests.
class IDocumentSite {
public:
    virtual ~IDocumentSite() = default;
    // Every view of the document but the sender (the view that made the
    // change and has shown it already; null: none) learns what changed.
    virtual void UpdateViews(const DocChangeHint& hint, const void* sender) = 0;
    // The track (the song's track index) of the main window's active view
    // when that is a MIDI view; -1 otherwise.
    virtual int ActiveViewTrack() const = 0;
    // The active view of the main window's active frame repaints (without erasing).
    virtual void InvalidateActiveView() = 0;
    virtual void SetModified(bool modified) = 0;
    virtual bool IsModified() const = 0;
    // The MIDI file to export to (the user confirmed overwriting it); empty
    // when the user cancelled.
    virtual std::string AskMidiExportPath() = 0;
};

class DocumentCommands {
public:
    // The dialogs may be null (the commands that need them then do nothing).
    // The commands tell the site of every step that reaches the song from the
    // engine (a recorded take, see CQkDocumentData::RecordLandedSteps): the
    // document is modified and the views learn what changed.
    DocumentCommands(CQkDocumentData& doc, IDocumentSite& site, IDocDialogs* dialogs);
    ~DocumentCommands();
    DocumentCommands(const DocumentCommands&) = delete;
    DocumentCommands& operator=(const DocumentCommands&) = delete;

    // Whether a command of the document can be chosen now: import and export
    // only while the transport does not run; undo and redo when there is a
    // step and the transport does not run; the others always.
    bool IsEnabled(int id) const;
    // Runs a document command by id. False for an id the document does not
    // handle.
    bool Execute(int id);

    // Records an edit that has been made (a view's track step, a list change):
    // one step of the history, the document modified, and every view but the
    // sender told with the hint. False (nothing recorded, nobody told) for a
    // null edit or one that does not describe the document now (a track step
    // whose list has committed no step since its last undo or redo). A take
    // that landed before the edit becomes a step of its own first. An edit
    // that changed the song's measure count carries the count in its step,
    // and the views are then told that anything may have changed.
    bool CommitEdit(std::unique_ptr<DocEdit> edit, const DocChangeHint& hint, const void* sender);

    // Writes the edit's root and chord type at its tick (one undo step; every
    // view hears of it through the chords hint) and repaints the active view.
    void WriteChord(const ChordEdit& edit);
    // The song dialogs: each runs on a copy of the song, which takes the
    // song's place as one undo step when the dialog changed it.
    void SetFileMeasures();
    void SetMeasureKey();
    void SetTempo();
    // At the play position, of the active MIDI view's track, else of all tracks.
    void InsertMeasures();
    void DeleteMeasures();
    void SetMeasureEnd();
    void SetMeasureRepeat();
    void MidiImport();
    // 1 when the file was written; 0 when cancelled, refused or failed.
    int MidiExport();
    void SystemExclusive();
    // Moves the play position to the chosen measure and shows it.
    void GotoMeasure();

    // Undo and Redo walk the history one step; when the step names the tick
    // it flipped last (a track step), the play position moves there.
    bool Undo();
    bool Redo();

private:
    bool Walk(bool undo);
    // Runs a song dialog on a copy of the song: when the copy changed it takes
    // the song's place (one undo step, the document modified, the views told
    // that the song was rebuilt); otherwise the copy is dropped and the views
    // are refreshed when `refresh(result)` says so. A take that runs when a
    // dialog that shows while playing opens ends first and is the step
    // before the dialog's.
    // Whether a dialog shows while the song plays: those given the play data
    // (key and time, tempo, insertion, deletion) work at a standing position
    // and are refused while it plays.
    enum class WhilePlaying { kShows, kRefused };
    template <class Dialog, class Refresh>
    int RunSongDialog(Dialog dialog, Refresh refresh, DocChangeHint hint,
                      WhilePlaying playing = WhilePlaying::kShows);
    // The engine's play position.
    PlayCurrentInfo EnginePosition() const;
    void InsertOrDeleteMeasures(bool insert);

    CQkDocumentData& doc_;
    IDocumentSite& site_;
    IDocDialogs* dialogs_;
};

}  // namespace qk
