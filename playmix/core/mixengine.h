// What the play/mix panel asks of the playback engine: channel levels, the
// play position, melody and part mutes, record track and record arming. The
// library's real one calls the engine's exports; tests give a fake.
#pragma once

class CPlayData;

namespace qk::playmix {

// A play position as the panel shows it: measure and beat from 0, the tick
// within the beat.
struct MixPosition {
    int measure = 0;
    int beat = 0;
    int tick = 0;
    friend bool operator==(const MixPosition&, const MixPosition&) = default;
};

class IMixEngine {
public:
    virtual ~IMixEngine() = default;
    // The level of channel 0-15 (velocity of its latest note); the engine
    // resets it to 0 with the read.
    virtual int TakeLevel(int channel) = 0;
    // The position of the play data.
    virtual MixPosition Position(CPlayData* play) = 0;
    virtual void SetMelodyMute(int melody, bool mute) = 0;
    virtual void SetChordMute(int part, bool mute) = 0;
    // 0 melody 1, 1 melody 2, -1 none.
    virtual void SetRecordTrack(int track) = 0;
    virtual void SetRecordFlag(bool arm) = 0;
};

}  // namespace qk::playmix
