// What an edit of the song document changed, so that each view repaints only
// what it shows of that.
//
// Tracks: `track` is the song's 0-based track index (the index of
// CMidiFile::GetNoteList, so melody 1 is track 1); kAllTracks says the change
// concerns every track.
//
// Pointers into the song: the document's CMidiFile object stays the same for
// the document's whole life, but its contents (note lists, notes, symbols,
// event lists, measure table) are rebuilt by a load or revert, a new song, a
// MIDI import, and every song dialog's edit and its undo and redo. Each
// rebuild raises the document's generation (CQkDocumentData::GetGeneration)
// and its hint says `rebuildsNotes`. The rule for every holder of pointers
// into the song's contents (hit areas, the current note, a selection, a drag,
// a cached note list): it drops them on a hint that rebuildsNotes, and before
// it uses them it checks that the generation it took them at is still the
// document's (a hint without a QkDocChangeHint, such as the framework's own
// refresh after a load, comes with a new generation too). A track step's undo
// or redo only flips notes' deleted marks: the pointers stay valid.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace qk {

struct DocChangeHint {
    enum class Kind : int32_t {
        kAll = 0,       // anything: redraw everything
        kNotes,         // notes or notation symbols of a track
        kLyric,         // the lyric of a track
        kChords,        // chord and style values
        kMeasures,      // measure table, song length, measure marks
        kTracks,        // track count, track bytes, a track's events, the tempo list
        kSongInfo,      // titles, document information, print layout values
        kPlayPosition,  // only the play position moved: from oldTick to newTick
    };
    static constexpr int32_t kAllTracks = -1;
    static constexpr int32_t kSongEnd = std::numeric_limits<int32_t>::max();

    Kind kind = Kind::kAll;
    int32_t track = kAllTracks;  // the song's 0-based track index, or kAllTracks
    int32_t firstTick = 0;
    int32_t lastTick = kSongEnd;
    // The song's contents were rebuilt: pointers into them are stale (see the
    // rule above).
    bool rebuildsNotes = false;
    // kPlayPosition only: the absolute ticks of the play position before and
    // after the move, so that a view repaints the mark's old and new strips.
    // firstTick and lastTick then span both.
    int32_t oldTick = 0;
    int32_t newTick = 0;

    static DocChangeHint All() { return {}; }
    static DocChangeHint Range(Kind kind, int32_t track, int32_t first, int32_t last) {
        DocChangeHint hint;
        hint.kind = kind;
        hint.track = track;
        hint.firstTick = first;
        hint.lastTick = last;
        return hint;
    }
    static DocChangeHint PlayPosition(int32_t from, int32_t to) {
        DocChangeHint hint = Range(Kind::kPlayPosition, kAllTracks, std::min(from, to), std::max(from, to));
        hint.oldTick = from;
        hint.newTick = to;
        return hint;
    }
    // The same hint for an edit that rebuilt the song's contents.
    DocChangeHint Rebuilding() const {
        DocChangeHint hint = *this;
        hint.rebuildsNotes = true;
        return hint;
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
