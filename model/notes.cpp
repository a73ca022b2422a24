/*
 * Stores the notes of a song track as lists of voices, where a group (tuplet) head owns a
 * tick-ordered chain of member notes, and maps stored keys to MIDI keys. A CNoteData is also a
 * chain link: a head owns its first member through next_, and each member owns the next. A
 * CNoteList holds top-level notes and heads in tick order and owns the next voice list through its
 * own next_. Edits go through an optional undo log that records insertions and deletions, pending
 * until committed, and a raw insertion leaves a preview note that the next insert or delete
 * removes first. Lists keep raw cursor pointers and the song keeps sounding-note slots, so
 * WillRemove or ForgetPointers must run before items are freed. CMidiFile places tuplet heads on
 * the beat grid and inserts a pending head that joins the undo step of the member inserted after
 * it.
 */
#include "model/notes.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <unordered_set>

#include "model/actions.h"
#include "model/measure.h"
#include "model/midifile.h"

// ---- CNoteData ----------------------------------------------------------------

CNoteData::~CNoteData() {
    // Free the chain one member at a time: a long chain must not recurse.
    std::unique_ptr<CNoteData> member = std::move(next_);
    while (member) member = std::move(member->next_);
}

// The key is clamped to 0..255, and the five black-key pitch classes (1, 3, 6, 8, 10) become the
// white key below with accidental +1: 61 gives key 60 and accidental 1, while 62 gives key 62 and
// accidental 0.
void CNoteData::SplitMidiKey(int midiKey, uint8_t& key, int8_t& accidental) {
    const int k = std::clamp(midiKey, 0, 255);
    switch (k % 12) {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10:
            key = static_cast<uint8_t>(k - 1);
            accidental = 1;
            break;
        default:
            key = static_cast<uint8_t>(k);
            accidental = 0;
            break;
    }
}

std::unique_ptr<CNoteData> CNoteData::FromMidiKey(int midiKey, uint8_t velocity, uint32_t length) {
    auto note = std::make_unique<CNoteData>();
    SplitMidiKey(midiKey, note->key, note->accidental);
    note->velocity = velocity;
    note->length = length;
    return note;
}

// Copies every value field including the tick, but not next_: each note keeps its own member
// chain.
void CNoteData::CopyFrom(const CNoteData& other) {
    SetTick(other.GetTick());
    key = other.key;
    velocity = other.velocity;
    accidental = other.accidental;
    flags = other.flags;
    length = other.length;
    spare = other.spare;
}

// The bits are tested in the order 1, 2, 3, so if several are set the lowest kind wins; 0 means a
// plain note.
int CNoteData::GetGroupKind() const {
    if ((flags & kGroupKind1) != 0) return 1;
    if ((flags & kGroupKind2) != 0) return 2;
    if ((flags & kGroupKind3) != 0) return 3;
    return 0;
}

// Any kind other than 1..3 gives 0, which is no group bit at all.
uint8_t CNoteData::GroupFlags(int kind) {
    switch (kind) {
        case 1: return kGroupKind1;
        case 2: return kGroupKind2;
        case 3: return kGroupKind3;
        default: return 0;
    }
}

// Ignores ticks and puts the member at the chain's end. Returns the member's address, or null for
// an empty pointer.
CNoteData* CNoteData::AppendMember(std::unique_ptr<CNoteData> member) {
    if (!member) return nullptr;
    std::unique_ptr<CNoteData>* slot = &next_;
    while (*slot) slot = &(*slot)->next_;
    *slot = std::move(member);
    return slot->get();
}

// Keeps the chain sorted by tick: the member goes before the first one whose tick is not smaller,
// so among equal ticks it lands first. Its own next_ is overwritten with the rest of this chain,
// so it must come without a chain of its own.
CNoteData* CNoteData::InsertMember(std::unique_ptr<CNoteData> member) {
    if (!member) return nullptr;
    std::unique_ptr<CNoteData>* slot = &next_;
    while (*slot && (*slot)->GetTick() < member->GetTick()) slot = &(*slot)->next_;
    member->next_ = std::move(*slot);
    *slot = std::move(member);
    return slot->get();
}

// Moves the found member's next_ back into the chain, so the caller receives exactly one note.
// Returns null when the pointer is not in this chain.
std::unique_ptr<CNoteData> CNoteData::DetachMember(const CNoteData* member) {
    if (member == nullptr) return nullptr;
    std::unique_ptr<CNoteData>* slot = &next_;
    while (*slot && slot->get() != member) slot = &(*slot)->next_;
    if (!*slot) return nullptr;
    std::unique_ptr<CNoteData> found = std::move(*slot);
    *slot = std::move(found->next_);
    return found;
}

// Compares addresses only and walks the whole chain, so deleted members still count.
bool CNoteData::HasMember(const CNoteData* member) const {
    if (member == nullptr) return false;
    for (const CNoteData* m = next_.get(); m != nullptr; m = m->next_.get()) {
        if (m == member) return true;
    }
    return false;
}

// The head itself is not counted, only the members after it.
int CNoteData::CountVisibleMembers() const {
    int count = 0;
    for (const CNoteData* m = next_.get(); m != nullptr; m = m->next_.get()) {
        if (m->IsVisible()) ++count;
    }
    return count;
}

// Starts at the given note itself and skips only deleted notes. Returns null when the chain runs
// out.
CNoteData* CNoteData::NextVisible(CNoteData* note) {
    while (note != nullptr && note->IsDeleted()) note = note->next_.get();
    return note;
}

// ---- CNoteList: construction and chain ------------------------------------------

CNoteList::CNoteList(CMidiFile* song, int track, int chainIndex)
    : song_(song), track_(track), chainIndex_(chainIndex), undo_(std::make_unique<CActionNoteList>()) {}

CNoteList::~CNoteList() {
    // The records go before the notes they point at.
    if (undo_) undo_->RemoveAll();
    // Free the lists behind this one one at a time (a chain read from a file
    // can be long).
    std::unique_ptr<CNoteList> list = std::move(next_);
    // Each list's successor is moved out before the list is freed, so every destructor finds next_
    // empty and frees only its own list.
    while (list) {
        std::unique_ptr<CNoteList> after = std::move(list->next_);
        list = std::move(after);
    }
}

// Zero is ignored. Any other value goes to this list and to every list after it, but never to
// lists before it.
void CNoteList::SetTicksPerQuarter(uint16_t ticksPerQuarter) {
    if (ticksPerQuarter == 0) return;
    for (CNoteList* list = this; list != nullptr; list = list->next_.get()) list->ticksPerQuarter_ = ticksPerQuarter;
}

// Index 0 is this list. A negative index, or one past the end of the chain, gives null.
CNoteList* CNoteList::GetListAt(int n) {
    if (n < 0) return nullptr;
    CNoteList* list = this;
    while (list != nullptr && n-- > 0) list = list->next_.get();
    return list;
}

int CNoteList::GetChainLength() const {
    int n = 0;
    for (const CNoteList* list = this; list != nullptr; list = list->next_.get()) ++n;
    return n;
}

// The new list joins the tail with a chain index one above the tail's, and takes song, track and
// resolution from this list.
CNoteList* CNoteList::AppendList() {
    CNoteList* tail = this;
    while (tail->next_) tail = tail->next_.get();
    std::unique_ptr<CNoteList> list;
    // The three-argument constructor makes an undo log. That path is used only when this list has
    // one; otherwise the fields are set by hand.
    if (undo_) {
        list = std::make_unique<CNoteList>(song_, track_, tail->chainIndex_ + 1);
    } else {
        list = std::make_unique<CNoteList>();
        list->song_ = song_;
        list->track_ = track_;
        list->chainIndex_ = tail->chainIndex_ + 1;
    }
    list->ticksPerQuarter_ = ticksPerQuarter_;
    tail->next_ = std::move(list);
    return tail->next_.get();
}

// Never detaches this list itself: with a chain of one, it returns null.
std::unique_ptr<CNoteList> CNoteList::DetachLastList() {
    if (!next_) return nullptr;
    CNoteList* before = this;
    while (before->next_->next_) before = before->next_.get();
    return std::move(before->next_);
}

// Takes over the list and whatever chain hangs behind it. Song, track and resolution are stamped
// again, but only the attached list's own chain index is set, one above the tail's.
CNoteList* CNoteList::AttachList(std::unique_ptr<CNoteList> list) {
    if (!list) return nullptr;
    CNoteList* tail = this;
    while (tail->next_) tail = tail->next_.get();
    list->SetSong(song_);
    list->SetTrack(track_);
    list->chainIndex_ = tail->chainIndex_ + 1;
    list->SetTicksPerQuarter(ticksPerQuarter_);
    tail->next_ = std::move(list);
    return tail->next_.get();
}

CNoteList* CNoteList::AddVoice() {
    // kMaxVoices bounds the whole chain including this list, so null comes back once that many
    // lists exist.
    if (GetChainLength() >= kMaxVoices) return nullptr;
    return AppendList();
}

// ---- CNoteList: editing ------------------------------------------------------------

void CNoteList::RecordDeleted(CNoteData* note, bool commit) {
    // With a log, the log handles the deletion. Without one, the note is only flagged kDeleted and
    // stays in its list.
    if (undo_) {
        undo_->AddDeletedNote(note, commit);
    } else {
        note->flags |= CNoteData::kDeleted;
    }
}

// Without an undo log, an insertion leaves no record.
void CNoteList::RecordInserted(CNoteData* note, bool commit) {
    if (undo_) undo_->AddInsertedNote(note, commit);
}

// The head must be a live group among this list's top-level items, and the note's tick must lie in
// [head tick, head end). On any failure the function returns null and the caller's pointer still
// owns the note.
CNoteData* CNoteList::InsertChained(CNoteData* head, std::unique_ptr<CNoteData>& note, bool commit) {
    if (head == nullptr || !note || head->IsDeleted() || !head->IsGroup()) return nullptr;
    if (note->GetTick() < head->GetTick() || note->GetTick() >= head->GetEnd()) return nullptr;
    bool inList = false;
    for (const auto& item : items_) {
        if (item.get() == head) {
            inList = true;
            break;
        }
    }
    if (!inList) return nullptr;
    // The member is revived and takes exactly the head's group bits; its other flag bits are kept.
    note->flags = static_cast<uint8_t>((note->flags & ~CNoteData::kDeleted) | (head->flags & CNoteData::kGroupMask));
    CNoteData* member = head->InsertMember(std::move(note));
    RecordInserted(member, commit);
    return member;
}

void CNoteList::CommitPending() {
    if (undo_) undo_->CommitNotes();
}

// Gives a note the velocity of the latest note at or before its tick: items come in tick order, so
// each later match overwrites the last, and kDefaultVelocity stays when there is none. With
// accidentalRule, the accidental comes only from the same stored key starting at or after
// measureStartTick. With the bar at 1920, a note at 1440 lends nothing to one at 2400, but a note
// at 1920 does.
void CNoteList::TakeNeighbourValues(CNoteData& note, int64_t measureStartTick, bool accidentalRule) const {
    const int32_t tick = note.GetTick();
    uint8_t velocity = CNoteData::kDefaultVelocity;
    auto take = [&](const CNoteData& n) {
        velocity = n.velocity;
        if (accidentalRule && n.key == note.key && n.GetTick() >= measureStartTick) note.accidental = n.accidental;
    };
    for (const auto& item : items_) {
        const auto* n = static_cast<const CNoteData*>(item.get());
        // Equal ticks still count. The first later item ends the walk.
        if (n->GetTick() > tick) break;
        // Deleted notes count like any other (an undone note still lends its
        // velocity and accidental); the preview note does not.
        if (n == provisional_) continue;
        if (!n->IsGroup()) {
            take(*n);
            continue;
        }
        // A head does not sound (a new head is made with velocity 0): its
        // members count.
        for (const CNoteData* m = n->GetNextMember(); m != nullptr; m = m->GetNextMember()) {
            // Each member is checked against the tick, because a group that starts earlier can
            // hold members that start after the note.
            if (m->IsVisible() && m != provisional_ && m->GetTick() <= tick) take(*m);
        }
    }
    note.velocity = velocity;
}

// Takes both velocity and accidental from the neighbours. The record stays pending unless commit
// is set.
CNoteData* CNoteList::InsertNoteInMeasure(std::unique_ptr<CNoteData> note, int32_t measureStartTick, bool commit) {
    if (!note) return nullptr;
    TakeNeighbourValues(*note, measureStartTick, true);
    CNoteData* inserted = note.get();
    Position hint = GetHeadPosition();
    InsertByTickFrom(hint, std::move(note));
    RecordInserted(inserted, commit);
    return inserted;
}

// Takes only the velocity (the accidental rule is off), and its record is added with commit set.
CNoteData* CNoteList::InsertNewNote(std::unique_ptr<CNoteData> note) {
    if (!note) return nullptr;
    TakeNeighbourValues(*note, 0, false);
    CNoteData* inserted = note.get();
    Position hint = GetHeadPosition();
    InsertByTickFrom(hint, std::move(note));
    RecordInserted(inserted, true);
    return inserted;
}

// A null note only commits pending records. The pointer is moved from only on success, so after a
// false return the caller still owns the note. A raw note gets no undo record and becomes the
// preview. Otherwise its record stays pending when commit is false, together with any head made
// for it.
bool CNoteList::InsertNote(std::unique_ptr<CNoteData>& note, bool commit, bool raw) {
    if (!note) {
        CommitPending();
        return true;
    }
    // The preview of an earlier raw insertion goes first, so that it can
    // neither stand in the way of the new note nor stay behind.
    DiscardProvisional();

    CNoteData* head = nullptr;
    if (note->IsGroup()) {
        // Groups live in the song's lists: this list must be the one the song
        // holds at this track and chain place.
        if (song_ == nullptr) return false;
        CNoteList* first = song_->GetNoteList(track_);
        if (first == nullptr || first->GetListAt(chainIndex_) != this) return false;
        // This may insert a new pending head into this list before the member goes in.
        head = song_->FindOrCreateTupletHead(track_, chainIndex_, note->GetTick(), note->length, note->GetGroupKind(),
                                             note->key, note->accidental);
        if (head == nullptr) return false;
    }

    CNoteData* inserted = note.get();
    if (head != nullptr) {
        head->InsertMember(std::move(note));
    } else if (raw) {
        // Behind the notes of equal tick, in tick order.
        Position hint = GetHeadPosition();
        InsertByTickFrom(hint, std::move(note));
    } else {
        InsertByTick(std::move(note));
    }

    // The preview skips the undo log. It lasts until the next InsertNote, a DeleteNote of it, or
    // DiscardProvisional.
    if (raw) {
        provisional_ = inserted;
        provisionalHead_ = head;
        return true;
    }
    RecordInserted(inserted, commit);
    return true;
}

// The preview fields are cleared first, so nothing keeps pointing at the note once it is freed.
void CNoteList::DiscardProvisional() {
    CNoteData* note = provisional_;
    if (note == nullptr) return;
    CNoteData* head = provisionalHead_;
    provisional_ = nullptr;
    provisionalHead_ = nullptr;
    // The stored head is checked again because the groups may have changed since the raw insert;
    // if it no longer holds the note, a new search finds the head.
    if (head == nullptr || !head->HasMember(note)) head = FindHead(note);
    // A member walk standing on the preview moves on to the next live member before the note is
    // freed.
    if (memberCursor_ == note) memberCursor_ = CNoteData::NextVisible(note->GetNextMember());
    if (head != nullptr) {
        head->DetachMember(note).reset();
        // A head left with no visible members is deleted as a pending record, which joins the undo
        // step of the next commit.
        if (head->IsVisible() && head->CountVisibleMembers() == 0) RecordDeleted(head, false);
        return;
    }
    // A top-level preview is removed outright and leaves no record.
    RemoveAt(Find(note));
}

// A null note only commits. The preview is discarded without a record. An already deleted note, or
// a top-level note this list does not hold, gives false.
bool CNoteList::DeleteNote(CNoteData* note, bool commit) {
    if (note == nullptr) {
        CommitPending();
        return true;
    }
    if (note == provisional_) {
        DiscardProvisional();
        return true;
    }
    if (note->IsDeleted()) return false;
    CNoteData* head = FindHead(note);
    if (head == nullptr) {
        if (Find(note) == End()) return false;
    } else if (head->IsVisible() && head->CountVisibleMembers() == 1) {
        // The note is the group's last visible member: the head goes with it.
        RecordDeleted(head, false);
    }
    RecordDeleted(note, commit);
    return true;
}

// Without a song, nothing can be sounding.
bool CNoteList::AnySoundingNote() const {
    if (song_ == nullptr) return false;
    for (int slot = 0; slot < CMidiFile::kSoundingSlots; ++slot)
        if (song_->GetSoundingNote(slot) != nullptr) return true;
    return false;
}

// True when anything could still point at list items: a cursor, an undo log holding items, or a
// sounding slot. WillRemove does no work otherwise.
bool CNoteList::HasRemovalListeners() const {
    const bool cursors = provisional_ || provisionalHead_ || memberCursor_ || walkHead_;
    return cursors || (undo_ && !undo_->HoldsNoItems()) || AnySoundingNote();
}

// Must run before the items are freed. Each item counts with its whole member chain, so removing a
// head also drops pointers to its members.
void CNoteList::WillRemove(const std::vector<const CMidiObject*>& items) {
    if (!HasRemovalListeners()) return;
    const bool sounding = AnySoundingNote();

    std::unordered_set<const void*> gone;
    for (const CMidiObject* item : items) {
        for (auto* n = static_cast<const CNoteData*>(item); n != nullptr; n = n->GetNextMember()) gone.insert(n);
    }
    if (undo_) undo_->ForgetItems(gone);
    for (CNoteData** p : {&provisional_, &provisionalHead_, &memberCursor_, &walkHead_}) {
        if (*p != nullptr && gone.count(*p) != 0) *p = nullptr;
    }
    if (!sounding) return;
    for (int slot = 0; slot < CMidiFile::kSoundingSlots; ++slot) {
        if (gone.count(song_->GetSoundingNote(slot)) != 0) song_->SetSoundingNote(slot, nullptr);
    }
}

// Runs across the whole chain: it drops every undo record and cursor in each list. It then clears
// only those sounding slots that point at a top-level item or member of one of these lists.
void CNoteList::ForgetPointers() {
    for (CNoteList* list = this; list != nullptr; list = list->next_.get()) {
        if (list->undo_) list->undo_->RemoveAll();
        list->provisional_ = nullptr;
        list->provisionalHead_ = nullptr;
        list->memberCursor_ = nullptr;
        list->walkHead_ = nullptr;
    }
    // The import's sounding-note slots point at list items.
    if (song_ == nullptr) return;
    for (int slot = 0; slot < CMidiFile::kSoundingSlots; ++slot) {
        CNoteData* note = song_->GetSoundingNote(slot);
        if (note == nullptr) continue;
        for (CNoteList* list = this; list != nullptr; list = list->next_.get()) {
            if (list->Find(note) != list->End() || list->FindHead(note) != nullptr) {
                song_->SetSoundingNote(slot, nullptr);
                break;
            }
        }
    }
}

// Pointers are dropped before any item is freed. Every list is emptied, then the lists behind this
// one are freed one at a time, leaving this list alone and empty.
void CNoteList::DeleteAllNotes() {
    ForgetPointers();
    for (CNoteList* list = this; list != nullptr; list = list->next_.get()) list->RemoveAll();
    std::unique_ptr<CNoteList> list = std::move(next_);
    while (list) {
        std::unique_ptr<CNoteList> after = std::move(list->next_);
        list = std::move(after);
    }
    ResetCursor();
}

// ---- CNoteList: queries ------------------------------------------------------------

int64_t CNoteList::GetVisibleEnd() const {
    // Deleted items and members that are not visible are ignored; an empty list gives 0.
    int64_t end = 0;
    for (const auto& item : items_) {
        const auto* n = static_cast<const CNoteData*>(item.get());
        if (n->IsDeleted()) continue;
        end = std::max(end, n->GetEnd());
        if (!n->IsGroup()) continue;
        for (const CNoteData* m = n->GetNextMember(); m != nullptr; m = m->GetNextMember()) {
            if (m->IsVisible()) end = std::max(end, m->GetEnd());
        }
    }
    return end;
}

bool CNoteList::IsInGroupAt(int32_t tick) const {
    // The slack is an eighth of a quarter: with 480 ticks per quarter, a visible group starting up
    // to 60 ticks after the tick and ending after it counts.
    const int64_t end = int64_t{tick} + ticksPerQuarter_ / 8;
    for (const auto& item : items_) {
        const auto* n = static_cast<const CNoteData*>(item.get());
        if (n->GetTick() > end) break;
        if (n->IsVisible() && n->IsGroup() && n->GetEnd() > tick) return true;
    }
    return false;
}

// A linear search over top-level items that does not check whether the head is deleted.
CNoteData* CNoteList::FindHead(const CNoteData* member) const {
    if (member == nullptr) return nullptr;
    for (const auto& item : items_) {
        auto* n = static_cast<CNoteData*>(item.get());
        if (n->IsGroup() && n->HasMember(member)) return n;
    }
    return nullptr;
}

// Returns the first visible group whose range [start, end) covers the tick.
CNoteData* CNoteList::FindHeadAt(int32_t tick) const {
    for (const auto& item : items_) {
        auto* n = static_cast<CNoteData*>(item.get());
        if (n->GetTick() > tick) break;
        if (n->IsVisible() && n->IsGroup() && n->GetEnd() > tick) return n;
    }
    return nullptr;
}

// ---- CNoteList: walks -------------------------------------------------------------

void CNoteList::ResetWalk() {
    ResetCursor();
    memberCursor_ = nullptr;
    walkHead_ = nullptr;
}

// Returns the first item that could still sound at or after the tick, moving from the cached place
// so that nearby seeks stay short. seekLongest_ is the longest length of any item. With 960 and
// tick 1000, the limit is 40, and an item at 39 ends by 999.
CMidiObjectList::Position CNoteList::SeekFrom(int32_t tick) {
    if (!seekValid_ || seekChanges_ != GetChangeCount()) {
        // Items came or went since the last seek: its place may be gone and
        // a longer note may have come.
        seekLongest_ = 0;
        // Deleted items count in the longest length too.
        for (const auto& item : items_) seekLongest_ = std::max(seekLongest_, static_cast<CNoteData*>(item.get())->length);
        seekPos_ = items_.begin();
        seekChanges_ = GetChangeCount();
        seekValid_ = true;
    }
    // Items that start before `from` end before the tick.
    const int64_t from = int64_t{tick} - seekLongest_;
    Position pos = seekPos_;
    while (pos != items_.begin()) {
        const Position before = std::prev(pos);
        if ((*before)->GetTick() < from) break;
        pos = before;
    }
    while (pos != items_.end() && (*pos)->GetTick() < from) ++pos;
    seekPos_ = pos;
    return pos;
}

// Starts a walk at the tick. Returns the first live note still sounding there or starting later;
// for a group it returns the group's first visible member.
CNoteData* CNoteList::FindNoteFrom(int32_t tick) {
    ResetWalk();
    SetCursor(SeekFrom(tick));
    for (CNoteData* n = GetCursorObject(); n != nullptr; GetNextCursorObject(), n = GetCursorObject()) {
        if (n->IsDeleted()) continue;
        // For tick 1000, a note at 900 of length 100 ends at 1000 and is skipped, while one of
        // length 101 is returned.
        if (n->GetTick() < tick && n->GetEnd() <= tick) continue;
        if (!n->IsGroup()) return n;
        if (CNoteData* first = n->GetFirstVisibleMember()) return first;
    }
    return nullptr;
}

// Hands out a group's members through memberCursor_ before moving the list cursor on, so one walk
// yields the visible notes with groups flattened. walkHead_ names the group being walked.
CNoteData* CNoteList::GetNextVisibleNote() {
    if (memberCursor_ != nullptr) {
        CNoteData* member = memberCursor_;
        memberCursor_ = CNoteData::NextVisible(member->GetNextMember());
        return member;
    }
    while (CNoteData* n = GetNextCursorObject()) {
        if (n->IsDeleted()) continue;
        if (!n->IsGroup()) {
            walkHead_ = nullptr;
            return n;
        }
        CNoteData* first = n->GetFirstVisibleMember();
        if (first == nullptr) continue;  // nothing to show in this group
        walkHead_ = n;
        memberCursor_ = CNoteData::NextVisible(first->GetNextMember());
        return first;
    }
    walkHead_ = nullptr;
    return nullptr;
}

// Walks only top-level items, heads included but not members, and ends any member walk.
CNoteData* CNoteList::GetNextVisibleItem() {
    memberCursor_ = nullptr;
    walkHead_ = nullptr;
    while (CNoteData* n = GetNextCursorObject()) {
        if (n->IsVisible()) return n;
    }
    return nullptr;
}

// ---- CNoteList: undo ---------------------------------------------------------------

void CNoteList::Undo() {
    if (undo_) undo_->Undo();
}

void CNoteList::Redo() {
    if (undo_) undo_->Redo();
}

void CNoteList::RevertPending() {
    if (undo_) undo_->RevertPending();
}

// Both are false without an undo log.
bool CNoteList::CanUndo() const { return undo_ && undo_->CanUndo(); }

bool CNoteList::CanRedo() const { return undo_ && undo_->CanRedo(); }

// ---- CMidiFile: keys and groups --------------------------------------------------

int CMidiFile::KeyToTonicOffset(int keySignature) {
    // Minus the pitch class of the major key's tonic. Cb major (-7) maps to +1,
    // not -11: stored songs were written with this table.
    static constexpr std::array<int, 15> kOffsets = {1, -6, -1, -8, -3, -10, -5, 0, -7, -2, -9, -4, -11, -6, -1};
    // Signatures outside -7..7 give 0. The index is the signature plus 7, so 0 gives 0 and +1
    // gives -7.
    if (keySignature < -7 || keySignature > 7) return 0;
    return kOffsets[static_cast<size_t>(keySignature + 7)];
}

int CMidiFile::KeySignatureAt(int32_t tick) const {
    // Without measures the key signature counts as 0; otherwise it is the key signature of the
    // measure holding the tick.
    if (!measures_) return 0;
    int measure = 0, beat = 0, tickInBeat = 0;
    measures_->TickToMeasure(tick, measure, beat, tickInBeat);
    return measures_->GetKeySignature(measure);
}

int CMidiFile::NoteToMidiKey(const CNoteData& note) const {
    // A fresh run each call, so the key signature is looked up every time.
    KeyRun run;
    return NoteToMidiKey(note, run);
}

// run caches the key-signature run [start, end) of the last lookup, so the next notes inside it
// reuse the offset. The offset is subtracted only when absoluteKey_ is 0, so a stored 60 in a key
// with offset -7 sounds as 67. The result is clamped to 0..127.
int CMidiFile::NoteToMidiKey(const CNoteData& note, KeyRun& run) const {
    int key = int{note.key} + note.accidental;
    if (absoluteKey_ == 0 && measures_) {
        const int32_t tick = note.GetTick();
        if (tick < run.start || tick >= run.end)
            run.offset = KeyToTonicOffset(measures_->KeySignatureRunAt(tick, run.start, run.end));
        key -= run.offset;
    }
    return std::clamp(key, 0, 127);
}

// Works the other way from NoteToMidiKey: it adds the offset in place and returns it, so 67
// becomes 60 in that key. When absoluteKey_ is set, the key is left alone and 0 is returned.
int CMidiFile::ApplyKeyOffset(int& key, int32_t tick) const {
    if (absoluteKey_ != 0) return 0;
    const int offset = KeyToTonicOffset(KeySignatureAt(tick));
    key += offset;
    return offset;
}

// Picks a group length from thresholds on three member lengths. With q = 480, three lengths below
// 180 give 120, below 360 give 240, below 720 give 480, below 1440 give 960, and anything else
// gives 1920. So a length of 160 gives 480, with thirds of 160.
int64_t CMidiFile::TupletSpan(uint32_t ticksPerQuarter, uint32_t length) {
    const int64_t q = ticksPerQuarter;
    const int64_t threeLengths = int64_t{3} * length;
    int64_t span = 4 * q;
    if (threeLengths < q / 8 + q / 4) {
        span = q / 4;
    } else if (threeLengths < q / 2 + q / 4) {
        span = q / 2;
    } else if (threeLengths < q / 2 + q) {
        span = q;
    } else if (threeLengths < 3 * q) {
        span = 2 * q;
    }
    // The group is three equal thirds.
    return span / 3 * 3;
}

// Checks whether the range [start, start + span) is free for a group, scanning items in tick order
// up to its end. A live plain note starting in the range blocks it, as does a live group reaching
// past start; an earlier plain note does not. The first live group at exactly start becomes the
// head. It is accepted only with an equal span and no visible member at memberTick with the same
// key plus accidental, so a member is not added twice.
bool CNoteList::FindGroupPlace(int64_t start, int64_t span, int64_t memberTick, int sounding, CNoteData*& head) {
    head = nullptr;
    const int64_t end = start + span;
    for (CNoteData& n : *this) {
        if (n.GetTick() >= end) break;
        if (n.IsDeleted()) continue;
        if (!n.IsGroup()) {
            // A plain note at the start or inside the group's span.
            if (n.GetTick() >= start) return false;
            continue;
        }
        if (n.GetTick() == start && head == nullptr) {
            head = &n;
            continue;
        }
        if (n.GetEnd() > start) return false;  // another group overlaps
    }
    if (head == nullptr) return true;
    if (head->length != span) return false;
    for (const CNoteData* m = head->GetNextMember(); m != nullptr; m = m->GetNextMember())
        if (m->IsVisible() && m->GetTick() == memberTick && int{m->key} + m->accidental == sounding) return false;
    return true;
}

// A pasted member at t must lie a whole number of lengths after the group start, less than one
// group length back, with the group ending by the bar line. With a length of 100 and t at 350 into
// a beat, the grid candidate at 300 leaves 50, and the beat start is too far back. With 160 and t
// at 320, the beat start works.
bool CMidiFile::PastedTupletStart(int64_t t, uint32_t length, int64_t& start) const {
    if (!measures_ || length == 0) return false;
    const CMeasurePtrArray& measures = *measures_;
    const int64_t L = length;
    const int64_t g = 3 * L;
    // t must fit in int32 before TickToMeasure.
    if (t < 0 || t > std::numeric_limits<int32_t>::max()) return false;

    int m = 0, beat = 0, tickInBeat = 0;
    measures.TickToMeasure(static_cast<int32_t>(t), m, beat, tickInBeat);
    // Keeps m + 1 below from overflowing.
    if (m >= std::numeric_limits<int>::max()) return false;
    // The first candidate is the group grid within the beat; then the start of
    // that beat and of each earlier beat of the measure. A candidate further
    // back than one group length would leave the member outside its group,
    // and so would any candidate in an earlier measure (its group has to end
    // by the bar line, which lies before the member).
    int64_t c = measures.MeasureToTick(m, beat, 0) + int64_t{tickInBeat} / g * g;
    bool found = (t - c) % L == 0;
    for (int b = beat; !found && b >= 0; --b) {
        c = measures.MeasureToTick(m, b, 0);
        if (t - c >= g) return false;
        found = (t - c) % L == 0;
    }
    if (!found) return false;
    // The group must end by the bar line.
    if (c + g > measures.MeasureToTick(m + 1, 0, 0)) return false;
    start = c;
    return true;
}

// Finds the head for a tuplet member at the tick, or inserts a new pending one; null means no
// group can stand there.
CNoteData* CMidiFile::FindOrCreateTupletHead(int track, int chainIndex, int32_t tick, uint32_t length, int kind,
                                             uint8_t key, int8_t accidental) {
    CNoteList* first = GetNoteList(track);
    CNoteList* list = first != nullptr ? first->GetListAt(chainIndex) : nullptr;
    if (list == nullptr || !measures_) return nullptr;
    // Only tuplets (kind 1) can be made by editing.
    if (kind != 1) return nullptr;
    tick = std::max(tick, 0);

    // The group's length S and its third T; at very small resolutions there is
    // no third to place the members on.
    const int64_t span = TupletSpan(ticksPerQuarter_, length);
    const int64_t third = span / 3;
    if (third == 0) return nullptr;

    int measure = 0, beat = 0, tickInBeat = 0;
    measures_->TickToMeasure(tick, measure, beat, tickInBeat);
    // The beat unit is taken as the length of a beat in ticks. A group as long
    // as a beat or longer starts on the beat.
    auto startInBeat = [&](int64_t c) { return measures_->GetBeatTicks(measure) <= span ? 0 : c; };
    int64_t c = startInBeat(tickInBeat / span * span);
    int64_t start = measures_->MeasureToTick(measure, beat, static_cast<int>(c));
    // Step back until the member stands on a third of the group.
    while ((int64_t{tick} - start) % third != 0) {
        c -= span;
        if (c < 0) {
            if (--beat < 0) {
                if (--measure < 0) return nullptr;
                beat = measures_->GetBeatsPerMeasure(measure) - 1;
            }
            c = measures_->GetBeatTicks(measure) - span;
        }
        c = startInBeat(c);
        const int64_t earlier = measures_->MeasureToTick(measure, beat, static_cast<int>(c));
        // Further back the group could only end before the member.
        if (earlier >= start || earlier + span <= tick) return nullptr;
        start = earlier;
    }
    // The member must lie inside the group, and the group inside its measure.
    if (start > tick || start + span <= tick) return nullptr;
    // The measure here may be an earlier one reached by the loop.
    if (start + span > measures_->GetMeasureStartTick(measure + 1)) return nullptr;

    // What stands in the group's place already.
    CNoteData* candidate = nullptr;
    if (!list->FindGroupPlace(start, span, tick, int{key} + accidental, candidate)) return nullptr;
    // An existing head is reused only when its kind matches; otherwise no head is returned.
    if (candidate != nullptr) return candidate->GetGroupKind() == kind ? candidate : nullptr;

    auto head = std::make_unique<CNoteData>(0, 0, static_cast<uint32_t>(span), 0);
    // The only flag set is the group bit, so the head is live, covers the whole span and starts at
    // the group start.
    head->flags = CNoteData::GroupFlags(kind);
    head->SetTick(start);
    // Pending: it becomes one undo step with the member that follows.
    return list->InsertNoteInMeasure(std::move(head), 0, false);
}
