// The chord pickers in the main frame: the chord-edit message opens them at a
// point with the message's root and type; keys, the mouse over a root and a
// type chosen in the list write the chord at the message's tick as one undo
// step; Escape and a press outside write nothing; near a corner both stay on
// the monitor.
#include <gtest/gtest.h>

#include <wx/display.h>
#include <wx/listbox.h>

#include "app/chordpickers.h"
#include "app/mainframe.h"
#include "app/quintalarkdoc.h"
#include "model/chords.h"
#include "model/midifile.h"
#include "platform/ui/qkmessage.h"
#include "platform/ui/resources.h"
#include "platform/ui/testsupport/wxdisplaytest.h"
#include "viewframe/tests/docfakes.h"
// Last: it brings the X headers, which define short macro names.
#include "app/tests/display/mainframefixture.h"

namespace {

class ChordPickers : public MainFrameTest {
protected:
    void SetUp() override {
        MainFrameTest::SetUp();
        if (IsSkipped())
            return;
        MakeFrame();
        auto* t = new wxDocTemplate(manager_, "Song", "*.qkn", "", "qkn", "Quintalark.Document", "Song",
                                    wxCLASSINFO(CQuintalarkDoc), wxCLASSINFO(wxView));
        doc_ = new CQuintalarkDoc;
        doc_->SetDocumentTemplate(t);
        manager_->AddDocument(doc_);
        ASSERT_TRUE(doc_->OnNewDocument());
        menu_ = frame_->GetRootMenu();
        ASSERT_NE(menu_, nullptr);
        qk::testsupport::SettleEvents(10);
    }
    void TearDown() override {
        if (doc_)
            doc_->Modify(false);  // the manager closes it without asking
        MainFrameTest::TearDown();
    }
    // Root and type of the chord at a tick.
    std::pair<int, int> ChordAt(int32_t tick) const {
        const auto values = doc_->GetMidiFile()->GetChordArray()->GetValuesAt(tick);
        return {values[ChordValue::kRoot], values[ChordValue::kChordType]};
    }
    void Press(int key) {
        wxKeyEvent e(wxEVT_CHAR_HOOK);
        e.m_keyCode = key;
        menu_->OnKey(e);
        qk::testsupport::SettleEvents(2);
    }
    void Undo() {
        wxCommandEvent undo(wxEVT_MENU, wxID_UNDO);
        doc_->ProcessEvent(undo);
    }
    CQuintalarkDoc* doc_ = nullptr;
    CRootMenu* menu_ = nullptr;
};

TEST_F(ChordPickers, TheMessageOpensBothWithItsRootAndTypeAndKeysChooseOneUndoStep) {
    const std::pair<int, int> before = ChordAt(480);
    EXPECT_FALSE(menu_->IsOpen());
    frame_->HandleMessage(qk::WM_EDIT_CHORD, 19 | (5u << 16), 480, {});
    qk::testsupport::SettleEvents(5);
    ASSERT_TRUE(menu_->IsShown());
    ASSERT_TRUE(menu_->GetCodeSelect()->IsShown());
    EXPECT_EQ(menu_->Choice().Row(), 5) << "bE";
    EXPECT_EQ(menu_->GetCodeSelect()->GetList()->GetSelection(), 5);
    EXPECT_EQ(menu_->GetCodeSelect()->GetList()->GetCount(), 32u);
    EXPECT_EQ(ChordAt(480), before) << "opening writes nothing";

    Press(WXK_DOWN);     // E
    Press(WXK_RIGHT);    // to the types
    Press(WXK_DOWN);     // type 6
    EXPECT_EQ(menu_->GetCodeSelect()->GetList()->GetSelection(), 6);
    Press(WXK_RETURN);
    EXPECT_FALSE(menu_->IsOpen());
    EXPECT_EQ(ChordAt(480), std::make_pair(4, 6));
    EXPECT_EQ(ChordAt(479), before) << "only at the posted tick";
    EXPECT_TRUE(doc_->IsModified());

    Undo();
    EXPECT_EQ(ChordAt(480), before) << "one undo step takes root and type back";
    EXPECT_FALSE(doc_->Data().GetHistory().CanUndo());
}

// What the views call: the edit opens the pickers once the view's event is
// over, on the edit's chord, and the chord chosen lands at the edit's tick.
TEST_F(ChordPickers, AViewsChordEditOpensThemAfterItsEventAndTheChoiceLandsAtItsTick) {
    const std::pair<int, int> before = ChordAt(720);
    CQkHostFrame* host = CQkHostFrame::Get();
    ASSERT_EQ(host, frame_);
    host->EditChord({720, 19, 5});
    EXPECT_FALSE(menu_->IsOpen()) << "not inside the event that asked";
    qk::testsupport::SettleEvents(5);
    ASSERT_TRUE(menu_->IsShown());
    EXPECT_EQ(menu_->Choice().Row(), 5) << "bE";
    EXPECT_EQ(menu_->Choice().Type(), 5);
    Press(WXK_DOWN);  // E
    Press(WXK_RETURN);
    EXPECT_FALSE(menu_->IsOpen());
    EXPECT_EQ(ChordAt(720), std::make_pair(4, 5));
    EXPECT_EQ(ChordAt(719), before) << "only at the edit's tick";
    EXPECT_EQ(doc_->Data().GetHistory().GetCount(), 1u);
}

TEST_F(ChordPickers, TheMouseOverARootAndAClickOnATypeChoose) {
    frame_->HandleMessage(qk::WM_EDIT_CHORD, 0 | (2u << 16), 960, {});
    qk::testsupport::SettleEvents(5);
    ASSERT_TRUE(menu_->IsOpen());
    // Over the row of "bB".
    wxMouseEvent move(wxEVT_MOTION);
    move.m_x = 8;
    move.m_y = qk::app::kRootRowTop + 15 * menu_->RowHeight() + 1;
    move.SetEventObject(menu_->Rows());
    menu_->Rows()->ProcessWindowEvent(move);
    EXPECT_EQ(menu_->Choice().Row(), 15);
    EXPECT_EQ(menu_->GetCodeSelect()->GetList()->GetSelection(), 2) << "the list shows the remembered type";

    wxListBox* list = menu_->GetCodeSelect()->GetList();
    list->SetSelection(9);
    wxCommandEvent pick(wxEVT_LISTBOX, list->GetId());
    pick.SetEventObject(list);
    pick.SetInt(9);
    list->ProcessWindowEvent(pick);
    EXPECT_FALSE(menu_->IsOpen());
    EXPECT_EQ(ChordAt(960), std::make_pair(26, 9));
}

TEST_F(ChordPickers, EscapeAndAPressOutsideWriteNothing) {
    const std::pair<int, int> before = ChordAt(240);
    frame_->HandleMessage(qk::WM_EDIT_CHORD, 7 | (3u << 16), 240, {});
    qk::testsupport::SettleEvents(5);
    EXPECT_TRUE(menu_->Rows()->HasFocus());
    Press(WXK_DOWN);
    Press(WXK_ESCAPE);
    EXPECT_FALSE(menu_->IsOpen());

    frame_->HandleMessage(qk::WM_EDIT_CHORD, 7 | (3u << 16), 240, {});
    qk::testsupport::SettleEvents(5);
    EXPECT_FALSE(menu_->CancelOnPressOutside(menu_->GetCodeSelect()->GetList())) << "a press in the list stays";
    EXPECT_FALSE(menu_->CancelOnPressOutside(menu_));
    EXPECT_TRUE(menu_->IsOpen());
    EXPECT_TRUE(menu_->CancelOnPressOutside(frame_));
    EXPECT_FALSE(menu_->IsOpen());
    // A choice that would come after the close writes nothing either.
    menu_->ChooseType(4);
    EXPECT_EQ(ChordAt(240), before);
    EXPECT_FALSE(doc_->IsModified());
    EXPECT_FALSE(doc_->Data().GetHistory().CanUndo());
}

TEST_F(ChordPickers, AHostileMessageIsClampedToTheTables) {
    frame_->HandleMessage(qk::WM_EDIT_CHORD, 0xFF | (0x7FFFu << 16), 120, {});
    qk::testsupport::SettleEvents(5);
    EXPECT_EQ(menu_->Choice().Row(), 15);
    EXPECT_EQ(menu_->Choice().Type(), 31);
    Press(WXK_RETURN);
    EXPECT_EQ(ChordAt(120), std::make_pair(26, 31));
}

// Opened at each corner of the first monitor, both pickers lie on it; at the
// right edge the type list opens to the menu's left.
TEST_F(ChordPickers, AtEveryCornerBothStayOnTheMonitor) {
    const wxRect screen = wxDisplay(0u).GetClientArea();
    const wxPoint corners[] = {screen.GetTopLeft(), screen.GetTopRight(), screen.GetBottomLeft(),
                               screen.GetBottomRight()};
    for (const wxPoint& at : corners) {
        SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
        menu_->Open({0, 3, 1}, at);
        qk::testsupport::SettleEvents(5);
        const wxRect menu = menu_->GetScreenRect();
        const wxRect list = menu_->GetCodeSelect()->GetScreenRect();
        EXPECT_TRUE(screen.Contains(menu)) << menu.x << "," << menu.y << " " << menu.width << "x" << menu.height;
        EXPECT_TRUE(screen.Contains(list)) << list.x << "," << list.y << " " << list.width << "x" << list.height;
        EXPECT_EQ(list.y, menu.y);
        EXPECT_GE(menu.height, 17 * menu_->RowHeight()) << "the menu has its size";
        EXPECT_GE(list.width, 100);
        EXPECT_EQ(list.height, 250);
        EXPECT_TRUE(menu_->Rows()->HasFocus()) << "the rows have the keys";
        if (at.x > screen.x + screen.width / 2)
            EXPECT_EQ(list.GetRight() + 1, menu.x) << "the list opens to the left";
        else
            EXPECT_EQ(list.x, menu.GetRight() + 1) << "the list opens to the right";
        menu_->Cancel();
    }
}

}  // namespace
