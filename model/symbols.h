// Notation symbols of a track.
//
// This header holds what the song needs to own one symbol list per track and
// what the undo records need of a symbol (its start tick and deleted flag); the
// other symbol fields and the list's editing operations are added with the
// symbols.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

class CActionNoteList;

// One notation symbol (not a timed item of the tick-ordered lists). Deleting a
// symbol only sets its deleted flag: the symbol stays in its list for undo.
class CSymbolData {
public:
    virtual ~CSymbolData() = default;

    bool IsDeleted() const { return deleted != 0; }

    int32_t startTick = 0;
    int32_t endTick = 0;
    int32_t deleted = 0;  // non-zero: deleted, kept for undo, not stored
};

// The symbols of one track; the list owns them. The undo list is the one of
// the track's first note list (not owned), set by the song. Undo records point
// at symbols: a symbol may only be freed together with the list, or after the
// undo list's records and pending groups have been cleared.
class CSymbolList {
public:
    CSymbolList() = default;
    explicit CSymbolList(CActionNoteList* undoList) : undo_(undoList) {}
    CSymbolList(const CSymbolList&) = delete;
    CSymbolList& operator=(const CSymbolList&) = delete;

    bool IsEmpty() const { return symbols_.empty(); }

    CActionNoteList* GetUndoList() const { return undo_; }
    void SetUndoList(CActionNoteList* undoList) { undo_ = undoList; }

protected:
    std::list<std::unique_ptr<CSymbolData>> symbols_;
    CActionNoteList* undo_ = nullptr;
};
