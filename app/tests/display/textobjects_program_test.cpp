// The print layout's text, title and key objects in the running program (the
// folder as built, the print layout opened from the outlook bar), as their
// text-item server (zindrel) fills them:
// - while the server's colour dialog is open for the key object, the
//   program's window goes on painting (a larger window is drawn whole) and a
//   window says it waits for Zindrel; stopping the wait ends the server and
//   leaves the key as it was, and the key's dialog opens again afterwards;
// - Chinese typed into the title in the server's window stays as typed, in
//   each interface language: on the page, in the saved song, in the object's
//   ".QkObject" export and in the PDF;
// - two programs of one user each fill their objects through their own
//   memory: a title the first program makes while a second one runs shows
//   its text.
#include <sys/stat.h>

#include <map>

#include "app/tests/display/printlayout.h"
#include "app/tests/display/savedobjects.h"
#include "printview/objects/pageobject.h"

namespace {

using namespace qk::programtest;

// The id of a visible window whose name matches (an extended regular
// expression) once one shows, waited for up to `limit`; empty when none came.
std::string WaitForWindow(Program& p, const std::string& name, std::chrono::seconds limit = 30s) {
    return p.WaitFor("xdotool search --onlyvisible --name '" + name + "' 2>/dev/null | head -1", limit);
}

// Waits until no visible window has the name; true when it went.
bool WaitGone(Program& p, const std::string& name, std::chrono::seconds limit = 20s) {
    return p.WaitFor("xdotool search --onlyvisible --name '" + name + "' >/dev/null 2>&1 || echo gone", limit) ==
           "gone";
}

void KeepShot(const std::string& window, const std::string& name) {
    const wxImage image = WindowImage(std::strtoul(window.c_str(), nullptr, 10));
    if (image.IsOk())
        image.SaveFile(std::string(QK_TEST_OUTPUT) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
}

// The box around the dark pixels of an area.
wxRect InkBox(const wxImage& image, const wxRect& area) {
    wxRect box;
    const wxRect in = area.Intersect(wxRect(image.GetSize()));
    for (int y = in.GetTop(); y <= in.GetBottom(); ++y)
        for (int x = in.GetLeft(); x <= in.GetRight(); ++x)
            if (image.GetRed(x, y) < 100 && image.GetGreen(x, y) < 100 && image.GetBlue(x, y) < 100)
                box = box.IsEmpty() ? wxRect(x, y, 1, 1) : box.Union(wxRect(x, y, 1, 1));
    return box;
}

// Where a new song's title and key objects are in a shot: the ink of the
// page's top 40 mm near its middle, and at its left.
struct NewSongObjects {
    wxRect page, title, key;
};
NewSongObjects FindObjects(const wxImage& shot) {
    NewSongObjects o;
    o.page = PageBox(shot);
    if (o.page.IsEmpty())
        return o;
    const int band = static_cast<int>(40 * o.page.GetWidth() / 210.0);
    o.title = InkBox(shot, wxRect(o.page.GetLeft() + o.page.GetWidth() / 3, o.page.GetTop(), o.page.GetWidth() / 3, band));
    o.key = InkBox(shot, wxRect(o.page.GetLeft(), o.page.GetTop(), o.page.GetWidth() / 6, band));
    return o;
}

wxPoint Centre(const wxRect& r) { return r.GetPosition() + wxPoint(r.GetWidth() / 2, r.GetHeight() / 2); }

void DoubleClick(Program& p, wxPoint at) {
    Shell("xdotool mousemove --window " + p.window + " " + std::to_string(at.x) + " " + std::to_string(at.y) +
          " click --repeat 2 --delay 80 1");
}

// Double-clicks an object until its server's window shows (a double click
// that a loaded machine delivers as two clicks is tried again, while the
// program is not waiting for the server already); the window's id.
std::string OpenByDoubleClick(Program& p, wxPoint at, const std::string& window) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (Shell("xdotool search --onlyvisible --name '^Waiting for ' 2>/dev/null | head -1").empty())
            DoubleClick(p, at);
        const std::string shown = WaitForWindow(p, window, 20s);
        if (!shown.empty())
            return shown;
    }
    return {};
}

// Waits until the main window shows the page with both objects; the shot.
wxImage WaitForObjects(Program& p, const std::string& name, NewSongObjects& found) {
    wxImage shot;
    for (int i = 0; i < 60; ++i) {
        shot = p.ShotWhenStill(name);
        if (shot.IsOk()) {
            found = FindObjects(shot);
            if (found.title.GetWidth() > 20 && found.key.GetWidth() > 10)
                return shot;
        }
    }
    return {};
}

// The program's visible windows (menus too), as xdotool lists them.
std::string VisibleWindowsCommand(Program& p) {
    return "xdotool search --all --onlyvisible --pid " + std::to_string(p.pid) + " --class . 2>/dev/null | sort";
}
std::string VisibleWindows(Program& p) { return Shell(VisibleWindowsCommand(p)); }

// A visible window of the program other than its main window (a dialog),
// waited for up to 20 s.
// (By the windows' names as xdotool reads them: its search cannot match a
// title outside ASCII, as the file dialogs have in Chinese.)
std::string OtherWindow(Program& p) {
    return p.WaitFor("for w in $(xdotool search --onlyvisible --pid " + std::to_string(p.pid) + " 2>/dev/null | grep -vx " +
                         p.window + "); do [ -n \"$(xdotool getwindowname $w 2>/dev/null)\" ] && echo $w; done | head -1",
                     20s);
}

class TextObjectsProgram : public ProgramTest {
protected:
    // Typed keys are pressed once: a loaded machine may hold a key long
    // enough for the display to repeat it.
    void SetUp() override {
        ProgramTest::SetUp();
        if (IsSkipped())
            return;
        if (Display* d = XOpenDisplay(nullptr)) {
            XAutoRepeatOff(d);
            XCloseDisplay(d);
        }
    }
    void TearDown() override {
        if (Display* d = XOpenDisplay(nullptr)) {
            XAutoRepeatOn(d);
            XCloseDisplay(d);
        }
        ProgramTest::TearDown();
    }
    // Opens the Item menu (once it shows) and presses the keys in it.
    void ChooseItem(Program& p, const std::string& keys) {
        const std::string before = VisibleWindows(p);
        p.Key("alt+i");
        ASSERT_FALSE(
            p.WaitFor("test \"$(" + VisibleWindowsCommand(p) + ")\" != '" + before + "' && echo open", 20s).empty())
            << "the Item menu did not open";
        Shell("xdotool key --clearmodifiers " + keys);
    }
    // The interface language the program and its servers start in.
    void StoreLanguage(const char* language) {
        const fs::path settings = root_ / "config" / "quintalark" / "Vardune for Quintalark.ini";
        fs::create_directories(settings.parent_path());
        std::ofstream(settings) << "[Settings]\nLanguage=" << language << "\n";
    }
};

TEST_F(TextObjectsProgram, WhileTheServersDialogIsOpenTheWindowPaintsSaysItWaitsAndTheWaitCanBeStopped) {
    const fs::path saved = root_ / "songs" / "waited.qkn";
    Program p;
    ASSERT_TRUE(StartInPrintLayout(p, {}, env_, log_, "textobj_wait_layout").IsOk()) << Log();
    Shell("xdotool windowsize " + p.window + " 900 700");
    NewSongObjects objects;
    ASSERT_TRUE(WaitForObjects(p, "textobj_wait_start", objects).IsOk()) << "no title and key on the page\n" << Log();

    // The key object's dialog: the server's colour dialog, and the
    // program's window saying it waits.
    const std::string colours = OpenByDoubleClick(p, Centre(objects.key), "^Zindrel - Key Colour$");
    ASSERT_FALSE(colours.empty()) << "the server's colour dialog did not open\n" << Log();
    // The program's window, made larger meanwhile, is drawn whole: the new
    // part shows the window's own colours, not the screen behind it.
    Shell("xdotool windowsize " + p.window + " 1200 950");
    wxImage grown;
    int unpainted = -1;
    for (int i = 0; i < 50 && unpainted != 0; ++i) {
        grown = p.Shot("textobj_wait_grown");
        if (!grown.IsOk() || grown.GetWidth() < 1200)
            continue;
        unpainted = 0;
        for (int y = 0; y < grown.GetHeight(); ++y)
            for (int x = 900; x < grown.GetWidth(); ++x)
                unpainted += grown.GetRed(x, y) == 0 && grown.GetGreen(x, y) == 0 && grown.GetBlue(x, y) == 0;
        unpainted = unpainted > (grown.GetWidth() - 900) * grown.GetHeight() / 20 ? unpainted : 0;
    }
    EXPECT_EQ(unpainted, 0) << "the window was not drawn while the dialog was open";
    const std::string waiting = WaitForWindow(p, "^Waiting for Zindrel$");
    ASSERT_FALSE(waiting.empty()) << "the program does not say that it waits\n" << Log();
    const wxImage screen = ScreenImage();
    if (screen.IsOk())
        screen.SaveFile(std::string(QK_TEST_OUTPUT) + "/textobj_wait_screen.png", wxBITMAP_TYPE_PNG);
    // Stop waiting: the server goes with its dialog, and the program says so.
    Shell("xdotool windowfocus --sync " + waiting + "; xdotool key --clearmodifiers alt+s");
    EXPECT_TRUE(WaitGone(p, "^Zindrel - Key Colour$")) << "the server's dialog stayed";
    EXPECT_FALSE(p.CloseMessage("textobj_wait_stopped").empty()) << "no message after the wait was stopped";
    EXPECT_TRUE(WaitGone(p, "^Waiting for Zindrel$"));
    // The key's dialog opens again (a new server); cancelled there, the key
    // keeps its colour. (The page is where the larger window shows it.)
    ASSERT_TRUE(WaitForObjects(p, "textobj_wait_after", objects).IsOk()) << Log();
    const std::string again = OpenByDoubleClick(p, Centre(objects.key), "^Zindrel - Key Colour$");
    ASSERT_FALSE(again.empty()) << "the key's dialog did not open again\n" << Log();
    Shell("xdotool windowfocus --sync " + again + "; xdotool key --clearmodifiers Escape");
    EXPECT_TRUE(WaitGone(p, "^Zindrel - Key Colour$"));
    EXPECT_TRUE(WaitGone(p, "^Waiting for Zindrel$"));
    SaveAs(p, saved);
    ASSERT_TRUE(fs::exists(saved)) << Log();
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
    const auto savedObjects = SavedObjects(saved);
    const qk::CQkCntrItem* key = WithRole(savedObjects, qk::kRoleKey);
    ASSERT_NE(key, nullptr);
    qk::CZindrelDoc keyDoc;
    keyDoc.Load(key->item.storage);
    EXPECT_EQ(keyDoc.Record().kind, qk::kKeyKind);
    EXPECT_EQ(keyDoc.Record().colour, 0u);
    EXPECT_FALSE(key->item.presentation.IsEmpty());
}

TEST_F(TextObjectsProgram, ChineseTypedIntoTheTitleStaysAsTypedInEveryInterfaceLanguage) {
    const std::string typed = "\u665A\u98CE Evening";
    for (const char* language : {"en", "zh_CN", "zh_TW"}) {
        SCOPED_TRACE(language);
        StoreLanguage(language);
        const fs::path start = root_ / "songs" / (std::string("Scale-") + language + ".qkn");
        const fs::path song = root_ / "songs" / (std::string("title-") + language + ".qkn");
        const fs::path pdf = root_ / "songs" / (std::string("title-") + language + ".pdf");
        const fs::path object = root_ / "songs" / (std::string("title-") + language + ".QkObject");
        WriteScale(start);
        Program p;
        ASSERT_TRUE(StartInPrintLayout(p, start, env_, log_, std::string("textobj_title_layout_") + language).IsOk())
            << Log();
        // The song's title and key from the Item menu, one after the other.
        ChooseItem(p, "l");
        ASSERT_FALSE(PollUntil([&] { return FindObjects(p.Shot("textobj_title_added")).title; },
                               [](const wxRect& r) { return !r.IsEmpty(); })
                         .IsEmpty())
            << "no title was added\n" << Log();
        ChooseItem(p, "k");
        NewSongObjects objects;
        ASSERT_TRUE(WaitForObjects(p, std::string("textobj_title_") + language, objects).IsOk()) << Log();
        // The title's window: the text typed anew, OK.
        const std::string editor = OpenByDoubleClick(p, Centre(objects.title), "^Zindrel$");
        ASSERT_FALSE(editor.empty()) << "the server's window did not open\n" << Log();
        // The Chinese characters as a user without an input method enters
        // them: Ctrl+Shift+U, the code point, a blank.
        Shell("xdotool windowactivate --sync " + editor + " 2>/dev/null; xdotool windowfocus --sync " + editor +
              "; xdotool key --clearmodifiers ctrl+a BackSpace");
        for (const char* code : {"665a", "98ce"})
            Shell(std::string("xdotool key --clearmodifiers ctrl+shift+u; xdotool type --delay 30 ") + code +
                  "; xdotool key space");
        Shell("xdotool type --delay 30 ' Evening'");
        KeepShot(editor, std::string("textobj_title_editor_") + language);
        Shell("xdotool key --clearmodifiers alt+o");
        ASSERT_TRUE(WaitGone(p, "^Zindrel$")) << Log();
        ASSERT_TRUE(WaitGone(p, "^Waiting for Zindrel$")) << Log();
        p.ShotWhenStill(std::string("textobj_title_page_") + language);
        // The title (selected by the double click) exported as an object:
        // the Item menu's last command.
        ChooseItem(p, "Up Return");
        const std::string files = OtherWindow(p);
        ASSERT_FALSE(files.empty()) << "no file dialog for the export\n" << Log();
        KeepShot(files, std::string("textobj_title_export_") + language);
        Shell("xdotool windowfocus --sync " + files + "; xdotool key --clearmodifiers ctrl+a; xdotool type --delay 20 '" +
              object.string() + "'; xdotool key Return");
        p.WaitFor("test -s '" + object.string() + "' && echo written", 20s);
        ExportPdf(p, pdf);
        SaveAs(p, song);
        ASSERT_TRUE(fs::exists(song)) << Log();
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();

        const auto saved = SavedObjects(song);
        const qk::CQkCntrItem* title = WithRole(saved, qk::kRoleTitle);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(ObjectText(*title), typed);
        ASSERT_TRUE(fs::exists(object)) << "no object was exported";
        const std::unique_ptr<qk::CQkCntrItem> exported = qk::LoadQkObjectFile(object);
        ASSERT_TRUE(exported);
        EXPECT_EQ(ObjectText(*exported), typed);
        ASSERT_TRUE(fs::exists(pdf)) << "no PDF was written";
        const std::string text = Shell("pdftotext -l 1 '" + pdf.string() + "' - 2>&1");
        EXPECT_NE(text.find("\u665A\u98CE"), std::string::npos) << text;
        EXPECT_EQ(text.find("??"), std::string::npos) << text;
    }
}

// The main window of one program (by its process): its largest top-level
// window named as the main window is, once the splash has gone.
std::string WindowOf(Program& p) {
    const std::string ids = p.WaitFor("xdotool search --all --onlyvisible --pid " + std::to_string(p.pid) +
                                          " --name '^Quintalark - ' 2>/dev/null",
                                      60s);
    // Not while the splash shows (it shows before the main window and takes
    // the first key or press).
    p.WaitFor("xdotool search --all --onlyvisible --pid " + std::to_string(p.pid) +
                  " --name '^Quintalark splash$' >/dev/null 2>&1 || echo gone",
              60s);
    std::string found;
    Display* d = XOpenDisplay(nullptr);
    std::istringstream lines(ids);
    long largest = 0;
    for (std::string id; d && std::getline(lines, id);) {
        const Window w = std::strtoul(id.c_str(), nullptr, 10);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XWindowAttributes a;
        if (XQueryTree(d, w, &root, &parent, &children, &count) && parent == root && XGetWindowAttributes(d, w, &a) &&
            long(a.width) * a.height > largest) {
            largest = long(a.width) * a.height;
            found = id;
        }
        if (children)
            XFree(children);
    }
    if (d)
        XCloseDisplay(d);
    return found;
}

TEST_F(TextObjectsProgram, TwoProgramsOfOneUserEachKeepTheirObjects) {
    const fs::path firstSong = root_ / "songs" / "first.qkn";
    const fs::path secondSong = root_ / "songs" / "second.qkn";
    // One user: the same home and settings; two programs, each with a
    // private folder of its own for its hand-over.
    fs::create_directories(root_ / "runtime2");
    ::chmod((root_ / "runtime2").c_str(), 0700);
    std::vector<std::string> secondEnv = env_;
    for (std::string& e : secondEnv)
        if (e.rfind("XDG_RUNTIME_DIR=", 0) == 0)
            e = "XDG_RUNTIME_DIR=" + (root_ / "runtime2").string();
    Program first, second;
    ASSERT_TRUE(first.Start({}, env_, log_));
    first.window = WindowOf(first);
    ASSERT_FALSE(first.window.empty()) << Log();
    ASSERT_TRUE(OpenPrintLayout(first, "textobj_two_first_layout").IsOk()) << Log();
    NewSongObjects objects;
    ASSERT_TRUE(WaitForObjects(first, "textobj_two_first", objects).IsOk()) << Log();
    ASSERT_TRUE(second.Start({}, secondEnv, log_));
    second.window = WindowOf(second);
    ASSERT_FALSE(second.window.empty()) << "the second program did not start on its own\n" << Log();
    ASSERT_TRUE(OpenPrintLayout(second, "textobj_two_second_layout").IsOk()) << Log();
    ASSERT_TRUE(WaitForObjects(second, "textobj_two_second", objects).IsOk()) << Log();
    // The first program's title is cut and made anew from the Item menu: it
    // is filled while the second program runs. (Its window in front: both
    // fill the screen.)
    Shell("xdotool windowraise " + first.window);
    ASSERT_TRUE(WaitForObjects(first, "textobj_two_first_again", objects).IsOk()) << Log();
    first.ClickAt(Centre(objects.title));
    first.Key("ctrl+x");
    wxImage cut;
    for (int i = 0; i < 30; ++i) {
        cut = first.ShotWhenStill("textobj_two_first_cut");
        if (cut.IsOk() && FindObjects(cut).title.IsEmpty())
            break;
    }
    ASSERT_TRUE(cut.IsOk() && FindObjects(cut).title.IsEmpty()) << "the title was not cut";
    ChooseItem(first, "l");
    ASSERT_TRUE(WaitForObjects(first, "textobj_two_first_new", objects).IsOk()) << Log();
    SaveAs(first, firstSong);
    Shell("xdotool windowraise " + second.window);
    SaveAs(second, secondSong);
    ASSERT_TRUE(fs::exists(firstSong) && fs::exists(secondSong)) << Log();
    first.Key("ctrl+q");
    second.Key("ctrl+q");
    EXPECT_EQ(first.WaitExit(), 0) << Log();
    EXPECT_EQ(second.WaitExit(), 0) << Log();
    for (const fs::path& song : {firstSong, secondSong}) {
        SCOPED_TRACE(song.filename().string());
        const auto saved = SavedObjects(song);
        const qk::CQkCntrItem* title = WithRole(saved, qk::kRoleTitle);
        const qk::CQkCntrItem* key = WithRole(saved, qk::kRoleKey);
        ASSERT_TRUE(title && key);
        EXPECT_EQ(ObjectText(*title), "UnTitle");
        qk::CZindrelDoc keyDoc;
        keyDoc.Load(key->item.storage);
        EXPECT_EQ(keyDoc.Record().kind, qk::kKeyKind);
        EXPECT_EQ(keyDoc.Record().beats, 4);
    }
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
}

}  // namespace
