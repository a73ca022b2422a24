// Notes and note lists.
//
// A track's melody is a chain of note lists (CNoteList), each an ordered list of
// notes (CNoteData). A note the user deletes is only marked deleted (flag bit 7)
// and stays where it is, so that undo can bring it back; nothing that an undo
// record points at is freed while the song lives (only DeleteAllNotes and the
// release of the song free notes, and both clear the undo records first).
//
// Groups (tuplets): a group head stands in the list and carries the group's
// span (its tick and length); the members are chained behind the head in tick
// order and are not items of the list themselves. The head owns its members.
//
// Keys: a note stores a staff key plus an accidental. Whether that is the
// sounding key or a key relative to the tonic of the key signature in force
// depends on the song's absolute-key flag; CMidiFile::NoteToMidiKey is the one
// function that gives the key a note sounds with.
#pragma once

#include <cstdint>
#include <memory>

#include "model/actions.h"
#include "model/midiobject.h"

class Archive;
class CMidiFile;

// One note, group head or group member.
class CNoteData : public CMidiObject {
public:
    // Flag bits.
    static constexpr uint8_t kUpperStaff = 0x01;  // sounds at or above the split key
    static constexpr uint8_t kGroupMask = 0x0E;   // group kind 1, 2 or 3 in bits 1-3
    static constexpr uint8_t kGroupKind1 = 0x02;  // tuplet
    static constexpr uint8_t kGroupKind2 = 0x04;
    static constexpr uint8_t kGroupKind3 = 0x08;
    static constexpr uint8_t kShowAsX = 0x20;         // drawn as an x (the note views' toggle)
    static constexpr uint8_t kLayoutSelected = 0x40;  // in the selection of a note view's layout
    static constexpr uint8_t kDeleted = 0x80;

    static constexpr uint8_t kDefaultVelocity = 120;
    static constexpr uint32_t kDefaultLength = 30;

    CNoteData() = default;
    CNoteData(uint8_t key_, uint8_t velocity_, uint32_t length_, int8_t accidental_)
        : key(key_), velocity(velocity_), accidental(accidental_), length(length_) {}
    // Frees the group members chained behind this note.
    ~CNoteData();

    // A note holds its chain; use CopyFrom to copy the values.
    CNoteData(const CNoteData&) = delete;
    CNoteData& operator=(const CNoteData&) = delete;

    // Splits a MIDI key into a staff key and an accidental: a key whose pitch
    // class is 1, 3, 6, 8 or 10 becomes the white key below with accidental 1,
    // any other stays as it is with accidental 0. The key is clamped to 0..255
    // first (a key made relative to a tonic can lie a little above 127).
    static void SplitMidiKey(int midiKey, uint8_t& key, int8_t& accidental);
    // A note made from a MIDI key (see SplitMidiKey).
    static std::unique_ptr<CNoteData> FromMidiKey(int midiKey, uint8_t velocity, uint32_t length);

    // Copies tick, key, velocity, accidental, flags, length and the spare
    // value; not the chain.
    void CopyFrom(const CNoteData& other);

    // Loads or stores the note record (12 bytes: u8 key, u8 velocity, i8
    // accidental, u8 flags, u32 tick, u32 length); not the chain.
    void Serialize(Archive& ar);

    bool IsDeleted() const { return (flags & kDeleted) != 0; }
    bool IsVisible() const { return (flags & kDeleted) == 0; }
    // Any of the group bits: a group head when the note stands in a list, a
    // member when it is chained behind a head.
    bool IsGroup() const { return (flags & kGroupMask) != 0; }
    // 1, 2 or 3 from the lowest group bit set; 0 for a plain note.
    int GetGroupKind() const;
    // The group bits for kind 1-3; 0 for any other kind.
    static uint8_t GroupFlags(int kind);

    // Start and end (tick + length) in 64 bits.
    int64_t GetEnd() const { return int64_t{GetTick()} + length; }

    // The chain: on a head the first member, on a member the next one.
    CNoteData* GetNextMember() const { return next_.get(); }
    // Appends a member at the end of the chain, in the order given (loading).
    CNoteData* AppendMember(std::unique_ptr<CNoteData> member);
    // Chains a member behind the members with a smaller tick.
    CNoteData* InsertMember(std::unique_ptr<CNoteData> member);
    // Unchains a member and hands it back; null when it is not in the chain.
    std::unique_ptr<CNoteData> DetachMember(const CNoteData* member);
    // Whether the member is chained behind this note.
    bool HasMember(const CNoteData* member) const;
    int CountVisibleMembers() const;
    CNoteData* GetFirstVisibleMember() const { return NextVisible(next_.get()); }
    // The first visible note from the given one on (itself included), or null.
    static CNoteData* NextVisible(CNoteData* note);

    uint8_t key = 0;  // stored (staff) key
    uint8_t velocity = kDefaultVelocity;
    int8_t accidental = 0;  // 1 sharp, -1 flat, 0 none
    uint8_t flags = 0;
    uint32_t length = kDefaultLength;
    uint32_t spare = 0;  // copied with the note, never stored

private:
    std::unique_ptr<CNoteData> next_;
};

// The notes of one track (group heads and plain notes) in ascending tick order,
// plus the lists behind it in the track's chain. The song holds the first list
// of each track; a list made for a song and track owns an undo list, and every
// edit below records itself there.
//
// The visible walk (FindNoteFrom, GetNextVisibleNote) yields notes, never group
// heads: every plain note that is not marked deleted, and for every group head
// that is not marked deleted each of its members that is not marked deleted,
// in chain order, right where the head stands in the list. Each visible note
// is yielded exactly once per pass; a head with no visible member yields
// nothing and is passed over; the members of a deleted head are hidden with
// it. GetWalkHead tells the head of the member just yielded, so a painter that
// draws group brackets can tell groups apart. GetNextVisibleItem is the walk
// over the list items themselves (plain notes and group heads, deleted ones
// skipped). The walks share the list cursor; a pass is only exact while the
// list is not edited during it.
class CNoteList : public CMidiTypedList<CNoteData> {
public:
    // A bare container without song or undo list.
    CNoteList() = default;
    // A list of a song's track; it owns an undo list. The chain index is 0 for
    // the list that the song holds, 1, 2, ... for the lists behind it.
    CNoteList(CMidiFile* song, int track, int chainIndex = 0);
    ~CNoteList() override;

    CMidiFile* GetSong() const { return song_; }
    // The song that owns this list and the lists behind it (when songs
    // exchange their contents).
    void SetSong(CMidiFile* song) {
        for (CNoteList* list = this; list != nullptr; list = list->next_.get()) list->song_ = song;
    }
    int GetTrack() const { return track_; }
    int GetChainIndex() const { return chainIndex_; }

    uint16_t GetTicksPerQuarter() const { return ticksPerQuarter_; }
    // Sets it on this list and the lists behind it. 0 is refused.
    void SetTicksPerQuarter(uint16_t ticksPerQuarter);

    // The undo list; null on a bare container.
    CActionNoteList* GetUndoList() const { return undo_.get(); }

    // ---- chain -----------------------------------------------------------
    CNoteList* GetNextList() const { return next_.get(); }
    // The n-th list of the chain (0 = this one); null past the end or for n < 0.
    CNoteList* GetListAt(int n);
    // Number of lists from this one to the end of the chain.
    int GetChainLength() const;
    // Makes a new empty list at the end of the chain (same song, track and
    // ticks per quarter, with an undo list of its own when this one has one).
    CNoteList* AppendList();

    // Voices: the lists of a track's chain. A track has at most kMaxVoices.
    static constexpr int kMaxVoices = 2;
    // Number of voices of the chain this list begins.
    int CountVoices() const { return GetChainLength(); }
    // Adds the second voice (an empty list chained behind); null when the
    // chain already holds kMaxVoices lists.
    CNoteList* AddVoice();
    // Takes the last list of the chain off it, with its notes and undo list
    // (null when this list is the chain's only one); AttachList chains such a
    // list on at the end again, as the song's list of this track.
    std::unique_ptr<CNoteList> DetachLastList();
    CNoteList* AttachList(std::unique_ptr<CNoteList> list);

    // ---- editing ---------------------------------------------------------
    // Inserts a plain note or a group head behind the notes of equal tick. It
    // takes the velocity of the last visible note at or before its tick (120
    // when none) and the accidental of the last visible note of the same stored
    // key at or after the measure start and at or before its tick (else keeps
    // its own); a group's members count, its head (which does not sound) does
    // not. The insertion is recorded for undo and committed as one step when
    // commit is set; a new group head passes false so it goes with its member.
    CNoteData* InsertNoteInMeasure(std::unique_ptr<CNoteData> note, int32_t measureStartTick, bool commit = true);
    // The same without the accidental rule; always committed.
    CNoteData* InsertNewNote(std::unique_ptr<CNoteData> note);

    // Inserts a note. A null note only commits the pending undo group. A group
    // note (any group bit) goes into the group that
    // CMidiFile::FindOrCreateTupletHead finds or makes for it; a refusal there
    // refuses the note. A provisional note left by an earlier raw insertion is
    // removed first. In raw mode the note is put in tick order (a group note
    // into its group), becomes the provisional note and is not recorded;
    // otherwise the insertion is recorded and committed when commit is set.
    // On success the list takes the note (note becomes null) and true is
    // returned; on refusal the caller keeps it and false is returned.
    bool InsertNote(std::unique_ptr<CNoteData>& note, bool commit = true, bool raw = false);

    // Chains a new member into a visible group head of this list, before the
    // first member whose tick is not earlier, and records the insertion
    // (committed as one step when commit is set). Refused (null, the caller
    // keeps the note) when head is not a visible group head of this list or
    // the note lies outside the head's span.
    CNoteData* InsertChained(CNoteData* head, std::unique_ptr<CNoteData>& note, bool commit = true);

    // Marks a note of this list (or a member of one of its groups) deleted and
    // records it. When the note is a member and no other member of its group
    // stays visible, the head is recorded as deleted too, before the member. A
    // null note only commits the pending group. Refused (false) for a note that
    // is already deleted or not in this list. Deleting the provisional note
    // removes it (nothing is recorded).
    bool DeleteNote(CNoteData* note, bool commit = true);

    // Commits the pending undo group as one step (nothing when it is empty).
    void CommitPending();

    // The provisional note of the last raw insertion, or null.
    CNoteData* GetProvisionalNote() const { return provisional_; }
    // Removes and frees the provisional note. When it was a group member and
    // its group has no other visible member, the group head is recorded as
    // deleted in the pending group (not committed).
    void DiscardProvisional();

    // Loads or stores this list (not the lists behind it): u32 count of the
    // notes not marked deleted, then each such note's record; after a note
    // with group bits a u32 count of its members not marked deleted and the
    // record of each in chain order. Loading adds the stored notes behind the
    // notes of equal tick and chains the members to their head in file order,
    // all or none (FormatError leaves the list as it was).
    void Serialize(Archive& ar);

    // Frees every note and member of this list and of the lists behind it and
    // frees those lists. The undo records and pending groups of these lists
    // are cleared first, so no record keeps a freed note.
    void DeleteAllNotes();

    // ---- queries ---------------------------------------------------------
    // The largest end (tick + length) of a visible plain note, group head or
    // group member; 0 when there is none.
    int64_t GetVisibleEnd() const;
    // Whether a visible group head overlaps the span tick .. tick + ticks per
    // quarter / 8.
    bool IsInGroupAt(int32_t tick) const;
    // The group head (a list item) whose chain holds the member, or null.
    CNoteData* FindHead(const CNoteData* member) const;
    // The first visible group head whose span (tick .. tick + length, end
    // excluded) contains the tick, or null.
    CNoteData* FindHeadAt(int32_t tick) const;

    // What stands where a group of `span` ticks from `start` would go, for a
    // member at `memberTick` sounding `sounding` (key + accidental); the one
    // rule for entering and pasting tuplet members. The visible notes up to
    // the group's end are looked at: a plain note at or after `start`, a group
    // head at `start` of another length or with a visible member at
    // `memberTick` sounding the same, and any other group head that reaches
    // past `start` leave no room (false). Otherwise true, with `head` the group
    // head at `start` (null: none there yet).
    bool FindGroupPlace(int64_t start, int64_t span, int64_t memberTick, int sounding, CNoteData*& head);

    // ---- walks (see the class comment) -------------------------------------
    // Positions the walk at the first visible list item (plain note or group
    // head with a visible member) that starts at or after the tick or still
    // sounds at it, and returns the note that GetNextVisibleNote yields next
    // (the plain note, or the head's first visible member); null when none.
    // It seeks from the place it found last, so a view that asks for the
    // ticks it shows pays for the items between two asks, not for the song:
    // an item that starts more than the longest item's length before the tick
    // cannot sound at it and is passed without a look.
    CNoteData* FindNoteFrom(int32_t tick);
    // The seek takes the place and the longest length again at its next use
    // (done by itself after any insertion or removal; a caller that changes
    // the length of a note in the list in place calls it).
    void ForgetSeek() { seekValid_ = false; }
    // Starts a walk at the head of the list.
    void ResetWalk();
    // The next visible note, or null at the end.
    CNoteData* GetNextVisibleNote();
    // The head of the member last yielded by GetNextVisibleNote; null when
    // that was a plain note.
    CNoteData* GetWalkHead() const { return walkHead_; }
    // The next visible list item (plain note or group head), or null.
    CNoteData* GetNextVisibleItem();

    // Calls f(note, head) for every visible note in walk order (head is null
    // for a plain note), without touching the cursor.
    template <class F>
    void ForEachVisibleNote(F&& f) const;

    // ---- span edits (measures inserted or deleted) ------------------------
    // Both work on this list and the lists behind it, and first clear their
    // undo records and pending groups (and so the track's symbol records,
    // which share the undo list): a span edit is not undoable, and no record
    // may be left pointing at a note that was freed or moved.
    // InsertSpan: every note at or after start moves by end - start, group
    // members with their head. DeleteSpan: the notes starting in start..end-1
    // are freed (with their members); every note at or after end moves back by
    // end - start. A note that starts before start keeps its tick and length.
    // Nothing happens for end <= start.
    void InsertSpan(int32_t start, int32_t end);
    void DeleteSpan(int32_t start, int32_t end);
    // The track number of this list and the lists behind it (when tracks move).
    void SetTrack(int track) {
        for (CNoteList* list = this; list != nullptr; list = list->next_.get()) list->track_ = track;
    }

    // ---- undo --------------------------------------------------------------
    void Undo();
    void Redo();
    void RevertPending();
    bool CanUndo() const;
    bool CanRedo() const;

private:
    // Marks a visible note deleted and records it (no undo list: only marks).
    void RecordDeleted(CNoteData* note, bool commit);
    void RecordInserted(CNoteData* note, bool commit);
    // Velocity and accidental rules of InsertNoteInMeasure.
    void TakeNeighbourValues(CNoteData& note, int64_t measureStartTick, bool accidentalRule) const;
    // Clears undo records, pending groups and sounding-note slots that point
    // into this list or a list behind it.
    void ForgetPointers();
    // Notes leaving the list (with the members of heads among them): the undo
    // list, the editing cursors and the import's slots drop their pointers.
    void WillRemove(const std::vector<const CMidiObject*>& items) override;
    bool HasRemovalListeners() const override;
    bool AnySoundingNote() const;

    CMidiFile* song_ = nullptr;
    int track_ = 0;
    int chainIndex_ = 0;
    uint16_t ticksPerQuarter_ = 120;
    [[maybe_unused]] int32_t reserved_ = 0;  // cleared at construction, not read
    std::unique_ptr<CActionNoteList> undo_;
    std::unique_ptr<CNoteList> next_;
    CNoteData* provisional_ = nullptr;
    CNoteData* provisionalHead_ = nullptr;  // its group head when it is a member
    CNoteData* memberCursor_ = nullptr;     // next member the walk yields
    CNoteData* walkHead_ = nullptr;
    // The first item at or after the tick less the longest length (see
    // FindNoteFrom), from the place found last.
    Position SeekFrom(int32_t tick);
    // The seek's place and the longest item length, valid while seekValid_
    // is set and the list's change count is seekChanges_.
    Position seekPos_{};
    uint64_t seekChanges_ = 0;
    uint32_t seekLongest_ = 0;
    bool seekValid_ = false;
};

template <class F>
void CNoteList::ForEachVisibleNote(F&& f) const {
    for (const auto& item : items_) {
        auto* note = static_cast<CNoteData*>(item.get());
        if (note->IsDeleted()) continue;
        if (!note->IsGroup()) {
            f(note, static_cast<CNoteData*>(nullptr));
            continue;
        }
        for (CNoteData* m = CNoteData::NextVisible(note->GetNextMember()); m != nullptr;
             m = CNoteData::NextVisible(m->GetNextMember()))
            f(m, note);
    }
}
