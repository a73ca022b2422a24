// Undo and redo records.
//
// Editing notes and symbols never frees them: an insertion makes an item
// visible and a deletion marks it deleted (note flag bit 7, the symbol's
// deleted flag). A record holds the items of one step and flips those marks;
// undoing and redoing a step both flip them again. Records only point at their
// items; the items stay owned by their lists. Whatever frees an item (a note
// list's or a symbol list's removal calls, deleting all notes of a track,
// releasing the song) first makes the undo list forget it (ForgetItems), so a
// record never points at freed memory.
//
// Each track has one undo list (CActionNoteList), owned by its first note list
// and shared with its symbol list. Edits collect notes or symbols in a pending
// group until the caller commits the group as one step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_set>
#include <vector>

class CNoteData;
class CSymbolData;

namespace qk {
// Counts the committed edits of the songs in this process: a note or symbol
// step committed, undone, redone or reverted, and a change of a track's
// events, of the tempo list or of the chord values. Whoever keeps a copy of
// a song (the playing engine) compares the count it copied at with the count
// now and copies again when they differ. Any thread may read it.
uint64_t SongEditCount();
void CountSongEdit();
}  // namespace qk

// One undo step. Undo and Redo both flip the step's items (Toggle) and return
// the tick of the last item flipped, -1 when there was none.
class CActionObject {
public:
    CActionObject() = default;
    virtual ~CActionObject() = default;
    CActionObject(const CActionObject&) = delete;
    CActionObject& operator=(const CActionObject&) = delete;

    virtual int32_t Undo() { return Toggle(); }
    virtual int32_t Redo() { return Toggle(); }
    virtual int32_t Toggle() { return -1; }
    // Drops the step's pointers to items that are about to be freed; the step
    // stays (flipping fewer items, or none).
    virtual void Forget(const std::unordered_set<const void*>& items) {}
};

// A step over notes: Toggle flips bit 7 of each note.
class CActionNote : public CActionObject {
public:
    explicit CActionNote(std::vector<CNoteData*> notes) : notes_(std::move(notes)) {}
    int32_t Toggle() override;
    void Forget(const std::unordered_set<const void*>& items) override;
    const std::vector<CNoteData*>& GetNotes() const { return notes_; }

private:
    std::vector<CNoteData*> notes_;  // not owned
};

// A step over notation symbols: Toggle sets a clear deleted flag to 1 and
// clears any other, and reports the symbols' start ticks.
class CActionSymbol : public CActionObject {
public:
    explicit CActionSymbol(std::vector<CSymbolData*> symbols) : symbols_(std::move(symbols)) {}
    int32_t Toggle() override;
    void Forget(const std::unordered_set<const void*>& items) override;
    const std::vector<CSymbolData*>& GetSymbols() const { return symbols_; }

private:
    std::vector<CSymbolData*> symbols_;  // not owned
};

// The records of one track, oldest first, and where undo and redo stand.
class CActionObjectList {
public:
    enum Direction : int32_t { kNone = 0, kUndo = 1, kRedo = 2 };

    CActionObjectList() = default;
    virtual ~CActionObjectList();
    CActionObjectList(const CActionObjectList&) = delete;
    CActionObjectList& operator=(const CActionObjectList&) = delete;

    // False with no records. With no current record: true exactly when the walk
    // is not at the start. Else true unless the current record is the first
    // and the last step was an undo.
    bool CanUndo() const;
    // False with no records. With no current record: true exactly when the walk
    // is at the start. Else true unless the current record is the last and the
    // last step was not an undo.
    bool CanRedo() const;
    // Undoes one step (nothing when CanUndo is false).
    void Undo();
    // Redoes one step (nothing when CanRedo is false).
    void Redo();
    // Deletes the records that could be redone: those behind the current one,
    // and the current one itself when the last step was an undo (current then
    // moves to the record before it, or to none at the start). With no current
    // record and the walk at the start, every record. The direction becomes 0.
    void DiscardRedo();
    // Deletes every record.
    virtual void RemoveAll();
    // Discards the redo tail, appends the record and makes it current.
    void AddRecord(std::unique_ptr<CActionObject> record);
    // Every record (and pending group) drops its pointers to these items. The
    // lists call it before they free items, so no undo or redo step can reach
    // a freed note or symbol.
    virtual void ForgetItems(const std::unordered_set<const void*>& items);

    // The tick of the last item flipped by the last undo or redo step (-1 at
    // the start of each step and when the step had no items).
    int32_t GetLastToggledTick() const { return lastToggledTick_; }

    std::size_t GetCount() const { return records_.size(); }
    // Index of the current record, -1 when there is none.
    int GetCurrentIndex() const;
    bool IsAtStart() const { return atStart_ != 0; }
    Direction GetDirection() const { return direction_; }

private:
    using Records = std::list<std::unique_ptr<CActionObject>>;
    Records records_;
    Records::iterator current_ = records_.end();  // end(): no current record
    int32_t atStart_ = 1;
    Direction direction_ = kNone;
    int32_t lastToggledTick_ = -1;
    [[maybe_unused]] int32_t reserved1_ = 0;
    [[maybe_unused]] int32_t reserved2_ = 0;
};

// The undo list of a track with its pending note and symbol groups.
class CActionNoteList : public CActionObjectList {
public:
    CActionNoteList() = default;
    ~CActionNoteList() override;

    // Adds a note to the pending note group (a null note adds nothing). With
    // commit set the pending group becomes one record (see CommitNotes).
    void AddInsertedNote(CNoteData* note, bool commit);
    // The same, but first marks the note deleted.
    void AddDeletedNote(CNoteData* note, bool commit);
    // Turns the pending note group into one step: the redo tail is discarded,
    // the record is appended and becomes current. An empty or missing pending
    // group changes nothing (the redo history stays).
    void CommitNotes();

    // The same for symbols (the symbol editors' side).
    void AddInsertedSymbol(CSymbolData* symbol, bool commit);
    void AddDeletedSymbol(CSymbolData* symbol, bool commit);
    void CommitSymbols();

    // Drops the pending note group after flipping bit 7 of each of its notes
    // back; when there is no pending note group, drops the pending symbol group
    // after flipping each symbol's deleted flag back. No record is made.
    void RevertPending();

    // No record and no pending group: nothing points at any item.
    bool HoldsNoItems() const { return GetCount() == 0 && !pendingNotes_ && !pendingSymbols_; }
    bool HasPendingNotes() const { return pendingNotes_ != nullptr; }
    bool HasPendingSymbols() const { return pendingSymbols_ != nullptr; }
    const std::vector<CNoteData*>* GetPendingNotes() const { return pendingNotes_.get(); }
    const std::vector<CSymbolData*>* GetPendingSymbols() const { return pendingSymbols_.get(); }

    // Deletes every record and drops both pending groups (without flipping).
    void RemoveAll() override;
    void ForgetItems(const std::unordered_set<const void*>& items) override;

private:
    std::unique_ptr<std::vector<CNoteData*>> pendingNotes_;
    std::unique_ptr<std::vector<CSymbolData*>> pendingSymbols_;
};
