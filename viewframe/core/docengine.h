// What the song document asks of the playback engine: a narrow interface over
// the engine library's exports, so that the document runs without devices in
// tests (FakeDocEngine there) and with the real engine in the program.
#pragma once

#include <cstdint>
#include <string>

#include "engine/playcurrentinfo.h"

class CMidiFile;
class CPlayData;
class CSystemMsgData;

namespace qk {

class IDocEngine {
public:
    virtual ~IDocEngine() = default;

    // A play data for a song; null when the engine cannot make one.
    virtual CPlayData* CreatePlayData(CMidiFile* song) = 0;
    // Frees a play data (stopping it first when it plays); null is ignored.
    virtual void ReleasePlayData(CPlayData* play) = 0;
    // Starts (1) or stops (0) playback of a play data; 1 when it did.
    virtual int PlayDataPlay(CPlayData* play, int start) = 0;
    // Resets every port to the time division and sends the table's automatic
    // messages (none for a null table).
    virtual void SendSysxData(const CSystemMsgData* messages, uint32_t division) = 0;
    // The play position; 1 while playing.
    virtual int GetCurrentInfo(CPlayData* play, PlayCurrentInfo* info) = 0;
    // Moves the play position to the measure, beat and tick of `info` and
    // writes back the absolute tick and the tempo there; 0 for a null play data.
    virtual int SetCurrentInfo(CPlayData* play, PlayCurrentInfo* info) = 0;
    // Writes the song with its accompaniment as a Standard MIDI File; 1 when written.
    virtual int SaveAsMidi(CPlayData* play, const std::string& path) = 0;
    // The system-message dialog over the table; 1 when the table changed.
    virtual int EditSystemMessages(CSystemMsgData* messages) = 0;
};

}  // namespace qk
