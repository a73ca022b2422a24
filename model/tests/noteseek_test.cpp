// The note list's seek by tick (FindNoteFrom) against a plain walk from the
// head, over a table of edits that change the list between seeks: every seek
// must position the walk exactly where the plain walk would.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "model/midifile.h"
#include "model/notes.h"

namespace {

std::unique_ptr<CNoteData> Note(int32_t tick, uint32_t length = 60, uint8_t key = 60, uint8_t flags = 0) {
    auto note = std::make_unique<CNoteData>(key, 100, length, 0);
    note->SetTick(tick);
    note->flags = flags;
    return note;
}

// The first visible item that starts at or after the tick or still sounds at
// it, found by looking at every item from the head; then the notes the walk
// yields from there, with the head of each member.
struct Walk {
    std::vector<const CNoteData*> notes;
    std::vector<const CNoteData*> heads;
    bool operator==(const Walk&) const = default;
};

Walk PlainWalk(const CNoteList& list, int32_t tick) {
    Walk out;
    bool started = false;
    for (const CNoteData& n : list) {
        if (n.IsDeleted()) continue;
        if (!started) {
            if (n.GetTick() < tick && n.GetEnd() <= tick) continue;
            if (n.IsGroup() && n.GetFirstVisibleMember() == nullptr) continue;
            started = true;
        }
        if (!n.IsGroup()) {
            out.notes.push_back(&n);
            out.heads.push_back(nullptr);
            continue;
        }
        for (const CNoteData* m = n.GetFirstVisibleMember(); m != nullptr; m = CNoteData::NextVisible(m->GetNextMember())) {
            out.notes.push_back(m);
            out.heads.push_back(&n);
        }
    }
    return out;
}

Walk SeekWalk(CNoteList& list, int32_t tick, const CNoteData** found) {
    Walk out;
    *found = list.FindNoteFrom(tick);
    while (CNoteData* n = list.GetNextVisibleNote()) {
        out.notes.push_back(n);
        out.heads.push_back(list.GetWalkHead());
    }
    return out;
}

// Ticks asked for in an order that moves the seek forward, back and far.
std::vector<int32_t> ProbeTicks() {
    std::vector<int32_t> ticks = {0, 1, 59, 60, 61, 119, 120, 130, 239, 240, 480, 1000, 1920, 2999, 3000, 3001,
                                  4800, 7000, 9600, 20000, INT32_MAX};
    const std::vector<int32_t> forward = ticks;
    ticks.insert(ticks.end(), forward.rbegin(), forward.rend());
    std::mt19937 random(7);
    for (int i = 0; i < 40; ++i) ticks.push_back(static_cast<int32_t>(random() % 12000));
    ticks.push_back(0);
    return ticks;
}

class NoteSeek : public ::testing::Test {
protected:
    NoteSeek() : list(*song.GetNoteList(1)) {
        for (int i = 0; i < 40; ++i) list.InsertNewNote(Note(i * 240, 120, static_cast<uint8_t>(60 + i % 12)));
    }

    // Every probe tick gives what the plain walk gives.
    void ExpectSeeksMatch(const std::string& after) {
        for (int32_t tick : ProbeTicks()) {
            const Walk expected = PlainWalk(list, tick);
            const CNoteData* found = nullptr;
            const Walk got = SeekWalk(list, tick, &found);
            ASSERT_EQ(found, expected.notes.empty() ? nullptr : expected.notes.front())
                << "after " << after << ", at tick " << tick;
            ASSERT_EQ(got, expected) << "after " << after << ", at tick " << tick;
        }
    }

    // A tuplet member entered into the list; its head.
    CNoteData* Tuplet(int32_t tick, uint32_t length, uint8_t key) {
        auto member = Note(tick, length, key, CNoteData::kGroupKind1);
        CNoteData* p = member.get();
        EXPECT_TRUE(list.InsertNote(member));
        return list.FindHead(p);
    }

    CMidiFile song;
    CNoteList& list;
};

TEST_F(NoteSeek, MatchesThePlainWalkOverATableOfEdits) {
    CNoteData* head = nullptr;
    CNoteData* kept = nullptr;
    const std::vector<std::pair<std::string, std::function<void()>>> edits = {
        {"the first notes", [] {}},
        {"a note inserted in the middle", [&] { list.InsertNewNote(Note(2400 + 30, 60, 70)); }},
        {"a note inserted at tick 0", [&] { list.InsertNewNote(Note(0, 30, 50)); }},
        {"a note past the end", [&] { list.InsertNewNote(Note(11000, 480, 72)); }},
        // Longer than every note before: a seek into it must find it.
        {"a long note", [&] { kept = list.InsertNewNote(Note(700, 5000, 40)); }},
        {"the long note deleted", [&] { list.DeleteNote(kept); }},
        {"the deletion undone", [&] { list.Undo(); }},
        {"the deletion redone", [&] { list.Redo(); }},
        {"the long note's insertion undone", [&] { list.Undo(); list.Undo(); }},
        {"both redone", [&] { list.Redo(); list.Redo(); }},
        {"a tuplet", [&] { head = Tuplet(4920, 40, 62); }},
        {"a second member", [&] { Tuplet(4960, 40, 64); }},
        {"a chained member",
         [&] {
             auto member = Note(5000, 40, 65);
             ASSERT_NE(list.InsertChained(head, member), nullptr);
         }},
        {"the first member deleted", [&] { list.DeleteNote(head->GetFirstVisibleMember()); }},
        {"every member deleted (the head goes too)",
         [&] {
             while (CNoteData* m = head->GetFirstVisibleMember()) list.DeleteNote(m);
         }},
        {"the members back", [&] { list.Undo(); list.Undo(); list.Undo(); }},
        {"the first note deleted", [&] { list.DeleteNote(list.FindNoteFrom(0)); }},
        {"a raw insertion",
         [&] {
             auto raw = Note(3000, 60, 80);
             list.InsertNote(raw, false, true);
         }},
        {"the raw note discarded", [&] { list.DiscardProvisional(); }},
        {"measures inserted", [&] { list.InsertSpan(960, 2880); }},
        {"measures deleted", [&] { list.DeleteSpan(480, 1920); }},
        {"a length set in place",
         [&] {
             list.FindNoteFrom(1000)->length = 9000;
             list.ForgetSeek();
         }},
        {"every note freed", [&] { list.DeleteAllNotes(); }},
        {"notes again", [&] {
             for (int i = 0; i < 10; ++i) list.InsertNewNote(Note(i * 480 + 100, 240));
         }},
    };
    for (const auto& [what, edit] : edits) {
        edit();
        ExpectSeeksMatch(what);
    }
}

TEST_F(NoteSeek, AnEmptyListAndADeletedListFindNothing) {
    CNoteList empty;
    EXPECT_EQ(empty.FindNoteFrom(0), nullptr);
    EXPECT_EQ(empty.FindNoteFrom(INT32_MAX), nullptr);
    EXPECT_EQ(empty.GetNextVisibleNote(), nullptr);
    ASSERT_NE(list.FindNoteFrom(5000), nullptr);
    for (CNoteData* n = list.FindNoteFrom(0); n != nullptr; n = list.FindNoteFrom(0)) list.DeleteNote(n);
    EXPECT_EQ(list.FindNoteFrom(0), nullptr);
    EXPECT_EQ(list.FindNoteFrom(5000), nullptr);
}

TEST_F(NoteSeek, AListFilledAgainAfterItsNotesWereFreedSeeksItsNewNotes) {
    // The first lookup places the seek on a note; then every note is freed
    // (the seek's place with them) and new ones come.
    ASSERT_NE(list.FindNoteFrom(6000), nullptr);
    list.DeleteAllNotes();
    list.InsertNewNote(Note(100, 60, 61));
    list.InsertNewNote(Note(9000, 60, 62));
    const CNoteData* found = list.FindNoteFrom(6000);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetTick(), 9000);
    found = list.FindNoteFrom(0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetTick(), 100);
}

}  // namespace
