// Edits of whole spans of measures, of whole tracks and of the measure marks
// (the song-editing dialogs' operations).
#include "model/actions.h"
#include "model/chords.h"
#include "model/events.h"
#include "model/inform.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "model/symbols.h"

#include <utility>

// ---- notes -------------------------------------------------------------------

namespace {

// Shifts a note and every member chained behind it, deleted members included, by the same delta,
// so a group head's span keeps covering its members.
void MoveWithMembers(CNoteData& note, int64_t delta) {
    note.MoveTick(delta);
    for (CNoteData* m = note.GetNextMember(); m != nullptr; m = m->GetNextMember()) m->MoveTick(delta);
}

}  // namespace

// Notes at or after start all move by the same shift and the others stay, so ascending tick order
// holds. Example: start 480, end 960: a note at 480 goes to 960, and one at 400 stays even if it
// sounds past 480.
void CNoteList::InsertSpan(int32_t start, int32_t end) {
    // The edit is counted before the span check, so an empty span is counted too.
    qk::CountSongEdit();
    if (end <= start) return;
    ForgetPointers();
    // Taken in 64 bits, so end - start cannot overflow an int32 when start is negative.
    const int64_t shift = int64_t{end} - start;
    // Every list of the chain moves, so both voices of the track stay in step.
    for (CNoteList* list = this; list != nullptr; list = list->next_.get()) {
        for (auto& item : list->items_) {
            auto* note = static_cast<CNoteData*>(item.get());
            if (note->GetTick() >= start) MoveWithMembers(*note, shift);
        }
        // The ticks changed under the list cursor, so it is reset on each list.
        list->ResetCursor();
    }
}

// Notes starting in start..end-1 go, notes at or after end land at or after start, and earlier
// ones stay, so tick order holds. Example: start 480, end 960: a note at 700 is freed, one at 960
// moves to 480, and one at 400 of length 200 keeps its length and sounds into the moved music.
void CNoteList::DeleteSpan(int32_t start, int32_t end) {
    qk::CountSongEdit();
    if (end <= start) return;
    // No record, pending group, provisional note or import slot may keep a
    // note that is freed here or moved.
    ForgetPointers();
    const int64_t shift = int64_t{end} - start;
    for (CNoteList* list = this; list != nullptr; list = list->next_.get()) {
        for (Position pos = list->GetHeadPosition(); pos != list->End();) {
            auto* note = static_cast<CNoteData*>(pos->get());
            if (note->GetTick() >= start && note->GetTick() < end) {
                // RemoveAt hands back the position after the removed note, so the loop goes on
                // without advancing.
                pos = list->RemoveAt(pos);
                continue;
            }
            if (note->GetTick() >= end) MoveWithMembers(*note, -shift);
            ++pos;
        }
        list->ResetCursor();
    }
}

// ---- events ------------------------------------------------------------------

void CEventList::InsertSpan(int32_t start, int32_t end) {
    qk::CountSongEdit();
    if (end <= start) return;
    const int64_t shift = int64_t{end} - start;
    // Unlike the note lists, no records are cleared here; each event at or after start moves by
    // the shift.
    for (auto& item : items_)
        if (item->GetTick() >= start) item->MoveTick(shift);
    ResetCursor();
}

void CEventList::DeleteSpan(int32_t start, int32_t end) {
    qk::CountSongEdit();
    if (end <= start) return;
    const int64_t shift = int64_t{end} - start;
    // The same walk as the notes' DeleteSpan: events in the span are removed, and later ones move
    // back by end - start.
    for (Position pos = GetHeadPosition(); pos != End();) {
        CMidiObject* event = pos->get();
        if (event->GetTick() >= start && event->GetTick() < end) {
            pos = RemoveAt(pos);
            continue;
        }
        if (event->GetTick() >= end) event->MoveTick(-shift);
        ++pos;
    }
    ResetCursor();
}

// ---- symbols -----------------------------------------------------------------

namespace {

// Both ends move by the same delta, so the symbol keeps its extent.
void MoveSymbol(CSymbolData& symbol, int64_t delta) {
    symbol.startTick = CMidiObject::MovedTick(symbol.startTick, delta);
    symbol.endTick = CMidiObject::MovedTick(symbol.endTick, delta);
}

}  // namespace

void CSymbolList::InsertSpan(int32_t start, int32_t end) {
    if (end <= start) return;
    if (undo_) undo_->RemoveAll();
    const int64_t shift = int64_t{end} - start;
    // Only the start tick decides: a symbol starting before start keeps both ticks even when its
    // end lies at or after start.
    for (auto& symbol : symbols_)
        if (symbol->startTick >= start) MoveSymbol(*symbol, shift);
}

void CSymbolList::DeleteSpan(int32_t start, int32_t end) {
    if (end <= start) return;
    // Undo records point at symbols: they go before any symbol is freed.
    if (undo_) undo_->RemoveAll();
    const int64_t shift = int64_t{end} - start;
    for (auto it = symbols_.begin(); it != symbols_.end();) {
        CSymbolData& symbol = **it;
        if (symbol.startTick >= start && symbol.startTick < end) {
            // erase yields the position after the removed symbol, so the loop does not advance.
            it = symbols_.erase(it);
            continue;
        }
        if (symbol.startTick >= end) MoveSymbol(symbol, -shift);
        ++it;
    }
}

// ---- chord values ------------------------------------------------------------

namespace {

// One item per type at tick 0 with the given values, in type order.
std::vector<std::unique_ptr<CChordData>> StartItems(const AccompState& values) {
    std::vector<std::unique_ptr<CChordData>> items;
    for (int type = 0; type < ChordValue::kCount; ++type)
        items.push_back(std::make_unique<CChordData>(0, static_cast<uint8_t>(type), values[type]));
    return items;
}

}  // namespace

void CChordPtrArray::InsertSpan(int32_t start, int32_t end) {
    if (end <= start) return;
    const int64_t shift = int64_t{end} - start;
    // Taken before any tick moves: when start <= 0 the items at tick 0 move away, and the seeds
    // below restore the same values at tick 0. Example: start 0, end 480: the items at 0 go to
    // 480, and new items at 0 carry the old start values.
    const AccompState atStart = GetValuesAt(0);
    for (auto& item : items_)
        if (item->GetTick() >= start) item->MoveTick(shift);
    if (start <= 0) {
        auto seeds = StartItems(atStart);
        // The seeds go in front, at tick 0, one per type in type order.
        items_.insert(items_.begin(), std::make_move_iterator(seeds.begin()), std::make_move_iterator(seeds.end()));
    }
    // The items' ticks changed, so the cache is cleared.
    ClearCache();
}

void CChordPtrArray::DeleteSpan(int32_t start, int32_t end) {
    if (end <= start) return;
    const int64_t shift = int64_t{end} - start;
    // What was in force just before the span's end carries on from tick 0
    // when the span starts there.
    const AccompState beforeEnd = GetValuesAt(end - 1);
    // Kept items are moved into a new vector; the skipped ones stay in items_ and are freed when
    // items_ is replaced below.
    std::vector<std::unique_ptr<CChordData>> kept;
    kept.reserve(items_.size());
    for (auto& item : items_) {
        if (item->GetTick() >= start && item->GetTick() < end) continue;
        if (item->GetTick() >= end) item->MoveTick(-shift);
        kept.push_back(std::move(item));
    }
    // A span from tick 0 removed the items that set the start values; the seeds carry the values
    // in force at end - 1. Example: start 0, end 480 with a change at 240: the song now starts
    // with the values set at 240.
    if (start <= 0) {
        auto seeds = StartItems(beforeEnd);
        kept.insert(kept.begin(), std::make_move_iterator(seeds.begin()), std::make_move_iterator(seeds.end()));
    }
    items_ = std::move(kept);
    ClearCache();
}

// ---- measure marks -----------------------------------------------------------

namespace {

// Only the low four bits name the repeat; the high bits are ignored.
bool IsRepeatKind(uint8_t kind) {
    const int low = kind & 0x0F;
    return low == CInformList::kRepeatStart || low == CInformList::kRepeatEnd;
}

}  // namespace

// Matches the whole kind byte, high bits included, and returns the first match in list order.
CInformation* CInformList::FindMark(int32_t measure, uint8_t kind) {
    for (auto& item : items_) {
        auto* mark = static_cast<CInformation*>(item.get());
        if (mark->GetMeasure() == measure && mark->kind == kind) return mark;
    }
    return nullptr;
}

namespace {

// Behind the marks of the measure and of earlier ones.
CInformList::Position OrderedPlace(CInformList& list, int32_t measure) {
    CInformList::Position pos = list.GetHeadPosition();
    while (pos != list.End() && list.GetObjectAt(pos)->GetMeasure() <= measure) ++pos;
    return pos;
}

}  // namespace

// The bits are stored as four bytes, lowest first: 0x0102 becomes 02 01 00 00. Only the first
// ending mark of the measure is changed, and bits 0 removes it.
void CInformList::SetEndingMark(int32_t measure, uint32_t bits) {
    for (Position pos = GetHeadPosition(); pos != End(); ++pos) {
        CInformation* mark = GetObjectAt(pos);
        if (mark->GetMeasure() != measure || mark->kind != kEnding) continue;
        if (bits == 0) {
            RemoveAt(pos);
        } else {
            const uint8_t data[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                                     static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
            mark->SetData(kEnding, data, sizeof data);
        }
        return;
    }
    // No mark and no bits: there is nothing to remove or add.
    if (bits == 0) return;
    auto mark = std::make_unique<CInformation>(measure, kEnding);
    const uint8_t data[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                             static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
    mark->SetData(kEnding, data, sizeof data);
    InsertAt(OrderedPlace(*this, measure), std::move(mark));
}

// Three cases by code: kResetRepeat removes the first repeat mark of the measure (of low kind
// resetKind when that is not 0), a code above 15 flips its bits in the first repeat mark's kind,
// and any other code from 0 to 15 adds a mark of that kind.
void CInformList::SetRepeatMark(int32_t measure, int code, int resetKind) {
    if (code == kResetRepeat) {
        for (Position pos = GetHeadPosition(); pos != End(); ++pos) {
            CInformation* mark = GetObjectAt(pos);
            if (mark->GetMeasure() != measure || !IsRepeatKind(mark->kind)) continue;
            if (resetKind != 0 && (mark->kind & 0x0F) != resetKind) continue;
            RemoveAt(pos);
            return;
        }
        return;
    }
    if (code > 15) {
        for (auto& item : items_) {
            auto* mark = static_cast<CInformation*>(item.get());
            if (mark->GetMeasure() == measure && IsRepeatKind(mark->kind)) {
                // XOR toggles, so a second call with the same code restores the kind: code 0x10
                // sets bit 4, and calling again clears it.
                mark->kind = static_cast<uint8_t>(mark->kind ^ code);
                return;
            }
        }
        return;
    }
    // Negative codes are refused. A mark of exactly this kind is not added twice, but one with
    // extra high bits set does not count as a match.
    if (code < 0 || FindMark(measure, static_cast<uint8_t>(code)) != nullptr) return;
    InsertAt(OrderedPlace(*this, measure), std::make_unique<CInformation>(measure, static_cast<uint8_t>(code)));
}

// A bar-line mark has a style 1..5 in its low four bits, or low bits 0 with only high flag bits.
bool CInformList::IsBarLineKind(uint8_t kind) {
    const int low = kind & 0x0F;
    return (low >= 1 && low <= 5) || (low == 0 && kind >= kBarFlag);
}

CInformation* CInformList::FindBarLineMark(int32_t measure) {
    for (auto& item : items_) {
        auto* mark = static_cast<CInformation*>(item.get());
        if (mark->GetMeasure() == measure && IsBarLineKind(mark->kind)) return mark;
    }
    return nullptr;
}

// Accepted styles run from kPlainBar to 5 and from kBarFlag to 0xFF. Only the first bar-line mark
// of the measure is looked at, and true means the list changed.
bool CInformList::SetBarStyle(int32_t measure, int style) {
    if (measure < 0 || style < kPlainBar || style > 0xFF || (style > 5 && style < kBarFlag)) return false;
    Position pos = GetHeadPosition();
    while (pos != End() && !(GetObjectAt(pos)->GetMeasure() == measure && IsBarLineKind(GetObjectAt(pos)->kind))) ++pos;
    if (pos == End()) {
        // A plain bar with no mark is already in force, so nothing changes.
        if (style == kPlainBar) return false;
        InsertAt(OrderedPlace(*this, measure), std::make_unique<CInformation>(measure, static_cast<uint8_t>(style)));
        return true;
    }
    CInformation* mark = GetObjectAt(pos);
    uint8_t kind = mark->kind;
    if (style == kPlainBar) {
        RemoveAt(pos);
        return true;
    }
    if (style >= kBarFlag) {
        // A flag style toggles its bits in the kind and keeps the low style.
        kind = static_cast<uint8_t>(kind ^ style);
    } else {
        // A low style replaces the low four bits and keeps the high ones: kind 0x13 with style 2
        // becomes 0x12.
        kind = static_cast<uint8_t>((kind & 0xF0) | style);
    }
    // Toggling off the last flag of a mark whose low bits are 0 leaves no bar line, so the mark
    // goes.
    if (kind == 0) {
        RemoveAt(pos);
        return true;
    }
    // Setting the same style again changes nothing and returns false.
    if (kind == mark->kind) return false;
    mark->kind = kind;
    return true;
}

// ---- whole tracks ------------------------------------------------------------

bool CMidiFile::ExchangeTracks(int a, int b) {
    // Track 0 is never exchanged; a == b succeeds without a change.
    if (a < 1 || b < 1 || a >= kMaxTracks || b >= kMaxTracks) return false;
    if (a == b) return true;
    const auto i = static_cast<std::size_t>(a);
    const auto j = static_cast<std::size_t>(b);
    // A symbol list moves with the note list whose undo list it shares.
    std::swap(noteLists_[i], noteLists_[j]);
    std::swap(eventLists_[i], eventLists_[j]);
    std::swap(symbolLists_[i], symbolLists_[j]);
    std::swap(trackBytes_[i], trackBytes_[j]);
    std::swap(trackNames_[i], trackNames_[j]);
    std::swap(lyrics_[i], lyrics_[j]);
    std::swap(trackData_[i], trackData_[j]);
    // The swapped chains still carry their old numbers, so SetTrack relabels every list of each
    // chain.
    noteLists_[i]->SetTrack(a);
    noteLists_[j]->SetTrack(b);
    return true;
}

// Track 0 and tracks at or beyond the count are refused.
bool CMidiFile::RemoveTrack(int track) {
    if (track < 1 || track >= trackCount_) return false;
    // The removed track's lists go to the last slot, where they are replaced.
    for (int t = track; t + 1 < kMaxTracks; ++t) ExchangeTracks(t, t + 1);
    const auto last = static_cast<std::size_t>(kMaxTracks - 1);
    // Its import slots and undo records go with its notes; the symbol list
    // goes before the note list whose undo list it shares.
    noteLists_[last]->DeleteAllNotes();
    symbolLists_[last].reset();
    // A new list starts at 120 ticks per quarter, so it takes the song's value next.
    noteLists_[last] = std::make_unique<CNoteList>(this, kMaxTracks - 1);
    noteLists_[last]->SetTicksPerQuarter(ticksPerQuarter_);
    // The new symbol list records into the new note list's undo list, so the two share it as
    // before.
    symbolLists_[last] = std::make_unique<CSymbolList>(noteLists_[last]->GetUndoList());
    eventLists_[last] = std::make_unique<CEventList>();
    trackBytes_[last] = 0;
    trackNames_[last].clear();
    lyrics_[last].clear();
    trackData_[last].clear();
    --trackCount_;
    return true;
}
