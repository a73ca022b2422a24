// String ids of the dialog library's resources (resources/ui/Drennic), and
// the messages among them.
#pragma once

#include "platform/message.h"

namespace drennic {

// Every message in msg carries this module name together with its numeric id and an English text.
inline constexpr const char* kResourceModule = "Drennic";

// Plain ids, used where only a string id is needed; the ones that need to travel with text are the
// MessageId values below.
inline constexpr int IDS_NO_SELECT = 61535;
inline constexpr int IDS_PATCH_COL_NAME = 61537;
inline constexpr int IDS_PATCH_COL_INDEX = 61538;
inline constexpr int IDS_PATCH_COL_BANK = 61539;
inline constexpr int IDS_PATCH_PROFILE = 61540;
inline constexpr int IDS_INSERT_MEASURES = 61541;
inline constexpr int IDS_DELETE_MEASURES = 61542;
inline constexpr int IDS_PATCH_COLUMN = 61610;
inline constexpr int IDS_MIDI_FILTER = 61611;
inline constexpr int IDS_TRACK_ENTRY = 61612;  // %02d

namespace msg {
// Each entry is the module, its string id and the English text of that id.
inline constexpr qk::MessageId kRepeatOrder{kResourceModule, 61536, "RepeatEnd must larger or equal to RepeatStart"};
inline constexpr qk::MessageId kImportNotFormat1{kResourceModule, 61543, "Quintalark only support midi file format 1"};
inline constexpr qk::MessageId kImportFailed{kResourceModule, 61544, "Error to Load the File!"};
// Values the dialogs refuse.
inline constexpr qk::MessageId kRange{kResourceModule, 61600, "Please enter a whole number from %s to %s."};
inline constexpr qk::MessageId kTempoZero{kResourceModule, 61601, "The tempo must be at least 1 beat per minute."};
// The %s is the resolution in ticks per quarter note, as text.
inline constexpr qk::MessageId kBeatTooShort{
    kResourceModule, 61602, "A beat of this unit would be shorter than one tick at %s ticks per quarter note."};
inline constexpr qk::MessageId kBeatsRange{kResourceModule, 61603, "The beats of a measure must be from 1 to 127."};
// Raised while importing, when the track count goes past 100.
inline constexpr qk::MessageId kImportTooManyTracks{kResourceModule, 61605, "The file has more than 100 tracks."};
inline constexpr qk::MessageId kImportSameTrack{kResourceModule, 61606, "Melody1 and Melody2 cannot be the same track."};
// The note dialog's caption of the resolution.
inline constexpr qk::MessageId kDivision{kResourceModule, 61613, "Note Duration: ( Division=%s )"};
// Every message above (tests check them against the string tables).
inline constexpr const qk::MessageId* kAll[] = {&kRepeatOrder, &kImportNotFormat1, &kImportFailed, &kRange,
                                                 &kTempoZero,   &kBeatTooShort,     &kBeatsRange,   &kImportTooManyTracks,
                                                 &kImportSameTrack, &kDivision};
}  // namespace msg

}  // namespace drennic
