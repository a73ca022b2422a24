/*
 * Turns mouse x positions on the ruler into grid-snapped ticks of the view's measure window, and
 * draws the ruler from that window's layout. A press records the snapped tick in pressTick_ and a
 * copy held to the song end in dragTick_. Moves and the scroll timer then update only dragTick_,
 * and the release hands both ends to the window as its selection and paste point. Until the
 * release the window's own selection is untouched, so Paint draws the band from the two ticks
 * while selecting_ is set.
 */
#include "notation-view/core/measureruler.h"

#include <algorithm>
#include <string>

#include "model/measure.h"
#include "model/midifile.h"
#include "notation-engine/measurewindow.h"
#include "notation-view/core/numberedview.h"
#include "viewframe/core/docdata.h"

namespace qk::gallidor {

// The first tick past the last measure, that is the start tick of measure index count. With no
// song or no measure list count is 1, so the end is that of the first measure.
int32_t MeasureRulerLogic::SongEndTick() const {
    const CMidiFile* song = doc_.GetSong();
    const int count = song && song->GetMeasures() ? static_cast<int>(song->GetMeasures()->GetMeasureCount()) : 1;
    return view_->GetMeasureWindow().GetMeasureStartTick(count);
}

// Snaps down by whole grid units counted from the measure start, not from tick 0: with a start of
// 960, a unit of 120 and a tick of 1130, (1130 - 960) / 120 = 1 gives 1080. A unit below 1 is
// taken as 1, so the division is never by zero.
int32_t MeasureRulerLogic::SnappedTickAt(int x) const {
    CMeasureWindow& window = view_->GetMeasureWindow();
    if (window.GetVisibleCount() <= 0) return -1;
    int measure = 0, beat = 0, inBeat = 0;
    const int32_t tick = window.XToMeasureBeat(x, measure, beat, inBeat, false);
    if (tick < 0) return -1;
    const int32_t start = window.GetMeasureStartTick(measure);
    const int unit = std::max(1, window.GetTicksPerUnit());
    return start + (tick - start) / unit * unit;
}

bool MeasureRulerLogic::OnLeftDown(int x) {
    const int32_t tick = SnappedTickAt(x);
    if (tick < 0) return false;
    selecting_ = true;
    pressTick_ = tick;
    // pressTick_ stays unclamped for the paste point; only the drag end is held to the song end.
    dragTick_ = std::min(tick, SongEndTick());
    int measure = 0, beat = 0, inBeat = 0;
    // Called again only for the measure index, which SnappedTickAt does not hand out.
    view_->GetMeasureWindow().XToMeasureBeat(x, measure, beat, inBeat, false);
    // The play position goes to the beat of the press, in either notation:
    // typing goes on from a beat.
    const int32_t measureStart = view_->GetMeasureWindow().GetMeasureStartTick(measure);
    // One beat's length is the tick of beat 1 less the measure start. With a start of 1920, beat 1
    // at 2400 and a press at 2520, the beat is 480 ticks, the offset is 600 and 600 / 480 gives
    // beat 1; a zero beat length falls back to beat 0.
    const int32_t beatTicks = view_->GetMeasureWindow().MeasureBeatToTick(measure, 1, 0) - measureStart;
    const int32_t offset = tick - measureStart;
    const int beatOf = beatTicks > 0 ? offset / beatTicks : 0;
    const DocChangeHint hint = doc_.Locate(measure, beatOf, 0);
    // Without a notify function Locate still runs; only its hint is dropped.
    if (notify_) notify_(hint);
    return true;
}

void MeasureRulerLogic::OnMouseMove(int x) {
    if (!selecting_) return;
    const int32_t tick = SnappedTickAt(x);
    // A position with nothing laid out under it (-1) keeps the last drag end.
    if (tick >= 0) dragTick_ = std::min(tick, SongEndTick());
}

void MeasureRulerLogic::OnLeftUp(int x) {
    if (!selecting_) return;
    // Takes the release position as the drag end. This must run before selecting_ is cleared,
    // since OnMouseMove ignores calls when no drag is under way.
    OnMouseMove(x);
    selecting_ = false;
    CMeasureWindow& window = view_->GetMeasureWindow();
    const int32_t start = std::min(pressTick_, SongEndTick());
    // A drag back to the press point clears the selection rather than setting an empty one.
    if (dragTick_ != start)
        window.SetSelection(start, dragTick_);
    else
        window.ClearSelection();
    // The paste point is the unclamped press tick, even when the selection start was held to the
    // song end.
    window.SetPastePoint(pressTick_);
}

bool MeasureRulerLogic::OnTimer(int x) {
    if (!selecting_) return false;
    CMeasureWindow& window = view_->GetMeasureWindow();
    const int first = view_->GetFirstMeasure();
    // Within kScrollMargin of the left edge, or left of it: one measure back, stopping at measure
    // 0, with the drag end moved to the first shown measure's tick.
    if (x < kScrollMargin) {
        if (first <= 0) return false;
        view_->SetFirstMeasure(first - 1);
        dragTick_ = window.GetVisibleMeasureTick(0);
        return true;
    }
    if (x > width_ - kScrollMargin) {
        const CMidiFile* song = doc_.GetSong();
        const int count = song && song->GetMeasures() ? static_cast<int>(song->GetMeasures()->GetMeasureCount()) : 1;
        // The highest first measure allowed: with 20 measures and 4 shown, 20 - 4 + 1 = 17, so
        // scrolling stops once measure 17 leads the view.
        const int last = std::max(0, count - window.GetVisibleCount() + 1);
        if (first >= last) return false;
        view_->SetFirstMeasure(first + 1);
        // The drag end goes to the end of the shown measures, held to the song end.
        dragTick_ = std::min(window.GetVisibleMeasureTick(window.GetVisibleCount()), SongEndTick());
        return true;
    }
    return false;
}

// Only the drag flag drops. The window's selection is set only on release, so it stays as it was
// before the press.
void MeasureRulerLogic::Cancel() { selecting_ = false; }

void MeasureRulerLogic::SetView(CNumberedViewLogic& view) {
    // Setting the same view again keeps a drag under way; a different view drops it.
    if (&view == view_) return;
    selecting_ = false;
    view_ = &view;
}

void MeasureRulerLogic::Paint(Canvas& dc, Color face) {
    CanvasStateScope scope(dc);
    dc.FillSolidRect({0, 0, width_, height_}, face);
    CMeasureWindow& window = view_->GetMeasureWindow();
    const int visible = window.GetVisibleCount();
    dc.SetBkMode(BkMode::Transparent);
    dc.SetTextAlign(TextAlign::Left | TextAlign::Bottom);
    const int top = 5;
    // One pass per bar line, visible + 1 of them: the first sits left of the first measure's first
    // tick, each other at the laid end of the measure before it. The last pass draws no number and
    // no grid ticks.
    for (int i = 0; i <= visible; ++i) {
        const int x = i == 0 ? window.GetLaidFirstTickX(0) - 2 : window.GetLaidEndX(i - 1);
        if (i < visible) {
            // The measure number left of its bar line, green over a black shadow.
            const std::string number = std::to_string(window.GetFirstVisibleMeasure() + i + 1);
            // The number ends 4 pixels left of the bar at 7 pixels per digit, so "12" starts 18
            // pixels left of it.
            const int tx = x - 7 * static_cast<int>(number.size()) - 4;
            dc.SetTextColor(kBlack);
            dc.TextOut(tx + 1, height_ + 1, number);
            dc.SetTextColor(kNumberColor);
            dc.TextOut(tx, height_, number);
        }
        // Each bar line is two pixels wide, white then black; the black pen stays set for the grid
        // ticks below.
        dc.SetPen(Pen::Solid(kWhite));
        dc.MoveTo(x + 1, top);
        dc.LineTo(x + 1, height_);
        dc.SetPen(Pen::Solid(kBlack));
        dc.MoveTo(x + 2, top);
        dc.LineTo(x + 2, height_);
        if (i == visible) break;
        // One tick per grid unit, beat ticks from the top.
        int units = window.GetLaidUnitsPerBeat(i);
        // A measure with no units per beat gets no ticks, which also keeps n % units from dividing
        // by zero.
        if (units <= 0) continue;
        const int32_t start = window.GetLaidStartTick(i);
        const int32_t end = window.GetLaidStartTick(i + 1);
        const int unitTicks = std::max(1, window.GetTicksPerUnit());
        // n counts units from the measure start, and each units-th one reaches the top as a beat
        // mark while the rest start at half height. With 4 units per beat, ticks 1 to 3 are short
        // and tick 4 is full.
        for (int32_t t = start + unitTicks, n = 1; t < end; t += unitTicks, ++n) {
            const int tx = window.TickToX(t);
            // A negative x is off the view, so that mark is skipped.
            if (tx < 0) continue;
            dc.MoveTo(tx, n % units == 0 ? top : height_ / 2);
            dc.LineTo(tx, height_);
        }
    }
    // The selection (or the band being dragged) inverted.
    int32_t a = window.GetSelectionStart(), b = window.GetSelectionEnd();
    // A drag under way shows its own band, ordered low to high, in place of the window's
    // selection.
    if (selecting_) {
        a = std::min(pressTick_, dragTick_);
        b = std::max(pressTick_, dragTick_);
    }
    if (a >= 0 && b > a) {
        auto xOf = [&](int32_t t) {
            const int x = window.TickToX(t);
            // TickToX's -1 maps to the left edge and -2 to the right, so a selection running off
            // the view is drawn up to the edge.
            return x == -1 ? 0 : x == -2 ? width_ : x;
        };
        const int left = xOf(a), right = xOf(b);
        if (right > left) dc.InvertRect({left, 0, right, height_});
    }
    // The play position as one inverted column.
    const int32_t play = doc_.GetPosition().tick;
    const int px = window.TickToX(play);
    // Drawn only when the play tick has an x on the view.
    if (px >= 0) dc.InvertRect({px, 0, px + 1, height_});
    // Where the mouse is over the notes.
    if (marker_ >= 0 && marker_ + 1 < width_) dc.InvertRect({marker_ + 1, 0, marker_ + 2, height_});
}

}  // namespace qk::gallidor
