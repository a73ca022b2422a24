// Wheel steps in the piano roll of the running program over long songs (1000
// and 8000 measures: a note a beat on the first melody with its syllable, a
// chord a measure), and the same steps in a peer's editor, both measured
// alike from the outside: a step lasts from its wheel event (sent through
// XTest; shift held for a horizontal one) until the window has finished the
// repaint it causes (the last drawing XDamage reports before the window stays
// quiet for a while). Without a display of its own the benchmark runs its own
// Xvfb.
//   wheel_bench                                   the benchmarks (ours only)
//   wheel_bench --write-song MEASURES SONG.qkn    writes a long song
//   wheel_bench --ours SONG.qkn AXIS STEPS        each step's milliseconds in our piano roll
//   wheel_bench --rosegarden SONG.mid AXIS STEPS  the same in Rosegarden's matrix editor
// AXIS is h (shift and the wheel: the next measures) or v (the wheel: the rows).
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "model/chords.h"
#include "model/measure.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"

// Last: the X headers define short macro names.
#include "bench/xsession.h"

#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qk::bench::Stop;
using qk::bench::XSession;

// A window is done with a step once it has drawn nothing for this long.
constexpr auto kQuiet = 150ms;

// ---- the song --------------------------------------------------------------------

bool WriteSong(int measures, const std::string& file) {
    qk::test::FakeEngine engine;
    qk::CQkDocumentData doc(&engine);
    doc.NewDocument();
    doc.GetDocInfo().title = "Long " + std::to_string(measures);
    CMidiFile& song = *doc.GetSong();
    song.GetMeasures()->SetMeasureCount(static_cast<uint32_t>(measures));
    const int q = song.GetTicksPerQuarter();
    CNoteList* list = song.GetNoteList(1);
    std::string verse;
    static const char* const kSyllables[] = {"la ", "li ", "lo ", "lu "};
    for (int m = 0; m < measures; ++m)
        for (int b = 0; b < 4; ++b) {
            auto n = CNoteData::FromMidiKey(55 + (m * 5 + b * 2) % 19, 100, static_cast<uint32_t>(q));
            n->SetTick(static_cast<int32_t>((m * 4 + b) * q));
            list->InsertByTick(std::move(n));
            verse += kSyllables[(m + b) % 4];
        }
    song.SetLyric(1, verse);
    // A chord a measure: the roots around the circle of fifths, major and minor.
    CChordPtrArray& chords = *song.GetChordArray();
    for (int m = 0; m < measures; ++m) {
        const auto tick = static_cast<int32_t>(m * 4 * q);
        chords.SetValueAt(ChordValue::kRoot, tick, static_cast<uint8_t>((m * 7) % 12));
        chords.SetValueAt(ChordValue::kChordType, tick, static_cast<uint8_t>(m % 2));
    }
    try {
        doc.SaveFile(file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
    return true;
}

// ---- input and repaints -----------------------------------------------------------

// What happens on the display: input sent through XTest, repaints of a window
// seen through XDamage.
class Probe {
public:
    explicit Probe(Display* d) : d_(d) {
        int error = 0, major = 0, minor = 0;
        ok_ = XDamageQueryExtension(d_, &damageEvent_, &error) && XTestQueryExtension(d_, &error, &error, &major, &minor);
    }
    bool Ok() const { return ok_; }

    void MovePointer(Window w, int x, int y) {
        Window child = 0;
        int rx = 0, ry = 0;
        XTranslateCoordinates(d_, w, DefaultRootWindow(d_), x, y, &rx, &ry, &child);
        XTestFakeMotionEvent(d_, -1, rx, ry, CurrentTime);
        XSync(d_, False);
    }
    void Click(Window w, int x, int y) {
        MovePointer(w, x, y);
        XTestFakeButtonEvent(d_, 1, True, CurrentTime);
        XTestFakeButtonEvent(d_, 1, False, CurrentTime);
        XSync(d_, False);
    }
    // Keys as xdotool names them ("ctrl+a", "m", "Escape"), to the focused window.
    void Keys(const std::string& combo) {
        std::vector<KeyCode> held;
        size_t from = 0;
        for (;;) {
            const size_t plus = combo.find('+', from);
            std::string name = combo.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
            if (name == "ctrl")
                name = "Control_L";
            else if (name == "shift")
                name = "Shift_L";
            else if (name == "alt")
                name = "Alt_L";
            const KeyCode code = XKeysymToKeycode(d_, XStringToKeysym(name.c_str()));
            if (code) {
                XTestFakeKeyEvent(d_, code, True, CurrentTime);
                held.push_back(code);
            }
            if (plus == std::string::npos)
                break;
            from = plus + 1;
        }
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            XTestFakeKeyEvent(d_, *it, False, CurrentTime);
        XSync(d_, False);
    }
    void Focus(Window w) {
        XSetInputFocus(d_, w, RevertToParent, CurrentTime);
        XSync(d_, False);
    }

    // Watches a window's repaints from now on.
    void Watch(Window w) {
        if (damage_)
            XDamageDestroy(d_, damage_);
        damage_ = XDamageCreate(d_, w, XDamageReportRawRectangles);
        XSync(d_, False);
    }
    // Waits until the watched window has drawn nothing for `quiet`; the time
    // of its last drawing (the start when it drew nothing), or nothing when it
    // did not come to rest within the limit.
    std::optional<Clock::time_point> Settle(Clock::time_point start, std::chrono::milliseconds quiet,
                                            std::chrono::seconds limit = 20s) {
        Clock::time_point last = start;
        const Clock::time_point until = start + limit;
        for (;;) {
            while (XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                if (e.type == damageEvent_ + XDamageNotify)
                    last = Clock::now();
            }
            const Clock::time_point now = Clock::now();
            if (now - last >= quiet)
                return last;
            if (now > until)
                return std::nullopt;
            pollfd in{ConnectionNumber(d_), POLLIN, 0};
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(quiet - (now - last)).count();
            ::poll(&in, 1, static_cast<int>(std::max<long long>(1, wait)));
        }
    }
    // One wheel step, down or up (a horizontal one with shift held: right or
    // left): its milliseconds until the window is done, or -1 when it never
    // came to rest.
    double WheelStep(bool horizontal, bool down = true) {
        const KeyCode shift = XKeysymToKeycode(d_, XK_Shift_L);
        if (horizontal) {
            XTestFakeKeyEvent(d_, shift, True, CurrentTime);
            XSync(d_, False);
        }
        Settle(Clock::now(), 20ms);  // whatever pressing shift draws is not the step's
        const Clock::time_point start = Clock::now();
        const unsigned button = down ? 5 : 4;
        XTestFakeButtonEvent(d_, button, True, CurrentTime);
        XTestFakeButtonEvent(d_, button, False, CurrentTime);
        XSync(d_, False);
        const std::optional<Clock::time_point> done = Settle(start, kQuiet);
        if (horizontal) {
            XTestFakeKeyEvent(d_, shift, False, CurrentTime);
            XSync(d_, False);
            Settle(Clock::now(), 50ms);
        }
        return done ? std::chrono::duration<double, std::milli>(*done - start).count() : -1;
    }

private:
    Display* d_;
    bool ok_ = false;
    int damageEvent_ = 0;
    Damage damage_ = 0;
};

// The box of the pixels of one colour in a part of a window (empty: none).
struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool Empty() const { return right < left; }
};
Box FindColour(Display* d, Window w, int x0, int y0, int width, int height, unsigned long rgb) {
    Box box;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)
        return box;
    width = std::min(width, a.width - x0);
    height = std::min(height, a.height - y0);
    if (width <= 0 || height <= 0)
        return box;
    XImage* img = XGetImage(d, w, x0, y0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                            ZPixmap);
    if (!img)
        return box;
    box = {x0 + width, y0 + height, -1, -1};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((XGetPixel(img, x, y) & 0xFFFFFF) == rgb) {
                box.left = std::min(box.left, x0 + x);
                box.top = std::min(box.top, y0 + y);
                box.right = std::max(box.right, x0 + x);
                box.bottom = std::max(box.bottom, y0 + y);
            }
    XDestroyImage(img);
    return box;
}

// Mapped and at least this large.
bool Shown(Display* d, Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && a.width >= 200 && a.height >= 200;
}

// ---- the two programs -----------------------------------------------------------

// A program with an editor open on a long song, the pointer over its notes:
// the steps are taken there.
struct Editor {
    pid_t pid = -1;
    Window window = 0;
    std::string error;
};

// Our program on the song, the piano roll opened from its outlook bar item
// (the icon's orange) once the window has come to rest, the pointer over the
// note pane (right of the keyboard's tall ivory strip; the item's icon has
// ivory keys too).
Editor OpenOurs(XSession& session, Probe& probe, const std::string& song) {
    Editor e;
    Display* d = session.GetDisplay();
    e.pid = session.Run({QK_PROGRAM, song});
    const std::string title = "Quintalark - " + fs::path(song).filename().string();
    constexpr int kOutlook = 160;
    auto itemShown = [](Display* dd, Window w) {
        return Shown(dd, w) && !FindColour(dd, w, 0, 0, kOutlook, 600, 0xF08C1E).Empty();
    };
    e.window = session.WaitWindow(title, false, itemShown, 180);
    if (!e.window) {
        e.error = "our window or its piano-roll item did not show";
        return e;
    }
    probe.Watch(e.window);
    probe.Settle(Clock::now(), 1s, 120s);
    const Box item = FindColour(d, e.window, 0, 0, kOutlook, 600, 0xF08C1E);
    Box strip;
    for (int attempt = 0; attempt < 5 && strip.Empty(); ++attempt) {
        probe.Click(e.window, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
        for (int i = 0; i < 100 && strip.Empty(); ++i) {
            std::this_thread::sleep_for(100ms);
            strip = FindColour(d, e.window, kOutlook, 0, 1280, 1024, 0xFFFFF0);
            if (strip.bottom - strip.top < 100)
                strip = {};
        }
    }
    if (strip.Empty()) {
        e.error = "the piano roll did not show";
        return e;
    }
    probe.MovePointer(e.window, strip.right + 250, strip.top + 90);
    return e;
}

// The names of the display's shown top-level windows, each after a space.
std::string ShownNames(Display* d) {
    std::string names;
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n))
        return names;
    for (unsigned i = 0; i < n; ++i) {
        char* name = nullptr;
        if (Shown(d, kids[i]) && XFetchName(d, kids[i], &name) && name) {
            names += " \"" + std::string(name) + "\"";
            XFree(name);
        }
    }
    if (kids)
        XFree(kids);
    return names;
}

// Rosegarden on the song as a MIDI file, every segment in its matrix editor,
// the pointer over the editor's middle. (On a busy machine it may read the
// 8000 measures for minutes before its window shows.)
Editor OpenRosegarden(XSession& session, Probe& probe, const std::string& midi) {
    Editor e;
    Display* d = session.GetDisplay();
    e.pid = session.Run({"rosegarden", midi});
    const std::string name = fs::path(midi).filename().string() + " - Rosegarden";
    const Window main = session.WaitWindow(name, true, Shown, 900);
    if (!main) {
        e.error = "Rosegarden's window did not show";
        return e;
    }
    std::this_thread::sleep_for(2s);
    for (int i = 0; i < 20 && !e.window; ++i) {
        // (On a busy machine the welcome dialog may come late, and take the keys.)
        if (Window welcome = qk::bench::FindNamed(d, DefaultRootWindow(d), "Welcome!", false)) {
            probe.Focus(welcome);
            probe.Keys("Escape");
        }
        probe.Focus(main);
        probe.Keys("ctrl+a");
        probe.Keys("m");
        for (int k = 0; k < 150 && !e.window; ++k) {
            std::this_thread::sleep_for(200ms);
            if (Window w = qk::bench::FindNamed(d, DefaultRootWindow(d), "Matrix", true); w && Shown(d, w))
                e.window = w;
        }
    }
    if (!e.window) {
        e.error = "Rosegarden's matrix editor did not open; its windows:" + ShownNames(d);
        return e;
    }
    XWindowAttributes a;
    XGetWindowAttributes(d, e.window, &a);
    probe.MovePointer(e.window, a.width / 2, a.height / 2);
    return e;
}

// Opens an editor and takes the steps: each step's milliseconds (-1: it never
// came to rest), or an error.
std::vector<double> Steps(const std::function<Editor(XSession&, Probe&)>& open, bool horizontal, int steps,
                          std::string* error) {
    XSession session;
    if (session.Error()) {
        *error = session.Error();
        return {};
    }
    Probe probe(session.GetDisplay());
    if (!probe.Ok()) {
        *error = "the display has no XTest or no DAMAGE";
        return {};
    }
    Editor editor = open(session, probe);
    std::vector<double> times;
    if (editor.error.empty()) {
        probe.Watch(editor.window);
        // The opening is over: the window rests first.
        if (!probe.Settle(Clock::now(), 1s, 120s))
            editor.error = "the editor never came to rest";
        // Sideways on through the song; up and down ten rows' steps at a
        // time, so that every step moves the rows.
        for (int i = 0; i < steps && editor.error.empty(); ++i)
            times.push_back(probe.WheelStep(horizontal, horizontal || (i / 10) % 2 == 0));
    }
    *error = editor.error;
    Stop(editor.pid);
    return times;
}

// ---- the benchmarks (ours only) ------------------------------------------------------

void BM_PianoRollWheelStep(benchmark::State& state) {
    const int measures = static_cast<int>(state.range(0));
    const bool horizontal = state.range(1) != 0;
    char tmpl[] = "/tmp/qkwheel-XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    const std::string song = (dir / ("Long" + std::to_string(measures) + ".qkn")).string();
    if (!WriteSong(measures, song)) {
        state.SkipWithError("the song could not be written");
        return;
    }
    std::string error;
    std::vector<double> times;
    for (auto _ : state) {
        times = Steps([&](XSession& s, Probe& sc) { return OpenOurs(s, sc, song); }, horizontal, 12, &error);
        if (!error.empty())
            break;
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        state.SetIterationTime(sorted[sorted.size() / 2] / 1e3);
        state.counters["max_ms"] = sorted.back();
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!error.empty())
        state.SkipWithError(error.c_str());
    state.SetLabel(horizontal ? "shift+wheel" : "wheel");
}
BENCHMARK(BM_PianoRollWheelStep)
    ->ArgsProduct({{1000, 8000}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--write-song" && argc == 4)
        return WriteSong(std::atoi(argv[2]), argv[3]) ? 0 : 1;
    if ((mode == "--ours" || mode == "--rosegarden") && argc == 5) {
        const std::string file = fs::absolute(argv[2]).string();
        const bool horizontal = std::string(argv[3]) == "h";
        std::string error;
        const std::vector<double> times =
            Steps([&](XSession& s, Probe& sc) { return mode == "--ours" ? OpenOurs(s, sc, file) : OpenRosegarden(s, sc, file); },
                  horizontal, std::atoi(argv[4]), &error);
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        for (double t : times)
            std::printf("%.2f\n", t);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
