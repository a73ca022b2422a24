/*
 * Track toggling between 1 and 2, and the upper pane's height: a total of 300 with a lower 280
 * gives 50.
 */
#include "pianoroll/core/framerules.h"

#include <algorithm>

namespace qk::piano {

int NextMelodyTrack(int current) { return current == 1 ? 2 : 1; }

int ShownMelodyTrack(int requested) { return requested == 2 ? 2 : 1; }

int UpperPaneHeight(int total, int lowerHeight) { return std::max(kMinUpperPane, total - lowerHeight); }

}  // namespace qk::piano
