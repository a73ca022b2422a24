// A printed page of a real song, drawn with the real fonts: a melody in F
// major and 4/4 that repeats and then moves to G major in 3/4, two verses
// (Chinese and English), chord names. Drawn once on a recording canvas,
// checked there, and replayed into a PNG and a one-page PDF.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "model/midifile.h"
#include "platform/canvas/bitmap.h"
#include "platform/canvas/cairocanvas.h"
#include "platform/canvas/recordingcanvas.h"
#include "platform/canvas/lsan_suppressions.h"
#include "platform/canvas/tests/font_setup.h"
#include "platform/codepage.h"
#include "platform/encoding.h"
#include "score/core/scorelayout.h"
#include "score/core/shownote.h"
#include "score/lucimber.h"
#include "score/tests/scoretestsong.h"

using scoretest::AddNote;
using scoretest::AddTuplet;

namespace {

constexpr int kDpi = 150;
// A4 at 150 dpi, margins of 15 mm.
constexpr int kPageW = 1240, kPageH = 1754;
const qk::Rect kPrintable{89, 89, kPageW - 89, kPageH - 89};

std::unique_ptr<CMidiFile> MakeRealSong() {
    auto song = scoretest::MakeSong(120, 16, 4, 4, 2);
    CMeasurePtrArray& m = *song->GetMeasures();
    m.SetKeySignature(0, -1);
    m.SetMeasureInfo(8, 1, 3, 4, 3);  // G major, 3/4 from measure 9
    song->SetTrackName(1, "Melody");
    // Repeat of measures 1-4, then the second part.
    song->GetInformList()->Append(std::make_unique<CInformation>(0, uint8_t{3}));
    song->GetInformList()->Append(std::make_unique<CInformation>(4, uint8_t{4}));
    // First and second endings over measures 4 and 5.
    auto ending1 = std::make_unique<CInformation>(3, uint8_t{15});
    ending1->SetData(15, std::vector<uint8_t>{1, 0, 0, 0});
    song->GetInformList()->Append(std::move(ending1));
    auto ending2 = std::make_unique<CInformation>(4, uint8_t{15});
    ending2->SetData(15, std::vector<uint8_t>{2, 0, 0, 0});
    song->GetInformList()->Append(std::move(ending2));
    const int q = 120, h = 240, e = 60;
    struct N {
        int len;
        int key;  // 0: rest
        int acc = 0;
    };
    // Measures 1-8 (4/4): a tune of the 14 syllables of each verse and more.
    const std::vector<std::vector<N>> part1 = {
        {{q, 60}, {q, 60}, {q, 67}, {q, 67}},
        {{q, 69}, {q, 69}, {h, 67}},
        {{q, 65}, {q, 65}, {q, 64}, {q, 64}},
        {{q, 62}, {e, 62}, {e, 64}, {h, 60}},
        {{q + e, 67}, {e, 67}, {q, 65}, {q, 65}},
        {{q, 64}, {q, 64}, {q, 62}, {q, 0}},
        {{e, 67}, {e, 65, 1}, {e, 67}, {e, 69}, {q, 72}, {q, 71}},
        {{h + q, 72}, {q, 0}},
    };
    int32_t t = 0;
    for (const auto& measure : part1)
        for (const N& n : measure) {
            if (n.key) AddNote(*song, 1, t, n.key, uint32_t(n.len), n.acc);
            t += n.len;
        }
    // Measures 9-16 (3/4 in G): low and high notes, a triplet, a tie over the bar.
    t = 8 * 480;
    const std::vector<std::vector<N>> part2 = {
        {{q, 55}, {q, 57}, {q, 59}},
        {{h, 60}, {e, 62}, {e, 64}},
        {{q, 65}, {q, 64}, {q, 62}},
        {{h, 60}, {q, 0}},  // the last beat: the tied note below
        {{q, 0}, {q, 74}, {q, 76}},
        {{q, 72}, {0, 0}},  // then a triplet
        {{q, 67}, {q, 65}, {q, 64}},
        {{h + q, 60}},
    };
    for (size_t i = 0; i < part2.size(); ++i) {
        for (const N& n : part2[i]) {
            if (n.len == 0) {
                AddTuplet(*song, 1, t, 240, 1, {{t, 71}, {t + 80, 69}, {t + 160, 67}});
                t += 240;
                continue;
            }
            if (n.key) AddNote(*song, 1, t, n.key, uint32_t(n.len), n.acc);
            t += n.len;
        }
    }
    // A note across the bar line of measures 12 and 13 (a tie).
    AddNote(*song, 1, 8 * 480 + 3 * 360 + 240, 62, 240);
    // Lyrics: Chinese (GBK) and English.
    const std::string zh = qk::FromUtf8("一闪一闪亮晶晶满天都是小星星", qk::CodePage(qk::CodePage::kSimplifiedChinese));
    song->SetLyric(1, zh + "\r\nTwin kle twin kle lit tle star how I won der what you are");
    song->SetPunctuation(",.;");
    // Chords on the beats, the style on.
    CChordPtrArray& c = *song->GetChordArray();
    c.SetValueAt(3, 0, 1);
    const std::vector<std::tuple<int32_t, int, int>> chords = {
        {0, 5, 1},    {480, 26, 1}, {720, 5, 1},  {960, 26, 1}, {1200, 5, 1},  {1440, 0, 8},
        {1680, 5, 1}, {1920, 26, 1}, {2400, 2, 21}, {2880, 0, 8}, {3360, 5, 1}, {3840, 7, 1},
        {4200, 0, 1}, {4560, 2, 8}, {4920, 7, 1},  {5280, 4, 21}, {5640, 0, 1}, {6000, 2, 8}, {6360, 7, 1}};
    for (auto [tick, root, type] : chords) {
        c.SetValueAt(0, tick, uint8_t(root));
        c.SetValueAt(1, tick, uint8_t(type));
    }
    return song;
}

std::string RunCommand(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

bool HasText(const qk::RecordingCanvas& rec, const std::string& bytes) {
    for (const qk::RecordedOp* op : rec.Texts())
        if (op->text == bytes) return true;
    return false;
}

int CountText(const qk::RecordingCanvas& rec, const std::string& bytes, qk::CharSet cs) {
    int n = 0;
    for (const qk::RecordedOp* op : rec.Texts())
        if (op->text == bytes && op->font.charSet == cs) ++n;
    return n;
}

}  // namespace

class PrintedPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qk::test::AppFontsRegistered());
        song = MakeRealSong();
        score.Create(&screen);
        ASSERT_TRUE(score.LoadMidiFile(song.get()));
        score.ResetBeatWidth();
        score.SetRect(&page, &kPrintable, &kPrintable);
        pages = score.CalculatePages(&page);
    }

    qk::ScopedCodePage codePage{qk::CodePage::kSimplifiedChinese};
    std::unique_ptr<CMidiFile> song;
    qk::RecordingCanvas screen{qk::DeviceInfo{96, 96, 1280, 1024, false}};
    qk::RecordingCanvas page{qk::DeviceInfo{kDpi, kDpi, kPageW, kPageH, true}, qk::RecordingCanvas::Metrics::Real};
    CPrintScore score{1, 1};
    int pages = 0;
};

TEST_F(PrintedPageTest, OnePageWithTheNotesTextsAndBarLines) {
    ASSERT_EQ(pages, 1);
    page.FillSolidRect({0, 0, kPageW, kPageH}, qk::kWhite);
    score.DrawStaff(&page, 0);

    // The key and meter at the start and at the change.
    EXPECT_EQ(CountText(page, "1=", qk::CharSet::Ansi), 2);
    EXPECT_TRUE(HasText(page, "F"));
    EXPECT_TRUE(HasText(page, "G"));
    EXPECT_TRUE(HasText(page, std::string("4\x90") + "4"));
    EXPECT_TRUE(HasText(page, std::string("3\x90") + "4"));
    // Repeat start and end, the final bar.
    EXPECT_TRUE(HasText(page, " ] "));
    EXPECT_TRUE(HasText(page, " } "));
    EXPECT_TRUE(HasText(page, " \xD3 "));
    // The ending brackets' numbers in the text font.
    EXPECT_EQ(CountText(page, "1", qk::CharSet::Ansi), 1);
    EXPECT_EQ(CountText(page, "2", qk::CharSet::Ansi), 1);
    // Digits: a sharp 4, octave dots, dashes of the half notes, a rest.
    EXPECT_GE(CountText(page, "#", qk::CharSet::Symbol), 1);
    EXPECT_GE(CountText(page, "\xAF", qk::CharSet::Symbol), 4);
    EXPECT_GE(CountText(page, "\xB7", qk::CharSet::Symbol), 4);
    EXPECT_GE(CountText(page, "0", qk::CharSet::Symbol), 2);
    EXPECT_GE(CountText(page, "3", qk::CharSet::Symbol), 1);  // the triplet's mark
    // Chord names (F major is "F ", B flat "bB", D minor "Dm", C7 "C7").
    EXPECT_TRUE(HasText(page, "F "));
    EXPECT_TRUE(HasText(page, "bB "));
    EXPECT_TRUE(HasText(page, "Dm"));
    EXPECT_TRUE(HasText(page, "C7"));
    // Both verses: each Chinese syllable one character, the English words.
    const std::string yi = qk::FromUtf8("一", qk::CodePage(qk::CodePage::kSimplifiedChinese));
    const std::string xing = qk::FromUtf8("星", qk::CodePage(qk::CodePage::kSimplifiedChinese));
    EXPECT_EQ(CountText(page, yi, qk::CharSet::Gb2312), 2);  // in the song's character set
    EXPECT_EQ(CountText(page, xing, qk::CharSet::Gb2312), 2);
    EXPECT_TRUE(HasText(page, "Twin"));
    EXPECT_TRUE(HasText(page, "are"));
    // The second verse stands one letter height below the first.
    int yZh = -1, yEn = -1;
    for (const qk::RecordedOp* op : page.Texts()) {
        if (op->text == yi && yZh < 0) yZh = op->points[0].y;
        if (op->text == "Twin" && yEn < 0) yEn = op->points[0].y;
    }
    EXPECT_EQ(yEn - yZh, score.GetShowNotePtr()->letterHeight);

    // Nothing outside the printable area: every line inside it, every text's
    // reference point inside it and its cell within it across.
    for (const qk::RecordedOp& op : page.Ops()) {
        if (op.kind == qk::OpKind::FillSolidRect) continue;
        const qk::Rect d = op.deviceRect;
        if (op.kind == qk::OpKind::Text) {
            EXPECT_GE(d.left, kPrintable.left) << op.ToString();
            EXPECT_LE(d.right, kPrintable.right) << op.ToString();
            EXPECT_GE(op.devicePoints[0].y, kPrintable.top) << op.ToString();
            EXPECT_LE(op.devicePoints[0].y, kPrintable.bottom) << op.ToString();
        } else {
            EXPECT_GE(d.left, kPrintable.left) << op.ToString();
            EXPECT_LE(d.right, kPrintable.right) << op.ToString();
            EXPECT_GE(d.top, kPrintable.top) << op.ToString();
            EXPECT_LE(d.bottom, kPrintable.bottom) << op.ToString();
        }
    }

    // The same page as PNG and PDF.
    qk::Bitmap bitmap(kPageW, kPageH);
    {
        auto canvas = qk::CairoCanvas::ForBitmap(bitmap, kDpi, kDpi);
        page.Replay(*canvas);
        canvas->Flush();
    }
    const std::string png = qk::test::OutputPath("score-printed-page.png");
    std::string error;
    ASSERT_TRUE(bitmap.SavePng(png, &error)) << error;
    int ink = 0;
    for (int y = kPrintable.top; y < kPrintable.bottom; y += 2)
        for (int x = kPrintable.left; x < kPrintable.right; x += 2)
            if (bitmap.PixelAt(x, y).r < 128) ++ink;
    EXPECT_GT(ink, 2000);
    const std::string pdfPath = qk::test::OutputPath("score-printed-page.pdf");
    {
        qk::PdfDocument pdf(pdfPath, 210, 297, kDpi);
        ASSERT_TRUE(pdf.ok()) << pdf.error();
        CPrintScore printed(1, 1);
        printed.Create(&screen);
        printed.LoadMidiFile(song.get());
        printed.ResetBeatWidth();
        qk::Canvas* first = pdf.BeginPage();
        ASSERT_NE(first, nullptr);
        printed.SetRect(first, &kPrintable, &kPrintable);
        const int n = printed.CalculatePages(first);
        for (int p = 0; p < n; ++p) {
            qk::Canvas* c = p == 0 ? first : pdf.BeginPage();
            printed.DrawStaff(c, p);
            pdf.EndPage();
        }
        ASSERT_TRUE(pdf.Finish()) << pdf.error();
    }
    const std::string info = RunCommand("pdfinfo '" + pdfPath + "' 2>&1");
    const size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos) << info;
    EXPECT_EQ(std::atoi(info.c_str() + at + 6), 1) << info;
    if (std::getenv("QK_DUMP")) std::printf("%s\n", page.Dump().c_str());
    const std::string text = RunCommand("pdftotext '" + pdfPath + "' - 2>&1");
    EXPECT_NE(text.find("Twin"), std::string::npos) << text;
    EXPECT_NE(text.find("一"), std::string::npos) << text;
}

// Two voices and a measure ruler, drawn with the real fonts into a PNG.
TEST(PrintedPage, TwoVoicesAndTheMeasureRuler) {
    ASSERT_TRUE(qk::test::AppFontsRegistered());
    auto song = scoretest::MakeTwoVoiceSong(12);
    qk::RecordingCanvas screen(qk::DeviceInfo{96, 96, 900, 700, false});
    qk::RecordingCanvas page(qk::DeviceInfo{96, 96, 900, 700, false}, qk::RecordingCanvas::Metrics::Real);
    CPrintScore score(1, 1);
    score.Create(&screen);
    ASSERT_TRUE(score.LoadMidiFile(song.get()));
    score.ResetBeatWidth();
    const qk::Rect r{40, 60, 860, 680};
    score.SetRect(&page, &r, &r);
    ASSERT_EQ(score.CalculatePages(&page), 1);
    page.FillSolidRect({0, 0, 900, 700}, qk::kWhite);
    score.DrawStaff(&page, 0);
    score.DrawMeasureTime(&page, 0);
    // Voice 1 (in its own smaller font) stands a row above voice 0: two half
    // notes a measure against five notes of voice 0.
    int upper = 0, lower = 0;
    for (const qk::RecordedOp* op : page.Texts()) {
        if (op->text.size() != 1 || op->text[0] < '1' || op->text[0] > '7') continue;
        if (op->font.height == -24) ++lower;
        if (op->font.height == -19) ++upper;
    }
    EXPECT_EQ(upper, 12 * 2);
    EXPECT_EQ(lower, 12 * 5);
    // The ruler: measure numbers above the rectangle, left to right.
    int lastX = -1, numbers = 0;
    for (const qk::RecordedOp* op : page.Texts()) {
        if (op->devicePoints.empty() || op->devicePoints[0].y != r.top - 20) continue;
        EXPECT_EQ(op->text, std::to_string(numbers + 1));
        EXPECT_GT(op->devicePoints[0].x, lastX);
        EXPECT_LE(op->devicePoints[0].x, r.right);
        lastX = op->devicePoints[0].x;
        ++numbers;
    }
    EXPECT_GE(numbers, 3);
    qk::Bitmap bitmap(900, 700);
    {
        auto canvas = qk::CairoCanvas::ForBitmap(bitmap, 96, 96);
        page.Replay(*canvas);
        canvas->Flush();
    }
    std::string error;
    EXPECT_TRUE(bitmap.SavePng(qk::test::OutputPath("score-two-voices.png"), &error)) << error;
}
