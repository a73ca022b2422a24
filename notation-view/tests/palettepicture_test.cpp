// The palette's button pictures: each glyph button shows its symbol's glyph
// in the font the symbol is drawn with.
#include "notation-view/core/palettepicture.h"

#include <gtest/gtest.h>

#include "notation-engine/draw/notationdraw.h"
#include "notation-view/core/noteframestate.h"
#include "platform/canvas/musicfonts.h"
#include "platform/canvas/recordingcanvas.h"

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

}  // namespace
}  // namespace qk::gallidor
