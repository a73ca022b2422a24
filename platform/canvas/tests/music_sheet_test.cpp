// Glyph sheets of both music fonts and a short melody in numbered and staff
// notation, drawn to PNG files in the test output folder (for people to look
// at) and on the recording canvas (checked).
#include <gtest/gtest.h>

#include "platform/canvas/cairocanvas.h"
#include "platform/canvas/lsan_suppressions.h"
#include "platform/canvas/recordingcanvas.h"
#include "platform/canvas/tests/font_setup.h"
#include "platform/canvas/tests/music_codes.h"
#include "platform/canvas/tests/music_sheet.h"

namespace qk::test {
namespace {

class MusicSheetTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(AppFontsRegistered()); }
};

TEST_F(MusicSheetTest, GlyphSheetsArePng) {
    std::vector<uint8_t> mus;
    for (const MusicCode& m : kMusSymbolCodes)
        mus.push_back(m.code);
    Bitmap page(1300, 1920, kWhite);
    {
        auto c = CairoCanvas::ForBitmap(page);
        DrawGlyphSheet(*c, kMusicFontFace, mus, CharSet::Symbol, 20, 10, 13, 36, "ZelnorMus, symbol character set");
        DrawGlyphSheet(*c, kSymbolFontFace, SymSymbolCodes(), CharSet::Symbol, 20, 800, 13, 36,
                       "ZelnorSym, symbol character set");
        std::vector<uint8_t> text(kMusAnsiText.begin(), kMusAnsiText.end());
        DrawGlyphSheet(*c, kMusicFontFace, text, CharSet::Ansi, 20, 1600, 22, 22, "ZelnorMus, ANSI character set");
    }
    std::string err;
    ASSERT_TRUE(page.SavePng(OutputPath("canvas-glyph-sheet.png"), &err)) << err;
}

TEST_F(MusicSheetTest, MelodyIsPng) {
    Bitmap page(1300, 330, kWhite);
    {
        auto c = CairoCanvas::ForBitmap(page);
        DrawNumberedMelody(*c, 20, 90, SampleMelody());
        DrawStaffMelody(*c, 20, 250, SampleMelody());
    }
    std::string err;
    ASSERT_TRUE(page.SavePng(OutputPath("canvas-melody.png"), &err)) << err;
    // print resolution
    Bitmap print(4100, 1000, kWhite);
    {
        auto c = CairoCanvas::ForBitmap(print, 300, 300);
        DrawNumberedMelody(*c, 60, 280, SampleMelody());
        DrawStaffMelody(*c, 60, 760, SampleMelody());
    }
    ASSERT_TRUE(print.SavePng(OutputPath("canvas-melody-300dpi.png"), &err)) << err;
}

// The numbered melody as the recording canvas sees it: fonts, bytes and the
// positions that the printed score's rules give (fake metrics: digit 12 x 38).
TEST_F(MusicSheetTest, NumberedMelodyIsRecordedWithItsFontsAndPositions) {
    RecordingCanvas rec(DeviceInfo{96, 96, 1200, 330, false});
    const int lineY = 90;
    DrawNumberedMelody(rec, 20, lineY, SampleMelody());
    const int D = 38, digitTop = lineY - D / 2;

    auto texts = rec.Texts();
    auto find = [&](const std::string& bytes) {
        std::vector<const RecordedOp*> out;
        for (const RecordedOp* op : texts)
            if (op->text == bytes)
                out.push_back(op);
        return out;
    };
    auto header = find("1=D");
    ASSERT_EQ(header.size(), 1u);
    EXPECT_EQ(header[0]->font.face, kMusicFontFace);
    EXPECT_EQ(header[0]->font.charSet, CharSet::Ansi);
    EXPECT_EQ(header[0]->font.height, -16);
    auto meter = find("4\x90" "4");
    ASSERT_EQ(meter.size(), 1u);
    EXPECT_EQ(meter[0]->font.charSet, CharSet::Symbol);
    EXPECT_EQ(meter[0]->font.height, -24);

    // One digit per note, each in the note font with its top at digitTop.
    int digits = 0;
    for (const RecordedOp* op : texts)
        if (op->text.size() == 1 && op->text[0] >= '0' && op->text[0] <= '7' && op->font.charSet == CharSet::Symbol) {
            ++digits;
            EXPECT_EQ(op->font.face, kMusicFontFace);
            EXPECT_EQ(op->points[0].y, digitTop);
            EXPECT_EQ(op->textAlign, TextAlign::Center | TextAlign::Top);
        }
    EXPECT_EQ(digits, 16);
    EXPECT_EQ(find("\xB7").size(), 5u);   // two dashes of the dotted half, three of the whole note

    // Octave dot above the high 1 (measure 1, fourth note) and below the low 5.
    auto dots = find("\xAF");
    ASSERT_EQ(dots.size(), 3u);
    std::vector<int> ys;
    for (const RecordedOp* d : dots)
        ys.push_back(d->points[0].y);
    EXPECT_EQ(ys[0], digitTop - 1 - 5);
    EXPECT_EQ(ys[1], digitTop + 7);                     // duration dot of the dotted 3
    EXPECT_EQ(ys[2], digitTop + 1 * 3 + (24 - 17) + 5); // below the 5 with one underline

    // Underlines: 83 (one per eighth) and 86 (the sixteenths' second line).
    int at83 = 0, at86 = 0;
    for (const RecordedOp* l : rec.OpsOf(OpKind::Line)) {
        EXPECT_EQ(l->points[0].y, l->points[1].y);
        at83 += l->points[0].y == lineY + D / 2 - 26;
        at86 += l->points[0].y == lineY + D / 2 - 26 + 3;
    }
    EXPECT_EQ(at83, 10);
    EXPECT_EQ(at86, 2);

    auto sharp = find("#");
    ASSERT_EQ(sharp.size(), 1u);
    EXPECT_EQ(sharp[0]->points[0].y, digitTop - 3);
    EXPECT_EQ(sharp[0]->textAlign, TextAlign::Right | TextAlign::Top);
    EXPECT_EQ(find(" } ").size(), 1u);   // the repeat's end
    EXPECT_EQ(find("Twin")[0]->font.face, "DejaVu Sans");
}

// Below the treble staff only the low A (A3) needs ledger lines, two of them
// (C4 and its own); D4 hangs under the bottom line without one. At both
// resolutions.
TEST_F(MusicSheetTest, StaffMelodyHasLedgerLinesOnlyWhereTheNotesReachThem) {
    for (int dpi : {96, 300}) {
        SCOPED_TRACE(dpi);
        RecordingCanvas rec(DeviceInfo{dpi, dpi, 4100, 1000, false});
        const int mid = 250 * dpi / 96;
        DrawStaffMelody(rec, 20, mid, SampleMelody());
        const int sp = (MulDiv(24, dpi, 96) + 2) / 4;
        std::vector<int> below;
        for (const RecordedOp* l : rec.OpsOf(OpKind::Line))
            if (l->points[0].y == l->points[1].y && l->points[0].y > mid + 2 * sp)
                below.push_back(l->points[0].y);
        EXPECT_EQ(below, (std::vector<int>{mid + 3 * sp, mid + 4 * sp}));
    }
}

// The same melody recorded with the real metrics and replayed on an image is
// the picture drawn directly.
TEST_F(MusicSheetTest, RecordedMelodyReplaysToTheSamePixels) {
    Bitmap direct(1200, 330), replayed(1200, 330);
    {
        auto c = CairoCanvas::ForBitmap(direct);
        DrawNumberedMelody(*c, 20, 90, SampleMelody());
        DrawStaffMelody(*c, 20, 250, SampleMelody());
    }
    RecordingCanvas rec(DeviceInfo{96, 96, 1200, 330, false}, RecordingCanvas::Metrics::Real);
    DrawNumberedMelody(rec, 20, 90, SampleMelody());
    DrawStaffMelody(rec, 20, 250, SampleMelody());
    {
        auto c = CairoCanvas::ForBitmap(replayed);
        rec.Replay(*c);
    }
    int differ = 0;
    for (int y = 0; y < 330; ++y)
        for (int x = 0; x < 1200; ++x)
            differ += !(direct.PixelAt(x, y) == replayed.PixelAt(x, y));
    EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace qk::test
