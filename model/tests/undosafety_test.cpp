// Raw removal from a song's lists can never leave an undo record pointing at
// freed memory: the lists make the undo list forget what they free. Under the
// address sanitizer, a record left behind fails these tests with a
// use-after-free.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/actions.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "model/symbols.h"

namespace {

std::unique_ptr<CNoteData> Note(int32_t tick, uint8_t key, uint32_t length = 120) {
    auto note = std::make_unique<CNoteData>(key, 100, length, 0);
    note->SetTick(tick);
    return note;
}

std::unique_ptr<CSymbolData> Symbol(int32_t start) {
    auto s = std::make_unique<CSymbolData>();
    s->startTick = start;
    s->endTick = start + 120;
    s->type = 1;
    return s;
}

CNoteData* Insert(CNoteList& list, int32_t tick, uint8_t key) {
    auto note = Note(tick, key);
    CNoteData* raw = note.get();
    EXPECT_TRUE(list.InsertNote(note));
    return raw;
}

std::vector<int32_t> VisibleTicks(const CNoteList& list) {
    std::vector<int32_t> ticks;
    list.ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) { ticks.push_back(n->GetTick()); });
    return ticks;
}

}  // namespace

TEST(UndoSafety, RemovingARecordedNoteThenUndoingTouchesNoFreedMemory) {
    struct Case {
        const char* name;
        void (*remove)(CNoteList&, CNoteData*);
    };
    const Case cases[] = {
        {"RemoveAt", [](CNoteList& l, CNoteData* n) { l.RemoveAt(l.Find(n)); }},
        {"DetachAt", [](CNoteList& l, CNoteData* n) { l.DetachAt(l.Find(n)).reset(); }},
        {"RemoveAll", [](CNoteList& l, CNoteData*) { l.RemoveAll(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMidiFile song;
        CNoteList& list = *song.GetNoteList(1);
        CNoteData* kept = Insert(list, 0, 60);
        CNoteData* gone = Insert(list, 240, 62);
        ASSERT_TRUE(list.DeleteNote(kept));  // a step over the kept note
        c.remove(list, gone);
        // Undo and redo every step in both directions: only live notes flip.
        for (int round = 0; round < 3; ++round) {
            while (list.CanUndo()) list.Undo();
            while (list.CanRedo()) list.Redo();
        }
        if (std::string(c.name) != "RemoveAll") {
            EXPECT_EQ(VisibleTicks(list), std::vector<int32_t>{});
            list.Undo();  // undoes the deletion of the kept note
            EXPECT_EQ(VisibleTicks(list), std::vector<int32_t>{0});
        } else {
            EXPECT_TRUE(list.IsEmpty());
        }
    }
}

TEST(UndoSafety, ARemovedHeadTakesItsMembersOutOfTheRecords) {
    CMidiFile song;
    CNoteList& list = *song.GetNoteList(1);
    // A triplet member: the head (and its member) are recorded.
    auto member = Note(0, 60, 40);
    member->flags |= 0x02;
    CNoteData* m = member.get();
    ASSERT_TRUE(list.InsertNote(member));
    CNoteData* head = list.GetHead();
    ASSERT_NE(head, nullptr);
    ASSERT_TRUE(head->HasMember(m));
    list.RemoveAt(list.Find(head));
    while (list.CanUndo()) list.Undo();
    while (list.CanRedo()) list.Redo();
    EXPECT_TRUE(list.IsEmpty());
}

TEST(UndoSafety, APendingGroupForgetsRemovedNotes) {
    CMidiFile song;
    CNoteList& list = *song.GetNoteList(1);
    auto a = Note(0, 60);
    CNoteData* raw = a.get();
    ASSERT_TRUE(list.InsertNote(a, false));  // pending, not committed
    list.RemoveAt(list.Find(raw));
    list.CommitPending();                    // the pending group is empty now: no step
    EXPECT_FALSE(list.CanUndo());
    auto b = Note(0, 64);
    ASSERT_TRUE(list.InsertNote(b, false));
    list.GetUndoList()->RevertPending();  // flips only the live note
    EXPECT_EQ(VisibleTicks(list), std::vector<int32_t>{});
}

TEST(UndoSafety, DetachingOrClearingRecordedSymbolsIsSafe) {
    for (const bool clearAll : {false, true}) {
        SCOPED_TRACE(clearAll ? "RemoveAll" : "Detach");
        CMidiFile song;
        CSymbolList& symbols = *song.GetSymbolList(1);
        CSymbolData* first = symbols.InsertSymbol(Symbol(0));
        CSymbolData* second = symbols.InsertSymbol(Symbol(480));
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(symbols.DeleteSymbol(first));
        if (clearAll)
            symbols.RemoveAll();
        else
            symbols.Detach(symbols.Find(second)).reset();
        CNoteList& notes = *song.GetNoteList(1);  // the track's undo list is the note list's
        for (int round = 0; round < 3; ++round) {
            while (notes.CanUndo()) notes.Undo();
            while (notes.CanRedo()) notes.Redo();
        }
        if (!clearAll) {
            EXPECT_EQ(symbols.GetCount(), 1u);
            EXPECT_TRUE(first->IsDeleted());
        }
    }
}

// Edits, raw removals, undo and redo in random order on a real song: every
// step leaves a song whose visible notes can be walked, and the sanitizer sees
// no freed note touched.
TEST(UndoSafety, RandomEditsOnARealSongUndoAndRedoCleanly) {
    const std::string path = std::string(QK_TESTDATA) + "/midi-conformance/test-karaoke-kar.mid";
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        CMidiFile song;
        ASSERT_EQ(song.OpenMidiFile(path.c_str()), 1);
        std::mt19937 rng(seed);
        for (int step = 0; step < 400; ++step) {
            const int track = 1 + static_cast<int>(rng() % 3);
            CNoteList& list = *song.GetNoteList(track);
            CSymbolList& symbols = *song.GetSymbolList(track);
            const int32_t tick = static_cast<int32_t>(rng() % 20000);
            switch (rng() % 9) {
                case 0: case 1: Insert(list, tick, static_cast<uint8_t>(40 + rng() % 40)); break;
                case 2: {
                    std::vector<CNoteData*> visible;
                    list.ForEachVisibleNote([&](const CNoteData* n, const CNoteData* head) {
                        if (head == nullptr) visible.push_back(const_cast<CNoteData*>(n));
                    });
                    if (!visible.empty()) list.DeleteNote(visible[rng() % visible.size()]);
                    break;
                }
                case 3:
                    if (!list.IsEmpty()) {
                        auto pos = list.GetHeadPosition();
                        for (unsigned k = rng() % list.GetCount(); k > 0; --k) list.GetNextObject(pos);
                        list.RemoveAt(pos);
                    }
                    break;
                case 4: symbols.InsertSymbol(Symbol(tick)); break;
                case 5:
                    if (symbols.GetCount() > 0) symbols.Detach(symbols.GetHeadPosition()).reset();
                    break;
                case 6: case 7: list.Undo(); break;
                default: list.Redo(); break;
            }
            int walked = 0;
            list.ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) { walked += n->GetTick() >= 0; });
            ASSERT_GE(walked, 0);
        }
        for (int track = 1; track <= 3; ++track) {
            CNoteList& list = *song.GetNoteList(track);
            while (list.CanUndo()) list.Undo();
            while (list.CanRedo()) list.Redo();
        }
    }
}
