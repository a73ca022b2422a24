/*
 * Implements the document's dialog interface by handing each call straight to the matching
 * function of the dialog library. Song, play data, track and measure are passed through unchanged,
 * and the library's return value comes back as the result. GotoMeasure is the only one that takes
 * the whole document data and reads the song and play data from it itself.
 */
#include "app/drennicdialogs.h"

#include "dialogs/drennic.h"
#include "viewframe/core/docdata.h"

int CDrennicDocDialogs::SetMeasure(CMidiFile* song) { return ZnDrennicSetMeasure(song); }

int CDrennicDocDialogs::SetMeasureKey(CMidiFile* song, CPlayData* play) { return ZnDrennicSetMeasureKey(song, play); }

int CDrennicDocDialogs::SetTempo(CMidiFile* song, CPlayData* play) { return ZnDrennicSetTempo(song, play); }

int CDrennicDocDialogs::InsertMeasures(CMidiFile* song, CPlayData* play, int track) {
    return ZnDrennicInsertMeasures(song, play, track);
}

int CDrennicDocDialogs::DeleteMeasures(CMidiFile* song, CPlayData* play, int track) {
    return ZnDrennicDeleteMeasures(song, play, track);
}

int CDrennicDocDialogs::SetMeasureEnd(CMidiFile* song, int measure) { return ZnDrennicSetMeasureEnd(song, measure); }

int CDrennicDocDialogs::SetMeasureRepeat(CMidiFile* song, int measure) {
    return ZnDrennicSetMeasureRepeat(song, measure);
}

int CDrennicDocDialogs::GotoMeasure(qk::CQkDocumentData* document) {
    // A null document answers qk::kIdCancel without calling the library.
    if (document == nullptr) return qk::kIdCancel;
    return ZnDrennicGotoMeasure(document->GetSong(), document->GetPlayData());
}

int CDrennicDocDialogs::MidiImport(CMidiFile* song) { return ZnDrennicMidiInport(song); }
