// CQkDocument inside wx's document/view framework: commands routed as events,
// hints reaching the views, the close guards, files, and mail.
#include "viewframe/wx/qkdoc.h"

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/docview.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include "model/chords.h"
#include "model/events.h"
#include "model/measure.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "platform/safesave.h"
#include "platform/tests/testfiles.h"
#include "platform/ui/commandids.h"
#include "platform/ui/testsupport/wxdisplaytest.h"
#include "viewframe/core/docdata.h"
#include "viewframe/core/doccommandids.h"
#include "viewframe/core/mailsend.h"
#include "viewframe/tests/docfakes.h"
#include "viewframe/wx/viewsite.h"

namespace {

namespace fs = std::filesystem;

// Runs CQkDocument inside wx's document/view framework with a fake engine, fake dialogs and
// recording views. Once per suite the fixture starts a wx app and builds a manager and a template
// that pairs CQkDocument with RecordingView. Each test then makes a TestDocument and one
// RecordingView that logs every update hint. Commands arrive as menu events through ProcessEvent.
// TestDocument records errors and answers Save As from a list instead of showing dialogs, and
// tear-down checks that the fake engine ends with no live play data and no errors.
class RecordingView : public wxView {
public:
    void OnDraw(wxDC*) override {}
    // Each update hint is turned back into a DocChangeHint and appended in arrival order, so tests
    // can check the last hint or count them.
    void OnUpdate(wxView*, wxObject* hint) override { hints.push_back(QkDocChangeHint::From(hint)); }
    std::vector<qk::DocChangeHint> hints;
    wxDECLARE_DYNAMIC_CLASS(RecordingView);
};
wxIMPLEMENT_DYNAMIC_CLASS(RecordingView, wxView);

class TestDocument : public CQkDocument {
public:
    // String ids passed to ReportError, in the order they came.
    std::vector<int> reported;
    // Save failures as reported: (errno, whether another name was offered).
    std::vector<std::pair<int, bool>> saveErrors;
    bool answerElsewhere = false;         // the user's answer to that offer
    std::vector<std::string> saveAsNames;  // what the Save As dialog is answered with, in turn
    // Counts every Save As call, including those cancelled for lack of a name.
    int saveAsShown = 0;

    // Save As with its file dialog answered from saveAsNames (cancelled when
    // none is left).
    bool SaveAs() override {
        // Counted before the name list is checked, so a cancelled dialog still shows up in the
        // count.
        ++saveAsShown;
        if (saveAsNames.empty()) return false;
        const wxString name = wxString::FromUTF8(saveAsNames.front());
        saveAsNames.erase(saveAsNames.begin());
        // A failed save returns before SetFilename, so the document keeps its old name.
        if (!OnSaveDocument(name)) return false;
        // The true argument tells the views that the name changed.
        SetFilename(name, true);
        return true;
    }

protected:
    void ReportError(int stringId, const wxString&) override { reported.push_back(stringId); }
    bool ReportSaveError(const wxString&, int error, bool offerSaveAs) override {
        saveErrors.emplace_back(error, offerSaveAs);
        // True only when the document offered another name and the test accepts it.
        // ASaveTheDiskRefusesOffersAnotherName shows that only this answer leads the document on
        // to SaveAs.
        return offerSaveAs && answerElsewhere;
    }
};

// Stands in for starting the mail program: it keeps each argv and reports success with 0.
class Runner : public qk::IProcessRunner {
public:
    int Run(const std::vector<std::string>& argv) override {
        calls.push_back(argv);
        return 0;
    }
    std::vector<std::vector<std::string>> calls;
};

class QkDocTest : public ::testing::Test {
protected:
    // Without a display started_ stays false and every test skips. The template makes CQkDocument
    // and RecordingView, and deleting the manager also frees the template.
    static void SetUpTestSuite() {
        started_ = qk::testsupport::StartWxApp("qkdoc_test");
        if (!started_) return;
        manager_ = new wxDocManager;
        template_ = new wxDocTemplate(manager_, "Quintalark Files (*.qkn)", "*.qkn", "", "qkn", "Quintalark.Document",
                                      "Song", CLASSINFO(CQkDocument), CLASSINFO(RecordingView));
    }
    static void TearDownTestSuite() {
        delete manager_;  // with its template
        qk::testsupport::StopWxApp(started_);
    }

    // Engine and dialogs are installed before OnNewDocument, which in the first test has already
    // left one live play data in the fake engine.
    void SetUp() override {
        if (!started_) GTEST_SKIP() << "no display";
        CQkDocument::SetEngine(&engine);
        CQkDocument::SetDialogs(&dialogs);
        doc = new TestDocument;
        doc->SetDocumentTemplate(template_);
        manager_->AddDocument(doc);
        ASSERT_TRUE(doc->OnNewDocument());
        view = new RecordingView;
        view->SetDocument(doc);
    }
    void TearDown() override {
        if (!started_) return;
        // Clears the busy and modified flags first, so the close started by deleting the view is
        // not held up by the busy guard or by unsaved changes.
        doc->SetBusy(false);
        doc->Modify(false);
        delete view;  // the last view takes its document with it
        EXPECT_TRUE(engine.live.empty()) << "play data released with the document";
        EXPECT_TRUE(engine.errors.empty());
        // The fakes are members of this fixture, so the static pointers are cleared before the
        // fixture is destroyed.
        CQkDocument::SetDialogs(nullptr);
        CQkDocument::SetEngine(nullptr);
    }
    // Maps the program's command id to its wx id and sends it as a menu event. The result tells
    // whether any handler took it.
    bool Command(int id) {
        wxCommandEvent event(wxEVT_MENU, qk::CommandIds().WxId(id));
        return doc->ProcessEvent(event);
    }

    static bool started_;
    static wxDocManager* manager_;
    static wxDocTemplate* template_;
    qk::test::FakeEngine engine;
    qk::test::FakeDialogs dialogs;
    TestDocument* doc = nullptr;
    RecordingView* view = nullptr;
    // Each test gets its own temporary folder for the files it writes.
    qktest::TempDir dir{"qkdocwx"};
};
bool QkDocTest::started_ = false;
wxDocManager* QkDocTest::manager_ = nullptr;
wxDocTemplate* QkDocTest::template_ = nullptr;

TEST_F(QkDocTest, ANewDocumentHasASongAndPlayData) {
    // A new document starts with 100 measures and the title "Default", as the later tests count
    // from these values.
    EXPECT_EQ(doc->GetMidiFile()->GetMeasures()->GetMeasureCount(), 100u);
    EXPECT_NE(doc->GetPlayData(), nullptr);
    EXPECT_EQ(engine.live.size(), 1u);
    EXPECT_EQ(doc->GetDocInfo().title, "Default");
    EXPECT_EQ(doc->FindViewByClass("RecordingView"), view);
    EXPECT_EQ(doc->FindViewByClass("recordingview"), nullptr) << "exact and case-sensitive";
}

TEST_F(QkDocTest, AChordEditIsWrittenAtItsTickAndTheViewsGetItsHint) {
    // The three values are tick, root and chord type. The hint's firstTick is the chord's tick.
    doc->WriteChord({480, 9, 21});
    EXPECT_EQ(doc->GetMidiFile()->GetChordArray()->GetValuesAt(480)[ChordValue::kRoot], 9);
    EXPECT_EQ(doc->GetMidiFile()->GetChordArray()->GetValuesAt(480)[ChordValue::kChordType], 21);
    ASSERT_FALSE(view->hints.empty());
    EXPECT_EQ(view->hints.back().kind, qk::DocChangeHint::Kind::kChords);
    EXPECT_EQ(view->hints.back().firstTick, 480);
    EXPECT_TRUE(doc->IsModified());

    // Undo returns the chord type to its seed value rather than to some previous edit.
    wxCommandEvent undo(wxEVT_MENU, wxID_UNDO);
    ASSERT_TRUE(doc->ProcessEvent(undo));
    EXPECT_EQ(doc->GetMidiFile()->GetChordArray()->GetValuesAt(480)[ChordValue::kChordType],
              ChordSeedValue(ChordValue::kChordType));
}

// The program's side of every view's controller: a step the view made goes
// to the history and to every other view, the view's own repaint runs after
// it; the play position reaches every view; a change outside the history
// marks the document modified.
TEST_F(QkDocTest, TheViewSiteRecordsTheViewsStepsAndAnnouncesThePosition) {
    auto* other = new RecordingView;
    other->SetDocument(doc);
    // The site is bound to view as the view that makes the steps, so only other should get the
    // hint.
    CQkViewSite site(doc, nullptr, "Test", view);
    int repaints = 0;
    site.SetAfterCommit([&] { ++repaints; });
    auto note = CNoteData::FromMidiKey(64, 100, 120);
    note->SetTick(240);
    // The note goes straight into the list and is recorded afterwards as one step over ticks 240
    // to 360 on track 2.
    doc->GetMidiFile()->GetNoteList(2)->InsertNewNote(std::move(note));
    view->hints.clear();
    site.CommitTrackStep(2, 240, 360);
    const qk::DocChangeHint hint = qk::DocChangeHint::Range(qk::DocChangeHint::Kind::kNotes, 2, 240, 360);
    EXPECT_TRUE(view->hints.empty()) << "the view that made the step shows it itself";
    ASSERT_EQ(other->hints.size(), 1u);
    EXPECT_EQ(other->hints[0], hint);
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(doc->Data().GetHistory().GetCount(), 1u);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(site.CommitEdit(nullptr, hint)) << "no edit, no step";
    EXPECT_EQ(doc->Data().GetHistory().GetCount(), 1u);

    const qk::DocChangeHint moved = qk::DocChangeHint::PlayPosition(0, 480);
    site.AnnouncePosition(moved);
    ASSERT_FALSE(view->hints.empty());
    EXPECT_EQ(view->hints.back(), moved) << "the view that moved it hears of it too";
    EXPECT_EQ(other->hints.back(), moved);

    // Cleared first so that only MarkModified can set the flag again.
    doc->Modify(false);
    site.MarkModified();
    EXPECT_TRUE(doc->IsModified());
    delete other;
}

TEST_F(QkDocTest, AViewsCommittedStepReachesTheOtherViewsAndUndoReachesAll) {
    auto* other = new RecordingView;
    other->SetDocument(doc);
    auto note = CNoteData::FromMidiKey(64, 100, 120);
    note->SetTick(240);
    CNoteData* entered = doc->GetMidiFile()->GetNoteList(2)->InsertNewNote(std::move(note));
    const qk::DocChangeHint hint = qk::DocChangeHint::Range(qk::DocChangeHint::Kind::kNotes, 2, 240, 360);
    view->hints.clear();
    // Passing view as the source keeps the hint away from the view that made the edit.
    ASSERT_TRUE(doc->CommitEdit(qk::MakeTrackStepEdit(2, 240, 360), hint, view));
    EXPECT_TRUE(view->hints.empty()) << "the view that made the step has shown it";
    ASSERT_EQ(other->hints.size(), 1u);
    EXPECT_EQ(other->hints[0], hint);
    EXPECT_TRUE(doc->IsModified());

    wxCommandEvent undo(wxEVT_MENU, wxID_UNDO);
    ASSERT_TRUE(doc->ProcessEvent(undo));
    // The undone note is marked deleted and not freed, so entered is still a valid pointer.
    EXPECT_TRUE(entered->IsDeleted());
    // The undone step, then the play position moving to the note.
    ASSERT_EQ(view->hints.size(), 2u);
    EXPECT_EQ(view->hints[0], hint);
    EXPECT_EQ(view->hints[1], qk::DocChangeHint::PlayPosition(0, 240));
    // other hears three hints: the committed step, the undone step and the new play position.
    EXPECT_EQ(other->hints.size(), 3u);
    // After the undo, the redo update event must come back enabled.
    wxUpdateUIEvent canRedo(wxID_REDO);
    doc->ProcessEvent(canRedo);
    EXPECT_TRUE(canRedo.GetEnabled());
    delete other;
}

TEST_F(QkDocTest, TempoAndMeasureCommandsAreDialogEditsOfTheOneHistory) {
    // The fake dialogs run the action stored under their name and return kIdOk. "delete" has no
    // action and counts as cancelled.
    dialogs.actions["tempo"] = [](CMidiFile& song) {
        song.GetTempoList()->SetTempo(0, 84);
        return qk::kIdOk;
    };
    dialogs.actions["insert"] = [](CMidiFile& song) {
        song.GetMeasures()->SetMeasureCount(song.GetMeasures()->GetMeasureCount() + 4);
        return qk::kIdOk;
    };
    const uint64_t generation = doc->GetGeneration();
    ASSERT_TRUE(Command(qk::ID_SET_TEMPO));
    ASSERT_TRUE(Command(qk::ID_INSERT_MEASURES));
    ASSERT_TRUE(Command(qk::ID_DELETE_MEASURES));  // cancelled: no step
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"tempo", "insert", "delete"}));
    EXPECT_EQ(dialogs.lastTrack, -1) << "no MIDI view is active";
    EXPECT_EQ(doc->GetMidiFile()->GetTempoList()->GetTempoAt(0), 84);
    EXPECT_EQ(doc->GetMidiFile()->GetMeasures()->GetMeasureCount(), 104u);
    // The generation rises once for each step that is committed: two dialogs ended with OK and one
    // was cancelled.
    EXPECT_EQ(doc->GetGeneration(), generation + 2);
    EXPECT_TRUE(view->hints.back().rebuildsNotes);

    wxCommandEvent undo(wxEVT_MENU, wxID_UNDO);
    ASSERT_TRUE(doc->ProcessEvent(undo));
    // Undo works in reverse order: first the insert (104 back to 100, tempo still 84), then the
    // tempo (back to 120).
    EXPECT_EQ(doc->GetMidiFile()->GetMeasures()->GetMeasureCount(), 100u);
    EXPECT_EQ(doc->GetMidiFile()->GetTempoList()->GetTempoAt(0), 84);
    ASSERT_TRUE(doc->ProcessEvent(undo));
    EXPECT_EQ(doc->GetMidiFile()->GetTempoList()->GetTempoAt(0), 120);
    EXPECT_TRUE(view->hints.back().rebuildsNotes);
    // Rebuilding after undo still leaves one live play data in the engine.
    EXPECT_EQ(engine.live.size(), 1u);
}

TEST_F(QkDocTest, ImportAndExportAreDisabledWhileBusy) {
    // While idle, export is enabled. Setting busy disables import.
    wxUpdateUIEvent update(qk::CommandIds().WxId(qk::ID_MIDI_EXPORT));
    doc->ProcessEvent(update);
    EXPECT_TRUE(update.GetEnabled());
    doc->SetBusy(true);
    wxUpdateUIEvent busy(qk::CommandIds().WxId(qk::ID_MIDI_IMPORT));
    doc->ProcessEvent(busy);
    EXPECT_FALSE(busy.GetEnabled());
}

TEST_F(QkDocTest, ClosingIsRefusedWhileBusy) {
    doc->Modify(false);
    doc->SetBusy(true);
    // All three close paths refuse while busy and clear nothing.
    EXPECT_FALSE(doc->Close());
    EXPECT_FALSE(doc->OnCloseDocument());
    EXPECT_FALSE(doc->CanCloseFrame(nullptr));
    EXPECT_NE(doc->GetPlayData(), nullptr) << "nothing was cleared";
    doc->SetBusy(false);
    EXPECT_TRUE(doc->CanCloseFrame(nullptr));
    EXPECT_TRUE(doc->Close());
    EXPECT_EQ(doc->GetPlayData(), nullptr) << "closing cleared the contents and the play data";
}

TEST_F(QkDocTest, AFileThatDoesNotLoadLeavesTheOpenDocumentAndSaysSo) {
    doc->GetDocInfo().title = "Open song";
    const fs::path good = dir.Path() / "good.qkn";
    // Saving first gives the document a file name to keep when the bad open fails.
    ASSERT_TRUE(doc->OnSaveDocument(good.string()));
    EXPECT_FALSE(doc->IsModified());
    const fs::path bad = dir.Path() / "bad.qkn";
    // Ten bytes of plain text, which the loader rejects as not a document.
    qktest::WriteBytes(bad, {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'n', 'g'});
    doc->GetDocInfo().title = "Edited";
    doc->Modify(true);
    // The failed open reports IDS_NOT_A_DOCUMENT once and leaves the title, file name and modified
    // flag as they were.
    EXPECT_FALSE(doc->OnOpenDocument(bad.string()));
    EXPECT_EQ(doc->reported, std::vector<int>{qk::IDS_NOT_A_DOCUMENT});
    EXPECT_EQ(doc->GetDocInfo().title, "Edited");
    EXPECT_EQ(doc->GetFilename(), good.string()) << "still the file it was";
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(doc->OnOpenDocument(good.string()));
    EXPECT_EQ(doc->GetDocInfo().title, "Open song");
    EXPECT_FALSE(doc->IsModified());
}

// A save that fails for a reason of the file's place (here a read-only disk)
// says so and offers another name: declined, the song stays unsaved and its
// file as it was; accepted, Save As saves it under the new name. A copy that
// fails (for the mail) is reported without the offer.
TEST_F(QkDocTest, ASaveTheDiskRefusesOffersAnotherName) {
    const fs::path folder = dir.Path() / "disk";
    fs::create_directories(folder);
    const fs::path song = folder / "song.qkn";
    doc->GetDocInfo().title = "On the disk";
    ASSERT_TRUE(doc->OnSaveDocument(song.string()));
    const std::vector<uint8_t> before = qktest::ReadBytes(song);
    doc->GetDocInfo().title = "Edited";
    doc->Modify(true);
    // The disk turns read-only: no file can be made in the folder.
    const std::string prefix = folder.string() + "/";
    qk::FileOps ops;
    // Only opens that create a file under the folder fail with EROFS. Reads, and paths elsewhere,
    // go to the real open.
    ops.open = [prefix](const char* path, int flags, mode_t mode) {
        if (std::string(path).rfind(prefix, 0) == 0 && (flags & O_CREAT)) {
            errno = EROFS;
            return -1;
        }
        return ::open(path, flags, mode);
    };
    // The hook applies while readOnly is in scope, which is the rest of the test.
    qk::ScopedFileOps readOnly(ops);

    // Declined offer: no Save As, still modified, and the old file's bytes unchanged.
    EXPECT_FALSE(doc->Save());
    EXPECT_EQ(doc->saveErrors, (std::vector<std::pair<int, bool>>{{EROFS, true}}));
    EXPECT_EQ(doc->saveAsShown, 0);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(qktest::ReadBytes(song), before);

    const fs::path elsewhere = dir.Path() / "elsewhere.qkn";
    doc->answerElsewhere = true;
    doc->saveAsNames = {elsewhere.string()};
    EXPECT_TRUE(doc->Save());
    // The second save fails the same way and adds a second error. Accepted this time, it leads to
    // Save As with a name outside the folder, which the hook lets through.
    EXPECT_EQ(doc->saveErrors.size(), 2u);
    EXPECT_EQ(doc->saveAsShown, 1);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetFilename(), wxString(elsewhere.string()));
    EXPECT_EQ(qktest::ReadBytes(song), before);
    qk::test::FakeEngine other;
    // Fresh document data on its own engine reads the new file back to show that the edited title
    // reached it.
    qk::CQkDocumentData saved(&other);
    saved.LoadFile(elsewhere.string());
    EXPECT_EQ(saved.GetDocInfo().title, "Edited");

    // The copy's name is inside the folder, so it fails. It is recorded with no offer and never
    // goes through ReportError.
    EXPECT_FALSE(doc->SaveCopyAs(wxString::FromUTF8((folder / "copy.qkn").string())));
    ASSERT_EQ(doc->saveErrors.size(), 3u);
    EXPECT_EQ(doc->saveErrors.back(), std::make_pair(EROFS, false));
    EXPECT_TRUE(doc->reported.empty());
}

TEST_F(QkDocTest, AnUnsavedDocumentIsMailedAsALoadableCopyAndStaysUnsaved) {
    Runner runner;
    // The runner is installed only around SendMail and removed before any assertion can end the
    // test.
    CQkDocument::SetProcessRunner(&runner);
    doc->Modify(true);
    doc->SendMail();
    CQkDocument::SetProcessRunner(nullptr);
    ASSERT_EQ(runner.calls.size(), 1u);
    const std::vector<std::string>& argv = runner.calls[0];
    // Of the eight arguments, index 3 carries the title and index 7 the attachment path.
    ASSERT_EQ(argv.size(), 8u);
    EXPECT_EQ(argv[3], "Default");
    const fs::path attachment = argv[7];
    EXPECT_EQ(attachment.extension(), ".qkn");
    ASSERT_TRUE(fs::exists(attachment));
    qk::test::FakeEngine other;
    qk::CQkDocumentData copy(&other, qk::test::TestEnvironment());
    copy.LoadFile(attachment.string());
    EXPECT_EQ(copy.GetDocInfo().title, "Default");
    EXPECT_TRUE(doc->IsModified()) << "the copy changes nothing about the document";
    EXPECT_FALSE(doc->GetDocumentSaved());
    // Removing the mail folders deletes the folder that held the attachment.
    CQkDocument::RemoveMailFolders();
    EXPECT_FALSE(fs::exists(attachment.parent_path()));
}

TEST_F(QkDocTest, ExportAsksForAMidiFileAndTheEngineWritesIt) {
    // The user types a name without the extension into the save dialog and
    // presses Enter; the engine is asked to write "<name>.mid".
    const fs::path typedPath = dir.Path() / "exported";
    int typed = 0;
    int ticks = 0;
    wxTimer timer;
    // The timer fires every 50 ms. Typing happens at ticks 20, 80, 140, 200 and 260 (1 s, then
    // every 3 s), at most five times, and Escape is sent at tick 400, after 20 s.
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // The native save dialog is no wx window: give it a second to come up
        // and draw, then look at the screen and type. A busy machine may need
        // longer: type again every three seconds, and give up with Escape.
        ++ticks;
        if (ticks == 400) wxUIActionSimulator().Char(WXK_ESCAPE);
        if (ticks < 20 || (ticks - 20) % 60 != 0 || typed >= 5) return;
        if (typed++ == 0) {
            // The screen is captured only before the first attempt at typing.
            const wxImage shot = qk::testsupport::ScreenshotRect(wxRect(0, 0, 1280, 1024));
            if (shot.IsOk()) shot.SaveFile(QK_TEST_OUTPUT "/document_export_dialog.png", wxBITMAP_TYPE_PNG);
        }
        wxUIActionSimulator sim;
        // Ctrl+A selects any name already in the field, so the typed path replaces it.
        sim.Char('a', wxMOD_CONTROL);
        sim.Text(typedPath.string().c_str());
        sim.Char(WXK_RETURN);
    });
    timer.Start(50);
    // Command returns only once the modal save dialog has closed. The timer keeps firing inside
    // the dialog's event loop.
    ASSERT_TRUE(Command(qk::ID_MIDI_EXPORT));
    timer.Stop();
    EXPECT_GE(typed, 1);
    // The engine is asked exactly once, with ".mid" added to the typed name.
    EXPECT_EQ(engine.exported, std::vector<std::string>{typedPath.string() + ".mid"});
}

}  // namespace
