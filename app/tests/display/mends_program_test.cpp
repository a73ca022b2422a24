// The program as a user meets it when things go wrong: files that cannot be
// opened (through File > Open, the recent-file list, the command line and a
// second start), a second start that hands its file over, playback with no
// output device. The song on screen stays there, unchanged and savable.
#include <map>

#include "chordview/core/chordgrid.h"

// Last: the X headers define short macro names.
#include "app/tests/display/programharness.h"

namespace {

using namespace qk::programtest;

class MendsProgramTest : public ProgramTest {
protected:
    // The X server's key repeat is off for the test (it has a display of its
    // own): keys typed into a program that is busy on a loaded machine must
    // not repeat.
    void SetUp() override {
        ProgramTest::SetUp();
        SetKeyRepeat(false);
    }
    void TearDown() override {
        SetKeyRepeat(true);
        ProgramTest::TearDown();
    }
    static void SetKeyRepeat(bool on) {
        if (Display* d = HasDisplay() ? XOpenDisplay(nullptr) : nullptr) {
            if (on)
                XAutoRepeatOn(d);
            else
                XAutoRepeatOff(d);
            XCloseDisplay(d);
        }
    }
    // The pixels of the chord grid's melody rows (the program as built opens
    // songs in the grid): many while the grid shows a song, none with every
    // view closed.
    static int GridPixels(const wxImage& image) {
        const qk::Color c = qk::chordgrid::ChordGridController::kMelodyBack;
        int n = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                n += image.GetRed(x, y) == c.r && image.GetGreen(x, y) == c.g && image.GetBlue(x, y) == c.b;
        return n;
    }
    // The visible message boxes of the program (none: empty).
    static std::string VisibleMessages() {
        return Shell("xdotool search --onlyvisible --name '^Quintalark$' 2>/dev/null");
    }
    // Exactly one message comes (kept as a shot) and is closed with Return;
    // no second follows.
    void ExpectOneMessage(Program& p, const std::string& shot) {
        wxImage image;
        EXPECT_FALSE(p.CloseMessage(shot, &image).empty()) << "no message for " << shot << "\n" << Log();
        // Once the program has handled the Return and stands idle again, a
        // second message would be up.
        p.Sync();
        EXPECT_EQ(VisibleMessages(), "") << "a second message after " << shot;
    }
    // File > Open, the path typed into the file dialog's location.
    void OpenThroughDialog(Program& p, const fs::path& file) {
        p.Key("ctrl+o");
        p.Sync();
        Shell("xdotool key --clearmodifiers ctrl+l");
        p.Sync();
        Shell("xdotool type --delay 20 '" + file.string() + "'");
        p.Sync();
        Shell("xdotool key Return");
        p.Sync();
    }
    // How often a line of the log holds `what`.
    size_t LogCount(const std::string& what) const {
        const std::string log = Log();
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++n;
        return n;
    }
    // Starts the program on a song and waits for its window.
    void StartOn(Program& p, const fs::path& song) {
        ASSERT_TRUE(p.Start({song.string()}, env_, log_));
        ASSERT_TRUE(p.WaitWindow(song.filename().string())) << Log();
        p.Sync();
    }
    // Two songs ("Scale.qkn", "Second.qkn"), the bad files beside them, and
    // the program started on the first.
    void StartOnTwoSongs(Program& p) {
        WriteScale(Song("Scale.qkn"));
        WriteScale(Song("Second.qkn"));
        WriteBadFiles();
        StartOn(p, Song("Scale.qkn"));
    }
    fs::path Song(const char* name) const { return root_ / "songs" / name; }
    // Save As through the file dialog, typing only once the dialog is there
    // (keys typed into the main window would play the song).
    void SaveAsWhenShown(Program& p, const fs::path& out) {
        p.Key("ctrl+shift+s");
        const std::string dialog =
            p.WaitFor("xdotool search --onlyvisible --name '^Save As$' 2>/dev/null | head -1", 20s);
        ASSERT_FALSE(dialog.empty()) << "no Save As dialog";
        p.Sync();
        Shell("xdotool windowfocus --sync " + dialog + "; xdotool key --clearmodifiers ctrl+a");
        Shell("xdotool type --delay 20 '" + out.string() + "'");
        p.Sync();
        Shell("xdotool key Return");
        for (int i = 0; i < 100 && !fs::exists(out); ++i)
            std::this_thread::sleep_for(100ms);
    }
    // A damaged song: a song file cut in half; a MIDI file named ".qkn".
    void WriteBadFiles() {
        std::ifstream in(root_ / "songs" / "Scale.qkn", std::ios::binary);
        const std::string good((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(root_ / "songs" / "Damaged.qkn", std::ios::binary) << good.substr(0, good.size() / 2);
        std::ofstream(root_ / "songs" / "Tune.qkn", std::ios::binary)
            << std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xFF\x2F\0", 26);
        fs::create_directory(root_ / "songs" / "Folder.qkn");
    }
};

// File > Open of a damaged file and of a MIDI file named ".qkn", and a recent
// file that was deleted: one message each that names the file, and the song
// on screen stays, unchanged and savable.
TEST_F(MendsProgramTest, AFailedOpenKeepsTheSongOnScreen) {
    const fs::path first = Song("Scale.qkn"), shown = Song("Second.qkn"), out = Song("Second saved.qkn");
    Program p;
    ASSERT_NO_FATAL_FAILURE(StartOnTwoSongs(p));
    OpenThroughDialog(p, shown);
    ASSERT_TRUE(p.WaitWindow("Second.qkn", 10s)) << Log();
    p.Sync();
    const wxImage before = p.Shot("mends_open_before");
    const int lanes = GridPixels(before);
    ASSERT_GT(lanes, 1000) << "the song's view is not shown";

    const auto expectSongStays = [&](const std::string& shot) {
        EXPECT_TRUE(p.WaitWindow("Second.qkn", 5s)) << "the title changed after " << shot;
        const wxImage after = p.Shot(shot);
        EXPECT_EQ(GridPixels(after), lanes) << "the song's view is gone after " << shot;
    };
    OpenThroughDialog(p, root_ / "songs" / "Damaged.qkn");
    ExpectOneMessage(p, "mends_open_damaged_message");
    expectSongStays("mends_open_damaged_after");
    EXPECT_EQ(LogCount("cannot open " + (root_ / "songs" / "Damaged.qkn").string() + ": "), 1u) << Log();

    // A MIDI file: offered for import; No keeps the song.
    OpenThroughDialog(p, root_ / "songs" / "Tune.qkn");
    ExpectOneMessage(p, "mends_open_midi_message");
    expectSongStays("mends_open_midi_after");
    EXPECT_EQ(LogCount("cannot open " + (root_ / "songs" / "Tune.qkn").string() + ": a Standard MIDI File"), 1u) << Log();

    // The recent list's second entry is the first song, deleted meanwhile
    // (File > Recent Files, above Exit).
    fs::remove(first);
    p.Key("alt+f");
    p.Sync();
    Shell("xdotool key Up Up Right");
    p.Sync();
    p.Shot("mends_open_recent_menu");
    Shell("xdotool key 2");
    ExpectOneMessage(p, "mends_open_recent_message");
    expectSongStays("mends_open_recent_after");
    EXPECT_EQ(LogCount("cannot open " + first.string() + ": "), 1u) << Log();

    ASSERT_NO_FATAL_FAILURE(SaveAsWhenShown(p, out));
    ASSERT_TRUE(fs::exists(out)) << Log();
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
    ExpectSavedUnchanged(shown, out);
}

// A bad file on the command line: one message naming it, then a new song.
TEST_F(MendsProgramTest, ABadFileOnTheCommandLineGivesOneMessageAndANewSong) {
    WriteScale(root_ / "songs" / "Scale.qkn");
    WriteBadFiles();
    for (const char* name : {"Damaged.qkn", "Folder.qkn", "Missing.qkn"}) {
        SCOPED_TRACE(name);
        Program p;
        ASSERT_TRUE(p.Start({(root_ / "songs" / name).string()}, env_, log_));
        ExpectOneMessage(p, std::string("mends_cmdline_") + name);
        ASSERT_TRUE(p.WaitWindow("unnamed", 20s)) << Log();
        p.Sync();
        EXPECT_GT(GridPixels(p.Shot(std::string("mends_cmdline_after_") + name)), 1000);
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
        EXPECT_EQ(LogCount("cannot open " + (root_ / "songs" / name).string() + ": "), 1u) << Log();
    }
}

// A second start hands its file to the running program, which opens it; a bad
// file handed over gets the same one message and the song stays.
TEST_F(MendsProgramTest, ASecondStartHandsItsFileToTheRunningProgram) {
    const fs::path second = Song("Second.qkn"), out = Song("Second saved.qkn");
    Program p;
    ASSERT_NO_FATAL_FAILURE(StartOnTwoSongs(p));
    {
        Program later;
        ASSERT_TRUE(later.Start({second.string()}, env_, log_));
        EXPECT_EQ(later.WaitExit(30s), 0) << Log();
    }
    ASSERT_TRUE(p.WaitWindow("Second.qkn", 20s)) << "the handed-over file was not opened\n" << Log();
    p.Sync();
    const wxImage opened = p.Shot("mends_handover_opened");
    EXPECT_GT(GridPixels(opened), 1000);
    EXPECT_EQ(Shell("xdotool search --name 'Quintalark - ' | wc -l"), "1");
    {
        Program later;
        ASSERT_TRUE(later.Start({(root_ / "songs" / "Damaged.qkn").string()}, env_, log_));
        EXPECT_EQ(later.WaitExit(30s), 0) << Log();
    }
    ExpectOneMessage(p, "mends_handover_damaged_message");
    EXPECT_TRUE(p.WaitWindow("Second.qkn", 5s));
    EXPECT_EQ(GridPixels(p.Shot("mends_handover_damaged_after")), GridPixels(opened));
    ASSERT_NO_FATAL_FAILURE(SaveAsWhenShown(p, out));
    ASSERT_TRUE(fs::exists(out)) << Log();
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
    ExpectSavedUnchanged(second, out);
}

// No sound output on the machine: the start-up message keeps its words and
// says why and where to choose another device; Play is refused with the same
// message, and the position stays at the song's start.
TEST_F(MendsProgramTest, PlayWithNoOutputDeviceIsRefusedAndSaysWhy) {
    // The default sound output is a card that is not there; no sound server.
    std::ofstream(root_ / "home" / ".asoundrc", std::ios::trunc) << "pcm.!default { type hw card 57 }\n";
    env_.insert(env_.end(), {"PULSE_SERVER=unix:/nonexistent", "SDL_AUDIODRIVER=alsa", "JACK_NO_START_SERVER=1"});
    const fs::path song = root_ / "songs" / "Scale.qkn";
    WriteScale(song);
    Program p;
    ASSERT_TRUE(p.Start({song.string()}, env_, log_));
    ASSERT_TRUE(p.WaitWindow("Scale.qkn")) << Log();
    EXPECT_FALSE(p.CloseMessage("mends_nodevice_startup").empty()) << Log();
    p.Sync();
    while (!VisibleMessages().empty()) {
        Shell("xdotool key Return");
        p.Sync();
    }
    const size_t startMessages = LogCount("Vantorel: Can't open MidiOut Driver\n\nNo sound output was found");
    EXPECT_GE(startMessages, 1u) << Log();
    EXPECT_NE(Log().find("Choose another output device in Setup > MidiDriver."), std::string::npos) << Log();
    const wxImage before = p.Shot("mends_nodevice_before");

    p.Key("F5");
    ExpectOneMessage(p, "mends_nodevice_play_message");
    EXPECT_EQ(LogCount("Vantorel: Can't open MidiOut Driver\n\nNo sound output was found"), startMessages + 1)
        << Log();
    // Nothing plays: the position display and the play mark stay at the start.
    const wxImage after = p.Shot("mends_nodevice_after");
    EXPECT_TRUE(SameImage(BottomStrip(before), BottomStrip(after))) << "the position moved";
    EXPECT_TRUE(PositionStill(p, "mends_nodevice_still"));
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
}

}  // namespace

namespace {

using namespace qk::programtest;

// The play/mix panel's position display (green on black) on the screen: the
// box around its green pixels.
wxRect PanelPosition(const wxImage& screen) { return ColourBox(screen, wxRect(screen.GetSize()), 0, 255, 0); }

// Shots of the whole screen (saved as <name>) until one satisfies `ok` or the
// time is up: that shot, else an empty image (the last shot stays saved).
template <class Ok>
wxImage ScreenWhen(const std::string& name, Ok&& ok, std::chrono::milliseconds limit = 20s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
        const wxImage shot = ScreenImage();
        if (shot.IsOk())
            shot.SaveFile(std::string(QK_TEST_OUTPUT) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
        if (shot.IsOk() && ok(shot))
            return shot;
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < until);
    return {};
}

// The play/mix panel's position display follows the document's position:
// while the song plays, and where Stop leaves it.
TEST_F(MendsProgramTest, ThePlayMixPanelShowsTheSongsPosition) {
    const fs::path song = root_ / "songs" / "Scale.qkn";
    WriteScale(song);
    Program p;
    ASSERT_NO_FATAL_FAILURE(StartOn(p, song));
    // View > Play/Mix Panel (the menu's second entry; the first is selected).
    p.Key("alt+v");
    p.Sync();
    Shell("xdotool key Down Return");
    p.Sync();
    const wxImage start = ScreenImage();
    start.SaveFile(std::string(QK_TEST_OUTPUT) + "/mends_playmix_start.png", wxBITMAP_TYPE_PNG);
    const wxRect box = PanelPosition(start);
    ASSERT_GT(box.GetWidth(), 20) << "the panel's position display is not on the screen";
    const wxRect area = wxRect(box).Inflate(4).Intersect(wxRect(start.GetSize()));
    const wxImage atStart = start.GetSubImage(area);

    p.Key("F5");
    const wxImage playing = ScreenWhen("mends_playmix_playing", [&](const wxImage& shot) {
        return shot.GetSize() == start.GetSize() && !SameImage(atStart, shot.GetSubImage(area));
    });
    EXPECT_TRUE(playing.IsOk()) << "the panel's position did not move while playing";
    p.Key("F6");
    p.Sync();
    const wxImage stopped = ScreenImage();
    stopped.SaveFile(std::string(QK_TEST_OUTPUT) + "/mends_playmix_stopped.png", wxBITMAP_TYPE_PNG);
    EXPECT_FALSE(SameImage(atStart, stopped.GetSubImage(area))) << "the panel shows the start after Stop";
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
}

}  // namespace

namespace {

using namespace qk::programtest;

// The program follows the interface language: the locale (LANG) when nothing
// is stored, the stored setting over the locale. Its menu bar is drawn in
// each language's words: three different strips at the window's top.
TEST_F(MendsProgramTest, TheMenusFollowTheLocaleAndTheStoredLanguage) {
    const struct {
        const char* name;
        const char* lang;
        const char* stored;  // the setting, or null
    } runs[] = {
        {"en", "C.UTF-8", nullptr},
        {"zh_CN", "zh_CN.UTF-8", nullptr},
        {"zh_TW", "C.UTF-8", "zh_TW"},
        {"en_stored", "zh_CN.UTF-8", "en"},
    };
    std::map<std::string, wxImage> strips;
    // On a song: a new song's title ("unnamed1") is in the language too, and
    // xdotool cannot read a window title in Chinese.
    const fs::path song = root_ / "songs" / "lang.qkn";
    WriteScale(song);
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        const fs::path settings = root_ / "config" / "quintalark" / "Vardune for Quintalark.ini";
        fs::create_directories(settings.parent_path());
        fs::remove(settings);
        if (run.stored)
            std::ofstream(settings) << "[Settings]\nLanguage=" << run.stored << "\n";
        std::vector<std::string> env = env_;
        env.insert(env.end(), {std::string("LANG=") + run.lang, "LC_ALL=", "LC_MESSAGES="});
        Program p;
        ASSERT_TRUE(p.Start({song.string()}, env, log_));
        ASSERT_TRUE(p.WaitWindow("lang.qkn")) << Log();
        p.Sync();
        const wxImage shot = p.Shot(std::string("mends_language_") + run.name);
        ASSERT_TRUE(shot.IsOk());
        strips[run.name] = shot.GetSubImage(wxRect(0, 0, std::min(shot.GetWidth(), 500), 28));
        // The start-up message boxes (if any) in that language too.
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
    }
    EXPECT_FALSE(SameImage(strips["en"], strips["zh_CN"])) << "LANG=zh_CN did not change the menus";
    EXPECT_FALSE(SameImage(strips["en"], strips["zh_TW"])) << "the stored language did not change the menus";
    EXPECT_FALSE(SameImage(strips["zh_CN"], strips["zh_TW"]));
    // The stored "en" wins over LANG=zh_CN (the fonts that the locale picks
    // may draw the same words a little differently: the strips are compared
    // with the Chinese one).
    EXPECT_FALSE(SameImage(strips["zh_CN"], strips["en_stored"])) << "the stored language did not win over the locale";
}

}  // namespace

namespace {

using namespace qk::programtest;

// The print layout's page area: the window without its bars at the top and
// the position display and status bar at the bottom.
wxImage PageArea(const wxImage& image) {
    if (!image.IsOk() || image.GetHeight() < 300)
        return {};
    return image.GetSubImage(wxRect(130, 120, image.GetWidth() - 130, image.GetHeight() - 220));
}

// The track box of the print layout (the view a song opens in without view
// modules): it names the view's melody choice from the start (the first
// melody); its body cycles the choice, its entries select one; the box names
// the choice and the page shows it.
TEST_F(MendsProgramTest, TheTrackBoxSelectsTheMelodyAndNamesIt) {
    const fs::path program = MakeAppFolder();
    const fs::path song = root_ / "songs" / "Scale.qkn";
    WriteScale(song);
    Program p;
    ASSERT_TRUE(p.StartProgram(program.string(), {song.string()}, env_, log_));
    ASSERT_TRUE(p.WaitWindow(song.filename().string())) << Log();
    p.Sync();
    const wxImage start = p.Shot("mends_trackbox_start");
    ASSERT_GT(PagePixels(start), 1000) << "the page is not shown";
    const wxRect text = ColourBox(start, wxRect(start.GetSize()), 255, 64, 0);
    ASSERT_GT(text.GetWidth(), 10) << "no track box on the screen";
    const wxRect strip = wxRect(text.GetLeft() - 4, text.GetTop() - 4, text.GetWidth() + 40, text.GetHeight() + 8)
                             .Intersect(wxRect(start.GetSize()));
    // The arrow: the first dark pixels right of the box's text, on its middle
    // row (the box keeps its width whatever it names).
    const int row = text.GetTop() + text.GetHeight() / 2;
    int arrow = -1;
    for (int x = text.GetRight() + 4; x < std::min(start.GetWidth(), text.GetRight() + 120) && arrow < 0; ++x)
        for (int y = row - 3; y <= row + 3 && arrow < 0; ++y)
            if (start.GetRed(x, y) < 90 && start.GetGreen(x, y) < 90 && start.GetBlue(x, y) < 90)
                arrow = x;
    ASSERT_GT(arrow, 0) << "no arrow beside the track box";
    const auto click = [&](int x, int y) { p.ClickAt(wxPoint(x, y)); };
    // The body: Melody1 -> Melody2 (the page shows the second melody only).
    click(text.GetLeft() + 3, row);
    const wxImage one = p.Shot("mends_trackbox_melody2");
    EXPECT_FALSE(SameImage(PageArea(start), PageArea(one))) << "the page still shows the first melody";
    EXPECT_FALSE(SameImage(start.GetSubImage(strip), one.GetSubImage(strip))) << "the box still names the old choice";
    // Again: both melodies (the page and the box change again).
    click(text.GetLeft() + 3, row);
    const wxImage two = p.Shot("mends_trackbox_both");
    EXPECT_FALSE(SameImage(PageArea(one), PageArea(two))) << "the page shows the same melodies for both choices";
    EXPECT_FALSE(SameImage(PageArea(start), PageArea(two)));
    EXPECT_FALSE(SameImage(one.GetSubImage(strip), two.GetSubImage(strip)));
    // The arrow's menu: "Melody(one)" (above "Melody(two)", the last entry)
    // shows the first melody only again, as at the start, and the box names it.
    // No wait on the program while its menu is open (it runs the menu in a
    // loop of its own): the keys go to the menu once it is drawn.
    const std::vector<std::string> before = p.Windows();
    p.BeforeClick();
    Shell("xdotool mousemove --window " + p.window + " " + std::to_string(arrow + 2) + " " + std::to_string(row) +
          " click 1");
    EXPECT_FALSE(ShownMenu(p, before, "mends_trackbox_menu").empty()) << "the arrow's menu did not show";
    Shell("xdotool key Up Up Return");
    p.Sync();
    const wxImage back = p.Shot("mends_trackbox_melody1");
    EXPECT_TRUE(SameImage(PageArea(start), PageArea(back))) << "Melody(one) did not bring the first melody back";
    EXPECT_TRUE(SameImage(start.GetSubImage(strip), back.GetSubImage(strip)))
        << "the box names the first melody differently at the start and after Melody(one)";
    EXPECT_EQ(Log().find("can't check this item"), std::string::npos) << Log();
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
}

}  // namespace

namespace {

using namespace qk::programtest;

// Setup > StyleData, its file chooser ("..."), Escape: the chooser closes and
// the style-data dialog stays; Escape again closes the dialog; the next click
// on the menu bar opens its menu.
TEST_F(MendsProgramTest, EscapeInTheStyleDataChooserClosesTheChooserOnly) {
    const fs::path song = root_ / "songs" / "Scale.qkn";
    WriteScale(song);
    Program p;
    ASSERT_NO_FATAL_FAILURE(StartOn(p, song));
    const auto visible = [](const std::string& title) {
        return Shell("xdotool search --onlyvisible --name '" + title + "' 2>/dev/null | head -1");
    };
    p.Key("alt+s");
    p.Sync();
    Shell("xdotool key Down Return");
    const std::string dialog = p.WaitFor("xdotool search --onlyvisible --name '^Set Style resource file$' | head -1", 10s);
    ASSERT_FALSE(dialog.empty()) << "the style-data dialog did not open";
    p.Sync();
    // A click on "..." (at the right of the path, as a user opens it): the chooser.
    const std::string geometry = Shell("xdotool getwindowgeometry --shell " + dialog);
    const auto value = [&](const std::string& key) {
        const size_t at = geometry.find(key + "=");
        return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + key.size() + 1);
    };
    const int width = value("WIDTH");
    ASSERT_GT(width, 100) << geometry;
    Shell("xdotool mousemove --window " + dialog + " " + std::to_string(width - 55) + " 55 click 1");
    p.WaitFor("xdotool search --onlyvisible --name '^Open File$' 2>/dev/null | head -1", 20s);
    p.Sync();  // drawn
    ScreenImage().SaveFile(std::string(QK_TEST_OUTPUT) + "/mends_stylechooser_open.png", wxBITMAP_TYPE_PNG);
    const std::string chooser = visible("^Open File$");
    ASSERT_FALSE(chooser.empty()) << "the file chooser did not open";
    // Escape as the keyboard gives it (to whatever has the focus).
    Shell("xdotool key Escape");
    p.Sync();
    ScreenImage().SaveFile(std::string(QK_TEST_OUTPUT) + "/mends_stylechooser_escaped.png", wxBITMAP_TYPE_PNG);
    EXPECT_TRUE(visible("^Open File$").empty()) << "the chooser is still open";
    EXPECT_FALSE(visible("^Set Style resource file$").empty()) << "Escape closed the style-data dialog too";
    // Escape in the dialog closes it (and leaves the style file as it was).
    Shell("xdotool windowfocus --sync " + dialog + " 2>/dev/null; xdotool key Escape");
    p.Sync();
    EXPECT_TRUE(visible("^Set Style resource file$").empty());
    // The next click on the menu bar opens the File menu.
    const wxImage before = p.Shot("mends_stylechooser_closed");
    p.ClickAt(wxPoint(18, 12));
    const wxImage menu = p.Shot("mends_stylechooser_menu");
    const wxRect below(0, 40, 240, 200);
    EXPECT_FALSE(SameImage(before.GetSubImage(below), menu.GetSubImage(below))) << "the click on the menu bar was lost";
    Shell("xdotool key Escape");
    p.Sync();
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
}

}  // namespace
