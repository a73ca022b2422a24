// The harness of the program tests: the real program started with posix_spawn
// under Xvfb, driven with xdotool, its main window read back from the X server
// and kept as screenshots in test-output; songs written and read back through
// the model; a test fixture with a private home, configuration and sound that
// goes nowhere. Included by each program test file.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>

#include "app/core/singleinstance.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"

// Last: the X headers define short macro names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace qk::programtest {

inline bool HasDisplay() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }

inline std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// The screen's pixels over a window, read back from the X server.
inline wxImage WindowImage(unsigned long id) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return {};
    // A window that went away meanwhile is no shot, not the end of the test
    // process (Xlib's default handler exits).
    XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    wxImage image;
    XWindowAttributes a;
    XWindowAttributes screen;
    Window child;
    int x = 0, y = 0;
    if (id && XGetWindowAttributes(d, id, &a) && XGetWindowAttributes(d, DefaultRootWindow(d), &screen) &&
        XTranslateCoordinates(d, id, DefaultRootWindow(d), 0, 0, &x, &y, &child)) {
        // What of the window is on the screen (reading outside it is refused).
        const int left = std::max(x, 0), top = std::max(y, 0);
        a.width = std::min(x + a.width, screen.width) - left;
        a.height = std::min(y + a.height, screen.height) - top;
        x = left;
        y = top;
        XImage* img = a.width > 0 && a.height > 0
                          ? XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(a.width),
                                      static_cast<unsigned>(a.height), AllPlanes, ZPixmap)
                          : nullptr;
        if (img) {
            image.Create(a.width, a.height);
            for (int row = 0; row < a.height; ++row)
                for (int col = 0; col < a.width; ++col) {
                    const unsigned long p = XGetPixel(img, col, row);
                    image.SetRGB(col, row, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
                }
            XDestroyImage(img);
        }
    }
    XSync(d, False);
    XSetErrorHandler(before);
    XCloseDisplay(d);
    return image;
}

// The whole screen, read back from the X server (floating panels and dialogs
// with it).
inline wxImage ScreenImage() {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return {};
    const unsigned long root = DefaultRootWindow(d);
    XCloseDisplay(d);
    return WindowImage(root);
}

struct Program {
    pid_t pid = -1;
    std::string window;  // X window id (decimal) of the main frame
    fs::path runtime;    // the program's XDG_RUNTIME_DIR (where it listens)
    std::chrono::steady_clock::time_point lastClick;

    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& log) {
        return StartProgram(QK_PROGRAM, args, env, log);
    }
    // Polls a shell command until it prints something; its output.
    std::string WaitFor(const std::string& command, std::chrono::seconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            const std::string out = Shell(command);
            if (!out.empty())
                return out;
            std::this_thread::sleep_for(200ms);
        }
        return {};
    }
    bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, const fs::path& log) {
        std::vector<std::string> argvs = {program};
        argvs.insert(argvs.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argvs)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envs;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string key = entry.substr(0, entry.find('=') + 1);
            bool overridden = false;
            for (const auto& o : env)
                overridden = overridden || o.rfind(key, 0) == 0;
            if (!overridden)
                envs.push_back(entry);
        }
        envs.insert(envs.end(), env.begin(), env.end());
        for (const std::string& e : envs)
            if (e.rfind("XDG_RUNTIME_DIR=", 0) == 0)
                runtime = e.substr(e.find('=') + 1);
        std::vector<char*> envp;
        for (auto& e : envs)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        return rc == 0;
    }
    // The program's shown windows (X window ids), found by its process.
    std::vector<std::string> Windows() const {
        std::vector<std::string> out;
        std::istringstream in(Shell("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
        for (std::string w; in >> w;)
            out.push_back(w);
        return out;
    }
    // Waits for the main window whose title holds `title`.
    bool WaitWindow(const std::string& title, std::chrono::seconds limit = 60s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            window = Shell("xdotool search --name 'Quintalark - " + title + "' 2>/dev/null | head -1");
            // xdotool's search cannot match a title outside ASCII (a new
            // song's Chinese name): the program's own windows by their names.
            for (const std::string& w : window.empty() ? Windows() : std::vector<std::string>())
                if (Shell("xdotool getwindowname " + w + " 2>/dev/null").find("Quintalark - " + title) != std::string::npos)
                    window = w;
            if (!window.empty()) {
                // The splash swallows the first key or press: wait until it has gone.
                while (std::chrono::steady_clock::now() < until &&
                       !Shell("xdotool search --onlyvisible --name '^Quintalark splash$' 2>/dev/null").empty())
                    std::this_thread::sleep_for(100ms);
                return true;
            }
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return false;
            }
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }
    // Waits until the program has handled what it was sent (keys, clicks)
    // and stands idle; false when it did not answer within `limit` (it is
    // busy, or gone).
    bool Sync(std::chrono::milliseconds limit = 20s) const {
        return !runtime.empty() && qk::app::SendSync(runtime / "quintalark", static_cast<int>(limit.count()));
    }
    // Two clicks closer than the toolkit's double-click time (400 ms) are one
    // double click: a click waits until the last one is that far back.
    void BeforeClick() {
        const auto apart = lastClick + 450ms;
        if (std::chrono::steady_clock::now() < apart)
            std::this_thread::sleep_until(apart);
        lastClick = std::chrono::steady_clock::now();
    }
    // Whether an X window is still shown.
    static bool Shown(const std::string& id) {
        Display* d = XOpenDisplay(nullptr);
        if (!d)
            return false;
        XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XWindowAttributes a;
        const bool shown = XGetWindowAttributes(d, std::strtoul(id.c_str(), nullptr, 10), &a) && a.map_state == IsViewable;
        XSync(d, False);
        XSetErrorHandler(before);
        XCloseDisplay(d);
        return shown;
    }
    void Key(const std::string& keys) {
        Shell("xdotool windowfocus --sync " + window + " 2>/dev/null; xdotool key --clearmodifiers " + keys);
    }
    // A click of a mouse button at a point of the main window; waits until
    // the program has handled it.
    void ClickAt(wxPoint at, int button = 1) {
        BeforeClick();
        Shell("xdotool mousemove --window " + window + " " + std::to_string(at.x) + " " + std::to_string(at.y) +
              " click " + std::to_string(button));
        Sync();
    }
    // Presses the left button at one point of the main window, moves to
    // another in `steps` steps and releases there.
    void DragTo(wxPoint from, wxPoint to, int steps = 6) {
        const std::string w = " --window " + window + " ";
        BeforeClick();
        Shell("xdotool mousemove" + w + std::to_string(from.x) + " " + std::to_string(from.y) + " mousedown 1");
        Sync();
        for (int i = 1; i <= steps; ++i) {
            const wxPoint at = from + wxPoint((to.x - from.x) * i / steps, (to.y - from.y) * i / steps);
            Shell("xdotool mousemove" + w + std::to_string(at.x) + " " + std::to_string(at.y));
            std::this_thread::sleep_for(80ms);  // a hand's pace, not a wait
        }
        Shell("xdotool mouseup 1");
        Sync();
    }
    // What the screen shows of the main window, saved under test-output.
    wxImage Shot(const std::string& name) {
        wxImage image = WindowImage(std::strtoul(window.c_str(), nullptr, 10));
        if (image.IsOk())
            image.SaveFile(std::string(QK_TEST_OUTPUT) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
        return image;
    }
    // Waits for the program's message box, keeps a shot of it and closes it
    // with Return; its window id, empty when none came.
    std::string CloseMessage(const std::string& name, wxImage* shot = nullptr) {
        // The toolkit's own 1x1 window off the screen (drag and drop's) has
        // the program's name too: a message is a window of some size.
        std::string dialog;
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (dialog.empty() && std::chrono::steady_clock::now() < until) {
            std::istringstream ids(Shell("xdotool search --onlyvisible --name '^Quintalark$' 2>/dev/null"));
            for (std::string id; dialog.empty() && std::getline(ids, id);)
                if (WindowImage(std::strtoul(id.c_str(), nullptr, 10)).GetWidth() > 20)
                    dialog = id;
            if (dialog.empty())
                std::this_thread::sleep_for(200ms);
        }
        if (dialog.empty())
            return {};
        Sync();  // drawn
        const wxImage image = WindowImage(std::strtoul(dialog.c_str(), nullptr, 10));
        if (image.IsOk())
            image.SaveFile(std::string(QK_TEST_OUTPUT) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
        if (shot)
            *shot = image;
        Shell("xdotool windowfocus --sync " + dialog + " 2>/dev/null; xdotool key Return");
        return dialog;
    }
    // Two shots, each once the program stands idle; the second when both are
    // the same (nothing moves), else an empty image.
    wxImage ShotWhenStill(const std::string& name);
    // Waits for the end; the exit status, or -1 when it had to be killed.
    int WaitExit(std::chrono::seconds limit = 60s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < until) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(100ms);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        pid = -1;
        return -1;
    }
    ~Program() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// Shots of the main window (saved as <name>) until one satisfies `ok` or the
// time is up: that shot, else an empty image (the last shot stays saved).
template <class Ok>
wxImage ShotWhen(Program& p, const std::string& name, Ok&& ok, std::chrono::milliseconds limit = 20s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
        wxImage shot = p.Shot(name);
        if (shot.IsOk() && ok(shot)) return shot;
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < until);
    return {};
}

inline bool SameImage(const wxImage& a, const wxImage& b) {
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize())
        return false;
    return std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

inline wxImage Program::ShotWhenStill(const std::string& name) {
    Sync();
    const wxImage first = Shot(name);
    Sync();
    const wxImage second = Shot(name + "2");
    return SameImage(first, second) ? second : wxImage();
}

// Whether an image is all of one colour (a window not drawn yet).
inline bool OneColour(const wxImage& image) {
    const unsigned char* d = image.GetData();
    const size_t n = static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 3;
    for (size_t i = 3; i < n; ++i)
        if (d[i] != d[i % 3])
            return false;
    return true;
}

// Waits (20 s at most) for a window of the program that `before` did not
// list (the menu) to be drawn: two looks in a row alike, not of one
// colour. Its id (a shot of it kept as <name>), empty when none came.
inline std::string ShownMenu(const Program& p, const std::vector<std::string>& before, const std::string& name) {
    wxImage last;
    std::string lastId;
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
        // The toolkit's windows off the screen give no picture or one
        // of a pixel: the menu is the first new window of some size.
        std::string id;
        wxImage now;
        for (const std::string& w : p.Windows())
            if (id.empty() && std::find(before.begin(), before.end(), w) == before.end()) {
                now = WindowImage(std::strtoul(w.c_str(), nullptr, 10));
                id = now.IsOk() && now.GetWidth() > 20 ? w : std::string();
            }
        if (!id.empty() && id == lastId && SameImage(now, last) && !OneColour(now)) {
            now.SaveFile(std::string(QK_TEST_OUTPUT) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
            return id;
        }
        last = now;
        lastId = id;
        std::this_thread::sleep_for(100ms);
    }
    return {};
}

// The notes of a track as (tick, key, length).
inline std::vector<std::tuple<int32_t, int, uint32_t>> Notes(CMidiFile* song, int track) {
    std::vector<std::tuple<int32_t, int, uint32_t>> out;
    CNoteList* list = song->GetNoteList(track);
    for (auto pos = list->GetHeadPosition(); pos != list->End();) {
        auto* n = dynamic_cast<CNoteData*>(list->GetNextObject(pos));
        if (n && n->IsVisible())
            out.emplace_back(n->GetTick(), n->key, n->length);
    }
    return out;
}

// A song titled "Scale" (or `title`): a scale of eight notes on the first
// melody track, to which `shape` may add (measures, notes) before it is saved.
inline void WriteScale(const fs::path& file, const std::string& title = "Scale",
                       const std::function<void(CMidiFile&)>& shape = {}) {
    qk::test::FakeEngine engine;
    qk::CQkDocumentData data(&engine);
    data.NewDocument();
    data.GetDocInfo().title = title;
    CMidiFile* song = data.GetSong();
    const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int i = 0; i < 8; ++i) {
        auto note = CNoteData::FromMidiKey(keys[i], 100, 110);
        note->SetTick(i * 120);
        song->GetNoteList(1)->InsertByTick(std::move(note));
    }
    if (shape)
        shape(*song);
    data.SaveFile(file.string());
}

// The bottom of the main window (the position display and the status bar):
// what moves while the song plays. A text field's blinking caret is not in it,
// nor the outlook bar's foot (the toolkit's scroll indicator fades there for
// a second after a click in the bar).
inline wxImage BottomStrip(const wxImage& image) {
    if (!image.IsOk() || image.GetHeight() < 100)
        return {};
    return image.GetSubImage(wxRect(0, image.GetHeight() - 72, image.GetWidth(), 72));
}

// Two shots 800 ms apart: whether the position display stood still. A span
// of time, not a wait: while a song plays the display moves within it.
inline bool PositionStill(Program& p, const std::string& name) {
    std::this_thread::sleep_for(800ms);
    const wxImage first = p.Shot(name);
    std::this_thread::sleep_for(800ms);
    const wxImage second = p.Shot(name + "2");
    return SameImage(BottomStrip(first), BottomStrip(second));
}

// The box around the pixels of one colour inside `area` (empty when none).
inline wxRect ColourBox(const wxImage& image, const wxRect& area, unsigned char r, unsigned char g, unsigned char b) {
    wxRect box;
    const wxRect in = area.Intersect(wxRect(image.GetSize()));
    for (int y = in.GetTop(); y <= in.GetBottom(); ++y)
        for (int x = in.GetLeft(); x <= in.GetRight(); ++x)
            if (image.GetRed(x, y) == r && image.GetGreen(x, y) == g && image.GetBlue(x, y) == b)
                box = box.IsEmpty() ? wxRect(x, y, 1, 1) : box.Union(wxRect(x, y, 1, 1));
    return box;
}

// The pixels of the song view's track lanes in the middle of the main window:
// many while a view of the song is shown, none with every view closed.
inline int LanePixels(const wxImage& image) {
    if (!image.IsOk())
        return 0;
    const wxRect middle(image.GetWidth() / 3, image.GetHeight() / 3, image.GetWidth() / 3, image.GetHeight() / 3);
    int n = 0;
    for (int y = middle.GetTop(); y <= middle.GetBottom(); ++y)
        for (int x = middle.GetLeft(); x <= middle.GetRight(); ++x) {
            const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            n += (r == 246 && g == 246 && b == 250) || (r == 236 && g == 238 && b == 246);
        }
    return n;
}

// The pixels of the print layout's page in the middle of the main window:
// many while the page of a song is shown, none with every view closed (the
// client area's picture has no pure white).
inline int PagePixels(const wxImage& image) {
    if (!image.IsOk())
        return 0;
    const wxRect middle(image.GetWidth() / 3, image.GetHeight() / 3, image.GetWidth() / 3, image.GetHeight() / 3);
    int n = 0;
    for (int y = middle.GetTop(); y <= middle.GetBottom(); ++y)
        for (int x = middle.GetLeft(); x <= middle.GetRight(); ++x)
            n += image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 255 && image.GetBlue(x, y) == 255;
    return n;
}

// The bars of one colour across the image, left to right: each box spans the
// neighbouring columns that hold the colour (such as the piano roll's notes).
inline std::vector<wxRect> ColourBars(const wxImage& image, unsigned char r, unsigned char g, unsigned char b) {
    const wxRect all = ColourBox(image, wxRect(image.GetSize()), r, g, b);
    std::vector<wxRect> bars;
    for (int x = all.GetLeft(); x <= all.GetRight() && !all.IsEmpty(); ++x) {
        const wxRect col = ColourBox(image, wxRect(x, all.GetTop(), 1, all.GetHeight()), r, g, b);
        if (col.IsEmpty())
            continue;
        if (bars.empty() || x > bars.back().GetRight() + 1)
            bars.push_back(col);
        else
            bars.back() = bars.back().Union(col);
    }
    return bars;
}

// The icon of the first item of the outlook bar (on its background colour at
// the main window's left): the box around what is drawn in the first 28 rows
// from the list's first drawn row; empty when the list shows nothing.
inline wxRect FirstOutlookItem(const wxImage& image) {
    const auto isBar = [&](int x, int y) {
        return image.GetRed(x, y) == 96 && image.GetGreen(x, y) == 112 && image.GetBlue(x, y) == 140;
    };
    int top = -1;
    for (int y = 0; y < image.GetHeight() && top < 0; ++y)
        if (isBar(40, y))
            top = y;
    if (top < 0)
        return {};
    wxRect box;
    int first = -1;
    for (int y = top; y < std::min(image.GetHeight(), top + 90) && (first < 0 || y < first + 28); ++y)
        for (int x = 2; x < 110; ++x)
            if (!isBar(x, y) && isBar(1, y)) {
                first = first < 0 ? y : first;
                box = box.IsEmpty() ? wxRect(x, y, 1, 1) : box.Union(wxRect(x, y, 1, 1));
            }
    return box;
}

// Whether the file holds a whole PDF (its end-of-file mark in its last bytes).
inline bool PdfComplete(const fs::path& pdf) {
    std::ifstream in(pdf, std::ios::binary);
    if (!in.seekg(0, std::ios::end))
        return false;
    const std::streamoff size = in.tellg();
    if (size < 8)
        return false;
    const std::streamoff tail = std::min<std::streamoff>(size, 32);
    std::string end(static_cast<size_t>(tail), '\0');
    in.seekg(size - tail);
    in.read(end.data(), tail);
    return in && end.find("%%EOF") != std::string::npos;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasDisplay() || Shell("command -v xdotool").empty())
            GTEST_SKIP() << "needs a display and xdotool";
        char tmpl[] = "/tmp/qkprogram-XXXXXX";
        root_ = ::mkdtemp(tmpl);
        for (const char* d : {"home", "config", "runtime", "songs"})
            fs::create_directories(root_ / d);
        ::chmod((root_ / "runtime").c_str(), 0700);
        // Sound goes nowhere: the built-in synthesizer plays into ALSA's null device.
        std::ofstream(root_ / "home" / ".asoundrc") << "pcm.!default { type null }\n";
        env_ = {"HOME=" + (root_ / "home").string(), "XDG_CONFIG_HOME=" + (root_ / "config").string(),
                "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(), "ASAN_OPTIONS=detect_leaks=0",
                "GDK_BACKEND=x11", "NO_AT_BRIDGE=1",
                // One cache for every program test: a compressed soundfont is
                // decoded once for the run, not once a test.
                "XDG_CACHE_HOME=" + (fs::path(QK_TEST_OUTPUT).parent_path() / "program-cache").string()};
        log_ = root_ / "program.log";
        wx_ = std::make_unique<wxInitializer>();
        wxInitAllImageHandlers();
    }
    void TearDown() override {
        std::error_code ec;
        if (!root_.empty() && !HasFailure())
            fs::remove_all(root_, ec);
        else if (!root_.empty())
            std::fprintf(stderr, "program log kept in %s\n", log_.c_str());
    }
    // A copy of the program in a folder of ours with the fixture modules
    // named (into System) and an empty PlugIns folder; the copy's folder is
    // its application folder. The copy's path.
    fs::path MakeAppFolder(const std::vector<std::string>& modules = {}) {
        const fs::path app = root_ / "app";
        const fs::path built = fs::path(QK_PROGRAM).parent_path();
        fs::create_directories(app / "System");
        fs::create_directories(app / "PlugIns");
        fs::copy_file(QK_PROGRAM, app / "quintalark");
        for (const char* f : {"Zelnor.ttf", "Zelnor.dll", "Resources", "StyleRes.dat", "SysMessage", "Help"})
            fs::create_symlink(built / f, app / f);
        for (const std::string& m : modules)
            fs::copy_file(fs::path(QK_FIXTURE_MODULES) / (m + ".dle"), app / "System" / (m + ".dle"));
        return app / "quintalark";
    }
    // The application folder of MakeAppFolder with the text server, its
    // registration and the page objects the suite ships (the title and text
    // objects): what the print layout's objects need. The program's path.
    fs::path MakePrintFolder() {
        const fs::path program = MakeAppFolder();
        const fs::path built = fs::path(QK_PROGRAM).parent_path();
        for (const char* f : {"zindrel", "Servers.reg", "QkSystemObject"})
            fs::create_symlink(built / f, program.parent_path() / f);
        return program;
    }
    // Chooses an entry of a menu (its mnemonic) by the menu's mnemonic.
    void ChooseMenu(Program& p, const std::string& menu, const std::string& key) {
        p.Key("alt+" + menu);
        p.Sync();
        Shell("xdotool key --clearmodifiers " + key);
        p.Sync();
    }
    // Starts the program on a song and opens the fixture module's notes view
    // from the outlook bar's first item; the view's orange area on the screen.
    // Shots "<shots>_start" and "<shots>_view".
    void OpenFixtureView(Program& p, const fs::path& program, const fs::path& song, const std::string& shots,
                         wxRect& area) {
        ASSERT_TRUE(p.StartProgram(program.string(), {song.string()}, env_, log_));
        ASSERT_TRUE(p.WaitWindow(song.filename().string())) << Log();
        p.Sync();
        const wxImage start = p.Shot(shots + "_start");
        const wxRect item = FirstOutlookItem(start);
        ASSERT_FALSE(item.IsEmpty()) << "no item in the outlook bar";
        const wxPoint c = item.GetPosition() + wxPoint(item.GetWidth() / 2, item.GetHeight() / 2);
        Shell("xdotool mousemove --window " + p.window + " " + std::to_string(c.x) + " " + std::to_string(c.y) +
              " click 1");
        p.Sync();
        const wxImage view = p.Shot(shots + "_view");
        area = ColourBox(view, wxRect(view.GetSize()), 255, 200, 120);
        ASSERT_GT(area.GetWidth(), 100) << "the fixture's view is not shown";
    }
    // Saves the song under a new name through the file dialog.
    void SaveAs(Program& p, const fs::path& out) { NameInFileDialog(p, "ctrl+shift+s", out); }
    // Exports the print layout's pages as PDF through the page menu's command
    // and its file dialog; returns once the file is written whole.
    void ExportPdf(Program& p, const fs::path& pdf) {
        NameInFileDialog(p, "ctrl+e", pdf);
        for (int i = 0; i < 200 && !PdfComplete(pdf); ++i)
            std::this_thread::sleep_for(100ms);
    }
    // Opens a file dialog with the keys, types the file's path and waits
    // (up to 20 s) for the file.
    void NameInFileDialog(Program& p, const std::string& keys, const fs::path& file) {
        p.Key(keys);
        NameInShownFileDialog(p, file);
    }
    // Types the file's path into the file dialog the program shows (or is
    // about to) and waits (up to 20 s) for the file.
    void NameInShownFileDialog(Program& p, const fs::path& file) {
        p.Sync();
        // The dialog: the program's shown window besides the main one.
        std::string dialog;
        for (const std::string& w : p.Windows())
            if (w != p.window)
                dialog = w;
        // Without a window manager a new window does not take the keyboard
        // by itself (after a message box the keys would go nowhere).
        if (!dialog.empty())
            Shell("xdotool windowfocus --sync " + dialog + " 2>/dev/null");
        Shell("xdotool key --clearmodifiers ctrl+a");
        Shell("xdotool type --delay 20 '" + file.string() + "'");
        const auto until = std::chrono::steady_clock::now() + 20s;
        for (int attempt = 0; attempt < 3 && !fs::exists(file); ++attempt) {
            p.Sync();
            Shell((dialog.empty() ? std::string() : "xdotool windowfocus --sync " + dialog + " 2>/dev/null; ") +
                  "xdotool key Return");
            const auto again = std::chrono::steady_clock::now() + 5s;
            while (!fs::exists(file) && std::chrono::steady_clock::now() < again)
                std::this_thread::sleep_for(100ms);
            // The dialog gone: the program took the name (and writes, or
            // asks something). Still shown without the file: the dialog was
            // still busy with the typed path and let Return pass.
            if (dialog.empty() || !Program::Shown(dialog))
                break;
        }
        while (!fs::exists(file) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(100ms);
    }
    // The program ran clean, and the saved song, read back through the model,
    // is the song we started with.
    void ExpectSavedUnchanged(const fs::path& in, const fs::path& out) {
        EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
        qk::test::FakeEngine engine;
        qk::CQkDocumentData a(&engine), b(&engine);
        a.LoadFile(in.string());
        b.LoadFile(out.string());
        EXPECT_EQ(b.GetDocInfo().title, "Scale");
        EXPECT_EQ(Notes(b.GetSong(), 1).size(), 8u);
        EXPECT_EQ(Notes(a.GetSong(), 1), Notes(b.GetSong(), 1));
        EXPECT_EQ(a.TakeSongSnapshot(), b.TakeSongSnapshot());
    }
    std::string Log() const {
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path root_;
    fs::path log_;
    std::vector<std::string> env_;
    std::unique_ptr<wxInitializer> wx_;  // wx's image handlers for the screenshots
};

}  // namespace qk::programtest
