// What an edit of the song document changed, so that each view repaints only
// what it shows of that.
#pragma once

#include <cstdint>
#include <limits>

namespace qk {

struct DocChangeHint {
    enum class Kind : int32_t {
        kAll = 0,       // anything: redraw everything
        kNotes,         // notes of a track
        kLyric,         // the lyric of a track
        kChords,        // chord and style values
        kMeasures,      // measure table, song length, measure marks
        kTracks,        // track count, track bytes, events
        kSongInfo,      // titles, document information, print layout values
        kPlayPosition,  // only the play position moved
    };
    static constexpr int32_t kAllTracks = -1;
    static constexpr int32_t kSongEnd = std::numeric_limits<int32_t>::max();

    Kind kind = Kind::kAll;
    int32_t track = kAllTracks;
    int32_t firstTick = 0;
    int32_t lastTick = kSongEnd;

    static DocChangeHint All() { return {}; }
    static DocChangeHint Range(Kind kind, int32_t track, int32_t first, int32_t last) {
        return {kind, track, first, last};
    }
    // Whether a view showing ticks [first, last] of a track must repaint.
    bool Touches(int32_t viewTrack, int32_t first, int32_t last) const {
        if (kind == Kind::kAll) return true;
        if (track != kAllTracks && viewTrack != kAllTracks && track != viewTrack) return false;
        return firstTick <= last && first <= lastTick;
    }
    bool operator==(const DocChangeHint&) const = default;
};

}  // namespace qk
