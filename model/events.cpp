/*
 * Implements the queries and edits for a track's channel events and for the tempo map. Four
 * template walks (InForce, Next, Set, Remove) take a match predicate, so pitch bend, channel
 * pressure and each controller number share one code path, and the public per-kind methods are
 * thin wrappers around them. InForce and ScanPatch leave cursor_ on the first event behind the
 * tick, and Next continues from there, so a query has to come before a run of "next" calls. Patch
 * edits read the patch in force through ScanPatch, then change a bank group in place or insert
 * events so that the same scan finds the new patch.
 */
#include "model/events.h"
#include "model/actions.h"

#include <algorithm>

namespace {

// Clamps to 0-127, so 200 becomes 127 and -5 becomes 0.
uint8_t DataByte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 127)); }

int32_t NonNegative(int32_t tick) { return std::max<int32_t>(tick, 0); }

bool IsPitchBend(const CEventData& e) { return e.Kind() == CEventData::kPitchBend; }
bool IsChannelPressure(const CEventData& e) { return e.Kind() == CEventData::kChannelPressure; }
bool IsProgramChange(const CEventData& e) { return e.Kind() == CEventData::kProgramChange; }

// The status is stored as given, so a bare kind constant leaves the channel bits 0.
std::unique_ptr<CEventData> MakeEvent(int32_t tick, uint8_t status, uint8_t d1, uint8_t d2) {
    auto e = std::make_unique<CEventData>(status, d1, d2);
    e->SetTick(tick);
    return e;
}

}  // namespace

// Because 8192 is a multiple of 128, the low seven bits of the value equal those of value + 8192.
// Traced: 0 gives 0/64, -1 gives 127/63, 8191 gives 127/127 and -8192 gives 0/0.
void EncodePitchBend(int value, uint8_t& data1, uint8_t& data2) {
    value = std::clamp(value, -8192, 8191);
    data1 = static_cast<uint8_t>(value & 127);
    data2 = static_cast<uint8_t>(((value + 8192) >> 7) & 127);
}

// Inverts EncodePitchBend. For example, 127/63 gives (63 - 64) x 128 + 127 = -1.
int DecodePitchBend(uint8_t data1, uint8_t data2) { return ((data2 & 127) - 64) * 128 + (data1 & 127); }

// ---- CEventList: generic walks ---------------------------------------------

template <class Match>
CEventData* CEventList::InForce(int32_t tick, Match match) {
    // Keeps the last match among the events at or before the tick, and leaves cursor_ on the first
    // event behind it (or at the end) for Next.
    CEventData* found = nullptr;
    ResetCursor();
    while (cursor_ != items_.end() && (*cursor_)->GetTick() <= tick) {
        auto* e = static_cast<CEventData*>(cursor_->get());
        if (match(*e)) found = e;
        ++cursor_;
    }
    return found;
}

template <class Match>
CEventData* CEventList::Next(int32_t& tick, Match match) {
    // Skips events of other kinds. The cursor ends up just behind the event that is returned.
    while (CEventData* e = GetNextCursorObject()) {
        if (match(*e)) {
            tick = e->GetTick();
            return e;
        }
    }
    tick = -1;
    return nullptr;
}

template <class Match>
void CEventList::Set(int32_t tick, bool insert, Match match, uint8_t status, uint8_t d1, uint8_t d2) {
    // The edit is counted before anything else happens, including the insert path.
    qk::CountSongEdit();
    tick = NonNegative(tick);
    if (insert) {
        InsertByTick(MakeEvent(tick, status, d1, d2));
        return;
    }
    // Replace the last event of the kind at or before the tick: the new event
    // takes its tick and its place in the list, the old one is gone.
    CEventData* last = nullptr;
    // The walk stops at the first event behind the tick, so the last match seen is the one in
    // force.
    for (auto& item : items_) {
        if (item->GetTick() > tick) break;
        auto* e = static_cast<CEventData*>(item.get());
        if (match(*e)) last = e;
    }
    // Overwriting in place keeps the old event's tick and list position.
    if (last != nullptr) {
        last->status = status;
        last->data1 = d1;
        last->data2 = d2;
    } else {
        // With no earlier event of the kind, the value goes to tick 0 and holds from the track
        // start. For example, setting a bend at tick 480 on a track with no bends puts it at tick
        // 0.
        InsertByTick(MakeEvent(0, status, d1, d2));
    }
}

template <class Match>
void CEventList::Remove(int32_t from, int32_t to, Match match) {
    // Events before from are stepped over. The walk ends at the first event past to, so a range
    // with to < from removes nothing.
    qk::CountSongEdit();
    Position pos = items_.begin();
    // RemoveAt hands back the position behind the removed event, which is why pos is not advanced
    // in that branch.
    while (pos != items_.end() && (*pos)->GetTick() <= to) {
        const auto& e = static_cast<const CEventData&>(**pos);
        if (e.GetTick() >= from && match(e)) {
            pos = RemoveAt(pos);
        } else {
            ++pos;
        }
    }
}

CEventList::Position CEventList::InsertAfterEqual(std::unique_ptr<CEventData> event) {
    Position hint = items_.begin();
    return InsertByTickFrom(hint, std::move(event));
}

// ---- Patches ----------------------------------------------------------------

// What the walk over the events up to a tick found about the patch in force.
struct CEventList::PatchScan {
    // Starting at kNoProgram gives a patch with program 255 when no program change is found.
    int program = static_cast<int>(kNoProgram);
    int bankLsb = 0;
    int bankMsb = 0;
    // Bank select values received and not yet taken by a program change: a
    // device switches banks only at the next program change.
    int pendingLsb = 0;
    int pendingMsb = 0;
    bool found = false;          // a group or a program change set the patch
    bool setterIsGroup = false;  // the last one to set it was a bank group
    Position setter;             // its first event
    Position groupLsb;           // controller 0x20 of that group
    Position groupProgram;       // program change of that group, or End()
    bool hasProgram = false;
    Position programPos;         // the program change in force
};

// A bank group is controller 0 (MSB), controller 0x20 (LSB), program change, as
// SetPatchAt writes it. The group's further events are taken whatever their
// tick. The patch found is the one a device would play: bank select values,
// in a group or on their own, take effect at the next program change; a
// program change takes the bank selected before it.
uint32_t CEventList::ScanPatch(int32_t tick, PatchScan& s) {
    const Position end = items_.end();
    auto at = [](Position p) -> CEventData& { return static_cast<CEventData&>(**p); };
    // End() marks "no program change in the group".
    s.groupProgram = end;
    Position pos = items_.begin();
    while (pos != end && (*pos)->GetTick() <= tick) {
        CEventData& e = at(pos);
        // Controller 0 starts a possible group. Even without a following 0x20 it is recorded as a
        // pending MSB.
        if (e.IsController(0)) {
            const Position start = pos++;
            s.pendingMsb = e.data2;
            // pos has already moved past the controller, so continue must not step again.
            if (pos == end || !at(pos).IsController(0x20)) continue;
            const Position lsb = pos++;
            s.pendingLsb = at(lsb).data2;
            s.found = true;
            s.setterIsGroup = true;
            s.setter = start;
            s.groupLsb = lsb;
            // Clears the program position of an earlier group, so a group without its own program
            // change does not point at that one.
            s.groupProgram = end;
            // Only a program change directly behind the 0x20 completes the group. It may lie past
            // the tick.
            if (pos != end && IsProgramChange(at(pos))) {
                s.bankMsb = s.pendingMsb;
                s.bankLsb = s.pendingLsb;
                s.program = at(pos).data1;
                s.hasProgram = true;
                s.programPos = pos;
                s.groupProgram = pos++;
            }
            continue;
        }
        // A lone controller 0x20 only changes the pending LSB.
        if (e.IsController(0x20)) s.pendingLsb = e.data2;
        // A lone program change takes the pending bank. For example, controller 0 = 1 at tick 0
        // and program 5 at tick 10 give MSB 1, LSB 0 and program 5, which is patch (1 x 256 + 0) x
        // 256 + 5 = 65541.
        if (IsProgramChange(e)) {
            s.bankMsb = s.pendingMsb;
            s.bankLsb = s.pendingLsb;
            s.program = e.data1;
            s.hasProgram = true;
            s.programPos = pos;
            s.found = true;
            s.setterIsGroup = false;
            s.setter = pos;
        }
        ++pos;
    }
    // The cursor may end behind the tick when a group's tail was taken past it.
    cursor_ = pos;
    return MakePatch(static_cast<uint32_t>(s.program), static_cast<uint32_t>(s.bankLsb),
                     static_cast<uint32_t>(s.bankMsb));
}

uint32_t CEventList::GetPatchAt(int32_t tick) {
    PatchScan scan;
    return ScanPatch(tick, scan);
}

void CEventList::SetPatchAt(int32_t tick, int program, int bankLsb, int bankMsb) {
    tick = NonNegative(tick);
    const uint8_t prog = DataByte(program);
    const uint8_t lsb = DataByte(bankLsb);
    const uint8_t msb = DataByte(bankMsb);
    PatchScan s;
    ScanPatch(tick, s);
    // With no program change in force the scanned program is 255. That can never equal a clamped
    // value, so a patch is always written then.
    const bool sameBank = s.bankLsb == lsb && s.bankMsb == msb;
    const bool sameProgram = s.program == prog;
    if (sameBank && sameProgram) return;

    // Only the program differs. A lone program change takes the bank selected before it.
    if (sameBank) {
        if (s.hasProgram && (*s.programPos)->GetTick() == tick) {
            static_cast<CEventData&>(**s.programPos).data1 = prog;
        } else {
            InsertAfterEqual(MakeEvent(tick, CEventData::kProgramChange, prog, 0));
        }
        return;
    }

    // Something already sets the patch at exactly this tick, so it is changed in place rather than
    // adding events.
    if (s.found && (*s.setter)->GetTick() == tick) {
        if (s.setterIsGroup) {
            static_cast<CEventData&>(**s.setter).data2 = msb;
            auto& lsbEvent = static_cast<CEventData&>(**s.groupLsb);
            lsbEvent.data2 = lsb;
            if (s.groupProgram != items_.end()) {
                static_cast<CEventData&>(**s.groupProgram).data1 = prog;
            } else {
                // A group without its program change gets one behind its
                // controller 0x20.
                InsertBefore(std::next(s.groupLsb),
                             MakeEvent(lsbEvent.GetTick(), CEventData::kProgramChange, prog, 0));
            }
        } else {
            // A lone program change at the tick is turned into a group by putting MSB and LSB
            // controllers in front of it.
            auto& change = static_cast<CEventData&>(**s.setter);
            InsertBefore(s.setter, MakeEvent(tick, CEventData::kController, 0, msb));
            InsertBefore(s.setter, MakeEvent(tick, CEventData::kController, 0x20, lsb));
            change.data1 = prog;
        }
        return;
    }

    // Each event goes directly behind the one before it, so the three stay adjacent in group
    // order. ScanPatch recognises a group only in that order.
    const Position first = InsertAfterEqual(MakeEvent(tick, CEventData::kController, 0, msb));
    const Position second = InsertBefore(std::next(first), MakeEvent(tick, CEventData::kController, 0x20, lsb));
    InsertBefore(std::next(second), MakeEvent(tick, CEventData::kProgramChange, prog, 0));
}

// ---- Pitch bend, pressure, controllers -------------------------------------

int CEventList::GetPitchBendAt(int32_t tick) {
    const CEventData* e = InForce(tick, IsPitchBend);
    // Without a pitch bend in force the result is 0, the centre.
    return e ? DecodePitchBend(e->data1, e->data2) : 0;
}

int CEventList::GetNextPitchBend(int32_t& tick) {
    const CEventData* e = Next(tick, IsPitchBend);
    return e ? DecodePitchBend(e->data1, e->data2) : 0;
}

int CEventList::GetChannelPressureAt(int32_t tick) {
    const CEventData* e = InForce(tick, IsChannelPressure);
    return e ? e->data1 : 0;
}

int CEventList::GetNextChannelPressure(int32_t& tick) {
    const CEventData* e = Next(tick, IsChannelPressure);
    return e ? e->data1 : 0;
}

int CEventList::GetControllerAt(int controller, int32_t tick) {
    const CEventData* e = InForce(tick, [controller](const CEventData& x) { return x.IsController(controller); });
    return e ? e->data2 : 0;
}

int CEventList::GetNextController(int controller, int32_t& tick) {
    const CEventData* e = Next(tick, [controller](const CEventData& x) { return x.IsController(controller); });
    return e ? e->data2 : 0;
}

void CEventList::SetPitchBend(int32_t tick, int value, bool insert) {
    uint8_t d1 = 0, d2 = 0;
    EncodePitchBend(value, d1, d2);
    Set(tick, insert, IsPitchBend, CEventData::kPitchBend, d1, d2);
}

void CEventList::SetChannelPressure(int32_t tick, int value, bool insert) {
    Set(tick, insert, IsChannelPressure, CEventData::kChannelPressure, DataByte(value), 0);
}

void CEventList::SetController(int controller, int32_t tick, int value, bool insert) {
    // Numbers outside 0-127 are ignored, and no edit is counted.
    if (controller < 0 || controller > 127) return;
    Set(tick, insert, [controller](const CEventData& x) { return x.IsController(controller); },
        CEventData::kController, static_cast<uint8_t>(controller), DataByte(value));
}

void CEventList::RemovePitchBends(int32_t from, int32_t to) { Remove(from, to, IsPitchBend); }

void CEventList::RemoveChannelPressures(int32_t from, int32_t to) { Remove(from, to, IsChannelPressure); }

void CEventList::RemoveControllers(int controller, int32_t from, int32_t to) {
    Remove(from, to, [controller](const CEventData& x) { return x.IsController(controller); });
}

// ---- Tempo ------------------------------------------------------------------

void CTempoData::SetTempo(int tempo) { tempo_ = static_cast<uint16_t>(std::clamp(tempo, 1, 65535)); }

// The list starts with one item of 120 at tick 0, so GetTempoAt has a value from the start.
CTempoList::CTempoList() { AddTail(std::make_unique<CTempoData>(0, CTempoData::kDefaultTempo)); }

void CTempoList::SetTempo(int32_t tick, int tempo, int /*flag*/) {
    qk::CountSongEdit();
    tick = NonNegative(tick);
    // Tempo changes read from a file arrive in tick order: they go behind the
    // last item (or change it) without a walk over the list.
    if (!items_.empty()) {
        auto* tail = static_cast<CTempoData*>(items_.back().get());
        if (tail->GetTick() < tick) {
            AddTail(std::make_unique<CTempoData>(tick, tempo));
            return;
        }
        if (tail->GetTick() == tick) {
            tail->SetTempo(tempo);
            return;
        }
    }
    // Only an item exactly at the tick counts. With several there, the last one is changed.
    CTempoData* last = nullptr;
    for (auto& item : items_) {
        if (item->GetTick() > tick) break;
        if (item->GetTick() == tick) last = static_cast<CTempoData*>(item.get());
    }
    if (last != nullptr) {
        last->SetTempo(tempo);
        return;
    }
    // The search for the insert position starts at the first item.
    Position hint = items_.begin();
    InsertByTickFrom(hint, std::make_unique<CTempoData>(tick, tempo));
}

void CTempoList::RemoveRange(int32_t from, int32_t to) {
    qk::CountSongEdit();
    Position pos = items_.begin();
    // A removal that takes the tick-0 item leaves earlier ticks with the default of 120.
    while (pos != items_.end() && (*pos)->GetTick() <= to) {
        if ((*pos)->GetTick() >= from) {
            pos = RemoveAt(pos);
        } else {
            ++pos;
        }
    }
}

int CTempoList::GetTempoAt(int32_t tick) const {
    // Ticks before the first item, or an empty list, give 120.
    int tempo = CTempoData::kDefaultTempo;
    for (const auto& item : items_) {
        if (item->GetTick() > tick) break;
        tempo = static_cast<const CTempoData&>(*item).GetTempo();
    }
    return tempo;
}
