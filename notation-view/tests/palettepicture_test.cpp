// The palette's button pictures: each glyph button shows its symbol's glyph
// in the font the symbol is drawn with.
#include "notation-view/core/palettepicture.h"

#include <gtest/gtest.h>

#include "notation-engine/draw/notationdraw.h"
#include "notation-view/core/noteframestate.h"
#include "platform/canvas/musicfonts.h"
#include "platform/canvas/recordingcanvas.h"

#include "notation-engine/tests/glyph_reading.h"
// The one file of the tests that holds the fontconfig leak suppression.
#include "platform/canvas/lsan_suppressions.h"

namespace qk::gallidor {
namespace {

TEST(PalettePicture, EveryGlyphButtonShowsItsGlyphInItsFont) {
    const Rect area{0, 0, 28, 28};
    int glyphs = 0;
    for (int page = 1; page < NoteFrameState::kPages; ++page)
        for (int button = 0; button < NoteFrameState::kButtonsPerPage; ++button) {
            const int index = NoteFrameState::ButtonCommand(page, button) - cmd::kFirstPaletteSymbol;
            RecordingCanvas dc;
            DrawPaletteButton(dc, page, button, area);
            if (index >= NoteFrameState::kPaletteSize) {
                EXPECT_TRUE(dc.Ops().empty()) << index;  // no command, no picture
                continue;
            }
            if (index < 8) {
                EXPECT_FALSE(dc.Ops().empty()) << index;
                continue;
            }
            const auto texts = dc.Texts();
            ASSERT_EQ(texts.size(), 1u) << index;
            EXPECT_EQ(texts[0]->text, notation::PaletteGlyphText(index));
            EXPECT_EQ(texts[0]->font.face, index < 36 ? kMusicFontFace : kSymbolFontFace) << index;
            EXPECT_EQ(texts[0]->font.charSet, CharSet::Symbol);
            ++glyphs;
        }
    EXPECT_EQ(glyphs, NoteFrameState::kPaletteSize - 8);
}

TEST(PalettePicture, WedgesOpenTheirOwnWayAndTheEntryPageDrawsEveryButton) {
    const Rect area{0, 0, 28, 28};
    for (int index : {0, 1}) {
        RecordingCanvas dc;
        DrawPaletteButton(dc, 1, index, area);
        const auto lines = dc.OpsOf(OpKind::Line);
        ASSERT_EQ(lines.size(), 2u);
        // Both lines leave the apex: at the left for the opening wedge.
        EXPECT_EQ(lines[0]->points[0], lines[1]->points[0]);
        EXPECT_EQ(lines[0]->points[0].x < 14, index == 0);
    }
    for (int button = 0; button < NoteFrameState::kButtonsPerPage; ++button) {
        RecordingCanvas dc;
        DrawPaletteButton(dc, 0, button, area);
        EXPECT_EQ(dc.Texts().size(), 1u) << button;
    }
}

// Every picture stays inside its button, drawn with the real music fonts: a
// note's stem or a dot is not cut off by the button's edge (the palette's
// buttons are 26 pixels inside their frames).
TEST(PalettePicture, EveryPictureStaysInsideItsButton) {
    ASSERT_TRUE(test::RegisterTestFonts());
    const Rect area{2, 2, 28, 28};
    int pictures = 0;
    for (int page = 0; page < NoteFrameState::kPages; ++page)
        for (int button = 0; button < NoteFrameState::kButtonsPerPage; ++button) {
            RecordingCanvas dc(DeviceInfo{96, 96, 64, 64, false}, RecordingCanvas::Metrics::Real);
            DrawPaletteButton(dc, page, button, area);
            for (const RecordedOp& op : dc.Ops()) {
                Rect box = op.rect;
                if (op.kind == OpKind::Text) {
                    const std::optional<Rect> ink = test::InkOf(dc, op);
                    if (!ink) continue;  // a blank
                    box = *ink;
                    ++pictures;
                } else if (!op.points.empty()) {
                    box = {op.points[0].x, op.points[0].y, op.points[0].x, op.points[0].y};
                    for (const Point& pt : op.points)
                        box = {std::min(box.left, pt.x), std::min(box.top, pt.y), std::max(box.right, pt.x),
                               std::max(box.bottom, pt.y)};
                }
                EXPECT_TRUE(box.left >= area.left && box.top >= area.top && box.right <= area.right &&
                            box.bottom <= area.bottom)
                    << "page " << page << " button " << button << ": " << test::RectText(box) << " leaves "
                    << test::RectText(area) << " (" << op.ToString() << ")";
            }
        }
    EXPECT_GT(pictures, NoteFrameState::kButtonsPerPage);
}

}  // namespace
}  // namespace qk::gallidor
