// Several list edits of the grid kept as one step of the document's history.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "viewframe/core/changehint.h"
#include "viewframe/core/docedit.h"

namespace qk::chordgrid {

// The edits as one step: undone in reverse order, redone in order; the hint
// is what every undo and redo reports. Null for no edits; the one edit itself
// when there is only one.
std::unique_ptr<DocEdit> MakeEditGroup(std::vector<std::unique_ptr<DocEdit>> edits, const DocChangeHint& hint);

}  // namespace qk::chordgrid
