// The Cairo canvas, checked on real pixels of images in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/stat.h>

#include <cairo.h>

#include "platform/canvas/cairocanvas.h"
#include "platform/canvas/tests/font_setup.h"

namespace qk::test {
namespace {

constexpr Color kRed = Rgb(255, 0, 0);
constexpr Color kBlue = Rgb(0, 0, 255);

// Each test gets a fresh fixture, so every test starts from a 64 by 48 all-white bitmap. Members
// are built in declaration order and destroyed in reverse, so the bitmap exists before ForBitmap
// draws onto it and outlives the canvas.
class CairoCanvasTest : public ::testing::Test {
protected:
    // A failed assertion here stops the test before it draws. AppFontsRegistered runs the
    // registration only once per program and returns the stored result after that.
    void SetUp() override { ASSERT_TRUE(AppFontsRegistered()); }

    Bitmap bitmap{64, 48, kWhite};
    std::unique_ptr<CairoCanvas> canvas = CairoCanvas::ForBitmap(bitmap);

    Color At(int x, int y) {
        // Pending drawing is flushed first so that the pixel read sees everything drawn so far,
        // not an older state of the bitmap.
        canvas->Flush();
        return bitmap.PixelAt(x, y);
    }
    // Number of pixels of the colour inside the rectangle.
    int Count(const Rect& r, Color c) {
        canvas->Flush();
        int n = 0;
        // The rectangle is half-open: rows top to bottom - 1 and columns left to right - 1. For
        // example, {10, 10, 20, 15} spans 10 by 5 = 50 pixels.
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += bitmap.PixelAt(x, y) == c;
        return n;
    }
    // Pixels darker than mid-grey inside the rectangle.
    int Ink(const Rect& r) {
        canvas->Flush();
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                Color p = bitmap.PixelAt(x, y);
                // A pixel counts when its channel sum is below 384. White (765) never counts,
                // black (0) always does, and anti-aliased edges count only when darker than
                // mid-grey.
                n += (p.r + p.g + p.b) < 3 * 128;
            }
        return n;
    }
    Rect All() const { return {0, 0, bitmap.Width(), bitmap.Height()}; }
};

TEST_F(CairoCanvasTest, FilledRectangleCoversExactlyItsPixels) {
    // The right and bottom edges are excluded, so 10 columns by 5 rows are filled; the checks at x
    // 20 and y 15 show that.
    canvas->FillSolidRect({10, 10, 20, 15}, kRed);
    EXPECT_EQ(At(10, 10), kRed);
    EXPECT_EQ(At(19, 14), kRed);
    EXPECT_EQ(At(20, 14), kWhite);
    EXPECT_EQ(At(19, 15), kWhite);
    EXPECT_EQ(At(9, 10), kWhite);
    EXPECT_EQ(Count(All(), kRed), 50);
}

TEST_F(CairoCanvasTest, RectangleHasAOnePixelOutlineInsideAndABrushFill) {
    canvas->SetPen(Pen::Solid(kBlue));
    canvas->SetBrush(Brush::Solid(kRed));
    // The rectangle is 10 wide and 7 tall. The outline takes the top and bottom rows (10 each)
    // plus the 5 inner rows of each side, giving 30 blue pixels. The brush fills the remaining 8
    // by 5 = 40 pixels.
    canvas->Rectangle({5, 5, 15, 12});
    EXPECT_EQ(At(5, 5), kBlue);
    EXPECT_EQ(At(14, 11), kBlue);
    EXPECT_EQ(At(15, 11), kWhite);
    EXPECT_EQ(At(6, 6), kRed);
    EXPECT_EQ(At(13, 10), kRed);
    EXPECT_EQ(Count(All(), kBlue), 2 * 10 + 2 * 5);
    EXPECT_EQ(Count(All(), kRed), 8 * 5);
}

TEST_F(CairoCanvasTest, LinesLeaveOutTheirEndPoint) {
    canvas->SetPen(Pen::Solid(kBlack));
    canvas->MoveTo(3, 4);
    canvas->LineTo(13, 4);
    canvas->MoveTo(30, 2);
    canvas->LineTo(30, 12);
    // The row 4 line covers x 3 to 12, which is 10 pixels. The rectangle stops before column 30,
    // so the vertical line's pixels are not counted here.
    EXPECT_EQ(Count({0, 4, 29, 5}, kBlack), 10);
    EXPECT_EQ(At(3, 4), kBlack);
    EXPECT_EQ(At(12, 4), kBlack);
    EXPECT_EQ(At(13, 4), kWhite);
    // The vertical line covers y 2 to 11, also 10 pixels. The current position ends at the last
    // LineTo point, even though that pixel stays unpainted.
    EXPECT_EQ(Count({30, 0, 31, 48}, kBlack), 10);
    EXPECT_EQ(At(30, 12), kWhite);
    EXPECT_EQ(canvas->GetCurrentPosition(), (Point{30, 12}));
}

TEST_F(CairoCanvasTest, NullPenAndNullBrushDrawNothing) {
    canvas->SetPen(Pen::Null());
    canvas->SetBrush(Brush::Null());
    canvas->Rectangle({2, 2, 30, 30});
    canvas->Ellipse({2, 2, 30, 30});
    canvas->MoveTo(0, 0);
    canvas->LineTo(40, 40);
    // 64 * 48 = 3072, so every pixel of the bitmap must still be white.
    EXPECT_EQ(Count(All(), kWhite), 64 * 48);
}

TEST_F(CairoCanvasTest, ClipScopesNestAndRestore) {
    canvas->PushClipRect({10, 10, 30, 30});
    canvas->PushClipRect({20, 0, 60, 20});   // intersects: 20..30 x 10..20
    canvas->FillSolidRect(All(), kRed);
    // Only the intersection of both clips, 10 by 10 = 100 pixels, receives the fill.
    EXPECT_EQ(Count(All(), kRed), 10 * 10);
    EXPECT_EQ(canvas->GetClipBox(), (Rect{20, 10, 30, 20}));
    canvas->PopClip();
    // After one pop, only the first clip limits the fill. Its 20 by 20 square turns blue, covering
    // the red square inside it.
    canvas->FillSolidRect(All(), kBlue);
    EXPECT_EQ(Count(All(), kBlue), 20 * 20);
    canvas->PopClip();
    canvas->PopClip();   // one too many: the device clip stays
    // A pop with nothing pushed is tolerated. The whole device stays drawable, so the 5 by 5 black
    // fill lands as 25 pixels.
    EXPECT_EQ(canvas->GetClipBox(), All());
    canvas->FillSolidRect({0, 0, 5, 5}, kBlack);
    EXPECT_EQ(Count(All(), kBlack), 25);
}

TEST_F(CairoCanvasTest, SaveAndRestoreBringBackClipPenAndMapping) {
    canvas->SetPen(Pen::Solid(kBlue, 3));
    // Save returns a depth, and Restore(depth) unwinds everything done after it in one call,
    // including the clip pushed afterwards.
    int depth = canvas->Save();
    canvas->SetPen(Pen::Solid(kRed));
    canvas->PushClipRect({0, 0, 10, 10});
    canvas->SetViewportOrg({5, 5});
    // With the origin at (5, 5), logical 0 to 3 maps to device 5 to 8. Intersected with the pushed
    // 0 to 9 clip, that leaves 4 by 4 = 16 pixels for the oversized fill.
    canvas->SelectClipRect({0, 0, 4, 4});   // logical: device 5..9
    canvas->FillSolidRect({-100, -100, 100, 100}, kRed);
    EXPECT_EQ(Count(All(), kRed), 16);
    EXPECT_EQ(At(5, 5), kRed);
    ASSERT_TRUE(canvas->Restore(depth));
    EXPECT_EQ(canvas->GetPen(), Pen::Solid(kBlue, 3));
    EXPECT_EQ(canvas->GetViewportOrg(), (Point{0, 0}));
    // The clip pushed after Save is gone, so the fill at (40, 40) below is no longer limited to
    // the top-left corner.
    EXPECT_EQ(canvas->ClipDepth(), 0);
    canvas->FillSolidRect({40, 40, 42, 42}, kBlue);
    EXPECT_EQ(Count(All(), kBlue), 4);
    // Restore without a depth returns false once the save stack is empty.
    EXPECT_FALSE(canvas->Restore());   // nothing saved any more
}

TEST_F(CairoCanvasTest, ViewportOriginAndAnisotropicMappingMoveAndScale) {
    // Logical (0, 0) lands at device (10, 20), so the 2 by 2 fill covers device x 10 to 11 and y
    // 20 to 21.
    canvas->SetViewportOrg({10, 20});
    canvas->FillSolidRect({0, 0, 2, 2}, kRed);
    EXPECT_EQ(At(10, 20), kRed);
    EXPECT_EQ(At(11, 21), kRed);
    EXPECT_EQ(canvas->LogicalToDevice(Point{0, 0}), (Point{10, 20}));
    canvas->SetViewportOrg({0, 0});
    canvas->SetMapMode(MapMode::Anisotropic);
    canvas->SetWindowExt({100, 100});
    canvas->SetViewportExt({200, 300});   // x2 across, x3 down
    // The scale is viewport extent over window extent: 2 across and 3 down. The logical rectangle
    // {1, 1, 3, 3} becomes device {2, 3, 6, 9}, which is 4 by 6 = 24 pixels. That is also why
    // device (6, 9) maps back to logical (3, 3).
    canvas->FillSolidRect({1, 1, 3, 3}, kBlue);
    EXPECT_EQ(Count(All(), kBlue), 4 * 6);
    EXPECT_EQ(At(2, 3), kBlue);
    EXPECT_EQ(At(5, 8), kBlue);
    EXPECT_EQ(canvas->DeviceToLogical(Point{6, 9}), (Point{3, 3}));
    canvas->SetWindowExt({0, 5});   // refused: would divide by zero
    // The zero width is rejected and the earlier 100 by 100 extent stays in force.
    EXPECT_EQ(canvas->GetWindowExt(), (Size{100, 100}));
}

TEST_F(CairoCanvasTest, InvertingTwiceRestoresThePixels) {
    // Only the left half is coloured, so the inverted rectangle covers both coloured and white
    // pixels.
    canvas->FillSolidRect({0, 0, 32, 48}, Rgb(10, 200, 30));
    Bitmap before = bitmap;
    canvas->InvertRect({4, 4, 40, 20});
    // Each channel becomes 255 minus its value: 255 - 10 = 245, 255 - 200 = 55, 255 - 30 = 225. At
    // x 35 the pixel was white and becomes black.
    EXPECT_EQ(At(5, 5), Rgb(245, 55, 225));
    EXPECT_EQ(At(35, 5), kBlack);
    canvas->InvertRect({4, 4, 40, 20});
    // Inverting twice gives 255 - (255 - v) = v, so every pixel must match the copy taken before.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(bitmap.PixelAt(x, y), before.PixelAt(x, y)) << x << "," << y;
}

TEST_F(CairoCanvasTest, NotAndXorLinesUndoThemselves) {
    canvas->FillSolidRect({0, 0, 64, 24}, Rgb(40, 80, 120));
    Bitmap before = bitmap;
    // Both modes undo themselves when the same figures are drawn twice. The full-bitmap comparison
    // after each mode also means the second mode starts from the restored background.
    for (Rop2 rop : {Rop2::Not, Rop2::XorPen}) {
        canvas->SetRop2(rop);
        canvas->SetPen(Pen::Solid(Rgb(255, 255, 0), 2));
        for (int pass = 0; pass < 2; ++pass) {
            canvas->MoveTo(2, 2);
            canvas->LineTo(60, 40);
            canvas->SetBrush(Brush::Solid(kRed));
            canvas->Rectangle({30, 5, 50, 15});
            if (pass == 0) {
                EXPECT_NE(At(40, 10), before.PixelAt(40, 10));
                if (rop == Rop2::Not)
                    EXPECT_EQ(At(40, 10), Rgb(215, 175, 135));
                else
                    EXPECT_EQ(At(40, 10), Rgb(40 ^ 255, 80, 120));   // brush colour red
            }
        }
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(bitmap.PixelAt(x, y), before.PixelAt(x, y)) << int(rop) << " at " << x << "," << y;
    }
}

TEST_F(CairoCanvasTest, TransparentColourOfABitmapIsLeftOut) {
    // A 4 by 4 grey sprite carries one red and one blue pixel.
    Bitmap sprite(4, 4, Rgb(192, 192, 192));
    sprite.SetPixel(1, 1, kRed);
    sprite.SetPixel(2, 2, kBlue);
    canvas->FillSolidRect(All(), Rgb(0, 128, 0));
    // Grey is passed as the transparent colour, so every grey sprite pixel leaves the green
    // background visible.
    canvas->DrawBitmap(sprite, 10, 10, Rgb(192, 192, 192));
    EXPECT_EQ(At(11, 11), kRed);
    EXPECT_EQ(At(12, 12), kBlue);
    EXPECT_EQ(At(10, 10), Rgb(0, 128, 0));
    EXPECT_EQ(At(13, 13), Rgb(0, 128, 0));
    // Without a transparent colour the grey is drawn; stretched twice.
    canvas->DrawBitmap(sprite, {20, 20, 28, 28}, {0, 0, 4, 4});
    EXPECT_EQ(At(20, 20), Rgb(192, 192, 192));
    EXPECT_EQ(At(22, 22), kRed);
    EXPECT_EQ(At(23, 23), kRed);
    EXPECT_EQ(At(24, 24), kBlue);
}

TEST_F(CairoCanvasTest, BackBufferIsCopiedToTheCanvas) {
    // The offscreen canvas has its own backing bitmap and the same vertical resolution as the
    // canvas it was created from.
    auto back = canvas->CreateCompatible(20, 10);
    ASSERT_NE(back->BackingBitmap(), nullptr);
    EXPECT_EQ(back->LogPixelsY(), canvas->LogPixelsY());
    back->FillSolidRect({0, 0, 20, 10}, kBlue);
    back->FillSolidRect({5, 5, 6, 6}, kRed);
    // The 10 by 6 target reads the source from (2, 2), so target (33, 33) takes source (5, 5). The
    // source area 2 to 11 by 2 to 7 lies inside the 20 by 10 buffer, so all 60 target pixels are
    // blue or red.
    canvas->BitBlt({30, 30, 40, 36}, *back, {2, 2});
    EXPECT_EQ(At(30, 30), kBlue);
    EXPECT_EQ(At(33, 33), kRed);   // source (5,5)
    EXPECT_EQ(At(40, 30), kWhite);
    EXPECT_EQ(Count(All(), kBlue) + Count(All(), kRed), 60);
    // A copy within the same canvas goes through a snapshot.
    canvas->BitBlt({31, 30, 41, 36}, *canvas, {30, 30});
    EXPECT_EQ(At(34, 33), kRed);
}

TEST_F(CairoCanvasTest, HatchedBrushAndDottedPenLeaveGaps) {
    canvas->FillRect({0, 0, 32, 32}, Brush::Hatched(HatchStyle::Cross, kBlack));
    int black = Count({0, 0, 32, 32}, kBlack);
    EXPECT_GT(black, 0);
    // A cross hatch marks some pixels but fewer than half of the 1024.
    EXPECT_LT(black, 32 * 32 / 2);
    canvas->SetPen(Pen{PenStyle::Dot, 1, kRed});
    canvas->MoveTo(0, 40);
    canvas->LineTo(60, 40);
    int red = Count({0, 40, 64, 41}, kRed);
    // A solid pen would paint about 60 pixels on this row; the dots must leave it between 20 and
    // 40.
    EXPECT_GT(red, 20);
    EXPECT_LT(red, 40);
}

TEST_F(CairoCanvasTest, ArcDrawsOnlyItsQuarter) {
    canvas->SetPen(Pen::Solid(kBlack));
    // from the ray to the right, counter-clockwise to the ray upwards
    canvas->Arc({10, 10, 50, 40}, {60, 25}, {30, 0});
    EXPECT_GT(Ink({30, 8, 52, 26}), 10);    // upper right quarter
    EXPECT_EQ(Ink({8, 8, 29, 42}), 0);      // left half
    EXPECT_EQ(Ink({30, 27, 52, 42}), 0);    // lower right
}

TEST_F(CairoCanvasTest, Draw3dRectColoursItsEdges) {
    canvas->Draw3dRect({10, 10, 20, 20}, kWhite, kBlack);
    // This fill lies outside both 3D rectangles and checks that they are unaffected by drawing
    // elsewhere.
    canvas->FillSolidRect({0, 0, 9, 9}, kRed);   // something else on the page
    EXPECT_EQ(At(19, 10), kBlack);
    EXPECT_EQ(At(10, 19), kBlack);
    EXPECT_EQ(At(19, 19), kBlack);
    // The dark right column (x 19) and bottom row (y 19) each have 10 pixels and share (19, 19),
    // giving 19. The white top and left edges leave no mark on white paper.
    EXPECT_EQ(Count({10, 10, 20, 20}, kBlack), 19);
    canvas->Draw3dRect({30, 10, 40, 20}, kBlue, kRed);
    EXPECT_EQ(At(30, 10), kBlue);
    EXPECT_EQ(At(38, 10), kBlue);
    EXPECT_EQ(At(39, 10), kRed);
    // The blue top row runs x 30 to 38 and the left column runs y 10 to 18, sharing (30, 10): 9 +
    // 9 - 1 = 17. The red edge takes (39, 10).
    EXPECT_EQ(Count({30, 10, 40, 20}, kBlue), 9 + 9 - 1);
}

TEST_F(CairoCanvasTest, PolygonFillModesDecideTheOverlap) {
    // A square path that goes round its middle twice: the alternate rule
    // leaves the middle empty, the winding rule fills it.
    const Point twice[] = {{4, 4}, {28, 4}, {28, 28}, {4, 28}, {4, 4}, {28, 4}, {28, 28}, {4, 28}};
    // The outer square runs right, down, left, up on screen, and the inner square runs down,
    // right, up. The hole therefore has crossing count 2 but winding number 0.
    const Point frame[] = {{34, 4}, {60, 4}, {60, 30}, {34, 30}, {34, 4}, {40, 10}, {40, 24}, {54, 24}, {54, 10}, {40, 10}};
    // With a null pen, only the fill marks the pixels.
    canvas->SetPen(Pen::Null());
    canvas->SetBrush(Brush::Solid(kRed));
    canvas->SetPolyFillMode(FillMode::Winding);
    canvas->Polygon(twice);
    EXPECT_EQ(At(16, 16), kRed);
    canvas->SetPolyFillMode(FillMode::Alternate);
    canvas->Polygon(frame);   // an outer square with a hole cut the other way round
    EXPECT_EQ(At(36, 6), kRed);
    EXPECT_EQ(At(47, 17), kWhite);
    canvas->SetPolyFillMode(FillMode::Winding);
    canvas->Polygon(frame);
    EXPECT_EQ(At(47, 17), kWhite);   // the hole runs the other way: winding 0
}

TEST_F(CairoCanvasTest, EllipseAndFrameRectStayInsideTheirRectangles) {
    canvas->SetPen(Pen::Solid(kBlack));
    canvas->SetBrush(Brush::Solid(kBlue));
    // The ellipse's centre is (16, 12). The checks treat the rectangle's right and bottom edges as
    // exclusive, like the fills.
    canvas->Ellipse({4, 4, 28, 20});
    EXPECT_EQ(At(16, 12), kBlue);           // filled inside
    EXPECT_EQ(At(5, 5), kWhite);            // the corners stay clear
    EXPECT_EQ(At(26, 18), kWhite);
    EXPECT_GT(Ink({4, 4, 28, 6}), 3);       // the outline at the top
    EXPECT_EQ(Ink({0, 0, 64, 4}), 0);       // nothing outside
    EXPECT_EQ(Ink({28, 0, 64, 48}), 0);
    EXPECT_EQ(Ink({0, 20, 64, 48}), 0);

    canvas->FrameRect({34, 24, 50, 40}, Brush::Solid(kRed));
    // A 16 by 16 frame of one-pixel brush width gives 2 * 16 + 2 * 14 = 60 red pixels. (50, 24)
    // and (34, 40) lie just past the exclusive edges.
    EXPECT_EQ(Count({34, 24, 50, 40}, kRed), 2 * 16 + 2 * 14);
    EXPECT_EQ(At(42, 32), kWhite);
    EXPECT_EQ(At(50, 24), kWhite);
    EXPECT_EQ(At(34, 40), kWhite);
}

TEST_F(CairoCanvasTest, FontWidthStretchesAndUnderlineDrawsBelowTheText) {
    FontSpec f;
    f.face = "DejaVu Sans";
    f.height = -16;
    ASSERT_TRUE(canvas->SelectFont(f));
    const int natural = canvas->GetTextExtent("nnnn").cx;
    const int ave = canvas->GetTextMetrics().aveCharWidth;
    ASSERT_GT(ave, 0);
    // A width of twice the average character width should roughly double the run. The check allows
    // a tenth of the natural width as slack.
    f.width = ave * 2;
    ASSERT_TRUE(canvas->SelectFont(f));
    EXPECT_NEAR(canvas->GetTextExtent("nnnn").cx, 2 * natural, natural / 10);

    // "n" has no descender: what is drawn below the baseline is the underline.
    auto marked = [&](const Rect& r) {
        canvas->Flush();
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += !(bitmap.PixelAt(x, y) == kWhite);
        return n;
    };
    f.width = 0;
    f.height = -20;
    f.underline = true;
    ASSERT_TRUE(canvas->SelectFont(f));
    canvas->SetBkMode(BkMode::Transparent);
    canvas->SetTextAlign(TextAlign::Left | TextAlign::Baseline);
    const int run = canvas->GetTextExtent("nn").cx;
    canvas->TextOut(4, 20, "nn");
    // The baseline is y 20, so rows 21 to 25 below it must hold at least one pixel per column of
    // the run.
    EXPECT_GE(marked({4, 21, 4 + run, 26}), run);
    f.underline = false;
    ASSERT_TRUE(canvas->SelectFont(f));
    canvas->TextOut(4, 42, "nn");
    EXPECT_GT(marked({4, 30, 4 + run, 42}), 0);
    // Without underline, the baseline is 42 and nothing may appear in rows 43 to 47.
    EXPECT_EQ(marked({4, 43, 4 + run, 48}), 0);
}

TEST_F(CairoCanvasTest, TextIsAlignedByItsExtent) {
    ASSERT_TRUE(canvas->SelectFont(MusicFont(kMusicFontFace, 24)));
    canvas->SetBkMode(BkMode::Transparent);
    Size ext = canvas->GetTextExtent("\x6C");   // bar line: ink spans the staff
    ASSERT_GT(ext.cx, 0);
    // Right aligned at x 40: the ink ends at or before x 40.
    canvas->SetTextAlign(TextAlign::Right | TextAlign::Baseline);
    // With right alignment, the run ends at x 40, so ink may lie only within one extent to its
    // left.
    canvas->TextOut(40, 30, "\x6C");
    EXPECT_GT(Ink({40 - ext.cx, 0, 40, 48}), 0);
    EXPECT_EQ(Ink({40, 0, 64, 48}), 0);
    // The bar line of a 24-pixel font reaches 0.75 em above the baseline and
    // 0.25 em below it.
    EXPECT_EQ(Ink({0, 0, 64, 30 - 19}), 0);
    EXPECT_GT(Ink({0, 30 - 17, 64, 30}), 0);
    EXPECT_EQ(Ink({0, 30 + 7, 64, 48}), 0);
}

TEST_F(CairoCanvasTest, OpaqueTextFillsItsCellWithTheBackgroundColour) {
    FontSpec f;
    f.face = "DejaVu Sans";
    f.height = -16;
    ASSERT_TRUE(canvas->SelectFont(f));
    // In opaque mode the whole extent cell is painted with the background colour. With top-left
    // alignment, that cell is (4, 6) up to (4 + cx, 6 + cy), exclusive.
    canvas->SetBkMode(BkMode::Opaque);
    canvas->SetBkColor(kBlue);
    canvas->SetTextColor(kRed);
    canvas->SetTextAlign(TextAlign::Left | TextAlign::Top);
    Size ext = canvas->GetTextExtent("Ab");
    canvas->TextOut(4, 6, "Ab");
    EXPECT_EQ(At(4, 6), kBlue);
    EXPECT_EQ(At(4 + ext.cx - 1, 6 + ext.cy - 1), kBlue);
    EXPECT_EQ(At(4 + ext.cx, 6), kWhite);
    EXPECT_EQ(At(4, 6 + ext.cy), kWhite);
    EXPECT_GT(Count({4, 6, 4 + ext.cx, 6 + ext.cy}, kRed), 0);
    // Blue background or red glyph covers every pixel of the cell, so no white may remain inside
    // it.
    EXPECT_EQ(Count({4, 6, 4 + ext.cx, 6 + ext.cy}, kWhite), 0);
}

TEST_F(CairoCanvasTest, TextExtentIsOneLineAndIgnoresControls) {
    FontSpec f;
    f.face = "DejaVu Sans";
    f.height = -16;
    ASSERT_TRUE(canvas->SelectFont(f));
    Size one = canvas->GetTextExtent("ab");
    // The CR LF adds neither width nor a second line. An empty string has zero width but keeps the
    // line height.
    EXPECT_EQ(canvas->GetTextExtent("a\r\nb"), one);
    EXPECT_EQ(canvas->GetTextExtent("").cx, 0);
    EXPECT_EQ(canvas->GetTextExtent("").cy, one.cy);
}

TEST_F(CairoCanvasTest, EscapementTurnsTheText) {
    FontSpec f;
    f.face = "DejaVu Sans";
    f.height = -14;
    f.escapement = 900;   // upwards
    ASSERT_TRUE(canvas->SelectFont(f));
    canvas->SetBkMode(BkMode::Transparent);
    canvas->SetTextAlign(TextAlign::Left | TextAlign::Baseline);
    canvas->TextOut(30, 44, "IIIIII");
    // The run goes up from (30, 44): ink above it, left of x 30, not right.
    canvas->Flush();
    // The bounding box of all dark pixels starts inverted, so any ink pixel replaces these values.
    // maxX still below 0 means nothing was drawn.
    int minX = 64, maxX = -1, minY = 48, maxY = -1;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            Color p = bitmap.PixelAt(x, y);
            if (p.r + p.g + p.b < 3 * 128) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    ASSERT_GE(maxX, 0);
    // A box more than twice as tall as it is wide shows the run turned to vertical. The limits 31
    // and 45 allow one pixel of slack around the anchor (30, 44).
    EXPECT_GT(maxY - minY, 2 * (maxX - minX));
    EXPECT_LE(maxX, 31);
    EXPECT_LE(maxY, 45);
}

TEST_F(CairoCanvasTest, CropCopiesPartOfABitmap) {
    canvas->FillSolidRect({10, 10, 12, 12}, kRed);
    canvas->Flush();
    // The requested rectangle is cut to the bitmap: 64 - 9 = 55 columns and 11 - 9 = 2 rows. Part
    // (1, 1) is bitmap (10, 10), the red fill's corner.
    Bitmap part = bitmap.Crop({9, 9, 100, 11});   // clipped to the bitmap
    EXPECT_EQ(part.Width(), 64 - 9);
    EXPECT_EQ(part.Height(), 2);
    EXPECT_EQ(part.PixelAt(0, 0), kWhite);
    EXPECT_EQ(part.PixelAt(1, 1), kRed);
    // A rectangle wholly outside the bitmap gives an empty result.
    EXPECT_TRUE(bitmap.Crop({70, 0, 80, 10}).IsEmpty());
}

TEST_F(CairoCanvasTest, PngRoundTrip) {
    canvas->FillSolidRect({1, 2, 3, 4}, Rgb(12, 34, 56));
    canvas->Flush();
    // OutputPath puts the file in the test output folder.
    std::string path = OutputPath("canvas-roundtrip.png"), err;
    ASSERT_TRUE(bitmap.SavePng(path, &err)) << err;
    auto back = Bitmap::LoadPng(path, &err);
    ASSERT_TRUE(back.has_value()) << err;
    EXPECT_EQ(back->Width(), 64);
    EXPECT_EQ(back->PixelAt(2, 3), Rgb(12, 34, 56));
    // Loading from a folder that does not exist fails and fills the error text. Saving there fails
    // too.
    EXPECT_FALSE(Bitmap::LoadPng("/nonexistent-qk/x.png", &err).has_value());
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(bitmap.SavePng("/nonexistent-qk/x.png"));
}

TEST_F(CairoCanvasTest, PdfPagesAreWrittenOnlyWhenFinished) {
    std::string path = OutputPath("canvas-page.pdf");
    // The old file is removed so that a previous run's output cannot satisfy the stat check below.
    std::remove(path.c_str());
    {
        PdfDocument pdf(path, 210, 297, 300);
        ASSERT_TRUE(pdf.ok()) << pdf.error();
        Canvas* page = pdf.BeginPage();
        ASSERT_NE(page, nullptr);
        // The page resolution follows the last constructor argument, 300.
        EXPECT_EQ(page->LogPixelsY(), 300);
        EXPECT_TRUE(page->IsPrinter());
        EXPECT_EQ(page->HorzRes(), 2480);
        page->FillSolidRect({300, 300, 600, 600}, kRed);
        ASSERT_TRUE(page->SelectFont(MusicFont(kMusicFontFace, 100)));
        page->TextOut(300, 800, "1234567");
        struct stat st;
        EXPECT_NE(stat(path.c_str(), &st), 0) << "the file appears before it is finished";
        // The inner scope ends the document before the file is opened and read.
        ASSERT_TRUE(pdf.Finish()) << pdf.error();
    }
    std::ifstream in(path, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    // Every PDF file starts with "%PDF-", so the first five bytes show that a document was
    // written.
    EXPECT_EQ(head, "%PDF-");
    // A folder that does not exist: no document, nothing left behind.
    PdfDocument bad("/nonexistent-qk/x.pdf", 210, 297);
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.BeginPage(), nullptr);
    EXPECT_FALSE(bad.Finish());
}

// On a printer (and in a PDF file) lines in one solid pen are stroked
// together later: what is drawn in between still lies above the lines before
// it, a clip set afterwards leaves them whole, each pen keeps its width and
// colour, and the lines are there once the canvas is gone.
TEST_F(CairoCanvasTest, PrinterLinesKeepTheirOrderClipAndPen) {
    Bitmap paper(64, 48, kWhite);
    // The printer canvas draws through its own cairo context on a separate bitmap. The last
    // DeviceInfo field is what IsPrinter reports.
    cairo_t* cr = cairo_create(paper.Surface());
    {
        // The inner scope destroys the printer before cairo_destroy, and the lines it still holds
        // reach the paper then.
        CairoCanvas printer(cr, DeviceInfo{96, 96, 64, 48, true});
        ASSERT_TRUE(printer.IsPrinter());
        const auto across = [&](int y) {
            printer.MoveTo(0, y);
            printer.LineTo(64, y);
        };
        printer.SetPen(Pen::Solid(kBlack));
        across(4);
        // The white fill covers x 0 to 31 of the line at y 4, so (10, 4) is white and (50, 4)
        // stays black.
        printer.FillSolidRect({0, 0, 32, 8}, kWhite);   // over the left half of the line
        across(12);
        // The line at y 12 stays whole across the page. The line at y 20, drawn after the clip,
        // stops at x 31.
        printer.PushClipRect({0, 0, 32, 48});           // after the line at 12
        across(20);
        printer.SetPen(Pen::Solid(kRed, 3));
        // The 3-pixel red pen at y 30 covers rows 29 to 31. The blue pen marks only row 40.
        across(30);
        printer.SetPen(Pen::Solid(kBlue));
        across(40);
    }
    cairo_destroy(cr);
    // The surface is flushed before its pixels are read directly.
    cairo_surface_flush(paper.Surface());
    const struct {
        int x, y;
        Color c;
    } expected[] = {{10, 4, kWhite}, {50, 4, kBlack},  {10, 12, kBlack}, {50, 12, kBlack}, {10, 20, kBlack},
                    {50, 20, kWhite}, {10, 28, kWhite}, {10, 29, kRed},  {10, 30, kRed},   {10, 31, kRed},
                    {10, 39, kWhite}, {10, 40, kBlue},  {10, 41, kWhite}};
    for (const auto& e : expected)
        EXPECT_EQ(paper.PixelAt(e.x, e.y), e.c) << e.x << "," << e.y;
}

// Lines waiting for their stroke are drawn when the canvas is flushed.
TEST_F(CairoCanvasTest, PrinterLinesAreDrawnOnFlush) {
    Bitmap paper(64, 48, kWhite);
    cairo_t* cr = cairo_create(paper.Surface());
    CairoCanvas printer(cr, DeviceInfo{96, 96, 64, 48, true});
    printer.SetPen(Pen::Solid(kBlack));
    printer.MoveTo(5, 10);
    printer.LineTo(5, 30);
    // Without this flush the waiting line would not yet be on the paper. Column 6 stays white,
    // which shows the one-pixel pen width.
    printer.Flush();
    EXPECT_EQ(paper.PixelAt(5, 20), kBlack);
    EXPECT_EQ(paper.PixelAt(6, 20), kWhite);
    cairo_destroy(cr);
}

}  // namespace
}  // namespace qk::test
