// The measure ruler across the top of a notes frame: a thin window over
// MeasureRulerLogic, drawing into a back buffer, with the autoscroll timer.
#pragma once

#include <functional>

#include <wx/timer.h>
#include <wx/window.h>

#include "notation-view/core/measureruler.h"

class CQkDocument;
class INotationPane;

class CMeasureRulerBar : public wxWindow {
public:
    // changed: the selection or the scroll position moved (the frame repaints).
    CMeasureRulerBar(wxWindow* parent, CQkDocument* doc, INotationPane* pane, std::function<void()> changed);
    ~CMeasureRulerBar() override;
    qk::gallidor::MeasureRulerLogic& Logic() { return logic_; }
    // The pane whose layout the ruler shows (the frame's active pane); a
    // selection under way ends.
    void SetPane(INotationPane* pane);

private:
    void OnPaint(wxPaintEvent&);
    void EndSelecting();

    INotationPane* pane_;
    qk::gallidor::MeasureRulerLogic logic_;
    std::function<void()> changed_;
    wxTimer timer_;
};
