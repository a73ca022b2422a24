/*
 * Turns mouse strokes over a value lane into song edits. LaneScale maps pane y to lane values and
 * back. LaneStroke collects a freehand stroke's points (through CLinePointArray) or a line's two
 * ends while the button is down. Plan then converts the finished stroke, through the caller's
 * x-to-tick function, into a tick span and at most one value per tick. WriteLaneStroke snapshots
 * the affected song list, removes the span, inserts the values and returns an undo step only when
 * the snapshot changed; WriteVelocityStroke instead replaces each covered note by a copy with the
 * new velocity, keeping all replacements or none.
 */
#include "viewframe/core/lanewriters.h"

#include <algorithm>

#include "model/actions.h"
#include "model/chords.h"
#include "model/events.h"
#include "model/midifile.h"
#include "model/notes.h"

namespace qk::lanes {

int LaneController(int index) {
    // An out-of-range index, negative ones included, falls back to the first entry instead of
    // failing.
    return index >= 0 && index < kLaneControllerCount ? kLaneControllers[index] : kLaneControllers[0];
}

int LaneControllerIndex(int controller) {
    // Linear search of the table; the first match wins.
    for (int i = 0; i < kLaneControllerCount; ++i)
        if (kLaneControllers[i] == controller)
            return i;
    return -1;
}

// ---- scales ------------------------------------------------------------------------

int LaneScale::RawValueAtY(int y) const {
    // A zero or negative unit is treated as 1 so the division can never be by zero.
    const int u = std::max(unit, 1);
    // The product is taken in 64 bits and then truncated toward zero. Tempo example with unit 32
    // and no scrolling: zeroY 128 and y 96 give 32 x 60 / 32 = 60, plus offset 10 = 70.
    return static_cast<int>(int64_t{zeroY - y} * valuePerUnit / u) + offset;
}

int LaneScale::ValueAtY(int y) const { return std::clamp(RawValueAtY(y), minValue, maxValue); }

// Inverse of RawValueAtY with the divisor guarded the same way: tempo 70 maps back to 128 - 60 x
// 32 / 60 = 96. Both directions truncate, so a round trip can be off by one.
int LaneScale::YOfValue(int value) const {
    const int per = std::max(valuePerUnit, 1);
    return zeroY - static_cast<int>(int64_t{value - offset} * unit / per);
}

// Each scale lists zeroY, unit, valuePerUnit, offset, minValue and maxValue, and scrolling moves
// the zero line up. Pitch bend with unit 32 puts zeroY at 64, so y 32 reads 4096. Kinds without
// their own case share the last scale.
LaneScale LaneScaleOf(LaneKind kind, int unit, int verticalPosition) {
    const int u = std::max(unit, 1);
    switch (kind) {
    case LaneKind::kTempo: return {4 * u - verticalPosition, u, 60, 10, 10, 250};
    case LaneKind::kPitchBend: return {2 * u - verticalPosition, u, 4096, 0, -8191, 8191};
    case LaneKind::kPartCurve: return {8 * u - verticalPosition, u, 16, 0, 0, 127};
    default: return {4 * u - verticalPosition, u, 32, 0, 0, 127};
    }
}

// ---- strokes ---------------------------------------------------------------------

namespace {

// The y of the line a..b at x (a.x != b.x), truncating toward zero.
int LineY(Point a, Point b, int x) {
    // Example: a (0,0), b (10,5) and x 3 give 3 x 5 / 10, truncated to 1; the 64-bit product keeps
    // wide spans from overflowing.
    return a.y + static_cast<int>(int64_t{x - a.x} * (b.y - a.y) / (b.x - a.x));
}

// Adds a value, keeping one per tick: a later (righter) point replaces.
void PutValue(std::vector<LaneValue>& values, int32_t tick, int value) {
    // Only the last entry is compared, so equal ticks merge only when they arrive one after
    // another.
    if (!values.empty() && values.back().tick == tick)
        values.back().value = value;
    else
        values.push_back({tick, value});
}

}  // namespace

void LaneStroke::Begin(EditTool tool, Point p, int left) {
    // Clearing first drops points and edge state left from an earlier stroke.
    Clear();
    tool_ = tool;
    left_ = left;
    // active_ must be set before Move, which ignores an inactive stroke.
    active_ = true;
    anchor_ = end_ = p;
    // A line starts with both ends at p and no points; the freehand tools record the start point
    // at once through Move.
    if (tool_ != EditTool::kLine)
        Move(p);
}

std::pair<int, int> LaneStroke::Move(Point p) {
    // {0, -1} is an empty range, so nothing needs repainting.
    if (!active_)
        return {0, -1};
    const int previous = end_.x;
    if (tool_ == EditTool::kLine) {
        // The range covers the anchor and both the old and the new end, so both the old and the
        // new line are repainted.
        const int from = std::min({anchor_.x, end_.x, p.x});
        const int to = std::max({anchor_.x, end_.x, p.x});
        end_ = p;
        return {from, to};
    }
    // Keeping y at least 1 makes every stored value positive, so YAt can read GetValueAt's -1 as
    // no value.
    p.y = std::max(p.y, 1);
    // Points at or left of the edge are pinned to it. After the first such point, the next ones
    // are dropped until the mouse comes back right of the edge.
    if (p.x <= left_) {
        if (atEdge_)
            return {0, -1};
        atEdge_ = true;
        p.x = left_;
    } else {
        atEdge_ = false;
    }
    points_.AddPoint(p.x, p.y);
    end_ = p;
    // Widened by one pixel on each side: previous 40 and new 45 give 39..46. On the call from
    // Begin, previous already equals p.x.
    return {std::min(previous, p.x) - 1, std::max(previous, p.x) + 1};
}

void LaneStroke::Finish(Point p) {
    // Only a line takes the release point; a freehand stroke keeps what Move recorded.
    if (active_ && tool_ == EditTool::kLine)
        end_ = p;
}

void LaneStroke::Clear() {
    active_ = false;
    atEdge_ = false;
    points_.RemoveAllPoints();
    anchor_ = end_ = {};
}

std::optional<int> LaneStroke::YAt(int x) const {
    if (!active_)
        return std::nullopt;
    if (tool_ == EditTool::kLine) {
        // Orders the ends left to right, whichever way the line was drawn.
        const Point a = anchor_.x <= end_.x ? anchor_ : end_;
        const Point b = anchor_.x <= end_.x ? end_ : anchor_;
        if (x < a.x || x > b.x)
            return std::nullopt;
        // A vertical line has no slope, and LineY would divide by zero.
        if (a.x == b.x)
            return anchor_.y;
        return LineY(a, b, x);
    }
    const int n = points_.GetSize();
    if (n == 0)
        return std::nullopt;
    const LineXRange range = points_.GetXRange();
    if (x < range.left || x > range.right)
        return std::nullopt;
    const LinePoint last = points_.GetPoint(n - 1);
    // GetValueAt answers -1 at the last point, so that point's value is read directly.
    if (x == last.x)
        return last.value;
    const int32_t y = points_.GetValueAt(x);
    return y < 0 ? std::nullopt : std::optional<int>(y);
}

std::vector<Point> LaneStroke::Outline(int baseY) const {
    std::vector<Point> outline;
    const int n = points_.GetSize();
    if (!active_ || tool_ == EditTool::kLine || n == 0)
        return outline;
    // The first and last vertices drop to baseY, so filling the polygon covers the area under the
    // stroke.
    outline.push_back({points_.GetPoint(0).x, baseY});
    for (int i = 0; i < n; ++i) {
        const LinePoint p = points_.GetPoint(i);
        outline.push_back({p.x, p.value});
    }
    outline.push_back({points_.GetPoint(n - 1).x, baseY});
    return outline;
}

StrokePlan LaneStroke::Plan(const LaneScale& scale, const TickAtX& tickAt) const {
    StrokePlan plan;
    if (!active_ || !tickAt)
        return plan;
    // The columns (x, y) the stroke sets, left to right.
    std::vector<Point> columns;
    if (tool_ == EditTool::kLine) {
        Point a = anchor_.x <= end_.x ? anchor_ : end_;
        const Point b = anchor_.x <= end_.x ? end_ : anchor_;
        if (a.x == b.x) {
            // A vertical line gives one column, and only when it is not left of the edge.
            if (a.x >= left_)
                columns.push_back({a.x, anchor_.y});
        } else if (b.x >= left_) {
            if (a.x < left_)
                a = {left_, LineY(a, b, left_)};
            std::optional<int> lastY;
            // Example: a (0,0) and b (4,2) give ys 0,0,1,1,2, so columns are taken at x 0, 2 and
            // 4.
            for (int x = a.x; x <= b.x; ++x) {
                // After clipping, a.x can equal b.x (b on the edge); the guard avoids dividing by
                // zero.
                const int y = a.x == b.x ? a.y : LineY(a, b, x);
                // A value wherever the line's y changes (the first column always).
                if (!lastY || *lastY != y)
                    columns.push_back({x, y});
                lastY = y;
            }
        }
    } else {
        for (int i = 0; i < points_.GetSize(); ++i) {
            const LinePoint p = points_.GetPoint(i);
            columns.push_back({std::max(p.x, left_), p.value});
        }
        // A leftward stroke stores its points right to left, so sorting restores ascending x.
        // Stability keeps draw order among equal x, so PutValue lets the later point win.
        std::stable_sort(columns.begin(), columns.end(), [](Point l, Point r) { return l.x < r.x; });
    }
    for (const Point& c : columns) {
        const int32_t tick = tickAt(c.x);
        // A column outside the measures neither sets a value nor widens the span.
        if (tick < 0)
            continue;
        if (plan.IsEmpty()) {
            plan.from = plan.to = tick;
        } else {
            plan.from = std::min(plan.from, tick);
            plan.to = std::max(plan.to, tick);
        }
        // Delete only widens the span; the writer then removes values without setting any.
        if (tool_ != EditTool::kDelete)
            PutValue(plan.values, tick, scale.ValueAtY(c.y));
    }
    return plan;
}

// ---- writers ----------------------------------------------------------------------

namespace {

// Removes the chord array's items of one type in from..to.
void RemoveCurveItems(CChordPtrArray& chords, int type, int32_t from, int32_t to) {
    // Walks backwards so that RemoveAt does not shift items not yet visited.
    for (int i = chords.GetCount() - 1; i >= 0; --i) {
        const CChordData* item = chords.GetAt(i);
        if (item && item->type == type && item->GetTick() >= from && item->GetTick() <= to)
            chords.RemoveAt(i);
    }
}

void ApplyPlan(CMidiFile& song, const LaneTarget& target, const StrokePlan& plan) {
    const int32_t from = plan.from, to = plan.to;
    switch (target.kind) {
    case LaneKind::kTempo: {
        CTempoList& tempo = *song.GetTempoList();
        // Removing first clears values in the span that the plan does not set again.
        tempo.RemoveRange(from, to);
        for (const LaneValue& v : plan.values)
            tempo.SetTempo(v.tick, v.value);
        break;
    }
    case LaneKind::kPitchBend:
    case LaneKind::kPressure:
    case LaneKind::kController: {
        CEventList* events = song.GetEventList(target.track);
        // A missing track list leaves the song unchanged; WriteLaneStroke checks this before
        // calling.
        if (!events)
            return;
        if (target.kind == LaneKind::kPitchBend)
            events->RemovePitchBends(from, to);
        else if (target.kind == LaneKind::kPressure)
            events->RemoveChannelPressures(from, to);
        else
            events->RemoveControllers(target.controller, from, to);
        for (const LaneValue& v : plan.values) {
            if (target.kind == LaneKind::kPitchBend)
                events->SetPitchBend(v.tick, v.value, true);
            else if (target.kind == LaneKind::kPressure)
                events->SetChannelPressure(v.tick, v.value, true);
            else
                events->SetController(target.controller, v.tick, v.value, true);
        }
        break;
    }
    case LaneKind::kPartCurve: {
        CChordPtrArray& chords = *song.GetChordArray();
        RemoveCurveItems(chords, target.curveType, from, to);
        // The array keeps an item of every type at tick 0: a span from tick 0
        // that sets nothing there leaves the curve's seed.
        if (from == 0 && (plan.values.empty() || plan.values.front().tick != 0))
            chords.InsertByTick(std::make_unique<CChordData>(0, static_cast<uint8_t>(target.curveType),
                                                             ChordSeedValue(target.curveType)));
        for (const LaneValue& v : plan.values)
            chords.InsertByTick(std::make_unique<CChordData>(v.tick, static_cast<uint8_t>(target.curveType),
                                                             static_cast<uint8_t>(v.value)));
        chords.ResetCurrentValues();
        break;
    }
    case LaneKind::kVelocity:
    // These lanes write nothing here; velocity goes through WriteVelocityStroke.
    case LaneKind::kProgram: break;
    }
}

}  // namespace

LaneEdit WriteLaneStroke(CMidiFile& song, const LaneTarget& target, const StrokePlan& plan) {
    LaneEdit result;
    // An empty span or one starting before tick 0 changes nothing and returns no step.
    if (plan.IsEmpty() || plan.from < 0)
        return result;
    SongList list = SongList::kEvents;
    DocChangeHint hint;
    switch (target.kind) {
    case LaneKind::kTempo:
        list = SongList::kTempo;
        hint = DocChangeHint::Range(DocChangeHint::Kind::kTracks, DocChangeHint::kAllTracks, plan.from, plan.to);
        break;
    case LaneKind::kPitchBend:
    case LaneKind::kPressure:
    case LaneKind::kController:
        // The controller number is checked for all three event kinds, so a value outside 0..127
        // also stops pitch bend and pressure writes.
        if (!song.GetEventList(target.track) || target.controller < 0 || target.controller > 127)
            return result;
        hint = DocChangeHint::Range(DocChangeHint::Kind::kTracks, target.track, plan.from, plan.to);
        break;
    case LaneKind::kPartCurve:
        if (target.curveType < kFirstCurveType || target.curveType > kLastCurveType)
            return result;
        list = SongList::kChords;
        hint = DocChangeHint::Range(DocChangeHint::Kind::kChords, DocChangeHint::kAllTracks, plan.from, plan.to);
        break;
    case LaneKind::kVelocity:
    case LaneKind::kProgram: return result;
    }
    // Snapshots before and after let the step restore the whole list. Redrawing the same values
    // leaves them equal, and then no step is recorded.
    std::vector<uint8_t> before = StoreSongList(song, list, target.track);
    ApplyPlan(song, target, plan);
    std::vector<uint8_t> after = StoreSongList(song, list, target.track);
    if (after == before)
        return result;
    // Counted only when the song really changed.
    CountSongEdit();
    result.hint = hint;
    result.edit = MakeListEdit(list, target.track, std::move(before), std::move(after), hint);
    return result;
}

std::optional<TickSpan> WriteVelocityStroke(CNoteList& list, const std::vector<LaneNote>& notes,
                                            const LaneStroke& stroke, const LaneScale& scale) {
    // The new velocity of every note the stroke covers, decided before anything changes.
    std::vector<std::pair<CNoteData*, uint8_t>> changes;
    for (const LaneNote& n : notes) {
        // Null and deleted notes are skipped, and so is a note whose x the stroke does not reach.
        if (!n.note || n.note->IsDeleted())
            continue;
        const std::optional<int> y = stroke.YAt(n.x);
        if (!y)
            continue;
        // The extra clamp keeps the uint8_t cast in range whatever scale is passed.
        const auto velocity = static_cast<uint8_t>(std::clamp(scale.ValueAtY(*y), 0, 127));
        // A note listed twice keeps the first velocity computed for it. Unchanged velocities add
        // nothing, so an empty list means no step.
        const bool seen = std::any_of(changes.begin(), changes.end(), [&](const auto& c) { return c.first == n.note; });
        if (velocity != n.note->velocity && !seen)
            changes.emplace_back(n.note, velocity);
    }
    std::optional<TickSpan> span;
    for (const auto& [note, velocity] : changes) {
        auto copy = std::make_unique<CNoteData>();
        copy->CopyFrom(*note);
        copy->velocity = velocity;
        const int32_t first = note->GetTick();
        // The end is capped at INT32_MAX so that a very long note still fits the span type.
        const auto last = static_cast<int32_t>(std::min<int64_t>(note->GetEnd(), INT32_MAX));
        bool done = false;
        // A group note whose head is not found matches neither branch and fails the whole stroke.
        if (CNoteData* head = note->IsGroup() ? list.FindHead(note) : nullptr) {
            // A member: its copy joins the group first, so the group never empties.
            done = list.InsertChained(head, copy, false) != nullptr && list.DeleteNote(note, false);
        } else if (!note->IsGroup()) {
            done = list.DeleteNote(note, false) && list.InsertNote(copy, false);
        }
        if (!done) {
            // All or nothing: the notes replaced so far come back.
            list.RevertPending();
            return std::nullopt;
        }
        // The span grows to cover every replaced note from its start to its end.
        span = span ? TickSpan{std::min(span->first, first), std::max(span->last, last)} : TickSpan{first, last};
    }
    if (!span)
        return std::nullopt;
    // Commits only after every replacement has succeeded, so they form one undo step.
    list.CommitPending();
    return span;
}

}  // namespace qk::lanes
