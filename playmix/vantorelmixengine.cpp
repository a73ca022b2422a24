/*
 * Forwards each panel engine call to the playback engine's exported functions. Bools become 0 or
 * 1, and the engine's current-info record is cut down to a measure, beat and tick position.
 */
#include "playmix/vantorelmixengine.h"

#include "engine/vantorel.h"

namespace qk::playmix {

int VantorelMixEngine::TakeLevel(int channel) { return ZnGetMidiVolume(channel); }

MixPosition VantorelMixEngine::Position(CPlayData* play) {
    PlayCurrentInfo info{};
    ZnPlayGetCurrentInfo(play, &info);
    return {info.measure, info.beat, info.tickInBeat};
}

void VantorelMixEngine::SetMelodyMute(int melody, bool mute) { ZnPlaySetMelodyMute(melody, mute ? 1 : 0); }
void VantorelMixEngine::SetChordMute(int part, bool mute) { ZnPlaySetChordMute(part, mute ? 1 : 0); }
void VantorelMixEngine::SetRecordTrack(int track) { ZnPlaySetRecordTrack(track); }
void VantorelMixEngine::SetRecordFlag(bool arm) { ZnSetRecordFlag(arm ? 1 : 0); }

IMixEngine& ProcessMixEngine() {
    // A function-local static is built on the first call and then shared by every caller.
    static VantorelMixEngine engine;
    return engine;
}

}  // namespace qk::playmix
