// Strokes drawn with the mouse over a value lane (the piano roll's lane pane,
// the chord grid's part curves) and the writers that put what a stroke drew
// into the song, each as one step of the document's history.
//
// A stroke is either freehand (the Write and Delete tools: the points drawn,
// kept in x order by CLinePointArray) or a straight line (the Line tool: its
// two ends). Planning turns it into the span of ticks it replaces and the
// values it sets there:
// - the span runs from the tick of the stroke's leftmost point to the tick of
//   its rightmost point, whichever way it was drawn;
// - a point left of the value area's left edge counts as on the edge (a
//   line's end moves along the line to the edge);
// - a point outside the measures (no tick) neither sets a value nor bounds
//   the span: nothing is ever written before tick 0;
// - every value is clamped to the lane's bounds;
// - at most one value per tick: where points share a tick the rightmost
//   point's value stands.
// Writing removes every value of the lane's kind in the span, then (Write and
// Line) sets the planned values; the Delete tool only removes.
//
// Points and drawing: a lane's value area begins at its left edge `left`
// (the keyboard strip's width in the piano roll); a layout x of the measure
// window stands at pane x = layout x + left - kPointShift. Drawing and
// writing both go through PaneXOfLayoutX / LayoutXOfPaneX, so a value is
// written at the tick under the point where it is drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/canvas/geometry.h"
#include "viewframe/core/changehint.h"
#include "viewframe/core/docedit.h"
#include "viewframe/core/edittool.h"
#include "viewframe/core/linepointarray.h"

class CMidiFile;
class CNoteData;
class CNoteList;

namespace qk::lanes {

// The kinds of values a lane shows: the piano roll's lanes 0-5, and a part
// curve of the chord array (types 14-22).
enum class LaneKind : int {
    kVelocity = 0,
    kProgram = 1,
    kTempo = 2,
    kPitchBend = 3,
    kPressure = 4,
    kController = 5,
    kPartCurve = 6,
};

// ---- points ----------------------------------------------------------------------
inline constexpr int kPointShift = 5;
constexpr int PaneXOfLayoutX(int layoutX, int left) { return layoutX + left - kPointShift; }
constexpr int LayoutXOfPaneX(int paneX, int left) { return paneX - left + kPointShift; }

// The controllers of the controller lane, by the index the main program gives.
inline constexpr int kLaneControllerCount = 14;
inline constexpr int kLaneControllers[kLaneControllerCount] = {1, 5, 7, 10, 11, 64, 65, 66, 67, 71, 72, 91, 93, 94};
// The controller of an index; the first one (1) for an index outside the table.
int LaneController(int index);
// The index of a controller number; -1 when the table does not hold it.
int LaneControllerIndex(int controller);

// The chord array's value types that hold part curves.
inline constexpr int kFirstCurveType = 14;
inline constexpr int kLastCurveType = 22;

// ---- scales ----------------------------------------------------------------------
// A lane's value at a pane y: (zeroY - y) x valuePerUnit / unit + offset
// (integer arithmetic), clamped to minValue..maxValue.
struct LaneScale {
    int zeroY = 128;
    int unit = 32;
    int valuePerUnit = 32;
    int offset = 0;
    int minValue = 0;
    int maxValue = 127;

    // The value before clamping (the scale's labels).
    int RawValueAtY(int y) const;
    int ValueAtY(int y) const;
    // The y where a value is drawn.
    int YOfValue(int value) const;
};

// The scale of a lane kind with `unit` pixels per scale step and the lane
// scrolled down by `verticalPosition`:
// - velocity, pressure, controller: base line at 4 units, 32 a unit, 0..127;
// - tempo: base line at 4 units, 60 a unit from 10, 10..250;
// - pitch bend: centre at 2 units, 4096 a unit, -8191..8191;
// - part curve: base line at 8 units, 16 a unit, 0..127;
// - program: the velocity scale (the lane draws beat bars, not values).
LaneScale LaneScaleOf(LaneKind kind, int unit, int verticalPosition);

// ---- strokes --------------------------------------------------------------------
// One value a stroke sets.
struct LaneValue {
    int32_t tick = 0;
    int value = 0;
    friend bool operator==(const LaneValue&, const LaneValue&) = default;
};

// What a stroke does to a lane: removes the values in from..to (both
// included; nothing when empty) and sets `values` (ascending ticks, none
// below 0, one per tick).
struct StrokePlan {
    int32_t from = 0;
    int32_t to = -1;
    std::vector<LaneValue> values;
    bool IsEmpty() const { return to < from; }
};

// The tick at a pane x, -1 outside the measures.
using TickAtX = std::function<int32_t(int paneX)>;

// A stroke being drawn, in pane coordinates.
class LaneStroke {
public:
    // Starts a stroke of a stroke tool (Write, Delete or Line) at a point;
    // `left` is the value area's left edge.
    void Begin(EditTool tool, Point p, int left);
    // The mouse moved while drawing: a freehand stroke takes the point (y at
    // least 1; a point at or left of the edge is taken once, on the edge,
    // until the stroke comes back right of it); a line moves its end.
    // Returns the pane x range that changed (from, to) for repainting.
    std::pair<int, int> Move(Point p);
    // The button was released at a point: a line's end moves there.
    void Finish(Point p);
    void Clear();

    bool IsActive() const { return active_; }
    EditTool GetTool() const { return tool_; }
    int GetLeft() const { return left_; }
    // The freehand points (x, y); empty for a line.
    const CLinePointArray& GetPoints() const { return points_; }
    Point GetAnchor() const { return anchor_; }
    Point GetEnd() const { return end_; }

    // The y of the stroke at a pane x: freehand between its first and last
    // point (both included), a line between its ends (a vertical line: the
    // anchor's y at its x); none elsewhere.
    std::optional<int> YAt(int x) const;
    // The freehand stroke's outline closed along the base line (from the
    // first point's x on the base line through every point to the last
    // point's x on it); empty for a line or without points.
    std::vector<Point> Outline(int baseY) const;

    // What the finished stroke writes in a lane of that scale.
    StrokePlan Plan(const LaneScale& scale, const TickAtX& tickAt) const;

private:
    EditTool tool_ = EditTool::kWrite;
    bool active_ = false;
    int left_ = 0;
    bool atEdge_ = false;
    CLinePointArray points_;
    Point anchor_;
    Point end_;
};

// ---- writers -----------------------------------------------------------------------
// Where a stroke writes: the lane's kind, and for the event lanes the song's
// track index, for the controller lane the controller number, for a part
// curve the chord array's value type (14-22).
struct LaneTarget {
    LaneKind kind = LaneKind::kController;
    int track = 1;
    int controller = 1;
    int curveType = kFirstCurveType;
};

// A written stroke: the step to record with the document (CommitEdit) and
// the hint that tells the views; no step when the song did not change.
struct LaneEdit {
    std::unique_ptr<DocEdit> edit;
    DocChangeHint hint;
    explicit operator bool() const { return edit != nullptr; }
};

// Writes a plan into the song's tempo list, a track's pitch bends, channel
// pressures or controller events, or the chord array's part curve (velocity
// and program lanes write nothing here). The values go in in insert mode;
// the step restores the whole list on undo.
LaneEdit WriteLaneStroke(CMidiFile& song, const LaneTarget& target, StrokePlan const& plan);

// A note drawn in the velocity lane and the pane x of its start.
struct LaneNote {
    CNoteData* note = nullptr;
    int x = 0;
};

// The velocity lane's writer: every note whose x the stroke covers (YAt)
// gets the velocity of the stroke's y there, whichever tool drew it (a note
// cannot be without a velocity: the Delete tool's stroke sets them too).
// Notes whose velocity changes are replaced by copies with the new velocity
// in one step on the list's undo list, so that undo brings the old notes
// back. Returns the ticks the step touched, or none when no velocity
// changed (nothing committed). The caller records the step
// (MakeTrackStepEdit) and drops its pointers to the replaced notes.
struct TickSpan {
    int32_t first = 0;
    int32_t last = 0;
};
std::optional<TickSpan> WriteVelocityStroke(CNoteList& list, const std::vector<LaneNote>& notes,
                                            const LaneStroke& stroke, const LaneScale& scale);

}  // namespace qk::lanes
