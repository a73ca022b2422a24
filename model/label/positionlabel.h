// The position label: a small window that shows a play position as measure,
// beat and tick ("001:01:005"), green on black.
//
// CPositionLabel holds the position and draws the label on a canvas; the
// window that shows it forwards its erase and paint requests and invalidates
// itself when SetPosition reports a change. It lives beside the model in a
// library of its own, so that the model itself needs no drawing libraries.
#pragma once

#include <string>

#include "platform/canvas/canvas.h"

class CPositionLabel {
public:
    static constexpr qk::Color kTextColor{0, 255, 0};
    static constexpr qk::Color kBackColor{0, 0, 0};

    // Measure, beat and tick, counted from 0. Returns whether the shown text
    // changes (the window then repaints).
    bool SetPosition(int measure, int beat, int tick);
    int GetMeasure() const { return measure_; }
    int GetBeat() const { return beat_; }
    int GetTick() const { return tick_; }

    // The text shown: FormatPosition of the position.
    std::string GetText() const;

    // Erasing fills the client rectangle with black.
    void EraseBackground(qk::Canvas& dc, const qk::Rect& client) const;
    // Draws the text in green on black with the canvas's font, centred in the
    // client rectangle by the text's extent.
    void Paint(qk::Canvas& dc, const qk::Rect& client) const;

private:
    int measure_ = 0;
    int beat_ = 0;
    int tick_ = 0;
};
