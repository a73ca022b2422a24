// The library's dialogs on a real display (Xvfb under the test command): each
// dialog in each of the three languages on a song read from a MIDI file, with
// a screenshot of each in the test output folder, and the dialogs driven
// through their controls: refused values leave the song alone, accepted ones
// edit it.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <functional>

#include "dialogs/core/drennicstrings.h"
#include "dialogs/wx/drennicapp.h"
#include "dialogs/wx/songdialogviews.h"
#include "model/midifile.h"
#include "model/tests/smf_builder.h"
#include "platform/ui/resources.h"
#include "platform/ui/testsupport/dialogdisplaytest.h"

namespace fs = std::filesystem;
using namespace drennic;
using qk::UiLanguage;

namespace {

// Stands in for the MIDI output, recording every MidiOut call in order so a test can compare the
// exact bytes a dialog sent, or check that it sent none.
class RecordingOut : public IMidiOut {
public:
    void MidiOut(int track, uint32_t status, uint8_t d1, uint8_t d2) override {
        sent.push_back({track, static_cast<int>(status), d1, d2});
    }
    // One entry per call, as {track, status, first data byte, second data byte}.
    std::vector<std::array<int, 4>> sent;
};

// A song of our own as a file: a conductor track (tempo 100, 3/4), a melody
// with lyrics on channel 1, a second voice on channel 2 and drums on channel
// 10.
fs::path SongFile() {
    // The tempo is given in microseconds per quarter note, so 60,000,000 / 600,000 gives the 100
    // the tempo dialog shows; the time signature's denominator is a power of two, so 3 and 2 mean
    // 3/4.
    smf::Track conductor;
    conductor.Tempo(0, 600000).TimeSig(0, 3, 2).KeySig(0, 0).End();
    smf::Track melody;
    melody.Name(0, "Melody").Lyric(0, "la");
    // Eight notes of 240 ticks each; at 240 ticks per quarter and three quarters a measure they
    // fill two measures and two thirds of a third.
    for (int key : {60, 62, 64, 65, 67, 69, 71, 72}) melody.Note(0, 0, key, 240);
    melody.End();
    smf::Track second;
    second.Name(0, "Second");
    // The second voice is written on channel index 1, which is MIDI channel 2.
    for (int key : {48, 55, 52, 57}) second.Note(0, 1, key, 480);
    second.End();
    smf::Track drums;
    drums.Name(0, "Drums");
    // Channel index 9 is MIDI channel 10, the drum channel, which the import dialog leaves out of
    // its melody choices.
    for (int i = 0; i < 4; ++i) drums.Note(0, 9, 36, 240);
    drums.End();
    // One file per test: the tests may run at the same time.
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    // The test name keeps each test's file apart, because SongFile is called once per test from
    // SetUp.
    const fs::path path = fs::path(QK_TEST_OUTPUT) / ("drennic_song_" + test + ".mid");
    // Format 1 with 240 ticks per quarter; the import test later checks that the imported song
    // keeps these 240 ticks and the 3 beats.
    smf::WriteFile(path.string(), smf::File(1, 240, {conductor, melody, second, drums}));
    return path;
}

// Gives each test a song read back from its own MIDI file, and collects the text of every message
// the dialogs raise in messages_, in order, so tests can count and compare them.
class DrennicDisplay : public qk::testsupport::DialogDisplayTest {
protected:
    void SetUp() override {
        DialogDisplayTest::SetUp();
        // Without a running display the base class does not start, and nothing below may run;
        // TearDown checks the same flag before restoring the sink.
        if (!started_) return;
        ASSERT_TRUE(qk::GetResourceModule(kDrennicResources).Problems().empty());
        // The patch dialogs read their groups and names from this folder, so it must be set before
        // any CPatchPresenter or CPatchNamesPresenter is built.
        CDrennicApp::Get().SetLibraryFolder(fs::path(QK_SOURCE_DIR) / "dialogs/patches");
        // The previous sink is kept so TearDown can put it back; messages_ keeps growing across
        // the steps of one test, which is why later checks index it 0, 1, 2.
        savedSink_ = SetMessageSink([this](wxWindow*, const std::string& text, bool) { messages_.push_back(text); });
        songPath_ = SongFile();
        // The song is opened from the file just written, so every test starts from the same four
        // tracks.
        ASSERT_TRUE(song_.OpenMidiFile(songPath_.c_str()));
    }
    void TearDown() override {
        // Only restored when SetUp got far enough to replace it.
        if (started_) SetMessageSink(savedSink_);
        DialogDisplayTest::TearDown();
    }

    // Shows the dialog and saves what the display shows, with the text of its
    // OK button drawn.
    static void Shoot(qk::QkDialog& dlg, const std::string& name, UiLanguage language) {
        dlg.Show();
        // The file name joins the dialog's name with the language code, so each language gets its
        // own picture.
        SaveScreenshot(dlg, "drennic_" + name + "_" + std::string(qk::LanguageCode(language)), dlg.Control(qk::IDOK));
        dlg.Hide();
        // Lets the hide take effect before the next dialog is shown.
        Settle();
    }

    // Runs `steps` once the dialog's modal loop is running.
    static int RunModal(qk::QkDialog& dlg, std::function<void()> steps) {
        // CallAfter queues the steps, so they run only once DoModal has started its loop; each
        // steps passed in this document ends with a click that closes the dialog, as DoModal
        // returns only then.
        dlg.CallAfter([steps] { steps(); });
        return dlg.DoModal();
    }
    static void Click(qk::QkDialog& dlg, int controlId) { qk::testsupport::PressButton(dlg.Control(controlId)); }
    // Sets the text directly instead of typing keys, unlike the first tempo case, which goes
    // through the X server.
    static void Type(CDrennicDlg& dlg, int controlId, const std::string& text) { dlg.SetText(controlId, text); }

    std::vector<std::string> messages_;
    // Opened in SetUp; edits made in one block of a test carry into the next block.
    CMidiFile song_;
    fs::path songPath_;
    MessageSink savedSink_;
};

}  // namespace

TEST_F(DrennicDisplay, EveryDialogInEveryLanguage) {
    struct Case {
        UiLanguage language;
        // Expected dialog titles in the order the blocks below check them: index 0 for total
        // measures through 11 for patch names.
        std::array<const char*, 12> titles;
    };
    const Case cases[] = {
        {UiLanguage::English,
         {"SetTotalMeasures", "SetTempo", "Set Key and Time", "Goto", "Insert Measures", "Delete Measures",
          "MeasureEnd", "MeasureRepeat", "NoteInformation", "Inport MidiFile", "Select Patch", "Patch Names"}},
        {UiLanguage::SimplifiedChinese,
         {"设置总小节数", "设置速度", "设置调号和拍号", "转到", "插入小节", "删除小节", "小节结尾", "小节反复",
          "音符信息", "导入 MIDI 文件", "选择音色", "音色名称"}},
        {UiLanguage::TraditionalChinese,
         {"設定總小節數", "設定速度", "設定調號和拍號", "跳至", "插入小節", "刪除小節", "小節結尾", "小節反覆",
          "音符資訊", "匯入 MIDI 檔案", "選擇音色", "音色名稱"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(qk::LanguageCode(c.language)));
        // Both scopes stay in force for one pass of the loop, so every dialog built in it loads
        // its text in that language.
        qk::ScopedCodePage page(qk::LanguageId(c.language));
        qk::ResourceScope scope(kDrennicResources);
        auto title = [&](int i) { return std::string(c.titles[static_cast<std::size_t>(i)]); };
        // The second measure starts at 720 ticks in 3/4 at 240 ticks a beat; 240 ticks past that
        // is its second beat, which the tempo dialog shows as measure 2, beat 2.
        const int32_t position = song_.GetMeasures()->GetMeasureStartTick(1) + 240;
        {
            CTotalMeasuresPresenter p(song_);
            CTotalMeasuresDlg dlg(nullptr, p);
            EXPECT_EQ(dlg.GetTitle().utf8_string(), title(0));
            // The count shown is whatever the song reports, not a fixed number.
            EXPECT_EQ(dlg.Text(CTotalMeasuresPresenter::kCount), std::to_string(song_.GetMeasures()->GetMeasureCount()));
            Shoot(dlg, "538_totalmeasures", c.language);
        }
        {
            CTempoPresenter p(song_, position);
            CTempoDlg dlg(nullptr, p);
            EXPECT_EQ(dlg.GetTitle().utf8_string(), title(1));
            EXPECT_EQ(dlg.Text(CTempoPresenter::kTempo), "100");
            EXPECT_EQ(dlg.Text(CTempoPresenter::kMeasure), "2");
            EXPECT_EQ(dlg.Text(CTempoPresenter::kBeat), "2");
            Shoot(dlg, "602_tempo", c.language);
        }
        {
            CKeyTimePresenter p(song_, position);
            CKeyTimeDlg dlg(nullptr, p);
            EXPECT_EQ(dlg.GetTitle().utf8_string(), title(2));
            EXPECT_EQ(dlg.Text(CKeyTimePresenter::kBeats), "3");
            // With the song's 3/4 and key 0, the unit choice is at 1 and the key choice at 7; the
            // last test shows 8 for a quarter-eighth change to 2 and key -2 at 9.
            EXPECT_EQ(dlg.Selection(CKeyTimePresenter::kUnit), 1);
            EXPECT_EQ(dlg.Selection(CKeyTimePresenter::kKey), 7);
            EXPECT_FALSE(dlg.Control(CKeyTimePresenter::kActBeats)->IsEnabled());
            Shoot(dlg, "570_keytime", c.language);
        }
        {
            CGotoPresenter p(song_, 1);
            CGotoDlg dlg(nullptr, p);
            EXPECT_EQ(dlg.GetTitle().utf8_string(), title(3));
            EXPECT_EQ(dlg.Text(CGotoPresenter::kMeasure), "2");
            Shoot(dlg, "682_goto", c.language);
        }
        for (auto mode : {CInsertDeletePresenter::Mode::kInsert, CInsertDeletePresenter::Mode::kDelete}) {
            const bool insert = mode == CInsertDeletePresenter::Mode::kInsert;
            // Insert is given -1 for the track and delete is given track 2; the checks below find
            // the track control disabled for insert and enabled for delete.
            CInsertDeletePresenter p(song_, mode, 1, insert ? -1 : 2);
            CInsertDeleteDlg dlg(nullptr, p);
            EXPECT_EQ(dlg.GetTitle().utf8_string(), title(insert ? 4 : 5));
            EXPECT_EQ(dlg.Text(CInsertDeletePresenter::kStart), "2");
            EXPECT_EQ(dlg.Control(CInsertDeletePresenter::kTrack)->IsEnabled(), !insert);
            Shoot(dlg, insert ? "684_insert" : "684_delete", c.language);
        }
        {
            // Sets an ending mark on measure index 2 first, so the dialog opens with the second
            // check box on and the first off.
            song_.GetInformList()->SetEndingMark(2, 0x02);
            CMeasureEndPresenter p(song_, 2);
            CMeasureEndDlg dlg(nullptr, p);
            EXPECT_EQ(dlg.GetTitle().utf8_string(), title(6));
            EXPECT_TRUE(dlg.Checked(CMeasureEndPresenter::kFirstCheck + 1));
            EXPECT_FALSE(dlg.Checked(CMeasureEndPresenter::kFirstCheck));
            Shoot(dlg, "601_measureend", c.language);
        }
        {
            CMeasureRepeatPresenter p(song_, 2);
            CMeasureRepeatDlg dlg(nullptr, p);
            EXPECT_EQ(dlg.GetTitle().utf8_string(), title(7));
            EXPECT_TRUE(dlg.Checked(CMeasureRepeatPresenter::kLeftSet));
            EXPECT_TRUE(dlg.Checked(CMeasureRepeatPresenter::kRightSet));
            Shoot(dlg, "600_repeat", c.language);
        }
        {
            // The melody's second note, which starts at tick 240.
            CNoteData* note = song_.GetNoteList(1)->FindNoteFrom(240);
            ASSERT_NE(note, nullptr);
            CNoteInfoPresenter p(song_, *note, 1);
            CNoteInfoDlg dlg(nullptr, p);
            EXPECT_EQ(dlg.GetTitle().utf8_string(), title(8));
            EXPECT_EQ(dlg.Choice(), p.InitialChoice());
            // The division text is built from the message table with 240 inserted, so it holds in
            // every language; only the English wording is checked exactly.
            EXPECT_EQ(dlg.Text(CNoteInfoPresenter::kDivision), qk::MessageText(qk::Message(msg::kDivision, {"240"})));
            if (c.language == UiLanguage::English) {
                EXPECT_EQ(dlg.Text(CNoteInfoPresenter::kDivision), "Note Duration: ( Division=240 )");
            }
            // A sharp 5 one octave up: the picture draws it.
            dlg.SetChoice({4, 2, 1});
            Shoot(dlg, "579_noteinfo", c.language);
        }
        {
            qk::Message error;
            auto p = CMidiImportPresenter::Open(song_, songPath_.c_str(), error);
            ASSERT_NE(p, nullptr);
            CMidiImportDlg dlg(nullptr, *p);
            EXPECT_EQ(dlg.GetTitle().utf8_string(), title(9));
            auto* melody1 = dlg.Get<wxChoice>(CMidiImportPresenter::kMelody1);
            // The three entries are the no-select entry at 0, then "Melody" and "Second"; the
            // melody track is picked by default at 1.
            ASSERT_EQ(melody1->GetCount(), 3u);  // no select, two melody tracks (the drums are not offered)
            EXPECT_EQ(melody1->GetString(0).utf8_string(), qk::LoadString(IDS_NO_SELECT));
            EXPECT_EQ(melody1->GetSelection(), 1);
            Shoot(dlg, "587_import", c.language);
        }
        {
            RecordingOut out;
            // Passed by reference-like arguments to the presenter; the dialog is never accepted
            // here, so they stay as set.
            uint8_t program = 40, bank1 = 0, bank2 = 0;  // the violin
            CPatchPresenter p(CDrennicApp::Get().Patches(), out, 1, program, bank1, bank2);
            CPatchDlg dlg(nullptr, p);
            EXPECT_EQ(dlg.GetTitle().utf8_string(), title(10));
            // The violin is the first entry of the sixth group (strings).
            EXPECT_EQ(dlg.Selection(CPatchPresenter::kGroups), 5);
            auto* list = dlg.Get<wxListCtrl>(CPatchPresenter::kList);
            // Eight entries in the strings group, of which the violin is the first and comes up
            // selected.
            EXPECT_EQ(list->GetItemCount(), 8);
            EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 0);
            // Opening the dialog sends nothing to the MIDI output; sound is only sent on a row
            // click, as the patch test shows.
            EXPECT_TRUE(out.sent.empty());
            Shoot(dlg, "567_patch", c.language);
        }
        {
            CPatchNamesPresenter p(CDrennicApp::Get().Patches());
            CPatchNamesDlg dlg(nullptr, p);
            EXPECT_EQ(dlg.GetTitle().utf8_string(), title(11));
            EXPECT_EQ(dlg.Get<wxListCtrl>(CPatchNamesPresenter::kList)->GetItemCount(), 8);
            Shoot(dlg, "501_patchnames", c.language);
        }
    }
}

TEST_F(DrennicDisplay, TypedValuesThatCannotPlayAreRefusedAndChangeNothing) {
    qk::ScopedCodePage page(qk::LanguageId(UiLanguage::English));
    qk::ResourceScope scope(kDrennicResources);
    // The tempo at tick 0 before any dialog, to show that a refused value leaves it as it was.
    const int tempoBefore = song_.GetTempoList()->GetTempoAt(0);
    {
        CTempoPresenter p(song_, 0);
        CTempoDlg dlg(nullptr, p);
        const int result = RunModal(dlg, [&] {
            // Typed as a user does: the field chosen, its text selected and
            // replaced by keys (display tests have the X server to themselves).
            auto* tempo = dlg.Get<wxTextCtrl>(CTempoPresenter::kTempo);
            dlg.Raise();
            tempo->SetFocus();
            tempo->SelectAll();
            // Lets focus and selection take effect before the simulated keys arrive, so "0"
            // replaces the whole text instead of being inserted into it.
            Settle();
            wxUIActionSimulator sim;
            sim.Text("0");
            Settle();
            EXPECT_EQ(dlg.Text(CTempoPresenter::kTempo), "0");
            Click(dlg, qk::IDOK);
            // Still modal after OK: the value was refused and the dialog stays open for another
            // try.
            EXPECT_TRUE(dlg.IsModal());
            EXPECT_EQ(song_.GetTempoList()->GetTempoAt(0), tempoBefore);
            Click(dlg, qk::IDCANCEL);
        });
        EXPECT_EQ(result, qk::IDCANCEL);
        // Exactly one message, from the refused OK; Cancel adds none.
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0], "The tempo must be at least 1 beat per minute.");
    }
    {
        CKeyTimePresenter p(song_, 0);
        CKeyTimeDlg dlg(nullptr, p);
        const int result = RunModal(dlg, [&] {
            // Zero beats a measure is below the accepted range of 1 to 127 named in the message.
            Type(dlg, CKeyTimePresenter::kBeats, "0");
            Click(dlg, qk::IDOK);
            EXPECT_TRUE(dlg.IsModal());
            Click(dlg, qk::IDCANCEL);
        });
        EXPECT_EQ(result, qk::IDCANCEL);
        ASSERT_EQ(messages_.size(), 2u);
        EXPECT_EQ(messages_[1], "The beats of a measure must be from 1 to 127.");
        // The refused value left measure index 0 at the 3 beats from the file.
        EXPECT_EQ(song_.GetMeasures()->GetBeatsPerMeasure(0), 3);
    }
    {
        CMeasureRepeatPresenter p(song_, 4);
        CMeasureRepeatDlg dlg(nullptr, p);
        const int result = RunModal(dlg, [&] {
            // The repeat starts at measure 4, so an end of 2 is refused; 8 is then accepted and
            // closes the dialog with OK.
            Type(dlg, CMeasureRepeatPresenter::kTo, "2");
            Click(dlg, qk::IDOK);
            EXPECT_TRUE(dlg.IsModal());
            Type(dlg, CMeasureRepeatPresenter::kTo, "8");
            Click(dlg, qk::IDOK);
        });
        EXPECT_EQ(result, qk::IDOK);
        ASSERT_EQ(messages_.size(), 3u);
        EXPECT_EQ(messages_[2], "RepeatEnd must larger or equal to RepeatStart");
        // Both marks written by the accepted OK, one at the start measure and one at the end
        // measure.
        EXPECT_NE(song_.GetInformList()->FindMark(4, 3), nullptr);
        EXPECT_NE(song_.GetInformList()->FindMark(8, 4), nullptr);
    }
    {
        // A tempo that plays is taken.
        CTempoPresenter p(song_, 0);
        CTempoDlg dlg(nullptr, p);
        EXPECT_EQ(RunModal(dlg, [&] {
                      Type(dlg, CTempoPresenter::kTempo, "132");
                      Click(dlg, qk::IDOK);
                  }),
                  qk::IDOK);
        // Only this accepted OK changed the tempo, after three refusals left the song alone.
        EXPECT_EQ(song_.GetTempoList()->GetTempoAt(0), 132);
    }
}

TEST_F(DrennicDisplay, ImportMapsTheChosenTracksAndAFailedImportLeavesTheSong) {
    qk::ScopedCodePage page(qk::LanguageId(UiLanguage::English));
    qk::ResourceScope scope(kDrennicResources);
    // A song of its own with one note, rather than song_, so the failed import can be shown to
    // leave that note in place.
    CMidiFile song;
    auto note = std::make_unique<CNoteData>(50, 100, 120, 0);
    ASSERT_TRUE(song.GetNoteList(1)->InsertNote(note));
    // A file that is not a format-1 Standard MIDI File: the message, and the
    // song as it was.
    const fs::path broken = fs::path(QK_TEST_OUTPUT) / "drennic_broken.mid";
    // The header is cut short after ten bytes, so reading it must fail.
    smf::WriteFile(broken.string(), smf::Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0});
    EXPECT_EQ(RunMidiImportFile(song, broken.string()), qk::IDCANCEL);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "Error to Load the File!");
    EXPECT_EQ(song.GetNoteList(1)->GetCount(), 1u);
    // The failed read left the import error of this song at 0 and its notes untouched.
    EXPECT_EQ(song.GetImportError(), 0);

    // Melody1 = the second melody track, Melody2 = the first.
    qk::Message error;
    auto p = CMidiImportPresenter::Open(song, songPath_.c_str(), error);
    ASSERT_NE(p, nullptr);
    CMidiImportDlg dlg(nullptr, *p);
    EXPECT_EQ(RunModal(dlg, [&] {
                  // Index 2 is "Second" and index 1 is "Melody" in the choice lists.
                  dlg.Get<wxChoice>(CMidiImportPresenter::kMelody1)->SetSelection(2);
                  dlg.Get<wxChoice>(CMidiImportPresenter::kMelody2)->SetSelection(1);
                  Click(dlg, qk::IDOK);
              }),
              qk::IDOK);
    // Melody1 maps into track 1 and Melody2 into track 2, so the names come out swapped against
    // the file's order.
    EXPECT_EQ(song.GetTrackName(1), "Second");
    EXPECT_EQ(song.GetTrackName(2), "Melody");
    EXPECT_EQ(song.GetLyric(2).substr(0, 2), "la");
    EXPECT_EQ(song.GetNoteList(1)->GetCount(), 4u);
    // 4 notes from "Second" and 8 from "Melody", the counts written by SongFile; the drums are not
    // imported.
    EXPECT_EQ(song.GetNoteList(2)->GetCount(), 8u);
    EXPECT_EQ(song.GetTicksPerQuarter(), 240);
    EXPECT_EQ(song.GetMeasures()->GetBeatsPerMeasure(0), 3);
}

TEST_F(DrennicDisplay, PatchRowClickPreviewsAndOkWritesTheBytes) {
    qk::ScopedCodePage page(qk::LanguageId(UiLanguage::English));
    qk::ResourceScope scope(kDrennicResources);
    RecordingOut out;
    // Matches no entry in any group, so no list row starts out selected.
    uint8_t program = 200, bank1 = 9, bank2 = 9;  // in no group
    CPatchPresenter p(CDrennicApp::Get().Patches(), out, 2, program, bank1, bank2);
    int result = 0;
    {
        CPatchDlg dlg(nullptr, p);
        auto* list = dlg.Get<wxListCtrl>(CPatchPresenter::kList);
        EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), -1);
        result = RunModal(dlg, [&] {
            // The drum kits, then a click on the second kit's row.
            auto* groups = dlg.Get<wxChoice>(CPatchPresenter::kGroups);
            // SetSelection does not send a choice event in wxWidgets, so the event is built and
            // processed by hand for the presenter to fill the list with the drum kits.
            groups->SetSelection(16);
            wxCommandEvent choose(wxEVT_CHOICE, groups->GetId());
            choose.SetInt(16);
            choose.SetEventObject(groups);
            groups->GetEventHandler()->ProcessEvent(choose);
            EXPECT_EQ(list->GetItemCount(), 9);
            // A click on the second kit's row.
            wxRect row;
            ASSERT_TRUE(list->GetItemRect(1, row));
            dlg.Raise();
            Settle();
            wxUIActionSimulator sim;
            // Aims 20 pixels into the row and half its height down, so the press lands inside the
            // second row on screen.
            sim.MouseMove(list->ClientToScreen(row.GetPosition() + wxPoint(20, row.height / 2)));
            Settle();
            sim.MouseDown();
            Settle();
            // The preview sounds while the mouse button is held down.
            EXPECT_TRUE(p.PreviewSounding());
            sim.MouseUp();
            Settle();
            EXPECT_FALSE(p.PreviewSounding());  // the key ends with the button
            // The presenter stops the preview after a time of its own; waiting longer than that
            // keeps any late output from landing after the check below.
            qk::testsupport::SettleEvents(60);  // the preview time is up
            Click(dlg, qk::IDOK);
        });
    }
    EXPECT_EQ(result, qk::IDOK);
    // The whole output, in order: three entries that pick the patch, then two with key 60 on track
    // 2; their first three data values match the program and banks OK returns.
    const std::vector<std::array<int, 4>> preview = {
        {2, 0xB0, 0, 127}, {2, 0xB0, 32, 0}, {2, 0xC0, 8, 0}, {2, 0x90, 60, 120}, {2, 0x90, 60, 0}};
    EXPECT_EQ(out.sent, preview);
    // Ok writes back the second kit's program and banks through the given pointers, replacing the
    // 200, 9, 9 the presenter was built with.
    EXPECT_TRUE(p.Ok(&program, &bank1, &bank2));
    EXPECT_EQ(program, 8);
    EXPECT_EQ(bank1, 0);
    EXPECT_EQ(bank2, 127);
}

TEST_F(DrennicDisplay, InsertAndNoteInformationEditTheSong) {
    qk::ScopedCodePage page(qk::LanguageId(UiLanguage::SimplifiedChinese));
    qk::ResourceScope scope(kDrennicResources);
    // The start tick of measure index 1, which is one measure's length in ticks.
    const int32_t bar = song_.GetMeasures()->GetMeasureStartTick(1);
    CNoteData* first = song_.GetNoteList(1)->FindNoteFrom(0);
    ASSERT_NE(first, nullptr);
    {
        // Insert on track 1 at measure index 0; the count of 2 is set in the spin control before
        // OK.
        CInsertDeletePresenter p(song_, CInsertDeletePresenter::Mode::kInsert, 0, 1);
        CInsertDeleteDlg dlg(nullptr, p);
        EXPECT_EQ(RunModal(dlg, [&] {
                      dlg.Get<wxSpinCtrl>(CInsertDeletePresenter::kCount)->SetValue(2);
                      Click(dlg, qk::IDOK);
                  }),
                  qk::IDOK);
    }
    // Only the chosen track moved: its first note went from 0 to two measures later, while track 2
    // still starts at 0.
    EXPECT_EQ(song_.GetNoteList(1)->FindNoteFrom(0)->GetTick(), 2 * bar);
    EXPECT_EQ(song_.GetNoteList(2)->FindNoteFrom(0)->GetTick(), 0);
    {
        CNoteData* note = song_.GetNoteList(1)->FindNoteFrom(0);
        CNoteInfoPresenter p(song_, *note, 1);
        CNoteInfoDlg dlg(nullptr, p);
        EXPECT_EQ(RunModal(dlg, [&] {
                      // Picks the note G, key 67, and moves it into measure 1, the first measure,
                      // so it starts at tick 0.
                      dlg.SetChoice({4, 3, 2});  // 5 in the middle octave: G
                      Type(dlg, CNoteInfoPresenter::kMeasure, "1");
                      Type(dlg, CNoteInfoPresenter::kVelocity, "64");
                      Click(dlg, qk::IDOK);
                  }),
                  qk::IDOK);
        // The dialog builds a new note instead of changing the old one; the checks read it from
        // the presenter.
        ASSERT_NE(p.Replacement(), nullptr);
        EXPECT_EQ(p.Replacement()->GetTick(), 0);
        EXPECT_EQ(song_.NoteToMidiKey(*p.Replacement()), 67);
        EXPECT_EQ(p.Replacement()->velocity, 64);
    }
    {
        // Patch names: a click on a bank cell opens its editor; the next click
        // stores the text in the cell.
        CPatchNamesPresenter p(CDrennicApp::Get().Patches());
        CPatchNamesDlg dlg(nullptr, p);
        dlg.Show();
        Settle();
        // Row 1, column 2, a bank cell: the editor opens on the cell's current text.
        dlg.ClickCell(1, 2);
        ASSERT_TRUE(dlg.Editor()->IsShown());
        EXPECT_EQ(dlg.Editor()->GetValue().utf8_string(), "0,0");
        dlg.Editor()->SetValue("1,2");
        // A click on another cell closes the editor and stores its text in the cell it was opened
        // on.
        dlg.ClickCell(3, 0);
        EXPECT_FALSE(dlg.Editor()->IsShown());
        EXPECT_EQ(dlg.Get<wxListCtrl>(CPatchNamesPresenter::kList)->GetItemText(1, 2).utf8_string(), "1,2");
        dlg.ClickCell(2, 0);  // the name column is not edited
        EXPECT_FALSE(dlg.Editor()->IsShown());
        dlg.Hide();
    }
}

TEST_F(DrennicDisplay, MessagesMatchTheirStringTables) {
    // Every message id must have text in each of the three languages, and its English text must
    // equal the one written with the id.
    for (const qk::MessageId* id : msg::kAll) {
        SCOPED_TRACE(id->id);
        const qk::ResourceModule& module = qk::GetResourceModule(kDrennicResources);
        for (UiLanguage language : {UiLanguage::English, UiLanguage::SimplifiedChinese, UiLanguage::TraditionalChinese})
            EXPECT_NE(module.FindString(id->id, language), nullptr);
        // ASSERT before reading, so a missing English string stops this id instead of
        // dereferencing null.
        ASSERT_NE(module.FindString(id->id, UiLanguage::English), nullptr);
        EXPECT_EQ(*module.FindString(id->id, UiLanguage::English), id->english);
    }
    qk::ScopedCodePage page(qk::LanguageId(UiLanguage::SimplifiedChinese));
    // The range message with 1 and 4 inserted, in the Chinese table's word order.
    EXPECT_EQ(qk::MessageText(qk::Message(msg::kRange, {"1", "4"})), "请输入 1 到 4 之间的整数。");
}

TEST_F(DrennicDisplay, KeyAndTimeFollowTheMeasureTyped) {
    qk::ScopedCodePage page(qk::LanguageId(UiLanguage::English));
    qk::ResourceScope scope(kDrennicResources);
    // From measure index 4, the fifth measure, the song changes to 6/8 with key -2; measures
    // before it keep 3/4 and key 0.
    song_.GetMeasures()->SetMeasureInfo(4, -2, 6, 8, 6);  // 6/8 in B flat from measure 5
    CKeyTimePresenter p(song_, 0);
    CKeyTimeDlg dlg(nullptr, p);
    EXPECT_TRUE(dlg.Control(CKeyTimePresenter::kActBeats)->IsEnabled());
    // The text changes as typing changes it: the fields follow.
    dlg.Get<wxTextCtrl>(CKeyTimePresenter::kMeasure)->SetValue("6");
    EXPECT_EQ(dlg.Text(CKeyTimePresenter::kBeats), "6");
    EXPECT_EQ(dlg.Selection(CKeyTimePresenter::kUnit), 2);
    // Measure 6 lies after the change, so the fields show 6 beats, unit 2 for eighths and key
    // choice 9 for key -2.
    EXPECT_EQ(dlg.Selection(CKeyTimePresenter::kKey), 9);
    EXPECT_FALSE(dlg.Control(CKeyTimePresenter::kActBeats)->IsEnabled());
    const std::string last = std::to_string(song_.GetMeasures()->GetMeasureCount());
    // The last measure, checked to enable the control that the sixth measure left disabled.
    dlg.Get<wxTextCtrl>(CKeyTimePresenter::kMeasure)->SetValue(last);
    EXPECT_TRUE(dlg.Control(CKeyTimePresenter::kActBeats)->IsEnabled());
    EXPECT_EQ(RunModal(dlg, [&] {
                  dlg.Get<wxTextCtrl>(CKeyTimePresenter::kMeasure)->SetValue("6");
                  dlg.Get<wxChoice>(CKeyTimePresenter::kKey)->SetSelection(8);  // F
                  Click(dlg, qk::IDOK);
              }),
              qk::IDOK);
    // The key changes only from the typed measure on: index 5 becomes -1 for F, while index 4
    // keeps -2.
    EXPECT_EQ(song_.GetMeasures()->GetKeySignature(5), -1);
    EXPECT_EQ(song_.GetMeasures()->GetKeySignature(4), -2);
    EXPECT_EQ(song_.GetMeasures()->GetBeatsPerMeasure(5), 6);
}
