// Steps that reach the song from the engine (a take that the input recorder
// merges into its track where playback stops or jumps) are steps of the
// document's one history like the views' own: announced, undone and redone in
// order; and undo and redo of a note step move the play position to the tick
// the step touched.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/chords.h"
#include "model/measure.h"
#include "model/notes.h"
#include "viewframe/core/doccommands.h"
#include "viewframe/core/docedit.h"
#include "viewframe/tests/docfakes.h"

namespace {

using qk::DocChangeHint;
using qk::test::FakeNoteView;
using qk::test::MergeTake;
using Notes = std::vector<std::pair<int32_t, int>>;  // visible notes: tick, MIDI key

// A position as measure, beat, tick in the beat, absolute tick.
std::array<int32_t, 4> Where(const PlayCurrentInfo& p) { return {p.measure, p.beat, p.tickInBeat, p.tick}; }

// The table cases below drive the fixture from lambdas.
class Takes : public ::testing::Test, public qk::test::DocumentWithViews {
public:

    Notes Visible(int track) {
        Notes notes;
        CMidiFile& song = *doc.GetSong();
        song.GetNoteList(track)->ForEachVisibleNote(
            [&](const CNoteData* n, const CNoteData*) { notes.emplace_back(n->GetTick(), song.NoteToMidiKey(*n)); });
        return notes;
    }
    void Play() {
        ASSERT_EQ(engine.PlayDataPlay(doc.GetPlayData(), 1), 1);
        doc.SetBusy(true);
    }
    // The take the recorder merges into track 1: 240..960 replaced by two notes.
    void ArmTake(int track = 1) {
        engine.take = [track](CMidiFile& song) { MergeTake(song, track, 240, 960, {{{480, 64, 120}, {720, 65, 120}}}); };
    }
    static DocChangeHint WholeTrack(int track) {
        return DocChangeHint::Range(DocChangeHint::Kind::kNotes, track, 0, DocChangeHint::kSongEnd);
    }
};

// However the take ends (the stop, a jump while playing, or a stop on another
// thread that the next position query merges), it becomes one step of the
// history, the document is modified and the views learn that the track's
// notes changed; undo takes the take away and redo brings it back.
TEST_F(Takes, ATakeIsOneStepThatUndoRemovesAndRedoBringsBack) {
    enum class End { kStop, kJump, kQueryAfterStopElsewhere };
    for (End end : {End::kStop, End::kJump, End::kQueryAfterStopElsewhere}) {
        SCOPED_TRACE(static_cast<int>(end));
        doc.NewDocument();
        viewA.EnterNote(doc, commands, 0, 60);
        viewA.EnterNote(doc, commands, 480, 62);
        const Notes before{{0, 60}, {480, 62}};
        ASSERT_EQ(Visible(1), before);
        ASSERT_EQ(doc.GetHistory().GetCount(), 2u);
        site.modified = false;
        site.hints.clear();
        site.senders.clear();

        ArmTake();
        Play();
        DocChangeHint moved;
        switch (end) {
            case End::kStop: doc.StopPlayback(); break;
            case End::kJump: doc.Locate(5, 0, 0); break;
            case End::kQueryAfterStopElsewhere:
                engine.takeEndedElsewhere = true;
                doc.ReadEnginePosition(moved);
                break;
        }
        const Notes taken{{0, 60}, {480, 64}, {720, 65}};
        EXPECT_EQ(Visible(1), taken);
        EXPECT_EQ(doc.GetHistory().GetCount(), 3u) << "the take is one step";
        EXPECT_TRUE(site.modified);
        ASSERT_EQ(site.hints.size(), 1u);
        EXPECT_EQ(site.hints[0], WholeTrack(1));
        EXPECT_EQ(site.senders[0], nullptr);
        doc.StopPlayback();
        EXPECT_EQ(doc.GetHistory().GetCount(), 3u) << "a take is taken once";

        ASSERT_TRUE(commands.Undo());
        EXPECT_EQ(Visible(1), before) << "undo takes the whole take away";
        ASSERT_TRUE(commands.Redo());
        EXPECT_EQ(Visible(1), taken);
        ASSERT_TRUE(commands.Undo());
        ASSERT_TRUE(commands.Undo());
        EXPECT_EQ(Visible(1), (Notes{{0, 60}})) << "the step before the take is the view's note";
        ASSERT_TRUE(commands.Undo());
        EXPECT_FALSE(commands.Undo());
        EXPECT_TRUE(Visible(1).empty());
    }
}

// Views' steps before, around and after a take: the history holds one step
// for every step of the track's undo list, in the list's order, so undoing
// everything walks back through exactly the states the song went through.
TEST_F(Takes, ViewStepsAroundATakeKeepTheHistoryInStepWithTheTrack) {
    struct Case {
        std::string name;
        // Runs with the states recorded after each step.
        std::function<void(Takes&)> run;
        std::size_t steps;
    };
    const std::vector<Case> table = {
        {"a note on the other track between the take and the stop",
         [](Takes& t) {
             t.viewA.EnterNote(t.doc, t.commands, 0, 60);
             t.ArmTake();
             t.Play();
             t.doc.Locate(3, 0, 0);  // the take ends at the jump
             t.viewB.EnterNote(t.doc, t.commands, 240, 67);
             t.doc.StopPlayback();
         },
         3},
        {"a note on the take's track after the take, while playing",
         [](Takes& t) {
             t.ArmTake();
             t.Play();
             t.doc.Locate(3, 0, 0);
             t.viewA.EnterNote(t.doc, t.commands, 1440, 71);
             t.doc.StopPlayback();
             t.viewA.EnterNote(t.doc, t.commands, 1920, 72);
         },
         3},
        {"a take on track 2 seen only when a view commits on track 1",
         [](Takes& t) {
             t.ArmTake(2);
             t.Play();
             // A position query elsewhere merged the take without the document.
             t.engine.takeEndedElsewhere = true;
             PlayCurrentInfo info;
             t.engine.GetCurrentInfo(t.doc.GetPlayData(), &info);
             t.viewA.EnterNote(t.doc, t.commands, 120, 61);
             t.doc.StopPlayback();
         },
         2},
        {"a view's step that the document saw before the view committed it",
         [](Takes& t) {
             t.ArmTake();
             t.Play();
             auto note = CNoteData::FromMidiKey(59, 100, 120);
             note->SetTick(1200);
             ASSERT_NE(t.doc.GetSong()->GetNoteList(1)->InsertNewNote(std::move(note)), nullptr);
             t.doc.Locate(4, 0, 0);  // the take ends before the view commits
             EXPECT_TRUE(t.commands.CommitEdit(
                 qk::MakeTrackStepEdit(1, 1200, 1320),
                 DocChangeHint::Range(DocChangeHint::Kind::kNotes, 1, 1200, 1320), &t.viewA));
             t.doc.StopPlayback();
         },
         2},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        doc.NewDocument();
        const qk::SongSnapshot empty = doc.TakeSongSnapshot();
        c.run(*this);
        EXPECT_EQ(doc.GetHistory().GetCount(), c.steps);
        const CActionNoteList& list1 = *doc.GetSong()->GetNoteList(1)->GetUndoList();
        const CActionNoteList& list2 = *doc.GetSong()->GetNoteList(2)->GetUndoList();
        EXPECT_EQ(list1.GetCount() + list2.GetCount(), c.steps) << "one history step per track step";
        const qk::SongSnapshot full = doc.TakeSongSnapshot();
        for (std::size_t i = 0; i < c.steps; ++i) ASSERT_TRUE(commands.Undo()) << i;
        EXPECT_FALSE(commands.Undo());
        EXPECT_EQ(doc.TakeSongSnapshot(), empty) << "undoing every step gives the empty song";
        for (std::size_t i = 0; i < c.steps; ++i) ASSERT_TRUE(commands.Redo()) << i;
        EXPECT_EQ(doc.TakeSongSnapshot(), full);
    }
}

// A view's own step keeps its own hint and is recorded once; playback that
// ends without a take records nothing and leaves the document unmodified.
TEST_F(Takes, OnlyStepsNoViewCommittedAreTaken) {
    viewA.EnterNote(doc, commands, 0, 60);
    ASSERT_EQ(site.hints.size(), 1u);
    EXPECT_EQ(site.hints[0], DocChangeHint::Range(DocChangeHint::Kind::kNotes, 1, 0, 120));
    site.modified = false;
    Play();
    DocChangeHint moved;
    doc.ReadEnginePosition(moved);
    doc.Locate(2, 0, 0);
    doc.StopPlayback();
    EXPECT_EQ(doc.GetHistory().GetCount(), 1u);
    EXPECT_FALSE(site.modified);
    EXPECT_EQ(site.hints.size(), 1u);
}

// The commands may go before the document (the wx document ends them first):
// a take that lands then is still a step, and nothing calls the gone commands.
TEST_F(Takes, ATakeAfterTheCommandsWentIsStillAStep) {
    qk::test::FakeSite otherSite;
    qk::CQkDocumentData other(&engine, qk::test::TestEnvironment());
    other.NewDocument();
    {
        qk::DocumentCommands gone(other, otherSite, nullptr);
    }
    engine.take = [](CMidiFile& song) { MergeTake(song, 1, 0, 960, {{{0, 60, 120}}}); };
    ASSERT_EQ(engine.PlayDataPlay(other.GetPlayData(), 1), 1);
    other.SetBusy(true);
    other.StopPlayback();
    EXPECT_EQ(other.GetHistory().GetCount(), 1u);
    EXPECT_TRUE(otherSite.hints.empty());
}

// A song dialog confirmed while a take runs (those that show while the song
// plays: total measures, measure end, repeat): the take lands first as a step
// of its own, the dialog then edits the song with the take in it, and its edit
// is the next step. Whatever the dialog changes, the current song keeps the
// take; undo takes the dialog's edit back first and then the take, redo brings
// them again in that order. A dialog cancelled during the take leaves the song
// with the take and nothing but the take in the history.
TEST_F(Takes, ADialogEditDuringATakeKeepsTheTakeAndBothAreSteps) {
    struct Case {
        std::string name;
        std::function<void(Takes&)> run;  // opens the dialog while the take runs
        std::function<bool(CMidiFile&)> edited;  // whether the dialog's edit is in the song
    };
    const std::vector<Case> table = {
        {"the total measures",
         [](Takes& t) {
             t.dialogs.actions["measure"] = [](CMidiFile& song) {
                 song.GetMeasures()->SetMeasureCount(120);
                 return qk::kIdOk;
             };
             t.commands.SetFileMeasures();
         },
         [](CMidiFile& song) { return song.GetMeasures()->GetMeasureCount() == 120; }},
        {"a track's name from the measure-end dialog",
         [](Takes& t) {
             t.dialogs.actions["end"] = [](CMidiFile& song) {
                 song.SetTrackName(2, "Second voice");
                 return qk::kIdOk;
             };
             t.commands.SetMeasureEnd();
         },
         [](CMidiFile& song) { return song.GetTrackName(2) == "Second voice"; }},
        {"the tempo from the repeat dialog",
         [](Takes& t) {
             t.dialogs.actions["repeat"] = [](CMidiFile& song) {
                 song.GetTempoList()->SetTempo(0, 140);
                 return qk::kIdOk;
             };
             t.commands.SetMeasureRepeat();
         },
         [](CMidiFile& song) { return song.GetTempoList()->GetTempoAt(0) == 140; }},
    };
    const Notes before{{0, 60}, {480, 62}};
    const Notes taken{{0, 60}, {480, 64}, {720, 65}};
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        doc.NewDocument();
        dialogs.actions.clear();
        viewA.EnterNote(doc, commands, 0, 60);
        viewA.EnterNote(doc, commands, 480, 62);
        ASSERT_FALSE(c.edited(*doc.GetSong()));
        site.hints.clear();
        ArmTake();
        Play();
        c.run(*this);
        doc.StopPlayback();
        EXPECT_EQ(Visible(1), taken) << "the dialog's edit dropped the take";
        EXPECT_TRUE(c.edited(*doc.GetSong()));
        ASSERT_EQ(doc.GetHistory().GetCount(), 4u) << "the take and the dialog's edit are a step each";
        // The views learnt of the take before the rebuilt song.
        ASSERT_GE(site.hints.size(), 2u);
        EXPECT_EQ(site.hints.front(), WholeTrack(1));
        EXPECT_TRUE(site.hints.back().rebuildsNotes);

        ASSERT_TRUE(commands.Undo());
        EXPECT_EQ(Visible(1), taken) << "the first undo is the dialog's edit";
        EXPECT_FALSE(c.edited(*doc.GetSong()));
        ASSERT_TRUE(commands.Undo());
        EXPECT_EQ(Visible(1), before) << "the second undo takes the take away";
        EXPECT_FALSE(c.edited(*doc.GetSong()));
        ASSERT_TRUE(commands.Redo());
        EXPECT_EQ(Visible(1), taken);
        EXPECT_FALSE(c.edited(*doc.GetSong()));
        ASSERT_TRUE(commands.Redo());
        EXPECT_EQ(Visible(1), taken);
        EXPECT_TRUE(c.edited(*doc.GetSong()));
        EXPECT_FALSE(commands.Redo());
    }

    SCOPED_TRACE("cancelled");
    doc.NewDocument();
    dialogs.actions.clear();
    viewA.EnterNote(doc, commands, 0, 60);
    viewA.EnterNote(doc, commands, 480, 62);
    ArmTake();
    Play();
    commands.SetFileMeasures();  // no action: the dialog is cancelled
    doc.StopPlayback();
    EXPECT_EQ(Visible(1), taken);
    EXPECT_EQ(doc.GetHistory().GetCount(), 3u);
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(Visible(1), before);
}

// Undo and redo of a step that names the tick it flipped last move the play
// position there (one play-position hint after the step's own, from where the
// position was); other steps leave the position where it is.
TEST_F(Takes, UndoAndRedoMoveThePlayPositionToTheTickTheyChanged) {
    struct Case {
        std::string name;
        std::function<void(Takes&)> edit;
        // Where the position is after undo and after redo: measure, beat, tick
        // in the beat, absolute tick; measure -1: it stays.
        std::array<int32_t, 4> afterUndo, afterRedo;
    };
    const std::vector<Case> table = {
        {"a note entered", [](Takes& t) { t.viewA.EnterNote(t.doc, t.commands, 650, 60); }, {1, 1, 50, 650},
         {1, 1, 50, 650}},
        {"a note deleted",
         [](Takes& t) {
             t.viewB.EnterNote(t.doc, t.commands, 1000, 62);
             CNoteData* note = nullptr;
             t.doc.GetSong()->GetNoteList(2)->ForEachVisibleNote([&](CNoteData* n, CNoteData*) { note = n; });
             t.viewB.DeleteNote(t.doc, t.commands, note);
         },
         {2, 0, 40, 1000},
         {2, 0, 40, 1000}},
        {"a take (its last note)",
         [](Takes& t) {
             t.ArmTake();
             t.Play();
             t.doc.StopPlayback();
         },
         {1, 2, 0, 720},
         {1, 2, 0, 720}},
        {"a chord picked", [](Takes& t) {
             t.commands.WriteChord({960, 4, 2});
         },
         {-1, 0, 0, 0},
         {-1, 0, 0, 0}},
        {"the total measures", [](Takes& t) {
             t.dialogs.actions["measure"] = [](CMidiFile& song) {
                 song.GetMeasures()->SetMeasureCount(120);
                 return qk::kIdOk;
             };
             t.commands.SetFileMeasures();
         },
         {-1, 0, 0, 0},
         {-1, 0, 0, 0}},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        doc.NewDocument();
        c.edit(*this);
        for (bool undo : {true, false}) {
            SCOPED_TRACE(undo ? "undo" : "redo");
            doc.Locate(7, 3, 10);
            const PlayCurrentInfo from = doc.GetPosition();
            site.hints.clear();
            ASSERT_TRUE(undo ? commands.Undo() : commands.Redo());
            const std::array<int32_t, 4>& want = undo ? c.afterUndo : c.afterRedo;
            const PlayCurrentInfo at = doc.GetPosition();
            ASSERT_FALSE(site.hints.empty());
            EXPECT_NE(site.hints[0].kind, DocChangeHint::Kind::kPlayPosition) << "the step is told first";
            if (want[0] < 0) {
                EXPECT_EQ(Where(at), Where(from));
                EXPECT_EQ(site.hints.size(), 1u);
                continue;
            }
            EXPECT_EQ(Where(at), want);
            ASSERT_EQ(site.hints.size(), 2u);
            EXPECT_EQ(site.hints[1], DocChangeHint::PlayPosition(from.tick, want[3]));
            EXPECT_EQ(engine.position.tick, want[3]) << "the engine plays on from there";
        }
    }
}

}  // namespace
