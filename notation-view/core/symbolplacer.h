// Placing the palette's symbols in the melody view with the mouse (the Write
// tool on a symbol page), each added symbol one step of the document's
// history:
// - wedges, slurs and text spans (palette 0-3 and 7): press, drag, release;
//   while dragging, a preview follows the mouse as an overlay (two lines of a
//   wedge with its apex at the left for 0 and at the right for 1, a half
//   ellipse above for 2 and below for 3, the span line for 7);
// - the text (4): the press asks for the in-place text box; the text typed
//   there becomes a symbol at the box's top-left when it is committed (an
//   empty text adds nothing);
// - grace notes (6): the press asks for the grace-notes dialog, whose record
//   is added at the press point on OK;
// - the tempo mark (5) and the glyphs (8-118): added at the press.
// Symbols are placed in numbered notation only (the staff engine holds no
// symbol placement); in staff notation a press places nothing.
#pragma once

#include <optional>
#include <string_view>

#include "notation-view/core/baredit.h"
#include "platform/canvas/canvas.h"

struct CGraceRecord;
class CSymbolData;

namespace qk::gallidor {

class CNumberedViewLogic;

class SymbolPlacer {
public:
    enum class Press {
        kNothing,      // no symbol here (outside the measures, staff notation)
        kSpan,         // a span started: move and release follow
        kAdded,        // a symbol was added
        kTextBox,      // show the text box at the press point
        kGraceDialog,  // run the grace-notes dialog for the press point
    };

    SymbolPlacer(CNumberedViewLogic& view, CommitFn commit) : view_(view), commit_(std::move(commit)) {}

    Press OnLeftDown(int paletteIndex, Point at, bool snap);
    void OnMouseMove(Point at);
    // Ends a span: adds it from the press to the release point. True when a
    // symbol was added.
    bool OnLeftUp(Point at);
    // Drops a span being placed (capture lost, window closed).
    void Cancel() { span_.reset(); }
    bool IsPlacingSpan() const { return span_.has_value(); }

    // The preview of the span being placed (nothing when none is).
    void PaintPreview(Canvas& dc);

    // The text box's text at its top-left (bytes in the song's code page);
    // an empty text adds nothing.
    bool AddText(std::string_view text, Point at, bool snap);
    bool AddGrace(const CGraceRecord& record, Point at, bool snap);

private:
    struct Span {
        int index = 0;
        Point anchor;
        Point at;
        bool snap = false;
    };
    // Records the symbol the engine just added as one step.
    bool Commit(const CSymbolData* added);

    CNumberedViewLogic& view_;
    CommitFn commit_;
    std::optional<Span> span_;
};

}  // namespace qk::gallidor
