// Time to first paint: the program is started on a song and the clock stops
// when its main window shows the painted outlook bar and the ruler's measure
// numbers (read back from the X server, as a user would see them). Without a
// display of its own the benchmark runs its own Xvfb.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

extern char** environ;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& extraEnv) {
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

void Stop(pid_t pid) {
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

// The top-level window whose name starts with "Quintalark - ".
Window FindMain(Display* d, Window w) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const bool match = std::string(name).rfind("Quintalark - ", 0) == 0;
        XFree(name);
        if (match)
            return w;
    }
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n && !found; ++i)
            found = FindMain(d, kids[i]);
        if (kids)
            XFree(kids);
    }
    return found;
}

// Painted: the outlook bar's colour and the ruler's green measure numbers are on the screen.
bool Painted(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable || a.width < 200 || a.height < 200)
        return false;
    XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(std::min(a.height, 300)),
                            AllPlanes, ZPixmap);
    if (!img)
        return false;
    bool outlook = false, green = false;
    for (int y = 0; y < img->height && !(outlook && green); y += 1)
        for (int x = 0; x < img->width; x += 1) {
            const unsigned long p = XGetPixel(img, x, y);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            outlook = outlook || (r == 96 && g == 112 && b == 140);
            green = green || (r == 0 && g == 255 && b == 0);
        }
    XDestroyImage(img);
    return outlook && green;
}

void BM_TimeToFirstPaint(benchmark::State& state) {
    pid_t xvfb = -1;
    const char* display = std::getenv("DISPLAY");
    std::string displayName = display && *display ? display : "";
    if (displayName.empty()) {
        // Xvfb picks a free display itself and tells its number through a pipe.
        int fds[2];
        if (::pipe(fds) == 0) {
            xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten",
                          "tcp"},
                         {});
            ::close(fds[1]);
            pollfd in{fds[0], POLLIN, 0};
            char buf[16] = {};
            if (::poll(&in, 1, 10000) > 0 && ::read(fds[0], buf, sizeof buf - 1) > 0)
                displayName = ":" + std::to_string(std::atoi(buf));
            ::close(fds[0]);
        }
        if (displayName.empty()) {
            state.SkipWithError("no X display and no Xvfb");
            Stop(xvfb);
            return;
        }
    }
    Display* d = nullptr;
    for (int i = 0; i < 50 && !d; ++i) {
        d = XOpenDisplay(displayName.c_str());
        if (!d)
            std::this_thread::sleep_for(100ms);
    }
    if (!d) {
        state.SkipWithError("no X display");
        Stop(xvfb);
        return;
    }
    char tmpl[] = "/tmp/qkbench-XXXXXX";
    const fs::path root = ::mkdtemp(tmpl);
    for (const char* sub : {"home", "config", "runtime"})
        fs::create_directories(root / sub);
    fs::permissions(root / "runtime", fs::perms::owner_all);
    std::ofstream(root / "home" / ".asoundrc") << "pcm.!default { type null }\n";
    const fs::path song = fs::path(QK_PROGRAM).parent_path() / "Samples" / "Welcome.qkn";
    const std::vector<std::string> env = {"DISPLAY=" + displayName, "HOME=" + (root / "home").string(),
                                          "XDG_CONFIG_HOME=" + (root / "config").string(),
                                          "XDG_RUNTIME_DIR=" + (root / "runtime").string(),
                                          "ASAN_OPTIONS=detect_leaks=0", "GDK_BACKEND=x11"};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::string> args = {QK_PROGRAM};
        if (fs::exists(song))
            args.push_back(song.string());
        const pid_t pid = Spawn(args, env);
        bool done = false;
        while (!done && std::chrono::steady_clock::now() - start < 60s) {
            if (Window w = FindMain(d, DefaultRootWindow(d)))
                done = Painted(d, w);
            if (!done)
                std::this_thread::sleep_for(5ms);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Stop(pid);
        if (!done) {
            state.SkipWithError("the main window was not painted within 60 s");
            break;
        }
        state.SetIterationTime(seconds);
    }
    XCloseDisplay(d);
    Stop(xvfb);
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_TimeToFirstPaint)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
