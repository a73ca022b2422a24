// The notes frame's tool-bar and menu pictures as bitmaps (drawn by
// notation-view/core/toolpicture.h on a white ground that is left clear).
#pragma once

#include <wx/bitmap.h>

// The picture of a command at `size` pixels; an invalid bitmap for a command
// without one. `playing`: the play button's picture while the song plays.
wxBitmap ToolBitmap(int command, bool playing = false, int size = 16);
