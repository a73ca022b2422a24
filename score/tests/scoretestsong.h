// Songs for the score tests, built note by note.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/midifile.h"

namespace scoretest {

// A song of `measures` measures of beats/unit at a resolution, with `tracks`
// tracks (track 0 is the conductor track).
inline std::unique_ptr<CMidiFile> MakeSong(int tpq = 120, int measures = 8, int beats = 4, int unit = 4,
                                           int tracks = 3) {
    auto song = std::make_unique<CMidiFile>();
    song->SetTicksPerQuarter(static_cast<uint16_t>(tpq));
    song->SetTrackCount(tracks);
    song->GetMeasures()->SetTimeSignature(0, beats, unit);
    song->GetMeasures()->SetMeasureCount(static_cast<uint32_t>(measures));
    return song;
}

// A plain note in a track's voice (chain list), without an undo record.
inline CNoteData* AddNote(CMidiFile& song, int track, int32_t tick, int key, uint32_t length, int accidental = 0,
                          int voice = 0) {
    CNoteList* list = song.GetNoteList(track);
    while (list->GetChainLength() <= voice) list->AppendList();
    list = list->GetListAt(voice);
    auto note = std::make_unique<CNoteData>(static_cast<uint8_t>(key), uint8_t{100}, length,
                                            static_cast<int8_t>(accidental));
    note->SetTick(tick);
    CNoteData* raw = note.get();
    list->InsertByTick(std::move(note));
    return raw;
}

// A tuplet group of kind 1-3 (3, 5, 7 members) spanning `span` ticks from
// `tick`, with members at the given ticks and keys.
inline CNoteData* AddTuplet(CMidiFile& song, int track, int32_t tick, uint32_t span, int kind,
                            const std::vector<std::pair<int32_t, int>>& members) {
    auto head = std::make_unique<CNoteData>(uint8_t{0}, uint8_t{0}, span, int8_t{0});
    head->SetTick(tick);
    head->flags = CNoteData::GroupFlags(kind);
    const int n = kind == 1 ? 3 : kind == 2 ? 5 : 7;
    for (auto [t, key] : members) {
        auto m = std::make_unique<CNoteData>(static_cast<uint8_t>(key), uint8_t{100}, span / n, int8_t{0});
        m->SetTick(t);
        m->flags = CNoteData::GroupFlags(kind);
        head->AppendMember(std::move(m));
    }
    CNoteData* raw = head.get();
    song.GetNoteList(track)->InsertByTick(std::move(head));
    return raw;
}

}  // namespace scoretest

namespace scoretest {

// A melody of `measures` 4/4 measures in two voices with one verse of lyrics
// and a chord per measure: voice 0 a quarter, two eighths, a dotted quarter
// and an eighth; voice 1 two half notes.
inline std::unique_ptr<CMidiFile> MakeTwoVoiceSong(int measures, int tpq = 120) {
    auto song = MakeSong(tpq, measures, 4, 4, 2);
    static const int kKeys[] = {60, 62, 64, 65, 67, 69, 71, 72};
    std::string lyric;
    CChordPtrArray& chords = *song->GetChordArray();
    chords.SetValueAt(3, 0, 1);
    for (int m = 0; m < measures; ++m) {
        const int32_t t = m * 4 * tpq;
        const int k = m % 8;
        AddNote(*song, 1, t, kKeys[k], tpq);
        AddNote(*song, 1, t + tpq, kKeys[(k + 1) % 8], tpq / 2);
        AddNote(*song, 1, t + tpq * 3 / 2, kKeys[(k + 2) % 8], tpq / 2);
        AddNote(*song, 1, t + 2 * tpq, kKeys[(k + 3) % 8], tpq * 3 / 2);
        AddNote(*song, 1, t + tpq * 7 / 2, kKeys[(k + 4) % 8], tpq / 2);
        AddNote(*song, 1, t, kKeys[k] - 12, 2 * tpq, 0, 1);
        AddNote(*song, 1, t + 2 * tpq, kKeys[(k + 4) % 8] - 12, 2 * tpq, 0, 1);
        lyric += "la li lo lu le ";
        chords.SetValueAt(0, t, static_cast<uint8_t>((m * 5) % 12));
        chords.SetValueAt(1, t, static_cast<uint8_t>(m % 2 ? 21 : 1));
    }
    song->SetLyric(1, lyric);
    return song;
}

}  // namespace scoretest
