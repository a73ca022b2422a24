// The main frame in the running program under Xvfb (the application folder as
// the build makes it, every module in place): each view kind a user opens
// shows its own tool bars (the lyrics view's too), the status bar's lock-key
// indicators follow the keyboard, View > Toolbar hides and shows the tool
// bar, and a song file dropped on the window opens. Screenshots go to
// test-output.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/measure.h"
#include "model/midifile.h"

// Last: the X headers define short macro names.
#include "app/tests/display/programharness.h"
#include "app/tests/display/notationscreen.h"
#include "app/tests/display/mainframe_xdnd.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace {

using namespace qk::programtest;

// Scroll Lock made a lock key of the display (a fresh server binds it to no
// modifier, so it would lock nothing): bound to Mod3 it locks and lights its
// indicator as on a desktop keyboard.
bool BindScrollLock() {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    XModifierKeymap* map = XGetModifierMapping(d);
    const KeyCode key = XKeysymToKeycode(d, XK_Scroll_Lock);
    bool ok = false;
    if (map && key) {
        map = XInsertModifiermapEntry(map, key, Mod3MapIndex);
        ok = XSetModifierMapping(d, map) == MappingSuccess;
    }
    if (map)
        XFreeModifiermap(map);
    XSync(d, False);
    XCloseDisplay(d);
    return ok;
}

// The pixels of text (dark) in a box of an image.
int DarkPixels(const wxImage& image, const wxRect& box) {
    int n = 0;
    const wxRect in = box.Intersect(wxRect(image.GetSize()));
    for (int y = in.GetTop(); y <= in.GetBottom(); ++y)
        for (int x = in.GetLeft(); x <= in.GetRight(); ++x)
            n += image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 300;
    return n;
}

// The song the tests open: the scale, 16 measures long.
void WriteSong(const fs::path& file, const std::string& title) {
    WriteScale(file, title, [](CMidiFile& song) { song.GetMeasures()->SetMeasureCount(16); });
}

class MainFrameProgram : public ProgramTest {
protected:
    // Starts the program as built on a song and waits for its window.
    void StartOn(Program& p, const fs::path& song) {
        ASSERT_TRUE(p.Start({song.string()}, env_, log_));
        ASSERT_TRUE(p.WaitWindow(song.filename().string())) << Log();
    }
    // Waits until a shot of the main window satisfies `ok`; that shot (saved
    // as `name`), or the last one taken when the time ran out.
    template <class Ok>
    wxImage ShotWhen(Program& p, const std::string& name, Ok ok, std::chrono::seconds limit = 15s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        wxImage shot = p.Shot(name);
        while (!ok(shot) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(150ms);
            shot = p.Shot(name);
        }
        return shot;
    }
};

// The track box's text colour: a view kind's track bar shows.
constexpr unsigned char kTrackText[3] = {255, 64, 0};

bool ShowsTrackBox(const wxImage& image) {
    return !ColourBox(image, wxRect(0, 0, image.GetWidth(), 140), kTrackText[0], kTrackText[1], kTrackText[2])
                .IsEmpty();
}

}  // namespace

// Each view kind a user opens has its tool bars: the lyrics view (the
// notation module's second view kind) shows the track box as the notes view
// does, going from one to the other and back.
TEST_F(MainFrameProgram, TheLyricsViewHasItsToolbarAndTrackBox) {
    const fs::path song = root_ / "songs" / "Bars.qkn";
    WriteSong(song, "Bars");
    Program p;
    StartOn(p, song);
    const wxRect lyrics = OpenLyricsView(p, "mainframe_lyrics");
    ASSERT_FALSE(lyrics.IsEmpty()) << "the lyrics view does not show";
    const wxImage lyricShot = ShotWhen(p, "mainframe_lyrics_bars", ShowsTrackBox);
    EXPECT_TRUE(ShowsTrackBox(lyricShot)) << "the lyrics view shows no track box";
    const wxRect notes = OpenNotesView(p, "mainframe_notes");
    ASSERT_FALSE(notes.IsEmpty()) << "the notes view does not show";
    EXPECT_TRUE(ShowsTrackBox(ShotWhen(p, "mainframe_notes_bars", ShowsTrackBox)));
    // Back on the lyrics tab: its bars again.
    OpenLyricsView(p, "mainframe_lyrics_again");
    EXPECT_TRUE(ShowsTrackBox(ShotWhen(p, "mainframe_lyrics_again_bars", ShowsTrackBox)))
        << "the lyrics view lost its track box";
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
}

// The status bar's last three fields show CAP, NUM and SCRL while Caps Lock,
// Num Lock and Scroll Lock are on, and nothing once they are off again. The
// keys are turned on the test's own display (every display test has one), so
// they reach no other test.
TEST_F(MainFrameProgram, TheStatusBarShowsTheLockKeys) {
    const fs::path song = root_ / "songs" / "Keys.qkn";
    WriteSong(song, "Keys");
    Program p;
    StartOn(p, song);
    ASSERT_TRUE(BindScrollLock());
    // The fields: three of 50 pixels at the status bar's right end (the bar
    // is the window's bottom strip).
    const wxImage before = p.ShotWhenStill("mainframe_keys_off");
    ASSERT_TRUE(before.IsOk());
    const int w = before.GetWidth(), h = before.GetHeight();
    const wxRect fields(w - 200, h - 24, 200, 24);
    const int quiet = DarkPixels(before, fields);
    auto lit = [&](const wxImage& shot) { return DarkPixels(shot, fields) > quiet + 30; };
    // (Not with --clearmodifiers, which would turn the lock back as it was.)
    auto key = [&](const std::string& keys) { Shell("xdotool windowfocus --sync " + p.window + "; xdotool key " + keys); };
    key("Caps_Lock");
    const wxImage caps = ShotWhen(p, "mainframe_keys_caps", lit);
    EXPECT_TRUE(lit(caps)) << "Caps Lock shows nothing";
    const int capsInk = DarkPixels(caps, fields);
    key("Num_Lock");
    const wxImage num =
        ShotWhen(p, "mainframe_keys_num", [&](const wxImage& s) { return DarkPixels(s, fields) > capsInk + 30; });
    EXPECT_GT(DarkPixels(num, fields), capsInk + 30) << "Num Lock shows nothing";
    const int numInk = DarkPixels(num, fields);
    key("Scroll_Lock");
    const wxImage scroll =
        ShotWhen(p, "mainframe_keys_scroll", [&](const wxImage& s) { return DarkPixels(s, fields) > numInk + 30; });
    EXPECT_GT(DarkPixels(scroll, fields), numInk + 30) << "Scroll Lock shows nothing";
    // Each key off again: the fields empty as before.
    key("Caps_Lock Num_Lock Scroll_Lock");
    const wxImage off = ShotWhen(p, "mainframe_keys_off_again",
                                 [&](const wxImage& s) { return DarkPixels(s, fields) <= quiet + 5; });
    EXPECT_LE(DarkPixels(off, fields), quiet + 5) << "an indicator stayed after its key went off";
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
}

// View > Toolbar (the main menu, while no view is open) hides the program's
// tool bar and shows it again.
TEST_F(MainFrameProgram, ViewToolbarHidesAndShowsTheToolbar) {
    const fs::path song = root_ / "songs" / "Toolbar.qkn";
    WriteSong(song, "Toolbar");
    Program p;
    StartOn(p, song);
    // Every view closed: the main menu.
    p.Key("ctrl+F4");
    const wxImage none = p.ShotWhenStill("mainframe_toolbar_shown");
    ASSERT_TRUE(none.IsOk());
    // The transport buttons' pictures are dark blue.
    const wxRect top(0, 0, none.GetWidth(), 80);
    auto toolbar = [&](const wxImage& shot) { return !ColourBox(shot, top, 30, 60, 120).IsEmpty(); };
    ASSERT_TRUE(toolbar(none)) << "no tool bar to start with";
    ChooseMenu(p, "v", "t");
    const wxImage hidden = ShotWhen(p, "mainframe_toolbar_hidden", [&](const wxImage& s) { return !toolbar(s); });
    EXPECT_FALSE(toolbar(hidden)) << "View > Toolbar did not hide the tool bar";
    ChooseMenu(p, "v", "t");
    const wxImage again = ShotWhen(p, "mainframe_toolbar_again", toolbar);
    EXPECT_TRUE(toolbar(again)) << "View > Toolbar did not show the tool bar again";
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
}

// A song file dragged from a file manager and dropped on the window opens in
// place of the song that is open; a file that is no song is refused with a
// message and the song stays.
TEST_F(MainFrameProgram, ASongFileDroppedOnTheWindowOpens) {
    const fs::path first = root_ / "songs" / "First.qkn";
    const fs::path dropped = root_ / "songs" / "Dropped.qkn";
    const fs::path junk = root_ / "songs" / "Junk.qkn";
    WriteSong(first, "First");
    WriteSong(dropped, "Dropped");
    std::ofstream(junk) << "not a song";
    Program p;
    StartOn(p, first);
    p.ShotWhenStill("mainframe_drop_before");
    const unsigned long window = std::strtoul(p.window.c_str(), nullptr, 10);
    // Over the middle of the window (the view of the song).
    const wxImage shot = p.Shot("mainframe_drop_target");
    const XdndSource::Result junkDrop = XdndSource::Drop(window, shot.GetWidth() / 2, shot.GetHeight() / 2, {junk.string()});
    EXPECT_TRUE(junkDrop.accepted) << junkDrop.error;
    EXPECT_TRUE(junkDrop.handedOver) << junkDrop.error;
    EXPECT_FALSE(p.CloseMessage("mainframe_drop_junk_message").empty()) << "no message for a file that is no song";
    EXPECT_TRUE(p.WaitWindow("First.qkn", 5s)) << "the song went with a bad drop";

    const XdndSource::Result r = XdndSource::Drop(window, shot.GetWidth() / 2, shot.GetHeight() / 2, {dropped.string()});
    EXPECT_TRUE(r.accepted) << r.error;
    EXPECT_TRUE(r.handedOver) << r.error;
    EXPECT_TRUE(r.finished) << r.error;
    EXPECT_TRUE(p.WaitWindow("Dropped.qkn", 20s)) << "the dropped song did not open";
    p.ShotWhenStill("mainframe_drop_after");
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
}
