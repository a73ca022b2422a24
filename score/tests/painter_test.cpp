// The painters on a recording canvas with fake metrics: page passes, chord
// names, numbered glyphs, lyrics, symbols and clip scopes.
#include <gtest/gtest.h>

#include <map>

#include <algorithm>

#include "model/versetext.h"
#include "platform/canvas/recordingcanvas.h"
#include "platform/codepage.h"
#include "platform/encoding.h"
#include "score/core/scorelayout.h"
#include "score/core/scorelyric.h"
#include "score/core/shownote.h"
#include "score/core/symbolplace.h"
#include "score/lucimber.h"
#include "score/tests/scoretestsong.h"

using scoretest::AddNote;
using scoretest::AddTuplet;
using scoretest::MakeSong;

namespace {

class PainterTest : public ::testing::Test {
protected:
    void Load(int paged = 1, int header = 1) {
        score = std::make_unique<CPrintScore>(paged, header);
        score->Create(&canvas);
        ASSERT_TRUE(score->LoadMidiFile(song.get()));
        score->ResetBeatWidth();
        score->SetRect(&canvas, &rect, &rect);
        pages = score->CalculatePages(&canvas);
    }
    void Draw(int page = 0) {
        canvas.Clear();
        score->DrawStaff(&canvas, page);
    }
    std::vector<const qk::RecordedOp*> TextsOf(const std::string& bytes) const {
        std::vector<const qk::RecordedOp*> out;
        for (const qk::RecordedOp* op : canvas.Texts())
            if (op->text == bytes) out.push_back(op);
        return out;
    }
    CShowNote& Painter() { return *score->GetShowNotePtr(); }

    std::unique_ptr<CMidiFile> song = MakeSong(120, 8, 4, 4, 3);
    qk::RecordingCanvas canvas{qk::DeviceInfo{96, 96, 1000, 1400, false}};
    qk::Rect rect{40, 40, 840, 1300};
    std::unique_ptr<CPrintScore> score;
    int pages = 0;
};

}  // namespace

TEST_F(PainterTest, NoPrintedTrackMeansNoPages) {
    AddNote(*song, 1, 0, 60, 120);
    Load();
    EXPECT_EQ(pages, 1);
    score->SetPrintTrack(1, 0);
    EXPECT_EQ(score->CalculatePages(&canvas), 0);
    Draw(0);
    EXPECT_TRUE(canvas.Ops().empty());
    // A song of one track has no printable track either.
    song->SetTrackCount(1);
    score->SetPrintTrack(1, 1);
    EXPECT_EQ(score->CalculatePages(&canvas), 0);
    EXPECT_EQ(Painter().GetPrintedTrack(0), -1);
}

TEST_F(PainterTest, FontSizesFollowThePointSizes) {
    Load();
    EXPECT_EQ(Painter().fontPx[0][0], 24);
    EXPECT_EQ(Painter().fontPx[0][1], 19);  // 14 points, rounded
    EXPECT_EQ(Painter().fontPx[0][2], 16);
    EXPECT_EQ(Painter().fonts[0][0].face, "ZelnorMus");
    EXPECT_EQ(Painter().fonts[0][0].charSet, qk::CharSet::Symbol);
    EXPECT_EQ(Painter().fonts[0][2].charSet, qk::CharSet::Ansi);
    EXPECT_EQ(Painter().fonts[0][0].height, -24);
    EXPECT_EQ(Painter().fontPx[1][0], 19);
}

TEST_F(PainterTest, TwoPrintedTracksMakeSystemsOfTwoLines) {
    song = MakeSong(120, 200, 4, 4, 3);
    Load();
    ASSERT_GE(pages, 2);
    const int onePage = Painter().GetPageFirstMeasure(1);
    score->SetPrintTrack(2, 1);
    const int twoTracks = score->CalculatePages(&canvas);
    EXPECT_GT(twoTracks, pages);
    // Every page starts with the first printed track or in the middle of a
    // system; the second page of one track starts later than with two.
    EXPECT_GT(onePage, Painter().GetPageFirstMeasure(1));
    Draw(0);
    // Voice digits of both tracks: the whole-song rests of tracks 1 and 2.
    EXPECT_GE(TextsOf("0").size(), 2u);
    // Changing the printed tracks starts again with the first printed track.
    score->SetPrintTrack(1, 0);
    score->CalculatePages(&canvas);
    EXPECT_EQ(Painter().GetPageTrackPosition(0), 0);
    EXPECT_EQ(Painter().GetPrintedTrack(0), 2);
}

TEST_F(PainterTest, ALineTallerThanThePageStillTakesAPage) {
    for (int k = 0; k < 8; ++k) AddNote(*song, 1, 0, 60 + k, 120);  // a chord of 8 rows
    rect = {40, 40, 840, 80};
    Load();
    ASSERT_GT(pages, 0);
    // Every page holds exactly one line, however tall.
    CStaffLineInfo* line = score->GetLineInfo();
    int lines = 0;
    for (int first = 0; first < 8; ++lines) {
        line->SetKeyHeader(1);
        first += line->FitLine(rect.Width() - Painter().LineEndRoom(), first, Painter().scale);
    }
    EXPECT_EQ(pages, lines);
    for (int p = 1; p < pages; ++p) EXPECT_GT(Painter().GetPageFirstMeasure(p), Painter().GetPageFirstMeasure(p - 1));
}

TEST_F(PainterTest, ChordNamesAreDrawnOncePerChangeAndOnlyWithAStyle) {
    CChordPtrArray& c = *song->GetChordArray();
    c.SetValueAt(3, 0, 1);          // style on
    c.SetValueAt(0, 0, 0x10 | 1);   // flat-spelled D flat
    c.SetValueAt(1, 0, 1);          // major
    c.SetValueAt(0, 480, 9);        // A minor 7
    c.SetValueAt(1, 480, 23);
    c.SetValueAt(3, 960, 0);        // style off: no names
    c.SetValueAt(0, 960, 7);
    c.SetValueAt(3, 1440, 2);       // on again with G major
    c.SetValueAt(1, 1440, 1);
    AddNote(*song, 1, 0, 60, 1920);
    Load();
    Draw();
    EXPECT_EQ(TextsOf("bD ").size(), 1u);  // drawn once for four beats
    EXPECT_EQ(TextsOf("Am7").size(), 1u);
    EXPECT_EQ(TextsOf("G ").size(), 1u);
    EXPECT_EQ(canvas.Texts().size() > 0, true);
    for (const qk::RecordedOp* op : TextsOf("bD ")) EXPECT_EQ(op->font.charSet, qk::CharSet::Ansi);
    EXPECT_EQ(ScoreRules::ChordName(0x1C, 1), "");  // root 12 is none
    EXPECT_EQ(ScoreRules::ChordName(3, 40), "");
    EXPECT_EQ(ScoreRules::ChordName(3 | 0x10, 30), "bEdim");
    score->SetShowRoot(0);
    Draw();
    EXPECT_TRUE(TextsOf("Am7").empty());
}

TEST_F(PainterTest, DigitsAccidentalsAndOctaveDots) {
    AddNote(*song, 1, 0, 62, 120);
    AddNote(*song, 1, 120, 72, 120, 1);
    AddNote(*song, 1, 240, 72, 120, 1);
    AddNote(*song, 1, 360, 55, 120);
    AddNote(*song, 1, 480, 72, 120, 1);  // next measure: the sharp again
    Load();
    Draw();
    auto ones = TextsOf("1");
    EXPECT_EQ(ones.size(), 3u);
    EXPECT_EQ(TextsOf("2").size(), 1u);
    auto sharps = TextsOf("#");
    ASSERT_EQ(sharps.size(), 2u);
    EXPECT_EQ(sharps[0]->font.charSet, qk::CharSet::Symbol);
    EXPECT_LT(sharps[0]->points[0].x, ones[0]->points[0].x);
    // Dots: one above each high 1, one below the low 5.
    auto dots = TextsOf("\xAF");
    ASSERT_EQ(dots.size(), 4u);
    EXPECT_LT(dots[0]->points[0].y, ones[0]->points[0].y);
    const auto fives = TextsOf("5");
    ASSERT_EQ(fives.size(), 1u);
    int below = 0;
    for (const auto* d : dots)
        if (d->points[0].x == fives[0]->points[0].x && d->points[0].y > fives[0]->points[0].y) ++below;
    EXPECT_EQ(below, 1);
}

// A sharp note tied over the bar line shows its sharp where it starts only;
// the same note struck again in the new measure shows the sharp again, since
// the reader saw none there yet.
TEST_F(PainterTest, ASharpTiedOverTheBarLineIsShownAgainOnTheNextNote) {
    AddNote(*song, 1, 0, 60, 360);
    AddNote(*song, 1, 360, 65, 240, 1);  // beat 4 into the next measure
    AddNote(*song, 1, 600, 65, 120, 1);  // struck again in measure 2
    AddNote(*song, 1, 720, 64, 240);
    Load();
    Draw();
    const auto sharps = TextsOf("#");
    ASSERT_EQ(sharps.size(), 2u);
    const auto fours = TextsOf("4");
    ASSERT_GE(fours.size(), 2u);
    // Each sharp stands just before a 4 that begins a note.
    EXPECT_LT(sharps[0]->points[0].x, fours.front()->points[0].x);
    EXPECT_LT(sharps[1]->points[0].x, fours.back()->points[0].x);
    EXPECT_GT(sharps[1]->points[0].x, fours.front()->points[0].x);
}

TEST_F(PainterTest, RestsDashesUnderlinesTiesAndTriplets) {
    AddNote(*song, 1, 0, 60, 60);     // two eighths in one beat
    AddNote(*song, 1, 60, 62, 60);
    AddNote(*song, 1, 360, 64, 240);  // across the bar line: tied
    AddNote(*song, 1, 720, 65, 240);  // a half note: one dash
    AddTuplet(*song, 1, 960, 120, 1, {{960, 60}, {1000, 62}, {1040, 64}});
    // The rest of measure 3 and the empty song after it: rests ("0").
    Load();
    Draw();
    EXPECT_GE(TextsOf("\xB7").size(), 1u);
    // The half rest of beats 3-4 of measure 3: "0" and a "0" for its dash.
    EXPECT_GE(TextsOf("0").size(), 2u);
    const auto arcs = canvas.OpsOf(qk::OpKind::Arc);
    EXPECT_EQ(arcs.size(), 1u);
    // The two eighths share one underline running from the first to the second.
    int joined = 0;
    const auto lines = canvas.OpsOf(qk::OpKind::Line);
    const auto one = TextsOf("1"), two = TextsOf("2");
    ASSERT_FALSE(one.empty());
    ASSERT_FALSE(two.empty());
    for (const auto* l : lines)
        if (l->points[0].x < one[0]->points[0].x && l->points[1].x > two[0]->points[0].x &&
            l->points[0].y == l->points[1].y && l->points[0].y > one[0]->points[0].y)
            ++joined;
    EXPECT_GE(joined, 1);
    // The triplet's "3" in the second font.
    bool mark = false;
    for (const auto* op : TextsOf("3"))
        if (op->font.height == -Painter().fontPx[0][1]) mark = true;
    EXPECT_TRUE(mark);
}

// Four sixteenths in a beat: each of the two underline rows runs without a
// gap from the first digit to the last, and every underline adds to its row
// (none lies wholly on one drawn before it).
TEST_F(PainterTest, UnderlinesOfABeatRunOnceFromItsFirstNoteToItsLast) {
    for (int i = 0; i < 4; ++i) AddNote(*song, 1, i * 30, 60 + 2 * i, 30);
    Load();
    Draw();
    const auto ones = TextsOf("1"), fours = TextsOf("4");
    ASSERT_EQ(ones.size(), 1u);
    ASSERT_EQ(fours.size(), 1u);
    const int left = ones[0]->points[0].x, right = fours[0]->points[0].x;
    std::map<int, std::vector<std::pair<int, int>>> rows;   // y: stretches
    for (const auto* l : canvas.OpsOf(qk::OpKind::Line)) {
        const int y = l->points[0].y;
        if (y != l->points[1].y || y <= ones[0]->points[0].y) continue;
        const int x0 = std::min(l->points[0].x, l->points[1].x), x1 = std::max(l->points[0].x, l->points[1].x);
        if (x1 < left || x0 > right) continue;
        rows[y].push_back({x0, x1});
    }
    ASSERT_EQ(rows.size(), 2u);
    for (auto& [y, drawn] : rows) {
        SCOPED_TRACE("underline at y " + std::to_string(y));
        for (size_t i = 0; i < drawn.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(drawn[i].first >= drawn[j].first && drawn[i].second <= drawn[j].second)
                    << drawn[i].first << ".." << drawn[i].second << " lies on " << drawn[j].first << ".."
                    << drawn[j].second;
        std::vector<std::pair<int, int>> stretches = drawn;
        std::sort(stretches.begin(), stretches.end());
        EXPECT_LT(stretches.front().first, left);
        int reach = stretches.front().second;
        for (size_t i = 1; i < stretches.size(); ++i) {
            EXPECT_LE(stretches[i].first, reach) << "a gap";
            reach = std::max(reach, stretches[i].second);
        }
        EXPECT_GT(reach, right);
    }
}

TEST_F(PainterTest, LyricsOnOnsetsWithVerses) {
    qk::ScopedCodePage page(qk::CodePage::kSimplifiedChinese);
    AddNote(*song, 1, 0, 60, 120);
    AddNote(*song, 1, 0, 64, 120);  // a chord: one syllable
    AddNote(*song, 1, 0, 67, 120);
    AddNote(*song, 1, 120, 62, 120);
    AddNote(*song, 1, 130, 65, 110);  // 10 ticks later: the same syllable
    AddNote(*song, 1, 240, 64, 120);
    const std::string zh = qk::FromUtf8("你好吗", qk::CodePage(qk::CodePage::kSimplifiedChinese));
    song->SetLyric(1, "do re mi\r\n" + zh + "\r\nA B C");
    Load();
    Draw();
    ASSERT_EQ(TextsOf("do").size(), 1u);
    ASSERT_EQ(TextsOf("re").size(), 1u);
    ASSERT_EQ(TextsOf("mi").size(), 1u);
    const std::string ni = zh.substr(0, 2);
    ASSERT_EQ(TextsOf(ni).size(), 1u);  // one character per note
    ASSERT_EQ(TextsOf("B").size(), 1u);
    const int h = Painter().letterHeight;
    EXPECT_EQ(TextsOf(ni)[0]->points[0].y - TextsOf("do")[0]->points[0].y, h);
    EXPECT_EQ(TextsOf("B")[0]->points[0].y - TextsOf("re")[0]->points[0].y, 2 * h);
    // Centred under the note.
    const auto ones = TextsOf("1");
    ASSERT_FALSE(ones.empty());
    const auto* doOp = TextsOf("do")[0];
    EXPECT_NEAR((doOp->rect.left + doOp->rect.right) / 2.0, ones[0]->points[0].x, 1.0);
    EXPECT_EQ(score->GetLyricChangedTicks(), -1);  // no text control
}

TEST_F(PainterTest, SymbolsOnlyOnTheirOwnLine) {
    song = MakeSong(120, 40, 4, 4, 3);
    for (int m = 0; m < 40; ++m) AddNote(*song, 1, m * 480, 60, 480);
    auto text = std::make_unique<CSymbolData>();
    text->type = 4;
    text->startTick = 30 * 480;
    text->endTick = 30 * 480;
    text->text = "dolce";
    song->GetSymbolList(1)->AddTail(std::move(text));
    auto tempo = std::make_unique<CSymbolData>();
    tempo->type = 5;
    tempo->startTick = 0;
    song->GetSymbolList(1)->AddTail(std::move(tempo));
    Load();
    ASSERT_GE(pages, 1);
    int dolce = 0, tempos = 0;
    for (int p = 0; p < pages; ++p) {
        canvas.Clear();
        score->DrawStaff(&canvas, p);
        dolce += static_cast<int>(TextsOf("dolce").size());
        tempos += static_cast<int>(TextsOf("=120").size());
        for (const auto* op : TextsOf("dolce")) {
            EXPECT_GE(op->points[0].x, 0);
            EXPECT_LE(op->points[0].x, rect.Width());
        }
    }
    EXPECT_EQ(dolce, 1);  // drawn on its line alone, not in later lines' margins
    EXPECT_EQ(tempos, 1);
}

TEST_F(PainterTest, ClipScopesNestAndRestore) {
    qk::RecordingCanvas dc(qk::DeviceInfo{96, 96, 500, 500, false});
    dc.SetViewportOrg({5, 5});
    {
        ScoreClipScope outer(dc, {10, 10, 300, 300});
        EXPECT_EQ(dc.GetDeviceClip(), (qk::Rect{15, 15, 305, 305}));
        {
            ScoreClipScope inner(dc, {100, 100, 400, 400});  // relative to the outer one
            EXPECT_EQ(dc.GetDeviceClip(), (qk::Rect{115, 115, 305, 305}));
            DeviceClipScope device(dc);
            EXPECT_EQ(dc.GetDeviceClip(), (qk::Rect{115, 115, 305, 305}));
        }
        EXPECT_EQ(dc.GetDeviceClip(), (qk::Rect{15, 15, 305, 305}));
        EXPECT_EQ(dc.GetViewportOrg(), (qk::Point{15, 15}));
    }
    EXPECT_EQ(dc.GetDeviceClip(), (qk::Rect{0, 0, 500, 500}));
    EXPECT_EQ(dc.GetViewportOrg(), (qk::Point{5, 5}));
}

TEST(RichSyllables, BlanksDoubleByteCharactersAndJoinedLines) {
    qk::CodePage gbk(qk::CodePage::kSimplifiedChinese);
    const std::string zh = qk::FromUtf8("你好", gbk);
    auto s = BuildRichSyllables("la li\r\n" + zh + "x yo\nur", gbk);
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(s[0].text, "la");
    EXPECT_EQ(s[1].text, "li");
    EXPECT_EQ(s[2].text, zh.substr(0, 2));
    EXPECT_TRUE(s[2].doubleByte);
    EXPECT_EQ(s[3].text, zh.substr(2, 2) + "x");  // a double-byte character opens a syllable
    EXPECT_EQ(s[4].text, "");      // the blank after it is an empty syllable
    EXPECT_EQ(s[5].text, "your");  // a bare LF joins the lines
    EXPECT_EQ(s[5].start, int(7 + zh.size() + 2));
}

namespace {
class StringSource : public LyricSource {
public:
    std::string text;
    int caret = 0;
    std::string GetText() const override { return text; }
    void SetText(const std::string& t) override { text = t; }
    int GetCaret() const override { return caret; }
};
}  // namespace

TEST_F(PainterTest, LyricTextExchangeWithAControl) {
    AddNote(*song, 1, 0, 60, 120);
    AddNote(*song, 1, 120, 62, 120);
    AddNote(*song, 2, 0, 60, 120);
    song->SetLyric(1, "one two");
    song->SetLyric(2, "alpha\r\nbeta");
    StringSource control;
    Load();
    score->SetLyricSource(&control);
    score->ResetRichCtrl();
    EXPECT_EQ(control.text, "one two");
    control.caret = 5;  // in "two"
    EXPECT_EQ(score->GetLyricChangedTicks(), 120);
    control.text = "uno dos";
    score->SetPrintTrack(2, 1);  // the control's text goes back to track 1
    EXPECT_EQ(song->GetLyric(1), "uno dos");
    EXPECT_EQ(control.text, "alpha\nbeta");
    control.text = "alpha\ngamma";
    score->ResetRichData();
    EXPECT_EQ(song->GetLyric(2), "alpha\r\ngamma");
}

namespace {

// The key signs and time signatures drawn wholly inside the score rectangle
// (the clip in force) on a score's pages.
struct SignatureCount {
    int keys = 0;
    int fourFour = 0;
    int threeFour = 0;
};

}  // namespace

// Every measure changes key and meter, so every measure's start shows a key
// sign ("1=") and a time signature. The song's first line shows them only
// when the score object draws the first-line header; without it they stand
// left of the line, outside the score rectangle, and no piece of them shows.
// Lines that start later show their measure's changes either way.
TEST_F(PainterTest, TheFirstLinesSignatureShowsWholeOrNotAtAll) {
    constexpr int kMeasures = 12;
    song = MakeSong(120, kMeasures, 4, 4, 3);
    for (int m = 0; m < kMeasures; ++m) {
        const bool odd = m % 2 != 0;
        ASSERT_TRUE(song->GetMeasures()->SetMeasureInfo(m, odd ? 2 : -1, odd ? 3 : 4, 4, odd ? 3 : 4));
        AddNote(*song, 1, song->GetMeasures()->GetMeasureStartTick(m), 60 + m, 120);
    }
    rect = {40, 40, 440, 1300};  // a narrow score: several lines
    const struct {
        int header;
        SignatureCount shown;
    } cases[] = {
        {1, {kMeasures, kMeasures / 2, kMeasures / 2}},
        {0, {kMeasures - 1, kMeasures / 2 - 1, kMeasures / 2}},
    };
    int linesWithHeader = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("first-line header " + std::to_string(c.header));
        Load(1, c.header);
        ASSERT_GE(pages, 1);
        SignatureCount n;
        int cut = 0, lineStarts = 0;
        for (int page = 0; page < pages; ++page) {
            Draw(page);
            for (const qk::RecordedOp* op : canvas.Texts()) {
                const bool key = op->text == "1=";
                const bool four = op->text == std::string("4\x90") + "4";
                const bool three = op->text == std::string("3\x90") + "4";
                if (!key && !four && !three) continue;
                ASSERT_FALSE(op->clip.IsEmpty()) << op->ToString();
                const qk::Rect inside = op->deviceRect.Intersect(op->clip);
                if (inside == op->deviceRect) {
                    n.keys += key;
                    n.fourFour += four;
                    n.threeFour += three;
                } else if (!inside.IsEmpty()) {
                    ++cut;
                    ADD_FAILURE() << "cut by the score's edge: " << op->ToString();
                }
            }
            for (const qk::RecordedOp* op : TextsOf("1=")) {
                const int fromEdge = op->deviceRect.left - op->clip.left;
                lineStarts += fromEdge >= 0 && fromEdge < Painter().digitWidth * 2;
            }
        }
        EXPECT_EQ(n.keys, c.shown.keys);
        EXPECT_EQ(n.fourFour, c.shown.fourFour);
        EXPECT_EQ(n.threeFour, c.shown.threeFour);
        EXPECT_EQ(cut, 0);
        // Key signs at a line's left edge: one per line with the header, the
        // song's first line's missing without it.
        if (c.header) {
            EXPECT_GE(lineStarts, 3) << "the score should take several lines";
            linesWithHeader = lineStarts;
        } else {
            EXPECT_EQ(lineStarts, linesWithHeader - 1);
        }
    }
}
