// Texts shaped once and drawn from the font's store look exactly as their
// Pango layouts drawn directly: the same pixels, the same width, for plain
// text, text that needs a second font for some characters, music glyphs and a
// stretched text; texts that the store cannot draw say so.
#include <gtest/gtest.h>

#include <pango/pangocairo.h>

#include <string>

#include "platform/canvas/bitmap.h"
#include "platform/canvas/fontengine.h"
#include "platform/canvas/musicfonts.h"
#include "platform/canvas/textcodec.h"
#include "platform/canvas/tests/font_setup.h"

namespace qk::test {
namespace {

struct Case {
    const char* what;
    FontSpec font;
    std::string bytes;
    double stretch;   // horizontal scale of the user space while drawing
    size_t runs;      // runs of glyphs in different fonts
};

FontSpec Face(const char* face, CharSet charSet = CharSet::Ansi, bool underline = false) {
    FontSpec f;
    f.face = face;
    f.charSet = charSet;
    f.underline = underline;
    return f;
}

// Draws the text at a fractional point, through its layout or its shaped
// glyphs, and returns the image.
Bitmap Draw(const ResolvedFont& font, const std::string& utf8, double stretch, bool shaped) {
    Bitmap b(360, 60, kWhite);
    cairo_t* cr = cairo_create(b.Surface());
    cairo_translate(cr, 10.25, 8.5);
    cairo_move_to(cr, 0, 0);
    cairo_scale(cr, stretch, 1.0);
    cairo_set_source_rgb(cr, 0, 0, 0);
    FontEngine& engine = FontEngine::Instance();
    if (shaped)
        EXPECT_TRUE(FontEngine::Draw(cr, engine.Shape(font, utf8)));
    else
        pango_cairo_show_layout(cr, engine.Layout(font, utf8));
    cairo_destroy(cr);
    cairo_surface_flush(b.Surface());
    return b;
}

class ShapedTextTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { ASSERT_TRUE(AppFontsRegistered()); }
};

TEST_P(ShapedTextTest, LooksAsItsLayout) {
    const Case& c = GetParam();
    FontEngine& engine = FontEngine::Instance();
    auto font = engine.Resolve(c.font, 28.0);
    ASSERT_TRUE(font);
    const std::string utf8 = DecodeCanvasText(c.bytes, c.font.charSet);
    const ShapedText& shaped = engine.Shape(*font, utf8);
    ASSERT_TRUE(shaped.drawable);
    EXPECT_EQ(&shaped, &engine.Shape(*font, utf8)) << "shaped once";
    EXPECT_EQ(shaped.runs.size(), c.runs);

    PangoRectangle logical;
    pango_layout_get_extents(engine.Layout(*font, utf8), nullptr, &logical);
    EXPECT_EQ(shaped.width, logical.width);
    EXPECT_EQ(shaped.baseline, double(pango_layout_get_baseline(engine.Layout(*font, utf8))) / PANGO_SCALE);

    const Bitmap layout = Draw(*font, utf8, c.stretch, false);
    const Bitmap glyphs = Draw(*font, utf8, c.stretch, true);
    int ink = 0, differ = 0;
    for (int y = 0; y < layout.Height(); ++y)
        for (int x = 0; x < layout.Width(); ++x) {
            ink += layout.PixelAt(x, y).r < 128;
            differ += !(layout.PixelAt(x, y) == glyphs.PixelAt(x, y));
        }
    EXPECT_GT(ink, 40);
    EXPECT_EQ(differ, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ShapedTextTest,
    ::testing::Values(Case{"latin", Face("DejaVu Sans"), "Evening Song", 1.0, 1},
                      // GBK bytes of two Chinese characters among Latin ones:
                      // runs in two fonts.
                      Case{"chinese", Face("DejaVu Sans", CharSet::Gb2312), "Twin \xD2\xBB\xB6\xFE 12", 1.0, 3},
                      Case{"music", Face(kMusicFontFace, CharSet::Symbol), "1234567", 1.0, 1},
                      Case{"stretched", Face("DejaVu Sans"), "la do mi", 1.6, 1}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

// A code that the symbol font lacks (drawn as a box by the layout) and an
// underlined font are left to the layout.
TEST(ShapedText, TextsThatOnlyTheLayoutDraws) {
    ASSERT_TRUE(AppFontsRegistered());
    FontEngine& engine = FontEngine::Instance();
    auto music = engine.Resolve(Face(kSymbolFontFace, CharSet::Symbol), 28.0);
    auto underlined = engine.Resolve(Face("DejaVu Sans", CharSet::Ansi, true), 28.0);
    ASSERT_TRUE(music && underlined);
    const std::string missing = DecodeCanvasText("\x61\xF0\x63", CharSet::Symbol);
    EXPECT_FALSE(engine.Shape(*music, missing).drawable);
    EXPECT_FALSE(engine.Shape(*underlined, "Song").drawable);
    Bitmap b(40, 40, kWhite);
    cairo_t* cr = cairo_create(b.Surface());
    cairo_move_to(cr, 0, 0);
    EXPECT_FALSE(FontEngine::Draw(cr, engine.Shape(*underlined, "Song")));
    cairo_destroy(cr);
    // Their widths are still the layout's.
    PangoRectangle logical;
    pango_layout_get_extents(engine.Layout(*underlined, "Song"), nullptr, &logical);
    EXPECT_EQ(engine.Shape(*underlined, "Song").width, logical.width);
}

}  // namespace
}  // namespace qk::test
