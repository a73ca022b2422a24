/*
 * Flips the deleted marks of notes and symbols for undo and redo, walks a per-track list of such
 * steps, and keeps a process-wide atomic count of song edits. Edits gather item pointers in a
 * pending group; a commit turns the group into one record through AddRecord, which first discards
 * whatever could still be redone. Undo and Redo move current_ along the list and flip the record
 * it points to, and direction_ tells whether that record stands undone or applied. Undo, Redo,
 * AddRecord and RevertPending each bump the edit counter. ForgetItems has to run before items are
 * freed, because records and pending groups only borrow their pointers.
 */
#include "model/actions.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "model/notes.h"
#include "model/symbols.h"

namespace qk {
namespace {
std::atomic<uint64_t> gSongEdits{0};
}
// The acquire load pairs with the acq_rel increment, so a thread that reads a count also sees the
// writes made before that count was bumped.
uint64_t SongEditCount() { return gSongEdits.load(std::memory_order_acquire); }
void CountSongEdit() { gSongEdits.fetch_add(1, std::memory_order_acq_rel); }
}  // namespace qk

// ---- records ----------------------------------------------------------------

void CActionNote::Forget(const std::unordered_set<const void*>& items) {
    std::erase_if(notes_, [&](const CNoteData* n) { return items.count(n) != 0; });
}

void CActionSymbol::Forget(const std::unordered_set<const void*>& items) {
    std::erase_if(symbols_, [&](const CSymbolData* s) { return items.count(s) != 0; });
}

// Returns the tick of the last note in the group's own order, not the latest tick, and -1 for an
// empty group (for instance after Forget removed every note). XOR lets the same call serve as both
// undo and redo.
int32_t CActionNote::Toggle() {
    int32_t lastTick = -1;
    for (CNoteData* note : notes_) {
        note->flags ^= CNoteData::kDeleted;
        lastTick = note->GetTick();
    }
    return lastTick;
}

int32_t CActionSymbol::Toggle() {
    int32_t lastTick = -1;
    for (CSymbolData* symbol : symbols_) {
        // Any nonzero flag counts as set, so a 2 becomes 0 and the next flip gives 1.
        symbol->deleted = symbol->deleted == 0 ? 1 : 0;
        lastTick = symbol->startTick;
    }
    return lastTick;
}

// ---- CActionObjectList ------------------------------------------------------------

CActionObjectList::~CActionObjectList() = default;

bool CActionObjectList::CanUndo() const {
    if (records_.empty()) return false;
    // With no current record, atStart_ set means nothing is in force to undo.
    if (current_ == records_.end()) return atStart_ == 0;
    // current_ is the record last acted on, and direction_ says whether it now stands undone; once
    // the first record has been undone, nothing is left to undo.
    return !(current_ == records_.begin() && direction_ == kUndo);
}

bool CActionObjectList::CanRedo() const {
    if (records_.empty()) return false;
    if (current_ == records_.end()) return atStart_ != 0;
    // At the last record, only one that stands undone can be redone.
    return !(std::next(current_) == records_.end() && direction_ != kUndo);
}

// With records A, B and C just added (current C, direction none), Undo flips C and marks it
// undone; a second Undo steps back to B and flips it. A Redo then flips B again without moving,
// and the next Redo steps on to C.
void CActionObjectList::Undo() {
    if (!CanUndo()) return;
    if (current_ == records_.end()) {
        current_ = std::prev(records_.end());
    } else if (direction_ == kUndo) {
        if (current_ == records_.begin()) {
            current_ = records_.end();
            atStart_ = 1;
            return;
        }
        --current_;
    }
    lastToggledTick_ = (*current_)->Undo();
    direction_ = kUndo;
    qk::CountSongEdit();
}

void CActionObjectList::Redo() {
    if (!CanRedo()) return;
    if (current_ == records_.end()) {
        current_ = records_.begin();
    } else if (direction_ == kRedo) {
        ++current_;
        if (current_ == records_.end()) {
            atStart_ = 0;
            return;
        }
    }
    lastToggledTick_ = (*current_)->Redo();
    direction_ = kRedo;
    qk::CountSongEdit();
}

// With A, B and C where B and C were undone (current B, direction undo), C is erased first, then
// B, and A becomes current, so the next new record follows A.
void CActionObjectList::DiscardRedo() {
    if (current_ != records_.end()) {
        records_.erase(std::next(current_), records_.end());
        if (direction_ == kUndo) {
            // The current record has been undone: it goes too, and the one
            // before it (still in force) becomes current.
            if (current_ == records_.begin()) {
                records_.erase(current_);
                current_ = records_.end();
                atStart_ = 1;
            } else {
                auto undone = current_--;
                records_.erase(undone);
            }
        }
    } else if (atStart_ != 0) {
        records_.clear();
        current_ = records_.end();
    }
    direction_ = kNone;
}

void CActionObjectList::RemoveAll() {
    records_.clear();
    current_ = records_.end();
    atStart_ = 1;
    direction_ = kNone;
}

void CActionObjectList::ForgetItems(const std::unordered_set<const void*>& items) {
    if (items.empty()) return;
    for (auto& record : records_) record->Forget(items);
}

// Discarding first means a new step made after some undos drops those undone steps; the new
// record, with direction none, is the one the next Undo flips.
void CActionObjectList::AddRecord(std::unique_ptr<CActionObject> record) {
    if (!record) return;
    DiscardRedo();
    current_ = records_.insert(records_.end(), std::move(record));
    qk::CountSongEdit();
}

int CActionObjectList::GetCurrentIndex() const {
    if (current_ == records_.end()) return -1;
    // current_ is a mutable iterator, but in this const method begin() yields a const_iterator, so
    // current_ is converted to match for std::distance.
    return static_cast<int>(std::distance(records_.begin(), Records::const_iterator(current_)));
}

// ---- CActionNoteList --------------------------------------------------------------

CActionNoteList::~CActionNoteList() = default;

void CActionNoteList::AddInsertedNote(CNoteData* note, bool commit) {
    if (!pendingNotes_) pendingNotes_ = std::make_unique<std::vector<CNoteData*>>();
    if (note != nullptr) pendingNotes_->push_back(note);
    // A null note adds nothing but still commits, which closes the group; the group may be created
    // just above even then, and CommitNotes drops it again when it is empty.
    if (commit || note == nullptr) CommitNotes();
}

void CActionNoteList::AddDeletedNote(CNoteData* note, bool commit) {
    // Marking before recording means the record's first flip, an undo, clears the mark and brings
    // the note back.
    if (note != nullptr) note->flags |= CNoteData::kDeleted;
    AddInsertedNote(note, commit);
}

void CActionNoteList::CommitNotes() {
    // Moving the pointer out leaves no pending group behind, whether or not a record is made.
    std::unique_ptr<std::vector<CNoteData*>> group = std::move(pendingNotes_);
    // An empty commit is no step: it must not cut off the redo history.
    if (!group || group->empty()) return;
    AddRecord(std::make_unique<CActionNote>(std::move(*group)));
}

void CActionNoteList::AddInsertedSymbol(CSymbolData* symbol, bool commit) {
    if (!pendingSymbols_) pendingSymbols_ = std::make_unique<std::vector<CSymbolData*>>();
    if (symbol != nullptr) pendingSymbols_->push_back(symbol);
    if (commit || symbol == nullptr) CommitSymbols();
}

void CActionNoteList::AddDeletedSymbol(CSymbolData* symbol, bool commit) {
    if (symbol != nullptr) symbol->deleted = 1;
    AddInsertedSymbol(symbol, commit);
}

void CActionNoteList::CommitSymbols() {
    std::unique_ptr<std::vector<CSymbolData*>> group = std::move(pendingSymbols_);
    if (!group || group->empty()) return;
    AddRecord(std::make_unique<CActionSymbol>(std::move(*group)));
}

void CActionNoteList::RevertPending() {
    if (pendingNotes_) {
        std::unique_ptr<std::vector<CNoteData*>> group = std::move(pendingNotes_);
        // A throwaway record is built only to reuse Toggle, so inserted notes become deleted and
        // deleted ones visible again. When a note group is pending it is reverted alone and the
        // symbol group waits for a later call; an edit is counted even when the group is empty.
        CActionNote(std::move(*group)).Toggle();
        qk::CountSongEdit();
        return;
    }
    if (pendingSymbols_) {
        std::unique_ptr<std::vector<CSymbolData*>> group = std::move(pendingSymbols_);
        CActionSymbol(std::move(*group)).Toggle();
        qk::CountSongEdit();
    }
}

void CActionNoteList::ForgetItems(const std::unordered_set<const void*>& items) {
    if (items.empty()) return;
    CActionObjectList::ForgetItems(items);
    // Pending groups borrow item pointers just as records do, so they are pruned as well.
    if (pendingNotes_) std::erase_if(*pendingNotes_, [&](const CNoteData* n) { return items.count(n) != 0; });
    if (pendingSymbols_) std::erase_if(*pendingSymbols_, [&](const CSymbolData* s) { return items.count(s) != 0; });
}

void CActionNoteList::RemoveAll() {
    pendingNotes_.reset();
    pendingSymbols_.reset();
    CActionObjectList::RemoveAll();
}
