// A rectangle that the mouse moves and resizes: its frame and eight resize
// handles, hit codes, and a drag that follows the mouse. Hit codes: 0-3 the
// corners (top-left, top-right, bottom-right, bottom-left), 4-7 the sides
// (top, right, bottom, left), 8 the inside (move); -1 outside.
#pragma once

#include "platform/canvas/canvas.h"

class RectTracker {
public:
    // Styles: solid line, resize handles inside.
    static constexpr int kSolidLine = 1;
    static constexpr int kResizeInside = 8;
    static constexpr int kHandleSize = 7;
    static constexpr int kMinSize = 10;

    RectTracker(const qk::Rect& rect, int style) : rect_(rect), style_(style) {}

    const qk::Rect& GetRect() const { return rect_; }
    int GetStyle() const { return style_; }

    int HitTest(qk::Point p) const;
    qk::Rect HandleRect(int handle) const;
    void Draw(qk::Canvas& dc) const;

    // A drag from a press at p on a hit code; Move follows the mouse; the
    // result is normalized and at least kMinSize each way.
    bool BeginDrag(qk::Point p);
    void Move(qk::Point p);
    // Ends the drag; true when the rectangle changed.
    bool EndDrag();
    bool Dragging() const { return hit_ >= 0; }

private:
    qk::Rect rect_;
    qk::Rect start_;
    qk::Point from_;
    int style_;
    int hit_ = -1;
};
