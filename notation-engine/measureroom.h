// The room a note view gives its measures: where what the notes carry (an
// accidental, a grace note, dots, a flag, a syllable under the note) would
// touch what stands beside it, the measure is laid out wider (its units and
// the room before its first note) instead of anything being moved off its
// note.
#pragma once

#include <functional>

#include "platform/canvas/canvas.h"

class CLyricLayout;
class CScoreEngine;

namespace qk::notation {

// Fits the rooms of the measures that the engine's measure window shows:
// the engine paints the track on a canvas that only measures (at the dots
// per inch given), the lyric layout (none: null) measures its syllables in
// the lyric font, and each visible measure gets the room it needs on the
// window; `layout` lays the window out again as the view does. Repeats until
// the rooms settle (a few rounds at most) and leaves the window laid out.
// True when a room changed.
bool FitMeasureRooms(int dpi, CScoreEngine& engine, int track, int voice, CLyricLayout* lyrics,
                     const FontSpec& lyricFont, const std::function<void()>& layout);

}  // namespace qk::notation
