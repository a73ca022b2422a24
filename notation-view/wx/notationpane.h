// The melody view's window as the module's frames see it. The window itself
// (gallidor.cpp) forwards its events to the view's controller; the frames make
// it through CreateNotationPane and reach the controller through it.
#pragma once

#include <functional>
#include <vector>

#include "viewframe/core/changehint.h"
#include "viewframe/core/moduleloader.h"

class wxWindow;
class wxClassInfo;
class CQkDocument;

namespace qk {
class Canvas;
namespace gallidor {
class CNumberedViewLogic;
}
}  // namespace qk

class INotationPane {
public:
    virtual ~INotationPane() = default;
    virtual wxWindow* Window() = 0;
    virtual qk::gallidor::CNumberedViewLogic& Logic() = 0;
    // Makes the whole picture again and shows it at once.
    virtual void Redraw() = 0;
    virtual void OnDocumentChange(const qk::DocChangeHint& hint) = 0;
    // Drawn over the picture after the view's own overlays (a frame's
    // placement preview); empty: nothing.
    virtual void SetExtraOverlay(std::function<void(qk::Canvas&)> paint) = 0;
    // Called when the user scrolled the view to other measures (the wheel, a
    // key): the frame brings the other panes to the same measures and redraws
    // them with this one. Empty: the view redraws itself alone.
    virtual void SetScrolled(std::function<void()> scrolled) = 0;
    // Called when the mouse moved over the view or left it (the frame's
    // ruler marks where it is).
    virtual void SetMouseMoved(std::function<void()> moved) = 0;
    // Tells the view object (the document's active track) and the frame
    // point's track button which melody track the view edits.
    virtual void TellTrack() = 0;
};

// A melody view's window in `parent`, showing the document.
INotationPane* CreateNotationPane(wxWindow* parent, CQkDocument* doc);

// The class of the melody view (the views of both templates).
wxClassInfo* NumberedViewClassInfo();

// The melody view's own commands (its context menus) with their names, for
// the module's command-id scope.
std::vector<qk::ModuleCommandId> ViewCommandIds();
