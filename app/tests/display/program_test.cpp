// The real program end to end under Xvfb: started with a song, driven with
// xdotool (play, stop, save under a new name, quit), started again on the saved
// song; the saved file is read back through the model and compared with the
// song we started with. Screenshots of the main window go to test-output.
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
#include <sstream>
#include <string>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>

#include "app/quintalarkdoc.h"
#include "model/measure.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "platform/storage/storage.h"
#include "summary/core/docsummary.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"

// Last: the X headers define short macro names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool HasDisplay() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }

std::string Shell(const std::string& command) {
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
wxImage WindowImage(unsigned long id) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return {};
    wxImage image;
    XWindowAttributes a;
    Window child;
    int x = 0, y = 0;
    if (id && XGetWindowAttributes(d, id, &a) &&
        XTranslateCoordinates(d, id, DefaultRootWindow(d), 0, 0, &x, &y, &child)) {
        if (XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(a.width),
                                    static_cast<unsigned>(a.height), AllPlanes, ZPixmap)) {
            image.Create(a.width, a.height);
            for (int row = 0; row < a.height; ++row)
                for (int col = 0; col < a.width; ++col) {
                    const unsigned long p = XGetPixel(img, col, row);
                    image.SetRGB(col, row, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
                }
            XDestroyImage(img);
        }
    }
    XCloseDisplay(d);
    return image;
}

struct Program {
    pid_t pid = -1;
    std::string window;  // X window id (decimal) of the main frame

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
    // Waits for the main window whose title holds `title`.
    bool WaitWindow(const std::string& title, std::chrono::seconds limit = 60s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            window = Shell("xdotool search --name 'Quintalark - " + title + "' 2>/dev/null | head -1");
            if (!window.empty())
                return true;
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return false;
            }
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }
    void Key(const std::string& keys) {
        Shell("xdotool windowfocus --sync " + window + " 2>/dev/null; xdotool key --clearmodifiers " + keys);
    }
    // What the screen shows of the main window, saved under test-output.
    wxImage Shot(const std::string& name) {
        wxImage image = WindowImage(std::strtoul(window.c_str(), nullptr, 10));
        if (image.IsOk())
            image.SaveFile(std::string(QK_TEST_OUTPUT) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
        return image;
    }
    // Two shots 800 ms apart after 800 ms; the second when both are the same
    // (nothing moves), else an empty image.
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

bool SameImage(const wxImage& a, const wxImage& b) {
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize())
        return false;
    return std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

wxImage Program::ShotWhenStill(const std::string& name) {
    std::this_thread::sleep_for(800ms);
    const wxImage first = Shot(name);
    std::this_thread::sleep_for(800ms);
    const wxImage second = Shot(name + "2");
    return SameImage(first, second) ? second : wxImage();
}

// The notes of a track as (tick, key, length).
std::vector<std::tuple<int32_t, int, uint32_t>> Notes(CMidiFile* song, int track) {
    std::vector<std::tuple<int32_t, int, uint32_t>> out;
    CNoteList* list = song->GetNoteList(track);
    for (auto pos = list->GetHeadPosition(); pos != list->End();) {
        auto* n = dynamic_cast<CNoteData*>(list->GetNextObject(pos));
        if (n && n->IsVisible())
            out.emplace_back(n->GetTick(), n->key, n->length);
    }
    return out;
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
                "GDK_BACKEND=x11", "NO_AT_BRIDGE=1"};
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

TEST_F(ProgramTest, PlayStopSaveUnderANewNameAndReopen) {
    // The song we start with: a scale on the first melody track.
    qk::test::FakeEngine engine;
    const fs::path in = root_ / "songs" / "Scale.qkn";
    const fs::path out = root_ / "songs" / "Scale copy.qkn";
    {
        qk::CQkDocumentData data(&engine);
        data.NewDocument();
        data.GetDocInfo().title = "Scale";
        CMidiFile* song = data.GetSong();
        const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
        for (int i = 0; i < 8; ++i) {
            auto note = CNoteData::FromMidiKey(keys[i], 100, 110);
            note->SetTick(i * 120);
            song->GetNoteList(1)->InsertByTick(std::move(note));
        }
        data.SaveFile(in.string());
    }
    ASSERT_TRUE(fs::exists(in));

    {
        Program p;
        ASSERT_TRUE(p.Start({in.string()}, env_, log_));
        ASSERT_TRUE(p.WaitWindow("Scale.qkn")) << Log();
        std::this_thread::sleep_for(2s);
        const wxImage still = p.Shot("program_main");
        ASSERT_TRUE(still.IsOk());
        // The outlook bar on the left has its colour; the notebook shows the song.
        int outlook = 0;
        for (int y = still.GetHeight() / 3; y < still.GetHeight() / 2; ++y)
            outlook += still.GetRed(40, y) == 96 && still.GetGreen(40, y) == 112 && still.GetBlue(40, y) == 140;
        EXPECT_GT(outlook, 10);

        // Play: the position moves; Stop: it rests.
        p.Key("F5");
        std::this_thread::sleep_for(1500ms);
        const wxImage playing = p.Shot("program_playing");
        EXPECT_FALSE(SameImage(still, playing)) << "nothing moved while playing";
        p.Key("F6");
        const wxImage stopped2 = p.ShotWhenStill("program_stopped");
        EXPECT_TRUE(stopped2.IsOk()) << "the song still plays after Stop";

        // Space in the song's view plays and stops too.
        Shell("xdotool mousemove --window " + p.window + " 600 500 click 1");
        std::this_thread::sleep_for(300ms);
        p.Key("space");
        std::this_thread::sleep_for(1200ms);
        const wxImage spacePlaying = p.Shot("program_space_playing");
        EXPECT_FALSE(SameImage(stopped2, spacePlaying)) << "Space did not start playback";
        // Closing is refused while the song plays.
        p.Key("ctrl+q");
        std::this_thread::sleep_for(800ms);
        EXPECT_EQ(::waitpid(p.pid, nullptr, WNOHANG), 0) << "the program closed while playing";
        p.Key("space");
        EXPECT_TRUE(p.ShotWhenStill("program_space_stopped").IsOk()) << "Space did not stop playback";

        // Save under a new name through the file dialog.
        p.Key("ctrl+shift+s");
        std::this_thread::sleep_for(2s);
        Shell("xdotool key --clearmodifiers ctrl+a");
        Shell("xdotool type --delay 20 '" + out.string() + "'");
        std::this_thread::sleep_for(300ms);
        Shell("xdotool key Return");
        for (int i = 0; i < 100 && !fs::exists(out); ++i)
            std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(fs::exists(out)) << Log();
        ASSERT_TRUE(p.WaitWindow("Scale copy.qkn", 10s));
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
    }

    {
        Program p;
        ASSERT_TRUE(p.Start({out.string()}, env_, log_));
        ASSERT_TRUE(p.WaitWindow("Scale copy.qkn")) << Log();
        std::this_thread::sleep_for(1500ms);
        p.Shot("program_reopened");
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
    }
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();

    // The saved song, read back through the model, is the song we started with.
    qk::CQkDocumentData a(&engine), b(&engine);
    a.LoadFile(in.string());
    b.LoadFile(out.string());
    EXPECT_EQ(b.GetDocInfo().title, "Scale");
    EXPECT_EQ(Notes(b.GetSong(), 1).size(), 8u);
    EXPECT_EQ(Notes(a.GetSong(), 1), Notes(b.GetSong(), 1));
    EXPECT_EQ(a.TakeSongSnapshot(), b.TakeSongSnapshot());
}

// A copy of the program in a folder of ours (its folder is the application
// folder) with the built program's resources; no modules yet.
fs::path CopyProgram(const fs::path& app) {
    const fs::path built = fs::path(QK_PROGRAM).parent_path();
    fs::create_directories(app / "System");
    fs::copy_file(QK_PROGRAM, app / "quintalark");
    for (const char* f : {"Zelnor.ttf", "Zelnor.dll", "Resources", "StyleRes.dat", "SysMessage", "Help"})
        fs::create_symlink(built / f, app / f);
    return app / "quintalark";
}

// The program binds the modules of its own folder: a copy of the program in a
// folder of ours with fixture modules, one lacking the entry point, one
// writable by others and a plug-in folder. The bad ones are refused with a
// message that names them; the program goes on with the good ones.
TEST_F(ProgramTest, BindsItsModulesAndRefusesTheBadOnes) {
    const fs::path app = root_ / "app";
    CopyProgram(app);
    fs::create_directories(app / "PlugIns");
    const fs::path fixtures = QK_FIXTURE_MODULES;
    fs::copy_file(fixtures / "FixtureNotes.dle", app / "System" / "FixtureNotes.dle");
    fs::copy_file(fixtures / "FixtureNoExport.dle", app / "System" / "FixtureNoExport.dle");
    fs::copy_file(fixtures / "FixturePrint.dle", app / "System" / "FixturePrint.dle");
    fs::copy_file(fixtures / "FixtureNullPoint.dle", app / "System" / "Open.dle");
    fs::permissions(app / "System" / "Open.dle", fs::perms::group_write, fs::perm_options::add);
    fs::copy_file(fixtures / "FixtureStyle.dle", app / "PlugIns" / "FixtureStyle.dle");

    Program p;
    // The copy, not the built program: its folder is the application folder.
    ASSERT_TRUE(p.StartProgram((app / "quintalark").string(), {}, env_, log_));
    // The main window is there and a message names the refused modules.
    ASSERT_TRUE(p.WaitWindow("unnamed")) << Log();
    const std::string dialog = p.WaitFor("xdotool search --onlyvisible --name '^Quintalark$' 2>/dev/null | head -1", 30s);
    ASSERT_FALSE(dialog.empty()) << Log();
    std::this_thread::sleep_for(1s);
    const wxImage message = WindowImage(std::strtoul(dialog.c_str(), nullptr, 10));
    if (message.IsOk())
        message.SaveFile(std::string(QK_TEST_OUTPUT) + "/program_module_refused.png", wxBITMAP_TYPE_PNG);
    Shell("xdotool windowfocus --sync " + dialog + " 2>/dev/null; xdotool key Return");
    std::this_thread::sleep_for(1s);
    p.Shot("program_with_modules");
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("FixtureNoExport.dle"), std::string::npos) << log;
    EXPECT_NE(log.find("Open.dle"), std::string::npos) << log;
    EXPECT_EQ(log.find("FixtureNotes.dle"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR: AddressSanitizer"), std::string::npos) << log;
}

// The menus a running program put up (its QK_MENU_REPORT test hook): per bar,
// each menu's title and the command ids it offers.
struct MenuBarReport {
    std::vector<std::string> titles;
    std::vector<std::set<int>> commands;
    bool Offers(int command) const {
        for (const auto& m : commands)
            if (m.count(command))
                return true;
        return false;
    }
};
std::vector<MenuBarReport> ReadMenuReport(const fs::path& file) {
    std::vector<MenuBarReport> bars;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "bar") {
            bars.emplace_back();
            continue;
        }
        std::istringstream fields(line);
        std::string index, title, id;
        if (bars.empty() || !std::getline(fields, index, '\t') || !std::getline(fields, title, '\t') ||
            !std::getline(fields, id))
            continue;
        MenuBarReport& bar = bars.back();
        const size_t m = std::stoul(index);
        if (bar.titles.size() <= m) {
            bar.titles.resize(m + 1);
            bar.commands.resize(m + 1);
        }
        bar.titles[m] = title;
        bar.commands[m].insert(std::stoi(id));
    }
    return bars;
}

// Where the outlook bar's first item is in a shot of the main window: the
// first spot of another colour on the list's background.
std::optional<wxPoint> FirstOutlookItem(const wxImage& shot) {
    auto background = [&](int x, int y) {
        return shot.GetRed(x, y) == 96 && shot.GetGreen(x, y) == 112 && shot.GetBlue(x, y) == 140;
    };
    int top = -1;
    for (int y = 0; y < shot.GetHeight() && top < 0; ++y)
        if (background(40, y))
            top = y;
    for (int y = top; top >= 0 && y < shot.GetHeight(); ++y)
        for (int x = 4; x < 110; ++x)
            if (background(x, top) && !background(x, y))
                return wxPoint(x + 6, y + 6);
    return std::nullopt;
}

// The whole screen (dialogs included), saved under test-output.
void ScreenShot(const std::string& name) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return;
    const unsigned long root = DefaultRootWindow(d);
    XCloseDisplay(d);
    const wxImage image = WindowImage(root);
    if (image.IsOk())
        image.SaveFile(std::string(QK_TEST_OUTPUT) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
}

// The MIDI keys of a track's notes.
std::vector<int> Keys(CMidiFile* song, int track) {
    std::vector<int> out;
    CNoteList* list = song->GetNoteList(track);
    for (auto pos = list->GetHeadPosition(); pos != list->End();) {
        auto* n = dynamic_cast<CNoteData*>(list->GetNextObject(pos));
        if (n && n->IsVisible())
            out.push_back(song->NoteToMidiKey(*n));
    }
    return out;
}

// The shared menu in the running program, with the notes view of a fixture
// module active and from the main menu: every shared command is on both bars
// (read through the menu report), and the menus work when walked with the
// keyboard: properties, MIDI import of a conformance file, a song dialog, Undo
// and Redo, MIDI export. The song saved by the program is read back through
// the model; its properties and print parameters are those it was opened with,
// byte for byte, after one save and after a reopen and another.
TEST_F(ProgramTest, TheSharedMenuReachesEveryCommandFromEveryView) {
    const fs::path program = CopyProgram(root_ / "app");
    fs::copy_file(fs::path(QK_FIXTURE_MODULES) / "FixtureNotes.dle", root_ / "app" / "System" / "FixtureNotes.dle");
    const fs::path midi = fs::path(QK_SHARED_TESTDATA) / "midi-conformance" / "test-2-tracks-type-1.mid";
    if (!fs::exists(midi))
        GTEST_SKIP() << "no shared test data";
    const std::string midiPath = fs::canonical(midi).string();  // typed into the file dialog
    const fs::path report = root_ / "menus.txt";
    env_.push_back("QK_MENU_REPORT=" + report.string());

    // The song: our own properties and print parameters.
    qk::test::FakeEngine engine;
    const fs::path song = root_ / "songs" / "Menus.qkn";
    {
        qk::CQkDocumentData data(&engine);
        data.NewDocument();
        data.SaveFile(song.string());
        qk::Storage root = qk::ReadCompoundFile(song);
        CDocSummary summary("composer", [] { return std::chrono::system_clock::time_point{}; });
        summary.SetText(summ::kTitle, "Menus");
        summary.SetText(summ::kKeywords, "shared menu");
        ASSERT_TRUE(summary.Write(root));
        root.SetStream(kPrintParamStream, {0x10, 0x20, 0x00, 0x30, 0xFE});
        qk::WriteCompoundFile(root, song);
    }
    const qk::Storage original = qk::ReadCompoundFile(song);
    auto sameStreams = [&](const fs::path& file) {
        const qk::Storage saved = qk::ReadCompoundFile(file);
        for (const char* name : {kSummaryStream, kPrintParamStream}) {
            ASSERT_NE(saved.Stream(name), nullptr) << name;
            EXPECT_EQ(*saved.Stream(name), *original.Stream(name)) << name;
        }
    };
    auto waitSaved = [&](fs::file_time_type before) {
        for (int i = 0; i < 100 && fs::last_write_time(song) == before; ++i)
            std::this_thread::sleep_for(100ms);
        std::this_thread::sleep_for(300ms);
        return fs::last_write_time(song) != before;
    };
    // Chooses an item through the menu bar: a menu's mnemonic, then the item's.
    auto choose = [](Program& p, const std::string& menu, const std::string& item) {
        p.Key("alt+" + menu);
        std::this_thread::sleep_for(500ms);
        Shell("xdotool key --clearmodifiers " + item);
    };
    auto waitWindow = [](Program& p, const std::string& name) {
        return p.WaitFor("xdotool search --onlyvisible --name '" + name + "' 2>/dev/null | head -1", 20s);
    };
    const fs::path exported = root_ / "songs" / "Exported.mid";
    const fs::path afterUndo = root_ / "songs" / "AfterUndo.qkn";
    int importedMeasures = 0;
    {
        Program p;
        ASSERT_TRUE(p.StartProgram(program.string(), {song.string()}, env_, log_));
        ASSERT_TRUE(p.WaitWindow("Menus.qkn")) << Log();
        std::this_thread::sleep_for(1500ms);

        // The main menu: the properties of the song.
        choose(p, "f", "r");
        const std::string sheet = waitWindow(p, "Document Properties");
        ASSERT_FALSE(sheet.empty()) << "no properties sheet from the main menu";
        std::this_thread::sleep_for(500ms);
        if (wxImage shot = WindowImage(std::strtoul(sheet.c_str(), nullptr, 10)); shot.IsOk())
            shot.SaveFile(std::string(QK_TEST_OUTPUT) + "/program_menu_properties.png", wxBITMAP_TYPE_PNG);
        Shell("xdotool windowfocus --sync " + sheet + " 2>/dev/null; xdotool key Escape");
        std::this_thread::sleep_for(800ms);

        // The fixture's notes view, from the outlook bar.
        const auto item = FirstOutlookItem(p.Shot("program_menu_main"));
        ASSERT_TRUE(item) << "no outlook item";
        Shell("xdotool mousemove --window " + p.window + " " + std::to_string(item->x) + " " +
              std::to_string(item->y) + " click 1");
        for (int i = 0; i < 50 && ReadMenuReport(report).size() < 2; ++i)
            std::this_thread::sleep_for(200ms);
        const std::vector<MenuBarReport> bars = ReadMenuReport(report);
        ASSERT_EQ(bars.size(), 2u) << "the module's view did not put up its bar";
        const MenuBarReport& main = bars[0];
        const MenuBarReport& module = bars[1];
        EXPECT_EQ(main.titles, (std::vector<std::string>{"File", "Edit", "View", "Song", "Play", "Setup", "Help"}));
        EXPECT_EQ(module.titles,
                  (std::vector<std::string>{"File", "Edit", "Tools", "Song", "Play", "Setup", "Fixture", "Help"}));
        for (int command : {57600, 57601, 57603, 57604, 57612, 62611, 57665, 57643, 57644, 33050, 33051, 33052,
                            33053, 62602, 33217, 33218, 33349, 33054, 33055, 33342, 33343, 33344, 33345, 33346,
                            33347, 33348, 33230, 33058, 33057, 33232, 62605, 62603, 33062, 57664}) {
            EXPECT_TRUE(main.Offers(command)) << command << " is not on the main menu";
            EXPECT_TRUE(module.Offers(command)) << command << " is not on the module's menu";
        }
        EXPECT_TRUE(module.commands[2].count(33901));
        p.Shot("program_menu_module_view");

        // Song, Import MIDI File: the file, then its melody tracks.
        choose(p, "o", "p");
        std::this_thread::sleep_for(2s);
        ScreenShot("program_menu_import_file");
        Shell("xdotool key --clearmodifiers ctrl+l; xdotool key --clearmodifiers ctrl+a");
        Shell("xdotool type --delay 20 '" + midiPath + "'");
        std::this_thread::sleep_for(300ms);
        ScreenShot("program_menu_import_typed");
        Shell("xdotool key Return");
        std::this_thread::sleep_for(1500ms);
        ScreenShot("program_menu_import_chosen");
        const std::string tracks = waitWindow(p, "Inport MidiFile");
        ASSERT_FALSE(tracks.empty()) << "no track choice after the file" << Log();
        std::this_thread::sleep_for(500ms);
        const wxImage trackShot = WindowImage(std::strtoul(tracks.c_str(), nullptr, 10));
        ASSERT_TRUE(trackShot.IsOk());
        trackShot.SaveFile(std::string(QK_TEST_OUTPUT) + "/program_menu_import.png", wxBITMAP_TYPE_PNG);
        // OK, the last button of the bottom row (Return would open the focused choice).
        Shell("xdotool mousemove --window " + tracks + " " + std::to_string(trackShot.GetWidth() - 45) + " " +
              std::to_string(trackShot.GetHeight() - 27) + " click 1");
        std::this_thread::sleep_for(1s);

        // Song, Total Measures: 40.
        choose(p, "o", "m");
        const std::string measures = waitWindow(p, "SetTotalMeasures");
        ScreenShot("program_menu_measures");
        ASSERT_FALSE(measures.empty()) << "no measures dialog";
        Shell("xdotool windowfocus --sync " + measures + " 2>/dev/null; xdotool key --clearmodifiers ctrl+a");
        Shell("xdotool type --delay 20 40; xdotool key Return");
        std::this_thread::sleep_for(1s);

        // Edit, Undo: the measures of the import again (saved); Edit, Redo: 40.
        choose(p, "e", "u");
        std::this_thread::sleep_for(800ms);
        auto before = fs::last_write_time(song);
        p.Key("ctrl+s");
        ASSERT_TRUE(waitSaved(before)) << Log();
        fs::copy_file(song, afterUndo);
        choose(p, "e", "r");
        std::this_thread::sleep_for(800ms);

        // Song, Export MIDI File.
        choose(p, "o", "x");
        std::this_thread::sleep_for(2s);
        Shell("xdotool key --clearmodifiers ctrl+a");
        Shell("xdotool type --delay 20 '" + exported.string() + "'");
        std::this_thread::sleep_for(300ms);
        Shell("xdotool key Return");
        for (int i = 0; i < 100 && !fs::exists(exported); ++i)
            std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(fs::exists(exported)) << Log();

        before = fs::last_write_time(song);
        p.Key("ctrl+s");
        ASSERT_TRUE(waitSaved(before)) << Log();
        p.Shot("program_menu_saved");
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
    }
    {
        // The song through the model: the scale imported, Undo took the 40
        // measures back, Redo brought them again; the streams are the originals.
        qk::CQkDocumentData undone(&engine), saved(&engine);
        undone.LoadFile(afterUndo.string());
        saved.LoadFile(song.string());
        // The melody the dialog offers: the file's second track (its first is
        // read as the tempo track of a format-1 file).
        const std::vector<int> scale = {61, 63, 65, 66, 68, 70, 72, 73};
        EXPECT_EQ(Keys(saved.GetSong(), 1), scale);
        importedMeasures = static_cast<int>(undone.GetSong()->GetMeasures()->GetMeasureCount());
        EXPECT_NE(importedMeasures, 40);
        EXPECT_EQ(Keys(undone.GetSong(), 1), scale);
        EXPECT_EQ(saved.GetSong()->GetMeasures()->GetMeasureCount(), 40u);
        sameStreams(song);
        // The exported file is a MIDI file with the scale.
        CMidiFile back;
        ASSERT_EQ(back.OpenMidiFile(exported.c_str()), 1);
        bool found = false;
        for (int t = 1; t < back.GetTrackCount() && !found; ++t)
            found = Keys(&back, t) == scale;
        EXPECT_TRUE(found) << "the scale is not in the exported file";
    }
    {
        // Reopened and saved under another name: the streams again.
        const fs::path again = root_ / "songs" / "Menus again.qkn";
        Program p;
        ASSERT_TRUE(p.StartProgram(program.string(), {song.string()}, env_, log_));
        ASSERT_TRUE(p.WaitWindow("Menus.qkn")) << Log();
        std::this_thread::sleep_for(1500ms);
        p.Key("ctrl+shift+s");
        std::this_thread::sleep_for(2s);
        Shell("xdotool key --clearmodifiers ctrl+a");
        Shell("xdotool type --delay 20 '" + again.string() + "'");
        std::this_thread::sleep_for(300ms);
        Shell("xdotool key Return");
        for (int i = 0; i < 100 && !fs::exists(again); ++i)
            std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(fs::exists(again)) << Log();
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
        sameStreams(again);
    }
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
}

TEST_F(ProgramTest, TwoStartsLeaveOneProgram) {
    Program first, second;
    ASSERT_TRUE(first.Start({}, env_, log_));
    ASSERT_TRUE(first.WaitWindow("unnamed"));
    ASSERT_TRUE(second.Start({}, env_, log_));
    // The second hands over to the first and ends at once.
    EXPECT_EQ(second.WaitExit(30s), 0);
    const std::string windows = Shell("xdotool search --name 'Quintalark - ' | wc -l");
    EXPECT_EQ(windows, "1");
    first.Key("ctrl+q");
    EXPECT_EQ(first.WaitExit(), 0) << Log();
}

}  // namespace
