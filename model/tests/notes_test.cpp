/*
 * Tests note data, note lists, tuplet groups and voices, mostly through a song that owns one note
 * list per track, each with its own undo list. A member note carries a group kind in its flags;
 * inserting it into a song's list finds or makes a head item whose tick and length mark the
 * group's span, and the member hangs in that head's chain. Edits either commit as undo steps or
 * stay pending until committed or reverted, and a raw insert leaves one provisional note that the
 * next insert replaces. Walks keep their position in the list, so ResetWalk or FindNoteFrom must
 * come before GetNextVisibleNote.
 */
#include "model/tests/soundingslots.h"
#include "model/notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "model/midifile.h"

namespace {

// Builds a plain note at a tick. The defaults are key 60, length 60, no accidental and velocity
// 100. The helper takes the length before the accidental, but the constructor takes key, velocity,
// length, accidental.
std::unique_ptr<CNoteData> Note(int32_t tick, uint8_t key = 60, uint32_t length = 60, int8_t accidental = 0,
                                uint8_t velocity = 100) {
    auto note = std::make_unique<CNoteData>(key, velocity, length, accidental);
    note->SetTick(tick);
    return note;
}

// Builds a note whose flags are replaced as a whole by the given group kind, kGroupKind1 by
// default, so that an insert into a song's list treats it as a tuplet member.
std::unique_ptr<CNoteData> Member(int32_t tick, uint32_t length, uint8_t key = 60, uint8_t flags = CNoteData::kGroupKind1) {
    auto note = Note(tick, key, length);
    note->flags = flags;
    return note;
}

// Walks the list and returns the ticks of the notes it yields.
std::vector<int32_t> WalkTicks(CNoteList& list) {
    // Yields only the notes that sound: plain notes and group members. Heads are left out, and so
    // is anything deleted.
    std::vector<int32_t> ticks;
    // The walk position lives in the list, so it is reset here; a walk left part way by an earlier
    // call would otherwise go on from where it stopped.
    list.ResetWalk();
    while (CNoteData* n = list.GetNextVisibleNote()) ticks.push_back(n->GetTick());
    return ticks;
}

// Reads the top-level items in stored order with a range-for, so a group shows as its head's tick
// rather than its members' ticks. A provisional note also shows here while it is in the list.
std::vector<int32_t> ItemTicks(const CNoteList& list) {
    std::vector<int32_t> ticks;
    for (const CNoteData& n : list) ticks.push_back(n.GetTick());
    return ticks;
}

// Inserts a tuplet member into track 1 of the song; returns the member's head.
CNoteData* InsertMember(CMidiFile& song, int32_t tick, uint32_t length, uint8_t key = 60, bool commit = true) {
    // The raw pointer is kept before the insert, because a successful InsertNote takes the
    // unique_ptr and leaves it null.
    auto member = Member(tick, length, key);
    CNoteData* p = member.get();
    // Commits as given and is not a raw insert. On refusal the list must leave the note with the
    // caller, which the check below asserts.
    if (!song.GetNoteList(1)->InsertNote(member, commit, false)) {
        EXPECT_NE(member, nullptr) << "a refused note stays with the caller";
        return nullptr;
    }
    EXPECT_EQ(member, nullptr);
    // The member sits in a head's chain, not in the list itself, so FindHead is used to reach the
    // head that now holds it.
    return song.GetNoteList(1)->FindHead(p);
}

}  // namespace

// ---- keys ----------------------------------------------------------------------

TEST(NoteKeys, MidiKeyToStaffKeyAndAccidental) {
    // One row per MIDI key: the staff key and the accidental that FromMidiKey should split it
    // into.
    struct Case {
        int midi;
        int key;
        int accidental;
    };
    // Each key maps to the white key at or below it plus a sharp: 61 gives 60 and 1, and 70 gives
    // 69 and 1. After clamping, 300 becomes 255, which maps to 254 and 1, the same way 63 maps to
    // 62 and 1.
    const Case cases[] = {
        {60, 60, 0}, {61, 60, 1}, {62, 62, 0}, {63, 62, 1}, {64, 64, 0},  {65, 65, 0},   {66, 65, 1},
        {67, 67, 0}, {68, 67, 1}, {69, 69, 0}, {70, 69, 1}, {71, 71, 0},  {0, 0, 0},     {1, 0, 1},
        {127, 127, 0}, {128, 127, 1},  // a tonic-relative key can lie just above 127
        {-5, 0, 0},    {300, 254, 1},  // clamped to 0..255 first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.midi);
        // Arguments are the MIDI key, the velocity and the length. The new note carries no flags.
        auto note = CNoteData::FromMidiKey(c.midi, 90, 45);
        EXPECT_EQ(note->key, c.key);
        EXPECT_EQ(note->accidental, c.accidental);
        EXPECT_EQ(note->velocity, 90);
        EXPECT_EQ(note->length, 45u);
        EXPECT_EQ(note->flags, 0);
    }
}

TEST(NoteKeys, TonicOffsetTable) {
    // Every signature from -7 to 7 has its own offset, from -11 up to 1. Signatures outside that
    // range, -8, 8 and 127 here, give 0.
    const std::map<int, int> expected = {{-8, 0}, {-7, 1},  {-6, -6}, {-5, -1}, {-4, -8}, {-3, -3},
                                         {-2, -10}, {-1, -5}, {0, 0},  {1, -7},  {2, -2},  {3, -9},
                                         {4, -4},  {5, -11}, {6, -6}, {7, -1},  {8, 0},   {127, 0}};
    for (const auto& [signature, offset] : expected) EXPECT_EQ(CMidiFile::KeyToTonicOffset(signature), offset) << signature;
}

TEST(NoteKeys, SoundingKeyFollowsTheKeySignatureInForce) {
    CMidiFile song;
    ASSERT_TRUE(song.GetMeasures()->SetKeySignature(2, 2));  // D major from measure 2 (tick 960)
    auto early = Note(0, 60);
    auto late = Note(960, 60);
    // The sounding key is the key plus the accidental minus the tonic offset in force. At tick 0
    // no signature is set, so 60 stays 60. At tick 960 the offset for signature 2 is -2, so 60
    // sounds as 62.
    EXPECT_EQ(song.NoteToMidiKey(*early), 60);
    EXPECT_EQ(song.NoteToMidiKey(*late), 62);
    late->accidental = -1;
    // With accidental -1: 60 - 1 + 2 = 61.
    EXPECT_EQ(song.NoteToMidiKey(*late), 61);
    // In absolute mode the tonic offset is not applied, so 60 - 1 gives 59, and with no accidental
    // the note sounds as its own key, 60.
    song.SetAbsoluteKey(true);
    EXPECT_EQ(song.NoteToMidiKey(*late), 59);
    late->accidental = 0;
    EXPECT_EQ(song.NoteToMidiKey(*late), 60);
}

// A reader that keeps the key signature run gets the keys a lookup per note
// gets, in tick order and out of it, across key and meter changes.
TEST(NoteKeys, AKeptKeyRunGivesTheKeysOfALookupPerNote) {
    CMidiFile song;
    CMeasurePtrArray& measures = *song.GetMeasures();
    ASSERT_TRUE(measures.SetKeySignature(2, 2));
    // From measure 3 on, measures are 3/4. That moves the ticks where measures 4 and 7 start, so
    // the run must follow both kinds of change.
    ASSERT_TRUE(measures.SetTimeSignature(3, 3, 4));
    ASSERT_TRUE(measures.SetKeySignature(4, -3));
    ASSERT_TRUE(measures.SetKeySignature(7, 5));
    std::vector<std::unique_ptr<CNoteData>> notes;
    // Notes every 97 ticks up to 4947, with keys 60 to 66 and no accidental. They reach past
    // measure 7, which starts at 1440 + 4 × 360 = 2880.
    for (int32_t tick = 0; tick < 5000; tick += 97) notes.push_back(Note(tick, 60 + tick % 7));
    for (const bool absolute : {false, true}) {
        song.SetAbsoluteKey(absolute);
        // A run that starts empty for each mode and is carried from note to note, so it is reused
        // across signature boundaries.
        CMidiFile::KeyRun inOrder;
        std::set<int> keys;
        for (const auto& n : notes) {
            EXPECT_EQ(song.NoteToMidiKey(*n, inOrder), song.NoteToMidiKey(*n)) << n->GetTick();
            // With no accidental, sounding key minus key is the negated tonic offset. Each
            // signature in force leaves one distinct value: none, 2, -3 and 5.
            keys.insert(song.NoteToMidiKey(*n) - n->key);
        }
        EXPECT_EQ(keys.size(), absolute ? 1u : 4u);  // four key signatures in force, or none
        // A fresh run read in falling tick order, so the kept state must also give the right key
        // when the ticks step backwards across changes.
        CMidiFile::KeyRun backwards;
        for (auto it = notes.rbegin(); it != notes.rend(); ++it)
            EXPECT_EQ(song.NoteToMidiKey(**it, backwards), song.NoteToMidiKey(**it)) << (*it)->GetTick();
    }
}

TEST(NoteKeys, SoundingKeyIsAlwaysAMidiDataByte) {
    CMidiFile song;
    ASSERT_TRUE(song.GetMeasures()->SetKeySignature(0, 5));  // offset -11
    // 127 + 1 + 11 would be 139; the result is clamped to 127, as is the larger sum below.
    EXPECT_EQ(song.NoteToMidiKey(*Note(0, 127, 30, 1)), 127);
    EXPECT_EQ(song.NoteToMidiKey(*Note(0, 255, 30, 127)), 127);
    song.SetAbsoluteKey(true);
    // In absolute mode there is no offset: 0 - 1 and 2 - 128 both fall below 0 and clamp to 0.
    EXPECT_EQ(song.NoteToMidiKey(*Note(0, 0, 30, -1)), 0);
    EXPECT_EQ(song.NoteToMidiKey(*Note(0, 2, 30, -128)), 0);
}

TEST(NoteKeys, ImportOffsetRoundTripsForEveryKeySignature) {
    for (bool absolute : {false, true}) {
        CMidiFile song;
        song.SetAbsoluteKey(absolute);
        for (int signature = -7; signature <= 7; ++signature) {
            ASSERT_TRUE(song.GetMeasures()->SetKeySignature(0, signature));
            // The range starts at 12, so that a key shifted by the most negative offset, -11,
            // stays at 1 or above and is not clamped by FromMidiKey. A clamped key would break the
            // round trip.
            for (int midi = 12; midi <= 127; ++midi) {
                int key = midi;
                // Shifts the key by the offset in force at tick 100 and returns that offset. For
                // example, signature 2 with midi 60 gives 58. FromMidiKey splits 58 into 57 plus a
                // sharp, and 57 + 1 + 2 sounds 60 again.
                const int offset = song.ApplyKeyOffset(key, 100);
                EXPECT_EQ(offset, absolute ? 0 : CMidiFile::KeyToTonicOffset(signature));
                EXPECT_EQ(key, midi + offset);
                auto note = CNoteData::FromMidiKey(key, 100, 30);
                note->SetTick(100);
                ASSERT_EQ(song.NoteToMidiKey(*note), midi) << "signature " << signature << " absolute " << absolute;
            }
        }
    }
}

// The head gets a member first, so the test can check that copying values leaves the receiving
// chain in place.
TEST(NoteData, CopyFromCopiesValuesNotTheChain) {
    CNoteData head(0, 0, 120, 0);
    head.flags = CNoteData::kGroupKind1;
    head.AppendMember(Member(0, 40));
    auto source = Note(77, 64, 33, -1, 88);
    source->flags = CNoteData::kUpperStaff | CNoteData::kDeleted;
    source->spare = 9;
    // Copies tick, key, velocity, accidental, length, flags and spare. The head's member chain is
    // kept, and the source gains no members.
    head.CopyFrom(*source);
    EXPECT_EQ(head.GetTick(), 77);
    EXPECT_EQ(head.key, 64);
    EXPECT_EQ(head.velocity, 88);
    EXPECT_EQ(head.accidental, -1);
    EXPECT_EQ(head.length, 33u);
    EXPECT_EQ(head.flags, CNoteData::kUpperStaff | CNoteData::kDeleted);
    EXPECT_EQ(head.spare, 9u);
    EXPECT_NE(head.GetNextMember(), nullptr);
    EXPECT_EQ(source->GetNextMember(), nullptr);
}

TEST(NoteData, ALongMemberChainIsFreedWithoutRecursion) {
    // A head with no length. Each loop pass inserts a member with a lower tick, so each one lands
    // at the front of the chain.
    auto head = Member(0, 0);
    // Members put in front of the chain one by one (falling ticks).
    for (int32_t tick = 300000; tick > 0; --tick) head->InsertMember(Note(tick));
    EXPECT_EQ(head->CountVisibleMembers(), 300000);
    // Destroying the head frees all 300000 linked members. The test relies on this running without
    // one stack frame per member.
    head.reset();
}

// ---- tuplets --------------------------------------------------------------------

TEST(Tuplets, SpanFromTheMemberLength) {
    struct Case {
        // Ticks per quarter, the member's length, and the span that TupletSpan should derive from
        // them.
        uint32_t q;
        uint32_t length;
        int64_t span;
    };
    // With 120 per quarter, three members of 40 fill one quarter, 120. A length of 20 gives 60, 60
    // gives 240, and 120 or more is capped at 480. The boundaries are shown: 14 still gives 30
    // while 15 gives 60, and 29 gives 60 while 30 gives 120. A length of 0 gives a span of 0.
    const Case cases[] = {
        {120, 40, 120}, {120, 20, 60},  {120, 13, 30},  {120, 14, 30},   {120, 15, 60},  {120, 29, 60},
        {120, 30, 120}, {120, 59, 120}, {120, 60, 240}, {120, 119, 240}, {120, 120, 480}, {120, 5000, 480},
        {480, 160, 480}, {480, 80, 240}, {12, 1, 3},     {11, 1, 3},      {11, 0, 0},     {6, 1000, 24},
        {6, 0, 0},      {1, 0, 0},      {1, 1, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMidiFile::TupletSpan(c.q, c.length), c.span) << "q " << c.q << " length " << c.length;
    }
}

TEST(Tuplets, FirstMemberMakesTheHeadInOneUndoStep) {
    CMidiFile song;
    CNoteList& list = *song.GetNoteList(1);
    // A member of 40 at tick 0 gets span 120. The list makes a head at 0 with length 120, key 0
    // and the member's group kind, and the list's single item is that head.
    CNoteData* head = InsertMember(song, 0, 40);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->GetTick(), 0);
    EXPECT_EQ(head->length, 120u);
    EXPECT_EQ(head->key, 0);
    EXPECT_EQ(head->flags, CNoteData::kGroupKind1);
    EXPECT_EQ(list.GetCount(), 1u);
    // Making the head and adding the member are one undo record, not two.
    EXPECT_EQ(list.GetUndoList()->GetCount(), 1u);
    EXPECT_EQ(WalkTicks(list), (std::vector<int32_t>{0}));

    // Undo marks both head and member deleted rather than removing them, so the same pointers are
    // still valid and come back on Redo.
    list.Undo();
    EXPECT_TRUE(head->IsDeleted());
    EXPECT_TRUE(head->GetNextMember()->IsDeleted());
    EXPECT_TRUE(WalkTicks(list).empty());
    list.Redo();
    EXPECT_EQ(WalkTicks(list), (std::vector<int32_t>{0}));
}

TEST(Tuplets, FurtherMembersJoinTheHeadInTickOrder) {
    CMidiFile song;
    CNoteData* head = InsertMember(song, 0, 40);
    ASSERT_NE(head, nullptr);
    // Members at 80 and 40 join the head at 0, because they stand on the thirds 0, 40 and 80 of
    // its span. Each call returns the same head.
    EXPECT_EQ(InsertMember(song, 80, 40), head);
    EXPECT_EQ(InsertMember(song, 40, 40), head);
    // A second key on the same third is a chord inside the group.
    EXPECT_EQ(InsertMember(song, 40, 40, 64), head);
    // The same key on the same third is refused.
    EXPECT_EQ(InsertMember(song, 40, 40, 64), nullptr);
    // However many members join, the list holds one item, the head; the walk yields the members in
    // tick order.
    EXPECT_EQ(song.GetNoteList(1)->GetCount(), 1u);
    EXPECT_EQ(WalkTicks(*song.GetNoteList(1)), (std::vector<int32_t>{0, 40, 40, 80}));
    // A member of another length makes another span, which does not fit here.
    EXPECT_EQ(InsertMember(song, 0, 20), nullptr);
}

TEST(Tuplets, RefusedMembers) {
    // One row per refused insert: a label, then the member's tick, length and group flags.
    struct Case {
        const char* what;
        int32_t tick;
        uint32_t length;
        uint8_t flags;
    };
    const Case cases[] = {
        {"kind 2", 0, 40, CNoteData::kGroupKind2},
        {"kind 3", 0, 40, CNoteData::kGroupKind3},
        {"off the thirds at the song start", 10, 40, CNoteData::kGroupKind1},
        {"off the thirds later", 130, 40, CNoteData::kGroupKind1},
        {"crosses the bar line", 360, 80, CNoteData::kGroupKind1},  // span 240 from 360
        {"plain note inside", 480, 40, CNoteData::kGroupKind1},     // plain note at 540
        {"plain note at the start", 600, 40, CNoteData::kGroupKind1},
        {"another group overlaps", 780, 20, CNoteData::kGroupKind1},  // group 720..840
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMidiFile song;
        CNoteList& list = *song.GetNoteList(1);
        // Every case starts from plain notes at 540 and 600 and a group 720..840 made by a member
        // at 720. The thirds in the labels are counted from these.
        list.InsertNewNote(Note(540, 60, 30));
        list.InsertNewNote(Note(600, 60, 30));
        ASSERT_NE(InsertMember(song, 720, 40), nullptr);
        // Counts taken before the refused insert, so the checks below can show that a refusal
        // leaves no item, no record and no pending note behind.
        const size_t items = list.GetCount(), records = list.GetUndoList()->GetCount();
        auto member = Member(c.tick, c.length, 60, c.flags);
        // Committed, not raw. Refusal must return false and leave the note with the caller.
        EXPECT_FALSE(list.InsertNote(member, true, false));
        EXPECT_NE(member, nullptr);
        EXPECT_EQ(list.GetCount(), items);
        EXPECT_EQ(list.GetUndoList()->GetCount(), records);
        EXPECT_FALSE(list.GetUndoList()->HasPendingNotes());
    }
}

// The one rule for what stands in a group's place, for entered and pasted
// members alike.
TEST(Tuplets, WhatStandsInTheGroupsPlace) {
    // Track 1 starts with a plain note at 540 and two groups, each made by one member of key 60.
    CMidiFile song;
    CNoteList& list = *song.GetNoteList(1);
    list.InsertNewNote(Note(540, 60, 30));
    ASSERT_NE(InsertMember(song, 720, 40), nullptr);  // group 720..840, member 60 at 720
    ASSERT_NE(InsertMember(song, 960, 20), nullptr);  // group 960..1020
    struct Case {
        // The group start and span asked about, the member's tick, its sounding key, whether room
        // is expected, and the expected head tick.
        const char* what;
        int64_t start, span, memberTick;
        int sounding;
        bool room;
        int32_t headTick;  // -1: no head there yet
    };
    const Case cases[] = {
        {"an empty stretch", 0, 120, 40, 60, true, -1},
        {"a plain note inside", 480, 120, 520, 60, false, -1},
        {"a plain note at the start", 540, 60, 560, 60, false, -1},
        {"the group at the start", 720, 120, 760, 60, true, 720},
        {"the same note there already", 720, 120, 720, 60, false, -1},
        {"another note at the same tick", 720, 120, 720, 62, true, 720},
        {"a group of another length at the start", 720, 60, 740, 60, false, -1},
        {"a group that reaches past the start", 780, 60, 800, 60, false, -1},
        {"a group that starts inside", 900, 120, 940, 60, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Preset to a non-null value that is never dereferenced. A call that leaves the
        // out-parameter unwritten then fails the null check below.
        CNoteData* head = reinterpret_cast<CNoteData*>(&list);  // overwritten
        // Returns whether a member may stand there. Through the out-parameter it gives the
        // existing head at that start, or null when a new head is needed.
        EXPECT_EQ(list.FindGroupPlace(c.start, c.span, c.memberTick, c.sounding, head), c.room);
        if (c.room && c.headTick < 0) {
            EXPECT_EQ(head, nullptr);
        }
        if (c.room && c.headTick >= 0) {
            ASSERT_NE(head, nullptr);
            EXPECT_EQ(head->GetTick(), c.headTick);
        }
    }
}

TEST(Tuplets, AcceptedPlaces) {
    CMidiFile song;
    // Span 240 ending exactly on the bar line.
    CNoteData* head = InsertMember(song, 240, 80);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->GetTick(), 240);
    EXPECT_EQ(head->length, 240u);
    // The second third of a group that starts on a beat.
    head = InsertMember(song, 520, 40);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->GetTick(), 480);
    // A group that starts inside a beat (span 60 at the second half of the beat).
    head = InsertMember(song, 620, 20);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->GetTick(), 600);
    EXPECT_EQ(head->length, 60u);
}

TEST(Tuplets, StepsBackToAnEarlierBeatWhenBeatsAreShort) {
    // 6/8: a beat is 60 ticks, shorter than the group of 120, so the group
    // starts on a beat; the member at 140 stands on the third third of the
    // group that starts at 60.
    CMidiFile song;
    ASSERT_TRUE(song.GetMeasures()->SetTimeSignature(0, 6, 8));
    // 140 - 120 = 20 is not a multiple of the third, 40, but 140 - 60 = 80 is, so the head goes to
    // 60 and covers 60..180.
    CNoteData* head = InsertMember(song, 140, 40);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->GetTick(), 60);
    EXPECT_EQ(head->length, 120u);
    EXPECT_EQ(InsertMember(song, 60, 40), head);
    EXPECT_EQ(InsertMember(song, 100, 40), head);
    // A group of the measure's last beat would cross into measure 1.
    EXPECT_EQ(InsertMember(song, 300, 40), nullptr);
}

TEST(Tuplets, SmallResolutionsAreRefusedNotDividedByZero) {
    for (uint16_t q : {1, 2, 6, 11}) {
        SCOPED_TRACE(q);
        CMidiFile song;
        // Each q takes a fresh song, so no group from a larger q is left behind.
        ASSERT_TRUE(song.SetTicksPerQuarter(q));
        // A member of length 0 makes a group shorter than three ticks.
        EXPECT_EQ(InsertMember(song, 0, 0), nullptr);
        EXPECT_EQ(InsertMember(song, q, 0), nullptr);
        EXPECT_TRUE(song.GetNoteList(1)->IsEmpty());
    }
    CMidiFile song;
    ASSERT_TRUE(song.SetTicksPerQuarter(12));
    CNoteData* head = InsertMember(song, 1, 1);  // span 3, third 1
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->GetTick(), 0);
    EXPECT_EQ(head->length, 3u);
}

TEST(Tuplets, GroupsInALaterListOfTheChain) {
    CMidiFile song;
    // Adds a list behind track 1's first list. It is chain index 1 and has its own undo list.
    CNoteList* second = song.GetNoteList(1)->AppendList();
    ASSERT_EQ(second->GetChainIndex(), 1);
    auto member = Member(0, 40);
    // The group is made inside the second list. The first list's items and undo records stay
    // untouched.
    ASSERT_TRUE(second->InsertNote(member, true, false));
    EXPECT_EQ(second->GetCount(), 1u);
    EXPECT_TRUE(song.GetNoteList(1)->IsEmpty());
    EXPECT_EQ(second->GetUndoList()->GetCount(), 1u);
    EXPECT_EQ(song.GetNoteList(1)->GetUndoList()->GetCount(), 0u);

    // A list that the song does not hold cannot make groups.
    CNoteList loose(&song, 1, 0);
    member = Member(0, 40);
    EXPECT_FALSE(loose.InsertNote(member, true, false));
    CNoteList bare;
    EXPECT_FALSE(bare.InsertNote(member, true, false));
    EXPECT_NE(member, nullptr);
}

// ---- deleting ----------------------------------------------------------------------

TEST(NoteList, DeletingTheLastVisibleMemberDeletesTheHead) {
    CMidiFile song;
    CNoteList& list = *song.GetNoteList(1);
    // One group 0..120 with members at 0 and 40; the head's chain is followed to reach each
    // member.
    CNoteData* head = InsertMember(song, 0, 40);
    ASSERT_NE(InsertMember(song, 40, 40), nullptr);
    CNoteData* first = head->GetNextMember();
    CNoteData* second = first->GetNextMember();

    // The second argument commits the delete as an undo step. With one member still visible, the
    // head stays and the group still covers tick 0.
    ASSERT_TRUE(list.DeleteNote(first, true));
    EXPECT_TRUE(first->IsDeleted());
    EXPECT_TRUE(head->IsVisible());
    EXPECT_TRUE(list.IsInGroupAt(0));

    // Deleting the last visible member also marks the head deleted, so tick 0 is no longer inside
    // a group.
    ASSERT_TRUE(list.DeleteNote(second, true));
    EXPECT_TRUE(second->IsDeleted());
    EXPECT_TRUE(head->IsDeleted());
    EXPECT_FALSE(list.IsInGroupAt(0));
    EXPECT_FALSE(list.DeleteNote(second, true));  // already deleted

    // Head and member went as one step.
    list.Undo();
    EXPECT_TRUE(head->IsVisible());
    EXPECT_TRUE(second->IsVisible());
    EXPECT_TRUE(first->IsDeleted());

    // Pending, then reverted: the head comes back with its member.
    ASSERT_TRUE(list.DeleteNote(second, false));
    EXPECT_TRUE(head->IsDeleted());
    list.RevertPending();
    EXPECT_TRUE(head->IsVisible());
    EXPECT_TRUE(second->IsVisible());
}

TEST(NoteList, DeleteRefusesNotesOfOtherLists) {
    CMidiFile song;
    auto note = Note(0);
    CNoteData* p = note.get();
    // The note goes into track 2's list, so track 1's list does not own it.
    ASSERT_TRUE(song.GetNoteList(2)->InsertNote(note, true, false));
    EXPECT_FALSE(song.GetNoteList(1)->DeleteNote(p, true));
    EXPECT_TRUE(p->IsVisible());
    // A null note deletes nothing and still succeeds, which makes the call usable to commit
    // pending work alone.
    EXPECT_TRUE(song.GetNoteList(1)->DeleteNote(nullptr, true));  // only commits
}

// ---- raw insertion ---------------------------------------------------------------------

TEST(NoteList, ARawInsertIsRemovedByTheNextInsert) {
    CMidiFile song;
    CNoteList& list = *song.GetNoteList(1);
    list.InsertNewNote(Note(0));
    list.InsertNewNote(Note(240));
    // Records after the two real inserts. The checks below compare against this count.
    const size_t records = list.GetUndoList()->GetCount();

    auto preview = Note(120);
    CNoteData* p = preview.get();
    // The third argument makes this a raw insert. The note becomes the list's provisional note and
    // sits in tick order, but no undo record is made.
    ASSERT_TRUE(list.InsertNote(preview, true, true));
    EXPECT_EQ(list.GetProvisionalNote(), p);
    EXPECT_EQ(ItemTicks(list), (std::vector<int32_t>{0, 120, 240}));  // kept in tick order
    EXPECT_EQ(list.GetUndoList()->GetCount(), records);                 // not recorded

    auto real = Note(360);
    // The next real insert removes the provisional note first and leaves only 0, 240 and 360.
    ASSERT_TRUE(list.InsertNote(real, true, false));
    EXPECT_EQ(list.GetProvisionalNote(), nullptr);
    EXPECT_EQ(ItemTicks(list), (std::vector<int32_t>{0, 240, 360}));

    // A preview replaced by another preview, then deleted.
    auto a = Note(100);
    // A second raw insert replaces the first one, so the count is 4: the three real notes plus b.
    ASSERT_TRUE(list.InsertNote(a, true, true));
    auto b = Note(100);
    p = b.get();
    ASSERT_TRUE(list.InsertNote(b, true, true));
    EXPECT_EQ(list.GetCount(), 4u);
    // Deleting the provisional note takes it out. Records + 1 counts only the insert at 360;
    // neither preview nor this delete left a record.
    ASSERT_TRUE(list.DeleteNote(p, true));
    EXPECT_EQ(ItemTicks(list), (std::vector<int32_t>{0, 240, 360}));
    EXPECT_EQ(list.GetUndoList()->GetCount(), records + 1);
}

TEST(NoteList, ARawGroupMemberPreviewsInItsGroup) {
    CMidiFile song;
    CNoteList& list = *song.GetNoteList(1);
    auto preview = Member(40, 40);
    // A raw member also gets a head, so the walk already shows it at 40.
    ASSERT_TRUE(list.InsertNote(preview, true, true));
    EXPECT_EQ(WalkTicks(list), (std::vector<int32_t>{40}));
    CNoteData* firstHead = list.GetHead();

    // The real note on the same third: the preview and its empty head go, and
    // the member gets a group of its own in one step.
    auto real = Member(40, 40);
    // Committed: the list ends with one visible group and a single undo record. Undo and Redo take
    // that record back and forth.
    ASSERT_TRUE(list.InsertNote(real, true, false));
    EXPECT_EQ(WalkTicks(list), (std::vector<int32_t>{40}));
    EXPECT_TRUE(firstHead->IsDeleted());
    EXPECT_EQ(list.GetUndoList()->GetCount(), 1u);
    list.Undo();
    EXPECT_TRUE(WalkTicks(list).empty());
    list.Redo();
    EXPECT_EQ(WalkTicks(list), (std::vector<int32_t>{40}));

    // A preview discarded by the editor leaves nothing visible.
    auto other = Member(480, 40);
    ASSERT_TRUE(list.InsertNote(other, true, true));
    // DiscardProvisional followed by CommitPending removes the raw member and its head, so tick
    // 480 lies in no group.
    list.DiscardProvisional();
    list.CommitPending();
    EXPECT_EQ(WalkTicks(list), (std::vector<int32_t>{40}));
    EXPECT_FALSE(list.IsInGroupAt(480));
}

// ---- inserting with neighbour values -------------------------------------------------------

TEST(NoteList, InsertNoteInMeasureTakesVelocityAndAccidental) {
    CMidiFile song;
    CNoteList& list = *song.GetNoteList(1);
    // With no earlier note, the new note's velocity 7 is replaced by 120.
    EXPECT_EQ(list.InsertNoteInMeasure(Note(0, 62, 30, 0, 7), 0)->velocity, 120);  // nothing before it
    // Clears notes and records, so the step count at the end starts again from here.
    list.DeleteAllNotes();

    list.InsertNewNote(Note(0, 62, 30, 1));
    list.GetHead()->velocity = 90;
    // The group 120..240 with a member of velocity 70 at 120. The head itself carries no velocity.
    CNoteData* head = InsertMember(song, 120, 40, 64);
    ASSERT_NE(head, nullptr);
    head->GetNextMember()->velocity = 70;
    // A note at 200 of key 62 with accidental -1. It is deleted, then given velocity 55, which
    // shows that deleted notes still count.
    CNoteData* gone = list.InsertNewNote(Note(200, 62, 30, -1));
    list.DeleteNote(gone, true);

    // Every note up to the new tick counts, a deleted one too: its velocity
    // and, for the same key since the measure start, its accidental.
    gone->velocity = 55;
    // The latest note up to 240 is the deleted one at 200, so the new note takes its velocity 55
    // and its accidental -1 for key 62.
    CNoteData* n = list.InsertNoteInMeasure(Note(240, 62), 0);
    EXPECT_EQ(n->velocity, 55);
    EXPECT_EQ(n->accidental, -1);
    // Before the deleted note: the member's velocity (not the head's, which
    // has none) and the first note's accidental.
    n = list.InsertNoteInMeasure(Note(150, 62), 0);
    EXPECT_EQ(n->velocity, 70);
    EXPECT_EQ(n->accidental, 1);
    // A key not seen since the measure start keeps its own accidental.
    n = list.InsertNoteInMeasure(Note(300, 65, 30, -1), 0);
    EXPECT_EQ(n->accidental, -1);
    // In the next measure the accidental of measure 0 no longer holds.
    n = list.InsertNoteInMeasure(Note(480, 62), 480);
    EXPECT_EQ(n->accidental, 0);
    // InsertNewNote takes the velocity only.
    list.GetTail()->velocity = 33;
    n = list.InsertNewNote(Note(500, 62, 30, -1));
    EXPECT_EQ(n->velocity, 33);
    EXPECT_EQ(n->accidental, -1);
    // Behind notes of equal tick.
    n = list.InsertNoteInMeasure(Note(480, 50), 480);
    ASSERT_EQ(list.GetCount(), 9u);
    auto pos = list.GetHeadPosition();
    for (int i = 0; i < 7; ++i) list.GetNextObject(pos);
    EXPECT_EQ(list.GetObjectAt(pos), n);
    // Each insertion was one step.
    EXPECT_EQ(list.GetUndoList()->GetCount(), 10u);
}

TEST(NoteList, IsInGroupAtLooksAnEighthOfAQuarterAhead) {
    CMidiFile song;
    CNoteList& list = *song.GetNoteList(1);
    // A group 120..240 with 120 ticks per quarter, so the look-ahead is 120 / 8 = 15.
    CNoteData* head = InsertMember(song, 120, 40);
    ASSERT_NE(head, nullptr);
    // 104 + 15 = 119 falls short of the head. The check holds up to 239, but 240 lies at the
    // group's end and is outside.
    EXPECT_FALSE(list.IsInGroupAt(104));
    EXPECT_TRUE(list.IsInGroupAt(105));  // 105 + 15 reaches the head
    EXPECT_TRUE(list.IsInGroupAt(239));
    EXPECT_FALSE(list.IsInGroupAt(240));
    EXPECT_EQ(list.FindHeadAt(200), head);
    EXPECT_EQ(list.FindHeadAt(240), nullptr);
}

// ---- walks -------------------------------------------------------------------------

TEST(NoteList, VisibleWalkYieldsEveryVisibleMemberOnce) {
    // A list with no song: InsertByTick stores what it is given without group placement, so the
    // chains are built by hand.
    CNoteList list;
    list.InsertByTick(Note(0));
    auto head = Member(120, 120);
    head->AppendMember(Note(120));
    // A deleted member inside a visible head is skipped by the walk.
    head->AppendMember(Note(160))->flags |= CNoteData::kDeleted;
    head->AppendMember(Note(200));
    CNoteData* h = head.get();
    list.InsertByTick(std::move(head));
    list.InsertByTick(Member(240, 120));  // a head without members
    // A deleted head hides its member, even though that member is not itself marked deleted.
    auto deletedHead = Member(480, 120);
    deletedHead->flags |= CNoteData::kDeleted;
    deletedHead->AppendMember(Note(480));
    list.InsertByTick(std::move(deletedHead));
    list.InsertByTick(Note(600));
    auto deleted = Note(700);
    deleted->flags |= CNoteData::kDeleted;
    list.InsertByTick(std::move(deleted));

    std::vector<int32_t> ticks;
    std::vector<CNoteData*> heads;
    list.ResetWalk();
    while (CNoteData* n = list.GetNextVisibleNote()) {
        ticks.push_back(n->GetTick());
        // GetWalkHead is the head of the note just yielded, or null for a plain note.
        heads.push_back(list.GetWalkHead());
    }
    EXPECT_EQ(ticks, (std::vector<int32_t>{0, 120, 200, 600}));
    EXPECT_EQ(heads, (std::vector<CNoteData*>{nullptr, h, h, nullptr}));

    std::vector<int32_t> forEach;
    list.ForEachVisibleNote([&](CNoteData* n, CNoteData*) { forEach.push_back(n->GetTick()); });
    EXPECT_EQ(forEach, ticks);

    std::vector<int32_t> items;
    list.ResetWalk();
    while (CNoteData* n = list.GetNextVisibleItem()) items.push_back(n->GetTick());
    EXPECT_EQ(items, (std::vector<int32_t>{0, 120, 240, 600}));

    // FindNoteFrom positions the walk on the first item that sounds at the tick.
    CNoteData* found = list.FindNoteFrom(130);  // the group 120..240 still sounds
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetTick(), 120);
    EXPECT_EQ(list.GetNextVisibleNote(), found);
    EXPECT_EQ(list.GetNextVisibleNote()->GetTick(), 200);
    EXPECT_EQ(list.GetNextVisibleNote()->GetTick(), 600);
    EXPECT_EQ(list.GetNextVisibleNote(), nullptr);
    found = list.FindNoteFrom(250);  // past the empty and the deleted head
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetTick(), 600);
    // The last visible note, at 600 with length 60, ends at 660, so nothing sounds from 661.
    EXPECT_EQ(list.FindNoteFrom(661), nullptr);
    EXPECT_EQ(list.FindNoteFrom(0)->GetTick(), 0);
}

TEST(NoteList, VisibleWalkPropertyOnRandomLists) {
    // A fixed seed, so any failing round can be replayed.
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round) {
        CNoteList list;
        // Pointers expected from the walk: visible plain notes, plus visible members of visible
        // heads.
        std::multiset<const CNoteData*> expected;
        const int items = static_cast<int>(random() % 12);
        for (int i = 0; i < items; ++i) {
            const bool deleted = random() % 4 == 0;
            if (random() % 2 == 0) {
                auto n = Note(static_cast<int32_t>(random() % 1000));
                if (deleted) n->flags |= CNoteData::kDeleted;
                else expected.insert(n.get());
                list.InsertByTick(std::move(n));
                continue;
            }
            auto head = Member(static_cast<int32_t>(random() % 1000), 120);
            if (deleted) head->flags |= CNoteData::kDeleted;
            const int members = static_cast<int>(random() % 5);
            for (int m = 0; m < members; ++m) {
                // Members are inserted in random tick order, so the head keeps its chain sorted
                // itself.
                CNoteData* member = head->InsertMember(Member(static_cast<int32_t>(random() % 1000), 40));
                if (random() % 3 == 0) member->flags |= CNoteData::kDeleted;
                else if (!deleted) expected.insert(member);
            }
            list.InsertByTick(std::move(head));
        }
        std::multiset<const CNoteData*> walked;
        list.ResetWalk();
        while (CNoteData* n = list.GetNextVisibleNote()) {
            ASSERT_TRUE(n->IsVisible());
            walked.insert(n);
        }
        ASSERT_EQ(walked, expected) << "round " << round;
        // Once the walk is at its end it stays there, and a further call still yields nothing.
        EXPECT_EQ(list.GetNextVisibleNote(), nullptr);
    }
}

// ---- chain, DeleteAllNotes, song ------------------------------------------------------

TEST(NoteList, Chain) {
    CMidiFile song;
    CNoteList& first = *song.GetNoteList(1);
    CNoteList* second = first.AppendList();
    CNoteList* third = first.AppendList();
    EXPECT_EQ(first.GetListAt(0), &first);
    EXPECT_EQ(first.GetListAt(1), second);
    EXPECT_EQ(first.GetListAt(2), third);
    EXPECT_EQ(first.GetListAt(3), nullptr);
    // Indexes outside the chain, below 0 or past the last list, give null.
    EXPECT_EQ(first.GetListAt(-1), nullptr);
    EXPECT_EQ(first.GetChainLength(), 3);
    EXPECT_EQ(third->GetChainIndex(), 2);
    // A list deep in the chain reports its head's track and song, and takes its ticks per quarter
    // from the song.
    EXPECT_EQ(third->GetTrack(), 1);
    EXPECT_EQ(third->GetSong(), &song);
    ASSERT_TRUE(song.SetTicksPerQuarter(480));
    EXPECT_EQ(third->GetTicksPerQuarter(), 480);

    // A long chain is freed without recursion.
    CNoteList* tail = third;
    for (int i = 0; i < 100000; ++i) tail = tail->AppendList();
    EXPECT_EQ(first.GetChainLength(), 100003);
    // Opening with a null argument returns 1 and leaves track 1 with a single list. The 100003
    // lists are freed on the way, so that freeing must not recurse per list.
    ASSERT_EQ(song.OpenMidiFile(nullptr), 1);
    EXPECT_EQ(song.GetNoteList(1)->GetChainLength(), 1);
}

TEST(NoteList, DeleteAllNotesClearsTheRecordsFirst) {
    // Under the address sanitizer an undo record left pointing at a freed note
    // fails the undo below.
    CMidiFile song;
    CNoteList& first = *song.GetNoteList(1);
    auto note = Note(0);
    CNoteData* sounding = note.get();
    ASSERT_TRUE(first.InsertNote(note, true, false));
    // Puts this track's note into song slot 3 through the test peer, so DeleteAllNotes has a
    // reference to this track's note to clear.
    CMidiFileTestPeer::Set(song, 3, sounding);
    ASSERT_NE(InsertMember(song, 480, 40), nullptr);
    first.DeleteNote(sounding, true);
    auto pending = Note(960);
    // Left pending and not committed, followed by an uncommitted raw insert. DeleteAllNotes must
    // drop both.
    ASSERT_TRUE(first.InsertNote(pending, false, false));
    auto preview = Note(1200);
    ASSERT_TRUE(first.InsertNote(preview, false, true));
    CNoteList* second = first.AppendList();
    second->InsertNewNote(Note(0));
    CNoteData* other = song.GetNoteList(2)->InsertNewNote(Note(0));
    // Slot 4 holds a note of track 2, which DeleteAllNotes must not touch.
    CMidiFileTestPeer::Set(song, 4, other);

    first.DeleteAllNotes();
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_EQ(first.GetChainLength(), 1);
    EXPECT_EQ(first.GetProvisionalNote(), nullptr);
    EXPECT_FALSE(first.CanUndo());
    EXPECT_FALSE(first.GetUndoList()->HasPendingNotes());
    EXPECT_EQ(CMidiFileTestPeer::Get(song, 3), nullptr);
    EXPECT_EQ(CMidiFileTestPeer::Get(song, 4), other);  // another track's note stays
    // With all records cleared, these calls must do nothing, not reach freed notes.
    first.Undo();
    first.Redo();
    first.RevertPending();
    first.CommitPending();
    EXPECT_EQ(first.GetUndoList()->GetCount(), 0u);
    EXPECT_EQ(WalkTicks(first), (std::vector<int32_t>{}));
    // The list is usable again.
    auto again = Note(0);
    ASSERT_TRUE(first.InsertNote(again, true, false));
    EXPECT_TRUE(first.CanUndo());
}

TEST(MidiFileNotes, UpdateMeasureCountUsesTheVisibleNotes) {
    CMidiFile song;
    CNoteList& list = *song.GetNoteList(1);
    // Starts from one measure, so the count below comes only from the notes.
    song.GetMeasures()->SetMeasureCount(1);
    // Ends at 3000, and 3000 / 480 = 6.25, so the note ends in measure 6 and the count becomes 7.
    // The deleted 100000-tick note is ignored.
    list.InsertNewNote(Note(0, 60, 3000));  // ends at 3000, in measure 6
    CNoteData* gone = list.InsertNewNote(Note(200, 60, 100000));
    list.DeleteNote(gone, true);
    list.InsertNewNote(Note(480, 60, 30));
    song.UpdateMeasureCount();
    EXPECT_EQ(song.GetMeasures()->GetMeasureCount(), 7u);
    // A group member counts.
    ASSERT_NE(InsertMember(song, 3360 + 80, 40), nullptr);  // measure 7
    song.UpdateMeasureCount();
    EXPECT_EQ(song.GetMeasures()->GetMeasureCount(), 8u);
}

// ---- voices and chained members ----------------------------------------------------

TEST(Voices, ATrackHasAtMostTwoVoices) {
    CMidiFile song;
    CNoteList& first = *song.GetNoteList(1);
    EXPECT_EQ(first.CountVoices(), 1);
    // AddVoice puts a second list behind the first, with its own undo list.
    CNoteList* second = first.AddVoice();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetChainIndex(), 1);
    EXPECT_EQ(second->GetTrack(), 1);
    EXPECT_NE(second->GetUndoList(), nullptr);
    EXPECT_NE(second->GetUndoList(), first.GetUndoList());
    EXPECT_EQ(first.CountVoices(), 2);
    // A second call adds nothing.
    EXPECT_EQ(first.AddVoice(), nullptr);
    EXPECT_EQ(first.CountVoices(), 2);
    // Asked of the second voice, the chain behind it is full too.
    EXPECT_EQ(first.GetListAt(1), second);
}

TEST(Voices, InsertChainedJoinsTheHeadInTickOrderAsOneUndoStep) {
    CMidiFile song;
    CNoteList& list = *song.GetNoteList(1);
    CNoteData* head = InsertMember(song, 0, 40);
    ASSERT_NE(head, nullptr);
    const std::size_t steps = list.GetUndoList()->GetCount();
    auto late = Member(80, 40, 64);
    // Attaches the member straight to the given head, with no group placement search. It takes the
    // unique_ptr and adds one undo step.
    CNoteData* lateMember = list.InsertChained(head, late);
    ASSERT_NE(lateMember, nullptr);
    EXPECT_EQ(late, nullptr);
    // Flags 0: the inserted member takes its group bits from the head.
    auto middle = Member(40, 40, 62, 0);  // takes the head's group bits
    CNoteData* middleMember = list.InsertChained(head, middle);
    ASSERT_NE(middleMember, nullptr);
    EXPECT_EQ(middleMember->flags & CNoteData::kGroupMask, head->flags & CNoteData::kGroupMask);
    EXPECT_EQ(WalkTicks(list), (std::vector<int32_t>{0, 40, 80}));
    EXPECT_EQ(list.GetUndoList()->GetCount(), steps + 2);
    // Undo takes back only the last call, the member at 40. The member at 80 stays.
    list.Undo();
    EXPECT_TRUE(middleMember->IsDeleted());
    EXPECT_FALSE(lateMember->IsDeleted());
    EXPECT_EQ(WalkTicks(list), (std::vector<int32_t>{0, 80}));
    list.Redo();
    EXPECT_EQ(WalkTicks(list), (std::vector<int32_t>{0, 40, 80}));
}

TEST(Voices, InsertChainedRefusals) {
    CMidiFile song;
    CNoteList& list = *song.GetNoteList(1);
    CNoteData* head = InsertMember(song, 480, 40);
    ASSERT_NE(head, nullptr);
    auto plain = Note(240);
    CNoteData* plainNote = plain.get();
    // Default arguments: committed, not raw.
    ASSERT_TRUE(list.InsertNote(plain));
    CMidiFile other;
    CNoteData* otherHead = InsertMember(other, 0, 40);
    ASSERT_NE(otherHead, nullptr);

    struct Case {
        const char* what;
        CNoteData* head;
        int32_t tick;
    };
    const Case cases[] = {
        {"no head", nullptr, 520},
        {"a plain note is no head", plainNote, 240},
        {"a head of another song", otherHead, 520},
        {"past the head's span", head, 600},
        {"before the head", head, 400},
    };
    // Counted before the refusals, to show that none of them adds a step.
    const std::size_t steps = list.GetUndoList()->GetCount();
    for (const Case& c : cases) {
        auto note = Member(c.tick, 40, 67);
        EXPECT_EQ(list.InsertChained(c.head, note), nullptr) << c.what;
        EXPECT_NE(note, nullptr) << c.what << ": the caller keeps the note";
    }
    EXPECT_EQ(list.GetUndoList()->GetCount(), steps);
    EXPECT_EQ(WalkTicks(list), (std::vector<int32_t>{240, 480}));
    // A deleted head takes no member either.
    ASSERT_TRUE(list.DeleteNote(head->GetNextMember()));
    ASSERT_TRUE(head->IsDeleted());
    auto note = Member(520, 40, 67);
    EXPECT_EQ(list.InsertChained(head, note), nullptr);
}
