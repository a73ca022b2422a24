// An engine for the panel's tests: records every call in order and hands out
// the levels and positions the test sets.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "playmix/core/mixengine.h"

namespace playmixtest {

// Calls that change engine state are logged as text in the order made. Level reads are only
// counted, so call sequences compare without them.
class FakeMixEngine : public qk::playmix::IMixEngine {
public:
    int TakeLevel(int channel) override {
        ++levelReads;
        // Reading a channel clears it, so a level counts once; a channel never set reads 0.
        const int v = levels[channel];
        levels[channel] = 0;
        return v;
    }
    qk::playmix::MixPosition Position(CPlayData*) override {
        calls.push_back("Position");
        return position;
    }
    void SetMelodyMute(int melody, bool mute) override {
        calls.push_back("MelodyMute(" + std::to_string(melody) + "," + std::to_string(mute) + ")");
    }
    void SetChordMute(int part, bool mute) override {
        calls.push_back("ChordMute(" + std::to_string(part) + "," + std::to_string(mute) + ")");
    }
    void SetRecordTrack(int track) override { calls.push_back("RecordTrack(" + std::to_string(track) + ")"); }
    void SetRecordFlag(bool arm) override { calls.push_back("RecordFlag(" + std::to_string(arm) + ")"); }

    // Hands back the log and empties it, so each check sees only the calls made since the last
    // one.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }

    std::map<int, int> levels;
    qk::playmix::MixPosition position;
    std::vector<std::string> calls;
    int levelReads = 0;
};

}  // namespace playmixtest
