// The harness of the tests that run the real program under Xvfb: start it
// with posix_spawn, wait for its main window, send it keys and clicks with
// xdotool, keep screenshots of its windows in test-output.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fstream>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>

// Last: the X headers define short macro names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace qk::programtest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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
    // Waits for the program's message box, keeps a shot of it and closes it
    // with Return; its window id, empty when none came.
    std::string CloseMessage(const std::string& name, wxImage* shot = nullptr) {
        const std::string dialog =
            WaitFor("xdotool search --onlyvisible --name '^Quintalark$' 2>/dev/null | head -1", 30s);
        if (dialog.empty())
            return {};
        std::this_thread::sleep_for(1s);
        const wxImage image = WindowImage(std::strtoul(dialog.c_str(), nullptr, 10));
        if (image.IsOk())
            image.SaveFile(std::string(QK_TEST_OUTPUT) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
        if (shot)
            *shot = image;
        Shell("xdotool windowfocus --sync " + dialog + " 2>/dev/null; xdotool key Return");
        return dialog;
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

inline bool SameImage(const wxImage& a, const wxImage& b) {
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize())
        return false;
    return std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

inline wxImage Program::ShotWhenStill(const std::string& name) {
    std::this_thread::sleep_for(800ms);
    const wxImage first = Shot(name);
    std::this_thread::sleep_for(800ms);
    const wxImage second = Shot(name + "2");
    return SameImage(first, second) ? second : wxImage();
}

// A test that runs the program: its own home, configuration and runtime
// folders under a temporary root (kept when the test fails), sound into ALSA's
// null device, wx's image handlers for the screenshots.
class ProgramTestBase : public ::testing::Test {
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

}  // namespace qk::programtest
