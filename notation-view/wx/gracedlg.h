// The grace-notes dialog: which note (first to third), before or after the
// note, sixteenths or thirty-seconds, each note's step, accidental and octave,
// "None" for the second and third note, and a live preview.
#pragma once

#include <optional>

#include "model/symbols.h"

class wxWindow;

// The record on OK; nothing on Cancel.
std::optional<CGraceRecord> RunGraceNotesDialog(wxWindow* parent);
