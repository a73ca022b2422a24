// The main frame on a display, without the program's modules: messages that
// need a song do nothing without one, closing is refused while the song plays,
// links that leave the application folder go nowhere.
#include <array>
#include <memory>

#include <gtest/gtest.h>

#include <wx/aui/framemanager.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include "app/mainframe.h"
#include "app/outbar.h"
#include "app/quintalarkdoc.h"
#include "app/songview.h"
#include "viewframe/wx/qkchildwnd.h"
#include "viewframe/wx/qkframe.h"
#include "platform/codepage.h"
#include "platform/ui/commandids.h"
#include "platform/ui/qkmessage.h"
#include "platform/ui/resources.h"
#include "platform/ui/testsupport/wxdisplaytest.h"
#include "viewframe/tests/docfakes.h"
// Last: it brings the X headers, which define short macro names.
#include "app/tests/display/mainframefixture.h"

namespace {

class MainFrame : public MainFrameTest {
protected:
    void SetUp() override {
        MainFrameTest::SetUp();
        if (!IsSkipped())
            MakeFrame();
    }
};

TEST_F(MainFrame, MessagesThatNeedASongDoNothingWithoutOne) {
    EXPECT_EQ(frame_->GetSongDocument(), nullptr);
    EXPECT_EQ(frame_->HandleMessage(qk::WM_OUTBAR_NOTIFY, 1, 0, {}), -1);
    EXPECT_EQ(frame_->HandleMessage(qk::WM_OPEN_VIEW, 1, 0, {}), -1);
    EXPECT_EQ(frame_->HandleMessage(qk::WM_OPEN_TRACK_VIEW, 1, 1, {}), 0);
    EXPECT_EQ(frame_->HandleMessage(qk::WM_OUTBAR_NOTIFY, 5, 0, {}), 0);
    EXPECT_EQ(frame_->Notebook()->GetPageCount(), 0u);
    // The outlook bar of a program without modules has its first folder, empty.
    EXPECT_EQ(frame_->GetOutBar()->GetFolderCount(), 1);
    EXPECT_EQ(frame_->GetOutBar()->GetItemCount(0), 0);
}

TEST_F(MainFrame, LinksOutsideTheApplicationFolderGoNowhere) {
    frame_->NavigateLink("http://example.com/song.qkn");
    frame_->NavigateLink("../../../../etc/passwd");
    qk::testsupport::SettleEvents(5);
    EXPECT_EQ(manager_->GetDocumentsVector().size(), 0u);
}

TEST_F(MainFrame, ClosingIsRefusedWhileTheSongPlays) {
    auto* t = new wxDocTemplate(manager_, "Song", "*.qkn", "", "qkn", "Quintalark.Document", "Song",
                                wxCLASSINFO(CQuintalarkDoc), wxCLASSINFO(wxView));
    auto* doc = new CQuintalarkDoc;
    doc->SetDocumentTemplate(t);
    manager_->AddDocument(doc);
    ASSERT_TRUE(doc->OnNewDocument());
    EXPECT_EQ(frame_->GetSongDocument(), doc);
    doc->SetBusy(true);
    EXPECT_FALSE(frame_->Close());
    qk::testsupport::SettleEvents(5);
    EXPECT_FALSE(frame_->IsBeingDeleted());
    EXPECT_TRUE(frame_->IsShown());
    const wxImage shot = qk::testsupport::Screenshot(*frame_);
    shot.SaveFile(QK_TEST_OUTPUT "/mainframe_busy.png", wxBITMAP_TYPE_PNG);
    doc->SetBusy(false);
    EXPECT_TRUE(frame_->Close());
    qk::testsupport::SettleEvents(5);
    frame_ = nullptr;  // closing destroyed it
}

TEST_F(MainFrame, CommandPromptsComeFromTheResources) {
    EXPECT_EQ(frame_->CommandPrompt(qk::CommandToWx(33344)), "Play");
    EXPECT_EQ(frame_->CommandPrompt(qk::CommandToWx(33348)), "End");
    EXPECT_TRUE(frame_->CommandPrompt(wxID_HIGHEST + 999).empty());
}

// The status bar's indicators of the lock keys, in each interface language:
// a field holds its key's text while the key is on, nothing while it is off.
TEST_F(MainFrame, LockKeyIndicatorsShowWhileTheirKeyIsOn) {
    struct Language {
        uint16_t id;
        const char* texts[3];  // CAP, NUM, SCRL
    };
    const Language languages[] = {
        {qk::CodePage::kEnglish, {"CAP", "NUM", "SCRL"}},
        {qk::CodePage::kSimplifiedChinese, {"大写", "数字", "滚动"}},
        {qk::CodePage::kTraditionalChinese, {"大寫", "數字", "捲動"}},
    };
    // (Shared with the frame, whose timer may read it until the frame is gone.)
    auto keys = std::make_shared<std::array<bool, 3>>();
    frame_->SetLockKeySource([keys] { return *keys; });
    wxStatusBar* bar = frame_->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetFieldsCount(), 4);
    const std::array<bool, 3> states[] = {{true, false, false}, {false, true, false}, {false, false, true},
                                          {true, true, true},   {false, false, false}};
    for (const Language& language : languages) {
        qk::ScopedCodePage page(language.id);
        for (const auto& state : states) {
            *keys = state;
            frame_->UpdateKeyIndicators();
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(bar->GetStatusText(i + 1).utf8_string(), state[static_cast<size_t>(i)] ? language.texts[i] : "")
                    << language.id << " field " << i + 1;
        }
    }
    // The message field is not theirs.
    frame_->SetStatusText("Playing", 0);
    *keys = {true, true, true};
    frame_->UpdateKeyIndicators();
    EXPECT_EQ(bar->GetStatusText(0), "Playing");
}

// View > Toolbar of the main menu, in each interface language, shows and
// hides the program's toolbar.
TEST_F(MainFrame, TheViewMenusToolbarEntryShowsAndHidesTheToolbar) {
    struct Language {
        uint16_t id;
        const char* view;
        const char* toolbar;
    };
    const Language languages[] = {
        {qk::CodePage::kSimplifiedChinese, "视图(&V)", "工具栏(&T)"},
        {qk::CodePage::kTraditionalChinese, "檢視(&V)", "工具列(&T)"},
        {qk::CodePage::kEnglish, "&View", "&Toolbar"},
    };
    for (const Language& language : languages) {
        SCOPED_TRACE(language.id);
        qk::ScopedCodePage page(language.id);
        // The menu takes its texts as the frame is made.
        frame_->Destroy();
        qk::testsupport::SettleEvents(3);
        MakeFrame();
        wxMenuBar* menu = frame_->GetMenuBar();
        ASSERT_NE(menu, nullptr);
        wxMenu* owner = nullptr;
        wxMenuItem* item = menu->FindItem(qk::CommandToWx(59392), &owner);
        ASSERT_NE(item, nullptr) << "no Toolbar entry";
        EXPECT_EQ(item->GetItemLabel().utf8_string(), language.toolbar);
        ASSERT_NE(owner, nullptr);
        wxString title;
        for (size_t m = 0; m < menu->GetMenuCount(); ++m)
            if (menu->GetMenu(m) == owner)
                title = menu->GetMenuLabel(m);
        EXPECT_EQ(title.utf8_string(), language.view);
    }
    wxAuiPaneInfo& pane = frame_->Aui().GetPane("maintoolbar");
    ASSERT_TRUE(pane.IsOk());
    ASSERT_TRUE(pane.IsShown());
    for (bool shown : {false, true}) {
        wxCommandEvent command(wxEVT_MENU, qk::CommandToWx(59392));
        frame_->ProcessWindowEvent(command);
        qk::testsupport::SettleEvents(3);
        EXPECT_EQ(pane.IsShown(), shown);
        EXPECT_EQ(pane.window->IsShown(), shown);
        wxUpdateUIEvent update(qk::CommandToWx(59392));
        update.SetEventObject(frame_);
        frame_->ProcessWindowEvent(update);
        EXPECT_EQ(update.GetChecked(), shown);
    }
}

TEST_F(MainFrame, PositionDisplayFollowsTheDocument) {
    frame_->ShowPosition(PlayCurrentInfo{0, 11, 3, 95, 120}, true);
    EXPECT_EQ(frame_->GetPositionText(), "012:04:095");
}

// Closing the song's last view leaves the song open (nothing asked, nothing
// lost): the main frame holds it, a new view of it ends the hold, and closing
// the song later still ends it.
TEST_F(MainFrame, TheSongStaysOpenWhenItsLastViewCloses) {
    std::unique_ptr<CQkFrame> point = MakeSongOverviewPoint();
    CQuintalarkDoc* doc = NewSongDocument(*point);
    ASSERT_NE(doc, nullptr);
    doc->GetDocInfo().title = "Kept";
    doc->Modify(true);
    ASSERT_NE(point->OpenView(doc, true, 0), nullptr);
    qk::testsupport::SettleEvents(5);
    ASSERT_EQ(frame_->Notebook()->GetPageCount(), 1u);

    frame_->CloseActiveChild();
    qk::testsupport::SettleEvents(5);
    EXPECT_EQ(frame_->Notebook()->GetPageCount(), 0u);
    ASSERT_EQ(frame_->GetSongDocument(), doc);
    EXPECT_TRUE(CQkHostFrame::IsHeld(doc));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetDocInfo().title, "Kept");
    EXPECT_EQ(manager_->GetCurrentDocument(), doc);  // Save and Save As still reach it
    qk::testsupport::Screenshot(*frame_).SaveFile(QK_TEST_OUTPUT "/mainframe_no_views.png", wxBITMAP_TYPE_PNG);

    // A new view of the same song ends the hold.
    CQkChildWnd* again = point->OpenView(doc, true, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetDocument(), doc);
    EXPECT_FALSE(CQkHostFrame::IsHeld(doc));
    EXPECT_EQ(doc->GetViewsVector().size(), 1u);
    EXPECT_EQ(frame_->Notebook()->GetPageCount(), 1u);

    // Held again, then closed: the song ends with its hold.
    frame_->CloseActiveChild();
    qk::testsupport::SettleEvents(5);
    ASSERT_TRUE(CQkHostFrame::IsHeld(doc));
    doc->Modify(false);
    EXPECT_TRUE(manager_->CloseDocument(doc));
    EXPECT_EQ(frame_->GetSongDocument(), nullptr);
    EXPECT_TRUE(manager_->GetDocumentsVector().empty());
}

}  // namespace
