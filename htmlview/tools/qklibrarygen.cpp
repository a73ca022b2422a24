// Writes the songs of the song library (the application folder's Introduce/
// folder, whose pages and index "Songs.hhk" link to them) through the
// document code, so that they are real documents of this version:
//     qklibrarygen <Introduce folder>
// Every song is our own melody with its chords and a style.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/chords.h"
#include "model/events.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "model/versetext.h"
#include "platform/codepage.h"
#include "viewframe/core/docdata.h"

namespace {

struct Note {
    int key;     // MIDI key, 0 for a rest
    // Length in eighth notes; Build multiplies it by kEighth, so 2 is a quarter (120 ticks) and 8
    // a whole 4/4 measure (480 ticks).
    int eighths;
};

struct Chord {
    // Zero-based measure index; Build turns it into a tick with MeasureToTick.
    int measure;
    uint8_t root;  // pitch class
    uint8_t type;  // 1 "Maj", 8 "7", 21 "m"
};

// One song's content; Build writes it into a fresh document and main saves that under file in the
// given folder.
struct Song {
    const char* file;
    const char* title;
    const char* description;
    int beats;  // per measure, in quarters
    int tempo;
    // Written at tick 0 as the style number, with the style section set to 1.
    int style;
    // Set on event list 1 only when above 0, so a song with 0 keeps the document's default patch.
    int program;
    std::vector<Note> melody;
    std::vector<Chord> chords;  // one a measure, on its first beat
};

constexpr int kEighth = 60;  // ticks at 120 per quarter
constexpr uint8_t kMaj = 1, kSeventh = 8, kMinor = 21;

// Built once on the first call and kept for the process; each song's eighths fill exactly eight
// measures, e.g. Evening Star has 64 eighths, which is 8 measures of 8 eighths in 4/4, and Spring
// Rain has 48, which is 8 measures of 6 in 3/4.
const std::vector<Song>& Songs() {
    static const std::vector<Song> songs = {
        {"Evening Star.qkn", "Evening Star", "A quiet song in C for the first star of the night.", 4, 88, 1, 0,
         {{60, 2}, {64, 2}, {67, 4}, {69, 2}, {67, 2}, {64, 4}, {65, 2}, {64, 2}, {62, 2}, {60, 2}, {62, 8},
          {60, 2}, {64, 2}, {67, 4}, {72, 2}, {71, 2}, {69, 4}, {67, 2}, {65, 2}, {64, 2}, {62, 2}, {60, 8}},
         {{0, 0, kMaj}, {1, 9, kMinor}, {2, 5, kMaj}, {3, 7, kMaj}, {4, 0, kMaj}, {5, 5, kMaj}, {6, 7, kSeventh},
          {7, 0, kMaj}}},
        {"Spring Rain.qkn", "Spring Rain", "A light waltz in G: rain on new leaves.", 3, 120, 3, 73,
         {{67, 2}, {71, 2}, {74, 2}, {72, 4}, {71, 2}, {69, 2}, {71, 2}, {72, 2}, {71, 6},
          {74, 2}, {72, 2}, {71, 2}, {69, 4}, {67, 2}, {66, 2}, {67, 2}, {69, 2}, {67, 6}},
         {{0, 7, kMaj}, {1, 0, kMaj}, {2, 2, kMaj}, {3, 7, kMaj}, {4, 7, kMaj}, {5, 4, kMinor}, {6, 2, kSeventh},
          {7, 7, kMaj}}},
        {"Little Boat.qkn", "Little Boat", "A rocking tune in F about a boat on the lake.", 4, 96, 2, 24,
         {{65, 4}, {69, 4}, {72, 4}, {69, 4}, {70, 2}, {69, 2}, {67, 2}, {65, 2}, {67, 8},
          {65, 4}, {69, 4}, {72, 2}, {74, 2}, {72, 4}, {70, 2}, {67, 2}, {69, 2}, {67, 2}, {65, 8}},
         {{0, 5, kMaj}, {1, 5, kMaj}, {2, 10, kMaj}, {3, 0, kSeventh}, {4, 5, kMaj}, {5, 10, kMaj},
          {6, 0, kSeventh}, {7, 5, kMaj}}},
        {"Morning Bell.qkn", "Morning Bell", "A bright march in D that wakes the village.", 4, 112, 4, 56,
         {{62, 2}, {66, 2}, {69, 2}, {66, 2}, {74, 4}, {69, 4}, {71, 2}, {69, 2}, {66, 2}, {64, 2}, {62, 8},
          {62, 2}, {66, 2}, {69, 2}, {66, 2}, {74, 2}, {76, 2}, {78, 4}, {76, 2}, {74, 2}, {73, 2}, {76, 2},
          {74, 8}},
         {{0, 2, kMaj}, {1, 2, kMaj}, {2, 7, kMaj}, {3, 9, kSeventh}, {4, 2, kMaj}, {5, 2, kMaj},
          {6, 9, kSeventh}, {7, 2, kMaj}}},
        {"Moonlight River.qkn", "Moonlight River", "A slow song in A minor; the river shines under the moon.", 3,
         72, 3, 71,
         {{69, 4}, {72, 2}, {71, 2}, {69, 2}, {67, 2}, {69, 6}, {64, 6},
          {65, 4}, {67, 2}, {69, 2}, {71, 2}, {72, 2}, {71, 4}, {68, 2}, {69, 6}},
         {{0, 9, kMinor}, {1, 7, kMaj}, {2, 9, kMinor}, {3, 4, kMinor}, {4, 5, kMaj}, {5, 9, kMinor},
          {6, 4, kSeventh}, {7, 9, kMinor}}},
    };
    return songs;
}

// Starts a new document, then sets the meter, the eight measures and the tempo before laying the
// melody end to end on note list 1.
void Build(qk::CQkDocumentData& doc, const Song& s) {
    doc.NewDocument();
    CMidiFile& song = *doc.GetSong();
    CMeasurePtrArray& measures = *song.GetMeasures();
    // One time signature at the start: beats per measure over a quarter-note beat.
    measures.SetTimeSignature(0, s.beats, 4);
    measures.SetMeasureCount(8);
    song.GetTempoList()->SetTempo(0, s.tempo);
    int32_t tick = 0;
    for (const Note& n : s.melody) {
        // For example, {67, 4} gives 4 × 60 = 240 ticks.
        const uint32_t length = static_cast<uint32_t>(n.eighths * kEighth);
        // Key 0 is a rest: no note is made, but the tick still advances past its length.
        if (n.key != 0) {
            // Every note gets velocity 100.
            auto note = CNoteData::FromMidiKey(n.key, 100, length);
            note->SetTick(tick);
            song.GetNoteList(1)->InsertNewNote(std::move(note));
        }
        // Running start tick; in Evening Star the third note starts at 120 + 120 = 240.
        tick += static_cast<int32_t>(length);
    }
    // The notes are the song, not steps to undo.
    if (auto* undo = song.GetNoteList(1)->GetUndoList())
        undo->RemoveAll();
    CChordPtrArray& chords = *song.GetChordArray();
    // Style number and section go at tick 0 before any chord is placed.
    chords.SetValueAt(ChordValue::kStyleNumber, 0, static_cast<uint8_t>(s.style));
    chords.SetValueAt(ChordValue::kStyleSection, 0, 1);
    for (const Chord& c : s.chords) {
        // Beat 0, tick 0 of the measure, so each chord sits on its measure's first beat.
        const int32_t at = measures.MeasureToTick(c.measure, 0, 0);
        chords.SetValueAt(ChordValue::kRoot, at, c.root);
        chords.SetValueAt(ChordValue::kChordType, at, c.type);
    }
    if (s.program > 0)
        song.GetEventList(1)->SetPatchAt(0, s.program, 0, 0);
    // Title and description come from the song; the author is fixed, so the output does not depend
    // on who runs the tool.
    qk::DocInfoRecord& info = doc.GetDocInfo();
    info.title = s.title;
    info.description = s.description;
    info.author = "Quintalark";
}

}  // namespace

// Takes exactly one argument, the output folder; returns 2 on wrong usage, 1 on the first failed
// save and 0 when all are written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qklibrarygen <Introduce folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    // ec is not checked, so a failure here does not stop the run; any problem writing is left to
    // SaveFile.
    std::filesystem::create_directories(folder, ec);
    // Fixed values: the songs come out byte for byte the same on every build.
    qk::DocumentEnvironment env;
    env.userName = "Quintalark";
    env.year = 2026;
    env.month = 12;
    env.day = 13;
    env.guiFont.height = -12;
    env.guiFont.weight = 400;
    env.guiFont.charSet = 134;
    env.guiFont.SetFaceName("Sans");
    env.punctuation = PunctuationText(qk::CodePage::kGbk);
    for (const Song& s : Songs()) {
        // A fresh document per song from the same environment, so nothing carries over from one
        // song to the next.
        qk::CQkDocumentData doc(nullptr, env);
        Build(doc, s);
        try {
            // Written to the folder joined with the song's file name, replacing the library's copy
            // of that song.
            doc.SaveFile((folder / s.file).string());
        } catch (const qk::DocumentError& e) {
            std::fprintf(stderr, "qklibrarygen: %s: %s\n", s.file, e.what());
            // Stops at the first failed save; songs saved before it stay written.
            return 1;
        }
    }
    return 0;
}
