// The HTML view in the running program: F1 shows the help in it, a link of the
// help leads to the song library, a song link there opens the song in the
// program, the library's search link runs the song search and its hit opens;
// without a web engine the module offers nothing and F1 says that the help
// can't be shown.
#include "app/tests/display/programharness.h"
#include "app/tests/display/textreportreader.h"
#include "htmlview/core/browserlogic.h"

namespace qk::programtest {
namespace {

// Colours of the pages' style sheet (Help/style.css): the heading's rule, the
// library link of the help's contents, the song links and the search link.
constexpr unsigned char kRule[] = {0x99, 0xAA, 0xBB};
constexpr unsigned char kLibraryLink[] = {0x2A, 0x7A, 0x2A};
constexpr unsigned char kSongLink[] = {0x1A, 0x4F, 0x9C};
constexpr unsigned char kSearchLink[] = {0x8A, 0x2A, 0x12};

int CountColour(const wxImage& image, const unsigned char* c) {
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            n += image.GetRed(x, y) == c[0] && image.GetGreen(x, y) == c[1] && image.GetBlue(x, y) == c[2];
    return n;
}

// Pixels of dark text in a rectangle.
int DarkPixels(const wxImage& image, const wxRect& r) {
    int n = 0;
    const wxRect in = r.Intersect(wxRect(image.GetSize()));
    for (int y = in.GetTop(); y <= in.GetBottom(); ++y)
        for (int x = in.GetLeft(); x <= in.GetRight(); ++x)
            n += image.GetRed(x, y) < 80 && image.GetGreen(x, y) < 80 && image.GetBlue(x, y) < 80;
    return n;
}

// The first line of text drawn in a colour: the box of its pixels within 14
// rows of the topmost one.
wxRect FirstLineOf(const wxImage& image, const unsigned char* c) {
    const wxRect all = ColourBox(image, wxRect(image.GetSize()), c[0], c[1], c[2]);
    if (all.IsEmpty())
        return {};
    return ColourBox(image, wxRect(0, all.GetTop(), image.GetWidth(), 14), c[0], c[1], c[2]);
}

class HtmlViewProgram : public ProgramTest {
protected:
    // The program's folder with the help and the library copied in (a link
    // would lead outside it, and the program opens nothing outside), and the
    // HTML module when asked.
    fs::path MakeHtmlAppFolder(bool withModule) {
        const fs::path program = MakeAppFolder();
        const fs::path app = program.parent_path();
        const fs::path built = fs::path(QK_PROGRAM).parent_path();
        fs::remove(app / "Help");
        fs::copy(built / "Help", app / "Help", fs::copy_options::recursive);
        fs::copy(built / "Introduce", app / "Introduce", fs::copy_options::recursive);
        if (withModule)
            for (const char* file : {"Pelloway.dle", "PellowayWeb.so"})
                fs::copy_file(built / "System" / file, app / "System" / file);
        return program;
    }
    // Starts the program (from MakeHtmlAppFolder) on a song of its own and
    // waits for its window.
    void StartOnASong(Program& p, const fs::path& program) {
        const fs::path song = root_ / "songs" / "scale.qkn";
        WriteScale(song);
        ASSERT_TRUE(p.StartProgram(program.string(), {song.string()}, env_, log_));
        ASSERT_TRUE(p.WaitWindow("scale.qkn")) << Log();
        p.Sync();
    }
    // Waits until a shot of the main window passes `done` (60 s at most: the
    // web engine's own process draws the page, slowly on a busy machine); the
    // last shot.
    template <class Done>
    wxImage WaitForShot(Program& p, const std::string& shot, Done done) {
        wxImage image;
        ShotWhen(p, shot, [&](const wxImage& i) {
            image = i;
            return done(i);
        }, 60s);
        return image;
    }
    // Until the main window shows `count` pixels of a colour at least.
    wxImage WaitForColour(Program& p, const unsigned char* c, int count, const std::string& shot) {
        return WaitForShot(p, shot, [&](const wxImage& image) { return CountColour(image, c) >= count; });
    }
    void Click(Program& p, const wxRect& r) {
        const wxPoint c = r.GetPosition() + wxPoint(r.GetWidth() / 2, r.GetHeight() / 2);
        Shell("xdotool mousemove --window " + p.window + " " + std::to_string(c.x) + " " + std::to_string(c.y) +
              " click 1");
    }
    // Whether the running program maps a file whose name holds `name`.
    static bool Maps(const Program& p, const std::string& name) {
        std::ifstream maps("/proc/" + std::to_string(p.pid) + "/maps");
        std::string line;
        while (std::getline(maps, line))
            if (line.find(name) != std::string::npos)
                return true;
        return false;
    }
    void ExpectCleanLog() {
        EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
        EXPECT_EQ(Log().find("runtime error"), std::string::npos) << Log();
    }
};

TEST_F(HtmlViewProgram, HelpLibrarySongLinkAndSearch) {
    const fs::path program = MakeHtmlAppFolder(true);
    Program p;
    StartOnASong(p, program);
    // Started with the module: no web engine until a page is shown.
    EXPECT_FALSE(Maps(p, "libwebkit2gtk"));

    // F1: the help's contents in the HTML view.
    p.Key("F1");
    const wxImage help = WaitForColour(p, kRule, 200, "htmlview_help");
    ASSERT_GE(CountColour(help, kRule), 200) << "the help page is not shown\n" << Log();
    EXPECT_TRUE(Maps(p, "libwebkit2gtk"));
    const wxRect library = FirstLineOf(help, kLibraryLink);
    ASSERT_FALSE(library.IsEmpty()) << "no library link on the help page";

    // The help's link to the song library.
    Click(p, library);
    const wxImage page = WaitForColour(p, kSongLink, 100, "htmlview_library");
    const wxRect firstSong = FirstLineOf(page, kSongLink);
    ASSERT_FALSE(firstSong.IsEmpty()) << "the library page is not shown\n" << Log();

    // A song link opens the song in the program.
    Click(p, firstSong);
    ASSERT_TRUE(p.WaitWindow("Evening Star.qkn", 30s)) << Log();
    p.Sync();
    const wxImage opened = p.Shot("htmlview_song_opened");
    // The browser stays open beside the song: a second tab in the notebook's strip.
    EXPECT_GT(DarkPixels(opened, wxRect(215, 96, 90, 24)), 20) << "the help's tab was closed";

    // Back to the library (F1 shows the browser again), then its search link.
    p.Key("F1");
    const wxImage helpAgain = WaitForColour(p, kLibraryLink, 20, "htmlview_help_again");
    Click(p, FirstLineOf(helpAgain, kLibraryLink));
    const wxImage libraryAgain = WaitForColour(p, kSearchLink, 50, "htmlview_library_again");
    const wxRect search = FirstLineOf(libraryAgain, kSearchLink);
    ASSERT_FALSE(search.IsEmpty()) << "no search link";
    Click(p, search);
    const std::string dialog =
        p.WaitFor("xdotool search --onlyvisible --name '^Search\\.\\.\\.$' 2>/dev/null | head -1", 30s);
    ASSERT_FALSE(dialog.empty()) << "the song search did not open\n" << Log();
    Shell("xdotool windowfocus --sync " + dialog + " 2>/dev/null; xdotool type --delay 30 'moon'");
    Shell("xdotool key Return");  // the search button is the default
    // The search has started (its progress window) and ended: the songs found
    // are listed, the first chosen.
    p.Sync();
    EXPECT_EQ(p.WaitFor("xdotool search --onlyvisible --name '^Searching \\.\\.\\.$' >/dev/null 2>&1 || echo done", 30s),
              "done")
        << "the search did not end";
    p.Sync();
    const wxImage found = WindowImage(std::strtoul(dialog.c_str(), nullptr, 10));
    if (found.IsOk())
        found.SaveFile(std::string(QK_TEST_OUTPUT) + "/htmlview_search.png", wxBITMAP_TYPE_PNG);
    Shell("xdotool key Return");  // the first song found is chosen: it opens
    ASSERT_TRUE(p.WaitWindow("Moonlight River.qkn", 30s)) << Log();
    p.Sync();
    p.Shot("htmlview_search_opened");
    ExpectCleanLog();
}

// The toolbar's Back and Forward follow the history as pages load, without
// the mouse moving over them.
TEST_F(HtmlViewProgram, BackAndForwardFollowTheHistory) {
    const fs::path program = MakeHtmlAppFolder(true);
    const std::string report = (root_ / "report.txt").string();
    env_.push_back("QK_TEXT_REPORT=" + report);
    Program p;
    StartOnASong(p, program);
    p.Key("F1");
    const wxImage help = WaitForColour(p, kRule, 200, "htmlview_history_help");
    ASSERT_GE(CountColour(help, kRule), 200) << Log();
    // Back and Forward: (enabled, enabled) as the toolbar shows them.
    const auto state = [](const TextReport& r) {
        const auto back = r.Find("tool", "Back"), forward = r.Find("tool", "Forward");
        return std::pair{back && back->enabled, forward && forward->enabled};
    };
    const auto waitState = [&](std::pair<bool, bool> want) {
        return state(WaitReport(report, [&](const TextReport& r) { return state(r) == want; }, 10s));
    };
    const auto clickTool = [&](const std::string& tool) {
        const std::optional<ShownText> t = ReadTextReport(report).Find("tool", tool);
        ASSERT_TRUE(t) << "no " << tool << " on the toolbar";
        const wxPoint c = t->rect.GetPosition() + wxPoint(t->rect.GetWidth() / 2, t->rect.GetHeight() / 2);
        Shell("xdotool mousemove " + std::to_string(c.x) + " " + std::to_string(c.y) + " click 1");
    };
    EXPECT_EQ(waitState({false, false}), std::pair(false, false)) << "a first page has no history";

    // A link: Back is offered at once.
    Click(p, FirstLineOf(help, kLibraryLink));
    ASSERT_GE(CountColour(WaitForColour(p, kSongLink, 100, "htmlview_history_library"), kSongLink), 100) << Log();
    EXPECT_EQ(waitState({true, false}), std::pair(true, false)) << "after a link";

    // Back: the help again, and Forward is offered.
    clickTool("Back");
    const wxImage back = WaitForShot(p, "htmlview_history_back",
                                     [](const wxImage& i) { return CountColour(i, kSongLink) == 0; });
    EXPECT_EQ(CountColour(back, kSongLink), 0) << "Back did not go back";
    EXPECT_EQ(waitState({false, true}), std::pair(false, true)) << "after Back";

    // Forward: the library again.
    clickTool("Forward");
    EXPECT_GE(CountColour(WaitForColour(p, kSongLink, 100, "htmlview_history_forward"), kSongLink), 100);
    EXPECT_EQ(waitState({true, false}), std::pair(true, false)) << "after Forward";
    ExpectCleanLog();
}

TEST_F(HtmlViewProgram, FavoritesAndTypedAddresses) {
    const fs::path program = MakeHtmlAppFolder(true);
    const fs::path app = program.parent_path();
    // Favourites: ".url" files in the settings folder's Favorites.
    const fs::path favorites = root_ / "config" / "quintalark" / "Favorites";
    fs::create_directories(favorites / "Pages");
    std::ofstream(favorites / "Library.url") << "[InternetShortcut]\r\nURL=" << html::FileUrl(app / "Introduce/index.htm")
                                              << "\r\n";
    std::ofstream(favorites / "Pages" / "Playing.url") << "[InternetShortcut]\nURL=file:///nowhere.htm\n";
    // Links back to the folder itself and to the one above: the menu's walk
    // enters each folder once, and the help opens as quickly as without them.
    for (const char* link : {"again", "loop", "self"})
        fs::create_directory_symlink(".", favorites / link);
    fs::create_directory_symlink("..", favorites / "Pages" / "up");
    Program p;
    StartOnASong(p, program);
    p.Key("F1");
    const wxImage help = WaitForColour(p, kRule, 200, "htmlview_fav_help");
    ASSERT_GE(CountColour(help, kRule), 200) << Log();
    EXPECT_EQ(CountColour(help, kSongLink), 0);

    // The Favorites menu: its first favourite opens the library.
    p.Key("alt+a");
    p.Sync();
    const std::string menu = Shell("xdotool search --onlyvisible --class 'quintalark' 2>/dev/null | tail -1");
    if (!menu.empty()) {
        const wxImage shot = WindowImage(std::strtoul(menu.c_str(), nullptr, 10));
        if (shot.IsOk())
            shot.SaveFile(std::string(QK_TEST_OUTPUT) + "/htmlview_favorites_menu.png", wxBITMAP_TYPE_PNG);
    }
    Shell("xdotool key Return");
    const wxImage library = WaitForColour(p, kSongLink, 100, "htmlview_favorite_opened");
    EXPECT_GE(CountColour(library, kSongLink), 100) << "the favourite did not open";

    // A typed address: the page opens and the address is kept for the next start.
    const wxRect box = ColourBox(library, wxRect(250, 45, 450, 50), 255, 255, 255);
    ASSERT_GT(box.GetWidth(), 100) << "no address box";
    Click(p, box);
    const std::string typed = (app / "Help" / "playing.htm").string();
    Shell("xdotool key --clearmodifiers ctrl+a; xdotool type --delay 15 '" + typed + "'; xdotool key Return");
    const wxImage playing = WaitForShot(p, "htmlview_typed", [](const wxImage& image) {
        return CountColour(image, kSongLink) == 0 && CountColour(image, kRule) >= 200;
    });
    EXPECT_EQ(CountColour(playing, kSongLink), 0) << "the typed page did not open";
    // A song on another machine is refused with a message; the song on screen stays.
    Click(p, box);
    Shell("xdotool key --clearmodifiers ctrl+a; xdotool type --delay 15 'https://example.org/Song.QKN'; "
          "xdotool key Return");
    EXPECT_FALSE(p.CloseMessage("htmlview_refused").empty()) << "no message for a remote song\n" << Log();
    p.Sync();
    EXPECT_FALSE(Shell("xdotool search --name 'Quintalark - scale.qkn' 2>/dev/null").empty());
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(60s), 0) << Log();
    std::ifstream ini(root_ / "config" / "quintalark" / "Vardune for Quintalark.ini");
    std::stringstream text;
    text << ini.rdbuf();
    EXPECT_NE(text.str().find("[TypedURLs]"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("url1=" + typed), std::string::npos) << text.str();
    ExpectCleanLog();
}

TEST_F(HtmlViewProgram, AMissingWebEngineIsSaidAndNoViewOpens) {
    const fs::path program = MakeHtmlAppFolder(true);
    fs::remove(program.parent_path() / "System" / "PellowayWeb.so");
    // No browser for the desktop to start either.
    fs::create_directories(root_ / "empty");
    env_.push_back("PATH=" + (root_ / "empty").string());
    env_.push_back("XDG_DATA_DIRS=" + (root_ / "empty").string());
    env_.push_back("BROWSER=");
    Program p;
    StartOnASong(p, program);
    EXPECT_EQ(Log().find("Pelloway"), std::string::npos) << "the module loads without its engine\n" << Log();
    p.Key("F1");
    // The module says its engine is missing, then the program that nothing shows the help.
    EXPECT_FALSE(p.CloseMessage("htmlview_no_engine").empty()) << "no message\n" << Log();
    EXPECT_FALSE(p.CloseMessage("htmlview_no_engine_no_help").empty()) << "no second message\n" << Log();
    // Closed, and whatever it would have led to has shown.
    p.Sync();
    EXPECT_TRUE(Shell("xdotool search --onlyvisible --name '^Quintalark$' 2>/dev/null").empty());
    // No browser view, and the program goes on with its song.
    EXPECT_TRUE(Shell("xdotool search --name 'Quintalark - .*\\.htm' 2>/dev/null").empty());
    EXPECT_FALSE(Shell("xdotool search --name 'Quintalark - scale.qkn' 2>/dev/null").empty());
    EXPECT_FALSE(Maps(p, "libwebkit2gtk"));
    p.Shot("htmlview_no_engine_after");
    ExpectCleanLog();
}

TEST_F(HtmlViewProgram, WithoutAWebEngineTheHelpSaysSo) {
    const fs::path program = MakeHtmlAppFolder(true);
    // No web engine for the module, and no browser for the desktop to start.
    fs::create_directories(root_ / "empty");
    env_.push_back("QK_WEBVIEW_BACKEND=none");
    env_.push_back("PATH=" + (root_ / "empty").string());
    env_.push_back("XDG_DATA_DIRS=" + (root_ / "empty").string());
    env_.push_back("BROWSER=");
    Program p;
    StartOnASong(p, program);
    // The module was bound (not refused) and offers no view.
    EXPECT_EQ(Log().find("Pelloway"), std::string::npos) << Log();
    p.Key("F1");
    wxImage message;
    EXPECT_FALSE(p.CloseMessage("htmlview_no_help", &message).empty()) << "no message\n" << Log();
    // One message only (a failed launch is not reported twice): none shows
    // once the program has handled the close.
    p.Sync();
    EXPECT_TRUE(Shell("xdotool search --onlyvisible --name '^Quintalark$' 2>/dev/null").empty());
    // The program goes on with its song.
    EXPECT_FALSE(Shell("xdotool search --name 'Quintalark - scale.qkn' 2>/dev/null").empty());
    p.Shot("htmlview_no_help_after");
    ExpectCleanLog();
}

}  // namespace
}  // namespace qk::programtest
