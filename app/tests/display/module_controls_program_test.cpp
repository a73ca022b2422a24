// The track controls of the view modules in the running program under Xvfb,
// as a user meets them: the track box names the melody of the view that is
// shown from its first opening on, its arrow's entries switch the piano roll's
// melody, and the outlook bar's item of a view that is open only brings the
// view forward (its melody and controller lane stay).
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

// Last: the X headers define short macro names.
#include "app/tests/display/programharness.h"

namespace {

using namespace qk::programtest;

// The track box's text: its colour, in the bars above the views.
constexpr int kBarsHeight = 160;
wxRect TrackBoxText(const wxImage& image) {
    return ColourBox(image, wxRect(0, 0, image.GetWidth(), kBarsHeight), 255, 64, 0);
}

// How far right of the text of the box's widest caption its arrow starts: the
// text's margin in the box (10) and the arrow's inset in its part.
constexpr int kWidestCaptionGap = 16;

// The note bars (orange) shown in the window, one box per bar.
std::vector<wxRect> NoteBars(const wxImage& image) { return ColourBars(image, 255, 128, 0); }

// The red pixels (the lane's values) inside `area`.
int RedPixels(const wxImage& image, const wxRect& area) {
    const wxRect in = area.Intersect(wxRect(image.GetSize()));
    int n = 0;
    for (int y = in.GetTop(); y <= in.GetBottom(); ++y)
        for (int x = in.GetLeft(); x <= in.GetRight(); ++x)
            n += image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 0 && image.GetBlue(x, y) == 0;
    return n;
}

class ModuleControlsProgram : public ProgramTest {
protected:
    // The program in a folder of its own with the named modules as built.
    fs::path MakeFolderWith(const std::vector<std::string>& modules) {
        const fs::path program = MakeAppFolder();
        for (const std::string& m : modules)
            fs::copy_file(fs::path(QK_PROGRAM).parent_path() / "System" / (m + ".dle"),
                          program.parent_path() / "System" / (m + ".dle"));
        return program;
    }
    // Starts the program on the scale song and waits for its window.
    void StartOnScale(Program& p, const fs::path& program) {
        const fs::path song = root_ / "songs" / "Scale.qkn";
        WriteScale(song);
        // Scroll bars that fade would keep the window from coming to rest.
        env_.push_back("GTK_OVERLAY_SCROLLING=0");
        ASSERT_TRUE(p.StartProgram(program.string(), {song.string()}, env_, log_));
        ASSERT_TRUE(p.WaitWindow(song.filename().string())) << Log();
        p.Sync();
    }
    // A click; then the pointer rests on the position display, where it
    // lights nothing up.
    static void Click(Program& p, wxPoint at) {
        Shell("xdotool mousemove --window " + p.window + " " + std::to_string(at.x) + " " + std::to_string(at.y) +
              " click 1");
        p.Sync();
        Rest(p);
    }
    static void Rest(Program& p) {
        Shell("xdotool mousemove --window " + p.window + " 300 " + std::to_string(p.Shot("rest").GetHeight() - 45));
        p.Sync();
    }
    // A click on the outlook bar's first item; the window afterwards, at rest.
    wxImage ClickFirstItem(Program& p, const std::string& shot) {
        const wxImage before = p.Shot(shot + "_before");
        const wxRect item = FirstOutlookItem(before);
        EXPECT_FALSE(item.IsEmpty()) << "no item in the outlook bar";
        Click(p, item.GetPosition() + wxPoint(item.GetWidth() / 2, item.GetHeight() / 2));
        return p.ShotWhenStill(shot);
    }
    // The arrow beside the track box: the first dark pixels right of its text
    // on the text's middle row; -1 when there is none.
    static int ArrowX(const wxImage& image, const wxRect& text) {
        const int row = text.GetTop() + text.GetHeight() / 2;
        for (int x = text.GetRight() + 4; x < std::min(image.GetWidth(), text.GetRight() + 120); ++x)
            for (int y = row - 3; y <= row + 3; ++y)
                if (image.GetRed(x, y) < 90 && image.GetGreen(x, y) < 90 && image.GetBlue(x, y) < 90)
                    return x;
        return -1;
    }
    // Opens the track box's arrow menu and chooses with `keys`; the window
    // afterwards, at rest.
    wxImage ChooseFromArrow(Program& p, const wxImage& shown, const std::string& keys, const std::string& shot) {
        const wxRect text = TrackBoxText(shown);
        const int arrow = ArrowX(shown, text);
        EXPECT_GT(arrow, 0) << "no arrow beside the track box";
        const std::vector<std::string> before = p.Windows();
        // No wait on the program here: it shows the menu in a loop of its own
        // until the menu closes.
        Shell("xdotool mousemove --window " + p.window + " " + std::to_string(arrow + 2) + " " +
              std::to_string(text.GetTop() + text.GetHeight() / 2) + " click 1");
        // The keys go to the menu once it shows, drawn, below the box.
        const std::string menu = ShownMenu(p, before, shot + "_popup");
        EXPECT_FALSE(menu.empty()) << "the arrow's menu did not show";
        const wxRect below = wxRect(text.GetLeft(), text.GetBottom() + 6, 100, 40).Intersect(wxRect(shown.GetSize()));
        const wxImage over = ShotWhen(p, shot + "_menu", [&](const wxImage& s) {
            return s.GetSize() == shown.GetSize() && !SameImage(s.GetSubImage(below), shown.GetSubImage(below));
        });
        EXPECT_TRUE(over.IsOk()) << "the arrow's menu does not show below the box";
        Shell("xdotool key " + keys);
        EXPECT_TRUE(MenuGone(p, menu)) << "the menu stayed open";
        Rest(p);
        return p.ShotWhenStill(shot);
    }
    // Waits (20 s at most) until the window is no longer shown.
    static bool MenuGone(Program& p, const std::string& menu) {
        return p.WaitFor("xdotool search --onlyvisible --pid " + std::to_string(p.pid) + " 2>/dev/null | grep -qx '" +
                             menu + "' || echo gone",
                         20s) == "gone";
    }
};

// The chord grid shows both melodies: its track box says so as soon as the
// grid shows (the program opens the song in it) and after the grid's outlook
// item brought it forward. The box is as wide as its widest caption, "Both
// Melody", which it centres: that caption ends a few pixels left of the arrow
// ("Melody1" or "Track1" would stand 10 pixels and more further left).
TEST_F(ModuleControlsProgram, TheChordGridsTrackBoxNamesBothMelodiesFromTheFirstShowing) {
    const fs::path program = MakeFolderWith({"Ferroskel"});
    Program p;
    ASSERT_NO_FATAL_FAILURE(StartOnScale(p, program));
    Rest(p);
    const wxImage shown = p.ShotWhenStill("controls_grid_shown");
    ASSERT_TRUE(shown.IsOk()) << "the window did not come to rest";
    const wxRect text = TrackBoxText(shown);
    ASSERT_GT(text.GetWidth(), 10) << "no track box on the screen";
    const int arrow = ArrowX(shown, text);
    ASSERT_GT(arrow, 0) << "no arrow beside the track box";
    EXPECT_LE(arrow - text.GetRight(), kWidestCaptionGap) << "the box names a shorter caption than Both Melody";
    const wxRect strip = wxRect(text.GetLeft() - 4, text.GetTop() - 4, text.GetWidth() + 8, text.GetHeight() + 8)
                             .Intersect(wxRect(shown.GetSize()));

    const wxImage again = ClickFirstItem(p, "controls_grid_outlook");
    ASSERT_TRUE(again.IsOk());
    EXPECT_TRUE(SameImage(shown.GetSubImage(strip), again.GetSubImage(strip))) << "the caption changed";
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
}

// The piano roll: the box names the first melody; "Melody2" from the arrow's
// menu shows the second melody (no notes: the song has none there) and the box
// names it; the outlook item of the open roll keeps the second melody;
// "Melody1" brings the notes and the first caption back.
TEST_F(ModuleControlsProgram, TheTrackBoxsMenuSwitchesThePianoRollsMelody) {
    const fs::path program = MakeFolderWith({"Tamblinor"});
    Program p;
    ASSERT_NO_FATAL_FAILURE(StartOnScale(p, program));
    const wxImage first = ClickFirstItem(p, "controls_roll_melody1");
    ASSERT_TRUE(first.IsOk()) << "the window did not come to rest";
    ASSERT_EQ(NoteBars(first).size(), 5u) << "the roll does not show the first melody's notes";
    const wxRect text = TrackBoxText(first);
    ASSERT_GT(text.GetWidth(), 10) << "no track box on the screen";
    const wxRect strip = wxRect(text.GetLeft() - 4, text.GetTop() - 4, text.GetWidth() + 8, text.GetHeight() + 8)
                             .Intersect(wxRect(first.GetSize()));

    // Melody2: the popup's second entry.
    const wxImage second = ChooseFromArrow(p, first, "Down Down Return", "controls_roll_melody2");
    ASSERT_TRUE(second.IsOk());
    EXPECT_TRUE(NoteBars(second).empty()) << "the roll still shows the first melody";
    EXPECT_FALSE(SameImage(first.GetSubImage(strip), second.GetSubImage(strip))) << "the box still names Melody1";

    // The outlook item of the open roll only brings it forward.
    const wxImage again = ClickFirstItem(p, "controls_roll_outlook");
    ASSERT_TRUE(again.IsOk());
    EXPECT_TRUE(NoteBars(again).empty()) << "the outlook item switched the roll back to the first melody";
    EXPECT_TRUE(SameImage(second.GetSubImage(strip), again.GetSubImage(strip)));

    // Melody1: the popup's first entry.
    const wxImage back = ChooseFromArrow(p, again, "Down Return", "controls_roll_back");
    ASSERT_TRUE(back.IsOk());
    EXPECT_EQ(NoteBars(back).size(), 5u);
    EXPECT_TRUE(SameImage(first.GetSubImage(strip), back.GetSubImage(strip))) << "the box does not name Melody1";
    EXPECT_EQ(Log().find("can't check this item"), std::string::npos) << Log();
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
}

// The piano roll's lane: the volume lane chosen from the Lane menu stays when
// the outlook item of the open roll is clicked (the velocity stems under the
// notes do not come back).
TEST_F(ModuleControlsProgram, TheOutlookItemOfAnOpenRollKeepsItsLane) {
    const fs::path program = MakeFolderWith({"Tamblinor"});
    Program p;
    ASSERT_NO_FATAL_FAILURE(StartOnScale(p, program));
    const wxImage opened = ClickFirstItem(p, "controls_lane_velocity");
    ASSERT_TRUE(opened.IsOk()) << "the window did not come to rest";
    const std::vector<wxRect> bars = NoteBars(opened);
    ASSERT_EQ(bars.size(), 5u);
    // The lane pane: below the lowest note bar, across the notes but the
    // first (the play cursor, red too, stands at its start).
    int bottom = 0;
    for (const wxRect& b : bars)
        bottom = std::max(bottom, b.GetBottom());
    const wxRect lane(bars.front().x + 4, bottom + 20, bars.back().GetRight() + 40 - bars.front().x,
                      opened.GetHeight() - bottom - 80);
    ASSERT_GT(RedPixels(opened, lane), 300) << "no velocity stems under the notes";

    p.Key("alt+l");
    p.Sync();
    Shell("xdotool key c");
    p.Sync();
    Shell("xdotool key 7");
    const wxImage volume = p.ShotWhenStill("controls_lane_volume");
    ASSERT_TRUE(volume.IsOk());
    ASSERT_EQ(RedPixels(volume, lane), 0) << "the volume lane of a song without volume shows values";

    const wxImage again = ClickFirstItem(p, "controls_lane_outlook");
    ASSERT_TRUE(again.IsOk());
    EXPECT_EQ(NoteBars(again).size(), 5u);
    EXPECT_EQ(RedPixels(again, lane), 0) << "the outlook item set the roll back to the velocity lane";
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
}

}  // namespace
