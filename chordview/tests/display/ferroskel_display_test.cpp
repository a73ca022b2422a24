// The chord and style module as the program binds it: the built module loaded
// with dlopen, its frame point (kind 1) making the grid's frame on a song, the
// zoom commands within their bounds, the display mode set through the frame
// point and by the chord-mode message, and the calls that have nothing to
// act on.
#include <filesystem>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <wx/docview.h>

#include "model/measure.h"
#include "model/midifile.h"
#include "notation-engine/measurewindow.h"
#include "platform/ui/commandids.h"
#include "platform/ui/qkmessage.h"
#include "platform/ui/testsupport/wxdisplaytest.h"
#include "viewframe/core/moduleloader.h"
#include "viewframe/tests/display/bindmodule.h"
#include "viewframe/tests/docfakes.h"
#include "viewframe/wx/qkchildwnd.h"
#include "viewframe/wx/qkdoc.h"
#include "viewframe/wx/qkframe.h"
#include "viewframe/wx/qkhost.h"
#include "viewframe/wx/rulerbar.h"

namespace fs = std::filesystem;
using namespace qk::testsupport;

namespace {

constexpr const char* kScope = "Ferroskel";

class FerroskelModule : public qk::test::ViewModuleTest {
protected:
    static void SetUpTestSuite() { BindSuite("chordview_display_tests", "Ferroskel.dle"); }
    // The grid's frame on a new song.
    CQkChildWnd* OpenGrid(CQkDocument* doc) {
        CQkChildWnd* frame = point_->OpenView(doc, true, 0);
        SettleEvents(10);
        return frame;
    }
    // The grid's window: the frame's child beside the ruler.
    static wxWindow* GridOf(wxWindow* frame) {
        wxWindow* grid = nullptr;
        for (wxWindow* child : frame->GetChildren())
            if (child != RulerOf(frame)) grid = child;
        return grid;
    }
    static void Command(wxWindow* frame, int id) {
        wxCommandEvent e(wxEVT_MENU, qk::CommandToWx(kScope, id));
        e.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(e);
    }
    // Whether a command of the module is checked (and enabled) in the frame.
    static std::pair<bool, bool> State(wxWindow* frame, int id) {
        wxUpdateUIEvent e(qk::CommandToWx(kScope, id));
        e.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(e);
        return {e.GetChecked(), e.GetEnabled()};
    }
};

}  // namespace

TEST_F(FerroskelModule, TheFramePointIsTheChordAndStyleKind) {
    EXPECT_EQ(point_->GetFrameFlag(), 1);
    EXPECT_EQ(point_->GetFrameCount(), 1);
    EXPECT_TRUE(point_->IsFrameEnabled());
    EXPECT_FALSE(point_->CreateToolBar(0, 1));
    EXPECT_EQ(point_->OpenView(nullptr, true, 3), nullptr);
    CQkDocument* doc = NewSong();
    CQkChildWnd* frame = OpenGrid(doc);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->GetView(), nullptr);
    EXPECT_EQ(wxString(frame->GetView()->GetClassInfo()->GetClassName()), "CNChordView");
    EXPECT_NE(RulerOf(frame), nullptr);
}

TEST_F(FerroskelModule, ZoomStaysWithinFourAndTwentyFour) {
    CQkChildWnd* frame = OpenGrid(NewSong());
    ASSERT_NE(frame, nullptr);
    CMidiRulerBar* ruler = RulerOf(frame);
    ASSERT_NE(ruler, nullptr);
    CMeasureWindow* mw = ruler->GetMeasureWindow();
    ASSERT_NE(mw, nullptr);
    const int start = mw->GetZoom();
    Command(frame, 33225);
    EXPECT_EQ(mw->GetZoom(), start + 1);
    for (int i = 0; i < 30; ++i) Command(frame, 33225);
    EXPECT_EQ(mw->GetZoom(), 24);
    EXPECT_FALSE(State(frame, 33225).second);
    EXPECT_TRUE(State(frame, 33226).second);
    for (int i = 0; i < 30; ++i) Command(frame, 33226);
    EXPECT_EQ(mw->GetZoom(), 4);
    EXPECT_FALSE(State(frame, 33226).second);
    // Snap and the melody choices do nothing in the grid.
    EXPECT_FALSE(State(frame, 33020).second);
}

TEST_F(FerroskelModule, TheHorizontalScrollBarMovesTheFirstMeasureWithinTheSong) {
    CQkDocument* doc = NewSong();
    CQkChildWnd* frame = OpenGrid(doc);
    ASSERT_NE(frame, nullptr);
    CMidiRulerBar* ruler = RulerOf(frame);
    ASSERT_NE(ruler, nullptr);
    wxWindow* grid = GridOf(frame);
    ASSERT_NE(grid, nullptr);
    CMeasureWindow* mw = ruler->GetMeasureWindow();
    auto scroll = [&](wxEventType type, int position = 0) {
        wxScrollWinEvent e(type, position, wxHORIZONTAL);
        e.SetEventObject(grid);
        grid->GetEventHandler()->ProcessEvent(e);
    };
    const int measures = static_cast<int>(doc->GetMidiFile()->GetMeasures()->GetMeasureCount());
    ASSERT_GT(measures, 2);
    scroll(wxEVT_SCROLLWIN_LINEUP);
    EXPECT_EQ(mw->GetFirstVisibleMeasure(), 0);
    scroll(wxEVT_SCROLLWIN_LINEDOWN);
    scroll(wxEVT_SCROLLWIN_PAGEDOWN);
    EXPECT_EQ(mw->GetFirstVisibleMeasure(), 2);
    EXPECT_EQ(grid->GetScrollPos(wxHORIZONTAL), 2);
    scroll(wxEVT_SCROLLWIN_THUMBTRACK, measures + 8);
    EXPECT_EQ(mw->GetFirstVisibleMeasure(), measures - 1);
    EXPECT_EQ(grid->GetScrollRange(wxHORIZONTAL), measures + 11);
}

TEST_F(FerroskelModule, TheDisplayModeComesFromTheFramePointAndTheModeButton) {
    CQkDocument* doc = NewSong();
    CQkChildWnd* frame = OpenGrid(doc);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(State(frame, 34100).first);  // a new grid shows the part switches
    // The main program opens a part's level curve through the frame point.
    point_->SetChordFlag(doc, 2, 3, 0);
    EXPECT_TRUE(State(frame, 34104).first);
    EXPECT_FALSE(State(frame, 34100).first);
    // The chord-mode button's message: modes 1 and 2 go back to 0, 0 goes to 1.
    qk::PostToWindow(frame->GetView(), qk::WM_TOGGLE_CHORD_MODE);
    SettleEvents(10);
    EXPECT_TRUE(State(frame, 34100).first);
    qk::PostToWindow(frame->GetView(), qk::WM_TOGGLE_CHORD_MODE);
    SettleEvents(10);
    EXPECT_TRUE(State(frame, 34110).first);
    // A song without a grid, and no song at all: nothing happens.
    CQkDocument* other = NewSong();
    point_->SetChordFlag(other, 2, 5, 0);
    point_->SetChordFlag(nullptr, 2, 5, 0);
    EXPECT_TRUE(State(frame, 34110).first);
}

// The wheel moves the measures (the rows fit the frame); the ruler's play
// mark goes with them, off the ruler while the song's start is scrolled away;
// an edit of the song leaves the measures where the user put them (only the
// play position moves them).
TEST_F(FerroskelModule, TheWheelMovesTheMeasuresAndAnEditLeavesThem) {
    CQkDocument* doc = NewSong();
    doc->GetMidiFile()->GetMeasures()->SetMeasureCount(16);
    CQkChildWnd* frame = OpenGrid(doc);
    ASSERT_NE(frame, nullptr);
    CMidiRulerBar* ruler = RulerOf(frame);
    ASSERT_NE(ruler, nullptr);
    wxWindow* grid = GridOf(frame);
    ASSERT_NE(grid, nullptr);
    CMeasureWindow* mw = ruler->GetMeasureWindow();
    ruler->MarkPlayPosition(0, 0, 0);
    const int markAtStart = ruler->GetPlayMark();
    ASSERT_GE(markAtStart, 0);
    auto wheel = [&](int notches, bool shift) { Wheel(grid, notches, shift); };
    wheel(5, false);
    EXPECT_EQ(mw->GetFirstVisibleMeasure(), 5);
    EXPECT_EQ(grid->GetScrollPos(wxHORIZONTAL), 5);
    EXPECT_EQ(ruler->GetPlayMark(), -1) << "the play mark stayed while the measures moved";
    // A chord written somewhere: the measures stay.
    doc->UpdateAllViewsHint(qk::DocChangeHint::Range(qk::DocChangeHint::Kind::kChords, qk::DocChangeHint::kAllTracks,
                                                     5 * 1920, 5 * 1920));
    SettleEvents(5);
    EXPECT_EQ(mw->GetFirstVisibleMeasure(), 5) << "an edit took the grid back to the play position";
    // The play position moves them: a locate to measure 12 shows it.
    doc->UpdateAllViewsHint(doc->Data().Locate(12, 0, 0));
    SettleEvents(5);
    EXPECT_LE(mw->GetFirstVisibleMeasure(), 12);
    EXPECT_GT(mw->GetFirstVisibleMeasure() + mw->GetVisibleCount(), 12);
    doc->UpdateAllViewsHint(doc->Data().Locate(0, 0, 0));
    SettleEvents(5);
    EXPECT_EQ(mw->GetFirstVisibleMeasure(), 0);
    EXPECT_EQ(ruler->GetPlayMark(), markAtStart);
    // Shift and the wheel move the measures too; back up, the mark is back.
    wheel(3, true);
    EXPECT_EQ(mw->GetFirstVisibleMeasure(), 3);
    EXPECT_EQ(ruler->GetPlayMark(), -1);
    wheel(-3, false);
    EXPECT_EQ(mw->GetFirstVisibleMeasure(), 0);
    EXPECT_EQ(ruler->GetPlayMark(), markAtStart);
}
