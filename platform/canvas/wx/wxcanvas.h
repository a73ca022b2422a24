// The canvas on a wxWidgets device context. wxGTK draws every kind of device
// context with Cairo: a window's paint or client context, a memory context on
// a wxBitmap and, inside a print job, the printer context that wxPrintout
// hands out. CanvasForDC gives that Cairo context to a CairoCanvas whose
// device is the context's: its size, its resolution and whether it prints.
//
// The wx context's own transformation (device origin, user scale) stays in
// force underneath: the canvas's device pixels are the context's logical
// units. Draw with either the canvas or the wx context at a time, and destroy
// the canvas before the context.
#pragma once

#include <memory>

#include "platform/canvas/bitmap.h"
#include "platform/canvas/cairocanvas.h"

class wxBitmap;
class wxDC;

namespace qk {

// The device of a wx context: its size in its logical units, its resolution
// (a printer's own; for a window or memory context the screen's) and whether
// it is a printer context.
DeviceInfo DeviceOf(const wxDC& dc);

// A canvas that draws on the context; null when the context is not usable or
// has no Cairo context.
std::unique_ptr<CairoCanvas> CanvasForDC(wxDC& dc);

// A copy of the pixels as a wx bitmap (a back buffer or a picture shown
// through wx), with their transparency when the bitmap has any.
wxBitmap ToWxBitmap(const Bitmap& bitmap);
// A copy of a wx bitmap's pixels (with alpha when the wx bitmap has it).
Bitmap FromWxBitmap(const wxBitmap& bitmap);

}  // namespace qk
