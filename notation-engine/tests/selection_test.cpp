/*
 * Tests for how the measure window copies, cuts, marks and pastes notes of a note list through a
 * byte stream. The fixture holds one song, its first note list and a window over it; helpers
 * insert plain notes or group members, take full snapshots that include deleted notes and chained
 * members, and write streams by hand in the layout the copy produces: a four-byte start tick, then
 * a marker byte and a note for each entry, then an end byte. Each paste or dry run reads a new
 * reader over the bytes. The tests compare snapshots to show that a dry run changes nothing, and
 * count undo entries to show that each edit is one undo step.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "model/actions.h"
#include "model/measure.h"
#include "notation-engine/measurewindow.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "notation-engine/notestream.h"

namespace {

// Every note of a list as it stands: list items and their chained members,
// with all fields, deleted ones included.
using NoteRow = std::tuple<int, int32_t, int, int, int, int, uint32_t>;  // depth, tick, key, acc, vel, flags, length

// Goes through every item of the list, deleted ones included, so two snapshots differ on any
// change at all. Depth 0 marks a list item and depth 1 a member reached through its head's chain.
std::vector<NoteRow> Snapshot(CNoteList& list) {
    std::vector<NoteRow> rows;
    for (auto pos = list.GetHeadPosition(); pos != list.End();) {
        const CNoteData* n = list.GetNextObject(pos);
        rows.emplace_back(0, n->GetTick(), n->key, n->accidental, n->velocity, n->flags, n->length);
        // Members are found only through their head's chain, which ends at nullptr; a member with
        // no head would not appear here.
        for (const CNoteData* m = n->GetNextMember(); m != nullptr; m = m->GetNextMember())
            rows.emplace_back(1, m->GetTick(), m->key, m->accidental, m->velocity, m->flags, m->length);
    }
    return rows;
}

// The visible notes as (tick, key, flags without the group bits' head marks).
std::vector<std::tuple<int32_t, int, int>> Visible(CNoteList& list) {
    // Only visible notes are visited, and group heads are not among them: the Selected setup shows
    // 8 visible notes, which are its five live plain notes and three members, with no head.
    std::vector<std::tuple<int32_t, int, int>> v;
    list.ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) { v.emplace_back(n->GetTick(), n->key, n->flags); });
    return v;
}

// Members are initialised in the order they are declared, so song must come before the list
// reference into it and before the window built on it.
struct Fixture : testing::Test {
    CMidiFile song;
    CNoteList& list = *song.GetNoteList(0);
    CMeasureWindow w{&song};

    // Plain notes default to accidental 0 and a length of 30 ticks. A refused insert is reported
    // through EXPECT_TRUE, so the test fails but keeps running.
    CNoteData* Plain(int32_t tick, int key, int acc = 0, uint32_t length = 30) {
        auto n = std::make_unique<CNoteData>(static_cast<uint8_t>(key), 100, length, static_cast<int8_t>(acc));
        n->SetTick(tick);
        CNoteData* raw = n.get();
        EXPECT_TRUE(list.InsertNote(n, true));
        return raw;
    }
    // Inserting a group member with no head in place makes one at the group's start, three member
    // lengths long. Member(960, 60, 40), for example, gives a head at 960 of length 120, as the
    // Selected setup shows.
    CNoteData* Member(int32_t tick, int key, uint32_t length, uint8_t groupBits = 0x02) {
        auto n = std::make_unique<CNoteData>(static_cast<uint8_t>(key), 100, length, 0);
        n->SetTick(tick);
        n->flags = groupBits;
        CNoteData* raw = n.get();
        // The tick is added to the failure message so a refused member can be found among several
        // inserts.
        EXPECT_TRUE(list.InsertNote(n, true)) << tick;
        return raw;
    }
    // Heads of the list (group items), live or not.
    std::vector<const CNoteData*> Heads() {
        // Deleted heads are kept in the result, so tests can check IsDeleted on a head after a cut
        // or an undo.
        std::vector<const CNoteData*> h;
        for (auto pos = list.GetHeadPosition(); pos != list.End();) {
            const CNoteData* n = list.GetNextObject(pos);
            if (n->IsGroup()) h.push_back(n);
        }
        return h;
    }
    // Tests take this count before and after an edit: a difference of exactly one proves the whole
    // edit went into a single undo step.
    size_t UndoCount() { return list.GetUndoList()->GetCount(); }
};

// A stream written by hand.
struct StreamNote {
    // Aggregate order is tick, key, acc, flags, length, velocity. For example {1000, 60, 0, 0x20,
    // 45, 77} is a note of length 45 with velocity 77; omitted fields take the defaults below.
    int32_t tick;
    int key;
    int acc = 0;
    uint8_t flags = 0;
    uint32_t length = 30;
    int velocity = 90;
};

// The writer appends to bytes. CopyWritesTheStreamLayout shows the result: 13 bytes per note
// counting the marker, with the tick and length as little-endian 32-bit values.
std::vector<uint8_t> MakeStream(uint32_t start, const std::vector<StreamNote>& notes, bool endMarker = true) {
    std::vector<uint8_t> bytes;
    NoteStreamWriter out(bytes);
    out.WriteU32(start);
    for (const StreamNote& s : notes) {
        CNoteData n(static_cast<uint8_t>(s.key), static_cast<uint8_t>(s.velocity), s.length, static_cast<int8_t>(s.acc));
        n.SetTick(s.tick);
        n.flags = s.flags;
        // Readers in these tests stop at the first byte that is not this marker;
        // EmptyAndForeignStreams shows that a different byte there means no notes are pasted.
        out.WriteU8(0x55);
        out.WriteNote(n);
    }
    // When endMarker is false the stream ends right after the last note's bytes.
    if (endMarker) out.WriteU8(0x11);
    return bytes;
}

// Each call builds its own reader, so a dry run followed by a paste over the same bytes both start
// at the start tick.
int Paste(CMeasureWindow& w, CNoteList& list, const std::vector<uint8_t>& bytes) {
    NoteStreamReader in(bytes);
    return w.PasteNotes(list, in);
}

// Should report 1 only when every note of the stream can be placed. It must leave the list
// untouched, which the callers check with Snapshot.
int DryRun(CMeasureWindow& w, CNoteList& list, const std::vector<uint8_t>& bytes) {
    NoteStreamReader in(bytes);
    return w.CanPasteNotes(list, in);
}

// ---- the walk over the selection -------------------------------------------

struct Selected : Fixture {
    // The live notes are at 0, 120 (accidental 1), 240, 480 and 1440, plus a triplet at 960 whose
    // members are at 960, 1000 and 1040. A note deleted at 300 stays in the list, which tests
    // whether the walks skip deleted notes.
    void SetUp() override {
        Plain(0, 60);
        Plain(120, 62, 1);
        Plain(240, 64);
        CNoteData* gone = Plain(300, 65);
        list.DeleteNote(gone, true);
        Plain(480, 67);
        // A triplet of eighths at 960: head 960 (length 120), members 960, 1000, 1040.
        Member(960, 60, 40);
        Member(1000, 62, 40);
        Member(1040, 64, 40);
        Plain(1440, 69);
    }
    // Copies without cutting, then reads the stream back: it skips the start tick and collects
    // note ticks in stream order until the marker check fails at the end byte or the bytes run
    // out.
    std::vector<int32_t> CopiedTicks(int32_t a, int32_t b) {
        w.SetSelection(a, b);
        std::vector<uint8_t> bytes;
        NoteStreamWriter out(bytes);
        w.CopySelection(list, out, false);
        std::vector<int32_t> ticks;
        NoteStreamReader in(bytes);
        uint32_t start;
        uint8_t marker;
        in.ReadU32(start);
        while (in.ReadU8(marker) && marker == 0x55) {
            CNoteData n;
            in.ReadNote(n);
            ticks.push_back(n.GetTick());
        }
        return ticks;
    }
};

// All three members share one head, so the fixture holds a single group item.
TEST_F(Selected, WalkTakesNotesStartingInTheRange) {
    ASSERT_EQ(Heads().size(), 1u);
    struct {
        int32_t a, b;
        std::vector<int32_t> ticks;
    } cases[] = {
        {100, 250, {120, 240}},
        {250, 470, {}},              // only a deleted note
        {0, 1, {0}},
        {240, 241, {240}},
        {241, 480, {}},              // the end is excluded
        {1000, 1100, {1000, 1040}},  // inside a group: members only, never the head
        {990, 1001, {1000}},
        {900, 1500, {960, 1000, 1040, 1440}},
        {1080, 1440, {}},            // after the group's members, inside its span
        {2000, 9000, {}},
    };
    // SelectionHasNotes must agree with the copy walk: 1 exactly when the copy found at least one
    // note. The cases show a half-open range [a, b), members taken only when their own tick lies
    // inside it, and heads never copied.
    for (const auto& c : cases) {
        EXPECT_EQ(CopiedTicks(c.a, c.b), c.ticks) << c.a << ".." << c.b;
        EXPECT_EQ(w.SelectionHasNotes(list), c.ticks.empty() ? 0 : 1) << c.a << ".." << c.b;
    }
    w.ClearSelection();
    EXPECT_EQ(w.SelectionHasNotes(list), 0);
}

// With the member at 1000 deleted, the range 990..1030 holds nothing live. Copy, SelectionHasNotes
// and ToggleShowAsX must all pass over the deleted note.
TEST_F(Selected, DeletedMembersAreNotCounted) {
    // The group at 960 keeps two live members; the one at 1000 is deleted.
    CNoteData* member = nullptr;
    for (const CNoteData* h : Heads())
        for (CNoteData* m = h->GetNextMember(); m != nullptr; m = m->GetNextMember())
            if (m->GetTick() == 1000) member = m;
    ASSERT_NE(member, nullptr);
    ASSERT_TRUE(list.DeleteNote(member, true));
    EXPECT_EQ(CopiedTicks(900, 1500), (std::vector<int32_t>{960, 1040, 1440}));
    EXPECT_EQ(CopiedTicks(990, 1030), (std::vector<int32_t>{}));
    EXPECT_EQ(w.SelectionHasNotes(list), 0);
    w.SetSelection(990, 1030);
    w.ToggleShowAsX(list);
    // A deleted member's 0x20 bit is left as it was by the toggle.
    EXPECT_EQ(member->flags & 0x20, 0);
}

TEST_F(Selected, CopyWritesTheStreamLayout) {
    // The bounds are given in reverse order. The stream still starts at 100 and holds the notes at
    // 120 and 240, so the window puts the lower bound first.
    w.SetSelection(250, 100);
    std::vector<uint8_t> bytes;
    NoteStreamWriter out(bytes);
    EXPECT_EQ(w.CopySelection(list, out, false), 1);
    // Note ticks are written as absolute values, not relative to the start tick. A paste moves
    // them by the difference between the paste point and this start.
    const std::vector<uint8_t> expected = {
        100, 0, 0, 0,                                   // start tick
        0x55, 62, 100, 1, 0, 120, 0, 0, 0, 30, 0, 0, 0,  // key, velocity, accidental, flags, tick, length
        0x55, 64, 100, 0, 0, 240, 0, 0, 0, 30, 0, 0, 0,  //
        0x11,
    };
    EXPECT_EQ(bytes, expected);
    // Copying leaves the song as it was.
    EXPECT_EQ(Visible(list).size(), 8u);
}

// An empty but set selection still writes its start tick and the end byte, and returns 0. The cut
// flag has nothing to delete.
TEST_F(Selected, CopyOfAnEmptySelection) {
    w.SetSelection(250, 470);
    std::vector<uint8_t> bytes;
    NoteStreamWriter out(bytes);
    EXPECT_EQ(w.CopySelection(list, out, true), 0);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{250, 0, 0, 0, 0x11}));

    // Without a selection nothing is written at all.
    w.ClearSelection();
    bytes.clear();
    const size_t undo = UndoCount();
    EXPECT_EQ(w.CopySelection(list, out, true), 0);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(UndoCount(), undo);
}

// Offset 4 + 4 is the flags byte of the first note: 4 bytes of start tick, then marker, key,
// velocity and accidental. The second note's flags sit 13 bytes further on.
TEST_F(Selected, GroupMembersKeepTheirGroupBits) {
    w.SetSelection(1000, 1100);
    std::vector<uint8_t> bytes;
    NoteStreamWriter out(bytes);
    ASSERT_EQ(w.CopySelection(list, out, false), 1);
    ASSERT_EQ(bytes.size(), 4u + 2 * 13 + 1);
    EXPECT_EQ(bytes[4 + 4], 0x02);
    EXPECT_EQ(bytes[4 + 13 + 4], 0x02);
}

// The range 100..1100 covers 120, 240, 480 and all three members, which is 6 notes of 13 bytes.
// With every member gone the head is deleted too, all in one committed undo step that undo and
// redo each reverse completely.
TEST_F(Selected, CutIsOneUndoStep) {
    const auto before = Visible(list);
    const size_t undo = UndoCount();
    w.SetSelection(100, 1100);
    std::vector<uint8_t> bytes;
    NoteStreamWriter out(bytes);
    ASSERT_EQ(w.CopySelection(list, out, true), 1);
    EXPECT_EQ(bytes.size(), 4u + 6 * 13 + 1);
    EXPECT_EQ(Visible(list), (std::vector<std::tuple<int32_t, int, int>>{{0, 60, 0}, {1440, 69, 0}}));
    // The whole group went: its head too.
    EXPECT_TRUE(Heads()[0]->IsDeleted());
    EXPECT_EQ(UndoCount(), undo + 1);
    EXPECT_FALSE(list.GetUndoList()->HasPendingNotes());

    list.Undo();
    EXPECT_EQ(Visible(list), before);
    EXPECT_FALSE(Heads()[0]->IsDeleted());
    list.Redo();
    EXPECT_EQ(Visible(list).size(), 2u);
}

// The member at 960 stays live, so the head is kept; only two of the 8 visible notes are removed.
TEST_F(Selected, CutOfPartOfAGroupKeepsTheHead) {
    w.SetSelection(1000, 1100);
    std::vector<uint8_t> bytes;
    NoteStreamWriter out(bytes);
    ASSERT_EQ(w.CopySelection(list, out, true), 1);
    EXPECT_FALSE(Heads()[0]->IsDeleted());
    EXPECT_EQ(Visible(list).size(), 6u);
}

// The range 200..1010 covers the notes at 240, 480, 960 and 1000. Their 0x20 bit is flipped, the
// head's is not, a second toggle restores them, and no undo entry is made. With no selection the
// toggle changes nothing.
TEST_F(Selected, ToggleShowAsXFlipsTheCountedNotes) {
    const size_t undo = UndoCount();
    w.SetSelection(200, 1010);
    w.ToggleShowAsX(list);
    for (const auto& [tick, key, flags] : Visible(list)) {
        const bool in = tick >= 200 && tick < 1010;
        EXPECT_EQ((flags & 0x20) != 0, in) << tick;
    }
    EXPECT_EQ(Heads()[0]->flags & 0x20, 0);
    w.ToggleShowAsX(list);
    for (const auto& [tick, key, flags] : Visible(list)) EXPECT_EQ(flags & 0x20, 0) << tick;
    EXPECT_EQ(UndoCount(), undo);
    w.ClearSelection();
    w.ToggleShowAsX(list);
    for (const auto& [tick, key, flags] : Visible(list)) EXPECT_EQ(flags & 0x20, 0) << tick;
}

// With the selection [100, 200) set, the 0x40 bit is ORed in and other bits such as 0x02 are kept,
// giving 0x42. Ticks 99 and 200 fall outside; with no selection the flags are left alone.
TEST(MarkIfSelected, HalfOpenRange) {
    CMidiFile song;
    CMeasureWindow w(&song);
    CNoteData n;
    for (auto [tick, marked] : {std::pair{99, false}, {100, true}, {199, true}, {200, false}}) {
        n.flags = 0x02;
        n.SetTick(tick);
        w.MarkIfSelected(n);
        EXPECT_EQ(n.flags, 0x02) << "no selection";
        w.SetSelection(100, 200);
        w.MarkIfSelected(n);
        EXPECT_EQ(n.flags, marked ? 0x42 : 0x02) << tick;
        w.ClearSelection();
    }
}

// ---- paste -------------------------------------------------------------------

TEST_F(Selected, CopyThenPasteIsOneUndoStep) {
    w.SetSelection(100, 250);
    std::vector<uint8_t> bytes;
    NoteStreamWriter out(bytes);
    ASSERT_EQ(w.CopySelection(list, out, false), 1);
    w.SetPastePoint(2000);
    const auto before = Visible(list);
    const size_t undo = UndoCount();
    EXPECT_EQ(DryRun(w, list, bytes), 1);
    EXPECT_EQ(Paste(w, list, bytes), 1);
    auto after = Visible(list);
    ASSERT_EQ(after.size(), before.size() + 2);
    EXPECT_EQ(after[after.size() - 2], std::make_tuple(2020, 62, 0));
    EXPECT_EQ(after.back(), std::make_tuple(2140, 64, 0));
    EXPECT_EQ(UndoCount(), undo + 1);
    list.Undo();
    EXPECT_EQ(Visible(list), before);
    list.Redo();
    EXPECT_EQ(Visible(list).size(), before.size() + 2);
}

// Examples of the slot formula: 481 gives 482 / 3 * 3 = 480 and 479 gives 480, so both clash with
// the note at 480. 478 gives 477 and 482 gives 483, so both are placed. Key 59 with accidental 1
// or key 61 with -1 counts as the same pitch as 60. The group spans 960..1080: 1078 lies in slot
// 1077 inside it, while 1079 lies in slot 1080 outside it.
TEST_F(Fixture, PlainRuleComparesSlotsOfA128th) {
    // At 120 ticks per quarter a slot is 3 ticks; tick t lies in slot (t + 1) / 3 x 3.
    Plain(480, 60);
    CNoteData* deleted = Plain(600, 60);
    list.DeleteNote(deleted, true);
    Member(960, 72, 40);  // a triplet head over 960..1080
    w.SetPastePoint(0);
    struct {
        int32_t tick;
        int key, acc;
        int placed;
    } cases[] = {
        {481, 60, 0, 0}, {479, 60, 0, 0}, {478, 60, 0, 1}, {482, 60, 0, 1}, {483, 60, 0, 1},
        {481, 62, 0, 1}, {481, 59, 1, 0},  // same pitch by key and accidental
        {481, 61, -1, 0}, {600, 60, 0, 1},  // a deleted note is no obstacle
        {1000, 50, 0, 0}, {1078, 50, 0, 0},  // inside the group's span
        {960, 50, 0, 1},                     // the slot of the group's start
        {1079, 50, 0, 1}, {1080, 50, 0, 1},
    };
    // After each case the paste is undone, so every case meets the same two visible notes: the one
    // at 480 and the member at 960.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tick << " key " << c.key << " acc " << c.acc);
        const auto stream = MakeStream(0, {{c.tick, c.key, c.acc}});
        const auto before = Snapshot(list);
        EXPECT_EQ(DryRun(w, list, stream), c.placed);
        EXPECT_EQ(Snapshot(list), before);
        EXPECT_EQ(Paste(w, list, stream), c.placed);
        if (c.placed) list.Undo();
        EXPECT_EQ(Visible(list).size(), 2u);
    }
}

// The start 1000 moved to paste point 100 shifts every note by -900, giving ticks 100 and 300.
// Velocity, length, accidental and the 0x20 and 0x01 bits come through, while the 0x80 bit is
// cleared.
TEST_F(Fixture, PastedNotesMoveByThePastePoint) {
    const auto stream = MakeStream(1000, {{1000, 60, 0, 0x20, 45, 77}, {1200, 62, -1, 0x80 | 0x01, 30}});
    w.SetPastePoint(100);
    ASSERT_EQ(Paste(w, list, stream), 1);
    const auto v = Snapshot(list);
    ASSERT_EQ(v.size(), 2u);
    // Each note as it was copied, moved, and live.
    EXPECT_EQ(v[0], NoteRow(0, 100, 60, 0, 77, 0x20, 45));
    EXPECT_EQ(v[1], NoteRow(0, 300, 62, -1, 90, 0x01, 30));
}

// A shift of 50 - 1000 puts the note at 900 at tick -50, so it is dropped. The dry run reports 0,
// yet the paste still places the other note and returns 1.
TEST_F(Fixture, NotesMovedBeforeTheSongStartAreLeftOut) {
    const auto stream = MakeStream(1000, {{900, 60}, {1000, 62}});
    w.SetPastePoint(50);
    EXPECT_EQ(DryRun(w, list, stream), 0);
    ASSERT_EQ(Paste(w, list, stream), 1);
    EXPECT_EQ(Visible(list), (std::vector<std::tuple<int32_t, int, int>>{{50, 62, 0}}));
}

// The streams are: empty, too short for a start tick, a start tick only, a start tick with end
// byte, and a note behind a different marker. The paste places nothing and makes no undo entry,
// while the dry run answers 1 because no note failed.
TEST_F(Fixture, EmptyAndForeignStreams) {
    w.SetPastePoint(0);
    const auto before = Snapshot(list);
    const std::vector<std::vector<uint8_t>> streams = {
        {}, {1, 2}, {0, 0, 0, 0}, {0, 0, 0, 0, 0x11}, {0, 0, 0, 0, 0x54, 60, 100, 0, 0, 0, 0, 0, 0, 30, 0, 0, 0, 0x11},
    };
    for (const auto& s : streams) {
        EXPECT_EQ(Paste(w, list, s), 0) << s.size();
        EXPECT_EQ(DryRun(w, list, s), 1) << s.size();  // nothing there that could not be placed
    }
    EXPECT_EQ(Snapshot(list), before);
    EXPECT_EQ(UndoCount(), 0u);
}

// The same reader is used for both calls; its position stays 0, so a negative paste point stops
// both before any byte is read.
TEST_F(Fixture, NegativePastePointReadsNothing) {
    const auto stream = MakeStream(0, {{0, 60}});
    w.SetPastePoint(-1);
    NoteStreamReader in(stream);
    EXPECT_EQ(w.PasteNotes(list, in), 0);
    EXPECT_EQ(w.CanPasteNotes(list, in), 0);
    EXPECT_EQ(in.GetPosition(), 0u);
    EXPECT_TRUE(Visible(list).empty());
}

// full is 4 + 3 * 13 + 1 = 44 bytes. For n = 20, the first note ends at 17, so one note is
// complete and the second is cut off: the dry run says 0 and the paste still inserts one note. For
// n = 17 the cut falls between notes, so the dry run says 1.
TEST_F(Fixture, TruncatedStreamEndsThePasteCleanly) {
    const auto full = MakeStream(0, {{0, 60}, {240, 62}, {480, 64}});
    ASSERT_EQ(full.size(), 44u);
    for (size_t n = 0; n <= full.size(); ++n) {
        SCOPED_TRACE(n);
        const std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(n));
        w.SetPastePoint(960);
        // Notes whose 12 bytes arrived go in; one cut short is lost.
        int complete = 0;
        while (complete < 3 && 4 + 13 * (complete + 1) <= static_cast<int>(n)) ++complete;
        const bool insideNote = complete < 3 && static_cast<int>(n) > 4 + 13 * complete;
        const auto before = Snapshot(list);
        EXPECT_EQ(DryRun(w, list, cut), insideNote ? 0 : 1);
        EXPECT_EQ(Snapshot(list), before);
        EXPECT_EQ(Paste(w, list, cut), complete > 0 ? 1 : 0);
        EXPECT_EQ(static_cast<int>(Visible(list).size()), complete);
        EXPECT_FALSE(list.GetUndoList()->HasPendingNotes());
        // One undo step takes all of them away.
        if (complete > 0) list.Undo();
        EXPECT_TRUE(Visible(list).empty());
    }
}

// ---- group members -------------------------------------------------------------

TEST_F(Fixture, TripletMemberIntoAnEmptyStretchMakesItsHead) {
    w.SetPastePoint(0);
    const auto stream = MakeStream(0, {{1000, 62, 0, 0x02, 40}});
    EXPECT_EQ(DryRun(w, list, stream), 1);
    EXPECT_TRUE(Snapshot(list).empty());  // the dry run makes no head
    ASSERT_EQ(Paste(w, list, stream), 1);
    const auto rows = Snapshot(list);
    ASSERT_EQ(rows.size(), 2u);
    // Head: key 0, accidental 0, length 3 x 40 at the group's start, the member's group bits.
    EXPECT_EQ(std::get<0>(rows[0]), 0);
    EXPECT_EQ(std::get<1>(rows[0]), 960);
    EXPECT_EQ(std::get<2>(rows[0]), 0);
    EXPECT_EQ(std::get<3>(rows[0]), 0);
    EXPECT_EQ(std::get<5>(rows[0]), 0x02);
    EXPECT_EQ(std::get<6>(rows[0]), 120u);
    EXPECT_EQ(rows[1], NoteRow(1, 1000, 62, 0, 90, 0x02, 40));
    // One undo step takes head and member away.
    EXPECT_EQ(UndoCount(), 1u);
    list.Undo();
    EXPECT_TRUE(Visible(list).empty());
    // After undo the head is still present in the list but marked deleted.
    EXPECT_TRUE(Heads()[0]->IsDeleted());
}

// The copy holds the three members and the plain note at 1080 but no head. Pasted 960 later, the
// members land at 1920, 1960 and 2000 under a new head at 1920, and the plain note lands at 2040.
TEST_F(Fixture, WholeGroupPastedUnderOneNewHead) {
    Member(960, 60, 40);
    Member(1000, 62, 40);
    Member(1040, 64, 40);
    Plain(1080, 65);
    w.SetSelection(960, 1200);
    std::vector<uint8_t> bytes;
    NoteStreamWriter out(bytes);
    ASSERT_EQ(w.CopySelection(list, out, false), 1);
    w.SetPastePoint(1920);
    EXPECT_EQ(DryRun(w, list, bytes), 1);
    ASSERT_EQ(Paste(w, list, bytes), 1);
    const auto heads = Heads();
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[1]->GetTick(), 1920);
    EXPECT_EQ(heads[1]->CountVisibleMembers(), 3);
    EXPECT_EQ(Visible(list).size(), 8u);
    // Pasting the same again at the same place: every note is a duplicate.
    EXPECT_EQ(DryRun(w, list, bytes), 0);
    EXPECT_EQ(Paste(w, list, bytes), 0);
    EXPECT_EQ(Visible(list).size(), 8u);
}

// The member's group is three member lengths long and must not collide with other notes. For
// example, 2080 with length 80 belongs to the group of 240 at 1920; 560 with length 20 needs the
// group 540..600, which lies inside the head at 480..600; and 1480 with length 40 needs
// 1440..1560, which covers the plain note at 1500.
TEST_F(Fixture, GroupRule) {
    // Triplet heads over 480..600 and 720..840 (members of 40), a plain note at 1500.
    Member(480, 60, 40);
    Member(720, 60, 40);
    Plain(1500, 70);
    struct {
        const char* what;
        StreamNote note;
        int placed;
        int32_t headTick;  // where the member's head stands (-1: dropped)
    } cases[] = {
        {"into the existing head", {520, 62, 0, 0x02, 40}, 1, 480},
        {"duplicate of a member", {480, 60, 0, 0x02, 40}, 0, -1},
        {"same tick, other pitch", {480, 61, 0, 0x02, 40}, 1, 480},
        {"head of another length", {480, 61, 0, 0x02, 20}, 0, -1},
        {"quintuplet", {2000, 60, 0, 0x04, 24}, 0, -1},
        {"septuplet", {2000, 60, 0, 0x08, 17}, 0, -1},
        {"no length", {2000, 60, 0, 0x02, 0}, 0, -1},
        {"off the grid of its length", {2010, 60, 0, 0x02, 40}, 0, -1},
        {"stepped back to an earlier beat", {2080, 60, 0, 0x02, 80}, 1, 1920},
        {"a group across the bar line", {2160, 60, 0, 0x02, 160}, 0, -1},
        {"a plain note inside the group", {1480, 60, 0, 0x02, 40}, 0, -1},
        {"overlapping an existing group", {560, 60, 0, 0x02, 20}, 0, -1},
        {"an existing group starting inside", {680, 60, 0, 0x02, 80}, 0, -1},  // group 600..840
        {"a plain note at the group's start", {1520, 60, 0, 0x02, 20}, 0, -1},
        // Only a candidate more than a group length back would match: the
        // member would stand outside its group.
        {"outside its group", {2170, 60, 0, 0x02, 50}, 0, -1},
    };
    // For each placed case the member is found under a live head, and that head's tick and length
    // (three times the member's) are checked. Undo then restores the list before the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto stream = MakeStream(0, {c.note});
        w.SetPastePoint(0);
        const auto before = Snapshot(list);
        EXPECT_EQ(DryRun(w, list, stream), c.placed);
        EXPECT_EQ(Snapshot(list), before);
        EXPECT_EQ(Paste(w, list, stream), c.placed);
        if (c.placed) {
            bool found = false;
            for (const CNoteData* h : Heads()) {
                if (h->IsDeleted()) continue;
                for (const CNoteData* m = h->GetNextMember(); m != nullptr; m = m->GetNextMember())
                    if (m->GetTick() == c.note.tick && m->key == c.note.key && m->IsVisible()) {
                        found = true;
                        EXPECT_EQ(h->GetTick(), c.headTick);
                        EXPECT_EQ(h->length, 3 * c.note.length);
                    }
            }
            EXPECT_TRUE(found);
            list.Undo();
        } else {
            EXPECT_EQ(Snapshot(list), before);
        }
    }
}

// A member falls into a group of the right length that is not a triplet: only
// triplet heads take pasted members.
TEST_F(Fixture, HeadOfTheRightLengthButNoTripletRefusesTheMember) {
    // A quintuplet of sixteenths: head 480, length 120, one member.
    auto head = std::make_unique<CNoteData>(0, 0, 120, 0);
    head->SetTick(480);
    head->flags = 0x04;
    CNoteData* h = list.InsertNoteInMeasure(std::move(head), 0, false);
    ASSERT_NE(h, nullptr);
    auto member = std::make_unique<CNoteData>(60, 100, 24, 0);
    member->SetTick(480);
    member->flags = 0x04;
    h->InsertMember(std::move(member));
    list.CommitPending();
    ASSERT_EQ(Heads().size(), 1u);
    ASSERT_EQ(Heads()[0]->length, 120u);
    ASSERT_EQ(Heads()[0]->flags & 0x0E, 0x04);
    w.SetPastePoint(0);
    // By length and tick this member fits the head at 480 exactly, so it is refused only because
    // that head's group bits differ.
    const auto stream = MakeStream(0, {{520, 62, 0, 0x02, 40}});   // a triplet member of 40: group 480..600
    const auto before = Snapshot(list);
    EXPECT_EQ(DryRun(w, list, stream), 0);
    EXPECT_EQ(Paste(w, list, stream), 0);
    EXPECT_EQ(Snapshot(list), before);
}

// The dry run counts notes earlier in the same stream as if they were already placed. Two plain
// notes in one slot therefore give 0, while the paste inserts the first and drops the second, so
// pasted counts the notes that went in.
TEST_F(Fixture, DryRunSeesTheStreamsOwnNotes) {
    w.SetPastePoint(0);
    struct {
        const char* what;
        std::vector<StreamNote> notes;
        int placeable;
        size_t pasted;
    } cases[] = {
        {"two plain notes in one slot", {{480, 60}, {481, 60}}, 0, 1},
        {"two members of one new group", {{1000, 60, 0, 0x02, 40}, {1040, 62, 0, 0x02, 40}}, 1, 2},
        {"a duplicate member in a new group", {{1000, 60, 0, 0x02, 40}, {1000, 60, 0, 0x02, 40}}, 0, 1},
        {"a plain note in a new group", {{1000, 60, 0, 0x02, 40}, {990, 50}}, 0, 1},
        {"a member where a plain note went", {{960, 50}, {1000, 60, 0, 0x02, 40}}, 0, 1},
        {"new groups of two lengths at one start", {{960, 60, 0, 0x02, 40}, {960, 62, 0, 0x02, 20}}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto stream = MakeStream(0, c.notes);
        const auto before = Snapshot(list);
        EXPECT_EQ(DryRun(w, list, stream), c.placeable);
        EXPECT_EQ(Snapshot(list), before);
        EXPECT_EQ(Paste(w, list, stream), 1);
        EXPECT_EQ(Visible(list).size(), c.pasted);
        list.Undo();
        EXPECT_TRUE(Visible(list).empty());
    }
}

// The dry run answers 1 exactly when the paste then inserts every note of the
// stream, and changes nothing.
TEST_F(Fixture, DryRunPredictsThePaste) {
    // A fixed seed makes the 300 rounds the same on every run, so a failing round can be repeated
    // by its number.
    std::mt19937 rng(1234);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const uint32_t lengths[] = {20, 40, 80, 13, 30};
    int placeableRounds = 0, memberRounds = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // Each round starts from an empty list. Up to six notes are placed on multiples of 60:
        // triplet members of 40 or plain notes offset by 0 to 2 ticks.
        list.DeleteAllNotes();
        for (int k = 0; k < 6; ++k) {
            const int32_t tick = pick(16) * 60;
            if (pick(3) == 0) {
                auto n = std::make_unique<CNoteData>(static_cast<uint8_t>(60 + pick(3)), 100, 40, 0);
                n->SetTick(tick);
                n->flags = 0x02;
                list.InsertNote(n, true);  // refused ones are simply not there
            } else {
                Plain(tick + pick(3), 60 + pick(3));
            }
        }
        std::vector<StreamNote> notes;
        const int count = 1 + pick(4);
        for (int k = 0; k < count; ++k) {
            // Stream ticks are multiples of 20, sometimes one tick off. About half of the notes
            // become group members of mixed lengths, and some of those members carry 0x04 instead
            // of 0x02.
            StreamNote s{pick(40) * 20 + pick(2), 60 + pick(3)};
            if (pick(2) == 0) {
                s.flags = pick(6) == 0 ? 0x04 : 0x02;
                s.length = lengths[pick(5)];
            }
            notes.push_back(s);
        }
        const auto stream = MakeStream(0, notes);
        w.SetPastePoint(pick(3) * 480);
        const auto before = Snapshot(list);
        const size_t visibleBefore = Visible(list).size();
        const int placeable = DryRun(w, list, stream);
        ASSERT_EQ(Snapshot(list), before);
        Paste(w, list, stream);
        const size_t pasted = Visible(list).size() - visibleBefore;
        // The dry run's 1 must match a paste that added every note of the stream, and its 0 must
        // match a paste that left at least one out.
        EXPECT_EQ(placeable == 1, pasted == notes.size()) << pasted << " of " << notes.size();
        placeableRounds += placeable;
        for (const StreamNote& s : notes) memberRounds += placeable == 1 && s.flags == 0x02 ? 1 : 0;
    }
    // Both answers came up, and placed group members among them.
    EXPECT_GT(placeableRounds, 50);
    EXPECT_LT(placeableRounds, 250);
    EXPECT_GT(memberRounds, 10);
}

}  // namespace
