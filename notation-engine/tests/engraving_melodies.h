// Four melodies that exercise engraving: what a reader plays and sings must
// be drawn clear of everything else, on screen and on the printed page.
//
//  1. D major, 4/4: an F natural, a G sharp after F sharp in sixteenths, a
//     tie over the bar line, a slur, a fermata and a tempo mark.
//  2. F major to G major, 4/4: a repeat with two endings, quarter-note
//     triplets and two verses.
//  3. B flat major, 6/8: naturals, an A flat, a double flat, dotted rhythms,
//     sixteenths under long words, a grace note, D5 - D sharp 5 - E natural 5
//     in sixteenths and two verses.
//  4. E major, 3/4: a double sharp, naturals, a repeat with endings, a
//     quarter-note triplet, notes two octaves up and down, fermatas and a
//     Chinese verse with full-width punctuation.
//
// Every melody is on track 1 with chord names on the beats (the style on).
// Stored keys are relative to the tonic (60 is the tonic above middle C).
#pragma once

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "model/chords.h"
#include "model/events.h"
#include "model/inform.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "model/symbols.h"
#include "model/textcodeconverter.h"
#include "platform/codepage.h"
#include "platform/encoding.h"

namespace qk::test {

struct EngravingNote {
    int32_t tick;
    int key;  // stored key; 0 in a triplet: the triplet's head
    int length;
    int accidental = 0;
};

struct EngravingMelody {
    std::string name;
    std::string file;  // a short name for output files
    int measures = 0;
};

inline const std::vector<EngravingMelody>& EngravingMelodies() {
    static const std::vector<EngravingMelody> melodies = {
        {"D major with F natural, G sharp, sixteenths, tie, slur, fermata and tempo mark", "dmajor", 4},
        {"F to G major with repeat, two endings, quarter-note triplets and two verses", "ftog", 7},
        {"B flat major 6/8 with naturals, A flat, double flat, dotted rhythms, long words and a grace note",
         "bflat68", 5},
        {"E major 3/4 with double sharp, naturals, endings, triplet, octaves, fermatas and a Chinese verse",
         "emajor34", 6},
    };
    return melodies;
}

namespace engraving {

inline void Notes(CMidiFile& song, const std::vector<EngravingNote>& notes) {
    for (const EngravingNote& n : notes) {
        auto note = std::make_unique<CNoteData>(uint8_t(n.key), uint8_t{100}, uint32_t(n.length), int8_t(n.accidental));
        note->SetTick(n.tick);
        song.GetNoteList(1)->InsertByTick(std::move(note));
    }
}

// A tuplet of three members of `member` ticks each from a tick.
inline void Triplet(CMidiFile& song, int32_t tick, int member, const std::vector<int>& keys) {
    auto head = std::make_unique<CNoteData>(uint8_t{0}, uint8_t{0}, uint32_t(member * 3), int8_t{0});
    head->SetTick(tick);
    head->flags = CNoteData::GroupFlags(1);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto m = std::make_unique<CNoteData>(uint8_t(keys[i]), uint8_t{100}, uint32_t(member), int8_t{0});
        m->SetTick(tick + int32_t(i) * member);
        m->flags = CNoteData::GroupFlags(1);
        head->AppendMember(std::move(m));
    }
    song.GetNoteList(1)->InsertByTick(std::move(head));
}

inline void Symbol(CMidiFile& song, int type, int32_t start, int32_t end, float dy, std::string text = {},
                   float height = 0.5f) {
    auto s = std::make_unique<CSymbolData>();
    s->type = type;
    s->startTick = start;
    s->endTick = end;
    s->value1 = std::bit_cast<int32_t>(dy);
    s->value2 = std::bit_cast<int32_t>(height);
    s->text = std::move(text);
    song.GetSymbolList(1)->InsertSymbol(std::move(s), false);
}

inline std::string Fermata() { return std::string(" ") + char(0x55) + " "; }

inline void Mark(CMidiFile& song, int measure, uint8_t kind, uint32_t ending = 0) {
    auto mark = std::make_unique<CInformation>(measure, kind);
    if (kind == CInformList::kEnding)
        mark->SetData(kind, std::vector<uint8_t>{uint8_t(ending), 0, 0, 0});
    song.GetInformList()->Append(std::move(mark));
}

// Chords on ticks: {tick, root byte, chord type}; the style on from tick 0.
inline void Chords(CMidiFile& song, const std::vector<std::tuple<int32_t, int, int>>& chords) {
    CChordPtrArray& c = *song.GetChordArray();
    c.SetValueAt(3, 0, 1);
    for (auto [tick, root, type] : chords) {
        c.SetValueAt(0, tick, uint8_t(root));
        c.SetValueAt(1, tick, uint8_t(type));
    }
}

constexpr int kMaj = 1, kMin = 21, kSeventh = 8;

}  // namespace engraving

// Fills an empty song with melody `which` (0-3). A Chinese verse needs the
// code tables of the application folder (appDir/Resources/); false when
// they cannot be read.
inline bool MakeEngravingMelody(CMidiFile& song, int which, const std::string& appDir) {
    using namespace engraving;
    song.SetTicksPerQuarter(120);
    song.SetTrackCount(std::max(2, song.GetTrackCount()));
    song.SetTrackName(1, "Melody");
    CMeasurePtrArray& m = *song.GetMeasures();
    const CodePage gb(CodePage::kSimplifiedChinese);
    switch (which) {
    case 0: {
        m.SetMeasureInfo(0, 2, 4, 4, 4);
        Notes(song, {{0, 60, 120}, {120, 62, 120}, {240, 64, 120}, {360, 67, 120},
                     {480, 62, 30}, {510, 64, 30}, {540, 65, 30, 1}, {570, 67, 30},
                     {600, 69, 60}, {660, 71, 60}, {720, 72, 60}, {780, 64, 60, -1}, {840, 65, 120},
                     {960, 64, 120}, {1080, 62, 120}, {1200, 67, 480},
                     {1680, 72, 240}});
        Symbol(song, 2, 0, 360, -1.6f, {}, 0.45f);           // a slur over the first bar
        Symbol(song, 5, 0, 0, -2.3f);                        // the tempo mark
        Symbol(song, 8, 1680, 1680, -1.9f, Fermata());       // a fermata on the last note
        song.GetTempoList()->SetTempo(0, 96);
        Chords(song, {{0, 2, kMaj}, {480, 9, kSeventh}, {960, 7, kMaj}, {1200, 9, kSeventh}, {1680, 2, kMaj}});
        song.SetLyric(1, "");
        break;
    }
    case 1: {
        m.SetMeasureInfo(0, -1, 4, 4, 4);
        m.SetMeasureInfo(4, 1, 4, 4, 4);
        Mark(song, 0, CInformList::kRepeatStart);
        Mark(song, 2, CInformList::kEnding, 1);
        Mark(song, 3, CInformList::kRepeatEnd);
        Mark(song, 3, CInformList::kEnding, 2);
        Notes(song, {{0, 60, 120}, {120, 62, 120}, {240, 64, 120}, {360, 60, 120},
                     {720, 64, 240},
                     {960, 62, 120}, {1080, 64, 120}, {1200, 62, 240},
                     {1440, 59, 120}, {1560, 62, 120}, {1680, 60, 240},
                     {1920, 60, 120}, {2040, 64, 120}, {2160, 67, 120}, {2280, 64, 120},
                     {2400, 62, 120}, {2760, 60, 120},
                     {2880, 60, 480}});
        Triplet(song, 480, 80, {64, 65, 67});
        Triplet(song, 2520, 80, {65, 64, 62});
        Chords(song, {{0, 5, kMaj}, {480, 0x10 | 10, kMaj}, {720, 0, kSeventh}, {960, 0, kSeventh},
                      {1440, 0, kSeventh}, {1680, 5, kMaj}, {1920, 7, kMaj}, {2400, 2, kSeventh},
                      {2880, 7, kMaj}});
        song.SetLyric(1,
                      "Sing a song of morn- ing light, the birds are wak- ing, day is bright, hel- lo my friend, "
                      "come sing with me to- day\r\n"
                      "When the eve- ning shad- ows fall, we will gath- er, one and all, stars a- bove us, "
                      "shin- ing bright and clear");
        break;
    }
    case 2: {
        m.SetMeasureInfo(0, -2, 6, 8, 6);
        Notes(song, {{0, 60, 90}, {90, 62, 30}, {120, 64, 60}, {180, 65, 180},
                     {360, 67, 30}, {390, 65, 30}, {420, 64, 30}, {450, 65, 30, 1}, {480, 67, 30}, {510, 69, 30},
                     {540, 71, 60}, {600, 71, 60, -1}, {660, 69, 60},
                     {720, 64, 30}, {750, 64, 30, 1}, {780, 65, 30, 1}, {810, 67, 30},
                     {840, 69, 60}, {900, 65, 60, -2}, {960, 64, 90}, {1050, 62, 30},
                     {1080, 60, 180}, {1260, 67, 180},
                     {1440, 60, 360}});
        CGraceRecord grace;
        grace.beams = 2;
        grace.count = 1;
        grace.step = {2, 0, 0};
        grace.octave = {4, 4, 4};
        auto s = std::make_unique<CSymbolData>();
        s->type = CSymbolData::kGraceNotes;
        s->startTick = s->endTick = 840;
        s->value1 = std::bit_cast<int32_t>(0.0f);
        s->value3 = std::bit_cast<int32_t>(-0.02f);
        s->SetGraceRecord(&grace);
        song.GetSymbolList(1)->InsertSymbol(std::move(s), false);
        Chords(song, {{0, 0x10 | 10, kMaj}, {180, 0x10 | 3, kMaj}, {360, 5, kSeventh}, {540, 0x10 | 10, kMaj},
                      {720, 7, kMin}, {900, 0, kMin}, {1080, 5, kSeventh}, {1440, 0x10 | 10, kMaj}});
        song.SetLyric(1,
                      "Ris- ing, the sun a- "
                      "Extraordinary wonderful magnificent incomprehensible unbelievable everlasting "
                      "light of the Constantinople's remarkably inexhaustible beautiful sky, "
                      "so bright\r\n"
                      "Fall- ing, the moon a- "
                      "Unforgettable marvellous mysterious unimaginable tremendous overwhelming "
                      "night in the evening's extraordinary wonderful silent sea, "
                      "good night");
        break;
    }
    case 3: {
        m.SetMeasureInfo(0, 4, 3, 4, 3);
        Mark(song, 0, CInformList::kRepeatStart);
        Mark(song, 2, CInformList::kEnding, 1);
        Mark(song, 3, CInformList::kRepeatEnd);
        Mark(song, 3, CInformList::kEnding, 2);
        Notes(song, {{0, 60, 120}, {120, 64, 120}, {240, 67, 120},
                     {600, 64, 120, -1},
                     {720, 65, 120, 2}, {840, 67, 120}, {960, 72, 120},
                     {1080, 84, 120}, {1200, 36, 120}, {1320, 71, 120, -1},
                     {1440, 72, 240}, {1680, 67, 120},
                     {1800, 60, 360}});
        Triplet(song, 360, 80, {74, 72, 71});
        Symbol(song, 8, 1320, 1320, -1.4f, Fermata());  // in the second ending
        Symbol(song, 8, 1440, 1440, -1.4f, Fermata());
        Symbol(song, 8, 1800, 1800, -1.4f, Fermata());
        Chords(song, {{0, 4, kMaj}, {360, 1, kMin}, {600, 11, kSeventh}, {720, 9, kMaj}, {960, 11, kSeventh},
                      {1080, 4, kMaj}, {1320, 11, kSeventh}, {1440, 9, kMaj}, {1680, 11, kSeventh},
                      {1800, 4, kMaj}});
        std::vector<uint8_t> big5ToGb, gbToBig5;
        const std::string dir = appDir + "/Resources/";
        if (!LoadCodeTable(dir + kBig5ToGbTableName, big5ToGb) || !LoadCodeTable(dir + kGbToBig5TableName, gbToBig5))
            return false;
        const std::string verse = FromUtf8("春天来了，花儿开了，小鸟唱歌，我们一起。", gb);
        song.SetLyric(1, verse);
        song.SetTextConverter(std::make_unique<CTextCodeConverter>(big5ToGb.data(), gbToBig5.data()));
        song.GetTextConverter()->DetectLanguage(verse);
        break;
    }
    default: return false;
    }
    song.GetMeasures()->SetMeasureCount(uint32_t(EngravingMelodies()[std::size_t(which)].measures));
    return true;
}

}  // namespace qk::test
