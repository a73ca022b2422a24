// Writes the sample songs of the application folder's Samples/ folder, or the
// songs of its song library (Introduce/, whose pages and index "Songs.hhk"
// link to them), through the document code, so that they are real documents
// of this version:
//     qksamplegen <Samples folder>
//     qksamplegen --library <Introduce folder>
// Every song is our own music: melody, chords and a style; the samples also
// lyrics in English and Chinese and repeats.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/chords.h"
#include "model/events.h"
#include "model/inform.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "model/sysmsg.h"
#include "model/versetext.h"
#include "platform/codepage.h"
#include "platform/encoding.h"
#include "viewframe/core/docdata.h"

namespace {

struct Note {
    int key;     // MIDI key, 0 for a rest
    int length;  // in eighths
};

struct Chord {
    int measure;
    int beat;
    uint8_t root;  // pitch class, with 0x10 for a flat spelling
    uint8_t type;  // 1 "Maj", 8 "7", 21 "m"
};

struct Sample {
    const char* file;
    const char* title;
    const char* description;
    int beats;
    int tempo;
    int style;
    int program;  // melody instrument
    std::vector<Note> melody;
    const char* english;  // one syllable per note, separated by blanks
    const char* chinese;  // UTF-8 here, stored as GB2312
    std::vector<Chord> chords;
    int repeatStart, repeatEnd;  // measures; the end mark stands after the passage
    int measures;
    int key = 0;  // key signature of the whole song: sharps > 0, flats < 0
};

constexpr int kEighth = 60;  // ticks at 120 per quarter

const std::vector<Sample>& Samples() {
    static const std::vector<Sample> samples = {
        {"Welcome.qkn",
         "Welcome",
         "A short song to say hello. Sing it in English first, then in Chinese; the first four bars repeat.",
         4, 100, 1, 73,
         {{64, 2}, {67, 2}, {69, 2}, {67, 2},  // 1
          {64, 2}, {62, 2}, {60, 4},           // 2
          {62, 2}, {64, 2}, {67, 2}, {64, 2},  // 3
          {62, 8},                             // 4
          {69, 2}, {69, 2}, {67, 2}, {64, 2},  // 5
          {67, 2}, {64, 2}, {62, 4},           // 6
          {60, 2}, {62, 2}, {64, 2}, {67, 2},  // 7
          {60, 8}},                            // 8
         "Wel- come to the song we make, sing a- long and play, "
         "hear the mu- sic ring so clear, we are glad you're here.",
         "欢迎你来唱新歌，大家一起玩。听这音乐多清亮，我们真高兴。",
         {{0, 0, 0, 1}, {1, 0, 9, 21}, {2, 0, 5, 1}, {3, 0, 7, 8},
          {4, 0, 5, 1}, {5, 0, 0, 1}, {6, 0, 5, 1}, {6, 2, 7, 8}, {7, 0, 0, 1}},
         0, 4, 8},
        {"Evening Waltz.qkn",
         "Evening Waltz",
         "A slow waltz for the end of the day, in English and in Chinese; the first four bars repeat.",
         3, 96, 3, 0,
         {{67, 4}, {64, 2},          // 1
          {65, 2}, {67, 2}, {69, 2}, // 2
          {67, 4}, {64, 2},          // 3
          {62, 6},                   // 4
          {65, 4}, {62, 2},          // 5
          {64, 2}, {65, 2}, {67, 2}, // 6
          {64, 4}, {62, 2},          // 7
          {60, 6}},                  // 8
         "Eve- ning falls so soft, stars a- wake, "
         "sing we soft and low, then we go.",
         "夜色轻轻来，星星亮。我们慢慢唱，回到家。",
         {{0, 0, 0, 1}, {1, 0, 5, 1}, {2, 0, 0, 1}, {3, 0, 7, 8},
          {4, 0, 5, 1}, {5, 0, 0, 1}, {6, 0, 7, 8}, {7, 0, 0, 1}},
         0, 4, 8},
    };
    return samples;
}

constexpr uint8_t kMaj = 1, kSeventh = 8, kMinor = 21;
// A chord root spelled flat (bit 4 of the root byte): B flat, not A sharp.
constexpr uint8_t kBFlat = 10 | 0x10;

// The song library: eight measures each, a chord on every first beat.
const std::vector<Sample>& LibrarySongs() {
    static const std::vector<Sample> songs = {
        {"Evening Star.qkn", "Evening Star", "A quiet song in C for the first star of the night.", 4, 88, 1, 0,
         {{60, 2}, {64, 2}, {67, 4}, {69, 2}, {67, 2}, {64, 4}, {65, 2}, {64, 2}, {62, 2}, {60, 2}, {62, 8},
          {60, 2}, {64, 2}, {67, 4}, {72, 2}, {71, 2}, {69, 4}, {67, 2}, {65, 2}, {64, 2}, {62, 2}, {60, 8}},
         "", "",
         {{0, 0, 0, kMaj}, {1, 0, 9, kMinor}, {2, 0, 5, kMaj}, {3, 0, 7, kMaj}, {4, 0, 0, kMaj}, {5, 0, 5, kMaj},
          {6, 0, 7, kSeventh}, {7, 0, 0, kMaj}},
         0, 0, 8},
        {"Spring Rain.qkn", "Spring Rain", "A light waltz in G: rain on new leaves.", 3, 120, 3, 73,
         {{67, 2}, {71, 2}, {74, 2}, {72, 4}, {71, 2}, {69, 2}, {71, 2}, {72, 2}, {71, 6},
          {74, 2}, {72, 2}, {71, 2}, {69, 4}, {67, 2}, {66, 2}, {67, 2}, {69, 2}, {67, 6}},
         "", "",
         {{0, 0, 7, kMaj}, {1, 0, 0, kMaj}, {2, 0, 2, kMaj}, {3, 0, 7, kMaj}, {4, 0, 7, kMaj}, {5, 0, 4, kMinor},
          {6, 0, 2, kSeventh}, {7, 0, 7, kMaj}},
         0, 0, 8, 1},
        {"Little Boat.qkn", "Little Boat", "A rocking tune in F about a boat on the lake.", 4, 96, 2, 24,
         {{65, 4}, {69, 4}, {72, 4}, {69, 4}, {70, 2}, {69, 2}, {67, 2}, {65, 2}, {67, 8},
          {65, 4}, {69, 4}, {72, 2}, {74, 2}, {72, 4}, {70, 2}, {67, 2}, {69, 2}, {67, 2}, {65, 8}},
         "", "",
         {{0, 0, 5, kMaj}, {1, 0, 5, kMaj}, {2, 0, kBFlat, kMaj}, {3, 0, 0, kSeventh}, {4, 0, 5, kMaj},
          {5, 0, kBFlat, kMaj}, {6, 0, 0, kSeventh}, {7, 0, 5, kMaj}},
         0, 0, 8, -1},
        {"Morning Bell.qkn", "Morning Bell", "A bright march in D that wakes the village.", 4, 112, 4, 56,
         {{62, 2}, {66, 2}, {69, 2}, {66, 2}, {74, 4}, {69, 4}, {71, 2}, {69, 2}, {66, 2}, {64, 2}, {62, 8},
          {62, 2}, {66, 2}, {69, 2}, {66, 2}, {74, 2}, {76, 2}, {78, 4}, {76, 2}, {74, 2}, {73, 2}, {76, 2},
          {74, 8}},
         "", "",
         {{0, 0, 2, kMaj}, {1, 0, 2, kMaj}, {2, 0, 7, kMaj}, {3, 0, 9, kSeventh}, {4, 0, 2, kMaj}, {5, 0, 2, kMaj},
          {6, 0, 9, kSeventh}, {7, 0, 2, kMaj}},
         0, 0, 8, 2},
        {"Moonlight River.qkn", "Moonlight River", "A slow song in A minor; the river shines under the moon.", 3,
         72, 3, 71,
         {{69, 4}, {72, 2}, {71, 2}, {69, 2}, {67, 2}, {69, 6}, {64, 6},
          {65, 4}, {67, 2}, {69, 2}, {71, 2}, {72, 2}, {71, 4}, {68, 2}, {69, 6}},
         "", "",
         {{0, 0, 9, kMinor}, {1, 0, 7, kMaj}, {2, 0, 9, kMinor}, {3, 0, 4, kMinor}, {4, 0, 5, kMaj},
          {5, 0, 9, kMinor}, {6, 0, 4, kSeventh}, {7, 0, 9, kMinor}},
         0, 0, 8},
    };
    return songs;
}

void Build(qk::CQkDocumentData& doc, const Sample& s) {
    doc.NewDocument();
    CMidiFile& song = *doc.GetSong();
    CMeasurePtrArray& measures = *song.GetMeasures();
    measures.SetTimeSignature(0, s.beats, 4);
    measures.SetMeasureCount(static_cast<uint32_t>(s.measures));
    measures.SetKeySignature(0, s.key);
    song.GetTempoList()->SetTempo(0, s.tempo);

    int32_t tick = 0;
    for (const Note& n : s.melody) {
        const uint32_t length = static_cast<uint32_t>(n.length * kEighth);
        if (n.key != 0) {
            // Keys are stored relative to the tonic of the key signature.
            int key = n.key;
            song.ApplyKeyOffset(key, tick);
            auto note = CNoteData::FromMidiKey(key, 100, length);
            note->SetTick(tick);
            if (CNoteData* added = song.GetNoteList(1)->InsertNewNote(std::move(note))) added->velocity = 100;
        }
        tick += static_cast<int32_t>(length);
    }
    // The notes above are the song, not steps to undo.
    if (auto* undo = song.GetNoteList(1)->GetUndoList()) undo->RemoveAll();

    // Verse 1 in English, verse 2 in Chinese (GB2312 bytes).
    if (*s.english || *s.chinese) {
        const std::string chinese = qk::FromUtf8(s.chinese, qk::CodePage(qk::CodePage::kSimplifiedChinese));
        song.SetLyric(1, std::string(s.english) + "\r\n" + chinese);
    }

    CChordPtrArray& chords = *song.GetChordArray();
    chords.SetValueAt(ChordValue::kStyleNumber, 0, static_cast<uint8_t>(s.style));
    chords.SetValueAt(ChordValue::kStyleSection, 0, 1);
    for (const Chord& c : s.chords) {
        const int32_t at = measures.MeasureToTick(c.measure, c.beat, 0);
        chords.SetValueAt(ChordValue::kRoot, at, c.root);
        chords.SetValueAt(ChordValue::kChordType, at, c.type);
    }

    if (s.program > 0) song.GetEventList(1)->SetPatchAt(0, s.program, 0, 0);

    if (s.repeatEnd > s.repeatStart) {
        song.GetInformList()->Append(std::make_unique<CInformation>(s.repeatStart, 3));
        song.GetInformList()->Append(std::make_unique<CInformation>(s.repeatEnd, 4));
    }

    doc.GetSystemMessages()->SetMessage(0, "GM System On", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, true);

    qk::DocInfoRecord& info = doc.GetDocInfo();
    info.title = s.title;
    info.description = s.description;
    info.author = "Quintalark";
}

}  // namespace

int main(int argc, char** argv) {
    const bool library = argc == 3 && std::string(argv[1]) == "--library";
    if (argc != 2 && !library) {
        std::fprintf(stderr, "usage: qksamplegen <Samples folder>\n       qksamplegen --library <Introduce folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[argc - 1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Fixed values: the samples come out byte for byte the same on every build.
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
    for (const Sample& s : library ? LibrarySongs() : Samples()) {
        qk::CQkDocumentData doc(nullptr, env);
        Build(doc, s);
        try {
            doc.SaveFile((folder / s.file).string());
        } catch (const qk::DocumentError& e) {
            std::fprintf(stderr, "qksamplegen: %s: %s\n", s.file, e.what());
            return 1;
        }
    }
    return 0;
}
