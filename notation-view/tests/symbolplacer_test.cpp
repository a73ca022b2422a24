// Placing the palette's symbols: every index, spans with their preview, the
// text box and grace notes, each one step of the history.
#include "notation-view/core/symbolplacer.h"

#include <algorithm>

#include "notation-engine/draw/notationdraw.h"
#include "notation-view/tests/framefixture.h"
#include "platform/canvas/musicfonts.h"

namespace qk::gallidor {
using namespace qk::notation;

namespace {

using Press = SymbolPlacer::Press;

class Placer : public test::FrameFixture {
protected:
    Placer() : placer(view, Commit()) {}
    // A point at a tick, on the numbered line.
    Point At(int32_t tick, int dy = 0) { return {X(tick), CNumberedViewLogic::kNumberedTop - 30 + dy}; }
    SymbolPlacer placer;
};

// Every glyph index (and the tempo mark) is placed by a click and drawn with
// its own glyph in its own font; each is one undo step.
TEST_F(Placer, EveryGlyphIndexPlacesASymbolDrawnWithItsGlyph) {
    std::vector<int> indexes = {kSymbolTempo};
    for (int i = 8; i < kPaletteSize; ++i) indexes.push_back(i);
    for (std::size_t n = 0; n < indexes.size(); ++n) {
        const int index = indexes[n];
        const int commitsBefore = commits;
        ASSERT_EQ(placer.OnLeftDown(index, At(static_cast<int32_t>(n % 8) * 120), true), Press::kAdded) << index;
        EXPECT_EQ(commits, commitsBefore + 1) << index;
    }
    const auto symbols = LiveSymbols();
    ASSERT_EQ(symbols.size(), indexes.size());
    Paint();
    for (int index : indexes) {
        if (index == kSymbolTempo) {
            EXPECT_TRUE(std::any_of(symbols.begin(), symbols.end(), [](auto* s) { return s->type == kSymbolTempo; }));
            continue;
        }
        const int type = index < 36 ? kSymbolMusicGlyph : kSymbolSymbolGlyph;
        const std::string text = PaletteGlyphText(index);
        EXPECT_TRUE(std::any_of(symbols.begin(), symbols.end(),
                                [&](auto* s) { return s->type == type && s->text == text; }))
            << index;
        const char* face = index < 36 ? kMusicFontFace : kSymbolFontFace;
        bool drawn = false;
        for (const RecordedOp* op : rec.Texts())
            if (op->text == text && op->font.face == face && op->font.charSet == CharSet::Symbol) drawn = true;
        EXPECT_TRUE(drawn) << "index " << index;
    }
    // Undo takes the last one away, and only it.
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(LiveSymbols().size(), indexes.size() - 1);
}

// The two indexes that share one glyph of the second font stay two entries.
TEST_F(Placer, TheGlyphSharedByTwoIndexesPlacesFromBoth) {
    ASSERT_EQ(PaletteGlyphText(41), PaletteGlyphText(67));
    EXPECT_EQ(placer.OnLeftDown(41, At(0), true), Press::kAdded);
    EXPECT_EQ(placer.OnLeftDown(67, At(120), true), Press::kAdded);
    const auto symbols = LiveSymbols();
    ASSERT_EQ(symbols.size(), 2u);
    EXPECT_EQ(symbols[0]->text, symbols[1]->text);
    EXPECT_EQ(symbols[0]->type, kSymbolSymbolGlyph);
}

struct SpanCase {
    int index;
    int32_t pressTick;
    int32_t releaseTick;
};

// Spans go in from the press to the release in tick order, whichever way the
// mouse went; the preview follows the mouse until then.
TEST_F(Placer, SpansGoFromPressToReleaseWithAPreview) {
    const SpanCase cases[] = {{0, 120, 480}, {0, 480, 120}, {1, 240, 600}, {2, 0, 360}, {3, 600, 240}, {7, 120, 720}};
    for (const SpanCase& c : cases) {
        Symbols().RemoveAll();
        ASSERT_EQ(placer.OnLeftDown(c.index, At(c.pressTick), true), Press::kSpan);
        EXPECT_TRUE(LiveSymbols().empty());  // nothing before the release
        placer.OnMouseMove(At(c.releaseTick, 12));
        rec.Clear();
        placer.PaintPreview(rec);
        const int left = std::min(X(c.pressTick), X(c.releaseTick));
        const int right = std::max(X(c.pressTick), X(c.releaseTick));
        if (c.index <= 1) {
            // Two white lines from the apex: at the left for 0, the right for 1.
            const auto lines = rec.OpsOf(OpKind::Line);
            ASSERT_EQ(lines.size(), 2u) << c.index;
            for (const RecordedOp* l : lines) {
                EXPECT_EQ(l->points.at(0).x, c.index == 0 ? left : right);
                EXPECT_EQ(l->points.at(1).x, c.index == 0 ? right : left);
                EXPECT_EQ(l->pen.color, kWhite);
            }
            EXPECT_EQ(std::abs(lines[0]->points[1].y - lines[1]->points[1].y), 24);
        } else if (c.index <= 3) {
            const auto arcs = rec.OpsOf(OpKind::Arc);
            ASSERT_EQ(arcs.size(), 1u);
            // Counter-clockwise: the upper half starts at the right end, the
            // lower one at the left end; the box spans both ends.
            EXPECT_EQ(arcs[0]->points.at(0).x, c.index == 2 ? right : left);
            EXPECT_EQ(arcs[0]->points.at(1).x, c.index == 2 ? left : right);
            EXPECT_EQ(arcs[0]->rect.left, left);
            EXPECT_EQ(arcs[0]->rect.bottom - arcs[0]->rect.top, 2 * 12 + 1);
        } else {
            EXPECT_FALSE(rec.Ops().empty());
        }
        EXPECT_TRUE(placer.OnLeftUp(At(c.releaseTick, 12)));
        const auto symbols = LiveSymbols();
        ASSERT_EQ(symbols.size(), 1u);
        EXPECT_EQ(symbols[0]->type, c.index);
        EXPECT_EQ(symbols[0]->startTick, std::min(c.pressTick, c.releaseTick));
        EXPECT_EQ(symbols[0]->endTick, std::max(c.pressTick, c.releaseTick));
        rec.Clear();
        placer.PaintPreview(rec);
        EXPECT_TRUE(rec.Ops().empty());
    }
}

TEST_F(Placer, TextBoxAndGraceDialogAreAskedForAndEmptyTextAddsNothing) {
    EXPECT_EQ(placer.OnLeftDown(kSymbolText, At(120), true), Press::kTextBox);
    EXPECT_EQ(placer.OnLeftDown(kSymbolGrace, At(120), true), Press::kGraceDialog);
    EXPECT_TRUE(LiveSymbols().empty());
    EXPECT_FALSE(placer.AddText("", At(120), true));
    EXPECT_EQ(commits, 0);
    EXPECT_TRUE(LiveSymbols().empty());
    EXPECT_TRUE(placer.AddText("dolce", At(240), true));
    CGraceRecord grace;
    grace.count = 2;
    grace.beams = 2;
    grace.step = {1, 2, 0};
    grace.octave = {4, 5, 4};
    EXPECT_TRUE(placer.AddGrace(grace, At(360), true));
    const auto symbols = LiveSymbols();
    ASSERT_EQ(symbols.size(), 2u);
    EXPECT_EQ(symbols[0]->type, kSymbolText);
    EXPECT_EQ(symbols[0]->text, "dolce");
    EXPECT_EQ(symbols[0]->startTick, 240);
    EXPECT_EQ(symbols[1]->type, kSymbolGrace);
    ASSERT_NE(symbols[1]->GetGraceRecord(), nullptr);
    EXPECT_EQ(*symbols[1]->GetGraceRecord(), grace);
    EXPECT_EQ(commits, 2);
    // The next text symbol needs text of its own.
    EXPECT_FALSE(placer.AddText("", At(480), true));
}

TEST_F(Placer, NothingIsPlacedOutsideTheMeasuresOrInStaffNotation) {
    EXPECT_EQ(placer.OnLeftDown(20, {2, 100}, true), Press::kNothing);
    EXPECT_EQ(placer.OnLeftDown(0, {2, 100}, true), Press::kNothing);
    EXPECT_FALSE(placer.IsPlacingSpan());
    view.SetNotation(CNumberedViewLogic::Notation::kStaff);
    Paint();
    EXPECT_EQ(placer.OnLeftDown(20, At(120), true), Press::kNothing);
    EXPECT_FALSE(placer.AddText("p", At(120), true));
    EXPECT_TRUE(LiveSymbols().empty());
    EXPECT_EQ(commits, 0);
}

TEST_F(Placer, ACancelledSpanAddsNothing) {
    ASSERT_EQ(placer.OnLeftDown(2, At(0), true), Press::kSpan);
    placer.Cancel();
    EXPECT_FALSE(placer.OnLeftUp(At(360)));
    EXPECT_TRUE(LiveSymbols().empty());
}

}  // namespace
}  // namespace qk::gallidor
