// Notation symbols of a track.
//
// A symbol has a start and an end tick, a type and three values that the
// notation editor gives meaning to (spans, glyphs, points, texts, grace notes),
// a text, and for grace notes a record of twelve words. Deleting a symbol marks
// it deleted; it stays in its list for undo and is not stored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

class Archive;
class ArchiveReader;
class ArchiveWriter;
class CActionNoteList;
class CMidiFile;

// The grace notes of a type-6 symbol: twelve 32-bit words.
struct CGraceRecord {
    int32_t after = 0;            // 0 before the note, 1 after
    int32_t beams = 0;            // 2 sixteenths, 3 thirty-seconds
    int32_t count = 0;            // 1-3 notes
    std::array<int32_t, 3> step{};        // per note: 0-6 for the digits 1-7
    std::array<int32_t, 3> accidental{};  // per note: -2..+2
    std::array<int32_t, 3> octave{};      // per note: 1-7, 4 the middle octave

    // Word i (0-11) in the order above: after, beams, count, step[0..2],
    // accidental[0..2], octave[0..2]. Outside 0-11: 0, and writes are ignored.
    int32_t GetWord(int index) const;
    void SetWord(int index, int32_t value);

    bool operator==(const CGraceRecord&) const = default;
};

class CSymbolData {
public:
    static constexpr int32_t kText = 4;        // the type whose text is one of the song's texts
    static constexpr int32_t kGraceNotes = 6;  // the type that carries a grace record

    CSymbolData() = default;
    virtual ~CSymbolData() = default;
    // Copies every field and duplicates the grace record.
    CSymbolData(const CSymbolData& other);
    CSymbolData& operator=(const CSymbolData& other);

    bool IsDeleted() const { return deleted != 0; }

    // The grace record (null when the symbol has none).
    CGraceRecord* GetGraceRecord() const { return grace_.get(); }
    // Gives the symbol a copy of the record (or none for null).
    void SetGraceRecord(const CGraceRecord* record);

    int32_t startTick = 0;
    int32_t endTick = 0;
    int32_t type = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
    std::string text;
    // Non-zero: deleted (kept for undo, not stored).
    int32_t deleted = 0;

private:
    std::unique_ptr<CGraceRecord> grace_;
};

// The symbols of one track; the list owns them. A position is an iterator into
// the list; it stays valid while its symbol stays in the list.
class CSymbolList {
public:
    using Items = std::list<std::unique_ptr<CSymbolData>>;
    using Position = Items::iterator;

    CSymbolList() = default;
    explicit CSymbolList(CActionNoteList* undoList) : undo_(undoList) {}
    CSymbolList(const CSymbolList&) = delete;
    CSymbolList& operator=(const CSymbolList&) = delete;
    ~CSymbolList();

    // Every symbol, those marked deleted included.
    std::size_t GetCount() const { return symbols_.size(); }
    bool IsEmpty() const { return symbols_.empty(); }
    // Symbols not marked deleted.
    std::size_t GetVisibleCount() const;

    Position GetHeadPosition() { return symbols_.begin(); }
    Position End() { return symbols_.end(); }
    // The symbol at the position and the position moves on; null at the end.
    CSymbolData* GetNext(Position& pos);
    CSymbolData* GetAt(Position pos) const { return pos == symbols_.end() ? nullptr : pos->get(); }
    CSymbolData* GetHead() const { return symbols_.empty() ? nullptr : symbols_.front().get(); }
    CSymbolData* GetTail() const { return symbols_.empty() ? nullptr : symbols_.back().get(); }
    // The position of a symbol of this list, End() when it is not in it.
    Position Find(const CSymbolData* symbol);

    // Read-only walk over every symbol in list order.
    Items::const_iterator begin() const { return symbols_.cbegin(); }
    Items::const_iterator end() const { return symbols_.cend(); }

    Position AddTail(std::unique_ptr<CSymbolData> symbol);
    Position InsertBefore(Position pos, std::unique_ptr<CSymbolData> symbol);
    // Removes the symbol at the position and hands it over; null for End().
    // The undo list forgets it first.
    std::unique_ptr<CSymbolData> Detach(Position pos);
    // Deletes every symbol; the undo list forgets them first.
    void RemoveAll();

    // Editing through the undo list (without one, only the list and the flag
    // change). InsertSymbol puts the symbol before the first symbol whose start
    // tick is at or after its own (else at the end) and records the insertion;
    // DeleteSymbol marks a visible symbol of this list deleted and records it
    // (false, nothing changed, for a symbol that is deleted or not in the
    // list). Each commits the pending symbol group as one undo step when commit
    // is set. A null symbol only commits the pending group.
    CSymbolData* InsertSymbol(std::unique_ptr<CSymbolData> symbol, bool commit = true);
    bool DeleteSymbol(CSymbolData* symbol, bool commit = true);

    // Span edits. Both first clear the undo list's records and pending groups
    // (symbols are freed or moved; the track's note records go too).
    // InsertSpan: every symbol starting at or after start moves (start and
    // end) by end - start. DeleteSpan: the symbols starting in start..end-1 are
    // freed, those starting at or after end move back by end - start, those
    // starting before start stay as they are. Nothing happens for end <= start.
    void InsertSpan(int32_t start, int32_t end);
    void DeleteSpan(int32_t start, int32_t end);

    // The track's undo list (the first note list's), not owned; set by the
    // song. Undo records point at symbols: a symbol may only be freed together
    // with the list, or after the undo list's records and pending groups have
    // been cleared.
    CActionNoteList* GetUndoList() const { return undo_; }
    void SetUndoList(CActionNoteList* undo) { undo_ = undo; }

private:
    Items symbols_;
    CActionNoteList* undo_ = nullptr;
};

// The stored form of one symbol: u32 start tick, u32 end tick, u32 type, u32
// value 1, u32 value 3, u32 value 2 (in this order), the text as a string, and
// for type 6 the grace record as twelve u32: words 0, 1, 2, then 3, 6, 9, then
// 4, 7, 10, then 5, 8, 11 (per grace note its step, accidental and octave). A
// type-6 symbol without a record is stored with a record of zeros; a loaded
// type-6 symbol always has one.
void StoreSymbol(ArchiveWriter& out, const CSymbolData& symbol);
std::unique_ptr<CSymbolData> LoadSymbol(ArchiveReader& in);

// A symbol list: u32 count of the symbols not marked deleted, then each of them.
// Loading appends the stored symbols to the list, all or none: on a
// FormatError the list is unchanged.
void StoreSymbolList(ArchiveWriter& out, const CSymbolList& list);
void LoadSymbolList(ArchiveReader& in, CSymbolList& list);

// The notation-symbol stream of a document: u32 track count of the song, then
// the symbol list of each track from 0. Loading reads the lists of tracks 0 up
// to the song's track count and stops there (lists stored for further tracks
// are not read); it appends them to the song's lists, all or none.
void StoreSymbolStream(ArchiveWriter& out, const CMidiFile& song);
void LoadSymbolStream(ArchiveReader& in, CMidiFile& song);
