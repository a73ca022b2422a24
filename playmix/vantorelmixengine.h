// The panel's engine interface over the playback engine's exports.
#pragma once

#include "playmix/core/mixengine.h"

namespace qk::playmix {

class VantorelMixEngine : public IMixEngine {
public:
    int TakeLevel(int channel) override;
    MixPosition Position(CPlayData* play) override;
    void SetMelodyMute(int melody, bool mute) override;
    void SetChordMute(int part, bool mute) override;
    void SetRecordTrack(int track) override;
    void SetRecordFlag(bool arm) override;
};

// The one the library's windows use unless they are given another.
IMixEngine& ProcessMixEngine();

}  // namespace qk::playmix
