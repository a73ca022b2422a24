// The sample songs of the application folder: real songs with a melody,
// lyrics in English and Chinese, chords, a style and repeats.
#include <gtest/gtest.h>

#include <filesystem>

#include "model/chords.h"
#include "model/inform.h"
#include "model/midifile.h"
#include "model/versetext.h"
#include "platform/codepage.h"
#include "platform/encoding.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"

namespace {

namespace fs = std::filesystem;

// The count is the first index at which GetTextSyllable returns an empty string, so a verse with
// no syllables gives 0.
int CountSyllables(const std::string& verse, const std::string& separators, const qk::CodePage& page) {
    int n = 0;
    while (!GetTextSyllable(verse, n, false, separators, page).empty()) ++n;
    return n;
}

// One sample song: its file under Samples, the title its document info must hold, the UTF-8 text
// its Chinese verse must begin with, and the beats per measure of measure 0.
struct Expected {
    const char* file;
    const char* title;
    const char* chineseStart;
    int beats;
};

TEST(Samples, EachSampleIsARealSongWithBothLyricsChordsAStyleAndRepeats) {
    for (const Expected& e : {Expected{"Welcome.qkn", "Welcome", "欢迎你来", 4},
                              Expected{"Evening Waltz.qkn", "Evening Waltz", "夜色轻轻", 3}}) {
        const fs::path path = fs::path(QK_APP_DIR) / "Samples" / e.file;
        ASSERT_TRUE(fs::exists(path)) << path;
        // The Chinese verse is read as GBK text, so the load runs with the Simplified Chinese page
        // and the punctuation separators are given in GBK.
        qk::ScopedCodePage chinese(qk::CodePage::kSimplifiedChinese);
        qk::test::FakeEngine engine;
        qk::DocumentEnvironment env = qk::test::TestEnvironment();
        env.punctuation = PunctuationText(qk::CodePage::kGbk);
        qk::CQkDocumentData doc(&engine, env);
        doc.LoadFile(path.string());
        const CMidiFile& song = *doc.GetSong();
        EXPECT_EQ(doc.GetDocInfo().title, e.title);
        EXPECT_EQ(song.GetMeasures()->GetBeatsPerMeasure(0), e.beats);

        // Track 1's note count is the measure for the lyrics: each of the two verses must have
        // exactly one syllable per note, and at least 16 notes.
        const int notes = static_cast<int>(song.GetNoteList(1)->GetCount());
        EXPECT_GE(notes, 16) << e.file;
        const std::string& lyric = song.GetLyric(1);
        ASSERT_EQ(CountTextLines(lyric), 2) << "an English verse and a Chinese verse";
        const qk::CodePage gbk(qk::CodePage::kSimplifiedChinese);
        EXPECT_EQ(CountSyllables(GetTextLine(lyric, 0), song.GetPunctuation(), gbk), notes) << e.file;
        EXPECT_EQ(CountSyllables(GetTextLine(lyric, 1), song.GetPunctuation(), gbk), notes) << e.file;
        const std::string chineseVerse = qk::ToUtf8(GetTextLine(lyric, 1), gbk);
        // `rfind` from position 0 checks only the start, so this is a starts-with test on the
        // converted verse.
        EXPECT_EQ(chineseVerse.rfind(e.chineseStart, 0), 0u) << chineseVerse;

        // The song is held const here; the cast lets GetChordArray be called on it.
        CChordPtrArray& chords = *const_cast<CMidiFile&>(song).GetChordArray();
        EXPECT_GE(chords.GetValuesAt(0)[ChordValue::kStyleNumber], 1) << "a style plays";
        int changes = 0;
        // Counts the chord entries of type kRoot; four or more are taken as chord changes.
        for (int i = 0; i < chords.GetCount(); ++i) changes += chords.GetAt(i)->type == ChordValue::kRoot;
        EXPECT_GE(changes, 4) << "chords change";
        bool start = false, end = false;
        // Information marks of kind 3 and of kind 4 must both appear for the sample to count as
        // having a repeated passage.
        for (const CInformation& mark : *song.GetInformList()) {
            start |= mark.kind == 3;
            end |= mark.kind == 4;
        }
        EXPECT_TRUE(start && end) << "a repeated passage";
    }
}

}  // namespace
