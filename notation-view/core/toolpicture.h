// The pictures of the notes frame's tool buttons and of its melody menu:
// drawn on a canvas from the music fonts and plain lines, so the toolbar and
// the menus carry pictures of their own. The play button has two: at rest (a
// black triangle) and while the song plays (a green triangle in a frame).
#pragma once

#include "platform/canvas/canvas.h"

namespace qk::gallidor {

enum class ToolPicture { kSelect, kWrite, kDelete, kStaff, kNumbered, kPlay, kPlaying, kMelody1, kMelody2, kBothMelodies, kOneMelody, kSwapMelody };

inline constexpr Color kPlayingColor{0, 160, 0};

// The picture of a command of the frame's tool bar or melody menu; false (and
// nothing drawn) for a command without one. `playing` picks the play button's
// playing picture.
bool ToolPictureOf(int command, bool playing, ToolPicture& picture);
void DrawToolPicture(Canvas& dc, ToolPicture picture, const Rect& area);

}  // namespace qk::gallidor
