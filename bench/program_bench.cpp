// Time to first paint: the program is started on a song and the clock stops
// when its main window shows the painted outlook bar and the ruler's measure
// numbers (read back from the X server, as a user would see them); with each
// soundfont, on every core and pinned to one. And the resident memory 3 s
// after the start, also with the compressed soundfont's decoded copy in the
// program's cache folder. And the opening of the lyrics frame on long songs. Without a display of its own the benchmark runs its
// own Xvfb.
#include "platform/midi/soundfontcache.h"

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
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/measure.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"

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

// Windows come and go while the tree is walked (a splash closes, a program
// quits): a request about one that has gone fails, and the walk goes on
// without it, instead of Xlib's default handler ending the benchmark.
int IgnoreGoneWindows(Display*, XErrorEvent* e) {
    if (e->error_code == BadWindow || e->error_code == BadDrawable || e->error_code == BadMatch)
        return 0;
    std::fprintf(stderr, "X error %d (request %d)\n", e->error_code, e->request_code);
    return 0;
}

// The first window under `w` whose name starts with `prefix` (anywhere in
// the name when `anywhere`).
Window FindNamed(Display* d, Window w, const std::string& text, bool anywhere) {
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

// Painted, for a peer program whose pictures we do not know: mapped, and its
// top rows hold the colours of drawn content (a blank or half-made window
// holds only a few).
bool PaintedAnything(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable || a.width < 200 || a.height < 200)
        return false;
    XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(std::min(a.height, 300)),
                            AllPlanes, ZPixmap);
    if (!img)
        return false;
    std::set<unsigned long> colours;
    for (int y = 0; y < img->height && colours.size() < 16; y += 2)
        for (int x = 0; x < img->width && colours.size() < 16; x += 2)
            colours.insert(XGetPixel(img, x, y));
    XDestroyImage(img);
    return colours.size() >= 16;
}

// The soundfonts the start-up goals name: the one the package list installs,
// and the compressed one that comes first in the program's list when present
// (the benchmarks' own package list installs it).
const char* const kSoundFonts[] = {"/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                   "/usr/share/sounds/sf3/MuseScore_General.sf3"};

// A display (the caller's, or an Xvfb of our own) and a private home for the
// program, for as long as a benchmark runs.
class Session {
public:
    Session() {
        const char* display = std::getenv("DISPLAY");
        std::string name = display && *display ? display : "";
        if (name.empty()) {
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
                    name = ":" + std::to_string(std::atoi(buf));
                ::close(fds[0]);
            }
            if (name.empty()) {
                error_ = "no X display and no Xvfb";
                return;
            }
        }
        for (int i = 0; i < 50 && !d_; ++i) {
            d_ = XOpenDisplay(name.c_str());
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
        env_ = {"DISPLAY=" + name,
                "HOME=" + (root_ / "home").string(),
                "XDG_CONFIG_HOME=" + (root_ / "config").string(),
                "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(),
                "ASAN_OPTIONS=detect_leaks=0",
                "GDK_BACKEND=x11"};
    }
    ~Session() {
        if (d_)
            XCloseDisplay(d_);
        Stop(xvfb_);
        std::error_code ec;
        if (!root_.empty())
            fs::remove_all(root_, ec);
    }
    const char* Error() const { return error_; }
    Display* GetDisplay() const { return d_; }
    const fs::path& Root() const { return root_; }

    // Puts the decoded copy of a compressed soundfont in the program's cache
    // folder, as an earlier start leaves it; false (and why) when it cannot.
    bool CacheSoundFont(const std::string& font, std::string* error) {
        return qk::midi::BuildSoundFontCache(font, (root_ / "home" / ".cache" / "Quintalark" / "soundfonts").string(),
                                             error);
    }

    // Starts the program on Welcome.qkn with a soundfont, pinned to the first
    // core or not, and waits for its painted main window: the process (to be
    // stopped by the caller) and the seconds from the start, or -1 and no
    // seconds when nothing was painted within 60 s.
    struct Started {
        pid_t pid = -1;
        double seconds = -1;
    };
    Started Start(const std::string& soundFont, bool pinned) {
        const fs::path song = fs::path(QK_PROGRAM).parent_path() / "Samples" / "Welcome.qkn";
        std::vector<std::string> args;
        if (pinned)
            args = {"taskset", "-c", "0"};
        args.push_back(QK_PROGRAM);
        if (fs::exists(song))
            args.push_back(song.string());
        return Launch(args, {"QK_SOUNDFONT=" + soundFont}, "Quintalark - ", false, Painted);
    }
    // The program on a song of ours, with the first soundfont.
    Started StartOn(const fs::path& song) {
        return Launch({QK_PROGRAM, song.string()}, {"QK_SOUNDFONT=" + std::string(kSoundFonts[0])}, "Quintalark - ",
                      false, Painted);
    }
    // Any program: painted when the window whose name holds `title` is.
    Started StartPeer(const std::vector<std::string>& args, const std::string& title) {
        return Launch(args, {}, title, true, PaintedAnything);
    }
    Started Launch(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                   const std::string& title, bool anywhere, bool (*painted)(Display*, Window)) {
        std::vector<std::string> env = env_;
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        Started s;
        start_ = std::chrono::steady_clock::now();
        s.pid = Spawn(args, env);
        bool done = false;
        while (!done && Elapsed() < 60) {
            if (Window w = FindNamed(d_, DefaultRootWindow(d_), title, anywhere))
                done = painted(d_, w);
            if (!done)
                std::this_thread::sleep_for(5ms);
        }
        if (done)
            s.seconds = Elapsed();
        return s;
    }
    double Elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    pid_t xvfb_ = -1;
    Display* d_ = nullptr;
    fs::path root_;
    std::vector<std::string> env_;
    const char* error_ = nullptr;
    std::chrono::steady_clock::time_point start_;
};

// Resident memory of a process in megabytes (0 when it is gone).
double ResidentMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// False, with the benchmark skipped and why, when the soundfont or a display is missing.
bool CanStart(benchmark::State& state, const std::string& font, const Session& session) {
    if (!fs::exists(font)) {
        state.SkipWithError((font + " is not installed (./dev.sh bench installs it)").c_str());
        return false;
    }
    if (session.Error()) {
        state.SkipWithError(session.Error());
        return false;
    }
    return true;
}

// Time to the first paint with each soundfont, on every core and pinned to one.
void BM_TimeToFirstPaint(benchmark::State& state) {
    const std::string font = kSoundFonts[state.range(0)];
    Session session;
    if (!CanStart(state, font, session))
        return;
    for (auto _ : state) {
        const auto started = session.Start(font, state.range(1) != 0);
        Stop(started.pid);
        if (started.seconds < 0) {
            state.SkipWithError("the main window was not painted within 60 s");
            break;
        }
        state.SetIterationTime(started.seconds);
    }
    state.SetLabel(fs::path(font).filename().string() + (state.range(1) ? ", one core" : ", every core"));
}
BENCHMARK(BM_TimeToFirstPaint)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Resident memory 3 s after the start, the song shown and nothing played;
// with each soundfont, and (second argument 1) the compressed one with its
// decoded copy made by an earlier start.
void BM_ResidentAfterStart(benchmark::State& state) {
    const std::string font = kSoundFonts[state.range(0)];
    Session session;
    if (!CanStart(state, font, session))
        return;
    if (std::string error; state.range(1) && !session.CacheSoundFont(font, &error)) {
        state.SkipWithError(("no decoded copy: " + error).c_str());
        return;
    }
    double mb = 0;
    for (auto _ : state) {
        const auto started = session.Start(font, false);
        if (started.seconds < 0) {
            Stop(started.pid);
            state.SkipWithError("the main window was not painted within 60 s");
            break;
        }
        while (session.Elapsed() < 3.0)
            std::this_thread::sleep_for(10ms);
        mb = ResidentMb(started.pid);
        Stop(started.pid);
    }
    state.counters["resident_mb"] = mb;
    state.SetLabel(fs::path(font).filename().string() + (state.range(1) ? ", decoded copy" : ""));
}
BENCHMARK(BM_ResidentAfterStart)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- the lyrics frame ---------------------------------------------------------------

// A window's pixels (0xRRGGBB), row by row; empty when it can't be read.
struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned long> rgb;
    unsigned long At(int x, int y) const { return rgb[static_cast<std::size_t>(y * width + x)]; }
};
Pixels Grab(Display* d, Window w) {
    Pixels p;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return p;
    XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                            ZPixmap);
    if (!img) return p;
    p.width = a.width;
    p.height = a.height;
    p.rgb.reserve(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height));
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) p.rgb.push_back(XGetPixel(img, x, y) & 0xFFFFFF);
    XDestroyImage(img);
    return p;
}

// The lyrics item of the outlook bar (its icon's red lyric line), or {-1, -1}.
std::pair<int, int> LyricsItem(const Pixels& p) {
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < std::min(160, p.width); ++x)
            if (p.At(x, y) == 0xBE1E1E) return {x + 8, y - 8};
    return {-1, -1};
}

// The lyrics frame is painted: the melody view's grey background spans rows
// and the editor below it shows the lyric's letters.
bool LyricsFramePainted(const Pixels& p) {
    int bottom = -1;
    for (int y = 0; y < p.height; ++y) {
        int grey = 0;
        for (int x = 0; x < p.width; ++x) grey += p.At(x, y) == 0xC0C0C0;
        if (grey >= 300) bottom = y;
    }
    if (bottom < 0) return false;
    int ink = 0;
    for (int y = bottom + 10; y < std::min(p.height, bottom + 150); ++y)
        for (int x = 170; x < p.width; ++x) {
            const unsigned long c = p.At(x, y);
            ink += ((c >> 16) & 0xFF) < 90 && ((c >> 8) & 0xFF) < 90 && (c & 0xFF) < 90;
        }
    return ink >= 100;
}

// Opening the lyrics frame on a song of 1000 or 8000 measures with two verses
// (a syllable for each of four notes a measure): from the click on its item
// of the outlook bar to the frame painted with the lyric in its editor, and
// the memory the process has taken on for it 2 s later (counter
// "grown_mb"). Goal at 8000 measures: at most 300 ms and 10 MB.
void BM_LyricsFrameOpen(benchmark::State& state) {
    Session session;
    if (!CanStart(state, kSoundFonts[0], session)) return;
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) {
        state.SkipWithError("xdotool is not installed");
        return;
    }
    const int measures = static_cast<int>(state.range(0));
    const fs::path song = session.Root() / ("Lyrics" + std::to_string(measures) + ".qkn");
    {
        qk::test::FakeEngine engine;
        qk::CQkDocumentData doc(&engine);
        doc.NewDocument();
        CMidiFile& s = *doc.GetSong();
        s.GetMeasures()->SetMeasureCount(static_cast<uint32_t>(measures));
        for (int m = 0; m < measures; ++m)
            for (int i = 0; i < 4; ++i) {
                auto n = CNoteData::FromMidiKey(60 + (m + i) % 12, 100, 120);
                n->SetTick(m * 480 + i * 120);
                s.GetNoteList(1)->InsertByTick(std::move(n));
            }
        std::string verse;
        for (int i = 0; i < measures * 4; ++i) verse += i % 2 ? "la " : "sing ";
        s.SetLyric(1, verse + "\r\n" + verse);
        doc.SaveFile(song.string());
    }
    double grown = 0;
    for (auto _ : state) {
        const auto started = session.StartOn(song);
        if (started.seconds < 0) {
            Stop(started.pid);
            state.SkipWithError("the main window was not painted within 60 s");
            break;
        }
        Display* d = session.GetDisplay();
        const Window w = FindNamed(d, DefaultRootWindow(d), "Quintalark - ", false);
        const std::pair<int, int> item = LyricsItem(Grab(d, w));
        if (item.first < 0) {
            Stop(started.pid);
            state.SkipWithError("no lyrics item in the outlook bar");
            break;
        }
        // The program at rest before the click.
        std::this_thread::sleep_for(2s);
        const double before = ResidentMb(started.pid);
        const std::string click = "xdotool mousemove --window " + std::to_string(w) + " " +
                                  std::to_string(item.first) + " " + std::to_string(item.second) + " click 1";
        const auto clicked = std::chrono::steady_clock::now();
        if (std::system(click.c_str()) != 0) {
            Stop(started.pid);
            state.SkipWithError("xdotool failed");
            break;
        }
        bool painted = false;
        while (!painted && std::chrono::steady_clock::now() - clicked < 60s) {
            painted = LyricsFramePainted(Grab(d, w));
            if (!painted) std::this_thread::sleep_for(5ms);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count();
        std::this_thread::sleep_for(2s);
        grown = ResidentMb(started.pid) - before;
        Stop(started.pid);
        if (!painted) {
            state.SkipWithError("the lyrics frame was not painted within 60 s");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["grown_mb"] = grown;
}
BENCHMARK(BM_LyricsFrameOpen)->Arg(1000)->Arg(8000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

// One start, its milliseconds to the first paint on the output (bench/ratios.sh
// alternates these with a peer's), or with --resident first, its resident
// megabytes 3 s after the start:
//   program_bench [--resident] --once              ours on Welcome.qkn, the first soundfont
//   program_bench [--resident] --peer TITLE CMD... a peer, painted when its window named
//                                                  with TITLE is
int main(int argc, char** argv) {
    const bool resident = argc > 1 && std::string(argv[1]) == "--resident";
    const int first = resident ? 2 : 1;
    const std::string mode = argc > first ? argv[first] : "";
    if (mode == "--once" || (mode == "--peer" && argc > first + 2)) {
        Session session;
        if (session.Error()) {
            std::fprintf(stderr, "%s\n", session.Error());
            return 2;
        }
        Session::Started started =
            mode == "--once"
                ? session.Start(kSoundFonts[0], false)
                : session.StartPeer(std::vector<std::string>(argv + first + 2, argv + argc), argv[first + 1]);
        double mb = 0;
        if (resident && started.seconds >= 0) {
            while (session.Elapsed() < 3.0)
                std::this_thread::sleep_for(10ms);
            mb = ResidentMb(started.pid);
        }
        Stop(started.pid);
        if (started.seconds < 0 || (resident && mb <= 0))
            return 1;
        std::printf("%.1f\n", resident ? mb : started.seconds * 1e3);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
