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
// Records as the document keeps them: little-endian, no padding.

// A font as the document's text styles keep it (60 bytes): height and width at
// 96 dots per inch, escapement, orientation, weight, eight bytes from italic to
// pitch and family, and a face name ending in a zero.
struct DrennicLogFont {
    int32_t height;
    int32_t width;
    int32_t escapement;
    int32_t orientation;
    int32_t weight;
    uint8_t italic;
    uint8_t underline;
    uint8_t strikeOut;
    uint8_t charSet;
    uint8_t outPrecision;
    uint8_t clipPrecision;
    uint8_t quality;
    uint8_t pitchAndFamily;
    char faceName[32];
};
static_assert(sizeof(DrennicLogFont) == 60);

// The page number (the document's text style 3): position 0 none, 1 page
// head, 2 page tail; alignment 0 left, 1 centre, 2 right; the font; the
// colour (0x00BBGGRR).
struct DrennicPageNumber {
    uint32_t position;
    uint32_t alignment;
    DrennicLogFont font;
    uint32_t colour;
};
static_assert(sizeof(DrennicPageNumber) == 72);

// Note printing, laid out as the document's page layout keeps it after its
// insets: note scale (the size shown is scale x 24), row split (a whole
// number), note colour, and the two print flags.
struct DrennicNotePrint {
    float scale;
    float rowSplit;
    uint32_t colour;
    int32_t printChord;
    int32_t printText;
};
static_assert(sizeof(DrennicNotePrint) == 20);

// The page margins in millimetres, in the document's order.
struct DrennicPageMargins {
    double left;
    double right;
    double top;
    double bottom;
};
static_assert(sizeof(DrennicPageMargins) == 32);

// Page number (130): position, alignment, and a font and colour chosen in the
// font dialog. On OK all four are written (the font too: a font chosen and
// then cancelled with the dialog is not kept).
ZN_DRENNIC_API int ZnDrennicSetPageNumber(DrennicPageNumber* settings);
// Note print information (679): size (a whole number of 4-144, 24 = scale 1),
// row split (a whole number of 0-500), colour, the print flags. A size or row
// split that is not such a number is refused with a message and the dialog
// stays open.
ZN_DRENNIC_API int ZnDrennicSetNotePrintInfo(DrennicNotePrint* settings);
// Page margins (683): each as a number of millimetres from 0 to 50, typed
// ("12.5", "12.5mm") or set in whole millimetres with its spin control. A
// typed value that is not such a number is refused with a message and the
// dialog stays open.
ZN_DRENNIC_API int ZnDrennicSetPageSide(DrennicPageMargins* margins);
// The about box (121).
ZN_DRENNIC_API void ZnDrennicOnAbout();
