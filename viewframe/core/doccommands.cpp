#include "viewframe/core/doccommands.h"

#include <memory>

#include "engine/playcurrentinfo.h"
#include "model/archive.h"
#include "model/chords.h"
#include "model/midifile.h"
#include "viewframe/core/docdata.h"
#include "viewframe/core/docdialogs.h"
#include "viewframe/core/docedit.h"
#include "viewframe/core/docengine.h"
#include "viewframe/core/doccommandids.h"

namespace qk {
namespace {

constexpr int kIdEditUndo = 57643;
constexpr int kIdEditRedo = 57644;

std::vector<uint8_t> StoreChords(CChordPtrArray& chords) {
    ArchiveWriter out;
    Archive ar(out);
    chords.Serialize(ar);
    return out.TakeBytes();
}

void RestoreChords(CChordPtrArray& chords, const std::vector<uint8_t>& bytes) {
    chords.RemoveAll();
    ArchiveReader in(bytes);
    Archive ar(in);
    chords.Serialize(ar);
    chords.ResetCurrentValues();
}

// A change of the chord and style values: both states kept whole.
class ChordEdit : public DocEdit {
public:
    ChordEdit(std::vector<uint8_t> before, std::vector<uint8_t> after, int32_t tick)
        : before_(std::move(before)), after_(std::move(after)), tick_(tick) {}
    DocChangeHint Undo(CQkDocumentData& doc) override { return Apply(doc, before_); }
    DocChangeHint Redo(CQkDocumentData& doc) override { return Apply(doc, after_); }

private:
    DocChangeHint Apply(CQkDocumentData& doc, const std::vector<uint8_t>& bytes) {
        RestoreChords(*doc.GetSong()->GetChordArray(), bytes);
        return DocChangeHint::Range(DocChangeHint::Kind::kChords, DocChangeHint::kAllTracks, tick_,
                                    DocChangeHint::kSongEnd);
    }
    std::vector<uint8_t> before_, after_;
    int32_t tick_;
};

// An edit of anything in the song: the stored song before and after.
class SongEdit : public DocEdit {
public:
    SongEdit(SongSnapshot before, SongSnapshot after, DocChangeHint hint)
        : before_(std::move(before)), after_(std::move(after)), hint_(hint) {}
    DocChangeHint Undo(CQkDocumentData& doc) override {
        doc.RestoreSongSnapshot(before_);
        return hint_;
    }
    DocChangeHint Redo(CQkDocumentData& doc) override {
        doc.RestoreSongSnapshot(after_);
        return hint_;
    }

private:
    SongSnapshot before_, after_;
    DocChangeHint hint_;
};

}  // namespace

bool DocumentCommands::IsEnabled(int id) const {
    switch (id) {
        case ID_MIDI_IMPORT:
        case ID_MIDI_EXPORT: return !doc_.IsBusy();
        case kIdEditUndo: return !doc_.IsBusy() && doc_.GetHistory().CanUndo();
        case kIdEditRedo: return !doc_.IsBusy() && doc_.GetHistory().CanRedo();
        default: return true;
    }
}

bool DocumentCommands::Execute(int id) {
    switch (id) {
        case ID_SET_FILE_MEASURES: SetFileMeasures(); return true;
        case ID_SET_MEASURE_KEY: SetMeasureKey(); return true;
        case ID_SET_MEASURE_END: SetMeasureEnd(); return true;
        case ID_SET_MEASURE_REPEAT: SetMeasureRepeat(); return true;
        case ID_MIDI_IMPORT: MidiImport(); return true;
        case ID_MIDI_EXPORT: MidiExport(); return true;
        case ID_SYSTEM_EXCLUSIVE: SystemExclusive(); return true;
        case ID_GOTO_MEASURE: GotoMeasure(); return true;
        case kIdEditUndo: return Undo();
        case kIdEditRedo: return Redo();
        default: return false;
    }
}

void DocumentCommands::SetCurrentCode(uint8_t root, uint8_t chordType) {
    CChordPtrArray& chords = *doc_.GetSong()->GetChordArray();
    const int32_t tick = doc_.GetChordEditTick();
    std::vector<uint8_t> before = StoreChords(chords);
    chords.SetValueAt(ChordValue::kRoot, tick, root);
    chords.SetValueAt(ChordValue::kChordType, tick, chordType);
    std::vector<uint8_t> after = StoreChords(chords);
    if (after != before) {
        doc_.GetHistory().Add(std::make_unique<ChordEdit>(std::move(before), std::move(after), tick));
        site_.SetModified(true);
    }
    site_.UpdateViews(
        DocChangeHint::Range(DocChangeHint::Kind::kChords, DocChangeHint::kAllTracks, tick, DocChangeHint::kSongEnd));
    site_.InvalidateActiveView();
}

int DocumentCommands::PlayingMeasure() const {
    PlayCurrentInfo info;
    if (doc_.GetEngine() != nullptr) doc_.GetEngine()->GetCurrentInfo(doc_.GetPlayData(), &info);
    return info.measure;
}

template <class Dialog, class Refresh>
int DocumentCommands::RunSongDialog(Dialog dialog, Refresh refresh, DocChangeHint hint) {
    if (dialogs_ == nullptr) return kIdCancel;
    SongSnapshot before = doc_.TakeSongSnapshot();
    const int result = dialog();
    SongSnapshot after = doc_.TakeSongSnapshot();
    if (after != before) {
        doc_.GetHistory().Add(std::make_unique<SongEdit>(std::move(before), std::move(after), hint));
        site_.SetModified(true);
    }
    if (refresh(result)) site_.UpdateViews(hint);
    return result;
}

void DocumentCommands::SetFileMeasures() {
    CMidiFile* song = doc_.GetSong();
    RunSongDialog([&] { return dialogs_->SetMeasure(song); }, [](int r) { return r == kIdOk; },
                  DocChangeHint::Range(DocChangeHint::Kind::kMeasures, DocChangeHint::kAllTracks, 0,
                                       DocChangeHint::kSongEnd));
}

void DocumentCommands::SetMeasureKey() {
    CMidiFile* song = doc_.GetSong();
    CPlayData* play = doc_.GetPlayData();
    RunSongDialog([&] { return dialogs_->SetMeasureKey(song, play); }, [](int r) { return r == kIdOk; },
                  DocChangeHint::All());
}

void DocumentCommands::SetMeasureEnd() {
    CMidiFile* song = doc_.GetSong();
    const int measure = PlayingMeasure();
    const int32_t tick = song->GetMeasures()->GetMeasureStartTick(measure);
    RunSongDialog([&] { return dialogs_->SetMeasureEnd(song, measure); }, [](int r) { return r != 0; },
                  DocChangeHint::Range(DocChangeHint::Kind::kMeasures, DocChangeHint::kAllTracks, tick,
                                       DocChangeHint::kSongEnd));
}

void DocumentCommands::SetMeasureRepeat() {
    CMidiFile* song = doc_.GetSong();
    const int measure = PlayingMeasure();
    const int32_t tick = song->GetMeasures()->GetMeasureStartTick(measure);
    RunSongDialog([&] { return dialogs_->SetMeasureRepeat(song, measure); }, [](int r) { return r == kIdOk; },
                  DocChangeHint::Range(DocChangeHint::Kind::kMeasures, DocChangeHint::kAllTracks, tick,
                                       DocChangeHint::kSongEnd));
}

void DocumentCommands::MidiImport() {
    if (doc_.IsBusy() || dialogs_ == nullptr) return;
    CMidiFile* song = doc_.GetSong();
    const int result = RunSongDialog([&] { return dialogs_->MidiImport(song); }, [](int r) { return r == kIdOk; },
                                     DocChangeHint::All());
    // An imported song may have another time division: the ports follow it.
    if (result == kIdOk) doc_.RecreatePlayData(false);
    site_.SetModified(true);
}

int DocumentCommands::MidiExport() {
    if (doc_.IsBusy() || doc_.GetEngine() == nullptr) return 0;
    const std::string path = site_.AskMidiExportPath();
    if (path.empty()) return 0;
    return doc_.GetEngine()->SaveAsMidi(doc_.GetPlayData(), path);
}

void DocumentCommands::SystemExclusive() {
    if (doc_.GetEngine() == nullptr) return;
    if (doc_.GetEngine()->EditSystemMessages(doc_.GetSystemMessages()) == 1) site_.SetModified(true);
}

void DocumentCommands::GotoMeasure() {
    if (dialogs_ == nullptr) return;
    if (dialogs_->GotoMeasure(&doc_) == kIdOk) {
        site_.UpdateViews(DocChangeHint::Range(DocChangeHint::Kind::kPlayPosition, DocChangeHint::kAllTracks, 0,
                                                  DocChangeHint::kSongEnd));
    }
}

bool DocumentCommands::Undo() {
    if (doc_.IsBusy()) return false;
    DocChangeHint hint;
    if (!doc_.GetHistory().Undo(doc_, hint)) return false;
    site_.SetModified(true);
    site_.UpdateViews(hint);
    return true;
}

bool DocumentCommands::Redo() {
    if (doc_.IsBusy()) return false;
    DocChangeHint hint;
    if (!doc_.GetHistory().Redo(doc_, hint)) return false;
    site_.SetModified(true);
    site_.UpdateViews(hint);
    return true;
}

}  // namespace qk
