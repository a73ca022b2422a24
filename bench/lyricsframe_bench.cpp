// Opening the lyrics frame of the running program on long songs (1000 and
// 8000 measures, a note a beat and two verses of a syllable a note): from the
// click on its item of the outlook bar (sent through XTest) to the frame
// painted with the lyric in its editor (read back from the X server), and
// the memory the program has taken on for it 2 s later (counter "grown_mb").
// Goal at 8000 measures: at most 300 ms and 10 MB. Without a display of its
// own the benchmark runs its own Xvfb.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "model/measure.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"

// Last: the X headers define short macro names.
#include "bench/xsession.h"

#include <X11/extensions/XTest.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool WriteSong(int measures, const fs::path& file) {
    qk::test::FakeEngine engine;
    qk::CQkDocumentData doc(&engine);
    doc.NewDocument();
    CMidiFile& song = *doc.GetSong();
    song.GetMeasures()->SetMeasureCount(static_cast<uint32_t>(measures));
    std::string verse;
    for (int m = 0; m < measures; ++m)
        for (int i = 0; i < 4; ++i) {
            auto n = CNoteData::FromMidiKey(60 + (m + i) % 12, 100, 120);
            n->SetTick(m * 480 + i * 120);
            song.GetNoteList(1)->InsertByTick(std::move(n));
            verse += (m + i) % 2 ? "la " : "sing ";
        }
    song.SetLyric(1, verse + "\r\n" + verse);
    try {
        doc.SaveFile(file.string());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
    return true;
}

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
    XImage* img =
        XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!img) return p;
    p.width = a.width;
    p.height = a.height;
    p.rgb.reserve(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height));
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) p.rgb.push_back(XGetPixel(img, x, y) & 0xFFFFFF);
    XDestroyImage(img);
    return p;
}

// Painted: the outlook bar's colour is on the screen.
bool OutlookPainted(Display* d, Window w) {
    const Pixels p = Grab(d, w);
    return std::count(p.rgb.begin(), p.rgb.end(), 0x60708Cul) > 1000;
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

void Click(Display* d, Window w, int x, int y) {
    Window child = 0;
    int rx = 0, ry = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

// Resident memory of a process in megabytes (0 when it is gone).
double ResidentMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

void BM_LyricsFrameOpen(benchmark::State& state) {
    qk::bench::XSession session;
    if (session.Error()) {
        state.SkipWithError(session.Error());
        return;
    }
    int error = 0, major = 0, minor = 0;
    Display* d = session.GetDisplay();
    if (!XTestQueryExtension(d, &error, &error, &major, &minor)) {
        state.SkipWithError("the display has no XTest");
        return;
    }
    const int measures = static_cast<int>(state.range(0));
    const fs::path song = session.Root() / ("Lyrics" + std::to_string(measures) + ".qkn");
    if (!WriteSong(measures, song)) {
        state.SkipWithError("the song could not be written");
        return;
    }
    double grown = 0;
    for (auto _ : state) {
        const pid_t pid = session.Run({QK_PROGRAM, song.string()});
        const Window w = session.WaitWindow("Quintalark - ", false, OutlookPainted);
        const std::pair<int, int> item = w ? LyricsItem(Grab(d, w)) : std::pair{-1, -1};
        if (item.first < 0) {
            qk::bench::Stop(pid);
            state.SkipWithError("no lyrics item in the outlook bar within 60 s");
            break;
        }
        // The program at rest before the click.
        std::this_thread::sleep_for(2s);
        const double before = ResidentMb(pid);
        const auto clicked = Clock::now();
        Click(d, w, item.first, item.second);
        bool painted = false;
        while (!painted && Clock::now() - clicked < 60s) {
            painted = LyricsFramePainted(Grab(d, w));
            if (!painted) std::this_thread::sleep_for(5ms);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - clicked).count();
        std::this_thread::sleep_for(2s);
        grown = ResidentMb(pid) - before;
        qk::bench::Stop(pid);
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
