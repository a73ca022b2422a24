// The song dialogs the document commands open (measures, key and time, tempo,
// measure end and repeat, insertion and deletion of measures, go to, MIDI
// import): a narrow interface that the dialog library's adapter implements,
// with a fake for tests. Each returns the dialog's result: 1 (OK) when it
// changed the song, 2 (Cancel) otherwise. The play data only tells the
// dialogs the play position; the song they edit may be a copy of the one the
// play data plays. The dialogs given a play data show only while it stands
// (Cancel while it plays); the others show while the song plays.
#pragma once

class CMidiFile;
class CPlayData;

namespace qk {

class CQkDocumentData;

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

class IDocDialogs {
public:
    virtual ~IDocDialogs() = default;

    // Total measures of the song.
    virtual int SetMeasure(CMidiFile* song) = 0;
    // Key and time signature at the play position of the play data.
    virtual int SetMeasureKey(CMidiFile* song, CPlayData* play) = 0;
    // Tempo at the play position.
    virtual int SetTempo(CMidiFile* song, CPlayData* play) = 0;
    // Inserts or deletes measures from the play position's measure, of a
    // track (the song's track index) or, with -1, of every track.
    virtual int InsertMeasures(CMidiFile* song, CPlayData* play, int track) = 0;
    virtual int DeleteMeasures(CMidiFile* song, CPlayData* play, int track) = 0;
    // Ending marks at a measure (from 0); non-zero when something changed.
    virtual int SetMeasureEnd(CMidiFile* song, int measure) = 0;
    // Repeat marks at a measure (from 0).
    virtual int SetMeasureRepeat(CMidiFile* song, int measure) = 0;
    // Moves the document's play position to a measure the user chooses.
    virtual int GotoMeasure(CQkDocumentData* document) = 0;
    // Asks for a MIDI file and imports it into the song (Cancel when none is chosen).
    virtual int MidiImport(CMidiFile* song) = 0;
};

}  // namespace qk
