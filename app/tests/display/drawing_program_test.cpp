// What the notation view, the lyrics frame, the chord grid's melody rows and
// the print layout draw of the welcome song under the English interface (its
// Chinese verse is stored in GB2312 bytes): the program under Xvfb, each view
// opened the way a user opens it, the screen kept in test-output to look at.
// The positions themselves are checked by the engines' tests on the
// recording canvas.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "chordview/core/chordgrid.h"
#include "model/midifile.h"
#include "notation-view/core/numberedview.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"

// Last: the X headers define short macro names.
#include "app/tests/display/programharness.h"
#include "app/tests/display/notationscreen.h"

namespace {

using namespace qk::programtest;

class DrawingProgramTest : public NotationScreenTest {
protected:
    // The welcome song in our songs folder, and the English interface
    // whatever the host's locale.
    fs::path Welcome() {
        const fs::path song = root_ / "songs" / "Welcome.qkn";
        fs::copy_file(fs::path(QK_PROGRAM).parent_path() / "Samples" / "Welcome.qkn", song);
        env_.insert(env_.end(), {"LANG=C", "LC_ALL=", "LC_MESSAGES="});
        return song;
    }
};

TEST_F(DrawingProgramTest, WelcomeInTheNotesAndLyricsFrames) {
    const fs::path song = Welcome();
    Program p;
    ASSERT_TRUE(StartOn(p, song));
    // The notes frame: "1=C" beside the time signature, both verses under
    // their notes.
    EXPECT_FALSE(OpenNotesView(p, "drawing_notes").IsEmpty()) << "the notation view does not show";
    // The lyrics frame: the melody over the editor.
    EXPECT_FALSE(OpenLyricsView(p, "drawing_lyrics").IsEmpty()) << "the lyrics frame does not show";
    Quit(p);
}

// Without view modules the song opens in the print layout: its page with the
// Chinese verse under the English one.
TEST_F(DrawingProgramTest, WelcomeInThePrintLayout) {
    const fs::path song = Welcome();
    const fs::path program = MakeAppFolder();
    Program p;
    ASSERT_TRUE(p.StartProgram(program.string(), {song.string()}, env_, log_));
    ASSERT_TRUE(p.WaitWindow(song.filename().string())) << Log();
    p.Sync();
    EXPECT_GT(PagePixels(p.Shot("drawing_print")), 1000) << "no page shows";
    // The exported page holds the Chinese verse as its characters.
    const fs::path pdf = root_ / "songs" / "Welcome.pdf";
    ExportPdf(p, pdf);
    ASSERT_TRUE(fs::exists(pdf)) << Log();
    Quit(p);
    const std::string text = Shell("pdftotext '" + pdf.string() + "' - 2>&1");
    EXPECT_NE(text.find("come"), std::string::npos) << text;
    for (const char* c : {"欢", "迎", "唱", "新", "歌", "玩", "听", "音", "乐", "们"})
        EXPECT_NE(text.find(c), std::string::npos) << c << " is not on the page:\n" << text;
}

TEST_F(DrawingProgramTest, WelcomeInTheChordGrid) {
    const fs::path song = Welcome();
    const fs::path program = MakeAppFolder();
    fs::copy_file(fs::path(QK_PROGRAM).parent_path() / "System" / "Ferroskel.dle",
                  program.parent_path() / "System" / "Ferroskel.dle");
    Program p;
    ASSERT_TRUE(p.StartProgram(program.string(), {song.string()}, env_, log_));
    ASSERT_TRUE(p.WaitWindow(song.filename().string())) << Log();
    p.Sync();
    const wxRect item = FirstOutlookItem(p.Shot("drawing_grid_start"));
    ASSERT_FALSE(item.IsEmpty()) << "no item in the outlook bar";
    // (The click is waited for until the program has handled it.)
    p.ClickAt(item.GetPosition() + wxPoint(item.GetWidth() / 2, item.GetHeight() / 2));
    // The melody rows fill the width and show each note as a digit on its
    // beat, with no key or time signature in front of the first measure (the
    // chord grid's own program test counts what the first measure draws);
    // their lyrics show with the tall melodies.
    const wxImage grid = p.Shot("drawing_grid");
    using qk::chordgrid::ChordGridController;
    const qk::Color back = ChordGridController::kMelodyBack;
    const wxRect rows = ColourBox(grid, wxRect(grid.GetSize()), back.r, back.g, back.b);
    ASSERT_GT(rows.GetWidth(), 500) << "the chord grid does not show";
    // The first row's digits in the melody ink, across the row.
    const qk::Color ink = ChordGridController::kMelodyInk;
    const wxRect digits =
        ColourBox(grid, wxRect(rows.x, rows.y, rows.width, ChordGridController::kMelodyHeight), ink.r, ink.g, ink.b);
    EXPECT_GT(digits.GetWidth(), rows.GetWidth() / 2) << "the first melody row does not show its notes";
    Quit(p);
}

}  // namespace

