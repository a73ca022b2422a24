// Drawing speed: a page of 2000 music glyphs, text runs and lines drawn to an
// image, as a printed or on-screen score page draws them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/canvas/cairocanvas.h"
#include "platform/canvas/lsan_suppressions.h"
#include "platform/canvas/musicfonts.h"
#include "platform/canvas/recordingcanvas.h"

namespace {

// Registers the application fonts on the first call only, through a static initialised by the
// lambda. A failure is printed to stderr once and cached as false, so later calls never retry and
// each benchmark that needs fonts skips itself.
bool FontsReady() {
    static const bool ok = [] {
        std::string error;
        if (!qk::RegisterAppFonts(QK_APP_DIR, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        return true;
    }();
    return ok;
}

// 2000 glyphs of the note font (digits, dots, dashes, bar lines), 200 lyric
// syllables and 40 chord names, and the underlines, on a page of 40 lines.
int DrawPage(qk::Canvas& c) {
    using namespace qk;
    // Point sizes become device pixels through MulDiv(points, LogPixelsY, 72). For example, 18 pt
    // at 96 dpi gives 24 px, and at 300 dpi gives 75 px.
    FontSpec note = MusicFont(kMusicFontFace, MulDiv(18, c.LogPixelsY(), 72));
    FontSpec third = MusicFont(kMusicFontFace, MulDiv(12, c.LogPixelsY(), 72), CharSet::Ansi);
    FontSpec lyric;
    lyric.face = "DejaVu Sans";
    lyric.height = -MulDiv(10, c.LogPixelsY(), 72);
    c.SetBkMode(BkMode::Transparent);
    c.SetPen(Pen::Solid(kBlack, 1));
    // There are 14 entries, indexed by (line + i) % 14, so each line starts one glyph later than
    // the line above.
    static const char* kGlyphs[] = {"1", "2", "3", "4", "5", "6", "7", "0", "\xAF", "\xB7", " l ", "#", "q", "\xF6"};
    static const char* kSyllables[] = {"Twin", "kle", "lit", "tle", "star", "how", "I", "won", "der", "what"};
    static const char* kChords[] = {"C", "Am7", "bE", "G7sus4"};
    // A 1123-pixel page gives 28-pixel lines. The first line's y is 14.
    const int lineHeight = c.VertRes() / 40;
    int drawn = 0;
    for (int line = 0; line < 40; ++line) {
        int y = lineHeight / 2 + line * lineHeight;
        c.SelectFont(note);
        // The alignment must be reset here on each line, because the chord text below leaves it at
        // Left | Top.
        c.SetTextAlign(TextAlign::Center | TextAlign::Top);
        for (int i = 0; i < 50; ++i) {
            // The 50 glyphs are spread over the width minus 20-pixel margins. At 794 px wide, i =
            // 1 gives 20 + 754 / 50 = 35.
            int x = 20 + i * (c.HorzRes() - 40) / 50;
            c.TextOut(x, y, kGlyphs[(line + i) % 14]);
            ++drawn;
            // A short line is drawn under i = 1, 5, …, 49, which is 13 per line.
            if (i % 4 == 1) {
                c.MoveTo(x - 6, y + 20);
                c.LineTo(x + 6, y + 20);
            }
        }
        c.SelectFont(lyric);
        for (int i = 0; i < 5; ++i)
            c.TextOut(40 + i * 150, y + 26, kSyllables[(line * 5 + i) % 10]);
        c.SelectFont(third);
        c.SetTextAlign(TextAlign::Left | TextAlign::Top);
        c.TextOut(30, y - 14, kChords[line % 4]);
    }
    // Only note glyphs are counted: 40 lines of 50 gives 2000, whatever the page size.
    return drawn;
}

void BM_PageToImage(benchmark::State& state) {
    if (!FontsReady()) {
        state.SkipWithError("music fonts missing");
        return;
    }
    qk::Bitmap page(794, 1123);   // A4 at 96 dpi
    long glyphs = 0;
    for (auto _ : state) {
        // The canvas is made, cleared to white and flushed inside the timed loop, so its setup is
        // part of each measured page.
        auto c = qk::CairoCanvas::ForBitmap(page);
        c->FillSolidRect({0, 0, page.Width(), page.Height()}, qk::kWhite);
        glyphs += DrawPage(*c);
        c->Flush();
    }
    state.SetItemsProcessed(glyphs);
}
BENCHMARK(BM_PageToImage)->Unit(benchmark::kMillisecond);

void BM_PageToImageAt300Dpi(benchmark::State& state) {
    if (!FontsReady()) {
        state.SkipWithError("music fonts missing");
        return;
    }
    // This is A4 at 300 dpi. The fonts scale with the canvas's LogPixelsY. Unlike the 96 dpi case,
    // the page is not cleared each iteration.
    qk::Bitmap page(2480, 3508);
    long glyphs = 0;
    for (auto _ : state) {
        auto c = qk::CairoCanvas::ForBitmap(page, 300, 300);
        glyphs += DrawPage(*c);
        c->Flush();
    }
    state.SetItemsProcessed(glyphs);
}
BENCHMARK(BM_PageToImageAt300Dpi)->Unit(benchmark::kMillisecond);

void BM_PageToRecording(benchmark::State& state) {
    long glyphs = 0;
    for (auto _ : state) {
        // The recording needs no registered fonts, so there is no FontsReady check. DoNotOptimize
        // on the ops keeps the recorded work from being discarded.
        qk::RecordingCanvas c(qk::DeviceInfo{96, 96, 794, 1123, false});
        glyphs += DrawPage(c);
        benchmark::DoNotOptimize(c.Ops().data());
    }
    state.SetItemsProcessed(glyphs);
}
BENCHMARK(BM_PageToRecording)->Unit(benchmark::kMillisecond);

void BM_TextExtent(benchmark::State& state) {
    if (!FontsReady()) {
        state.SkipWithError("music fonts missing");
        return;
    }
    qk::Bitmap b(16, 16);
    // The canvas and font are set up once outside the loop, so only the measurement of one short
    // string is timed.
    auto c = qk::CairoCanvas::ForBitmap(b);
    c->SelectFont(qk::MusicFont(qk::kMusicFontFace, 24));
    for (auto _ : state)
        benchmark::DoNotOptimize(c->GetTextExtent(" { "));
}
BENCHMARK(BM_TextExtent);

}  // namespace
