// Writes the sample songs of the application folder's Samples/ folder through
// the document code, so that they are real documents of this version:
//     qksamplegen <Samples folder>
// Every sample is our own music: melody, lyrics in English and Chinese,
// chords, a style and repeats.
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
    uint8_t root;  // pitch class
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

void Build(qk::CQkDocumentData& doc, const Sample& s) {
    doc.NewDocument();
    CMidiFile& song = *doc.GetSong();
    CMeasurePtrArray& measures = *song.GetMeasures();
    measures.SetTimeSignature(0, s.beats, 4);
    measures.SetMeasureCount(static_cast<uint32_t>(s.measures));
    song.GetTempoList()->SetTempo(0, s.tempo);

    int32_t tick = 0;
    for (const Note& n : s.melody) {
        const uint32_t length = static_cast<uint32_t>(n.length * kEighth);
        if (n.key != 0) {
            auto note = CNoteData::FromMidiKey(n.key, 100, length);
            note->SetTick(tick);
            if (CNoteData* added = song.GetNoteList(1)->InsertNewNote(std::move(note))) added->velocity = 100;
        }
        tick += static_cast<int32_t>(length);
    }
    // The notes above are the song, not steps to undo.
    if (auto* undo = song.GetNoteList(1)->GetUndoList()) undo->RemoveAll();

    // Verse 1 in English, verse 2 in Chinese (GB2312 bytes).
    const std::string chinese = qk::FromUtf8(s.chinese, qk::CodePage(qk::CodePage::kSimplifiedChinese));
    song.SetLyric(1, std::string(s.english) + "\r\n" + chinese);

    CChordPtrArray& chords = *song.GetChordArray();
    chords.SetValueAt(ChordValue::kStyleNumber, 0, static_cast<uint8_t>(s.style));
    chords.SetValueAt(ChordValue::kStyleSection, 0, 1);
    for (const Chord& c : s.chords) {
        const int32_t at = measures.MeasureToTick(c.measure, c.beat, 0);
        chords.SetValueAt(ChordValue::kRoot, at, c.root);
        chords.SetValueAt(ChordValue::kChordType, at, c.type);
    }

    if (s.program > 0) song.GetEventList(1)->SetPatchAt(0, s.program, 0, 0);

    song.GetInformList()->Append(std::make_unique<CInformation>(s.repeatStart, 3));
    song.GetInformList()->Append(std::make_unique<CInformation>(s.repeatEnd, 4));

    doc.GetSystemMessages()->SetMessage(0, "GM System On", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, true);

    qk::DocInfoRecord& info = doc.GetDocInfo();
    info.title = s.title;
    info.description = s.description;
    info.author = "Quintalark";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qksamplegen <Samples folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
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
    for (const Sample& s : Samples()) {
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
