// The melody view's keyboard entry, its commands and its context menu.
//
// Digits enter scale notes at the play position, which then moves on by the
// note's length; the letters set the length (A-H) and the octave (Q-U); Z, X,
// V and B held down give the entered note an accidental. Every entry and
// deletion is one step of the document's history.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "model/measure.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "notation-view/core/numberedview.h"
#include "viewframe/core/docdata.h"
#include "viewframe/core/docedit.h"

namespace qk::gallidor {

namespace {

// The modifier bit of an accidental key, 0 for any other key.
uint32_t ModifierBit(int key) {
    switch (key) {
        case 'Z': return 0x10;
        case 'X': return 0x20;
        case 'V': return 0x40;
        case 'B': return 0x80;
        default: return 0;
    }
}

// The sounding slot of a digit key ('1'-'7' slots 0-6, '0' slot 7), -1 for
// any other key.
int DigitSlot(int key) {
    if (key >= '1' && key <= '7') return key - '1';
    if (key == '0') return 7;
    return -1;
}

// Where a list's undo walk stands: a step recorded since changes it (the
// count alone does not tell, as a new step first drops what could be redone).
struct UndoMark {
    std::size_t count;
    int index;
    int direction;
    bool operator==(const UndoMark&) const = default;
};

UndoMark MarkOf(const CNoteList& list) {
    const CActionNoteList* undo = list.GetUndoList();
    return {undo->GetCount(), undo->GetCurrentIndex(), static_cast<int>(undo->GetDirection())};
}

// A voice added to a track, as a step of the document's history: undo takes
// the voice's list off the track's chain (kept with its notes and its steps,
// which the later steps of the history name), redo chains it on again.
class AddVoiceEdit : public DocEdit {
public:
    explicit AddVoiceEdit(int track) : track_(track) {}
    DocChangeHint Undo(CQkDocumentData& doc) override {
        if (CNoteList* list = doc.GetSong()->GetNoteList(track_)) kept_ = list->DetachLastList();
        return Hint();
    }
    DocChangeHint Redo(CQkDocumentData& doc) override {
        CNoteList* list = doc.GetSong()->GetNoteList(track_);
        if (list != nullptr && kept_) list->AttachList(std::move(kept_));
        return Hint();
    }
    DocChangeHint Hint() const {
        return DocChangeHint::Range(DocChangeHint::Kind::kNotes, track_, 0, DocChangeHint::kSongEnd);
    }

private:
    int track_;
    std::unique_ptr<CNoteList> kept_;
};

// Puts a copy of a note (a group member: into its group) in its list's
// pending step, changed by `change`, and deletes the note there; the copy, or
// null (nothing pending changed) when the list refuses.
template <class Change>
CNoteData* PendCopy(CNoteList& list, CNoteData& note, CNoteData* head, Change&& change) {
    auto copy = std::make_unique<CNoteData>();
    copy->CopyFrom(note);
    copy->flags = static_cast<uint8_t>(copy->flags & ~(CNoteData::kDeleted | CNoteData::kLayoutSelected));
    change(*copy);
    // The copy goes in first (a group keeps a visible member, so its head
    // stays), then the note goes.
    CNoteData* added = copy.get();
    if (head != nullptr) {
        added = list.InsertChained(head, copy, false);
    } else if (!list.InsertNote(copy, false)) {
        added = nullptr;
    }
    if (added == nullptr || !list.DeleteNote(&note, false)) return nullptr;
    return added;
}

}  // namespace

int32_t CNumberedViewLogic::PlayTick() const { return doc_.GetPosition().tick; }

void CNumberedViewLogic::MoveTo(int64_t tick) {
    const CMeasurePtrArray* measures = song_->GetMeasures();
    if (measures == nullptr) return;
    int measure = 0, beat = 0, tickInBeat = 0;
    measures->TickToMeasure(static_cast<int32_t>(std::clamp<int64_t>(tick, 0, INT32_MAX)), measure, beat, tickInBeat);
    const DocChangeHint hint = doc_.Locate(measure, beat, tickInBeat);
    // The measure of the new position is shown.
    const int first = GetFirstMeasure();
    if (measure < first || measure >= first + std::max(GetVisibleCount() - 1, 1)) SetFirstMeasure(measure);
    if (site_) site_->AnnouncePosition(hint);
}

bool CNumberedViewLogic::OnKeyDown(int key) {
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    switch (key) {
        case kKeyLeft: {
            const int32_t tick = PlayTick();
            if (tick > 0) MoveTo(int64_t{tick} - stepTicks_);
            return true;
        }
        case kKeyRight: MoveTo(int64_t{PlayTick()} + stepTicks_); return true;
        case kKeyBack: BackspaceAt(true); return true;
        case kKeyDelete: {
            CNoteList* list = VoiceList();
            if (list != nullptr && window_.HasSelection() && window_.SelectionHasNotes(*list) > 0) {
                if (site_) site_->PostCut();
                return true;
            }
            BackspaceAt(false);
            return true;
        }
        default: break;
    }
    // The length, dot and octave keys change the frame's one state (which
    // its palette shows), then the engines take it.
    if (state_->OnKey(key)) {
        ApplyEntrySettings();
        return true;
    }
    if (const uint32_t bit = ModifierBit(key)) {
        modifiers_ |= bit;
        return true;
    }
    const int slot = DigitSlot(key);
    if (slot < 0) return false;
    // A key held down repeats: it enters one note.
    if (held_[static_cast<std::size_t>(slot)]) return true;
    held_[static_cast<std::size_t>(slot)] = true;
    EnterDigit(slot, key == '0' ? -1 : key - '1');
    return true;
}

bool CNumberedViewLogic::OnKeyUp(int key) {
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    if (const uint32_t bit = ModifierBit(key)) {
        modifiers_ &= ~bit;
        return true;
    }
    const int slot = DigitSlot(key);
    if (slot < 0) return false;
    held_[static_cast<std::size_t>(slot)] = false;
    sounding_.Stop(slot);
    return true;
}

void CNumberedViewLogic::EnterDigit(int slot, int degree) {
    const int32_t tick = PlayTick();
    int32_t length = stepTicks_;
    numbered_.SetVoice(voice_);
    // The mouse's rule: the note ends the notes held over its tick.
    int32_t touched = tick;
    CNoteData* note = numbered_.EnterScaleNote(track_, tick, degree, HeldAccidental(), &length, 0, &touched);
    if (note == nullptr) {
        // A rest ('0') leaves its length free; a refused note changes nothing.
        if (degree < 0 && length > 0) MoveTo(int64_t{tick} + length);
        return;
    }
    current_ = note;
    currentGeneration_ = doc_.GetGeneration();
    CommitStep(voice_, std::min(touched, note->GetTick()), note->GetEnd());
    sounding_.Start(slot, track_, song_->NoteToMidiKey(*note), kEntryVelocity);
    MoveTo(int64_t{tick} + length);
}

void CNumberedViewLogic::BackspaceAt(bool previous) {
    CNoteList* list = VoiceList();
    if (list == nullptr || list->GetUndoList() == nullptr || !laidOut_) return;
    CScoreEngine& engine = GetEngine();
    engine.SetVoice(voice_);
    const int32_t tick = PlayTick();
    const UndoMark mark = MarkOf(*list);
    const int32_t to = engine.BackspaceNote(tick, previous);
    if (MarkOf(*list) == mark) return;
    CommitStep(voice_, std::min(tick, to), std::max(tick, to));
    MoveTo(to);
}

CNoteList* CNumberedViewLogic::ListHolding(const CNoteData* note, int* chainIndex, CNoteData** head) const {
    CNoteList* first = song_->GetNoteList(track_);
    if (note == nullptr || first == nullptr) return nullptr;
    int index = 0;
    for (CNoteList* list = first; list != nullptr; list = list->GetNextList(), ++index) {
        CNoteData* h = nullptr;
        if (list->Find(note) == list->End() && (h = list->FindHead(note)) == nullptr) continue;
        if (chainIndex) *chainIndex = index;
        if (head) *head = h;
        return list;
    }
    return nullptr;
}

bool CNumberedViewLogic::SetCurrentAccidental(int accidental) {
    CNoteData* note = GetCurrentNote();
    int chainIndex = 0;
    CNoteData* head = nullptr;
    CNoteList* list = ListHolding(note, &chainIndex, &head);
    if (list == nullptr || note->accidental == accidental) return false;
    CNoteData* added =
        PendCopy(*list, *note, head, [accidental](CNoteData& copy) { copy.accidental = static_cast<int8_t>(accidental); });
    if (added == nullptr) {
        list->RevertPending();
        return false;
    }
    list->CommitPending();
    // The copy is the current note: the next command works on it.
    current_ = added;
    CommitStep(chainIndex, added->GetTick(), added->GetEnd());
    return true;
}

bool CNumberedViewLogic::DeleteCurrentNote() {
    CNoteData* note = GetCurrentNote();
    int chainIndex = 0;
    CNoteList* list = ListHolding(note, &chainIndex, nullptr);
    if (list == nullptr || !list->DeleteNote(note, true)) return false;
    current_ = nullptr;
    CommitStep(chainIndex, note->GetTick(), note->GetEnd());
    return true;
}

bool CNumberedViewLogic::EditCurrentNote() {
    CNoteData* note = GetCurrentNote();
    int chainIndex = 0;
    CNoteList* list = ListHolding(note, &chainIndex, nullptr);
    if (list == nullptr || site_ == nullptr || list->GetUndoList() == nullptr) return false;
    const UndoMark mark = MarkOf(*list);
    if (site_->EditNoteInfo(*song_, *note, track_) != 1 || MarkOf(*list) == mark) return false;
    // The note was replaced by its edited copy, wherever that went.
    current_ = nullptr;
    CommitStep(chainIndex, 0, DocChangeHint::kSongEnd);
    return true;
}

bool CNumberedViewLogic::EditMeasureEnd() {
    if (hitMeasure_ < 0 || site_ == nullptr) return false;
    std::vector<uint8_t> before = StoreMarks(*song_);
    if (site_->EditMeasureEnd(*song_, hitMeasure_) != 1) return false;
    return CommitMarksChange(*song_, std::move(before), commit_);
}

bool CNumberedViewLogic::AddVoice() {
    CNoteList* list = song_->GetNoteList(track_);
    if (list == nullptr) return false;
    CNoteList* added = list->AddVoice();
    if (added == nullptr) {
        if (site_) site_->ShowMessage(cmd::kTwoVoicesText);
        return false;
    }
    // One step of the document's history.
    auto edit = std::make_unique<AddVoiceEdit>(track_);
    const DocChangeHint hint = edit->Hint();
    if (commit_) commit_(std::move(edit), hint);
    return SetVoice(added->GetChainIndex());
}

bool CNumberedViewLogic::ToggleShowAsX() {
    CNoteList* list = VoiceList();
    if (list == nullptr || !window_.HasSelection()) return false;
    const int32_t from = window_.GetSelectionStart(), to = window_.GetSelectionEnd();
    // The notes that start in the selection (group members in their group).
    std::vector<std::pair<CNoteData*, CNoteData*>> notes;
    for (CNoteData& item : *list) {
        if (item.IsDeleted()) continue;
        if (item.GetTick() >= to) break;
        if (!item.IsGroup()) {
            if (item.GetTick() >= from) notes.emplace_back(&item, nullptr);
            continue;
        }
        for (CNoteData* m = item.GetNextMember(); m != nullptr; m = m->GetNextMember())
            if (!m->IsDeleted() && m->GetTick() >= from && m->GetTick() < to) notes.emplace_back(m, &item);
    }
    if (notes.empty()) return false;
    // Each is replaced by a copy with the mark turned over: one step.
    for (auto [note, head] : notes) {
        if (PendCopy(*list, *note, head, [](CNoteData& copy) { copy.flags ^= CNoteData::kShowAsX; }) == nullptr) {
            list->RevertPending();
            return false;
        }
    }
    list->CommitPending();
    current_ = nullptr;
    CommitStep(voice_, from, to);
    return true;
}

bool CNumberedViewLogic::OnCommand(int id) {
    using namespace cmd;
    switch (id) {
        case kBarNormal: case kBarStart: case kBarEnd: case kBarStartEnd: case kBarStyle5: {
            static constexpr int kStyles[] = {1, 3, 4, 5, 16};
            if (hitMeasure_ < 0) return false;
            return SetBarStyle(*song_, hitMeasure_, kStyles[id - kBarNormal], commit_);
        }
        case kDoubleSharp: case kSharp: case kNatural: case kFlat: case kDoubleFlat:
            return SetCurrentAccidental(2 - (id - kDoubleSharp));
        case kDeleteNote: return DeleteCurrentNote();
        case kNoteInfo: return EditCurrentNote();
        case kMeasureEnd: return EditMeasureEnd();
        case kNumbered: SetNotation(Notation::kNumbered); return true;
        case kStaff: SetNotation(Notation::kStaff); return true;
        case kMelody1: case kMelody2: SetTrack(id == kMelody1 ? 1 : 2); return true;
        case kTreble: case kBass: case kGrandStaff:
            if (notation_ != Notation::kStaff) return false;
            SetClef(id - kTreble);
            return true;
        case kAddVoice: return AddVoice();
        case kShowAsX: return ToggleShowAsX();
        default: break;
    }
    if (id >= kVoice0 && id <= kVoice0 + 20) return SetVoice(id - kVoice0);
    if (id >= kPitchStep1 && id <= kPitchStep8) {
        SetPitchStep(1 << (id - kPitchStep1));
        return true;
    }
    return false;
}

CNumberedViewLogic::CommandState CNumberedViewLogic::QueryCommand(int id) const {
    using namespace cmd;
    CommandState state;
    const CNoteData* note = GetCurrentNote();
    switch (id) {
        case kBarNormal: case kBarStart: case kBarEnd: case kBarStartEnd: {
            static constexpr int kStyles[] = {1, 3, 4, 5};
            return {hitMeasure_ >= 0, hitStyle_ == kStyles[id - kBarNormal]};
        }
        case kBarStyle5: case kMeasureEnd: return {hitMeasure_ >= 0, false};
        case kNoteInfo: return {note != nullptr, false};
        case kDoubleSharp: case kSharp: case kNatural: case kFlat: case kDoubleFlat:
            return {note != nullptr, note != nullptr && note->accidental == 2 - (id - kDoubleSharp)};
        case kDeleteNote: return {note != nullptr, false};
        case kNumbered: return {true, notation_ == Notation::kNumbered};
        case kStaff: return {true, notation_ == Notation::kStaff};
        case kMelody1: return {true, track_ == 1};
        case kMelody2: return {true, track_ == 2};
        case kTreble: case kBass: case kGrandStaff:
            return {notation_ == Notation::kStaff, clef_ == id - kTreble};
        // Always offered: on a track that has its two voices it says so.
        case kAddVoice: return {true, false};
        case kShowAsX: return {window_.HasSelection(), false};
        default: break;
    }
    if (id >= kVoice0 && id <= kVoice0 + 20) return {id - kVoice0 < CountVoices(), voice_ == id - kVoice0};
    if (id >= kPitchStep1 && id <= kPitchStep8) return {true, pitchStep_ == 1 << (id - kPitchStep1)};
    return state;
}

CNumberedViewLogic::ContextMenu CNumberedViewLogic::OnContextMenu(int x, int y) {
    CancelDrag();
    CScoreEngine& engine = GetEngine();
    int measure = -1;
    const int style = laidOut_ ? engine.HitTestItem(x, y, &measure) : 0;
    hitStyle_ = style;
    hitMeasure_ = style != 0 ? measure : -1;
    if (style != 0) return ContextMenu::kMeasureSplit;
    if (CNoteData* note = laidOut_ ? engine.HitTestNote(x, y) : nullptr) {
        current_ = note;
        currentGeneration_ = doc_.GetGeneration();
        return ContextMenu::kNoteFlag;
    }
    return ContextMenu::kMelodyEdit;
}

}  // namespace qk::gallidor
