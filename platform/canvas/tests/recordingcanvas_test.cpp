// The recording canvas: what it records (operations, fonts, bytes,
// coordinates, state), its fake metrics and its replay.
#include <gtest/gtest.h>

#include "platform/canvas/cairocanvas.h"
#include "platform/canvas/recordingcanvas.h"
#include "platform/codepage.h"
#include "platform/canvas/tests/font_setup.h"

namespace qk::test {
namespace {

FontSpec Sans(int h, CharSet cs = CharSet::Ansi) {
    FontSpec f;
    f.face = "DejaVu Sans";
    f.height = h;
    f.charSet = cs;
    return f;
}

// Each case traces the box from the reference point (100,50), a 24-wide and 38-high cell and
// ascent 11; for Right|Baseline the box ends at x 100 so starts at 76, and its top is 50 - 11 = 39
// with bottom 39 + 38 = 77.
TEST(RecordingCanvasTest, RecordsTextWithFontBytesAndResolvedBox) {
    RecordingCanvas c;
    ASSERT_TRUE(c.SelectFont(MusicFont(kMusicFontFace, 24)));
    c.SetTextColor(Rgb(255, 0, 0));
    c.SetBkMode(BkMode::Transparent);
    struct Case {
        uint32_t align;
        Rect box;
    } cases[] = {
        // "12" in the fake metrics: 2 x 0.5 em = 24 wide; cell 11 + 27 = 38 high
        {TextAlign::Left | TextAlign::Top, {100, 50, 124, 88}},
        {TextAlign::Center | TextAlign::Top, {88, 50, 112, 88}},
        {TextAlign::Right | TextAlign::Baseline, {76, 39, 100, 77}},
        {TextAlign::Left | TextAlign::Bottom, {100, 12, 124, 50}},
    };
    for (const Case& k : cases) {
        // Clear empties the recording so Texts() holds only this case's operation; without it the
        // size check fails from the second case on.
        c.Clear();
        c.SetTextAlign(k.align);
        c.TextOut(100, 50, "12");
        ASSERT_EQ(c.Texts().size(), 1u);
        const RecordedOp& op = *c.Texts()[0];
        EXPECT_EQ(op.text, "12");
        // In the symbol character set each byte is mapped into the 0xF000 range, so '1' (0x31)
        // becomes U+F031.
        EXPECT_EQ(op.utf8, "\uF031\uF032");
        EXPECT_EQ(op.font.face, kMusicFontFace);
        // MusicFont with size 24 asks for a 24-pixel em, recorded as the negative height -24.
        EXPECT_EQ(op.font.height, -24);
        EXPECT_EQ(op.font.charSet, CharSet::Symbol);
        EXPECT_EQ(op.color, Rgb(255, 0, 0));
        EXPECT_EQ(op.points.at(0), (Point{100, 50}));
        EXPECT_EQ(op.rect, k.box) << k.align;
    }
}

// With the default fake metrics a character is half an em wide, so "ab" at em 20 is 2 x 10 = 20
// wide, and ascent and descent split the em 16 and 4.
TEST(RecordingCanvasTest, FakeMetricsCountDoubleByteCharactersTwice) {
    RecordingCanvas c;
    ASSERT_TRUE(c.SelectFont(Sans(-20)));
    EXPECT_EQ(c.GetTextExtent("ab"), (Size{20, 20}));
    // The CR LF pair adds no width; only 'a' and 'b' count.
    EXPECT_EQ(c.GetTextExtent("a\r\nb").cx, 20);
    {
        ScopedCodePage gbk(CodePage::kSimplifiedChinese);
        // Under the GBK code page the two lead and trail bytes form one character counted twice,
        // plus 'a', giving 3 x 10 = 30.
        EXPECT_EQ(c.GetTextExtent("\xC4\xE3" "a").cx, 30);
    }
    // Outside that code page the same bytes are three single-byte characters, so the width is
    // again 30.
    EXPECT_EQ(c.GetTextExtent("\xC4\xE3" "a").cx, 30);   // three Western characters
    TextMetrics tm = c.GetTextMetrics();
    EXPECT_EQ(tm.ascent, 16);
    EXPECT_EQ(tm.descent, 4);
    FakeFontMetrics wide;
    wide.charWidth = 1.0;
    c.SetFakeMetrics(wide);
    // charWidth 1.0 makes a character a full em, doubling "ab" to 40.
    EXPECT_EQ(c.GetTextExtent("ab").cx, 40);
    // A cell-height request: the em is the cell over (ascent + descent).
    ASSERT_TRUE(c.SelectFont(Sans(30)));
    EXPECT_EQ(c.GetTextMetrics().height, 30);
}

// In Metrics::Real mode the recording canvas must measure exactly like the Cairo canvas for a
// symbol-set music font, an ANSI music font and a plain sans font.
TEST(RecordingCanvasTest, RealMetricsMatchTheCairoCanvas) {
    ASSERT_TRUE(AppFontsRegistered());
    RecordingCanvas rec(DeviceInfo{96, 96, 200, 100, false}, RecordingCanvas::Metrics::Real);
    Bitmap b(200, 100);
    auto cairo = CairoCanvas::ForBitmap(b);
    for (const FontSpec& f : {MusicFont(kMusicFontFace, 24), MusicFont(kMusicFontFace, 14, CharSet::Ansi), Sans(-13)}) {
        ASSERT_TRUE(rec.SelectFont(f));
        ASSERT_TRUE(cairo->SelectFont(f));
        // "\x71\xAF" mixes a code below 0x80 with one above it.
        for (const char* s : {"1=C", "2", "Ajg", "\x71\xAF"}) {
            EXPECT_EQ(rec.GetTextExtent(s), cairo->GetTextExtent(s)) << ToString(f) << " " << s;
        }
        EXPECT_EQ(rec.GetTextMetrics().ascent, cairo->GetTextMetrics().ascent);
    }
    // A symbol-set request for an unknown face is refused here too.
    EXPECT_FALSE(rec.SelectFont(MusicFont("QkNoSuchMusicFace", 24)));
}

TEST(RecordingCanvasTest, MissingSymbolFacesAreRefused) {
    RecordingCanvas c;
    // SetMissingFaces lets the fake-metric canvas treat a registered face as absent.
    c.SetMissingFaces({kSymbolFontFace});
    ASSERT_TRUE(c.SelectFont(MusicFont(kMusicFontFace, 24)));
    // The refused symbol-set request leaves the music font selected; an ANSI request for the same
    // face is accepted.
    EXPECT_FALSE(c.SelectFont(MusicFont(kSymbolFontFace, 18)));
    EXPECT_EQ(c.GetFont().face, kMusicFontFace);
    EXPECT_TRUE(c.SelectFont(MusicFont(kSymbolFontFace, 18, CharSet::Ansi)));
}

// Only drawing calls record operations; pen, brush, viewport, clip, MoveTo and ROP changes are
// state stored on the next one, which gives seven operations.
TEST(RecordingCanvasTest, RecordsShapesWithPenBrushClipAndDeviceCoordinates) {
    RecordingCanvas c(DeviceInfo{96, 96, 300, 200, false});
    c.SetPen(Pen::Solid(Rgb(0, 0, 255), 2));
    c.SetBrush(Brush::Hatched(HatchStyle::Cross, Rgb(1, 2, 3)));
    c.SetViewportOrg({10, 20});
    c.PushClipRect({0, 0, 50, 50});
    c.MoveTo(1, 2);
    c.LineTo(30, 2);
    Point tri[] = {{0, 0}, {10, 0}, {5, 8}};
    c.Polygon(tri);
    c.Rectangle({5, 5, 1, 1});   // normalized
    c.Arc({0, 0, 20, 20}, {20, 10}, {10, 0});
    c.Draw3dRect({0, 0, 4, 4}, kWhite, kBlack);
    c.SetRop2(Rop2::Not);
    c.InvertRect({1, 1, 2, 2});
    c.PopClip();
    c.FillSolidRect({0, 0, 1, 1}, Rgb(9, 9, 9));

    const auto& ops = c.Ops();
    ASSERT_EQ(ops.size(), 7u);
    EXPECT_EQ(ops[0].kind, OpKind::Line);
    EXPECT_EQ(ops[0].points, (std::vector<Point>{{1, 2}, {30, 2}}));
    EXPECT_EQ(ops[0].devicePoints, (std::vector<Point>{{11, 22}, {40, 22}}));
    EXPECT_EQ(ops[0].pen, Pen::Solid(Rgb(0, 0, 255), 2));
    // The logical clip {0,0,50,50} shifted by the viewport origin (10,20) becomes device
    // {10,20,60,70}.
    EXPECT_EQ(ops[0].clip, (Rect{10, 20, 60, 70}));
    EXPECT_EQ(ops[1].kind, OpKind::Polygon);
    EXPECT_EQ(ops[1].brush, Brush::Hatched(HatchStyle::Cross, Rgb(1, 2, 3)));
    // The reversed corners {5,5,1,1} are stored as {1,1,5,5}, and shifted by (10,20) on the
    // device.
    EXPECT_EQ(ops[2].rect, (Rect{1, 1, 5, 5}));
    EXPECT_EQ(ops[2].deviceRect, (Rect{11, 21, 15, 25}));
    EXPECT_EQ(ops[3].kind, OpKind::Arc);
    EXPECT_EQ(ops[3].points, (std::vector<Point>{{20, 10}, {10, 0}}));
    EXPECT_EQ(ops[4].kind, OpKind::Draw3dRect);
    EXPECT_EQ(ops[4].color, kWhite);
    EXPECT_EQ(ops[4].color2, kBlack);
    EXPECT_EQ(ops[5].kind, OpKind::InvertRect);
    EXPECT_EQ(ops[5].rop2, Rop2::Not);
    EXPECT_EQ(ops[6].kind, OpKind::FillSolidRect);
    // After PopClip the clip is the whole 300 x 200 device.
    EXPECT_EQ(ops[6].clip, (Rect{0, 0, 300, 200}));
    EXPECT_NE(c.Dump().find("Polygon (0,0) (10,0) (5,8)"), std::string::npos) << c.Dump();
}

// Each call is degenerate: a zero-width rectangle, a null brush, empty text and a one-point
// polyline.
TEST(RecordingCanvasTest, EmptyShapesAndNullBrushFillsAreNotRecorded) {
    RecordingCanvas c;
    c.FillSolidRect({5, 5, 5, 10}, kBlack);
    c.FillRect({0, 0, 10, 10}, Brush::Null());
    c.TextOut(0, 0, "");
    Point one[] = {{1, 1}};
    c.Polyline(one);
    EXPECT_TRUE(c.Ops().empty()) << c.Dump();
}

TEST(RecordingCanvasTest, BackBufferIsARecordingCanvasOfItsOwn) {
    RecordingCanvas c(DeviceInfo{120, 120, 800, 600, false});
    // The back buffer takes the parent's 120 dpi but its own 100 x 40 size.
    auto back = c.CreateCompatible(100, 40);
    EXPECT_EQ(back->LogPixelsX(), 120);
    EXPECT_EQ(back->HorzRes(), 100);
    back->FillSolidRect({0, 0, 100, 40}, kWhite);
    c.BitBlt({10, 10, 60, 30}, *back, {5, 5});
    ASSERT_EQ(c.Ops().size(), 1u);
    EXPECT_EQ(c.Ops()[0].kind, OpKind::BitBlt);
    EXPECT_EQ(c.Ops()[0].sourceSize, (Size{100, 40}));
    EXPECT_EQ(c.Ops()[0].points.at(0), (Point{5, 5}));
    // The blit adds one BitBlt to the parent while the fill stays in the back buffer's own list.
    EXPECT_EQ(static_cast<RecordingCanvas&>(*back).Ops().size(), 1u);
}

// Drawing recorded and replayed on a Cairo canvas gives the same pixels as
// drawing on it directly.
TEST(RecordingCanvasTest, ReplayDrawsTheSamePixels) {
    // The drawing includes text in the music font, which must be registered.
    ASSERT_TRUE(AppFontsRegistered());
    Bitmap sprite(6, 6, Rgb(192, 192, 192));
    sprite.SetPixel(2, 3, Rgb(255, 0, 0));
    Bitmap sourceBits(30, 20, Rgb(0, 0, 200));
    auto source = CairoCanvas::ForBitmap(sourceBits);
    source->FillSolidRect({5, 5, 10, 10}, Rgb(0, 200, 0));
    // One routine covers a keyed bitmap, a blit from another canvas, a viewport shift, a clip,
    // text and a Not line, drawn both directly and through the recording.
    auto draw = [&](Canvas& c) {
        c.DrawBitmap(sprite, {100, 60, 112, 72}, {0, 0, 6, 6}, Rgb(192, 192, 192));
        c.BitBlt({110, 5, 125, 20}, *source, {2, 2});
        c.SetViewportOrg({7, 3});
        c.FillSolidRect({0, 0, 50, 30}, Rgb(200, 220, 240));
        c.SetPen(Pen::Solid(Rgb(0, 90, 0), 2));
        c.SetBrush(Brush::Solid(Rgb(250, 200, 0)));
        c.Ellipse({60, 5, 100, 35});
        c.PushClipRect({0, 0, 40, 100});
        c.SetBkMode(BkMode::Transparent);
        c.SelectFont(MusicFont(kMusicFontFace, 24));
        c.SetTextAlign(TextAlign::Center | TextAlign::Top);
        c.TextOut(30, 40, "5\xAF" "q");
        c.PopClip();
        c.SetRop2(Rop2::Not);
        c.MoveTo(0, 70);
        c.LineTo(120, 70);
    };
    Bitmap direct(130, 90), replayed(130, 90);
    {
        auto c = CairoCanvas::ForBitmap(direct);
        draw(*c);
    }
    RecordingCanvas rec(DeviceInfo{96, 96, 130, 90, false});
    draw(rec);
    {
        auto c = CairoCanvas::ForBitmap(replayed);
        rec.Replay(*c);
    }
    // Any differing pixel fails the test.
    int differ = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 130; ++x)
            differ += !(direct.PixelAt(x, y) == replayed.PixelAt(x, y));
    EXPECT_EQ(differ, 0);
}

TEST(RecordingCanvasTest, SaveRestoreDepthsFollowTheDeviceContextRules) {
    RecordingCanvas c;
    c.SetTextColor(Rgb(1, 1, 1));
    // Save returns the new depth, here 1 and then 2.
    int one = c.Save();
    c.SetTextColor(Rgb(2, 2, 2));
    int two = c.Save();
    c.SetTextColor(Rgb(3, 3, 3));
    EXPECT_EQ(one, 1);
    EXPECT_EQ(two, 2);
    // A level deeper than any saved one is refused.
    EXPECT_FALSE(c.Restore(5));
    EXPECT_TRUE(c.Restore(one));   // drops level 2 as well
    EXPECT_EQ(c.GetTextColor(), Rgb(1, 1, 1));
    // With no saved level left, -1 is refused as well.
    EXPECT_FALSE(c.Restore(-1));
}

TEST(GeometryTest, MulDivRoundsHalvesAwayFromZero) {
    EXPECT_EQ(MulDiv(18, 96, 72), 24);
    // 5 / 2 = 2.5 rounds to 3, -2.5 to -3, and 7 / -2 = -3.5 to -4.
    EXPECT_EQ(MulDiv(5, 1, 2), 3);
    EXPECT_EQ(MulDiv(-5, 1, 2), -3);
    EXPECT_EQ(MulDiv(7, 1, -2), -4);
    // A zero divisor yields -1.
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    // 2000000000 x 3 overflows 32 bits, yet the result is exact, so the product is kept wider.
    EXPECT_EQ(MulDiv(2000000000, 3, 4), 1500000000);
    // A COLORREF holds red in the low byte, so 0x00C6C600 is red 0, green 0xC6, blue 0xC6.
    EXPECT_EQ(Color::FromColorref(0x00C6C600), Rgb(0, 0xC6, 0xC6));
    EXPECT_EQ(Rgb(1, 2, 3).ToColorref(), 0x00030201u);
    // Rectangles that only share an edge intersect to an empty rectangle.
    EXPECT_EQ((Rect{0, 0, 10, 10}.Intersect({10, 0, 20, 10})), Rect{});
}

TEST(GeometryTest, LengthsConvertBetweenMillimetresHimetricAndPixels) {
    EXPECT_EQ(MmToPixels(25.4, 96), 96);
    // 210 mm at 600 dpi is 4960.6 pixels, rounded to 4961.
    EXPECT_EQ(MmToPixels(210, 600), 4961);
    EXPECT_NEAR(PixelsToMm(96, 96), 25.4, 1e-9);
    EXPECT_EQ(HimetricToPixels(2540, 96), 96);
    // Himetric units are 0.01 mm, so 3000 is 113.4 pixels at 96 dpi, rounded to 113; converting
    // 113 back gives 2990, not 3000.
    EXPECT_EQ(HimetricToPixels(3000, 96), 113);
    EXPECT_EQ(PixelsToHimetric(113, 96), 2990);
    // A zero resolution gives 0 instead of dividing.
    EXPECT_EQ(PixelsToHimetric(5, 0), 0);
}

}  // namespace
}  // namespace qk::test
