// A real melody drawn with the real fonts in both notations, saved as PNG next
// to the test results for a reader of music to check.
#include <gtest/gtest.h>

#include "model/symbols.h"
#include "notation-engine/lyriclayout.h"
#include "notation-engine/tests/engine_fixture.h"
#include "notation-engine/tests/glyph_reading.h"
#include "platform/canvas/bitmap.h"
#include "platform/canvas/cairocanvas.h"
#include "platform/canvas/lsan_suppressions.h"
#include "platform/canvas/musicfonts.h"

using namespace qk;
using namespace qk::test;

namespace {

// "Twinkle, twinkle" in D major (stored keys relative to the tonic: 60 is D4),
// with a dotted rhythm, sixteenths, a triplet, a tie across the bar line, an
// F natural, a rest and a long note.
void FillMelody(EngineSong& s) {
    int32_t t = 0;
    t = s.Run(t, {{60, 120}, {60, 120}, {67, 120}, {67, 120}});
    t = s.Run(t, {{69, 60}, {71, 60}, {72, 60}, {69, 60}, {67, 240}});
    t = s.Run(t, {{65, 180}, {65, 60}, {64, 30}, {64, 30}, {64, 30}, {66, 30}, {64, 120}});
    // A triplet of eighths, then a note tied over the bar line.
    s.Member(t, 62, 40);
    s.Member(t + 40, 64, 40);
    s.Member(t + 80, 62, 40);
    t += 120;
    t = s.Run(t, {{60, 120}});
    s.Note(t, 72, 360);   // beats 3-4, tied into the next measure
    t += 360;
    s.Note(t, 71, 120);
    t = s.Run(t + 120, {{0, 120}, {65, 60}, {64, 60}});
    // An F natural (stored 64 - 1 = the lowered third in D) and a half note.
    s.Note(t, 62, 120);
    s.Note(t + 120, 64, 120, -1);
    s.Note(t + 240, 55, 240);
    t += 480;
    s.Note(t, 60, 480);
    t += 480;
    // A chord and a low note.
    s.Note(t, 60, 240);
    s.Note(t, 64, 240);
    s.Note(t, 67, 240);
    s.Note(t + 240, 48, 240);
    s.song.SetLyric(1,
                    "Twin- kle, twin- kle, lit- tle star, how I won- der what you are up a- bove the world so high\r\n"
                    "When the bla- zing sun is gone, when he no- thing shines up- on, then you show your lit- tle light");
}

void SavePng(Bitmap& page, const std::string& name) {
    std::string error;
    EXPECT_TRUE(page.SavePng(std::string(QK_TEST_OUTPUT) + "/" + name, &error)) << error;
}

void AddSymbols(EngineSong& s) {
    auto* sym = s.song.GetSymbolList(1);
    auto slur = std::make_unique<CSymbolData>();
    slur->type = 2;
    slur->startTick = 0;
    slur->endTick = 360;
    slur->value1 = std::bit_cast<int32_t>(-1.0f);
    slur->value2 = std::bit_cast<int32_t>(0.4f);
    sym->InsertSymbol(std::move(slur));
    auto tempo = std::make_unique<CSymbolData>();
    tempo->type = 5;
    tempo->startTick = 0;
    tempo->value1 = std::bit_cast<int32_t>(-2.0f);
    sym->InsertSymbol(std::move(tempo));
    auto fermata = std::make_unique<CSymbolData>();
    fermata->type = 8;
    fermata->startTick = 1920 + 120;
    fermata->text = std::string(" ") + char(0x55) + " ";
    fermata->value1 = std::bit_cast<int32_t>(-1.3f);
    sym->InsertSymbol(std::move(fermata));
}

// Draws the melody with its lyrics on a recording canvas with the real
// fonts' metrics, checks it, and replays it into a PNG.
template <class Engine>
void MelodyPng(int dpi, int keyMode, int height, int topY, int lyricY, const std::string& name, int first = 0) {
    ASSERT_TRUE(RegisterTestFonts());
    EngineSong s(2);
    FillMelody(s);
    AddSymbols(s);
    const int width = dpi > 96 ? 1560 : 1900;
    RecordingCanvas rec(DeviceInfo{dpi, dpi, width, height * dpi / 96, false}, RecordingCanvas::Metrics::Real);
    CMeasureWindow w(&s.song, dpi);
    w.SetFirstVisibleMeasure(first);
    w.LayoutInWindow(0, width, keyMode);
    Engine e;
    e.Init(&s.song, &w, false);
    e.SetTopY(topY * dpi / 96);
    e.PrepareLayout(rec, 1, 0);
    EXPECT_FALSE(e.GetHitAreas().empty());
    CLyricLayout lyrics;
    lyrics.Attach(&s.song, &w, &e);
    FontSpec f;
    f.face = "DejaVu Sans";
    f.height = -13 * dpi / 96;
    f.charSet = CharSet::Ansi;
    rec.SelectFont(f);
    rec.SetBkMode(BkMode::Transparent);
    lyrics.Layout(rec, 1, lyricY * dpi / 96);
    if (first == 0) {
        EXPECT_EQ(lyrics.GetPlaced().front().text, "Twin-");
    }
    ExpectSyllablesApart(rec, lyrics);
    // Letters are never drawn in the music fonts' symbol range, where most of
    // them are music glyphs.
    for (const RecordedOp* op : rec.Texts()) {
        if (op->font.charSet != CharSet::Symbol) continue;
        for (char ch : op->text) EXPECT_FALSE(ch == 'D' || ch == 'E' || ch == 'W' || ch == 'T') << op->ToString();
    }
    Bitmap page(width, height * dpi / 96);
    auto c = CairoCanvas::ForBitmap(page, dpi, dpi);
    rec.Replay(*c);
    c->Flush();
    SavePng(page, name);
}

}  // namespace

// The view at the screen's resolution, and at twice that for a closer look
// at the later measures (scrolled: the tie comes in from the left).
TEST(NotationPng, NumberedMelody) {
    MelodyPng<CNumberedEngine>(96, CMeasureWindow::kKeyNumbered, 260, 110, 150, "notation_numbered.png");
    MelodyPng<CNumberedEngine>(192, CMeasureWindow::kKeyNumbered, 260, 110, 150, "notation_numbered_2x.png", 3);
    MelodyPng<CNumberedEngine>(192, CMeasureWindow::kKeyNumbered, 260, 110, 150, "notation_numbered_2x_start.png");
}

TEST(NotationPng, StaffMelody) {
    MelodyPng<CStaffEngine>(96, CMeasureWindow::kKeyStaff, 300, 90, 220, "notation_staff.png");
    MelodyPng<CStaffEngine>(192, CMeasureWindow::kKeyStaff, 300, 90, 220, "notation_staff_2x.png", 3);
    MelodyPng<CStaffEngine>(192, CMeasureWindow::kKeyStaff, 300, 90, 220, "notation_staff_2x_start.png");
}

// With the real fonts the clef, key signature and time signature of every
// key fit before the first note of the staff, without overlapping.
TEST(NotationPng, StaffHeaderFitsBeforeTheFirstNote) {
    ASSERT_TRUE(RegisterTestFonts());
    for (int k = -7; k <= 7; ++k) {
        SCOPED_TRACE(k);
        EngineSong s(k);
        s.Note(0, 60, 120);
        RecordingCanvas rec(DeviceInfo{96, 96, 900, 300, false}, RecordingCanvas::Metrics::Real);
        CMeasureWindow w(&s.song, 96);
        w.LayoutInWindow(0, 900, CMeasureWindow::kKeyStaff);
        CStaffEngine e;
        e.Init(&s.song, &w, false);
        e.SetRowMode(0);
        e.PrepareLayout(rec, 1, 0);
        rec.SelectFont(MusicFont(kMusicFontFace, 24));
        const int firstX = w.TickToX(0) - rec.GetTextExtent("q").cx / 2;
        int signsRight = 0, timeLeft = 10000, timeRight = 0, clefRight = 0;
        for (const RecordedOp* op : rec.Texts()) {
            if (op->font.height != -24 || op->font.face != kMusicFontFace) continue;
            const int w2 = rec.GetTextExtent(op->text).cx;
            if (op->text == "&") clefRight = op->points[0].x + w2;
            if ((op->text == "#" || op->text == "b") && op->points[0].x < firstX)
                signsRight = std::max(signsRight, op->points[0].x + w2);
            if (op->text == "4") {
                timeLeft = std::min(timeLeft, op->points[0].x - w2 / 2);
                timeRight = std::max(timeRight, op->points[0].x + w2 / 2);
            }
        }
        EXPECT_GT(clefRight, 0);
        if (k != 0) {
            EXPECT_LE(clefRight, signsRight - rec.GetTextExtent("#").cx * std::abs(k) + 1);
            EXPECT_LE(signsRight, timeLeft);
        }
        EXPECT_LE(clefRight, timeLeft);
        EXPECT_LE(timeRight, firstX);
    }
}
