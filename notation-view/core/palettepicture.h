// The pictures of the palette's buttons, drawn from the music fonts: page 0
// holds the entry settings (octaves -3..+3, triplet, fine and normal grid,
// the lengths whole..32nd, dot and double dot), pages 1-7 the symbols by
// palette index (wedges, slurs, text, tempo mark, grace notes, text span,
// then each glyph in its own font). A button without a command draws nothing.
#pragma once

#include <string>

#include "platform/canvas/canvas.h"

namespace qk::gallidor {

// The command of the button and its picture inside the rectangle.
void DrawPaletteButton(Canvas& dc, int page, int button, const Rect& area);

// A text centred in a rectangle in a font (nothing when the font can't be made).
void DrawCentredText(Canvas& dc, const FontSpec& font, const Rect& area, const std::string& text);

}  // namespace qk::gallidor
