// The piano roll's lane pane without a display: one lane of values of the
// note pane's track along the note pane's measures (the velocities of its
// notes, its program changes, the song's tempo, its pitch bend, channel
// pressure or one of 14 controllers), a scale in the keyboard's strip on the
// left, and strokes drawn with the mouse that replace the values of the span
// they cover.
//
// A stroke (Write, Delete: freehand; Line: a straight line) shows while the
// button is down and is written on release as one step of the document's
// history; Escape or a lost capture drops it. The program lane shows a bar per
// beat and the patch names where the patch changes; a click on a bar asks for
// the patch in force there and sets the chosen one at the beat, one step too.
//
// Points stand where the note pane's notes stand (the lane writers' point
// helper): a value drawn at an x is written at the tick the note pane shows
// there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pianoroll/core/pianoroll.h"
#include "platform/canvas/canvas.h"
#include "viewframe/core/lanewriters.h"

class CEventList;
class CMidiFile;

namespace qk::piano {

class LanePaneController : public IViewController {
public:
    static constexpr int kUnit = 32;
    // The scale's height: four units, and room for the bottom line.
    static constexpr int kScaleHeight = 4 * kUnit + 3;
    static constexpr Color kValueColour{255, 0, 0};
    static constexpr Color kStrokeColour{198, 0, 0};
    static constexpr Color kDeleteColour{0, 198, 0};
    static constexpr Color kPatchNameColour{0, 128, 0};
    static constexpr Color kBarColour{0, 0, 160};
    static constexpr int kBarWidth = 6;

    // The song and the note pane are borrowed; both outlive the lane pane.
    LanePaneController(CMidiFile* song, PianoRollController& roll, IViewSite& site);

    // A change of the document: a rebuilt song drops the stroke being drawn.
    // False for the play position.
    bool OnUpdate(const DocChangeHint& hint) override;

    // ---- state ------------------------------------------------------------------
    lanes::LaneKind GetLane() const { return lane_; }
    int GetControllerIndex() const { return controllerIndex_; }
    int GetController() const { return lanes::LaneController(controllerIndex_); }
    // Sets the lane (0-5; -1 keeps it, another value is ignored) and the
    // controller by its index in the controller table; drops a stroke.
    void SetLane(int lane, int controllerIndex);

    // The client size: a pane taller than the scale wants the scale's height
    // (WantedHeight); a lower one scrolls within the difference.
    void SetClientSize(int width, int height);
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    // The height the pane asks the frame for (0: it is content).
    int WantedHeight() const { return height_ > kScaleHeight ? kScaleHeight : 0; }
    int GetVerticalRange() const { return verticalRange_; }
    int GetVerticalPosition() const { return verticalPosition_; }
    // Clamped to 0..range.
    void SetVerticalPosition(int position);

    // The lane's scale at the present scroll position.
    lanes::LaneScale Scale() const;
    int BaseY() const { return 4 * kUnit - verticalPosition_; }
    int CentreY() const { return 2 * kUnit - verticalPosition_; }
    int BarLineY() const { return 3 * kUnit / 2 - verticalPosition_; }

    // ---- painting -----------------------------------------------------------------
    // Lays the note pane's measures out first when they are not yet laid.
    void Paint(Canvas& dc);
    // The bar of a visible beat in the program lane (empty outside).
    Rect BeatBarRect(int visibleMeasure, int beat) const;
    // The tick of the beat whose bar holds the point; -1 when none.
    int32_t HitTestBeatBar(Point p) const;

    // ---- mouse -------------------------------------------------------------------
    // Each returns whether the pane must repaint.
    bool OnLeftDown(Point p);
    bool OnMouseMove(Point p, bool leftDown);
    bool OnLeftUp(Point p);
    // Escape or a lost capture: the stroke goes, nothing is written.
    bool CancelStroke();
    bool IsDrawing() const { return stroke_.IsActive(); }
    bool IsOverBar() const { return overBar_; }
    const lanes::LaneStroke& GetStroke() const { return stroke_; }

private:
    lanes::TickAtX TickAt() const;
    void PaintScale(Canvas& dc);
    void PaintGrid(Canvas& dc);
    void PaintVelocities(Canvas& dc);
    void PaintTempo(Canvas& dc);
    void PaintEventStems(Canvas& dc);
    void PaintPatches(Canvas& dc);
    void PaintStroke(Canvas& dc);
    void Stem(Canvas& dc, int x, int fromY, int toY);
    bool EditPatch(Point p);
    bool WriteStroke();
    void RaiseTrackCount();
    CEventList* Events() const;

    CMidiFile* song_;
    PianoRollController& roll_;
    IViewSite& site_;
    lanes::LaneKind lane_ = lanes::LaneKind::kVelocity;
    int controllerIndex_ = 0;
    int width_ = 0;
    int height_ = 0;
    int verticalRange_ = 1;
    int verticalPosition_ = 0;
    bool overBar_ = false;
    lanes::LaneStroke stroke_;
};

}  // namespace qk::piano
