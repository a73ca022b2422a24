// The main frame on a display, without the program's modules: messages that
// need a song do nothing without one, closing is refused while the song plays,
// links that leave the application folder go nowhere.
#include <gtest/gtest.h>

#include "app/mainframe.h"
#include "app/outbar.h"
#include "app/quintalarkdoc.h"
#include "app/songview.h"
#include "viewframe/wx/qkchildwnd.h"
#include "viewframe/wx/qkframe.h"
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

TEST_F(MainFrame, PositionDisplayFollowsTheDocument) {
    frame_->ShowPosition(PlayCurrentInfo{0, 11, 3, 95, 120}, true);
    EXPECT_EQ(frame_->GetPositionText(), "012:04:095");
}

// Closing the song's last view leaves the song open (nothing asked, nothing
// lost): the main frame holds it, a new view of it ends the hold, and closing
// the song later still ends it.
TEST_F(MainFrame, TheSongStaysOpenWhenItsLastViewCloses) {
    std::unique_ptr<CQkFrame> point = MakeSongOverviewPoint();
    wxDocTemplate* t = point->AddDocTemplate(wxCLASSINFO(CQuintalarkDoc));
    ASSERT_NE(t, nullptr);
    auto* doc = new CQuintalarkDoc;
    doc->SetDocumentTemplate(t);
    manager_->AddDocument(doc);
    ASSERT_TRUE(doc->OnNewDocument());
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
