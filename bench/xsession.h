// What the benchmarks of the running program share: programs started with an
// environment of their own and stopped again, an X display (the caller's, or
// an Xvfb of the benchmark's own) with a private home for the programs, and
// windows found by name in the window tree.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace qk::bench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starts a program (found on the path) with the environment plus `extraEnv`
// (which replaces what it names), its output discarded; -1 when it could not.
inline pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& extraEnv) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& x : extraEnv)
            replaced = replaced || x.rfind(key, 0) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Ends a program: asked first, killed after a second.
inline void Stop(pid_t pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(20ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Windows come and go while the tree is walked (a splash closes, a program
// quits): a request about one that has gone fails, and the walk goes on
// without it, instead of Xlib's default handler ending the benchmark.
inline int IgnoreGoneWindows(Display*, XErrorEvent* e) {
    if (e->error_code == BadWindow || e->error_code == BadDrawable || e->error_code == BadMatch)
        return 0;
    std::fprintf(stderr, "X error %d (request %d)\n", e->error_code, e->request_code);
    return 0;
}

// The first window under `w` whose name starts with `text` (holds it
// anywhere when `anywhere`).
inline Window FindNamed(Display* d, Window w, const std::string& text, bool anywhere) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const std::string n = name;
        XFree(name);
        if (anywhere ? n.find(text) != std::string::npos : n.rfind(text, 0) == 0)
            return w;
    }
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n && !found; ++i)
            found = FindNamed(d, kids[i], text, anywhere);
        if (kids)
            XFree(kids);
    }
    return found;
}

// A display (the caller's, or an Xvfb of our own) and a private home for the
// programs a benchmark starts, for as long as it runs.
class XSession {
public:
    XSession() {
        const char* display = std::getenv("DISPLAY");
        name_ = display && *display ? display : "";
        if (name_.empty()) {
            // Xvfb picks a free display itself and tells its number through a pipe.
            int fds[2];
            if (::pipe(fds) == 0) {
                xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp"},
                              {});
                ::close(fds[1]);
                pollfd in{fds[0], POLLIN, 0};
                char buf[16] = {};
                if (::poll(&in, 1, 10000) > 0 && ::read(fds[0], buf, sizeof buf - 1) > 0)
                    name_ = ":" + std::to_string(std::atoi(buf));
                ::close(fds[0]);
            }
            if (name_.empty()) {
                error_ = "no X display and no Xvfb";
                return;
            }
        }
        for (int i = 0; i < 50 && !d_; ++i) {
            d_ = XOpenDisplay(name_.c_str());
            if (!d_)
                std::this_thread::sleep_for(100ms);
        }
        if (!d_) {
            error_ = "no X display";
            return;
        }
        XSetErrorHandler(IgnoreGoneWindows);
        char tmpl[] = "/tmp/qkbench-XXXXXX";
        root_ = ::mkdtemp(tmpl);
        for (const char* sub : {"home", "config", "runtime"})
            fs::create_directories(root_ / sub);
        fs::permissions(root_ / "runtime", fs::perms::owner_all);
        std::ofstream(root_ / "home" / ".asoundrc") << "pcm.!default { type null }\n";
        env_ = {"DISPLAY=" + name_,
                "HOME=" + (root_ / "home").string(),
                "XDG_CONFIG_HOME=" + (root_ / "config").string(),
                "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(),
                "ASAN_OPTIONS=detect_leaks=0",
                "GDK_BACKEND=x11"};
    }
    ~XSession() {
        if (d_)
            XCloseDisplay(d_);
        Stop(xvfb_);
        std::error_code ec;
        if (!root_.empty())
            fs::remove_all(root_, ec);
    }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    const char* Error() const { return error_; }
    Display* GetDisplay() const { return d_; }
    const std::string& DisplayName() const { return name_; }
    // The private home, and a folder of the benchmark's files.
    const fs::path& Root() const { return root_; }
    fs::path Home() const { return root_ / "home"; }

    // Starts a program in the session's environment (plus `extraEnv`).
    pid_t Run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) {
        std::vector<std::string> env = env_;
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        start_ = std::chrono::steady_clock::now();
        return Spawn(args, env);
    }
    // Waits (up to `limit` seconds from the last Run) for the window whose name
    // holds `title` (from its start, or anywhere) to satisfy `ready`.
    template <class Ready>
    Window WaitWindow(const std::string& title, bool anywhere, Ready ready, double limit = 60) {
        while (Elapsed() < limit) {
            if (Window w = FindNamed(d_, DefaultRootWindow(d_), title, anywhere); w && ready(d_, w))
                return w;
            std::this_thread::sleep_for(5ms);
        }
        return 0;
    }
    // Seconds since the last Run.
    double Elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::string name_;
    pid_t xvfb_ = -1;
    Display* d_ = nullptr;
    fs::path root_;
    std::vector<std::string> env_;
    const char* error_ = nullptr;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace qk::bench
