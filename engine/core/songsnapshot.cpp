/*
 * Copies what playback reads from a song into plain vectors, so that a run reads its own copy
 * rather than the song. Take fills every part at once. TempoAt, StateAt and ChordIndexAfter then
 * answer from the copy by walking its tick-ordered lists.
 */
#include "engine/core/songsnapshot.h"

#include "model/midifile.h"
#include "model/songtexts.h"

#include <algorithm>
#include <limits>

namespace {

void CollectNotes(const CMidiFile& song, const CNoteList& list, std::vector<SnapNote>& out) {
    // One key run is passed to every note of this list; each list starts with a fresh one.
    CMidiFile::KeyRun keys;
    list.ForEachVisibleNote([&](const CNoteData* note, const CNoteData*) {
        SnapNote n;
        n.tick = note->GetTick();
        n.end = static_cast<int32_t>(std::min<int64_t>(note->GetEnd(), std::numeric_limits<int32_t>::max()));
        n.pitch = static_cast<uint8_t>(song.NoteToMidiKey(*note, keys));
        n.velocity = note->velocity;
        out.push_back(n);
    });
}

void SortByTick(std::vector<SnapNote>& notes) {
    const auto earlier = [](const SnapNote& a, const SnapNote& b) { return a.tick < b.tick; };
    // A single list comes in tick order already.
    if (!std::is_sorted(notes.begin(), notes.end(), earlier)) std::stable_sort(notes.begin(), notes.end(), earlier);
}

}  // namespace

void CSongSnapshot::Take(const CMidiFile& song) {
    // A resolution of zero counts as 120 ticks per quarter.
    ticksPerQuarter_ = song.GetTicksPerQuarter() ? song.GetTicksPerQuarter() : 120;
    measures_ = *song.GetMeasures();
    measureCount_ = static_cast<int>(measures_.GetMeasureCount());
    // The song ends at the start of the measure after the last one.
    endTick_ = measures_.GetMeasureStartTick(measureCount_);

    const int count = std::clamp(song.GetTrackCount(), 0, CMidiFile::kMaxTracks);
    tracks_.assign(static_cast<std::size_t>(count), SnapTrack{});
    // Track 0 stays an empty default entry; only tracks 1 to count - 1 are filled.
    for (int t = 1; t < count; ++t) {
        SnapTrack& track = tracks_[static_cast<std::size_t>(t)];
        track.channel = song.GetTrackByte(t) & 0x0F;
        if (const CNoteList* first = song.GetNoteList(t)) {
            CollectNotes(song, *first, track.notes[0]);
            // The first note list goes into notes[0], and every list chained after it goes into
            // notes[1].
            for (const CNoteList* l = first->GetNextList(); l; l = l->GetNextList()) CollectNotes(song, *l, track.notes[1]);
        }
        SortByTick(track.notes[0]);
        SortByTick(track.notes[1]);
        if (const CEventList* events = song.GetEventList(t)) {
            track.events.reserve(events->GetCount());
            for (const CEventData& e : *events) {
                // Only statuses 0x80 to 0xEF are kept; everything else is dropped.
                if (e.status < 0x80 || e.status >= 0xF0) continue;  // channel messages only
                track.events.push_back(SnapEvent{e.GetTick(), e.status, e.data1, e.data2});
            }
        }
        track.lyric = song.GetLyric(t);
    }

    tempos_.clear();
    if (const CTempoList* tempo = song.GetTempoList())
        for (const CTempoData& t : *tempo) tempos_.push_back(SnapTempo{t.GetTick(), t.GetTempo()});

    chords_.clear();
    if (const CChordPtrArray* chords = song.GetChordArray()) {
        chords_.reserve(static_cast<std::size_t>(chords->GetCount()));
        for (int i = 0; i < chords->GetCount(); ++i) {
            const CChordData* c = chords->GetAt(i);
            // Null entries and types of 25 or above are left out. After the stable sort, StateAt
            // applies the later of two chords of the same tick last.
            if (c && c->type < 25) chords_.push_back(SnapChord{c->GetTick(), c->type, c->value});
        }
        std::stable_sort(chords_.begin(), chords_.end(),
                         [](const SnapChord& a, const SnapChord& b) { return a.tick < b.tick; });
    }

    marks_.clear();
    if (const CInformList* marks = song.GetInformList()) marks_ = ReadRepeatMarks(*marks);

    punctuation_ = qk::SongTextSeparators(song);
    textPage_ = qk::SongTextCodePage(song);
    for (int i = 0; i < 4; ++i)
        titleParts_[static_cast<std::size_t>(i)] = song.GetSongInfo() ? song.GetSongInfo()->GetPart(i) : std::string();
}

// Gives the bpm of the last tempo at or before tick, or 120 before the first one. The scan stops
// at the first later tempo, so the tempo list must be in tick order. With tempos at 0 (100) and
// 960 (140), tick 959 gives 100 and tick 960 gives 140.
int CSongSnapshot::TempoAt(int32_t tick) const {
    int bpm = 120;
    for (const SnapTempo& t : tempos_) {
        if (t.tick > tick) break;
        bpm = t.bpm;
    }
    return bpm;
}

// Starts from the defaults and applies every chord up to tick, so for each type the latest value
// wins.
AccompState CSongSnapshot::StateAt(int32_t tick) const {
    AccompState state = AccompState::Defaults();
    for (const SnapChord& c : chords_) {
        if (c.tick > tick) break;
        state[c.type] = c.value;
    }
    return state;
}

// Index of the first chord later than tick, or the chord count when there is none; ticks 0, 480,
// 480, 960 with tick 480 give 3.
std::size_t CSongSnapshot::ChordIndexAfter(int32_t tick) const {
    return static_cast<std::size_t>(
        std::upper_bound(chords_.begin(), chords_.end(), tick,
                         [](int32_t t, const SnapChord& c) { return t < c.tick; }) -
        chords_.begin());
}
