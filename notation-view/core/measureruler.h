// The measure ruler above the notes frame's melody view: the measure numbers,
// bar lines and grid ticks of the view's layout, the selection (inverted),
// the play-position marker, and the mouse:
// - a press snaps down to the grid unit within its measure (left of the first
//   measure: its start), moves the play position to the beat there and
//   starts a selection at the grid unit;
// - dragging stretches the selection (shown as an inverted band);
// - the release orders the two ends into the selection (equal ends clear it)
//   and makes the press tick the paste point;
// - while the button is held, the timer (every kScrollPeriodMs) scrolls one
//   measure back when the mouse is within kScrollMargin pixels of the left
//   edge (or left of it), one on near the right edge, and stretches the
//   selection to the shown edge.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/canvas/canvas.h"
#include "viewframe/core/changehint.h"

namespace qk {
class CQkDocumentData;
}

namespace qk::gallidor {

class CNumberedViewLogic;

class MeasureRulerLogic {
public:
    static constexpr int kScrollMargin = 10;
    static constexpr int kScrollPeriodMs = 200;
    static constexpr Color kNumberColor{0, 255, 0};

    // notify tells the document's views what changed (the play position).
    MeasureRulerLogic(CNumberedViewLogic& view, CQkDocumentData& doc, std::function<void(const DocChangeHint&)> notify)
        : view_(&view), doc_(doc), notify_(std::move(notify)) {}

    // The view whose layout the ruler shows and selects in (a notes frame's
    // active pane); a selection under way is dropped.
    void SetView(CNumberedViewLogic& view);
    CNumberedViewLogic& GetView() const { return *view_; }

    // The x of the mouse over the notes below (-1: not there): one inverted
    // pixel column at x + 1 marks it on the ruler.
    void SetMouseMarker(int x) { marker_ = x; }
    int GetMouseMarker() const { return marker_; }

    void SetSize(int width, int height) {
        width_ = width;
        height_ = height;
    }
    void Paint(Canvas& dc, Color face);

    // False (nothing starts) outside the laid measures' reach.
    bool OnLeftDown(int x);
    void OnMouseMove(int x);
    void OnLeftUp(int x);
    // The timer while the button is held, with the mouse's x; true when the
    // view scrolled.
    bool OnTimer(int x);
    // Capture lost: the selection stays as it was before the press.
    void Cancel();
    bool IsSelecting() const { return selecting_; }
    int32_t GetPressTick() const { return pressTick_; }
    int32_t GetDragTick() const { return dragTick_; }

    // The tick under x snapped down to the grid unit of its measure; -1 when
    // nothing is laid out.
    int32_t SnappedTickAt(int x) const;

private:
    int32_t SongEndTick() const;

    CNumberedViewLogic* view_;
    CQkDocumentData& doc_;
    std::function<void(const DocChangeHint&)> notify_;
    int width_ = 0;
    int height_ = 0;
    bool selecting_ = false;
    int32_t pressTick_ = -1;
    int32_t dragTick_ = -1;
    int marker_ = -1;
};

}  // namespace qk::gallidor
