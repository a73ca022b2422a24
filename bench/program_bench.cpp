// Time to first paint: the program is started on a song and the clock stops
// when its main window shows the painted outlook bar and the ruler's measure
// numbers (read back from the X server, as a user would see them); with each
// soundfont, on every core and pinned to one. And the resident memory 3 s
// after the start, also with the compressed soundfont's decoded copy in the
// program's cache folder. Without a display of its own the benchmark runs its
// own Xvfb.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/midi/soundfontcache.h"

// Last: the X headers define short macro names.
#include "bench/xsession.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qk::bench::Stop;

namespace {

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

// The benchmarks' display and home, and the two programs they start.
class Session : public qk::bench::XSession {
public:
    // Puts the decoded copy of a compressed soundfont in the program's cache
    // folder, as an earlier start leaves it; false (and why) when it cannot.
    bool CacheSoundFont(const std::string& font, std::string* error) {
        return qk::midi::BuildSoundFontCache(font, (Home() / ".cache" / "Quintalark" / "soundfonts").string(), error);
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
    // Any program: painted when the window whose name holds `title` is.
    Started StartPeer(const std::vector<std::string>& args, const std::string& title) {
        return Launch(args, {}, title, true, PaintedAnything);
    }

private:
    Started Launch(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                   const std::string& title, bool anywhere, bool (*painted)(Display*, Window)) {
        Started s;
        s.pid = Run(args, extraEnv);
        if (WaitWindow(title, anywhere, painted))
            s.seconds = Elapsed();
        return s;
    }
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
