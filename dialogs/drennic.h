// Drennic, the dialog library: its plain exports.
//
// Every modal dialog that edits the song (measures, key and time, tempo, note
// information, MIDI file import, measure marks, patches, go-to, insertion and
// deletion of measures) is one export. Each runs its dialog with the library's
// own resources and, on OK, edits the caller's objects in place. The results
// are those of the dialog: 1 (OK) or 2 (Cancel); a dialog that cannot be shown
// (no running wx application, a null song) returns 2 and changes nothing.
//
// The exports take the song (CMidiFile, owned by the caller) and, where the
// play position matters, the engine's play data of that song (CPlayData, made
// by ZnPlayCreateData; null is allowed and counts as measure 1). All are called
// on the user-interface thread, and none of them while that song plays.
#pragma once

#include <cstdint>

#define ZN_DRENNIC_API extern "C" __attribute__((visibility("default")))

class CMidiFile;
class CNoteData;
class CPlayData;

// --- song-editing dialogs --------------------------------------------------------
// Total measures (538): the song's measure count.
ZN_DRENNIC_API int ZnDrennicSetMeasure(CMidiFile* song);
// Tempo (602) at a position, opened at the play position.
ZN_DRENNIC_API int ZnDrennicSetTempo(CMidiFile* song, CPlayData* play);
// Key and time (570) at a measure, opened at the play position's measure.
ZN_DRENNIC_API int ZnDrennicSetMeasureKey(CMidiFile* song, CPlayData* play);
// Note information (579) of one note of a track's note list (a plain note or a
// group member); on OK the note is replaced by an edited copy (the pointer is
// no longer the song's note then).
ZN_DRENNIC_API int ZnDrennicSetNoteInfo(CMidiFile* song, CNoteData* note, int track);
// A Standard MIDI File chosen in a file dialog, then the choice of its melody
// tracks (587); on OK the song's measures, tempo, tracks 1 and 2 and their
// names, lyrics and resolution are those of the file. A file that cannot be
// read is reported and leaves the song as it was (2).
ZN_DRENNIC_API int ZnDrennicMidiInport(CMidiFile* song);
// Ending marks (601) at a measure (0-based).
ZN_DRENNIC_API int ZnDrennicSetMeasureEnd(CMidiFile* song, int measure);
// Repeat marks (600) from a measure (0-based).
ZN_DRENNIC_API int ZnDrennicSetMeasureRepeat(CMidiFile* song, int measure);
// Go to (682): a measure number; on OK the play position moves there.
ZN_DRENNIC_API int ZnDrennicGotoMeasure(CMidiFile* song, CPlayData* play);
// Insert or delete measures (684) of a track (1 or 2) or, with -1 or 0, of
// both tracks and the accompaniment; the start is the play position's measure.
// The song's undo history of the tracks concerned is cleared.
ZN_DRENNIC_API int ZnDrennicInsertMeasures(CMidiFile* song, CPlayData* play, int track);
ZN_DRENNIC_API int ZnDrennicDeleteMeasures(CMidiFile* song, CPlayData* play, int track);

// --- patches -------------------------------------------------------------------
// Patch selection (567) for a track (1 or 2, used for the preview): on OK the
// chosen patch's program, bank byte B (bank1, bank LSB) and bank byte A (bank2,
// bank MSB) are written through the pointers; nothing is written otherwise.
ZN_DRENNIC_API int ZnDrennicSetPatch(int track, uint8_t* program, uint8_t* bank1, uint8_t* bank2);
// The patch-name list (501); it shows the names and stores nothing.
ZN_DRENNIC_API int ZnDrennicModifyPatchName();
// The name of a patch number (program | B << 8 | A << 16) in the language in
// force (UTF-8): "<index>-<name>" of the first patch-table entry with those
// bytes, else "Patch<program>(<B>,<A>)". The text stays valid until the next
// call on the same thread.
ZN_DRENNIC_API const char* ZnDrennicGetPatchName(int patch);

// --- print dialogs and about box (declared with their code) --------------------
