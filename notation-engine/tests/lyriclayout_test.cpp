#include "notation-engine/lyriclayout.h"

#include <gtest/gtest.h>

#include "model/textcodeconverter.h"
#include "model/versetext.h"
#include "notation-engine/draw/notationdraw.h"
#include "notation-engine/tests/engine_fixture.h"
#include "notation-engine/tests/glyph_reading.h"
#include "platform/encoding.h"
#include "platform/codepage.h"

using namespace qk;
using namespace qk::test;

namespace {

using NumView = EngineView<CNumberedEngine>;

struct LyricView {
    NumView view;
    CLyricLayout lyrics;

    explicit LyricView(CMidiFile& song, int width = 900) : view(song, width, CMeasureWindow::kKeyNumbered) {
        lyrics.Attach(&song, &view.window, &view.engine);
    }
    void Paint(CharSet cs = CharSet::Ansi, int left = 0) {
        view.Paint();
        FontSpec f;
        f.face = "DejaVu Sans";
        f.height = -12;
        f.charSet = cs;
        view.dc.SelectFont(f);
        lyrics.Layout(view.dc, 1, 120, left);
    }
    std::vector<std::string> Verse(int v) const {
        std::vector<std::string> out;
        for (const auto& p : lyrics.GetPlaced())
            if (p.verse == v) out.push_back(p.text);
        return out;
    }
};

}  // namespace

// Syllable n stands under the note that opens the n-th slot: a chord is one
// slot, a note within a 32nd of the last opener shares its slot.
TEST(LyricLayout, ChordsAndCloseNotesShareASyllable) {
    EngineSong s;
    s.Note(0, 60, 120);
    s.Note(0, 64, 120);
    s.Note(0, 67, 120);
    s.Note(120, 62, 120);
    s.Note(130, 65, 110);   // 10 ticks later: shares
    s.Note(240, 64, 120);
    s.song.SetLyric(1, "one two three four");
    LyricView v(s.song);
    v.Paint();
    EXPECT_EQ(v.Verse(0), (std::vector<std::string>{"one", "two", "three"}));
    const auto& placed = v.lyrics.GetPlaced();
    ASSERT_EQ(placed.size(), 3u);
    // Centred under the note: fake metrics make "two" 18 pixels wide.
    EXPECT_EQ(placed[1].x, v.view.window.TickToX(120) - 9);
    EXPECT_EQ(placed[1].y, 120);
    EXPECT_EQ(placed[1].slot, 1);
}

// A syllable that, centred under its note, would start left of the row's
// left edge starts at the edge instead, on every verse line; the syllables
// after it stay centred where there is room and keep a space after the one
// before. Widths come from the fake metrics (6 pixels a character), the
// notes' x from the engine.
TEST(LyricLayout, NoSyllableStartsLeftOfTheRowsEdge) {
    struct Case {
        const char* name;
        int firstChars;    // 0: just wide enough to reach left of x 0
        bool edgeAtZero;   // else the edge lies edgeFromNote from the first note
        int edgeFromNote;
        bool clamped;      // the first syllable, centred, would cross the edge
    };
    const Case cases[] = {
        {"wide first syllable, edge at 0", 0, true, 0, true},
        {"short syllable, edge at its note", 3, false, 0, true},
        {"short syllable, edge well left of its note", 3, false, -40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineSong s;
        s.Run(0, {{60, 480}, {62, 480}, {64, 480}, {65, 480}});
        LyricView probe(s.song);
        probe.view.Paint();
        std::vector<int> noteX;
        s.List().ForEachVisibleNote(
            [&](const CNoteData* n, const CNoteData*) { noteX.push_back(probe.view.engine.GetNoteX(n)); });
        ASSERT_EQ(noteX.size(), 4u);
        ASSERT_GT(noteX[0], 0);
        const int edge = c.edgeAtZero ? 0 : noteX[0] + c.edgeFromNote;
        ASSERT_GE(edge, 0);
        const std::string first(std::size_t(c.firstChars ? c.firstChars : noteX[0] / 3 + 2), 'm');
        s.song.SetLyric(1, first + " two three four\r\n" + first + "- b c d");
        LyricView v(s.song);
        v.Paint(CharSet::Ansi, edge);
        const int space = v.view.dc.GetTextExtent(" ").cx;
        for (int verse = 0; verse < 2; ++verse) {
            SCOPED_TRACE("verse " + std::to_string(verse));
            std::vector<CLyricLayout::Placed> line;
            for (const CLyricLayout::Placed& p : v.lyrics.GetPlaced())
                if (p.verse == verse) line.push_back(p);
            ASSERT_EQ(line.size(), 4u);
            const int centred = noteX[0] - line[0].width / 2;
            EXPECT_EQ(centred < edge, c.clamped) << "the case does not cross the edge as it says";
            EXPECT_EQ(line[0].x, std::max(centred, edge)) << "centred at " << centred << ", edge at " << edge;
            // The others: centred, unless that would run into the one before.
            for (std::size_t i = 1; i < line.size(); ++i) {
                const int after = line[i - 1].x + line[i - 1].width + space;
                EXPECT_EQ(line[i].x, std::max(noteX[i] - line[i].width / 2, after)) << line[i].text;
            }
        }
        ExpectSyllablesApart(v.view.dc, v.lyrics);
    }
}

TEST(LyricLayout, ScrollingKeepsTheCountFromTheFirstNote) {
    EngineSong s;
    int32_t t = 0;
    for (int m = 0; m < 6; ++m) t = s.Run(t, {{60, 240}, {62, 240}});
    s.song.SetLyric(1, "a b c d e f g h i j k l");
    LyricView v(s.song);
    v.view.window.SetFirstVisibleMeasure(3);
    v.view.window.LayoutInWindow(0, 900, CMeasureWindow::kKeyNumbered);
    v.Paint();
    const auto verse = v.Verse(0);
    ASSERT_GE(verse.size(), 2u);
    EXPECT_EQ(verse[0], "g");
    EXPECT_EQ(verse[1], "h");
    EXPECT_EQ(v.lyrics.GetPlaced()[0].slot, 6);
}

TEST(LyricLayout, TenOfTwelveVersesAndNoOverlap) {
    EngineSong s;
    s.Run(0, {{60, 30}, {62, 30}});
    std::string text;
    for (int i = 0; i < 12; ++i) {
        if (i) text += "\r\n";
        text += "long" + std::to_string(i) + "word x";
    }
    s.song.SetLyric(1, text);
    LyricView v(s.song);
    v.Paint();
    int maxVerse = -1;
    for (const auto& p : v.lyrics.GetPlaced()) maxVerse = std::max(maxVerse, p.verse);
    EXPECT_EQ(maxVerse, 9);
    EXPECT_EQ(v.lyrics.GetPlaced().size(), 20u);
    // Line height: the height of "A" (fake metrics: 12 pixels).
    for (const auto& p : v.lyrics.GetPlaced()) EXPECT_EQ(p.y, 120 + p.verse * 12);
    // The second syllable of each line starts after the first one ends.
    for (int verse = 0; verse < 10; ++verse) {
        std::vector<const CLyricLayout::Placed*> line;
        for (const auto& p : v.lyrics.GetPlaced())
            if (p.verse == verse) line.push_back(&p);
        ASSERT_EQ(line.size(), 2u);
        EXPECT_GT(line[1]->x, line[0]->x + line[0]->width);
    }
}

TEST(LyricLayout, NothingWithoutNotesOrText) {
    EngineSong s;
    s.song.SetLyric(1, "la la");
    LyricView v(s.song);
    v.Paint();
    EXPECT_TRUE(v.lyrics.GetPlaced().empty());
    EngineSong t;
    t.Note(0, 60, 120);
    LyricView w(t.song);
    w.Paint();
    EXPECT_TRUE(w.lyrics.GetPlaced().empty());
}

// Chinese lyrics (GB2312 bytes) with two verses and English in a third: one
// character per note, drawn in the font's character set.
TEST(LyricLayout, ChineseAndEnglishVerses) {
    const CodePage saved = CodePage::Active();
    CodePage::SetActive(CodePage(CodePage::kSimplifiedChinese));
    EngineSong s;
    s.Run(0, {{60, 120}, {60, 120}, {67, 120}, {67, 120}, {69, 120}, {69, 120}, {67, 240}});
    s.song.SetPunctuation(PunctuationText(936));
    const std::string verse1 = "\xd2\xbb\xc9\xc1\xd2\xbb\xc9\xc1\xc1\xc1\xbe\xa7\xbe\xa7";   // 7 characters
    const std::string verse2 = "\xc2\xfa\xcc\xec\xb6\xbc\xca\xc7\xd0\xa1\xd0\xc7\xd0\xc7";
    s.song.SetLyric(1, verse1 + "\r\n" + verse2 + "\r\nTwin kle twin kle lit tle star");
    LyricView v(s.song, 1200);
    v.Paint(CharSet::Gb2312);
    const auto first = v.Verse(0);
    ASSERT_EQ(first.size(), 7u);
    EXPECT_EQ(first[0], "\xd2\xbb");
    EXPECT_EQ(first[6], "\xbe\xa7");
    const auto second = v.Verse(1);
    ASSERT_EQ(second.size(), 7u);
    EXPECT_EQ(second[1], "\xcc\xec");
    EXPECT_EQ(v.Verse(2), (std::vector<std::string>{"Twin", "kle", "twin", "kle", "lit", "tle", "star"}));
    // Each character is centred under its note: two bytes, one wide character.
    const auto& placed = v.lyrics.GetPlaced();
    for (const auto& p : placed) {
        if (p.verse != 0) continue;
        EXPECT_EQ(p.width, 12);
    }
    bool gb = false;
    for (const RecordedOp* op : v.view.dc.Texts()) gb |= op->text == "\xd2\xbb" && op->font.charSet == CharSet::Gb2312;
    EXPECT_TRUE(gb);
    CodePage::SetActive(saved);
}

// A Chinese verse (GB2312 bytes, found so by the song's text converter) under
// an English verse, shown under each interface language: the Chinese verse is
// split by the song's code page, one character a note, and every syllable of
// either verse stands centred under its note.
TEST(LyricLayout, EveryVerseStandsUnderItsNotesWhateverTheInterfaceLanguage) {
    std::vector<uint8_t> big5ToGb, gbToBig5;
    const std::string dir = std::string(QK_APP_DIR) + "/Resources/";
    ASSERT_TRUE(LoadCodeTable(dir + kBig5ToGbTableName, big5ToGb) && LoadCodeTable(dir + kGbToBig5TableName, gbToBig5));
    const CodePage gbk(CodePage::kSimplifiedChinese);
    const std::vector<std::string> chinese = {"欢", "迎", "你", "来", "唱", "新", "歌，", "大", "家", "一", "起", "玩。"};
    std::string verse2;
    for (const std::string& c : chinese) verse2 += FromUtf8(c, gbk);
    const std::vector<std::string> english = {"Wel-", "come", "to",   "the", "song", "we",
                                              "make,", "sing", "a-", "long", "and", "play,"};
    for (uint16_t language : {CodePage::kEnglish, CodePage::kSimplifiedChinese, CodePage::kTraditionalChinese}) {
        SCOPED_TRACE(language);
        ScopedCodePage page(language);
        EngineSong s;
        s.Run(0, {{64, 120}, {67, 120}, {69, 120}, {67, 120}, {64, 120}, {62, 120}, {60, 240},
                  {62, 120}, {64, 120}, {67, 120}, {64, 120}, {62, 480}});
        s.song.SetPunctuation(PunctuationText(936));
        const std::string text = "Wel- come to the song we make, sing a- long and play,\r\n" + verse2;
        s.song.SetLyric(1, text);
        s.song.SetTextConverter(std::make_unique<CTextCodeConverter>(big5ToGb.data(), gbToBig5.data()));
        ASSERT_EQ(s.song.GetTextConverter()->DetectLanguage(text), CodePage::kSimplifiedChinese);
        LyricView v(s.song, 1400);
        v.Paint(notation::SongTextCharSet(s.song, CharSet::Ansi));
        EXPECT_EQ(v.Verse(0), english);
        std::vector<std::string> shown;
        for (const std::string& syllable : v.Verse(1)) shown.push_back(ToUtf8(syllable, gbk));
        EXPECT_EQ(shown, chinese);
        // Centred under the note of its slot, in both verses alike.
        std::vector<int> noteX;
        s.List().ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) { noteX.push_back(v.view.engine.GetNoteX(n)); });
        for (const CLyricLayout::Placed& p : v.lyrics.GetPlaced()) {
            ASSERT_LT(std::size_t(p.slot), noteX.size());
            EXPECT_NEAR(p.x + p.width / 2, noteX[std::size_t(p.slot)], 1) << "verse " << p.verse << " slot " << p.slot;
        }
        ExpectSyllablesApart(v.view.dc, v.lyrics);
    }
}
