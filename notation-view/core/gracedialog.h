// The grace-notes dialog's settings and its preview, without the windows:
// up to three grace notes before or after a note, in sixteenths or
// thirty-seconds, each with a step (the digits 1-7), an accidental and an
// octave. The count stays within 1..3 whatever is clicked:
// - choosing note n (0-2) raises the count to at least n + 1;
// - "None" (offered for the second and third note) set on note n leaves the
//   notes from n on out (count n); cleared it takes note n back (count n + 1).
#pragma once

#include "model/symbols.h"
#include "platform/canvas/canvas.h"

namespace qk::gallidor {

class GraceDialogModel {
public:
    static constexpr int kPreviewFontPx = 32;

    // Before the note, first note chosen, sixteenths, step 1, no accidental,
    // middle octave, one note.
    GraceDialogModel();

    void SelectNote(int note);  // 0..2; others are ignored
    int GetSelectedNote() const { return selected_; }
    void SetAfter(bool after) { record_.after = after ? 1 : 0; }
    bool IsAfter() const { return record_.after != 0; }
    // 2 sixteenths, 3 thirty-seconds; others are ignored.
    void SetBeams(int beams);
    // The selected note's step (0-6), accidental (-2..+2) and octave (1-7);
    // values outside are ignored.
    void SetStep(int step);
    void SetAccidental(int accidental);
    void SetOctave(int octave);
    int GetStep() const { return record_.step[selected_]; }
    int GetAccidental() const { return record_.accidental[selected_]; }
    int GetOctave() const { return record_.octave[selected_]; }

    bool IsNoneEnabled() const { return selected_ > 0; }
    bool IsNoneChecked() const { return selected_ > 0 && record_.count <= selected_; }
    void SetNone(bool none);

    int GetCount() const { return record_.count; }
    const CGraceRecord& GetRecord() const { return record_; }

    // The preview: the grace notes centred in a white area in the music font.
    void PaintPreview(Canvas& dc, const Rect& area) const;

private:
    CGraceRecord record_;
    int selected_ = 0;
};

}  // namespace qk::gallidor
