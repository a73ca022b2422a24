#include "notation-engine/numberedengine.h"

#include <gtest/gtest.h>

#include <cmath>

#include <bit>

#include "model/events.h"
#include "model/symbols.h"
#include "notation-engine/tests/engine_fixture.h"

using namespace qk;
using namespace qk::test;
using namespace qk::notation;

namespace {

using NumView = EngineView<CNumberedEngine>;

// Fake metrics, 24-pixel music font: the digit cell is 38 high, so digits on
// the line y 80 are drawn from y 61; "2" is 12 wide; a quarter is 64 pixels.
constexpr int kDigitTop = 61;

// Texts in the drawing colour (the raised shadow is drawn first in white).
std::vector<const RecordedOp*> Drawn(const NumView& v, const std::string& bytes, Color c = kBlack) {
    std::vector<const RecordedOp*> out;
    for (const RecordedOp* op : v.TextsOf(bytes))
        if (op->color == c) out.push_back(op);
    return out;
}

std::vector<const RecordedOp*> Underlines(const NumView& v) {
    std::vector<const RecordedOp*> out;
    for (const RecordedOp* op : v.dc.OpsOf(OpKind::Line))
        if (op->pen.color == kBlack && op->points[0].y == op->points[1].y) out.push_back(op);
    return out;
}

float F(int32_t bits) { return std::bit_cast<float>(bits); }

}  // namespace

TEST(NumberedEngine, DigitsOctaveDotsAndAccidentals) {
    EngineSong s;
    s.Note(0, 60, 120);
    s.Note(120, 74, 120);
    s.Note(240, 59, 120);
    s.Note(360, 60, 120, 1);
    NumView v(s.song, 900, CMeasureWindow::kKeyNumbered);
    v.Paint();
    const auto ones = Drawn(v, "1");
    ASSERT_GE(ones.size(), 2u);
    EXPECT_EQ(ones[0]->points[0], (Point{v.window.TickToX(0), kDigitTop}));
    EXPECT_EQ(ones[0]->font.face, kMusicFontFace);
    EXPECT_EQ(ones[0]->font.charSet, CharSet::Symbol);
    EXPECT_EQ(ones[0]->textAlign, TextAlign::Center | TextAlign::Top);
    const auto twos = Drawn(v, "2");
    ASSERT_EQ(twos.size(), 1u);
    EXPECT_EQ(twos[0]->points[0].x, v.window.TickToX(120));
    const auto sevens = Drawn(v, "7");
    ASSERT_EQ(sevens.size(), 1u);
    // One dot above the 2, one below the 7, none on the 1s.
    const auto dots = Drawn(v, Byte(0xAF));
    ASSERT_EQ(dots.size(), 2u);
    EXPECT_EQ(dots[0]->points[0], (Point{v.window.TickToX(120), kDigitTop - 1 - 5}));
    EXPECT_EQ(dots[1]->points[0], (Point{v.window.TickToX(240), kDigitTop + (24 - 17) + 5}));
    // The sharp before the last 1, raised by 3 pixels, its ink ending a pixel
    // before the digit's.
    const auto sharps = Drawn(v, "#");
    ASSERT_EQ(sharps.size(), 1u);
    EXPECT_EQ(sharps[0]->points[0],
              (Point{AccidentalRightX(v.window.TickToX(360) - DigitInkLeftOfCentre(1, 24), 24), kDigitTop - 3}));
    EXPECT_EQ(sharps[0]->textAlign, TextAlign::Right | TextAlign::Top);
}

TEST(NumberedEngine, LengthMarks) {
    struct Case {
        uint32_t length;
        bool rest;
        int dashes;   // dashes, or repeated zeros for a rest
        int dots;
        int underlines;
    } cases[] = {
        {480, false, 3, 0, 0}, {360, false, 2, 0, 0}, {240, false, 1, 0, 0}, {180, false, 0, 1, 0},
        {120, false, 0, 0, 0}, {90, false, 0, 1, 1},  {60, false, 0, 0, 1},  {45, false, 0, 1, 2},
        {30, false, 0, 0, 2},  {15, false, 0, 0, 3},  {210, false, 0, 2, 0}, {105, false, 0, 2, 1},
        {240, true, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << (c.rest ? " rest" : ""));
        EngineSong s;
        if (c.rest)
            s.Note(240, 62, 240);   // a half rest before it
        else
            s.Note(0, 62, c.length);
        NumView v(s.song, 900, CMeasureWindow::kKeyNumbered);
        v.window.SetGridMode(CMeasureWindow::kGridFine);
        v.window.LayoutInWindow(0, 900, CMeasureWindow::kKeyNumbered);
        v.Paint();
        const int x = v.window.TickToX(0);
        const int end = v.window.TickToX(int32_t(c.rest ? 240 : c.length));
        const int qw = v.window.GetQuarterWidth();
        int marks = 0, dots = 0;
        for (const RecordedOp* op : Drawn(v, c.rest ? "0" : Byte(0xB7))) {
            if (op->points[0].x <= x || op->points[0].x >= end) continue;
            EXPECT_EQ((op->points[0].x - x) % qw, 0);
            ++marks;
        }
        for (const RecordedOp* op : Drawn(v, Byte(0xAF)))
            if (op->points[0].x > x && op->points[0].x < end) {
                EXPECT_EQ(op->points[0].y, kDigitTop + 7);
                ++dots;
            }
        int under = 0;
        for (const RecordedOp* op : Underlines(v))
            if (op->points[0].x == x - 6 && op->points[1].x == x + 6) ++under;
        EXPECT_EQ(marks, c.dashes);
        EXPECT_EQ(dots, c.dots);
        EXPECT_EQ(under, c.underlines);
    }
}

TEST(NumberedEngine, UnderlinesJoinWithinABeat) {
    EngineSong s;
    s.Run(0, {{60, 60}, {62, 30}, {64, 30}, {65, 120}});
    NumView v(s.song, 900, CMeasureWindow::kKeyNumbered);
    v.Paint();
    const int x0 = v.window.TickToX(0), x1 = v.window.TickToX(60), x2 = v.window.TickToX(90);
    const auto lines = Underlines(v);
    // The eighth's line, the first sixteenth's two joined from the eighth
    // (one) and its own second, the second sixteenth's two joined.
    std::vector<std::pair<int, int>> spans;
    for (const RecordedOp* op : lines) spans.push_back({op->points[0].x, op->points[1].x});
    const std::vector<std::pair<int, int>> expected = {
        {x0 - 6, x0 + 6}, {x0 - 6, x1 + 6}, {x1 - 6, x1 + 6}, {x1 - 6, x2 + 6}, {x1 - 6, x2 + 6}};
    EXPECT_EQ(spans, expected);
    const int y0 = 80 - 2 - 24 + 19;
    EXPECT_EQ(lines[0]->points[0].y, y0);
    EXPECT_EQ(lines[2]->points[0].y, y0 + 3);
}

TEST(NumberedEngine, AccidentalMemoryPerMeasure) {
    EngineSong s;
    s.Note(0, 65, 120, 1);
    s.Note(120, 65, 120, 1);   // no sign: the measure has it
    s.Note(240, 65, 120, 0);   // a natural
    s.Note(480, 65, 120, 1);   // the next measure draws it again
    NumView v(s.song, 900, CMeasureWindow::kKeyNumbered);
    v.Paint();
    const auto sharps = Drawn(v, "#");
    ASSERT_EQ(sharps.size(), 2u);
    EXPECT_LT(sharps[0]->points[0].x, v.window.TickToX(0));
    EXPECT_LT(sharps[1]->points[0].x, v.window.TickToX(480));
    EXPECT_GT(sharps[1]->points[0].x, v.window.TickToX(240));
    EXPECT_EQ(Drawn(v, "n").size(), 1u);
}

TEST(NumberedEngine, KeyHeaderOfEveryKey) {
    const char* names[15] = {"bC", "bG", "bD", "bA", "bE", "bB", "F", "C", "G", "D", "A", "E", "B", "#F", "#C"};
    for (int k = -7; k <= 7; ++k) {
        SCOPED_TRACE(k);
        EngineSong s(k);
        NumView v(s.song, 900, CMeasureWindow::kKeyNumbered);
        v.Paint();
        const auto header = Drawn(v, "1=");
        ASSERT_EQ(header.size(), 1u);
        EXPECT_EQ(header[0]->font.charSet, CharSet::Ansi);
        EXPECT_EQ(header[0]->font.height, -14);
        std::string shown;
        bool after = false;
        for (const RecordedOp* op : v.dc.Texts()) {
            if (op->color != kBlack) continue;
            if (op == header[0]) {
                after = true;
                continue;
            }
            if (!after) continue;
            if (op->text == "#" || op->text == "b") {
                EXPECT_EQ(op->font.charSet, CharSet::Symbol);
                shown += op->text;
                continue;
            }
            EXPECT_EQ(op->font.charSet, CharSet::Ansi);   // the letter, never a music glyph
            shown += op->text;
            break;
        }
        EXPECT_EQ(shown, names[k + 7]);
    }
    // A key outside the table draws nothing.
    EngineSong s;
    NumView v(s.song, 900, CMeasureWindow::kKeyNumbered);
    v.Paint();
    v.dc.Clear();
    EXPECT_EQ(v.engine.DrawKeySignature(v.dc, 10, 80, 9, 0), 0);
    EXPECT_TRUE(v.dc.Ops().empty());
}

TEST(NumberedEngine, ChordsSelectionShowAsXTupletsAndTies) {
    EngineSong s;
    s.Note(0, 60, 120);
    s.Note(0, 64, 120);
    CNoteData* x = s.Note(120, 62, 120);
    x->flags |= CNoteData::kShowAsX;
    s.Member(240, 60, 40);
    s.Member(280, 62, 40);
    s.Member(320, 64, 40);
    s.Note(360 + 60, 67, 120);   // the off-beat quarter over the bar line
    NumView v(s.song, 900, CMeasureWindow::kKeyNumbered);
    v.window.SetSelection(0, 60);
    v.dc.Clear();
    v.engine.PrepareLayout(v.dc, 1, 0, 0, true);
    // The chord: 1 selected in red, 3 stacked one font height higher.
    const auto red = Drawn(v, "1", Rgb(255, 0, 0));
    ASSERT_EQ(red.size(), 1u);
    const auto three = Drawn(v, "3", Rgb(255, 0, 0));
    ASSERT_EQ(three.size(), 1u);
    EXPECT_EQ(three[0]->points[0].y, kDigitTop - 24);
    // Show-as-X.
    EXPECT_EQ(Drawn(v, Byte(0x81)).size(), 1u);
    EXPECT_TRUE(Drawn(v, "2").size() == 1u);   // the tuplet's 2 only
    // The tuplet bracket's number in the second font.
    bool bracket = false;
    for (const RecordedOp* op : Drawn(v, "3")) bracket |= op->font.height == -18;
    EXPECT_TRUE(bracket);
    // The tie into the next measure.
    const auto arcs = v.dc.OpsOf(OpKind::Arc);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(arcs[0]->rect.left, v.window.TickToX(420));
    EXPECT_EQ(arcs[0]->rect.right, v.window.TickToX(480));
}

// Symbols of every kind: drawn, hit and dropped. A drop adds the copy first
// and deletes the original with it as one undo step.
TEST(NumberedEngineSymbols, AddHitAndDropEveryKind) {
    struct Case {
        int palette;
        int type;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {7, 7}, {8, 8}, {35, 8}, {36, 9}, {118, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.palette);
        EngineSong s;
        s.song.GetTempoList()->SetTempo(0, 96);
        NumView v(s.song, 900, CMeasureWindow::kKeyNumbered);
        v.Paint();
        CNumberedEngine& e = v.engine;
        e.SetSymbolText("dolce");
        const Point press{v.window.TickToX(120) + 3, 40};
        const Point release{v.window.TickToX(360), 52};
        CSymbolData* sym = e.AddPaletteSymbol(c.palette, press, &release, true);
        ASSERT_NE(sym, nullptr);
        EXPECT_EQ(sym->type, c.type);
        EXPECT_EQ(sym->startTick, 120);
        if (IsSpanSymbol(c.type)) {
            EXPECT_EQ(sym->endTick, 360);
        }
        if (c.type >= 8) {
            EXPECT_EQ(sym->text, PaletteGlyphText(c.palette));
        }
        v.Paint();
        ASSERT_EQ(e.GetSymbolAreas().size(), 1u);
        const Rect area = e.GetSymbolAreas()[0].rect;
        Rect hitRect;
        EXPECT_EQ(e.HitTestSymbol(area.Centre().x, area.Centre().y, &hitRect), sym);
        EXPECT_EQ(hitRect, area);
        // What it draws, by kind.
        switch (c.type) {
        case 0:
        case 1:
            EXPECT_EQ(v.dc.OpsOf(OpKind::Line).size() >= 2, true);
            break;
        case 2:
        case 3:
            EXPECT_EQ(v.dc.OpsOf(OpKind::Arc).size(), 1u);
            break;
        case 4:
            ASSERT_EQ(v.TextsOf("dolce").size(), 1u);
            EXPECT_EQ(v.TextsOf("dolce")[0]->font.charSet, CharSet::Ansi);
            break;
        case 5:
            EXPECT_EQ(v.TextsOf("q").size(), 1u);
            EXPECT_EQ(v.TextsOf("=96").size(), 1u);
            EXPECT_EQ(v.TextsOf("=96")[0]->font.charSet, CharSet::Ansi);
            break;
        case 7: {
            bool span = false;
            for (const RecordedOp* op : v.dc.Texts()) span |= op->text.size() > 2 && uint8_t(op->text[1]) == 0xD9;
            EXPECT_TRUE(span);
            break;
        }
        default: {
            const auto t = v.TextsOf(sym->text);
            ASSERT_EQ(t.size(), 1u);
            EXPECT_EQ(t[0]->font.face, c.type == 9 ? kSymbolFontFace : kMusicFontFace);
            EXPECT_EQ(t[0]->font.charSet, CharSet::Symbol);
        }
        }
        // Drop it one quarter later and 6 pixels down.
        const Point from = area.Centre();
        const Point to{from.x + v.window.GetQuarterWidth(), from.y + 6};
        const CSymbolData before = *sym;
        CSymbolData* moved = e.DropSymbol(sym, from, to, true);
        ASSERT_NE(moved, nullptr);
        EXPECT_NE(moved, sym);
        EXPECT_TRUE(sym->IsDeleted());
        EXPECT_EQ(moved->type, before.type);
        EXPECT_EQ(moved->text, before.text);
        EXPECT_EQ(moved->startTick, 240);
        EXPECT_EQ(moved->endTick - moved->startTick, before.endTick - before.startTick);
        EXPECT_NEAR(F(moved->value1), F(before.value1) + 6.0f / 38.0f, 1e-4);
        EXPECT_EQ(s.song.GetSymbolList(1)->GetVisibleCount(), 1u);
        // One undo step brings the original back and takes the copy away.
        s.List().Undo();
        EXPECT_FALSE(sym->IsDeleted());
        EXPECT_TRUE(moved->IsDeleted());
        EXPECT_EQ(s.song.GetSymbolList(1)->GetVisibleCount(), 1u);
        // A drop outside the measures changes nothing.
        EXPECT_EQ(e.DropSymbol(sym, from, {-500, from.y}, true), nullptr);
        EXPECT_FALSE(sym->IsDeleted());
    }
}

TEST(NumberedEngineSymbols, GraceNotesAndRefusals) {
    EngineSong s;
    NumView v(s.song, 900, CMeasureWindow::kKeyNumbered);
    v.Paint();
    CNumberedEngine& e = v.engine;
    CGraceRecord r;
    r.count = 2;
    r.beams = 2;
    r.step = {0, 1, 0};
    r.octave = {4, 4, 4};
    CSymbolData* g = e.AddGraceNotesAt(r, {v.window.TickToX(240) - 4, 60}, true);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->type, kSymbolGrace);
    ASSERT_NE(g->GetGraceRecord(), nullptr);
    EXPECT_EQ(*g->GetGraceRecord(), r);
    EXPECT_LT(F(g->value3), 0.0f);
    v.Paint();
    EXPECT_EQ(v.TextsOf(GraceText(r)).size(), 1u);
    // A grace symbol drops as itself.
    const Rect area = e.GetSymbolAreas().at(0).rect;
    CSymbolData* moved = e.DropSymbol(g, area.Centre(), {area.Centre().x + 64, area.Centre().y}, true);
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(moved->GetGraceRecord(), nullptr);
    EXPECT_EQ(*moved->GetGraceRecord(), r);
    EXPECT_EQ(moved->startTick, 360);
    // An empty text, the grace index and a press outside add nothing.
    e.SetSymbolText("");
    EXPECT_EQ(e.AddPaletteSymbol(4, {v.window.TickToX(0), 60}, nullptr, true), nullptr);
    EXPECT_EQ(e.AddPaletteSymbol(6, {v.window.TickToX(0), 60}, nullptr, true), nullptr);
    EXPECT_EQ(e.AddPaletteSymbol(8, {2, 60}, nullptr, true), nullptr);
    EXPECT_EQ(e.AddPaletteSymbol(119, {v.window.TickToX(0), 60}, nullptr, true), nullptr);
}

// A span released right of the last measure ends at the view's last tick,
// not at the song's start.
TEST(NumberedEngineSymbols, SpanReleasedPastTheMeasuresIsClamped) {
    EngineSong s;
    NumView v(s.song, 900, CMeasureWindow::kKeyNumbered);
    v.Paint();
    const int n = v.window.GetVisibleCount();
    const Point press{v.window.TickToX(480), 50};
    const Point release{v.window.GetLaidEndX(n - 1) + 200, 50};
    CSymbolData* sym = v.engine.AddPaletteSymbol(0, press, &release, false);
    ASSERT_NE(sym, nullptr);
    EXPECT_EQ(sym->startTick, 480);
    EXPECT_EQ(sym->endTick, v.window.GetLaidStartTick(n) - 1);
    // Released left of the measures: from the first tick.
    const Point left{0, 50};
    sym = v.engine.AddPaletteSymbol(2, press, &left, false);
    ASSERT_NE(sym, nullptr);
    EXPECT_EQ(sym->startTick, 0);
    EXPECT_EQ(sym->endTick, 480);
}

TEST(NumberedEngine, PitchFromYAndGhost) {
    EngineSong s;
    NumView v(s.song, 900, CMeasureWindow::kKeyNumbered);
    v.Paint();
    CNumberedEngine& e = v.engine;
    e.SetPitchFromY(80 - 14);   // 7 steps up: G
    EXPECT_EQ(e.GetCurrentPitch(), 67);
    e.SetPitchFromY(80 - 12);   // 6 steps: F sharp lowered to F
    EXPECT_EQ(e.GetCurrentPitch(), 65);
    e.SetCurrentAccidental(1);
    EXPECT_EQ(e.KeyFromY(80 - 12), 66);
    e.SetPitchFromY(80 - 1000);   // above 127: unchanged
    EXPECT_EQ(e.GetCurrentPitch(), 65);
    v.dc.Clear();
    e.DrawCursorNote(v.dc, 200, 80 - 12, 0);
    // Black copy one pixel off, then the highlight colour; with its sharp.
    const auto fours = v.TextsOf("4");
    ASSERT_EQ(fours.size(), 2u);
    EXPECT_EQ(fours[0]->color, kBlack);
    EXPECT_EQ(fours[1]->color, Rgb(0, 255, 0));
    EXPECT_EQ(fours[0]->points[0].x, fours[1]->points[0].x + 1);
    EXPECT_EQ(v.TextsOf("#").size(), 2u);
}

// With the song's absolute-key flag set the stored keys sound as stored; the
// digits are still the degrees of the key.
TEST(NumberedEngine, AbsoluteKeysShowTheirDegree) {
    EngineSong s(2);
    s.song.SetAbsoluteKey(true);
    s.Note(0, 62, 120);      // D: the tonic of D major
    s.Note(120, 65, 120, 1); // F sharp: the third
    NumView v(s.song, 900, CMeasureWindow::kKeyNumbered);
    v.Paint();
    EXPECT_EQ(Drawn(v, "1").size(), 1u);
    EXPECT_EQ(Drawn(v, "3").size(), 1u);
    EXPECT_TRUE(Drawn(v, "#").empty());
}

TEST(NumberedEngineSymbols, PaletteCursor) {
    EngineSong s;
    NumView v(s.song, 900, CMeasureWindow::kKeyNumbered);
    v.Paint();
    for (int index : {20, 40}) {
        v.dc.Clear();
        v.engine.SetPaletteIndex(index);
        v.engine.DrawPaletteCursor(v.dc, 300, 100);
        ASSERT_EQ(v.dc.Texts().size(), 1u);
        const RecordedOp& op = *v.dc.Texts()[0];
        EXPECT_EQ(op.text, PaletteGlyphText(index));
        EXPECT_EQ(op.font.face, index < 36 ? kMusicFontFace : kSymbolFontFace);
        EXPECT_EQ(op.points[0].x, 300);
    }
    v.dc.Clear();
    v.engine.SetPaletteIndex(3);
    v.engine.DrawPaletteCursor(v.dc, 300, 100);
    EXPECT_TRUE(v.dc.Ops().empty());
}
