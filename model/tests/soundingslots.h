// Test access to the MIDI import's sounding-note slots, which only the import
// and the note lists reach.
#pragma once

#include "model/midifile.h"

struct CMidiFileTestPeer {
    static CNoteData* Get(const CMidiFile& song, int slot) { return song.GetSoundingNote(slot); }
    static void Set(CMidiFile& song, int slot, CNoteData* note) { song.SetSoundingNote(slot, note); }
};
