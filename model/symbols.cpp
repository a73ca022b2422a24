/*
 * Keeps a track's symbols and their stored form. A grace record is read and written as twelve
 * numbered words, and each symbol owns its own copy of a grace record. The list owns its symbols
 * through unique pointers and tells an attached undo object about insertions, deletions and
 * removals. DeleteSymbol never takes a symbol out of the list: it flags it, or hands it to the
 * undo object. Storing writes only unflagged symbols; a stream holds a track count and then one
 * list per track.
 */
#include "model/symbols.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "model/actions.h"
#include "platform/archive.h"
#include "model/midifile.h"

// ---- CGraceRecord -----------------------------------------------------------

int32_t CGraceRecord::GetWord(int index) const {
    // Any index outside 0..11 reads as 0.
    if (index < 0 || index > 11) return 0;
    switch (index) {
    case 0:
        return after;
    case 1:
        return beams;
    case 2:
        return count;
    default:
        break;
    }
    // Words 3..11 form three groups of three: the range picks the field and (index - 3) % 3 picks
    // the grace note, so word 7 gives (7 - 3) % 3 = 1, accidental[1].
    const auto i = static_cast<std::size_t>((index - 3) % 3);
    if (index < 6) return step[i];
    if (index < 9) return accidental[i];
    return octave[i];
}

void CGraceRecord::SetWord(int index, int32_t value) {
    // Writes to an index outside 0..11 are ignored.
    if (index < 0 || index > 11) return;
    switch (index) {
    case 0:
        after = value;
        return;
    case 1:
        beams = value;
        return;
    case 2:
        count = value;
        return;
    default:
        break;
    }
    const auto i = static_cast<std::size_t>((index - 3) % 3);
    if (index < 6)
        step[i] = value;
    else if (index < 9)
        accidental[i] = value;
    else
        octave[i] = value;
}

// ---- CSymbolData --------------------------------------------------------------

CSymbolData::CSymbolData(const CSymbolData& other)
    : startTick(other.startTick),
      endTick(other.endTick),
      type(other.type),
      value1(other.value1),
      value2(other.value2),
      value3(other.value3),
      text(other.text),
      deleted(other.deleted) {
    // The grace record is copied rather than shared, so each symbol owns its own.
    SetGraceRecord(other.grace_.get());
}

CSymbolData& CSymbolData::operator=(const CSymbolData& other) {
    if (this == &other) return *this;
    startTick = other.startTick;
    endTick = other.endTick;
    type = other.type;
    value1 = other.value1;
    value2 = other.value2;
    value3 = other.value3;
    text = other.text;
    deleted = other.deleted;
    SetGraceRecord(other.grace_.get());
    return *this;
}

// A null record clears the symbol's record; otherwise a fresh copy is made, and the caller keeps
// what it passed.
void CSymbolData::SetGraceRecord(const CGraceRecord* record) {
    grace_ = record != nullptr ? std::make_unique<CGraceRecord>(*record) : nullptr;
}

// ---- CSymbolList --------------------------------------------------------------

CSymbolList::~CSymbolList() = default;

// Symbols flagged as deleted are not counted; StoreSymbolList writes this number as the stored
// count.
std::size_t CSymbolList::GetVisibleCount() const {
    return static_cast<std::size_t>(
        std::count_if(symbols_.begin(), symbols_.end(), [](const auto& s) { return !s->IsDeleted(); }));
}

// Returns the symbol at pos and advances pos. At the end it returns null and leaves pos in place,
// which is what ends loops of the form for (pos = head; s = GetNext(pos);).
CSymbolData* CSymbolList::GetNext(Position& pos) {
    if (pos == symbols_.end()) return nullptr;
    CSymbolData* symbol = pos->get();
    ++pos;
    return symbol;
}

CSymbolList::Position CSymbolList::Find(const CSymbolData* symbol) {
    if (symbol == nullptr) return symbols_.end();
    return std::find_if(symbols_.begin(), symbols_.end(), [symbol](const auto& s) { return s.get() == symbol; });
}

CSymbolList::Position CSymbolList::AddTail(std::unique_ptr<CSymbolData> symbol) {
    return InsertBefore(symbols_.end(), std::move(symbol));
}

CSymbolList::Position CSymbolList::InsertBefore(Position pos, std::unique_ptr<CSymbolData> symbol) {
    // A null symbol is not inserted, and end is returned.
    if (!symbol) return symbols_.end();
    return symbols_.insert(pos, std::move(symbol));
}

void CSymbolList::RemoveAll() {
    // Before the symbols are destroyed, their addresses go to the undo object so that it forgets
    // them. This is skipped when the undo object holds no items.
    if (undo_ != nullptr && !undo_->HoldsNoItems()) {
        std::unordered_set<const void*> gone;
        for (const auto& s : symbols_) gone.insert(s.get());
        undo_->ForgetItems(gone);
    }
    symbols_.clear();
}

std::unique_ptr<CSymbolData> CSymbolList::Detach(Position pos) {
    if (pos == symbols_.end()) return nullptr;
    if (undo_ != nullptr && !undo_->HoldsNoItems()) undo_->ForgetItems({pos->get()});
    std::unique_ptr<CSymbolData> symbol = std::move(*pos);
    symbols_.erase(pos);
    return symbol;
}

CSymbolData* CSymbolList::InsertSymbol(std::unique_ptr<CSymbolData> symbol, bool commit) {
    if (!symbol) {
        // A null symbol inserts nothing and only commits the undo object's symbols.
        if (undo_ != nullptr) undo_->CommitSymbols();
        return nullptr;
    }
    const int32_t start = symbol->startTick;
    // The new symbol goes before the first one starting at or after its start, so it lands ahead
    // of equal starts: with starts 0, 10, 10, 20, a new 10 lands at index 1.
    auto pos = std::find_if(symbols_.begin(), symbols_.end(), [start](const auto& s) { return s->startTick >= start; });
    CSymbolData* added = symbols_.insert(pos, std::move(symbol))->get();
    if (undo_ != nullptr) undo_->AddInsertedSymbol(added, commit);
    return added;
}

bool CSymbolList::DeleteSymbol(CSymbolData* symbol, bool commit) {
    if (symbol == nullptr) {
        if (undo_ != nullptr) undo_->CommitSymbols();
        return true;
    }
    // Returns false for a symbol already flagged as deleted or not held by this list.
    if (symbol->IsDeleted() || Find(symbol) == symbols_.end()) return false;
    // With an undo object, the flagging is left to it; without one, the symbol is flagged here.
    // Either way it stays in the list.
    if (undo_ != nullptr)
        undo_->AddDeletedSymbol(symbol, commit);
    else
        symbol->deleted = 1;
    return true;
}

// ---- stored form ----------------------------------------------------------------

namespace {

// Order of the grace-record words in the stored form: the three header words,
// then step, accidental and octave of each grace note in turn.
constexpr int kGraceWordOrder[12] = {0, 1, 2, 3, 6, 9, 4, 7, 10, 5, 8, 11};

// Start, end, type, three values, the text's length byte.
constexpr std::size_t kMinSymbolBytes = 6 * 4 + 1;

}  // namespace

void StoreSymbol(ArchiveWriter& out, const CSymbolData& symbol) {
    out.WriteI32(symbol.startTick);
    out.WriteI32(symbol.endTick);
    out.WriteI32(symbol.type);
    out.WriteI32(symbol.value1);
    // value3 is written before value2, and LoadSymbol reads them in the same order.
    out.WriteI32(symbol.value3);
    out.WriteI32(symbol.value2);
    out.WriteString(symbol.text);
    // Grace-note symbols carry twelve more words in kGraceWordOrder. A symbol without a record
    // writes a default CGraceRecord, so the size stays the same.
    if (symbol.type == CSymbolData::kGraceNotes) {
        const CGraceRecord none;
        const CGraceRecord* grace = symbol.GetGraceRecord() != nullptr ? symbol.GetGraceRecord() : &none;
        for (int word : kGraceWordOrder) out.WriteI32(grace->GetWord(word));
    }
}

std::unique_ptr<CSymbolData> LoadSymbol(ArchiveReader& in) {
    auto symbol = std::make_unique<CSymbolData>();
    symbol->startTick = in.ReadI32();
    symbol->endTick = in.ReadI32();
    symbol->type = in.ReadI32();
    symbol->value1 = in.ReadI32();
    symbol->value3 = in.ReadI32();
    symbol->value2 = in.ReadI32();
    symbol->text = in.ReadString();
    if (symbol->type == CSymbolData::kGraceNotes) {
        CGraceRecord grace;
        for (int word : kGraceWordOrder) grace.SetWord(word, in.ReadI32());
        symbol->SetGraceRecord(&grace);
    }
    return symbol;
}

namespace {

std::vector<std::unique_ptr<CSymbolData>> ReadSymbols(ArchiveReader& in) {
    const uint32_t count = in.ReadU32();
    // kMinSymbolBytes is 6 * 4 + 1 = 25: six words plus the length byte of an empty text.
    in.CheckCount(count, kMinSymbolBytes, "symbols");
    std::vector<std::unique_ptr<CSymbolData>> symbols;
    symbols.reserve(count);
    for (uint32_t i = 0; i < count; ++i) symbols.push_back(LoadSymbol(in));
    return symbols;
}

}  // namespace

void StoreSymbolList(ArchiveWriter& out, const CSymbolList& list) {
    // Flagged symbols are skipped, so the written count matches the symbols that follow.
    out.WriteU32(static_cast<uint32_t>(list.GetVisibleCount()));
    for (const auto& symbol : list) {
        if (!symbol->IsDeleted()) StoreSymbol(out, *symbol);
    }
}

void LoadSymbolList(ArchiveReader& in, CSymbolList& list) {
    // Symbols are appended in stored order, with no sorting by start, unlike InsertSymbol.
    for (auto& symbol : ReadSymbols(in)) list.AddTail(std::move(symbol));
}

void StoreSymbolStream(ArchiveWriter& out, const CMidiFile& song) {
    const int tracks = song.GetTrackCount();
    out.WriteU32(static_cast<uint32_t>(tracks));
    for (int t = 0; t < tracks; ++t) StoreSymbolList(out, *song.GetSymbolList(t));
}

void LoadSymbolStream(ArchiveReader& in, CMidiFile& song) {
    const uint32_t stored = in.ReadU32();
    // Only as many lists are read as the song has tracks. With 5 stored and 3 tracks, 3 are read
    // and the rest of the stream stays unread.
    const int tracks = static_cast<int>(std::min<uint32_t>(stored, static_cast<uint32_t>(song.GetTrackCount())));
    std::vector<std::vector<std::unique_ptr<CSymbolData>>> lists;
    lists.reserve(static_cast<std::size_t>(tracks));
    // Every list is read before any is added, so a read that throws leaves the song's lists
    // unchanged.
    for (int t = 0; t < tracks; ++t) lists.push_back(ReadSymbols(in));
    for (int t = 0; t < tracks; ++t) {
        CSymbolList& list = *song.GetSymbolList(t);
        for (auto& symbol : lists[static_cast<std::size_t>(t)]) list.AddTail(std::move(symbol));
    }
}
