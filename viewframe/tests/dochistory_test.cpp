// The document's one undo history: note steps of two views' tracks, song
// dialogs, chord changes, an import and span edits, undone and redone in exact
// reverse order with the song after each step equal to the one recorded
// before it; the generation of the song's contents; the history's limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/events.h"
#include "model/measure.h"
#include "model/notes.h"
#include "viewframe/core/doccommandids.h"
#include "viewframe/core/doccommands.h"
#include "viewframe/core/docedit.h"
#include "viewframe/tests/docfakes.h"

namespace {

using qk::DocChangeHint;
using qk::SongSnapshot;

int VisibleNotes(CMidiFile& song, int track) {
    int count = 0;
    song.GetNoteList(track)->ForEachVisibleNote([&](const CNoteData*, const CNoteData*) { ++count; });
    return count;
}

using qk::test::FakeNoteView;

enum class Op {
    kNoteA,     // view A enters a note on track 1
    kNoteB,     // view B enters a note on track 2
    kDeleteA,   // view A deletes the last note it entered
    kMeasures,  // the total-measures dialog
    kKey,       // the key and time dialog
    kTempo,     // the tempo dialog
    kInsert,    // two measures inserted at the start of every track
    kDelete,    // the first measure deleted
    kImport,    // a MIDI file imported (with another time division)
    kChord,     // a chord picked in the chord picker
    kEvents,    // a view changes track 1's events (a list change)
    kUndo,
    kRedo,
};

bool RebuildsNotes(Op op) {
    switch (op) {
        case Op::kMeasures:
        case Op::kKey:
        case Op::kTempo:
        case Op::kInsert:
        case Op::kDelete:
        case Op::kImport: return true;
        default: return false;
    }
}

class History : public ::testing::Test, protected qk::test::DocumentWithViews {
protected:
    History() {
        dialogs.actions["measure"] = [](CMidiFile& song) {
            song.GetMeasures()->SetMeasureCount(song.GetMeasures()->GetMeasureCount() + 7);
            return qk::kIdOk;
        };
        dialogs.actions["key"] = [](CMidiFile& song) {
            song.GetMeasures()->SetKeySignature(2, song.GetMeasures()->GetKeySignature(2) == 3 ? -2 : 3);
            return qk::kIdOk;
        };
        dialogs.actions["tempo"] = [this](CMidiFile& song) {
            song.GetTempoList()->SetTempo(0, ++tempo);
            return qk::kIdOk;
        };
        dialogs.actions["insert"] = [](CMidiFile& song) { return Span(song, true); };
        dialogs.actions["delete"] = [](CMidiFile& song) { return Span(song, false); };
        dialogs.actions["import"] = [](CMidiFile& song) {
            song.SetTicksPerQuarter(song.GetTicksPerQuarter() == 120 ? 240 : 120);
            song.GetNoteList(1)->DeleteAllNotes();
            auto note = CNoteData::FromMidiKey(72, 90, 240);
            note->SetTick(960);
            song.GetNoteList(1)->InsertNewNote(std::move(note));
            song.SetLyric(1, "imported");
            song.SetTrackName(1, "Imported melody");
            return qk::kIdOk;
        };
    }

    // What the insertion and deletion dialogs do to every track.
    static int Span(CMidiFile& song, bool insert) {
        CMeasurePtrArray& measures = *song.GetMeasures();
        const int32_t end = measures.GetMeasureStartTick(insert ? 2 : 1);
        for (int t = 1; t <= 2; ++t) {
            if (insert) song.GetNoteList(t)->InsertSpan(0, end);
            else song.GetNoteList(t)->DeleteSpan(0, end);
        }
        measures.SetMeasureCount(measures.GetMeasureCount() + (insert ? 2 : -1));
        return qk::kIdOk;
    }

    // Carries out an edit (undo and redo are Run's).
    void Edit(Op op) {
        switch (op) {
            case Op::kNoteA: enteredA.push_back(viewA.EnterNote(doc, commands, 120 * (++notes % 40), 60 + notes % 12)); break;
            case Op::kNoteB: viewB.EnterNote(doc, commands, 240 * (++notes % 20), 64 + notes % 12); break;
            case Op::kDeleteA: {
                CNoteData* last = nullptr;
                doc.GetSong()->GetNoteList(1)->ForEachVisibleNote([&](CNoteData* n, CNoteData*) { last = n; });
                ASSERT_NE(last, nullptr) << "the table deletes only where track 1 has a note";
                viewA.DeleteNote(doc, commands, last);
                break;
            }
            case Op::kMeasures: commands.Execute(qk::ID_SET_FILE_MEASURES); break;
            case Op::kKey: commands.Execute(qk::ID_SET_MEASURE_KEY); break;
            case Op::kTempo: commands.Execute(qk::ID_SET_TEMPO); break;
            case Op::kInsert: commands.Execute(qk::ID_INSERT_MEASURES); break;
            case Op::kDelete: commands.Execute(qk::ID_DELETE_MEASURES); break;
            case Op::kImport: commands.Execute(qk::ID_MIDI_IMPORT); break;
            case Op::kChord: commands.WriteChord({0, static_cast<uint8_t>(++chords % 12), 3}); break;
            case Op::kEvents: {
                CMidiFile& song = *doc.GetSong();
                std::vector<uint8_t> before = qk::StoreSongList(song, qk::SongList::kEvents, 1);
                song.GetEventList(1)->SetController(7, 0, 10 + ++events, false);
                std::vector<uint8_t> after = qk::StoreSongList(song, qk::SongList::kEvents, 1);
                const DocChangeHint hint = DocChangeHint::Range(DocChangeHint::Kind::kTracks, 1, 0, 0);
                EXPECT_TRUE(commands.CommitEdit(
                    qk::MakeListEdit(qk::SongList::kEvents, 1, std::move(before), std::move(after), hint), hint, &viewA));
                break;
            }
            case Op::kUndo:
            case Op::kRedo: break;
        }
    }

    // Runs the ops, keeping the song's stored form after every step of the
    // history as it stands; each undo and redo must bring back exactly the
    // recorded state. At the end everything is undone and redone again.
    void Run(const std::vector<Op>& ops) {
        std::vector<SongSnapshot> states{doc.TakeSongSnapshot()};
        std::size_t at = 0;
        auto check = [&](const std::string& what) {
            ASSERT_EQ(doc.TakeSongSnapshot(), states[at]) << what << " at history step " << at;
        };
        for (std::size_t i = 0; i < ops.size(); ++i) {
            const Op op = ops[i];
            const std::string what = "op " + std::to_string(i);
            const uint64_t generation = doc.GetGeneration();
            const std::size_t hints = site.hints.size();
            if (op == Op::kUndo) {
                ASSERT_TRUE(commands.Undo()) << what;
                --at;
                check(what + " (undo)");
            } else if (op == Op::kRedo) {
                ASSERT_TRUE(commands.Redo()) << what;
                ++at;
                check(what + " (redo)");
            } else {
                Edit(op);
                SongSnapshot after = doc.TakeSongSnapshot();
                ASSERT_NE(after, states[at]) << what << ": the edit changed nothing";
                states.resize(at + 1);
                states.push_back(std::move(after));
                ++at;
                ASSERT_FALSE(commands.IsEnabled(57644)) << what << ": a new edit leaves nothing to redo";
                const bool rebuilt = RebuildsNotes(op);
                EXPECT_EQ(doc.GetGeneration() != generation, rebuilt) << what;
            }
            // An undo or redo of a note step moves the play position after
            // telling of the step.
            const bool moved = site.hints.size() == hints + 2 &&
                               site.hints.back().kind == DocChangeHint::Kind::kPlayPosition &&
                               (op == Op::kUndo || op == Op::kRedo);
            ASSERT_EQ(site.hints.size(), hints + (moved ? 2 : 1)) << what << ": the views hear of every step once";
            const DocChangeHint& step = site.hints[hints];
            EXPECT_NE(step.kind, DocChangeHint::Kind::kPlayPosition) << what;
            EXPECT_EQ(step.rebuildsNotes, doc.GetGeneration() != generation)
                << what << ": the hint says what the generation says";
            EXPECT_EQ(doc.GetHistory().GetPosition(), at) << what;
        }
        while (at > 0) {
            ASSERT_TRUE(commands.Undo());
            --at;
            check("undoing all");
        }
        EXPECT_FALSE(commands.Undo());
        while (at + 1 < states.size()) {
            ASSERT_TRUE(commands.Redo());
            ++at;
            check("redoing all");
        }
        EXPECT_FALSE(commands.Redo());
    }

    std::vector<CNoteData*> enteredA;
    int notes = 0, chords = 0, events = 0, tempo = 100;
};

TEST_F(History, InterleavedEditsUndoAndRedoInExactReverseOrder) {
    using enum Op;
    const std::vector<std::vector<Op>> table = {
        {kNoteA, kMeasures, kUndo, kUndo},
        {kNoteA, kNoteB, kNoteA, kUndo, kUndo, kRedo, kNoteB, kUndo, kUndo, kRedo},
        {kNoteA, kChord, kNoteB, kKey, kNoteA, kUndo, kUndo, kUndo, kRedo, kRedo, kRedo},
        {kNoteA, kMeasures, kUndo, kNoteB, kUndo, kUndo},
        {kNoteA, kNoteB, kInsert, kNoteA, kNoteB, kUndo, kUndo, kUndo, kUndo, kRedo, kRedo},
        {kNoteA, kNoteA, kImport, kNoteA, kDeleteA, kUndo, kUndo, kUndo, kDeleteA, kUndo, kUndo},
        {kNoteB, kTempo, kEvents, kDelete, kNoteB, kChord, kUndo, kUndo, kUndo, kRedo, kRedo, kNoteA, kUndo},
        {kMeasures, kKey, kTempo, kUndo, kUndo, kNoteA, kNoteB, kUndo, kRedo},
        {kNoteA, kDeleteA, kNoteA, kEvents, kEvents, kUndo, kUndo, kUndo, kUndo, kRedo, kRedo, kRedo, kRedo},
    };
    for (std::size_t c = 0; c < table.size(); ++c) {
        SCOPED_TRACE("case " + std::to_string(c));
        doc.NewDocument();
        site = qk::test::FakeSite{};
        enteredA.clear();
        Run(table[c]);
        if (HasFatalFailure()) return;
    }
}

TEST_F(History, ANoteThenADialogEditThenTwoUndosTakeTheNoteAway) {
    CNoteData* note = viewA.EnterNote(doc, commands, 480, 67);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(site.senders.back(), &viewA) << "the view that made the step is not told again";
    commands.Execute(qk::ID_SET_FILE_MEASURES);
    EXPECT_EQ(doc.GetSong()->GetMeasures()->GetMeasureCount(), 107u);
    EXPECT_EQ(VisibleNotes(*doc.GetSong(), 1), 1) << "the edited copy carries the note";

    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(doc.GetSong()->GetMeasures()->GetMeasureCount(), 100u);
    CNoteData* back = nullptr;
    doc.GetSong()->GetNoteList(1)->ForEachVisibleNote([&](CNoteData* n, CNoteData*) { back = n; });
    EXPECT_EQ(back, note) << "the song's own note object comes back, so the track step still reaches it";

    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(VisibleNotes(*doc.GetSong(), 1), 0);
    EXPECT_TRUE(note->IsDeleted());
    ASSERT_GE(site.hints.size(), 2u);
    EXPECT_EQ(site.hints[site.hints.size() - 2], DocChangeHint::Range(DocChangeHint::Kind::kNotes, 1, 480, 600));
    EXPECT_EQ(site.hints.back(), DocChangeHint::PlayPosition(0, 480)) << "the position follows to the note";
    EXPECT_EQ(site.senders.back(), nullptr) << "an undo is told to every view";
    EXPECT_FALSE(commands.Undo());
}

// A view's step that made the song longer (a note moved or entered past the
// song's last measure, after which the song's measure count rises to hold it)
// carries the measure count: one undo takes back the note and the count, one
// redo brings both again, and the views are told of more than the notes. A
// step that leaves the count as it was leaves it on undo too.
TEST_F(History, AStepThatMadeTheSongLongerTakesItsMeasureCountWithIt) {
    struct Case {
        std::string name;
        int32_t tick;  // where the note goes
        bool replace;  // the first note is replaced by an edited copy, as the
                       // note information does; else a new note is entered
        uint32_t measures;  // the count after the step
    };
    const std::vector<Case> table = {
        {"a note moved into measure 121", 120 * 480 + 240, true, 121},
        {"a note entered in measure 104, its end in 105", 103 * 480 + 400, false, 105},
        {"a note moved inside the song", 50 * 480, true, 100},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        doc.NewDocument();
        site = qk::test::FakeSite{};
        CMidiFile& song = *doc.GetSong();
        CNoteData* first = viewA.EnterNote(doc, commands, 0, 60);
        ASSERT_EQ(song.GetMeasures()->GetMeasureCount(), 100u);
        const SongSnapshot before = doc.TakeSongSnapshot();

        CNoteList* list = song.GetNoteList(1);
        auto note = std::make_unique<CNoteData>();
        if (c.replace) {
            note->CopyFrom(*first);
            note->velocity = 77;
            ASSERT_TRUE(list->DeleteNote(first, false));
        } else {
            note = CNoteData::FromMidiKey(67, 90, 240);
        }
        note->SetTick(c.tick);
        ASSERT_TRUE(list->InsertNote(note, true));
        song.UpdateMeasureCount();
        ASSERT_EQ(song.GetMeasures()->GetMeasureCount(), c.measures);
        ASSERT_TRUE(commands.CommitEdit(qk::MakeTrackStepEdit(1, 0, DocChangeHint::kSongEnd),
                                        DocChangeHint::Range(DocChangeHint::Kind::kNotes, 1, 0, DocChangeHint::kSongEnd),
                                        &viewA));
        const SongSnapshot after = doc.TakeSongSnapshot();
        const bool longer = c.measures != 100u;
        // Every view but the sender learns of the longer song.
        EXPECT_EQ(site.hints.back().kind, longer ? DocChangeHint::Kind::kAll : DocChangeHint::Kind::kNotes);

        ASSERT_TRUE(commands.Undo());
        EXPECT_EQ(song.GetMeasures()->GetMeasureCount(), 100u) << "one undo takes the count back with the note";
        EXPECT_EQ(doc.TakeSongSnapshot(), before);
        const auto undoHint = std::find_if(site.hints.rbegin(), site.hints.rend(), [](const DocChangeHint& h) {
            return h.kind != DocChangeHint::Kind::kPlayPosition;
        });
        ASSERT_NE(undoHint, site.hints.rend());
        EXPECT_EQ(undoHint->kind, longer ? DocChangeHint::Kind::kAll : DocChangeHint::Kind::kNotes);
        ASSERT_TRUE(commands.Redo());
        EXPECT_EQ(song.GetMeasures()->GetMeasureCount(), c.measures);
        EXPECT_EQ(doc.TakeSongSnapshot(), after);
        ASSERT_TRUE(commands.Undo());
        ASSERT_TRUE(commands.Undo());
        EXPECT_EQ(VisibleNotes(song, 1), 0);
        EXPECT_EQ(song.GetMeasures()->GetMeasureCount(), 100u);
        EXPECT_FALSE(commands.Undo());
    }
}

// The count a step carries is the one its own edit made: a song dialog's
// count between two note steps stays the dialog's step's, and walking the
// whole way back and forth gives each state's count.
TEST_F(History, MeasureCountsOfNoteStepsAndDialogsEachStayWithTheirStep) {
    CMidiFile& song = *doc.GetSong();
    const auto longer = [&](int32_t tick) {
        viewA.EnterNote(doc, commands, 0, 60);  // a step that changes no count
        auto note = CNoteData::FromMidiKey(64, 90, 120);
        note->SetTick(tick);
        ASSERT_TRUE(song.GetNoteList(2)->InsertNote(note, true));
        song.UpdateMeasureCount();
        ASSERT_TRUE(commands.CommitEdit(qk::MakeTrackStepEdit(2, tick, tick + 120),
                                        DocChangeHint::Range(DocChangeHint::Kind::kNotes, 2, tick, tick + 120),
                                        &viewB));
    };
    std::vector<uint32_t> counts{song.GetMeasures()->GetMeasureCount()};
    longer(110 * 480);  // two steps: 100, then 111
    counts.push_back(100);
    counts.push_back(song.GetMeasures()->GetMeasureCount());
    commands.Execute(qk::ID_SET_FILE_MEASURES);  // 118
    counts.push_back(song.GetMeasures()->GetMeasureCount());
    longer(130 * 480);  // 118, then 131
    counts.push_back(118);
    counts.push_back(song.GetMeasures()->GetMeasureCount());
    ASSERT_EQ(counts, (std::vector<uint32_t>{100, 100, 111, 118, 118, 131}));
    for (std::size_t i = counts.size() - 1; i > 0; --i) {
        ASSERT_TRUE(commands.Undo());
        EXPECT_EQ(song.GetMeasures()->GetMeasureCount(), counts[i - 1]) << "after undoing step " << i;
    }
    for (std::size_t i = 1; i < counts.size(); ++i) {
        ASSERT_TRUE(commands.Redo());
        EXPECT_EQ(song.GetMeasures()->GetMeasureCount(), counts[i]) << "after redoing step " << i;
    }
}

TEST_F(History, ANoteAfterAnUndoneDialogEditDropsItsRedo) {
    viewA.EnterNote(doc, commands, 0, 60);
    commands.Execute(qk::ID_SET_FILE_MEASURES);
    ASSERT_TRUE(commands.Undo());
    EXPECT_TRUE(commands.IsEnabled(57644));
    viewB.EnterNote(doc, commands, 240, 62);
    EXPECT_FALSE(commands.IsEnabled(57644));
    EXPECT_FALSE(commands.Redo());
    EXPECT_EQ(doc.GetSong()->GetMeasures()->GetMeasureCount(), 100u);
    EXPECT_EQ(doc.GetHistory().GetCount(), 2u);
}

TEST_F(History, TheHistoryKeepsTheLastHundredSteps) {
    std::vector<SongSnapshot> states{doc.TakeSongSnapshot()};
    for (int i = 0; i < 105; ++i) {
        FakeNoteView& view = i % 2 == 0 ? viewA : viewB;
        view.EnterNote(doc, commands, 120 * (i / 2), 60 + i % 12);
        states.push_back(doc.TakeSongSnapshot());
    }
    EXPECT_EQ(doc.GetHistory().GetCount(), qk::DocEditHistory::kMaxSteps);
    int undone = 0;
    while (commands.Undo()) ++undone;
    EXPECT_EQ(undone, 100);
    EXPECT_EQ(doc.TakeSongSnapshot(), states[5]) << "the five oldest steps stay done";
    EXPECT_EQ(VisibleNotes(*doc.GetSong(), 1) + VisibleNotes(*doc.GetSong(), 2), 5);
}

TEST_F(History, UndoAndRedoAreRefusedWhilePlaying) {
    viewA.EnterNote(doc, commands, 0, 60);
    commands.Execute(qk::ID_SET_FILE_MEASURES);
    ASSERT_TRUE(commands.Undo());
    const SongSnapshot before = doc.TakeSongSnapshot();
    const std::size_t hints = site.hints.size();
    doc.SetBusy(true);
    EXPECT_FALSE(commands.IsEnabled(57643));
    EXPECT_FALSE(commands.IsEnabled(57644));
    EXPECT_FALSE(commands.Undo());
    EXPECT_FALSE(commands.Redo());
    EXPECT_FALSE(commands.Execute(57643));
    EXPECT_EQ(doc.TakeSongSnapshot(), before);
    EXPECT_EQ(site.hints.size(), hints);
    EXPECT_EQ(doc.GetHistory().GetPosition(), 1u);
    doc.SetBusy(false);
    EXPECT_TRUE(commands.Undo());
    EXPECT_EQ(VisibleNotes(*doc.GetSong(), 1), 0);
}

TEST_F(History, ATrackStepIsRecordedOnlyRightAfterTheTrackCommittedIt) {
    // Nothing committed on the track yet.
    EXPECT_FALSE(commands.CommitEdit(qk::MakeTrackStepEdit(1, 0, 120), DocChangeHint::All(), &viewA));
    viewA.EnterNote(doc, commands, 0, 60);
    ASSERT_TRUE(commands.Undo());
    // The track's step is undone: committing "it" again would redo nothing.
    EXPECT_FALSE(commands.CommitEdit(qk::MakeTrackStepEdit(1, 0, 120), DocChangeHint::All(), &viewA));
    EXPECT_FALSE(commands.CommitEdit(nullptr, DocChangeHint::All(), &viewA));
    EXPECT_TRUE(commands.IsEnabled(57644)) << "the refused commits left the redo alone";
    // The note's step, its undo and the position moving to the note.
    EXPECT_EQ(site.hints.size(), 3u);
}

TEST_F(History, TheGenerationRisesWhenTheSongIsRebuiltAndOnlyThen) {
    uint64_t g = doc.GetGeneration();
    viewA.EnterNote(doc, commands, 0, 60);
    commands.WriteChord({0, 4, 2});
    ASSERT_TRUE(commands.Undo());
    ASSERT_TRUE(commands.Undo());
    ASSERT_TRUE(commands.Redo());
    EXPECT_EQ(doc.GetGeneration(), g) << "track steps and chord changes keep every note";

    dialogs.actions["measure"] = [](CMidiFile&) { return qk::kIdCancel; };
    commands.Execute(qk::ID_SET_FILE_MEASURES);
    EXPECT_EQ(doc.GetGeneration(), g) << "a cancelled dialog drops its copy";
    EXPECT_EQ(doc.GetHistory().GetCount(), 2u);

    dialogs.actions["measure"] = [](CMidiFile& song) {
        song.GetMeasures()->SetMeasureCount(50);
        return qk::kIdOk;
    };
    commands.Execute(qk::ID_SET_FILE_MEASURES);
    EXPECT_EQ(doc.GetGeneration(), ++g);
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(doc.GetGeneration(), ++g);
    ASSERT_TRUE(commands.Redo());
    EXPECT_EQ(doc.GetGeneration(), ++g);
    doc.NewDocument();
    EXPECT_EQ(doc.GetGeneration(), ++g);
    const std::vector<uint8_t> file = doc.StoreContents();
    doc.LoadStreams(&file, nullptr, nullptr);
    EXPECT_EQ(doc.GetGeneration(), ++g);
}

TEST_F(History, ADialogEditReMakesThePlayDataAndKeepsThePosition) {
    doc.Locate(30, 1, 0);
    commands.Execute(qk::ID_SET_FILE_MEASURES);
    EXPECT_EQ(engine.live.size(), 1u);
    EXPECT_EQ(engine.songTracksAtRelease.size(), 1u) << "the old play data went before the song changed";
    EXPECT_EQ(doc.GetPosition().measure, 30);
    EXPECT_EQ(engine.located.back().measure, 30) << "the new play data stands where the old one stood";

    // Fewer measures than the position: it moves to the last measure.
    dialogs.actions["measure"] = [](CMidiFile& song) {
        song.GetMeasures()->SetMeasureCount(12);
        return qk::kIdOk;
    };
    commands.Execute(qk::ID_SET_FILE_MEASURES);
    EXPECT_EQ(doc.GetPosition().measure, 11);
    EXPECT_EQ(doc.GetPosition().tick, doc.GetSong()->GetMeasures()->GetMeasureStartTick(11));
    EXPECT_TRUE(engine.errors.empty());
}

TEST_F(History, TheMeasureCommandsTakeTheActiveViewsTrack) {
    site.activeTrack = 2;
    commands.Execute(qk::ID_INSERT_MEASURES);
    EXPECT_EQ(dialogs.lastTrack, 2);
    site.activeTrack = -1;
    commands.Execute(qk::ID_DELETE_MEASURES);
    EXPECT_EQ(dialogs.lastTrack, -1);
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"insert", "delete"}));
}

TEST_F(History, ADialogChangeOfTrackNamesAloneIsAStepToo) {
    const std::string name = doc.GetSong()->GetTrackName(2);
    dialogs.actions["import"] = [](CMidiFile& song) {
        song.SetTrackName(2, "Harmony");
        return qk::kIdOk;
    };
    commands.Execute(qk::ID_MIDI_IMPORT);
    EXPECT_EQ(doc.GetSong()->GetTrackName(2), "Harmony");
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(doc.GetSong()->GetTrackName(2), name);
    EXPECT_NE(name, "Harmony");
}

}  // namespace
