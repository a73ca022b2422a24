/*
 * Turns presses on a symbol page into symbols added through the score engine, each recorded as one
 * history step by the commit callback. OnLeftDown chooses the kind. A span index starts a drag
 * kept in span_, which OnMouseMove updates, PaintPreview draws and OnLeftUp or Cancel ends. Text
 * and grace presses only tell the caller to show its box or dialog, whose result comes back
 * through AddText or AddGrace. Every other index is added at once, and every addition passes
 * through Commit.
 */
#include "notation-view/core/symbolplacer.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "model/symbols.h"
#include "notation-engine/draw/notationdraw.h"
#include "notation-view/core/numberedview.h"

namespace qk::gallidor {

using namespace qk::notation;

namespace {
// Indexes 0 to 3 and the text span are placed by press, drag and release; all others by a single
// press.
bool IsSpanIndex(int index) { return (index >= 0 && index <= 3) || index == kSymbolTextSpan; }
}  // namespace

SymbolPlacer::Press SymbolPlacer::OnLeftDown(int index, Point at, bool snap) {
    // Any unfinished span is dropped first, so a lost release cannot carry an old anchor into the
    // next symbol.
    span_.reset();
    if (view_.GetNotation() != CNumberedViewLogic::Notation::kNumbered) return Press::kNothing;
    if (index < 0 || index >= kPaletteSize) return Press::kNothing;
    // Every kind starts at a tick of the shown measures.
    if (view_.GetMeasureWindow().XToTick(at.x, snap) < 0) return Press::kNothing;
    if (IsSpanIndex(index)) {
        span_ = Span{index, at, at, snap};
        return Press::kSpan;
    }
    if (index == kSymbolText) return Press::kTextBox;
    if (index == kSymbolGrace) return Press::kGraceDialog;
    // No end point is passed here, and a null result, meaning nothing was added, reads as
    // kNothing.
    return Commit(view_.GetEngine().AddPaletteSymbol(index, at, nullptr, snap)) ? Press::kAdded : Press::kNothing;
}

void SymbolPlacer::OnMouseMove(Point at) {
    if (span_) span_->at = at;
}

bool SymbolPlacer::OnLeftUp(Point at) {
    if (!span_) return false;
    // The span is copied and cleared before adding, so the placer is idle again even when the
    // engine adds nothing.
    const Span span = *span_;
    span_.reset();
    return Commit(view_.GetEngine().AddPaletteSymbol(span.index, span.anchor, &at, span.snap));
}

void SymbolPlacer::PaintPreview(Canvas& dc) {
    if (!span_) return;
    const Point a = span_->anchor;
    const Point b = span_->at;
    CanvasStateScope scope(dc);
    dc.SetPen(Pen::Solid(kWhite));
    dc.SetBrush(Brush::Null());
    const int left = std::min(a.x, b.x);
    const int right = std::max(a.x, b.x);
    // dy is the drag's vertical distance: the half-opening of a wedge, or the half-height of a
    // slur's box.
    const int dy = std::abs(b.y - a.y);
    switch (span_->index) {
        case kSymbolWedgeOpen:
        case kSymbolWedgeClose: {
            // The apex stays at the left (opening) or right (closing) end,
            // whichever way the mouse went from the anchor.
            const int apex = span_->index == kSymbolWedgeOpen ? left : right;
            const int open = span_->index == kSymbolWedgeOpen ? right : left;
            dc.MoveTo(apex, a.y);
            dc.LineTo(open, a.y + dy);
            dc.MoveTo(apex, a.y);
            dc.LineTo(open, a.y - dy);
            break;
        }
        case kSymbolSlurAbove:
        case kSymbolSlurBelow: {
            // At least 1, so a flat drag still gives a box 3 pixels tall rather than an empty one.
            const int h = std::max(dy, 1);
            const Rect box{left, a.y - h, right + 1, a.y + h + 1};
            // Counter-clockwise from the right end: the upper half, else the lower.
            if (span_->index == kSymbolSlurAbove)
                dc.Arc(box, {right, a.y}, {left, a.y});
            else
                dc.Arc(box, {left, a.y}, {right, a.y});
            break;
        }
        case kSymbolTextSpan: {
            CMeasureWindow& window = view_.GetMeasureWindow();
            const int32_t from = window.XToTick(a.x, span_->snap);
            int32_t to = window.XToTick(b.x, span_->snap);
            // A press outside the measures shows no span; a release outside them shows a span of
            // zero length at the press tick.
            if (from < 0) break;
            if (to < 0) to = from;
            // The preview symbol is built here only for drawing and is never added to the song;
            // its ticks are sorted so a leftward drag works too.
            CSymbolData preview;
            preview.type = kSymbolTextSpan;
            preview.startTick = std::min(from, to);
            preview.endTick = std::max(from, to);
            view_.GetEngine().GetSymbolRect(dc, preview, preview.startTick, preview.endTick, a.y, true);
            break;
        }
        default:
            break;
    }
}

bool SymbolPlacer::AddText(std::string_view text, Point at, bool snap) {
    if (text.empty() || view_.GetNotation() != CNumberedViewLogic::Notation::kNumbered) return false;
    CScoreEngine& engine = view_.GetEngine();
    // The text is set on the engine only around this one call and cleared afterwards, whether or
    // not a symbol was added, so a later text symbol cannot reuse it.
    engine.SetSymbolText(std::string(text));
    const bool added = Commit(engine.AddPaletteSymbol(kSymbolText, at, nullptr, snap));
    engine.SetSymbolText({});
    return added;
}

bool SymbolPlacer::AddGrace(const CGraceRecord& record, Point at, bool snap) {
    if (view_.GetNotation() != CNumberedViewLogic::Notation::kNumbered) return false;
    return Commit(view_.GetEngine().AddGraceNotesAt(record, at, snap));
}

bool SymbolPlacer::Commit(const CSymbolData* added) {
    if (added == nullptr) return false;
    const int track = view_.GetTrack();
    // Without a callback the symbol stays added but no step is recorded; the step and the change
    // hint both cover the new symbol's tick range on the view's current track.
    if (commit_)
        commit_(MakeTrackStepEdit(track, added->startTick, added->endTick),
                DocChangeHint::Range(DocChangeHint::Kind::kNotes, track, added->startTick, added->endTick));
    return true;
}

}  // namespace qk::gallidor
