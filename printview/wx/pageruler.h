// A page ruler of the print-layout view: centimetres from the printable
// area's edge, the margins shaded, and the margins dragged with the mouse
// (the left and top ones move the page's free objects along). While a margin
// moves only the ruler repaints; on release the view lays the pages out again.
#pragma once

#include <wx/window.h>

#include "printview/core/pagegeometry.h"

class CPrintFrame;

class CPageRuler : public wxWindow {
public:
    CPageRuler(wxWindow* parent, CPrintFrame* frame, bool horizontal);
    bool IsHorizontal() const { return horizontal_; }
    // Where the page's edge is in the ruler's coordinates (along it).
    int Origin() const;

private:
    void OnPaint(wxPaintEvent&);
    void OnMouse(wxMouseEvent&);
    void OnCaptureLost(wxMouseCaptureLostEvent&);
    int Along(const wxPoint& p) const { return horizontal_ ? p.x : p.y; }

    CPrintFrame* frame_;
    bool horizontal_;
    orvedal::RulerZone dragging_ = orvedal::RulerZone::kNone;
};
