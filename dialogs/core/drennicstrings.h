// String ids of the dialog library's resources (resources/ui/Drennic).
#pragma once

namespace drennic {

inline constexpr int IDS_NO_SELECT = 61535;
inline constexpr int IDS_REPEAT_ORDER = 61536;
inline constexpr int IDS_PATCH_COL_NAME = 61537;
inline constexpr int IDS_PATCH_COL_INDEX = 61538;
inline constexpr int IDS_PATCH_COL_BANK = 61539;
inline constexpr int IDS_PATCH_PROFILE = 61540;
inline constexpr int IDS_INSERT_MEASURES = 61541;
inline constexpr int IDS_DELETE_MEASURES = 61542;
inline constexpr int IDS_IMPORT_NOT_FORMAT1 = 61543;
inline constexpr int IDS_IMPORT_FAILED = 61544;
// Values the dialogs refuse.
inline constexpr int IDS_RANGE = 61600;        // %s from, %s to
inline constexpr int IDS_TEMPO_ZERO = 61601;
inline constexpr int IDS_BEAT_TOO_SHORT = 61602;  // %s ticks per quarter
inline constexpr int IDS_BEATS_RANGE = 61603;
inline constexpr int IDS_IMPORT_TOO_MANY_TRACKS = 61605;
inline constexpr int IDS_IMPORT_SAME_TRACK = 61606;
inline constexpr int IDS_PATCH_COLUMN = 61610;
inline constexpr int IDS_MIDI_FILTER = 61611;
inline constexpr int IDS_TRACK_ENTRY = 61612;  // %02d
inline constexpr int IDS_DIVISION = 61613;     // %s ticks per quarter

}  // namespace drennic
