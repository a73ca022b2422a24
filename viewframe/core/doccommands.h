// The song document's commands: the chord chosen in the chord picker, the song
// dialogs, MIDI import and export, the system-message dialog. Each edit goes
// through the document's undo list and ends with the views told what changed.
#pragma once

#include <cstdint>
#include <string>

#include "viewframe/core/changehint.h"

namespace qk {

class CQkDocumentData;
class IDocDialogs;

// What the commands need from the document's surroundings: the wx document in
// the program, a fake in tests.
class IDocumentSite {
public:
    virtual ~IDocumentSite() = default;
    // Every view of the document learns what changed.
    virtual void UpdateViews(const DocChangeHint& hint) = 0;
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
    DocumentCommands(CQkDocumentData& doc, IDocumentSite& site, IDocDialogs* dialogs)
        : doc_(doc), site_(site), dialogs_(dialogs) {}

    // Whether a command of the document can be chosen now: import and export
    // only while the transport does not run; undo and redo when there is a
    // step; the others always.
    bool IsEnabled(int id) const;
    // Runs a document command by id (ID_SET_CURRENT_CODE needs the picker's
    // chord: use SetCurrentCode). False for an id the document does not handle.
    bool Execute(int id);

    // Writes root and chord type at the chord edit tick (one undo step) and
    // repaints the active view.
    void SetCurrentCode(uint8_t root, uint8_t chordType);
    void SetFileMeasures();
    void SetMeasureKey();
    void SetMeasureEnd();
    void SetMeasureRepeat();
    void MidiImport();
    // 1 when the file was written; 0 when cancelled, refused or failed.
    int MidiExport();
    void SystemExclusive();
    void GotoMeasure();

    bool Undo();
    bool Redo();

private:
    // Runs a dialog that edits the song in place: one undo step and the
    // document modified when the song changed; the views refreshed when
    // `refresh(result)` says so.
    template <class Dialog, class Refresh>
    int RunSongDialog(Dialog dialog, Refresh refresh, DocChangeHint hint);
    int PlayingMeasure() const;

    CQkDocumentData& doc_;
    IDocumentSite& site_;
    IDocDialogs* dialogs_;
};

}  // namespace qk
