// The selection operations of the measure window and the note clipboard
// stream: copy, cut, paste and the paste's dry run.
#include <algorithm>
#include <climits>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "model/actions.h"
#include "model/measure.h"
#include "notation-engine/measurewindow.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "notation-engine/notestream.h"

namespace {

int Pitch(const CNoteData& note) { return int{note.key} + int{note.accidental}; }

}  // namespace

// What a dry run would have inserted so far, so that the later notes of the
// stream meet the earlier ones as the real paste makes them meet.
struct CMeasureWindow::PasteState {
    struct Member {
        int64_t tick;
        int pitch;
    };
    struct Group {
        const CNoteData* real;  // a head of the list, or null for a head the paste would create
        int64_t tick;
        int64_t length;
        std::vector<Member> members;
    };
    struct Plain {
        int64_t tick;
        int pitch;
    };

    explicit PasteState(bool dry) : dryRun(dry) {}

    Group* FindReal(const CNoteData* head) {
        for (Group& g : groups)
            if (g.real == head) return &g;
        return nullptr;
    }

    bool dryRun;
    std::vector<Plain> plains;
    std::vector<Group> groups;
};

template <class Fn>
void CMeasureWindow::WalkSelection(CNoteList& list, Fn&& fn) const {
    if (selStart_ < 0) return;
    for (CNoteData& item : list) {
        CNoteData* note = &item;
        if (note->IsDeleted()) continue;
        if (note->GetTick() >= selEnd_) break;
        if (!note->IsGroup()) {
            if (note->GetTick() >= selStart_ && !fn(*note)) return;
            continue;
        }
        // A head that reaches into the selection: its members that start in it.
        if (note->GetEnd() <= selStart_) continue;
        for (CNoteData* m = note->GetNextMember(); m != nullptr; m = m->GetNextMember()) {
            if (m->IsDeleted()) continue;
            if (m->GetTick() >= selEnd_) break;
            if (m->GetTick() >= selStart_ && !fn(*m)) return;
        }
    }
}

int CMeasureWindow::SelectionHasNotes(CNoteList& list) const {
    int found = 0;
    WalkSelection(list, [&](CNoteData&) {
        found = 1;
        return false;
    });
    return found;
}

void CMeasureWindow::ToggleShowAsX(CNoteList& list) const {
    WalkSelection(list, [](CNoteData& note) {
        note.flags ^= CNoteData::kShowAsX;
        return true;
    });
}

void CMeasureWindow::MarkIfSelected(CNoteData& note) const {
    if (selStart_ < 0) return;
    if (note.GetTick() >= selStart_ && note.GetTick() < selEnd_) note.flags |= CNoteData::kLayoutSelected;
}

int CMeasureWindow::CopySelection(CNoteList& list, NoteStreamWriter& out, bool cut) const {
    if (selStart_ < 0) return 0;
    out.WriteU32(static_cast<uint32_t>(selStart_));
    int written = 0;
    WalkSelection(list, [&](CNoteData& note) {
        out.WriteU8(NoteStreamWriter::kNoteMarker);
        out.WriteNote(note);
        ++written;
        // Only marks the note deleted: the walk goes on over it.
        if (cut) list.DeleteNote(&note, false);
        return true;
    });
    if (cut && written > 0) list.CommitPending();
    out.WriteU8(NoteStreamWriter::kEndMarker);
    return written > 0 ? 1 : 0;
}

int CMeasureWindow::PasteNotes(CNoteList& list, NoteStreamReader& in) const { return ReadAndPlace(list, in, false); }

int CMeasureWindow::CanPasteNotes(CNoteList& list, NoteStreamReader& in) const { return ReadAndPlace(list, in, true); }

// May a plain note of this pitch go to this tick? The notes are compared by
// their 128th-note slot: a live plain note of the same pitch in the same slot,
// or a group spanning the slot, refuses it.
bool CMeasureWindow::PlainMayBePlaced(CNoteList& list, int64_t tick, int pitch, const PasteState& state) const {
    const int64_t q = std::max(TicksPerQuarter() / 32, 1);
    auto slot = [q](int64_t t) { return (t + q / 3) / q * q; };
    const int64_t s = slot(tick);
    for (const CNoteData& n : std::as_const(list)) {
        if (n.IsDeleted()) continue;
        if (!n.IsGroup()) {
            const int64_t ns = slot(n.GetTick());
            if (ns > s) break;
            if (ns == s && Pitch(n) == pitch) return false;
        } else if (n.GetTick() < s && n.GetEnd() > s) {
            return false;
        }
    }
    for (const PasteState::Plain& p : state.plains)
        if (slot(p.tick) == s && p.pitch == pitch) return false;
    for (const PasteState::Group& g : state.groups)
        if (g.real == nullptr && g.tick < s && g.tick + g.length > s) return false;
    return true;
}

// Finds the head of the group into which a pasted member falls, or the tick
// at which the paste has to make one (head null). False drops the member.
bool CMeasureWindow::FindGroupHead(CNoteList& list, int64_t t, uint32_t length, uint8_t flags, int pitch,
                                   PasteState& state, CNoteData*& head, int64_t& headTick) const {
    head = nullptr;
    headTick = 0;
    // Only triplet members are pasted, and only those with a length: the
    // member stands on a multiple of its length within a group three times
    // as long (the model's rule for pasted members).
    if ((flags & CNoteData::kGroupKind1) == 0 || length == 0) return false;
    if (song_ == nullptr) return false;
    int64_t c = 0;
    if (!song_->PastedTupletStart(t, length, c)) return false;
    const int64_t g = 3 * int64_t{length};

    // The notes over the group's span: the same rule as for entered members.
    if (!list.FindGroupPlace(c, g, t, pitch, head)) return false;

    PasteState::Group* assumed = nullptr;
    if (state.dryRun) {
        for (const PasteState::Plain& p : state.plains)
            if (p.tick >= c && p.tick < c + g) return false;
        for (PasteState::Group& grp : state.groups) {
            if (grp.real != nullptr) continue;
            if (grp.tick == c) {
                if (grp.length != g) return false;
                if (assumed == nullptr && head == nullptr) assumed = &grp;
            } else if (grp.tick < c && grp.tick + grp.length > c) {
                return false;
            }
        }
        PasteState::Group* pending = head != nullptr ? state.FindReal(head) : assumed;
        if (pending != nullptr)
            for (const PasteState::Member& mem : pending->members)
                if (mem.tick == t && mem.pitch == pitch) return false;
    }

    if (head != nullptr && (head->flags & CNoteData::kGroupKind1) == 0) return false;
    headTick = c;

    if (state.dryRun) {
        PasteState::Group* grp = head != nullptr ? state.FindReal(head) : assumed;
        if (grp == nullptr) {
            state.groups.push_back({head, c, g, {}});
            grp = &state.groups.back();
        }
        grp->members.push_back({t, pitch});
    }
    return true;
}

int CMeasureWindow::ReadAndPlace(CNoteList& list, NoteStreamReader& in, bool dryRun) const {
    if (pastePoint_ < 0) return 0;
    uint32_t start = 0;
    uint8_t marker = 0;
    // A stream without notes (or too short to hold one) places nothing and
    // loses nothing.
    if (!in.ReadU32(start) || !in.ReadU8(marker) || marker != NoteStreamWriter::kNoteMarker) return dryRun ? 1 : 0;

    PasteState state(dryRun);
    const int64_t shift = int64_t{pastePoint_} - int64_t{start};
    int inserted = 0;
    for (;;) {
        auto note = std::make_unique<CNoteData>();
        if (!in.ReadNote(*note)) {
            // The stream ends inside a note: that note is lost.
            if (dryRun) return 0;
            break;
        }
        const bool more = in.ReadU8(marker) && marker == NoteStreamWriter::kNoteMarker;
        const int64_t tick = int64_t{in.GetLastStoredTick()} + shift;
        // A pasted note is live; the other flags come as they were copied.
        note->flags &= static_cast<uint8_t>(~CNoteData::kDeleted);
        const int pitch = Pitch(*note);

        bool placed = false;
        if (tick >= 0 && tick <= std::numeric_limits<int32_t>::max()) {
            note->SetTick(tick);
            if ((note->flags & CNoteData::kGroupMask) != 0) {
                CNoteData* head = nullptr;
                int64_t headTick = 0;
                placed = FindGroupHead(list, tick, note->length, note->flags, pitch, state, head, headTick);
                if (placed && !dryRun) {
                    if (head == nullptr) {
                        auto made = std::make_unique<CNoteData>(0, 0, static_cast<uint32_t>(3 * int64_t{note->length}), 0);
                        made->flags = note->flags & CNoteData::kGroupMask;
                        made->SetTick(headTick);
                        // Pending: it goes with its member into the paste's step.
                        head = list.InsertNoteInMeasure(std::move(made), 0, false);
                    }
                    CNoteData* member = head->InsertMember(std::move(note));
                    if (list.GetUndoList() != nullptr) list.GetUndoList()->AddInsertedNote(member, false);
                    ++inserted;
                }
            } else {
                placed = PlainMayBePlaced(list, tick, pitch, state);
                if (placed && dryRun) state.plains.push_back({tick, pitch});
                if (placed && !dryRun && list.InsertNote(note, false)) ++inserted;
            }
        }
        if (!placed && dryRun) return 0;
        if (!more) break;
    }
    if (dryRun) return 1;
    if (inserted == 0) return 0;
    list.CommitPending();
    return 1;
}
