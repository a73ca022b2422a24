/*
 * Keeps the grace-dialog record within its ranges. The setters ignore values out of range and
 * write only the selected note's step, accidental and octave. SelectNote and SetNone keep the
 * count in 1..3. PaintPreview lays the record out twice: once to learn its size, then at the point
 * that centres it.
 */
#include "notation-view/core/gracedialog.h"

#include <algorithm>

#include "notation-engine/draw/notationdraw.h"
#include "platform/canvas/musicfonts.h"

namespace qk::gallidor {

GraceDialogModel::GraceDialogModel() {
    record_.after = 0;
    record_.beams = 2;
    record_.count = 1;
    record_.step = {0, 0, 0};
    record_.accidental = {0, 0, 0};
    record_.octave = {4, 4, 4};
}

void GraceDialogModel::SelectNote(int note) {
    if (note < 0 || note > 2) return;
    selected_ = note;
    // The count only rises here: selecting note 2 with count 1 gives 3, and selecting note 0 with
    // count 3 leaves 3.
    record_.count = std::max(record_.count, note + 1);
}

void GraceDialogModel::SetBeams(int beams) {
    if (beams == 2 || beams == 3) record_.beams = beams;
}

void GraceDialogModel::SetStep(int step) {
    if (step >= 0 && step <= 6) record_.step[selected_] = step;
}

void GraceDialogModel::SetAccidental(int accidental) {
    if (accidental >= -2 && accidental <= 2) record_.accidental[selected_] = accidental;
}

void GraceDialogModel::SetOctave(int octave) {
    if (octave >= 1 && octave <= 7) record_.octave[selected_] = octave;
}

void GraceDialogModel::SetNone(bool none) {
    if (selected_ == 0) return;
    // On note 1, checking "None" gives count 1 and clearing it gives 2; note 0 returns early
    // above, so the count never drops below 1.
    record_.count = none ? selected_ : selected_ + 1;
}

void GraceDialogModel::PaintPreview(Canvas& dc, const Rect& area) const {
    CanvasStateScope scope(dc);
    dc.FillSolidRect(area, kWhite);
    if (!dc.SelectFont(MusicFont(kMusicFontFace, kPreviewFontPx))) return;
    dc.SetTextColor(kBlack);
    dc.SetBkMode(BkMode::Transparent);
    // This call is used only for the size of the picture; the second call draws it at the centred
    // point.
    const Size size = notation::DrawGraceNotes(dc, record_, {}, false);
    // The notes stand left of the point: centre the picture in the area.
    const Point at{(area.left + area.right + size.cx) / 2, (area.top + area.bottom) / 2};
    notation::DrawGraceNotes(dc, record_, at, true);
}

}  // namespace qk::gallidor
