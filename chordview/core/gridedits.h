// The grid's edits of the song apart from its layout: several list edits
// kept as one step of the document's history, and the level curve's stroke
// writer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "viewframe/core/changehint.h"
#include "viewframe/core/docedit.h"

class CChordPtrArray;

namespace qk::chordgrid {

// The edits as one step: undone in reverse order, redone in order; the hint
// is what every undo and redo reports. Null for no edits; the one edit itself
// when there is only one.
std::unique_ptr<DocEdit> MakeEditGroup(std::vector<std::unique_ptr<DocEdit>> edits, const DocChangeHint& hint);

// A point of a stroke over the curve: its x, the tick there, its y in the
// curve's area and the value that y gives.
struct CurvePoint {
    int x = 0;
    int32_t tick = 0;
    int value = 0;
    int y = 0;
};

enum class CurveStroke { kWrite, kLine, kDelete };

// Writes a stroke on a level curve (a value type of the chord array):
// - the points' lowest and highest ticks bound the range, whatever the
//   stroke's direction; every item of the type inside it (both ends included)
//   goes, except those at tick 0, which every song keeps;
// - kWrite sets one value per point at its tick (an item at that tick takes
//   the value, else a new one follows the items at or before the tick);
// - kLine joins its first and last points: from the left one to the right one
//   pixel by pixel (y interpolated linearly, in integers), a value at each x
//   whose y differs from the last one written (the first always); both at the
//   same x set one value, the left point's; `tickAt` gives the tick of an x
//   (negative: none there, nothing is written);
// - kDelete only removes.
// Points with a negative tick are not given. `valueOfY` maps a y to a value.
void WriteCurveStroke(CChordPtrArray& chords, int type, const std::vector<CurvePoint>& points, CurveStroke stroke,
                      const std::function<int32_t(int)>& tickAt, const std::function<int(int)>& valueOfY);

}  // namespace qk::chordgrid
