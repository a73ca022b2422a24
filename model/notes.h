// Notes and note lists.
//
// This header holds what the song needs to own and build a track's note list
// and to read a note's position and length; the note-editing operations, group
// chains and the undo list are added with note editing.
#pragma once

#include <cstdint>

#include "midiobject.h"

class CMidiFile;

// One note. The key is the stored (staff) key; the sounding key also depends on
// the accidental, the key signature and the song's absolute-key flag.
class CNoteData : public CMidiObject {
public:
    // Flag bits.
    static constexpr uint8_t kUpperStaff = 0x01;
    static constexpr uint8_t kGroupMask = 0x0E;  // group kind 1, 2 or 3 in bits 1-3
    static constexpr uint8_t kDeleted = 0x80;

    CNoteData() = default;
    CNoteData(uint8_t key_, uint8_t velocity_, uint32_t length_, int8_t accidental_)
        : key(key_), velocity(velocity_), accidental(accidental_), length(length_) {}

    uint8_t key = 0;
    uint8_t velocity = 120;
    int8_t accidental = 0;
    uint8_t flags = 0;
    uint32_t length = 30;
};

// The notes of one track (group heads and plain notes) in ascending tick order.
// The song holds the first list of each track's chain.
class CNoteList : public CMidiTypedList<CNoteData> {
public:
    CNoteList() = default;
    CNoteList(CMidiFile* song, int track) : song_(song), track_(track) {}

    CMidiFile* GetSong() const { return song_; }
    // The song that owns the list (when songs exchange their contents).
    void SetSong(CMidiFile* song) { song_ = song; }
    int GetTrack() const { return track_; }

    uint16_t GetTicksPerQuarter() const { return ticksPerQuarter_; }
    // 0 is refused.
    void SetTicksPerQuarter(uint16_t ticksPerQuarter) {
        if (ticksPerQuarter != 0) ticksPerQuarter_ = ticksPerQuarter;
    }

private:
    CMidiFile* song_ = nullptr;
    int track_ = 0;
    uint16_t ticksPerQuarter_ = 120;
};
