// The notation module's notes and lyrics frames in the real program under
// Xvfb: symbols placed from the floating palette (a glyph, a crescendo
// dragged out, a text typed into the box in place, grace notes through their
// dialog), a selection of the ruler copied, pasted where it does not fit (the
// question) and further on; verses typed into the lyric editor; each song
// saved, read back through the model (and opened again). Screenshots go to
// test-output.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "model/measure.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "model/symbols.h"
#include "notation-engine/draw/notationdraw.h"
#include "notation-view/core/noteframestate.h"
#include "notation-view/core/numberedview.h"
#include "notation-view/wx/palettebar.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"

// Last: the X headers define short macro names.
#include "app/tests/display/programharness.h"
#include "app/tests/display/notationscreen.h"

namespace {

using namespace qk::programtest;
using qk::gallidor::NoteFrameState;

// The floating palette: its window and the screen positions of its buttons
// (found as the white squares of their pictures, two columns).
struct Palette {
    std::string window;
    wxPoint origin;
    std::vector<wxPoint> buttons;  // centres, row by row

    static std::optional<Palette> Find(const std::string& title) {
        Palette p;
        p.window = Shell("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -1");
        if (p.window.empty()) return std::nullopt;
        p.origin = WindowBox(p.window).GetPosition();
        const wxImage image = WindowImage(std::strtoul(p.window.c_str(), nullptr, 10));
        if (!image.IsOk()) return std::nullopt;
        image.SaveFile(std::string(QK_TEST_OUTPUT) + "/frames_palette_" + title + ".png", wxBITMAP_TYPE_PNG);
        // The grid of buttons below the page chooser. A raised button shows a
        // white run (its top edge and face) from one pixel inside its cell, a
        // checked one a light yellow face from two pixels inside: the first
        // rows holding such runs give the grid's top-left corner.
        const int cell = CPaletteBar::kCell;
        int left = image.GetWidth(), top = -1;
        for (int y = 30; y < image.GetHeight() && (top < 0 || y <= top + 2); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) {
                for (const auto& [r, g, b, inset] : {std::tuple{255, 255, 255, 1}, std::tuple{255, 240, 170, 2}}) {
                    int run = 0;
                    while (x + run < image.GetWidth() && IsRgb(image, x + run, y, r, g, b)) ++run;
                    if (run >= cell - 2 * inset - 1 && run <= cell - 2 * inset) {
                        left = std::min(left, x - inset);
                        if (top < 0) top = y - inset;
                    }
                }
            }
        if (top >= 0)
            for (int i = 0; i < NoteFrameState::kButtonsPerPage; ++i)
                p.buttons.emplace_back(left + (i % CPaletteBar::kColumns) * cell + cell / 2,
                                       top + (i / CPaletteBar::kColumns) * cell + cell / 2);
        std::sort(p.buttons.begin(), p.buttons.end(),
                  [](const wxPoint& a, const wxPoint& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
        return p;
    }
    // A click on a button; waits until the program has handled it.
    void Click(Program& program, int button) const {
        const wxPoint at = origin + buttons.at(static_cast<std::size_t>(button));
        Shell("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
        program.Sync();
    }
    // The page chooser at the top: the wheel steps to the next page.
    void NextPage(Program& program) const {
        Shell("xdotool mousemove " + std::to_string(origin.x + 30) + " " + std::to_string(origin.y + 14) +
              " click 5");
        program.Sync();
    }
};

class NotationFramesProgramTest : public NotationScreenTest {};

TEST_F(NotationFramesProgramTest, PlaceSymbolsPasteNotesSaveAndReopen) {
    const fs::path built = fs::path(QK_PROGRAM).parent_path();
    ASSERT_TRUE(fs::exists(built / "System" / "Gallidor.dle"));
    const fs::path song = root_ / "songs" / "Scale.qkn";
    WriteScale(song);
    qk::test::FakeEngine engine;
    qk::CQkDocumentData before(&engine);
    before.LoadFile(song.string());
    const auto scale = Notes(*before.GetSong(), 1);
    ASSERT_EQ(scale.size(), 8u);

    Program p;
    ASSERT_TRUE(StartOn(p, song));
    const wxRect view = OpenNotesView(p, "frames_opened");
    ASSERT_FALSE(view.IsEmpty()) << "the notation view does not show";

    // The same controller over the same size tells where the measures are.
    CNumberedViewLogic layout(before, nullptr);
    LayOut(layout, view);
    ASSERT_GE(layout.GetVisibleCount(), 3);
    auto measureX = [&](int i) { return layout.GetMeasureWindow().GetLaidFirstTickX(i); };
    auto quarterX = [&](int measure, int quarter) {
        return layout.GetMeasureWindow().TickToX(layout.GetMeasureWindow().GetLaidStartTick(measure) + quarter * 120);
    };
    const int symbolY = CNumberedViewLogic::kNumberedTop - 40;

    // The palette shows its entry page; the wheel over its chooser turns to
    // the first symbol page.
    std::optional<Palette> entry = Palette::Find("Numbered");
    ASSERT_TRUE(entry.has_value()) << "no palette";
    ASSERT_EQ(entry->buttons.size(), static_cast<std::size_t>(NoteFrameState::kButtonsPerPage));
    entry->NextPage(p);
    std::optional<Palette> symbols = Palette::Find("Symbol1");
    ASSERT_TRUE(symbols.has_value()) << "the palette did not turn to the first symbol page";
    ASSERT_EQ(symbols->buttons.size(), static_cast<std::size_t>(NoteFrameState::kButtonsPerPage));

    // A glyph (palette index 9) clicked onto the second quarter of measure 1.
    symbols->Click(p, 9);
    ClickIn(p, view, quarterX(0, 1), symbolY);
    // A crescendo (index 0) dragged from measure 2 to its last quarter.
    symbols->Click(p, 0);
    DragIn(p, view, measureX(1), symbolY + 20, quarterX(1, 3), symbolY + 30);
    // A text (index 4): the box opens at the click, the next click puts it in.
    symbols->Click(p, 4);
    ClickIn(p, view, quarterX(0, 2), symbolY - 20);
    Shell("xdotool type --delay 60 dolce");
    p.Sync();
    p.Shot("frames_text_box");
    ClickIn(p, view, quarterX(1, 2), symbolY - 20);
    // Grace notes (index 6): the dialog as it opens (one note); OK.
    symbols->Click(p, 6);
    ClickIn(p, view, quarterX(1, 1), symbolY);
    const std::string dialog =
        p.WaitFor("xdotool search --onlyvisible --name '^Grace notes$' 2>/dev/null | head -1", 10s);
    ASSERT_FALSE(dialog.empty()) << "no grace-notes dialog";
    p.Sync();  // drawn
    WindowImage(std::strtoul(dialog.c_str(), nullptr, 10))
        .SaveFile(std::string(QK_TEST_OUTPUT) + "/frames_grace_dialog.png", wxBITMAP_TYPE_PNG);
    Shell("xdotool windowfocus --sync " + dialog + " 2>/dev/null; xdotool key Return");
    p.Sync();
    p.Shot("frames_symbols_placed");

    // The ruler over the view: measure 1 selected, copied, pasted at measure 3.
    const int rulerY = -8;
    p.Key("ctrl+alt+e");
    DragIn(p, view, measureX(0) + 1, rulerY, measureX(1) + 1, rulerY);
    p.Shot("frames_ruler_selection");
    p.Key("ctrl+c");
    p.Sync();
    // Pasted onto itself, no note fits: the question comes, and going on
    // places nothing.
    ClickIn(p, view, measureX(0) + 1, rulerY);
    p.Key("ctrl+v");
    EXPECT_FALSE(p.CloseMessage("frames_paste_question").empty()) << "no question for a paste that does not fit";
    p.Sync();
    ClickIn(p, view, measureX(2) + 1, rulerY);
    p.Key("ctrl+v");
    p.Sync();
    p.Shot("frames_pasted");
    SaveAndQuit(p);

    // Read back through the model.
    qk::CQkDocumentData after(&engine);
    after.LoadFile(song.string());
    std::vector<const CSymbolData*> placed;
    for (const auto& s : *after.GetSong()->GetSymbolList(1))
        if (!s->IsDeleted()) placed.push_back(s.get());
    auto find = [&](int type) -> const CSymbolData* {
        for (const CSymbolData* s : placed)
            if (s->type == type) return s;
        return nullptr;
    };
    const CSymbolData* glyph = find(qk::notation::kSymbolMusicGlyph);
    ASSERT_NE(glyph, nullptr) << "no glyph";
    EXPECT_EQ(glyph->text, qk::notation::PaletteGlyphText(9));
    EXPECT_EQ(glyph->startTick, 120);
    const CSymbolData* wedge = find(qk::notation::kSymbolWedgeOpen);
    ASSERT_NE(wedge, nullptr) << "no crescendo";
    EXPECT_EQ(wedge->startTick, 480);
    EXPECT_EQ(wedge->endTick, 480 + 3 * 120);
    const CSymbolData* text = find(qk::notation::kSymbolText);
    ASSERT_NE(text, nullptr) << "no text";
    EXPECT_EQ(text->text, "dolce");
    const CSymbolData* grace = find(qk::notation::kSymbolGrace);
    ASSERT_NE(grace, nullptr) << "no grace notes";
    ASSERT_NE(grace->GetGraceRecord(), nullptr);
    EXPECT_EQ(grace->GetGraceRecord()->count, 1);
    EXPECT_EQ(placed.size(), 4u);

    // The first measure's four notes again at measure 3, the rest as it was.
    auto expected = scale;
    for (int i = 0; i < 4; ++i) expected.emplace_back(960 + i * 120, scale[static_cast<std::size_t>(i)].second);
    std::sort(expected.begin(), expected.end());
    auto saved = Notes(*after.GetSong(), 1);
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, expected);

    // Opened again: the view shows the saved song with its symbols.
    Program again;
    ASSERT_TRUE(StartOn(again, song));
    EXPECT_FALSE(OpenNotesView(again, "frames_reopened").IsEmpty());
    Quit(again);
}

// The lyrics frame over a song with an English and a Chinese verse: two more
// verses typed at the end of the lyric editor (an English one, then a Chinese
// one; Space and Enter type there), saved and read back through the model in
// the song's code page.
TEST_F(NotationFramesProgramTest, TypeTwoVersesSaveAndReadBack) {
    const fs::path built = fs::path(QK_PROGRAM).parent_path();
    const fs::path song = root_ / "songs" / "Waltz.qkn";
    fs::copy_file(built / "Samples" / "Evening Waltz.qkn", song);
    qk::test::FakeEngine engine;
    qk::CQkDocumentData before(&engine);
    before.LoadFile(song.string());
    const std::string verses = before.GetSong()->GetLyric(1);
    ASSERT_NE(verses.find("\r\n"), std::string::npos) << "the sample has two verses";
    const std::size_t notes = before.GetSong()->GetNoteList(1)->GetCount();

    Program p;
    ASSERT_TRUE(StartOn(p, song));
    const wxRect view = OpenLyricsView(p, "lyrics_opened");
    ASSERT_FALSE(view.IsEmpty()) << "the lyrics frame shows no melody";
    // The editor lies below the melody (and the splitter's sash).
    ClickIn(p, view, view.width / 2, view.height + 60);
    p.Key("ctrl+End");
    p.Key("Return");
    Shell("xdotool type --delay 80 'la la'");
    p.Key("Return");
    Typist typist;
    typist.Type("春眠");
    p.Sync();
    p.Shot("lyrics_typed");
    SaveAndQuit(p);

    qk::CQkDocumentData after(&engine);
    after.LoadFile(song.string());
    EXPECT_EQ(after.GetSong()->GetLyric(1), verses + "\r\nla la\r\n\xB4\xBA\xC3\xDF");
    EXPECT_EQ(after.GetSong()->GetNoteList(1)->GetCount(), notes);  // Space and Enter entered nothing
}


// A long lyric whose syllables repeat (two verses of 1600 syllables over 400
// measures, which the editor measures word by word): the lyrics frame opens
// with the lyric in its editor, not left blank after the frame was put
// together; what is typed at its start and at its end is stored around the
// rest of it byte for byte.
TEST_F(NotationFramesProgramTest, LongRepeatingLyricShowsAndTakesTyping) {
    const fs::path song = root_ / "songs" / "Long.qkn";
    std::string verse;
    WriteScale(song, "Long", [&](CMidiFile& s) {
        s.GetMeasures()->SetMeasureCount(400);
        for (int n = 8; n < 1600; ++n) {
            auto note = CNoteData::FromMidiKey(60 + n % 12, 100, 110);
            note->SetTick(n * 120);
            s.GetNoteList(1)->InsertByTick(std::move(note));
        }
        for (int n = 0; n < 1600; ++n) verse += n % 3 ? "la " : "sing ";
        s.SetLyric(1, verse + "\r\n" + verse);
    });

    Program p;
    ASSERT_TRUE(StartOn(p, song));
    const wxRect view = OpenLyricsView(p, "lyrics_long_main");
    ASSERT_FALSE(view.IsEmpty()) << "the lyrics frame shows no melody";
    // The editor below the melody shows letters: dark pixels.
    const wxRect editor(view.x, view.y + view.height + 10, view.width, 120);
    auto ink = [&](const wxImage& shot) {
        int dark = 0;
        const wxRect in = editor.Intersect(wxRect(shot.GetSize()));
        for (int y = in.y; y < in.GetBottom(); ++y)
            for (int x = in.x; x < in.GetRight(); ++x)
                dark += shot.GetRed(x, y) < 90 && shot.GetGreen(x, y) < 90 && shot.GetBlue(x, y) < 90;
        return dark;
    };
    EXPECT_TRUE(ShotWhen(p, "lyrics_long_opened", [&](const wxImage& shot) { return ink(shot) >= 300; }, 20s).IsOk())
        << "the lyric editor stays blank";

    ClickIn(p, view, view.width / 2, view.height + 60);
    {
        Typist typist;  // no key repeat while typing
        p.Key("ctrl+Home");
        typist.Type("oh ");
        p.Key("ctrl+End");
        typist.Type(" la");
    }
    ShotWhenSettled(p, "lyrics_long_typed", editor);
    const auto saved = fs::last_write_time(song);
    p.Key("ctrl+s");
    for (auto until = std::chrono::steady_clock::now() + 20s;
         fs::last_write_time(song) == saved && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(100ms);
    Quit(p);

    qk::test::FakeEngine engine;
    qk::CQkDocumentData after(&engine);
    after.LoadFile(song.string());
    EXPECT_EQ(after.GetSong()->GetLyric(1), "oh " + verse + "\r\n" + verse + " la");
}

}  // namespace
