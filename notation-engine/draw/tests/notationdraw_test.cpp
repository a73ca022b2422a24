/*
 * Runs the shared drawing helpers against fixed tables and expected draw calls: bar-line and
 * ending texts, accidental, digit and length marks, key-header names, displayed keys, the palette
 * table, grace-note texts and symbol drawing. Drawing is checked through a RecordingCanvas, whose
 * recorded texts, fonts, points and lines stand in for pixels. Each test builds its own canvas and
 * fonts at 96 dots per inch, so the music font is 24 pixels high and the third font 14. No test
 * depends on another's state.
 */
#include "notation-engine/draw/notationdraw.h"

#include <gtest/gtest.h>

#include "model/inform.h"
#include "model/midifile.h"
#include "model/symbols.h"
#include "platform/canvas/musicfonts.h"
#include "platform/canvas/recordingcanvas.h"

using namespace qk;
using namespace qk::notation;

namespace {

// Builds a byte string from codes so glyph codes above 0x7F (such as 0xD3) can be written without
// escapes; each int is narrowed to one char.
std::string B(std::initializer_list<int> codes) {
    std::string s;
    for (int c : codes) s.push_back(char(c));
    return s;
}

}  // namespace

// Kinds 6, 14 and 99 have no glyph of their own and must fall back to the plain bar " l ". Kind 15
// yields an empty text and must draw nothing and report width 0.
TEST(NotationDraw, BarLineGlyphOfEachKind) {
    struct Case {
        int kind;
        std::string text;
    } cases[] = {
        {1, B({0x20, 0x6C, 0x20})},
        {2, B({0x20, 0xD3, 0x20})},
        {3, B({0x20, 0x5D, 0x20})},
        {4, B({0x20, 0x7D, 0x20})},
        {5, B({0x20, 0x7B, 0x20, 0x6C, 0x20, 0x5B, 0x20, 0x6C, 0x20, 0x7B, 0x20})},
        {6, B({0x20, 0x6C, 0x20})},
        {14, B({0x20, 0x6C, 0x20})},
        {15, ""},
        {16, B({0x20, 0x40, 0x20})},
        {99, B({0x20, 0x6C, 0x20})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(BarLineText(c.kind), c.text);
        RecordingCanvas dc;
        const NotationFonts fonts = NotationFonts::ForDpi(96);
        const int w = DrawBarLine(dc, 100, 50, c.kind, fonts.Music());
        if (c.text.empty()) {
            EXPECT_TRUE(dc.Ops().empty());
            EXPECT_EQ(w, 0);
            continue;
        }
        ASSERT_EQ(dc.Texts().size(), 1u);
        const RecordedOp& op = *dc.Texts()[0];
        EXPECT_EQ(op.text, c.text);
        EXPECT_EQ(op.font.face, kMusicFontFace);
        EXPECT_EQ(op.font.charSet, CharSet::Symbol);
        // The recorded height is the negative of musicPx, 24 at 96 dots per inch.
        EXPECT_EQ(op.font.height, -24);
        // Centred on x, baseline a quarter em under the axis.
        EXPECT_EQ(op.points[0], (Point{100, 56}));
        EXPECT_EQ(op.textAlign, TextAlign::Center | TextAlign::Baseline);
        // The expected width is 12 pixels per byte for the 24-pixel font, e.g. 36 for the three
        // bytes of kind 1.
        EXPECT_EQ(w, int(c.text.size()) * 12);
    }
}

// Ending masks number bits from 1: 5 has bits 0 and 2, giving "1,3"; 0x80000002 has bits 1 and 31,
// giving "2,32".
TEST(NotationDraw, EndingTextAndBracket) {
    EXPECT_EQ(EndingText(0), "");
    EXPECT_EQ(EndingText(1), "1");
    EXPECT_EQ(EndingText(5), "1,3");
    EXPECT_EQ(EndingText(0x80000002u), "2,32");
    CInformation mark(3, 15);
    ASSERT_TRUE(mark.SetData(15, std::vector<uint8_t>{5, 0, 0, 0}));
    EXPECT_EQ(EndingMask(mark), 5u);
    CInformation shortMark(3, 15);
    // Mark data shorter than four bytes still reads, as its one byte, 2.
    ASSERT_TRUE(shortMark.SetData(15, std::vector<uint8_t>{2}));
    EXPECT_EQ(EndingMask(shortMark), 2u);

    RecordingCanvas dc;
    // A mask of 0 must return an empty rectangle and record nothing.
    EXPECT_TRUE(DrawEndingBracket(dc, 10, 5, 100, 0, NotationFonts::ForDpi(96).Third()).IsEmpty());
    EXPECT_TRUE(dc.Ops().empty());
    // From x 10 over 100 pixels the rectangle spans 10..110; the two lines are the hook and the
    // top line, and the numbers use the 14-pixel ANSI text font.
    const Rect r = DrawEndingBracket(dc, 10, 5, 100, 5, NotationFonts::ForDpi(96).Third());
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right, 110);
    ASSERT_EQ(dc.Texts().size(), 1u);
    EXPECT_EQ(dc.Texts()[0]->text, "1,3");
    EXPECT_EQ(dc.Texts()[0]->font.charSet, CharSet::Ansi);
    EXPECT_EQ(dc.Texts()[0]->font.height, -14);
    EXPECT_EQ(dc.OpsOf(OpKind::Line).size(), 2u);
}

TEST(NotationDraw, AccidentalsDigitsAndMarks) {
    EXPECT_EQ(AccidentalGlyph(2), 0xC0);
    EXPECT_EQ(AccidentalGlyph(1), '#');
    EXPECT_EQ(AccidentalGlyph(0), 'n');
    EXPECT_EQ(AccidentalGlyph(-1), 'b');
    EXPECT_EQ(AccidentalGlyph(-2), 0xBA);
    EXPECT_EQ(AccidentalGlyph(3), 0);
    EXPECT_EQ(AccidentalGlyph(-100), 0);

    // Expected degrees for pitch classes 0..11 above key 60 (tonic 60).
    const int digits[12] = {1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6, 7};
    for (int pc = 0; pc < 12; ++pc) EXPECT_EQ(NumberedDigit(60 + pc), digits[pc]);
    EXPECT_EQ(NumberedDigit(0), 0);
    EXPECT_EQ(NumberedOctave(60), 0);
    // 74 / 12 = 6, and 6 - 5 = 1; 59 / 12 = 4 gives -1.
    EXPECT_EQ(NumberedOctave(74), 1);
    EXPECT_EQ(NumberedOctave(59), -1);
    EXPECT_EQ(NumberedOctave(0), 0);

    // At 120 ticks per quarter a 32nd is 15 ticks.
    EXPECT_EQ(UnderlineCount(15, 120), 3);
    // 30 ticks are two 32nds, so 2 lines; 45 (three) is still below four, so 2; 60 and 90 are four
    // and six, so 1; 120 is eight, so 0.
    EXPECT_EQ(UnderlineCount(30, 120), 2);
    EXPECT_EQ(UnderlineCount(45, 120), 2);
    EXPECT_EQ(UnderlineCount(60, 120), 1);
    EXPECT_EQ(UnderlineCount(90, 120), 1);
    EXPECT_EQ(UnderlineCount(120, 120), 0);
    // A resolution below 8 ticks per quarter does not divide by zero.
    EXPECT_EQ(UnderlineCount(1, 1), 3);
    // With one tick per 32nd, 8 ticks are eight 32nds and get no underline.
    EXPECT_EQ(UnderlineCount(8, 1), 0);

    // Sweeps 0..40 so that lengths other than the listed ones are shown to get neither dots nor
    // dashes.
    for (int m = 0; m <= 40; ++m) {
        const int dots = (m == 3 || m == 6 || m == 12) ? 1 : (m == 7 || m == 14) ? 2 : 0;
        const int dashes = m == 16 ? 1 : m == 24 ? 2 : m == 32 ? 3 : 0;
        EXPECT_EQ(LengthDots(m), dots) << m;
        EXPECT_EQ(LengthDashes(m), dashes) << m;
    }
    // 24 (a dotted half) gets one dot, 16 none, 14 two.
    EXPECT_EQ(StaffDots(24), 1);
    EXPECT_EQ(StaffDots(16), 0);
    EXPECT_EQ(StaffDots(14), 2);
}

TEST(NotationDraw, KeyHeaderNames) {
    // Indexed by key + 7; naturals have sign 0, so only the letter is appended.
    const char* shown[15] = {"bC", "bG", "bD", "bA", "bE", "bB", "F", "C", "G", "D", "A", "E", "B", "#F", "#C"};
    for (int k = -7; k <= 7; ++k) {
        char sign = 'x', letter = 'x';
        ASSERT_TRUE(KeyHeaderTonic(k, sign, letter));
        std::string s;
        if (sign) s += sign;
        s += letter;
        EXPECT_EQ(s, shown[k + 7]) << k;
    }
    char s, l;
    EXPECT_FALSE(KeyHeaderTonic(8, s, l));
    EXPECT_FALSE(KeyHeaderTonic(-8, s, l));
}

TEST(NotationDraw, DisplayKeyHonoursTheAbsoluteKeyFlag) {
    // D major: tonic pitch class 2. A stored (relative) key 60 is the tonic D.
    EXPECT_EQ(DisplayKey(false, 60, 0, 2), 62);
    EXPECT_EQ(DisplayKey(true, 62, 0, 2), 62);
    // In C major the relative key 65 with a sharp displays 66.
    EXPECT_EQ(DisplayKey(false, 65, 1, 0), 66);
    // In F major the relative key 65 (the fourth degree) sounds B flat (70).
    EXPECT_EQ(DisplayKey(false, 65, 0, -1), 70);

    CMidiFile song;
    // Key signature 2 (D major) from measure 0, so the relative 60 displays as D (62); with the
    // absolute flag set the stored 60 is shown unchanged.
    song.GetMeasures()->SetKeySignature(0, 2);
    CNoteData n(60, 100, 120, 0);
    EXPECT_EQ(DisplayKey(song, n), 62);
    song.SetAbsoluteKey(true);
    EXPECT_EQ(DisplayKey(song, n), 60);

    int k = 0, a = 0;
    NumberedKey(false, 64, 1, 2, k, a);
    EXPECT_EQ(k, 64);
    EXPECT_EQ(a, 1);
    // Absolute F sharp (66) in D major is the third degree (relative E, 64).
    NumberedKey(true, 65, 1, 2, k, a);
    EXPECT_EQ(k, 64);
    EXPECT_EQ(a, 0);
    // A rest (key 0) stays 0.
    NumberedKey(true, 0, 0, 2, k, a);
    EXPECT_EQ(k, 0);
    // A stored key between two degrees names the degree below with a sharp,
    // its own accidental added first: 66 is the raised fourth, 63 + 1 the
    // third, 70 - 1 the sixth, 61 + 2 the raised second.
    struct Case {
        int key, acc, outKey, outAcc;
    };
    // The last two cases are already degrees with an accidental and must pass through unchanged.
    for (const Case& c : {Case{66, 0, 65, 1}, Case{63, 1, 64, 0}, Case{70, -1, 69, 0}, Case{61, 2, 62, 1},
                          Case{64, -1, 64, -1}, Case{65, 1, 65, 1}}) {
        NumberedKey(false, c.key, c.acc, 2, k, a);
        EXPECT_EQ(k, c.outKey) << c.key << "/" << c.acc;
        EXPECT_EQ(a, c.outAcc) << c.key << "/" << c.acc;
    }
}

TEST(NotationDraw, PaletteTable) {
    // Entries 0-7 are kinds, not glyphs, so 0; 8..35 come from the music font, 36..118 from the
    // symbol font; 119 and -1 lie outside the palette.
    EXPECT_EQ(PaletteGlyph(7), 0);
    EXPECT_EQ(PaletteGlyph(8), 0x6D);
    EXPECT_EQ(PaletteGlyph(35), 0x67);
    EXPECT_EQ(PaletteGlyph(36), 0x23);
    EXPECT_EQ(PaletteGlyph(118), 0x59);
    EXPECT_EQ(PaletteGlyph(119), 0);
    EXPECT_EQ(PaletteGlyph(-1), 0);
    EXPECT_EQ(PaletteFontSelector(35), 0);
    EXPECT_EQ(PaletteFontSelector(36), 1);
    EXPECT_EQ(PaletteGlyphText(8), B({0x20, 0x6D, 0x20}));
    EXPECT_EQ(PaletteGlyphText(3), "");
    // Span symbols are the wedges and slurs (0-3) and the text span (7).
    for (int t = 0; t <= 9; ++t) EXPECT_EQ(IsSpanSymbol(t), t <= 3 || t == 7) << t;
}

TEST(NotationDraw, GraceNotesText) {
    CGraceRecord r;
    r.count = 3;
    r.beams = 2;
    r.step = {0, 4, 6};
    r.accidental = {-2, 1, 2};
    r.octave = {4, 5, 3};
    // Note 0 (step 0, -2) gives two small flats then 0xA0; note 1 (step 4, +1) a small sharp then
    // 0xA4; note 2 (step 6, +2) the double sharp then 0xA6.
    EXPECT_EQ(GraceText(r), B({0x20, 0x69, 0x69, 0xA0, 0x49, 0xA4, 0x81, 0xA6, 0x20}));
    // Bad counts and steps stay within the record.
    r.count = 9;
    r.step = {-5, 100, 2};
    r.accidental = {-1, 0, 0};
    EXPECT_EQ(GraceText(r), B({0x20, 0x69, 0xA0, 0xA0, 0xA2, 0x20}));
    // Count 0 is taken as 1, leaving the first note alone.
    r.count = 0;
    EXPECT_EQ(GraceText(r), B({0x20, 0x69, 0xA0, 0x20}));
}

TEST(NotationDraw, SymbolDrawing) {
    RecordingCanvas dc;
    dc.SelectFont(NotationFonts::ForDpi(96).Music());
    CSymbolData glyph;
    glyph.type = kSymbolMusicGlyph;
    glyph.text = B({0x20, 0x55, 0x20});
    // Measuring with draw false must record nothing yet return the same size as drawing.
    const Size measured = DrawSymbolData(dc, glyph, {200, 100}, false);
    EXPECT_TRUE(dc.Ops().empty());
    const Size drawn = DrawSymbolData(dc, glyph, {200, 100}, true);
    EXPECT_EQ(measured, drawn);
    ASSERT_EQ(dc.Texts().size(), 1u);
    EXPECT_EQ(dc.Texts()[0]->text, glyph.text);
    // The glyph is placed half its height above the point, centring it vertically there.
    EXPECT_EQ(dc.Texts()[0]->points[0], (Point{200, 100 - drawn.cy / 2}));

    // Grace notes stand left of the point, with two beams and a ledger stroke
    // for the note an octave up.
    dc.Clear();
    CSymbolData grace;
    grace.type = kSymbolGrace;
    CGraceRecord r;
    r.count = 2;
    r.beams = 2;
    r.step = {1, 2, 0};
    r.octave = {5, 4, 4};
    grace.SetGraceRecord(&r);
    const Size g = DrawSymbolData(dc, grace, {300, 100}, true);
    ASSERT_EQ(dc.Texts().size(), 1u);
    // Steps 1 and 2 give the small digits 0xA1 and 0xA2.
    EXPECT_EQ(dc.Texts()[0]->text, B({0x20, 0xA1, 0xA2, 0x20}));
    // The text starts its own width left of the point, so it ends on the point.
    EXPECT_EQ(dc.Texts()[0]->points[0].x, 300 - g.cx);
    const auto lines = dc.OpsOf(OpKind::Line);
    int horizontal = 0;
    for (const RecordedOp* l : lines)
        if (l->points[0].y == l->points[1].y) ++horizontal;
    // Stem and closing stroke are not horizontal, so only the beams and the ledger stroke for
    // octave 5 count here.
    EXPECT_EQ(horizontal, 3);  // two beams, one ledger stroke
    // Every line starts no right of the point and within twice the symbol width left of it.
    for (const RecordedOp* l : lines) {
        EXPECT_LE(l->points[0].x, 300);
        EXPECT_GE(l->points[0].x, 300 - g.cx - g.cx);
    }
}
