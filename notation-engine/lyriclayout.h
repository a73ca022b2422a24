// The lyric rows under the notes of a note view: syllable n of each verse
// line of a track's lyric text stands under the note that opens the n-th
// syllable slot of the track, counted from the song's first note. It reads the
// note positions from the engine's hit areas, so it runs after the engine's
// paint of the same view.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/canvas/canvas.h"

class CMidiFile;
class CMeasureWindow;
class CNoteData;
class CNoteList;
class CScoreEngine;

// The syllable slots of a track, the one rule by which the lyric rows and the
// lyric editor count syllables: the track's live notes in walk order (a group
// stands for its live members in chain order); a note opens a new slot unless
// it starts less than a thirty-second note before or after the note that
// opened the last slot (a chord, or notes pressed together, share a slot).
//
// The walk keeps places along the track (the count before a list item), so a
// walk that starts late in a long track begins at the nearest kept place
// instead of at the first note. The places hold no pointers. They are dropped
// when the walk meets another list, when the list's items change (an item
// linked or unlinked) or when a song edit is committed, undone or redone (a
// note's deleted mark flipped, a span of notes moved).
class CSyllableSlotWalk {
public:
    // Called for each note in walk order with the number (from 0) of the slot
    // it stands in and whether it opens that slot; false ends the walk.
    using Visit = std::function<bool(const CNoteData& note, int slot, bool opens)>;

    // Visits the notes from a kept place before the first note at or after
    // fromTick: every note before the place starts before fromTick, while the
    // walk may still meet some that start before it.
    void FromTick(CNoteList& list, int ticksPerQuarter, int64_t fromTick, const Visit& visit);
    // Visits the notes from a kept place before the opener of slot n.
    void FromSlot(CNoteList& list, int ticksPerQuarter, int slot, const Visit& visit);

    // The number of places kept (for tests).
    std::size_t KeptPlaces() const { return places_.size(); }

private:
    // The walk's state before a list item: the last slot opened, the tick of
    // its opener and the latest tick of the notes visited.
    struct Place {
        int64_t itemTick = INT64_MIN;
        int64_t latestNote = INT64_MIN;
        int slot = -1;
        int64_t lastOpen = 0;
    };
    struct Key {
        const CNoteList* list = nullptr;
        uint64_t changes = 0;
        std::size_t items = 0;
        uint64_t songEdits = 0;
        int64_t minGap = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    void Walk(CNoteList& list, int ticksPerQuarter, const Place* start, const Visit& visit);
    void Check(CNoteList& list, int ticksPerQuarter);

    Key key_;
    std::vector<Place> places_;
};

class CLyricLayout {
public:
    static constexpr int kMaxVerses = 10;

    // A placed syllable.
    struct Placed {
        std::string text;
        int verse = 0;
        int slot = 0;     // syllable slot (from the song's first note)
        int x = 0;        // left of the drawn text
        int y = 0;        // top of the drawn text
        int width = 0;
        int noteX = 0;    // the x of its note (the syllable is centred on it)
    };

    CLyricLayout();
    ~CLyricLayout();

    int Attach(CMidiFile* song, CMeasureWindow* window, CScoreEngine* engine);
    // Draws the syllables of the track's lyric for the visible measures in
    // the canvas's current font, the first verse line at y. Each syllable is
    // centred under its note, but starts no further left than `left` (the
    // lyric row's left edge) and no closer than a space after the syllable
    // before it on its line.
    void Layout(qk::Canvas& dc, int track, int y, int left = 0);
    const std::vector<Placed>& GetPlaced() const { return placed_; }

    // The syllables of the visible measures as Layout would place them,
    // measured in the canvas's current font but not drawn: the tick of each
    // syllable's note and its width, per verse line.
    struct Measured {
        int32_t tick = 0;
        int verse = 0;
        int width = 0;
    };
    std::vector<Measured> Measure(qk::Canvas& dc, int track);

private:
    // A track's lyric text split once per text: where each verse and each of
    // its syllables starts.
    struct TextSplit {
        std::string text;
        std::string separators;
        int language = 0;
        struct Verse {
            std::size_t start = 0;  // in text
            std::size_t size = 0;
            std::vector<uint32_t> syllables;  // starts within the verse
        };
        std::vector<Verse> verses;
    };
    const TextSplit& Split(int track, const std::string& text);
    // Each syllable of the visible measures, verse by verse and left to
    // right: its verse line, its slot, its note and its bytes.
    using SyllableFn = std::function<void(int verse, int slot, const CNoteData& note, std::string_view syllable)>;
    void ForEachSyllable(int track, const SyllableFn& fn);

    CMidiFile* song_ = nullptr;
    CMeasureWindow* window_ = nullptr;
    CScoreEngine* engine_ = nullptr;
    std::vector<Placed> placed_;
    std::map<int, CSyllableSlotWalk> walks_;  // by track
    std::map<int, TextSplit> splits_;         // by track
};
