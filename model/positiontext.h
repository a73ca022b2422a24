// The text of a play position as the position label shows it.
#pragma once

#include <string>

// "%03d:%02d:%03d" of measure + 1, beat + 1 and tick (measure and beat count
// from 0 in the model and from 1 on screen): measure 0, beat 0, tick 5 is
// "001:01:005".
std::string FormatPosition(int measure, int beat, int tick);
