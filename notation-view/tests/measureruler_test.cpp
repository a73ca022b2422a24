// The measure ruler: selection, paste point, play position and autoscroll.
#include "notation-view/core/measureruler.h"

#include "model/measure.h"
#include "notation-engine/measurewindow.h"
#include "notation-view/tests/framefixture.h"

namespace qk::gallidor {
namespace {

class Ruler : public test::FrameFixture {
protected:
    Ruler() : ruler(view, doc, [this](const DocChangeHint& h) { hints.push_back(h); }) { ruler.SetSize(1200, 24); }
    CMeasureWindow& Window() { return view.GetMeasureWindow(); }
    MeasureRulerLogic ruler;
    std::vector<DocChangeHint> hints;
};

// A press snaps down to the grid unit (the selection's and the paste point's
// tick) and moves the play position to the beat there, in either notation.
TEST_F(Ruler, APressSnapsDownAndMovesThePlayPositionToTheBeat) {
    struct Case {
        CNumberedViewLogic::Notation notation;
        int32_t at;        // a little right of this 16th (ticks per unit 30)
        int32_t snapped;   // the press tick
        int32_t position;  // the play position: its beat
    };
    const Case cases[] = {
        {CNumberedViewLogic::Notation::kNumbered, 480 + 30, 510, 480},
        {CNumberedViewLogic::Notation::kStaff, 480 + 30, 510, 480},
        {CNumberedViewLogic::Notation::kStaff, 960 + 120 + 90, 1170, 1080},
        {CNumberedViewLogic::Notation::kNumbered, 240, 240, 240},
    };
    for (const Case& c : cases) {
        view.SetNotation(c.notation);
        Paint();
        hints.clear();
        const int x = X(c.at) + Window().GetPixelsPerUnit() / 2;
        ASSERT_TRUE(ruler.OnLeftDown(x));
        EXPECT_EQ(ruler.GetPressTick(), c.snapped);
        EXPECT_EQ(doc.GetPosition().tick, c.position);
        EXPECT_EQ(doc.GetPosition().tickInBeat, 0);
        ASSERT_EQ(hints.size(), 1u);
        EXPECT_EQ(hints[0].kind, DocChangeHint::Kind::kPlayPosition);
        EXPECT_EQ(hints[0].newTick, c.position);
        ruler.OnLeftUp(x);
        EXPECT_EQ(Window().GetPastePoint(), c.snapped);
    }
    // Left of the first measure: its start.
    ASSERT_TRUE(ruler.OnLeftDown(2));
    EXPECT_EQ(ruler.GetPressTick(), 0);
    EXPECT_EQ(doc.GetPosition().tick, 0);
}

// The mouse over the notes is marked on the ruler: one inverted column right
// of it; none once the mouse has left.
TEST_F(Ruler, TheMouseOverTheNotesIsMarked) {
    const auto columns = [&] {
        rec.Clear();
        ruler.Paint(rec, Rgb(212, 208, 200));
        std::vector<int> out;
        for (const RecordedOp* op : rec.OpsOf(OpKind::InvertRect))
            if (op->rect.right - op->rect.left == 1) out.push_back(op->rect.left);
        return out;
    };
    const int play = X(0);
    EXPECT_EQ(columns(), (std::vector<int>{play}));
    view.OnMouseMove(X(600), 200);
    ruler.SetMouseMarker(view.GetMouseX());
    EXPECT_EQ(columns(), (std::vector<int>{play, X(600) + 1}));
    view.OnMouseLeave();
    ruler.SetMouseMarker(view.GetMouseX());
    EXPECT_EQ(columns(), (std::vector<int>{play}));
}

TEST_F(Ruler, AClickReleaseClearsTheSelectionButSetsThePastePoint) {
    Window().SetSelection(0, 480);
    ASSERT_TRUE(ruler.OnLeftDown(X(240)));
    ruler.OnLeftUp(X(240));
    EXPECT_FALSE(Window().HasSelection());
    EXPECT_EQ(Window().GetPastePoint(), 240);
}

TEST_F(Ruler, ADragSelectsInTickOrderEitherWay) {
    for (auto [from, to] : {std::pair{120, 600}, std::pair{600, 120}}) {
        ASSERT_TRUE(ruler.OnLeftDown(X(from)));
        ruler.OnMouseMove(X(to));
        EXPECT_EQ(ruler.GetDragTick(), to);
        ruler.OnLeftUp(X(to));
        EXPECT_EQ(Window().GetSelectionStart(), std::min(from, to));
        EXPECT_EQ(Window().GetSelectionEnd(), std::max(from, to));
        EXPECT_EQ(Window().GetPastePoint(), from);
    }
    // The band is drawn inverted while dragging, the selection after.
    rec.Clear();
    ruler.Paint(rec, Rgb(212, 208, 200));
    const auto inverts = rec.OpsOf(OpKind::InvertRect);
    ASSERT_FALSE(inverts.empty());
    EXPECT_EQ(inverts[0]->rect.left, X(120));
    EXPECT_EQ(inverts[0]->rect.right, X(600));
}

TEST_F(Ruler, AutoscrollStaysWithinTheSong) {
    Song().GetMeasures()->SetMeasureCount(12);
    view.SetFirstMeasure(0);
    const int visible = Window().GetVisibleCount();
    ASSERT_GT(visible, 1);
    ASSERT_TRUE(ruler.OnLeftDown(X(240)));
    // Near the left edge at the first measure: nothing to scroll.
    EXPECT_FALSE(ruler.OnTimer(3));
    EXPECT_EQ(view.GetFirstMeasure(), 0);
    // Near the right edge: one measure a tick, up to the last that fills the view.
    int steps = 0;
    while (ruler.OnTimer(1200 - 3) && steps < 50) ++steps;
    EXPECT_EQ(view.GetFirstMeasure(), 12 - visible + 1);
    EXPECT_EQ(steps, 12 - visible + 1);
    EXPECT_LE(ruler.GetDragTick(), 12 * 480);
    // Back left: one measure, the selection's end at the first shown measure.
    EXPECT_TRUE(ruler.OnTimer(-20));
    EXPECT_EQ(view.GetFirstMeasure(), 12 - visible);
    EXPECT_EQ(ruler.GetDragTick(), (12 - visible) * 480);
    // Inside the ruler: no scrolling.
    EXPECT_FALSE(ruler.OnTimer(600));
    ruler.OnLeftUp(600);
    EXPECT_FALSE(ruler.OnTimer(1200 - 3));  // not after the release
}

TEST_F(Ruler, PaintsNumbersBarLinesAndThePlayMarker) {
    rec.Clear();
    ruler.Paint(rec, Rgb(212, 208, 200));
    bool one = false, two = false;
    for (const RecordedOp* op : rec.Texts()) {
        if (op->text == "1" && op->color == MeasureRulerLogic::kNumberColor) one = true;
        if (op->text == "2" && op->color == MeasureRulerLogic::kNumberColor) two = true;
    }
    EXPECT_TRUE(one && two);
    // The play position (tick 0) is one inverted column.
    const auto inverts = rec.OpsOf(OpKind::InvertRect);
    ASSERT_EQ(inverts.size(), 1u);
    EXPECT_EQ(inverts[0]->rect.right - inverts[0]->rect.left, 1);
    EXPECT_EQ(inverts[0]->rect.left, X(0));
}

// A second pane of the frame: the ruler selects in the pane it is given,
// and a press under way does not carry over to it.
TEST_F(Ruler, FollowsTheViewItIsGiven) {
    qk::test::CommitSite lowerSite(Commit());
    CNumberedViewLogic lower(doc, &lowerSite);
    lower.SetTrack(2);
    lower.SetClientSize(1200, 400);
    lower.SetFirstMeasure(1);
    Paint();
    ASSERT_TRUE(ruler.OnLeftDown(X(120)));
    ruler.SetView(lower);
    EXPECT_FALSE(ruler.IsSelecting());
    EXPECT_EQ(&ruler.GetView(), &lower);
    // The lower pane starts at measure 2: its own layout places the ticks.
    const int x0 = lower.GetMeasureWindow().TickToX(600), x1 = lower.GetMeasureWindow().TickToX(840);
    ASSERT_NE(x0, X(600));
    ASSERT_TRUE(ruler.OnLeftDown(x0));
    ruler.OnMouseMove(x1);
    ruler.OnLeftUp(x1);
    EXPECT_EQ(lower.GetMeasureWindow().GetSelectionStart(), 600);
    EXPECT_EQ(lower.GetMeasureWindow().GetSelectionEnd(), 840);
    EXPECT_EQ(lower.GetMeasureWindow().GetPastePoint(), 600);
    EXPECT_FALSE(Window().HasSelection()) << "the upper pane took the lower pane's selection";
}

}  // namespace
}  // namespace qk::gallidor
