/*
 * Draws a command's tool picture on a white 24-bit bitmap and masks every white pixel, so the
 * ground shows through; a command without a picture gets an invalid bitmap.
 */
#include "notation-view/wx/toolbitmaps.h"

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "notation-view/core/toolpicture.h"
#include "platform/canvas/wx/wxcanvas.h"

wxBitmap ToolBitmap(int command, bool playing, int size) {
    qk::gallidor::ToolPicture picture{};
    if (!qk::gallidor::ToolPictureOf(command, playing, picture)) return {};
    wxBitmap bitmap(size, size, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        if (auto canvas = qk::CanvasForDC(dc)) qk::gallidor::DrawToolPicture(*canvas, picture, {0, 0, size, size});
    }
    wxImage image = bitmap.ConvertToImage();
    image.SetMaskColour(255, 255, 255);
    return wxBitmap(image);
}
