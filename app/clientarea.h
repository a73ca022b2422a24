// The main program's client area while no view is open (its picture tiled
// from the top-left corner) and the program's cursors, loaded once at start-up.
#pragma once

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/window.h>

class CClientBackground : public wxWindow {
public:
    explicit CClientBackground(wxWindow* parent);
    const wxBitmap& Tile() const { return tile_; }

private:
    void OnPaint(wxPaintEvent& e);
    wxBitmap tile_;
};

// Loads the program's cursors (resource pictures 309-316, 347, 348) and the
// system's arrow, cross and sizing cursors; again does nothing.
void LoadCursorTable();
// A cursor of the table by its resource id, or one of the system's by its
// wxStockCursor; the arrow for an id the table does not have.
const wxCursor& ProgramCursor(int id);
