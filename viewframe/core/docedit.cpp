/*
 * Implements the undo steps the header describes and the history that orders them. Each kind of
 * step is a private class made through its Make function, and the history owns the steps as unique
 * pointers. The history keeps a position: steps before it are done, and steps at or after it are
 * undone. Undo moves the position back and then runs that step; Redo runs the step at the position
 * and then moves forward, so both touch the same step at a given boundary. Track steps hold only
 * indices and a hint, and they look up the track's undo list again on every call. List and
 * exchange steps carry their own data.
 */
#include "viewframe/core/docedit.h"

#include "model/actions.h"
#include "platform/archive.h"
#include "model/chords.h"
#include "model/measure.h"
#include "model/events.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "viewframe/core/docdata.h"

namespace qk {
namespace {

// Goes through the track's first note list to the chain entry. A null song, a missing track or a
// missing chain entry gives null, so every caller has to handle a list that is no longer there.
CActionNoteList* TrackUndoList(CMidiFile* song, int track, int chainIndex) {
    if (song == nullptr) return nullptr;
    CNoteList* first = song->GetNoteList(track);
    CNoteList* list = first != nullptr ? first->GetListAt(chainIndex) : nullptr;
    return list != nullptr ? list->GetUndoList() : nullptr;
}

// Stores no note data and leaves the work to the track's own undo list. Undo and Redo return the
// stored hint even when the list is not found, and then the song is left unchanged.
class TrackStepEdit : public DocEdit {
public:
    TrackStepEdit(int track, int chainIndex, DocChangeHint hint) : track_(track), chain_(chainIndex), hint_(hint) {}

    DocChangeHint Undo(CQkDocumentData& doc) override {
        if (CActionNoteList* list = TrackUndoList(doc.GetSong(), track_, chain_)) list->Undo();
        return hint_;
    }
    DocChangeHint Redo(CQkDocumentData& doc) override {
        if (CActionNoteList* list = TrackUndoList(doc.GetSong(), track_, chain_)) list->Redo();
        return hint_;
    }
    // A step has just been added: the list's last record is its current one
    // and nothing has been undone or redone since.
    bool CanRecord(const CQkDocumentData& doc) const override {
        const CActionNoteList* list = TrackUndoList(doc.GetSong(), track_, chain_);
        // Example: a list of 3 records passes only at current index 2 with direction kNone. Any
        // other index or direction means the newest record is not the step that was just
        // committed.
        return list != nullptr && list->GetCount() > 0 &&
               list->GetCurrentIndex() == static_cast<int>(list->GetCount()) - 1 &&
               list->GetDirection() == CActionObjectList::kNone;
    }
    int32_t ToggledTick(const CQkDocumentData& doc) const override {
        const CActionNoteList* list = TrackUndoList(doc.GetSong(), track_, chain_);
        return list != nullptr ? list->GetLastToggledTick() : -1;
    }
    const CActionNoteList* StepList(const CQkDocumentData& doc) const override {
        return TrackUndoList(doc.GetSong(), track_, chain_);
    }

private:
    int track_;
    int chain_;
    DocChangeHint hint_;
};

// Clears the chosen list before reading, so the stored bytes replace its contents instead of being
// appended to them. For kEvents, a track the song no longer has is skipped, but the song edit is
// still counted.
void RestoreSongList(CMidiFile& song, SongList list, int track, const std::vector<uint8_t>& bytes) {
    ArchiveReader in(bytes);
    Archive ar(in);
    switch (list) {
        case SongList::kChords: {
            CChordPtrArray& chords = *song.GetChordArray();
            chords.RemoveAll();
            chords.Serialize(ar);
            // Only the chord list has its current values reset after loading.
            chords.ResetCurrentValues();
            break;
        }
        case SongList::kEvents:
            if (CEventList* events = song.GetEventList(track)) {
                events->RemoveAll();
                events->Serialize(ar);
            }
            break;
        case SongList::kTempo:
            song.GetTempoList()->RemoveAll();
            song.GetTempoList()->Serialize(ar);
            break;
    }
    // A playing engine copies the song again.
    CountSongEdit();
}

// Holds the whole list's stored form twice. Undo and Redo differ only in which buffer they
// restore, so a redo after an undo replays exactly the bytes of the after state.
class ListEdit : public DocEdit {
public:
    ListEdit(SongList list, int track, std::vector<uint8_t> before, std::vector<uint8_t> after, DocChangeHint hint)
        : list_(list), track_(track), before_(std::move(before)), after_(std::move(after)), hint_(hint) {}
    DocChangeHint Undo(CQkDocumentData& doc) override { return Apply(doc, before_); }
    DocChangeHint Redo(CQkDocumentData& doc) override { return Apply(doc, after_); }

private:
    DocChangeHint Apply(CQkDocumentData& doc, const std::vector<uint8_t>& bytes) {
        RestoreSongList(*doc.GetSong(), list_, track_, bytes);
        return hint_;
    }
    SongList list_;
    int track_;
    std::vector<uint8_t> before_, after_;
    DocChangeHint hint_;
};

class SongExchangeEdit : public DocEdit {
public:
    // Keeps the Rebuilding() form of the hint, so every undo and redo reports that form and not
    // the hint that was passed in.
    SongExchangeEdit(std::unique_ptr<CMidiFile> other, DocChangeHint hint)
        : other_(std::move(other)), hint_(hint.Rebuilding()) {}
    // Undo and Redo are the same swap. Each swap exchanges the held contents with the document's
    // song, so the step moves between the two states only because the history alternates undo and
    // redo on it.
    DocChangeHint Undo(CQkDocumentData& doc) override { return Exchange(doc); }
    DocChangeHint Redo(CQkDocumentData& doc) override { return Exchange(doc); }

private:
    DocChangeHint Exchange(CQkDocumentData& doc) {
        doc.ExchangeSong(*other_);
        return hint_;
    }
    std::unique_ptr<CMidiFile> other_;
    DocChangeHint hint_;
};

class MeasureCountEdit : public DocEdit {
public:
    MeasureCountEdit(std::unique_ptr<DocEdit> edit, uint32_t before, uint32_t after)
        : edit_(std::move(edit)), before_(before), after_(after) {}
    DocChangeHint Undo(CQkDocumentData& doc) override { return Apply(doc, edit_->Undo(doc), before_); }
    DocChangeHint Redo(CQkDocumentData& doc) override { return Apply(doc, edit_->Redo(doc), after_); }
    bool CanRecord(const CQkDocumentData& doc) const override { return edit_->CanRecord(doc); }
    int32_t ToggledTick(const CQkDocumentData& doc) const override { return edit_->ToggledTick(doc); }
    const CActionNoteList* StepList(const CQkDocumentData& doc) const override { return edit_->StepList(doc); }

private:
    // Runs the wrapped edit's undo or redo first and only then sets the count. Example: with
    // before 8 and after 10, undo ends at 8 measures and redo at 10. The hint is All, with
    // rebuildsNotes taken from the inner hint.
    static DocChangeHint Apply(CQkDocumentData& doc, const DocChangeHint& own, uint32_t count) {
        doc.GetSong()->GetMeasures()->SetMeasureCount(count);
        CountSongEdit();
        DocChangeHint hint = DocChangeHint::All();
        hint.rebuildsNotes = own.rebuildsNotes;
        return hint;
    }
    std::unique_ptr<DocEdit> edit_;
    uint32_t before_, after_;
};

}  // namespace

std::unique_ptr<DocEdit> MakeTrackStepEdit(int track, int32_t firstTick, int32_t lastTick, int chainIndex) {
    return std::make_unique<TrackStepEdit>(
        track, chainIndex, DocChangeHint::Range(DocChangeHint::Kind::kNotes, track, firstTick, lastTick));
}

std::vector<uint8_t> StoreSongList(CMidiFile& song, SongList list, int track) {
    ArchiveWriter out;
    Archive ar(out);
    switch (list) {
        case SongList::kChords: song.GetChordArray()->Serialize(ar); break;
        case SongList::kEvents:
            if (CEventList* events = song.GetEventList(track)) events->Serialize(ar);
            break;
        case SongList::kTempo: song.GetTempoList()->Serialize(ar); break;
    }
    return out.TakeBytes();
}

std::unique_ptr<DocEdit> MakeListEdit(SongList list, int track, std::vector<uint8_t> before,
                                      std::vector<uint8_t> after, DocChangeHint hint) {
    return std::make_unique<ListEdit>(list, track, std::move(before), std::move(after), hint);
}

std::unique_ptr<DocEdit> MakeSongExchangeEdit(std::unique_ptr<CMidiFile> other, DocChangeHint hint) {
    if (!other) return nullptr;
    return std::make_unique<SongExchangeEdit>(std::move(other), hint);
}

std::unique_ptr<DocEdit> WithMeasureCount(std::unique_ptr<DocEdit> edit, uint32_t before, uint32_t after) {
    // Hands back the edit itself when it is null or the count did not change, so callers may pass
    // every edit through here. For example, 12 before and 12 after adds no wrapper.
    if (!edit || before == after) return edit;
    return std::make_unique<MeasureCountEdit>(std::move(edit), before, after);
}

void DocEditHistory::Add(std::unique_ptr<DocEdit> edit) {
    if (!edit) return;
    // The last step may take the edit into itself (typing on).
    if (position_ == edits_.size() && !edits_.empty() && edits_.back()->Absorb(*edit)) return;
    // Cutting the vector to the position discards every undone step. Example: 5 steps at position
    // 3 keep steps 0 to 2, and the new edit becomes the fourth.
    edits_.resize(position_);
    edits_.push_back(std::move(edit));
    // Each add puts in at most one step, so erasing the front once keeps the count at kMaxSteps or
    // below. The position then equals the size.
    if (edits_.size() > kMaxSteps) edits_.erase(edits_.begin());
    position_ = edits_.size();
}

bool DocEditHistory::Undo(CQkDocumentData& doc, DocChangeHint& hint, int32_t* toggledTick) {
    if (!CanUndo()) return false;
    // The position drops before the step runs, so it indexes the newest done step. Redo uses that
    // same index before it advances.
    --position_;
    hint = edits_[position_]->Undo(doc);
    if (toggledTick != nullptr) *toggledTick = edits_[position_]->ToggledTick(doc);
    return true;
}

bool DocEditHistory::Redo(CQkDocumentData& doc, DocChangeHint& hint, int32_t* toggledTick) {
    if (!CanRedo()) return false;
    hint = edits_[position_]->Redo(doc);
    if (toggledTick != nullptr) *toggledTick = edits_[position_]->ToggledTick(doc);
    ++position_;
    return true;
}

void DocEditHistory::Clear() {
    // Clearing the steps and setting the position to 0 leaves nothing to undo or redo.
    edits_.clear();
    position_ = 0;
}

}  // namespace qk
