#include "model/actions.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/midifile.h"
#include "model/notes.h"
#include "model/symbols.h"

namespace {

// The visible notes of a list as their names; a note is named by its tick:
// A at 0, B at 120, C at 240, D at 360.
std::string Visible(CNoteList& list) {
    std::string names;
    list.ResetWalk();
    while (CNoteData* n = list.GetNextVisibleNote()) names += static_cast<char>('A' + n->GetTick() / 120);
    return names;
}

std::string UndoState(const CNoteList& list) {
    return std::string(list.CanUndo() ? "U" : "-") + (list.CanRedo() ? "R" : "-");
}

// Runs a sequence of steps "op=visible,UR" on track 1 of a new song and checks
// the visible notes and CanUndo/CanRedo after each step. Ops:
//   iX insert X and commit     pX insert X pending
//   dX delete X and commit     xX delete X pending
//   c  commit (null note)      u undo   r redo   v revert the pending group
void RunSteps(const std::string& steps) {
    CMidiFile song;
    CNoteList& list = *song.GetNoteList(1);
    std::map<char, CNoteData*> notes;
    std::istringstream in(steps);
    std::string step;
    while (in >> step) {
        SCOPED_TRACE(step);
        const size_t eq = step.find('='), comma = step.find(',');
        ASSERT_NE(eq, std::string::npos);
        ASSERT_NE(comma, std::string::npos);
        const std::string op = step.substr(0, eq);
        const char name = op.size() > 1 ? op[1] : 0;
        switch (op[0]) {
            case 'i':
            case 'p': {
                auto note = std::make_unique<CNoteData>(60, 100, 60, 0);
                note->SetTick((name - 'A') * 120);
                notes[name] = note.get();
                ASSERT_TRUE(list.InsertNote(note, op[0] == 'i', false));
                break;
            }
            case 'd':
            case 'x':
                list.DeleteNote(notes.at(name), op[0] == 'd');
                break;
            case 'c': {
                std::unique_ptr<CNoteData> none;
                EXPECT_TRUE(list.InsertNote(none, true, false));
                break;
            }
            case 'u': list.Undo(); break;
            case 'r': list.Redo(); break;
            case 'v': list.RevertPending(); break;
            default: FAIL() << "unknown op";
        }
        EXPECT_EQ(Visible(list), step.substr(eq + 1, comma - eq - 1));
        EXPECT_EQ(UndoState(list), step.substr(comma + 1));
    }
}

}  // namespace

TEST(UndoList, OperationSequences) {
    const char* cases[] = {
        // One step, undone and redone.
        "iA=A,U- u=,-R r=A,U-",
        // Two steps, undo twice, redo once: the first step is back, the second is not.
        "iA=A,U- iB=AB,U- u=A,UR u=,-R r=A,UR r=AB,U-",
        // A commit after an undo discards the undone step for good.
        "iA=A,U- iB=AB,U- u=A,UR iC=AC,U- r=AC,U- u=A,UR u=,-R r=A,UR r=AC,U-",
        // Undoing everything, then a new step: only the new step is left.
        "iA=A,U- iB=AB,U- u=A,UR u=,-R iC=C,U- u=,-R r=C,U-",
        // A deletion is a step of its own.
        "iA=A,U- iB=AB,U- dA=B,U- u=AB,UR u=A,UR u=,-R r=A,UR r=AB,UR r=B,U-",
        // Pending notes become one step when committed.
        "pA=A,-- pB=AB,-- c=AB,U- u=,-R r=AB,U-",
        // A pending deletion and insertion committed together.
        "iA=A,U- xA=,U- pB=B,U- c=B,U- u=A,UR r=B,U-",
        // Reverting the pending group hides two uncommitted notes and makes no step.
        "iA=A,U- pB=AB,U- pC=ABC,U- v=A,U- u=,-R r=A,U-",
        // Reverting a pending deletion shows the note again.
        "iA=A,U- xA=,U- v=A,U- u=,-R",
        // An empty commit after an undo keeps the redo history.
        "iA=A,U- u=,-R c=,-R r=A,U-",
        "iA=A,U- iB=AB,U- u=A,UR c=A,UR r=AB,U-",
        // Nothing to undo or redo.
        "u=,-- r=,-- c=,--",
        // A second deletion of a deleted note is refused and makes no step.
        "iA=A,U- dA=,U- dA=,U- u=A,UR u=,-R",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        RunSteps(c);
    }
}

TEST(UndoList, EmptyCommitMakesNoRecord) {
    CActionNoteList undo;
    undo.AddInsertedNote(nullptr, true);
    undo.CommitNotes();
    undo.AddInsertedSymbol(nullptr, true);
    EXPECT_EQ(undo.GetCount(), 0u);
    EXPECT_FALSE(undo.HasPendingNotes());
    EXPECT_FALSE(undo.HasPendingSymbols());
    EXPECT_FALSE(undo.CanUndo());
    EXPECT_FALSE(undo.CanRedo());
}

TEST(UndoList, LastToggledTickIsTheLastNoteOfTheStep) {
    CMidiFile song;
    CNoteList& list = *song.GetNoteList(1);
    CActionNoteList& undo = *list.GetUndoList();
    EXPECT_EQ(undo.GetLastToggledTick(), -1);
    std::vector<CNoteData*> notes;
    for (int32_t tick : {0, 480, 240}) {
        auto note = std::make_unique<CNoteData>(60, 100, 60, 0);
        note->SetTick(tick);
        notes.push_back(note.get());
        ASSERT_TRUE(list.InsertNote(note, true, false));
    }
    // Delete the notes at 0 and 480 as one step, 480 last.
    list.DeleteNote(notes[0], false);
    list.DeleteNote(notes[1], true);
    EXPECT_TRUE(notes[0]->IsDeleted());
    EXPECT_TRUE(notes[1]->IsDeleted());
    list.Undo();
    EXPECT_FALSE(notes[0]->IsDeleted());
    EXPECT_FALSE(notes[1]->IsDeleted());
    EXPECT_EQ(undo.GetLastToggledTick(), 480);
    list.Undo();  // the insertion at 240
    EXPECT_EQ(undo.GetLastToggledTick(), 240);
    // The tick belongs to this track's undo list, not to the process.
    CMidiFile other;
    EXPECT_EQ(other.GetNoteList(1)->GetUndoList()->GetLastToggledTick(), -1);
    EXPECT_EQ(song.GetNoteList(2)->GetUndoList()->GetLastToggledTick(), -1);
}

namespace {

// A record that counts how often it was flipped.
class CountingRecord : public CActionObject {
public:
    explicit CountingRecord(int& toggles) : toggles_(toggles) {}
    int32_t Toggle() override {
        ++toggles_;
        return 7;
    }

private:
    int& toggles_;
};

}  // namespace

TEST(UndoList, DiscardRedoMovesCurrentToTheRecordInForce) {
    int toggles[3] = {0, 0, 0};
    CActionObjectList list;
    for (int& t : toggles) list.AddRecord(std::make_unique<CountingRecord>(t));
    EXPECT_EQ(list.GetCurrentIndex(), 2);

    list.Undo();  // record 2 undone
    EXPECT_EQ(toggles[2], 1);
    EXPECT_EQ(list.GetLastToggledTick(), 7);
    list.DiscardRedo();
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetCurrentIndex(), 1);
    EXPECT_EQ(list.GetDirection(), CActionObjectList::kNone);
    EXPECT_TRUE(list.CanUndo());
    EXPECT_FALSE(list.CanRedo());
    list.Undo();  // undoes record 1, the one now current
    EXPECT_EQ(toggles[1], 1);
    EXPECT_EQ(toggles[0], 0);

    list.Undo();  // record 0
    EXPECT_EQ(toggles[0], 1);
    EXPECT_FALSE(list.CanUndo());
    list.DiscardRedo();  // both records undone: all go
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetCurrentIndex(), -1);
    EXPECT_TRUE(list.IsAtStart());
    EXPECT_FALSE(list.CanUndo());
    EXPECT_FALSE(list.CanRedo());
}

TEST(UndoList, RemoveAllForgetsEverything) {
    int toggles = 0;
    CActionNoteList list;
    list.AddRecord(std::make_unique<CountingRecord>(toggles));
    list.AddRecord(std::make_unique<CountingRecord>(toggles));
    list.Undo();
    CNoteData note;
    list.AddInsertedNote(&note, false);
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetCurrentIndex(), -1);
    EXPECT_TRUE(list.IsAtStart());
    EXPECT_EQ(list.GetDirection(), CActionObjectList::kNone);
    EXPECT_FALSE(list.HasPendingNotes());
    list.Undo();
    list.Redo();
    EXPECT_EQ(toggles, 1);
}

TEST(UndoList, SymbolSteps) {
    CSymbolData a, b;
    a.startTick = 100;
    b.startTick = 50;
    b.deleted = 2;  // any non-zero value counts as deleted
    CActionSymbol record({&a, &b});
    EXPECT_EQ(record.Toggle(), 50);
    EXPECT_EQ(a.deleted, 1);
    EXPECT_EQ(b.deleted, 0);

    CActionNoteList undo;
    undo.AddDeletedSymbol(&b, false);
    undo.AddInsertedSymbol(&a, false);  // a is deleted now: Toggle would show it
    EXPECT_TRUE(b.IsDeleted());
    EXPECT_EQ(undo.GetCount(), 0u);
    undo.CommitSymbols();
    EXPECT_EQ(undo.GetCount(), 1u);
    undo.Undo();
    EXPECT_FALSE(b.IsDeleted());
    EXPECT_FALSE(a.IsDeleted());
    EXPECT_EQ(undo.GetLastToggledTick(), 100);
    undo.Redo();
    EXPECT_TRUE(b.IsDeleted());
    EXPECT_TRUE(a.IsDeleted());
}

TEST(UndoList, RevertPendingTakesNotesBeforeSymbols) {
    CActionNoteList undo;
    CNoteData note;
    CSymbolData symbol;
    undo.AddInsertedSymbol(&symbol, false);
    undo.AddInsertedNote(&note, false);
    undo.RevertPending();
    EXPECT_TRUE(note.IsDeleted());
    EXPECT_FALSE(symbol.IsDeleted());
    EXPECT_FALSE(undo.HasPendingNotes());
    EXPECT_TRUE(undo.HasPendingSymbols());
    undo.RevertPending();
    EXPECT_TRUE(symbol.IsDeleted());
    EXPECT_FALSE(undo.HasPendingSymbols());
    EXPECT_EQ(undo.GetCount(), 0u);
}

TEST(UndoList, EveryTrackSharesItsUndoListWithItsSymbolList) {
    CMidiFile song;
    for (int pass = 0; pass < 2; ++pass) {
        for (int t = 0; t < CMidiFile::kMaxTracks; ++t) {
            SCOPED_TRACE(t);
            ASSERT_NE(song.GetNoteList(t)->GetUndoList(), nullptr);
            EXPECT_EQ(song.GetSymbolList(t)->GetUndoList(), song.GetNoteList(t)->GetUndoList());
        }
        ASSERT_EQ(song.OpenMidiFile(nullptr), 1);
    }
    EXPECT_NE(song.GetNoteList(1)->GetUndoList(), song.GetNoteList(2)->GetUndoList());
}

TEST(UndoList, ReleasingTheSongWithRecordsAndPendingGroupsFreesEachNoteOnce) {
    // Run under the address sanitizer: a record that outlived its notes, or a
    // note freed twice, fails here.
    auto song = std::make_unique<CMidiFile>();
    CNoteList& list = *song->GetNoteList(1);
    for (int32_t tick : {0, 120, 240}) {
        auto note = std::make_unique<CNoteData>(60, 100, 60, 0);
        note->SetTick(tick);
        CNoteData* p = note.get();
        ASSERT_TRUE(list.InsertNote(note, true, false));
        list.DeleteNote(p, tick == 240 ? false : true);
    }
    auto member = std::make_unique<CNoteData>(62, 100, 40, 0);
    member->flags = CNoteData::kGroupKind1;
    member->SetTick(480);
    ASSERT_TRUE(list.InsertNote(member, false, false));
    list.Undo();
    ASSERT_EQ(song->OpenMidiFile(nullptr), 1);
    EXPECT_FALSE(song->GetNoteList(1)->CanUndo());
    song->GetNoteList(1)->Undo();
    song.reset();
}

// Every committed change a player must hear moves the edit count on; a pending
// (uncommitted) note does not.
TEST(SongEditCount, MovesOnWithEveryCommittedChange) {
    CMidiFile song;
    song.GetMeasures()->SetMeasureCount(2);
    CNoteList& list = *song.GetNoteList(1);
    CNoteData* kept = nullptr;
    struct Step {
        const char* name;
        std::function<void()> run;
        bool counts;
    };
    const Step steps[] = {
        {"pending insert", [&] {
             auto n = CNoteData::FromMidiKey(60, 100, 120);
             kept = n.get();
             ASSERT_TRUE(list.InsertNote(n, false));
         }, false},
        {"commit", [&] { list.CommitPending(); }, true},
        {"delete", [&] { ASSERT_TRUE(list.DeleteNote(kept, true)); }, true},
        {"undo", [&] { list.Undo(); }, true},
        {"redo", [&] { list.Redo(); }, true},
        {"controller", [&] { song.GetEventList(1)->SetController(7, 0, 90, true); }, true},
        {"tempo", [&] { song.GetTempoList()->SetTempo(240, 96); }, true},
        {"chord", [&] { song.GetChordArray()->SetValueAt(0, 480, 2); }, true},
        {"chords restored whole", [&] { song.GetChordArray()->RemoveAll(); }, true},
        {"measures cut from a track", [&] { list.DeleteSpan(0, 480); }, true},
        {"measures cut from its events", [&] { song.GetEventList(1)->DeleteSpan(0, 480); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const uint64_t before = qk::SongEditCount();
        step.run();
        EXPECT_EQ(qk::SongEditCount() != before, step.counts);
    }
}
