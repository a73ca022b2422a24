// A real melody drawn with the real fonts in both notations, saved as PNG next
// to the test results for a reader of music to check.
#include <gtest/gtest.h>

#include "model/symbols.h"
#include "notation-engine/lyriclayout.h"
#include "notation-engine/tests/engine_fixture.h"
#include "platform/canvas/bitmap.h"
#include "platform/canvas/cairocanvas.h"
#include "platform/canvas/lsan_suppressions.h"
#include "platform/canvas/musicfonts.h"

using namespace qk;
using namespace qk::test;

namespace {

bool FontsRegistered() {
    static const bool ok = [] {
        std::string error;
        const bool r = RegisterAppFonts(QK_APP_DIR, &error);
        if (!r) ADD_FAILURE() << error;
        return r;
    }();
    return ok;
}

// "Twinkle, twinkle" in D major (stored keys relative to the tonic: 60 is D4),
// with a dotted rhythm, sixteenths, a triplet, a tie across the bar line, an
// F natural, a rest and a long note.
void FillMelody(EngineSong& s) {
    int32_t t = 0;
    t = s.Run(t, {{60, 120}, {60, 120}, {67, 120}, {67, 120}});
    t = s.Run(t, {{69, 60}, {71, 60}, {72, 60}, {69, 60}, {67, 240}});
    t = s.Run(t, {{65, 180}, {65, 60}, {64, 30}, {64, 30}, {64, 30}, {66, 30}, {64, 120}});
    // A triplet of eighths, then a note tied over the bar line.
    s.Member(t, 62, 40);
    s.Member(t + 40, 64, 40);
    s.Member(t + 80, 62, 40);
    t += 120;
    t = s.Run(t, {{60, 120}});
    s.Note(t, 72, 360);   // beats 3-4, tied into the next measure
    t += 360;
    s.Note(t, 71, 120);
    t = s.Run(t + 120, {{0, 120}, {65, 60}, {64, 60}});
    // An F natural (stored 63 + 1 = the lowered third in D) and a half note.
    s.Note(t, 62, 120);
    s.Note(t + 120, 63, 120, 1);
    s.Note(t + 240, 55, 240);
    t += 480;
    s.Note(t, 60, 480);
    t += 480;
    // A chord and a low note.
    s.Note(t, 60, 240);
    s.Note(t, 64, 240);
    s.Note(t, 67, 240);
    s.Note(t + 240, 48, 240);
    s.song.SetLyric(1,
                    "Twin- kle, twin- kle, lit- tle star, how I won- der what you are up a- bove the world so high\r\n"
                    "When the bla- zing sun is gone, when he no- thing shines up- on, then you show your lit- tle light");
}

void SavePng(Bitmap& page, const std::string& name) {
    std::string error;
    EXPECT_TRUE(page.SavePng(std::string(QK_TEST_OUTPUT) + "/" + name, &error)) << error;
}

void NumberedPng(int dpi, const std::string& name) {
    ASSERT_TRUE(FontsRegistered());
    EngineSong s(2);
    FillMelody(s);
    auto* sym = s.song.GetSymbolList(1);
    auto slur = std::make_unique<CSymbolData>();
    slur->type = 2;
    slur->startTick = 0;
    slur->endTick = 360;
    slur->value1 = std::bit_cast<int32_t>(-1.0f);
    slur->value2 = std::bit_cast<int32_t>(0.4f);
    sym->InsertSymbol(std::move(slur));
    auto tempo = std::make_unique<CSymbolData>();
    tempo->type = 5;
    tempo->startTick = 0;
    tempo->value1 = std::bit_cast<int32_t>(-2.0f);
    sym->InsertSymbol(std::move(tempo));
    auto fermata = std::make_unique<CSymbolData>();
    fermata->type = 8;
    fermata->startTick = 1920 + 120;
    fermata->text = std::string(" ") + char(0x55) + " ";
    fermata->value1 = std::bit_cast<int32_t>(-1.3f);
    sym->InsertSymbol(std::move(fermata));

    const int width = dpi > 96 ? 1560 : 1900;
    Bitmap page(width, 260 * dpi / 96);
    auto c = CairoCanvas::ForBitmap(page, dpi, dpi);
    CMeasureWindow w(&s.song, dpi);
    w.LayoutInWindow(0, width, CMeasureWindow::kKeyNumbered);
    CNumberedEngine e;
    e.Init(&s.song, &w, false);
    e.SetTopY(110 * dpi / 96);
    e.PrepareLayout(*c, 1, 0);
    EXPECT_FALSE(e.GetHitAreas().empty());
    CLyricLayout lyrics;
    lyrics.Attach(&s.song, &w, &e);
    FontSpec f;
    f.face = "DejaVu Sans";
    f.height = -13 * dpi / 96;
    f.charSet = CharSet::Ansi;
    c->SelectFont(f);
    c->SetBkMode(BkMode::Transparent);
    lyrics.Layout(*c, 1, 150 * dpi / 96);
    EXPECT_FALSE(lyrics.GetPlaced().empty());
    c->Flush();
    SavePng(page, name);
}

void StaffPng(int dpi, const std::string& name) {
    ASSERT_TRUE(FontsRegistered());
    EngineSong s(2);
    FillMelody(s);
    const int width = dpi > 96 ? 1560 : 1900;
    Bitmap page(width, 300 * dpi / 96);
    auto c = CairoCanvas::ForBitmap(page, dpi, dpi);
    CMeasureWindow w(&s.song, dpi);
    w.LayoutInWindow(0, width, CMeasureWindow::kKeyStaff);
    CStaffEngine e;
    e.Init(&s.song, &w, false);
    e.SetTopY(90 * dpi / 96);
    e.PrepareLayout(*c, 1, 0);
    EXPECT_FALSE(e.GetHitAreas().empty());
    CLyricLayout lyrics;
    lyrics.Attach(&s.song, &w, &e);
    FontSpec f;
    f.face = "DejaVu Sans";
    f.height = -13 * dpi / 96;
    f.charSet = CharSet::Ansi;
    c->SelectFont(f);
    c->SetBkMode(BkMode::Transparent);
    lyrics.Layout(*c, 1, 220 * dpi / 96);
    c->Flush();
    SavePng(page, name);
}

}  // namespace

// The view at the screen's resolution, and at twice that for a closer look.
TEST(NotationPng, NumberedMelody) {
    NumberedPng(96, "notation_numbered.png");
    NumberedPng(192, "notation_numbered_2x.png");
}

TEST(NotationPng, StaffMelody) {
    StaffPng(96, "notation_staff.png");
    StaffPng(192, "notation_staff_2x.png");
}
