// The print layout on long songs: every page of a song with lyrics and chords
// written to a PDF file (the cost should grow with the pages), and a page
// turn: the next page drawn into the view's off-screen page.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/canvas/bitmap.h"
#include "platform/canvas/cairocanvas.h"
#include "platform/canvas/lsan_suppressions.h"
#include "platform/canvas/musicfonts.h"
#include "printview/core/staffprnlogic.h"
#include "printview/tests/printtestsong.h"

namespace {

bool Fonts() {
    static const bool ok = [] {
        std::string error;
        return qk::RegisterAppFonts(QK_APP_DIR, &error);
    }();
    return ok;
}

// The busy song laid out on pages as the view lays it out (both melodies).
struct BusyLayout {
    explicit BusyLayout(int measures) : song(printtest::MakeBusySong(measures)) {
        logic.SetSong(song.get());
        logic.SetMelodyChoice(orvedal::StaffPrnLogic::kBothMelodies);
        logic.UpdatePages();
    }
    std::unique_ptr<CMidiFile> song;
    qk::Bitmap referenceBitmap{8, 8};
    std::unique_ptr<qk::CairoCanvas> reference = qk::CairoCanvas::ForBitmap(referenceBitmap, 96, 96);
    qk::PageLayout layout;
    orvedal::StaffPrnLogic logic{*reference, layout};
};

void BM_PdfOfEveryPage(benchmark::State& state) {
    if (!Fonts()) {
        state.SkipWithError("the music fonts are not in the application folder");
        return;
    }
    BusyLayout busy(static_cast<int>(state.range(0)));
    orvedal::StaffPrnLogic& logic = busy.logic;
    const int pages = logic.PageCount();
    const std::string path = "/tmp/qk-printview-bench-" + std::to_string(::getpid()) + ".pdf";
    for (auto _ : state) {
        std::string error;
        if (!logic.ExportPdf(path, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::remove(path.c_str());
    state.counters["pages"] = pages;
    // Seconds of CPU a page: the same at every size when the cost is linear.
    state.counters["s_per_page"] =
        benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetComplexityN(pages);
}
BENCHMARK(BM_PdfOfEveryPage)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_PageTurn(benchmark::State& state) {
    if (!Fonts()) {
        state.SkipWithError("the music fonts are not in the application folder");
        return;
    }
    BusyLayout busy(1000);
    orvedal::StaffPrnLogic& logic = busy.logic;
    const int pages = logic.PageCount();
    qk::Bitmap page(logic.Page().width, logic.Page().height);
    for (auto _ : state) {
        if (!logic.NextPage())
            logic.SetCurrentPage(0);
        auto canvas = qk::CairoCanvas::ForBitmap(page, 96, 96);
        logic.RenderPage(*canvas, logic.CurrentPage(), true);
        canvas->Flush();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PageTurn)->Unit(benchmark::kMillisecond);

}  // namespace
