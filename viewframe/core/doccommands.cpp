/*
 * Carries out the song document's commands on CQkDocumentData and reports each change to the site.
 * Views' edits arrive through CommitEdit. Chord choices arrive through WriteChord, which builds a
 * list edit from the chord list's bytes before and after. Song dialogs go through RunSongDialog,
 * which runs the dialog on a copy and swaps the copy in when its state changed. Each path that
 * changes the song adds one history step, calls NoteTrackLists, marks the document modified and
 * tells the views.
 */
#include "viewframe/core/doccommands.h"

#include <memory>
#include <optional>

#include "model/chords.h"
#include "model/measure.h"
#include "model/midifile.h"
#include "viewframe/core/docdata.h"
#include "viewframe/core/docdialogs.h"
#include "viewframe/core/docengine.h"
#include "platform/frameworkcommands.h"
#include "viewframe/core/doccommandids.h"

namespace qk {

DocumentCommands::DocumentCommands(CQkDocumentData& doc, IDocumentSite& site, IDocDialogs* dialogs)
    : doc_(doc), site_(site), dialogs_(dialogs) {
    // Steps that land from the engine (a recorded take) reach the user this way: the document is
    // modified and every view is told, with no sender.
    doc_.SetStepListener([this](const DocChangeHint& hint) {
        site_.SetModified(true);
        site_.UpdateViews(hint, nullptr);
    });
}

// The listener captures this object; clearing it keeps a later landed step from calling into a
// destroyed DocumentCommands.
DocumentCommands::~DocumentCommands() { doc_.SetStepListener(nullptr); }

bool DocumentCommands::IsEnabled(int id) const {
    switch (id) {
        case ID_MIDI_IMPORT:
        case ID_MIDI_EXPORT: return !doc_.IsBusy();
        case ID_EDIT_UNDO: return !doc_.IsBusy() && doc_.GetHistory().CanUndo();
        case ID_EDIT_REDO: return !doc_.IsBusy() && doc_.GetHistory().CanRedo();
        default: return true;
    }
}

bool DocumentCommands::Execute(int id) {
    switch (id) {
        case ID_SET_FILE_MEASURES: SetFileMeasures(); return true;
        case ID_SET_MEASURE_KEY: SetMeasureKey(); return true;
        case ID_SET_TEMPO: SetTempo(); return true;
        case ID_INSERT_MEASURES: InsertMeasures(); return true;
        case ID_DELETE_MEASURES: DeleteMeasures(); return true;
        case ID_SET_MEASURE_END: SetMeasureEnd(); return true;
        case ID_SET_MEASURE_REPEAT: SetMeasureRepeat(); return true;
        case ID_MIDI_IMPORT: MidiImport(); return true;
        case ID_MIDI_EXPORT: MidiExport(); return true;
        case ID_SYSTEM_EXCLUSIVE: SystemExclusive(); return true;
        case ID_GOTO_MEASURE: GotoMeasure(); return true;
        case ID_EDIT_UNDO: return Undo();
        case ID_EDIT_REDO: return Redo();
        default: return false;
    }
}

bool DocumentCommands::CommitEdit(std::unique_ptr<DocEdit> edit, const DocChangeHint& hint, const void* sender) {
    if (!edit || !edit->CanRecord(doc_)) return false;
    // What landed on the track lists (while playing) before this edit goes first.
    const CActionNoteList* own = edit->StepList(doc_);
    // Passing the edit's own list makes RecordLandedSteps hold back that list's newest step,
    // because the step recorded below is that one.
    doc_.RecordLandedSteps(own);
    // A song that the edit made longer (or shorter) takes its measure count
    // into the step, and every view learns that more than the edit's range
    // changed.
    DocChangeHint told = hint;
    // For example, a note edit of ticks 480 to 960 that appended a measure is told as All, and it
    // keeps the edit's rebuildsNotes flag.
    if (doc_.MeasureCountChanged()) {
        told = DocChangeHint::All();
        told.rebuildsNotes = hint.rebuildsNotes;
    }
    // A step already taken as landed (the document looked between the view's
    // step and this commit) is not recorded twice.
    if (!doc_.IsStepRecorded(own)) doc_.GetHistory().Add(doc_.TakeMeasureChange(std::move(edit)));
    // Re-noting after the add counts the new step as accounted and takes the current measure count
    // as the base for the next edit.
    doc_.NoteTrackLists();
    site_.SetModified(true);
    site_.UpdateViews(told, sender);
    return true;
}

void DocumentCommands::WriteChord(const ChordEdit& edit) {
    CMidiFile& song = *doc_.GetSong();
    CChordPtrArray& chords = *song.GetChordArray();
    const int32_t tick = edit.tick;
    // The chord list is stored as bytes before and after the write; equal bytes mean the write
    // changed nothing, and no step is made.
    std::vector<uint8_t> before = StoreSongList(song, SongList::kChords);
    chords.SetValueAt(ChordValue::kRoot, tick, edit.root);
    chords.SetValueAt(ChordValue::kChordType, tick, edit.type);
    std::vector<uint8_t> after = StoreSongList(song, SongList::kChords);
    const DocChangeHint hint =
        DocChangeHint::Range(DocChangeHint::Kind::kChords, DocChangeHint::kAllTracks, tick, DocChangeHint::kSongEnd);
    // When nothing changed or the commit refused the edit, the views are still told with the same
    // hint, but the document is not marked modified.
    if (after == before ||
        !CommitEdit(MakeListEdit(SongList::kChords, 0, std::move(before), std::move(after), hint), hint, nullptr)) {
        site_.UpdateViews(hint, nullptr);
    }
    site_.InvalidateActiveView();
}

PlayCurrentInfo DocumentCommands::EnginePosition() const {
    PlayCurrentInfo info;
    // With no engine the default PlayCurrentInfo is returned as it stands.
    if (doc_.GetEngine() != nullptr) doc_.GetEngine()->GetCurrentInfo(doc_.GetPlayData(), &info);
    return info;
}

template <class Dialog, class Refresh>
int DocumentCommands::RunSongDialog(Dialog dialog, Refresh refresh, DocChangeHint hint, WhilePlaying playing) {
    // Without dialogs nothing runs and the result reads as a cancel.
    if (dialogs_ == nullptr) return kIdCancel;
    // A take that runs lands first, as a step of its own: the dialog edits the
    // song with it (the copy would not hold it, and the exchange would drop it).
    if (playing == WhilePlaying::kShows)
        if (std::optional<DocChangeHint> moved = doc_.EndRunningTake()) site_.UpdateViews(*moved, nullptr);
    std::unique_ptr<CMidiFile> copy = doc_.CopySong();
    // The state covers both the stored song bytes and the parts the file does not store, so a
    // change to a track name alone also counts.
    const SongState before = TakeSongState(*copy);
    const int result = dialog(copy.get());
    if (TakeSongState(*copy) != before) {
        // The copy takes the song's place; the step keeps the old contents.
        doc_.ExchangeSong(*copy);
        doc_.GetHistory().Add(MakeSongExchangeEdit(std::move(copy), hint));
        doc_.NoteTrackLists();
        site_.SetModified(true);
        // The contents were replaced, so the hint is marked as rebuilding and every holder drops
        // its pointers into the song.
        site_.UpdateViews(hint.Rebuilding(), nullptr);
    } else if (refresh(result)) {
        site_.UpdateViews(hint, nullptr);
    }
    return result;
}

namespace {
bool IsOk(int result) { return result == kIdOk; }

// The range runs from the start tick of the given measure to the song's end, on all tracks.
// Measure 0 therefore covers the whole song.
DocChangeHint MeasuresFrom(const CMidiFile& song, int measure) {
    return DocChangeHint::Range(DocChangeHint::Kind::kMeasures, DocChangeHint::kAllTracks,
                                song.GetMeasures()->GetMeasureStartTick(measure), DocChangeHint::kSongEnd);
}
}  // namespace

void DocumentCommands::SetFileMeasures() {
    RunSongDialog([&](CMidiFile* song) { return dialogs_->SetMeasure(song); }, IsOk,
                  MeasuresFrom(*doc_.GetSong(), 0));
}

void DocumentCommands::SetMeasureKey() {
    CPlayData* play = doc_.GetPlayData();
    // A key or time change can move everything after it, so every view redraws.
    RunSongDialog([&](CMidiFile* song) { return dialogs_->SetMeasureKey(song, play); }, IsOk, DocChangeHint::All(),
                  WhilePlaying::kRefused);
}

void DocumentCommands::SetTempo() {
    CPlayData* play = doc_.GetPlayData();
    // The hint's range starts at the engine's tick as it stood before the dialog opened, because
    // the argument is computed before the dialog runs.
    RunSongDialog([&](CMidiFile* song) { return dialogs_->SetTempo(song, play); }, IsOk,
                  DocChangeHint::Range(DocChangeHint::Kind::kTracks, DocChangeHint::kAllTracks,
                                       EnginePosition().tick, DocChangeHint::kSongEnd),
                  WhilePlaying::kRefused);
}

void DocumentCommands::InsertMeasures() { InsertOrDeleteMeasures(true); }
void DocumentCommands::DeleteMeasures() { InsertOrDeleteMeasures(false); }

void DocumentCommands::InsertOrDeleteMeasures(bool insert) {
    CPlayData* play = doc_.GetPlayData();
    // The track is read once, before the dialog opens. It is -1 when the active view is not a MIDI
    // view, and it is passed to the dialog as is.
    const int track = site_.ActiveViewTrack();
    RunSongDialog(
        [&](CMidiFile* song) {
            return insert ? dialogs_->InsertMeasures(song, play, track) : dialogs_->DeleteMeasures(song, play, track);
        },
        IsOk, MeasuresFrom(*doc_.GetSong(), EnginePosition().measure), WhilePlaying::kRefused);
}

void DocumentCommands::SetMeasureEnd() {
    // The measure is taken from the engine before the dialog runs, and both the dialog and the
    // hint use it.
    const int measure = EnginePosition().measure;
    RunSongDialog([&](CMidiFile* song) { return dialogs_->SetMeasureEnd(song, measure); },
                  [](int r) { return r != 0; }, MeasuresFrom(*doc_.GetSong(), measure));
}

void DocumentCommands::SetMeasureRepeat() {
    const int measure = EnginePosition().measure;
    RunSongDialog([&](CMidiFile* song) { return dialogs_->SetMeasureRepeat(song, measure); }, IsOk,
                  MeasuresFrom(*doc_.GetSong(), measure));
}

void DocumentCommands::MidiImport() {
    // Execute does not consult IsEnabled, so the busy check is repeated here.
    if (doc_.IsBusy() || dialogs_ == nullptr) return;
    // The import's step re-makes the play data (the time division may change).
    RunSongDialog([&](CMidiFile* song) { return dialogs_->MidiImport(song); }, IsOk, DocChangeHint::All());
    site_.SetModified(true);
}

int DocumentCommands::MidiExport() {
    if (doc_.IsBusy() || doc_.GetEngine() == nullptr) return 0;
    const std::string path = site_.AskMidiExportPath();
    if (path.empty()) return 0;
    // The engine's own result is returned: 1 when the file was written.
    return doc_.GetEngine()->SaveAsMidi(doc_.GetPlayData(), path);
}

void DocumentCommands::SystemExclusive() {
    if (doc_.GetEngine() == nullptr) return;
    // Only a result of 1 from the dialog marks the document modified; messages are not part of the
    // undo history.
    if (doc_.GetEngine()->EditSystemMessages(doc_.GetSystemMessages()) == 1) site_.SetModified(true);
}

void DocumentCommands::GotoMeasure() {
    if (dialogs_ == nullptr) return;
    if (dialogs_->GotoMeasure(&doc_) == kIdOk) {
        // The dialog moved the engine: the document takes its position.
        DocChangeHint hint;
        // ReadEnginePosition also records any steps that landed, and it fills the hint with the
        // move from the old play position to the new one.
        doc_.ReadEnginePosition(hint);
        site_.UpdateViews(hint, nullptr);
    }
}

bool DocumentCommands::Undo() { return Walk(true); }
bool DocumentCommands::Redo() { return Walk(false); }

bool DocumentCommands::Walk(bool undo) {
    if (doc_.IsBusy()) return false;
    DocChangeHint hint;
    // -1 means the step named no tick, so the play position stays where it is.
    int32_t toggled = -1;
    DocEditHistory& history = doc_.GetHistory();
    if (!(undo ? history.Undo(doc_, hint, &toggled) : history.Redo(doc_, hint, &toggled))) return false;
    doc_.NoteTrackLists();
    site_.SetModified(true);
    site_.UpdateViews(hint, nullptr);
    // The play position follows to where the step took place.
    if (toggled >= 0)
        if (std::optional<DocChangeHint> moved = doc_.LocateTick(toggled)) site_.UpdateViews(*moved, nullptr);
    return true;
}

}  // namespace qk
