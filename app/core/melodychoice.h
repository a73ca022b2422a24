// The melody choice of the program's song view (it stands in for the
// print-layout view): which of the two melody tracks it shows. The track box's
// entries set it, its body cycles it; the track box then names it
// (CQkFrame::SetMelodyTrack: 0 "Both Melody", 1 "Melody1", 2 "Melody2").
#pragma once

namespace qk::app::melody {

inline constexpr int kMelody1 = 33029, kMelody2 = 33030, kMelodyTwo = 33031, kMelodyOne = 33231;
inline constexpr int kCycle = 33021;  // the track box's body

// The choice after a command: 33029 -> 1, 33030 -> 2, 33031 (both) -> 0,
// 33231 (one) -> 1, 33021 cycles 0, 1, 2, 0; any other command keeps it.
int Next(int command, int choice);
// The check mark of an entry: 33029 when 1, 33030 when 2, 33031 when 0, 33231
// when not 0.
bool Checked(int command, int choice);
// Whether the view shows a track (0-based) under a choice: the melodies are
// tracks 1 and 2; every other track shows always.
bool Shows(int choice, int track);

}  // namespace qk::app::melody
