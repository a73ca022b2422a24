// The song dialogs of the document commands, shown by the dialog library.
#pragma once

#include "viewframe/core/docdialogs.h"

// Each member overrides a method of qk::IDocDialogs, and the class is final.
class CDrennicDocDialogs final : public qk::IDocDialogs {
public:
    int SetMeasure(CMidiFile* song) override;
    int SetMeasureKey(CMidiFile* song, CPlayData* play) override;
    int SetTempo(CMidiFile* song, CPlayData* play) override;
    // The track number goes to the library as given; these methods do no range check.
    int InsertMeasures(CMidiFile* song, CPlayData* play, int track) override;
    int DeleteMeasures(CMidiFile* song, CPlayData* play, int track) override;
    int SetMeasureEnd(CMidiFile* song, int measure) override;
    int SetMeasureRepeat(CMidiFile* song, int measure) override;
    // Takes the document data instead of its parts, and tolerates null.
    int GotoMeasure(qk::CQkDocumentData* document) override;
    int MidiImport(CMidiFile* song) override;
};
