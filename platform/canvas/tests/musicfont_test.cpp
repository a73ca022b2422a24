// The music fonts hold a real glyph for every code that the drawing code
// draws, in the right font, at both codes, with the geometry that drawing code
// relies on; the canvas draws them without any stand-in font.
#include <gtest/gtest.h>

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/canvas/cairocanvas.h"
#include "platform/codepage.h"
#include "platform/canvas/fontengine.h"
#include "platform/canvas/musicfonts.h"
#include "platform/canvas/textcodec.h"
#include "platform/canvas/tests/font_setup.h"
#include "platform/canvas/tests/music_codes.h"

namespace qk::test {
namespace {

class MusicFontTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(AppFontsRegistered()); }

    static GlyphInk Glyph(const char* face, char32_t cp) {
        auto g = LookupGlyph(face, cp);
        EXPECT_TRUE(g.has_value()) << face << " cannot be loaded";
        return g.value_or(GlyphInk{});
    }
};

std::string Hex(unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%02X", v);
    return b;
}

void ExpectRealGlyph(const GlyphInk& g, const char* face, uint8_t code, const std::string& what) {
    EXPECT_NE(g.glyph, 0u) << face << " has no glyph for " << what << " " << Hex(code);
    EXPECT_EQ(g.family, face) << what << " " << Hex(code) << " answered by another font";
    if (code == 0x20) {
        EXPECT_GT(g.advance, 0) << "the blank needs an advance";
    } else {
        EXPECT_GT(g.inkWidth, 0) << face << " " << what << " " << Hex(code) << " is an empty glyph";
        EXPECT_GT(g.inkHeight, 0) << face << " " << what << " " << Hex(code) << " is an empty glyph";
    }
}

TEST_F(MusicFontTest, EveryMusCodeHasAGlyphInTheSymbolRange) {
    for (const MusicCode& m : kMusSymbolCodes)
        ExpectRealGlyph(Glyph(kMusicFontFace, 0xF000 + m.code), kMusicFontFace, m.code, m.meaning);
}

TEST_F(MusicFontTest, EverySymCodeHasTheSameGlyphAtBothCodes) {
    for (uint8_t code : SymSymbolCodes()) {
        GlyphInk pua = Glyph(kSymbolFontFace, 0xF000 + code);
        GlyphInk plain = Glyph(kSymbolFontFace, code);
        ExpectRealGlyph(pua, kSymbolFontFace, code, "palette glyph");
        EXPECT_EQ(plain.glyph, pua.glyph) << "ZelnorSym " << Hex(code);
    }
}

TEST_F(MusicFontTest, MusPlainCodesAreTextWhereTheCodeIsDrawnAsText) {
    // Every printable ASCII character exists as text (ANSI character set).
    for (char ch : kMusAnsiText)
        ExpectRealGlyph(Glyph(kMusicFontFace, uint8_t(ch)), kMusicFontFace, uint8_t(ch), "text character");
    // Digits, "=", "," and the key letters are the same glyph in both ranges.
    for (char ch : std::string("0123456789=,ABCDFG"))
        EXPECT_EQ(Glyph(kMusicFontFace, uint8_t(ch)).glyph, Glyph(kMusicFontFace, 0xF000 + uint8_t(ch)).glyph) << ch;
    // Codes that are notes in the symbol range are letters in the plain range.
    for (char ch : std::string("qQeEhwlmb#"))
        EXPECT_NE(Glyph(kMusicFontFace, uint8_t(ch)).glyph, Glyph(kMusicFontFace, 0xF000 + uint8_t(ch)).glyph) << ch;
}

TEST_F(MusicFontTest, MusMusicOnlyCodesAboveAsciiHaveTheMusicGlyphAtThePlainCode) {
    for (const MusicCode& m : kMusSymbolCodes) {
        if (m.code < 0x80)
            continue;
        GlyphInk plain = Glyph(kMusicFontFace, m.code);
        EXPECT_EQ(plain.glyph, Glyph(kMusicFontFace, 0xF000 + m.code).glyph) << Hex(m.code) << " " << m.meaning;
    }
}

// The pixels of one code drawn alone in the symbol character set.
std::vector<uint8_t> DrawnAlone(const char* face, uint8_t code) {
    Bitmap b(96, 96);
    {
        auto c = CairoCanvas::ForBitmap(b);
        EXPECT_TRUE(c->SelectFont(MusicFont(face, 40)));
        c->SetBkMode(BkMode::Transparent);
        c->SetTextAlign(TextAlign::Center | TextAlign::Top);
        c->TextOut(48, 16, std::string(1, char(code)));
    }
    std::vector<uint8_t> grey;
    grey.reserve(96 * 96);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x)
            grey.push_back(b.PixelAt(x, y).g);
    return grey;
}

// Codes with different meanings look different: a reader cannot tell two
// symbols apart that are drawn alike (a whole rest and a half rest drawn as
// the same bar, say).
TEST_F(MusicFontTest, CodesOfDifferentMeaningLookDifferent) {
    struct Face {
        const char* face;
        std::vector<uint8_t> codes;
    } faces[] = {{kMusicFontFace, {}}, {kSymbolFontFace, SymSymbolCodes()}};
    for (const MusicCode& m : kMusSymbolCodes)
        faces[0].codes.push_back(m.code);
    for (Face& f : faces) {
        std::sort(f.codes.begin(), f.codes.end());
        f.codes.erase(std::unique(f.codes.begin(), f.codes.end()), f.codes.end());
        std::map<std::vector<uint8_t>, uint8_t> seen;
        for (uint8_t code : f.codes) {
            auto [it, fresh] = seen.emplace(DrawnAlone(f.face, code), code);
            EXPECT_TRUE(fresh) << f.face << " draws " << Hex(code) << " exactly like " << Hex(it->second);
        }
    }
}

TEST_F(MusicFontTest, UncoveredCodesStayUncovered) {
    // A code that no drawing code uses is not faked with a stand-in glyph.
    EXPECT_EQ(Glyph(kSymbolFontFace, 0xF0F0).glyph, 0u);
    EXPECT_EQ(Glyph(kSymbolFontFace, 0xF021).glyph, 0u);
}

// The vertical design that the drawing code relies on (units of 1000 per em,
// y up from the baseline).
TEST_F(MusicFontTest, GlyphsSitOnTheMusicAxisOrTheCellCentre) {
    const int axis = 250, cellCentre = -345;
    auto centreY = [](const GlyphInk& g) { return g.inkTop - g.inkHeight / 2.0; };
    struct Case {
        const char* face;
        uint8_t code;
        double centre;
        double tolerance;
    } cases[] = {
        {kMusicFontFace, 0x23, axis, 12},        // sharp
        {kMusicFontFace, 0x6E, axis, 12},        // natural
        {kMusicFontFace, 0xC0, axis, 12},        // double sharp
        {kMusicFontFace, 0xF6, axis, 2},         // black head
        {kMusicFontFace, 0x77, axis, 2},         // whole note
        {kMusicFontFace, 0x6C, axis, 2},         // bar line
        {kMusicFontFace, 0xD3, axis, 2},
        {kMusicFontFace, 0x7B, axis, 2},         // repeat dots
        {kMusicFontFace, 0xB7, axis, 2},         // extension dash
        {kMusicFontFace, 0x81, axis, 2},         // X head
        {kMusicFontFace, 0xAF, axis + 125, 2},   // dot: half a space above the axis
        {kMusicFontFace, 0xA0, cellCentre, 2},   // grace digit
        {kMusicFontFace, 0x55, cellCentre, 2},   // palette fermata
        {kMusicFontFace, 0xD9, cellCentre, 2},   // span start
        {kSymbolFontFace, 0x61, cellCentre, 2},  // segno
        {kSymbolFontFace, 0x36, cellCentre, 2},  // p
    };
    for (const Case& c : cases) {
        GlyphInk g = Glyph(c.face, 0xF000 + c.code);
        EXPECT_NEAR(centreY(g), c.centre, c.tolerance) << c.face << " " << Hex(c.code);
    }
    // A bar line spans the staff: two spaces each way from the axis.
    GlyphInk bar = Glyph(kMusicFontFace, 0xF06C);
    EXPECT_NEAR(bar.inkTop, 750, 1);
    EXPECT_NEAR(bar.inkTop - bar.inkHeight, -250, 1);
    // Digits stand on the baseline, 0.5 em high.
    for (char d = '1'; d <= '7'; ++d) {
        GlyphInk g = Glyph(kMusicFontFace, 0xF000 + uint8_t(d));
        EXPECT_NEAR(g.inkTop, 500, 12) << d;
        EXPECT_NEAR(g.inkTop - g.inkHeight, 0, 12) << d;
    }
    // The treble clef reaches over seven staff spaces.
    EXPECT_GE(Glyph(kMusicFontFace, 0xF026).inkHeight, 7 * 250);
    // Note heads sit right of the advance centre by the head offset.
    GlyphInk head = Glyph(kMusicFontFace, 0xF0F6);
    EXPECT_NEAR(head.inkLeft + head.inkWidth / 2.0 - head.advance / 2.0, MusicGlyph::kHeadOffset * 1000, 2);
    EXPECT_NEAR(head.inkWidth, MusicGlyph::kHeadWidth * 1000, 2);
    // The blank of the symbol range is narrow; the text blank is a word space.
    EXPECT_NEAR(Glyph(kMusicFontFace, 0xF020).advance, MusicGlyph::kBlankAdvance * 1000, 1);
    EXPECT_GT(Glyph(kMusicFontFace, 0x20).advance, 150);
}

TEST_F(MusicFontTest, CanvasMetricsFollowTheCell) {
    Bitmap b(10, 10);
    auto c = CairoCanvas::ForBitmap(b);
    ASSERT_TRUE(c->SelectFont(MusicFont(kMusicFontFace, 24)));
    TextMetrics tm = c->GetTextMetrics();
    EXPECT_EQ(tm.ascent, 11);    // 0.455 em
    EXPECT_EQ(tm.descent, 27);   // 1.145 em
    Size two = c->GetTextExtent("2");
    EXPECT_EQ(two.cy, 38);
    EXPECT_EQ(two.cx, 10);       // 0.436 em
    EXPECT_EQ(MusicGlyphTopForAxis(100, 24, tm.ascent), 100 + 6 - 11);
    // A cell-height request (positive height) gives the same font.
    FontSpec byCell = MusicFont(kMusicFontFace, 24);
    byCell.height = 38;
    ASSERT_TRUE(c->SelectFont(byCell));
    EXPECT_EQ(c->GetTextExtent("2").cy, 38);
    EXPECT_EQ(c->GetTextExtent("2").cx, 10);
}

TEST_F(MusicFontTest, MissingSymbolFaceCannotBeMade) {
    Bitmap b(10, 10);
    auto c = CairoCanvas::ForBitmap(b);
    FontSpec mus = MusicFont(kMusicFontFace, 24);
    ASSERT_TRUE(c->SelectFont(mus));
    FontSpec missing = MusicFont("QkNoSuchMusicFace", 24);
    EXPECT_FALSE(c->CanMakeFont(missing));
    EXPECT_FALSE(c->SelectFont(missing));
    EXPECT_EQ(c->GetFont(), mus);   // the previous font stays selected
    // Other character sets take a substitute, as a font mapper does.
    FontSpec text = missing;
    text.charSet = CharSet::Ansi;
    EXPECT_TRUE(c->SelectFont(text));
}

// The family of every Pango run of a text laid out in the font.
std::vector<std::string> RunFamilies(const FontSpec& spec, const std::string& bytes) {
    auto f = FontEngine::Instance().Resolve(spec, 24.0);
    std::vector<std::string> out;
    if (!f)
        return out;
    PangoLayout* l = FontEngine::Instance().Layout(*f, DecodeCanvasText(bytes, spec.charSet));
    PangoLayoutIter* it = pango_layout_get_iter(l);
    do {
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
        if (!run)
            continue;
        PangoFontDescription* d = pango_font_describe(run->item->analysis.font);
        out.push_back(pango_font_description_get_family(d));
        pango_font_description_free(d);
    } while (pango_layout_iter_next_run(it));
    pango_layout_iter_free(it);
    return out;
}

TEST_F(MusicFontTest, SymbolTextIsNeverDrawnWithAnotherFont) {
    // 0xF0 has no glyph in ZelnorSym: it shows as a missing glyph of
    // ZelnorSym, not as a glyph of some other font.
    auto fams = RunFamilies(MusicFont(kSymbolFontFace, 24), "\x61\xF0\x63");
    ASSERT_FALSE(fams.empty());
    for (const std::string& f : fams)
        EXPECT_EQ(f, kSymbolFontFace);
    // Text in the ANSI character set may borrow characters the font lacks.
    ScopedCodePage gbk(CodePage::kSimplifiedChinese);
    auto text = RunFamilies(MusicFont(kMusicFontFace, 24, CharSet::Ansi), "1=C \xC4\xE3");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), kMusicFontFace);
}

TEST_F(MusicFontTest, RegisteringAMissingFolderFails) {
    std::string err;
    EXPECT_FALSE(RegisterAppFonts("/nonexistent-qk-folder", &err));
    EXPECT_NE(err.find("Zelnor.ttf"), std::string::npos) << err;
    EXPECT_TRUE(RegisterAppFonts(QK_APP_DIR, &err)) << err;   // again: nothing to do
}

}  // namespace
}  // namespace qk::test
