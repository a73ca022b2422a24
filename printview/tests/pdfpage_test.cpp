// The first page of a busy song, written to PDF and rasterised by pdftoppm,
// and drawn by the Cairo canvas into an image (as the screen draws it), each
// compared with a reference made from the same song by the drawing code as it
// stood before the PDF output was made faster, made again when a page's first
// line got the room of its chord names, when the song's first line stopped
// showing the cut-off end of its time signature and when every system's chord
// names got a row of their own (printview/tests/data/). Drawing
// that is left out, doubled in the wrong place or moved shows as ink where the
// reference has none. The images of a run are kept in the test output folder;
// a reference is replaced only by one of them, after looking at both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/canvas/bitmap.h"
#include "platform/canvas/cairocanvas.h"
#include "platform/canvas/recordingcanvas.h"
#include "platform/canvas/tests/font_setup.h"
#include "printview/core/staffprnlogic.h"
#include "printview/tests/printtestsong.h"

using namespace orvedal;

namespace {

// A grey image: one byte a pixel, 0 black, 255 white.
struct Grey {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    int At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Grey FromBitmap(const qk::Bitmap& b) {
    Grey g{b.Width(), b.Height(), {}};
    g.pixels.resize(size_t(g.width) * size_t(g.height));
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const qk::Color c = b.PixelAt(x, y);
            g.pixels[size_t(y) * size_t(g.width) + size_t(x)] = static_cast<unsigned char>((c.r * 3 + c.g * 6 + c.b) / 10);
        }
    return g;
}

std::optional<Grey> LoadGrey(const std::string& png) {
    std::string error;
    std::optional<qk::Bitmap> b = qk::Bitmap::LoadPng(png, &error);
    EXPECT_TRUE(b) << png << ": " << error;
    if (!b)
        return std::nullopt;
    return FromBitmap(*b);
}

// How two renderings of a page differ: the mean ink (255 - grey) of blocks of
// kBlock x kBlock pixels, so that anti-aliasing that differs along an edge
// weighs little while a missing or moved line of one pixel does not.
struct Difference {
    static constexpr int kBlock = 4;
    static constexpr int kTolerance = 48;
    int inkBlocks = 0;      // blocks with ink in either image
    int worstBlock = 0;     // largest difference of a block's mean ink (0..255)
    int badBlocks = 0;      // blocks whose mean ink differs by more than kTolerance
};

Difference Compare(const Grey& a, const Grey& b) {
    Difference d;
    const int n = Difference::kBlock;
    for (int by = 0; by + n <= std::min(a.height, b.height); by += n)
        for (int bx = 0; bx + n <= std::min(a.width, b.width); bx += n) {
            int inkA = 0, inkB = 0;
            for (int y = by; y < by + n; ++y)
                for (int x = bx; x < bx + n; ++x) {
                    inkA += 255 - a.At(x, y);
                    inkB += 255 - b.At(x, y);
                }
            inkA /= n * n;
            inkB /= n * n;
            if (inkA > 32 || inkB > 32)
                ++d.inkBlocks;
            const int diff = std::abs(inkA - inkB);
            d.worstBlock = std::max(d.worstBlock, diff);
            if (diff > Difference::kTolerance)
                ++d.badBlocks;
        }
    return d;
}

std::string Reference(const std::string& name) { return std::string(QK_SOURCE_DIR) + "/printview/tests/data/" + name; }

// The song of the references: the busy song's first 40 measures, both
// melodies, a title object on page 1; pages at 96 dots per inch.
class PdfPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qk::test::AppFontsRegistered());
        items.items = {{{0, 0, 120, 12, 2}, 0, 0, "Evening Song"}};
        logic.SetItems(&items);
        ASSERT_TRUE(logic.SetSong(song.get()));
        logic.SetMelodyChoice(StaffPrnLogic::kBothMelodies);
        ASSERT_GE(logic.UpdatePages(), 2);
        ASSERT_EQ(logic.Page().dpiX, 96);
    }

    // The page drawn into an image, as the view's page window draws it
    // (without the view's clip and background, as on paper); kept as name.
    Grey DrawnPage(int page, const std::string& name) {
        qk::Bitmap bitmap(logic.Page().width, logic.Page().height);
        {
            auto canvas = qk::CairoCanvas::ForBitmap(bitmap, logic.Page().dpiX, logic.Page().dpiY);
            logic.RenderPage(*canvas, page, false);
            canvas->Flush();
        }
        std::string error;
        EXPECT_TRUE(bitmap.SavePng(qk::test::OutputPath(name), &error)) << error;
        return FromBitmap(bitmap);
    }

    // A page of the exported PDF file rasterised at 96 dots per inch, kept as
    // name (the PDF beside it, named after it: tests run side by side).
    std::optional<Grey> PdfPage(int page, const std::string& name) {
        const std::string pdf = qk::test::OutputPath(name.substr(0, name.size() - 4) + ".pdf");
        std::filesystem::remove(pdf);
        std::string error;
        EXPECT_TRUE(logic.ExportPdf(pdf, &error)) << error;
        std::string base = qk::test::OutputPath(name);
        base.erase(base.size() - 4);   // pdftoppm adds ".png"
        const std::string command = "pdftoppm -png -gray -singlefile -r 96 -f " + std::to_string(page + 1) + " -l " +
                                    std::to_string(page + 1) + " '" + pdf + "' '" + base + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return LoadGrey(base + ".png");
    }

    std::unique_ptr<CMidiFile> song = printtest::MakeBusySong(40);
    printtest::TextItems items;
    qk::RecordingCanvas screen{qk::DeviceInfo{96, 96, 1280, 1024, false}, qk::RecordingCanvas::Metrics::Real};
    qk::PageLayout layout;
    StaffPrnLogic logic{screen, layout};
};

}  // namespace

// Notes with underlines, dashes and dots on two melodies, two verses, chord
// names, the page number and a page object: the PDF's page and the page drawn
// into an image, each against its reference.
TEST_F(PdfPageTest, PagesLookAsTheyDid) {
    const std::optional<Grey> pdf = PdfPage(0, "printview-pdfpage-1.png");
    const Grey drawn = DrawnPage(0, "printview-drawnpage-1.png");
    const std::optional<Grey> pdfBefore = LoadGrey(Reference("pdfpage-1.png"));
    const std::optional<Grey> drawnBefore = LoadGrey(Reference("drawnpage-1.png"));
    ASSERT_TRUE(pdf && pdfBefore && drawnBefore);
    for (const auto& [now, before, what] : {std::tuple{&*pdf, &*pdfBefore, "the PDF's page"},
                                           std::tuple{&drawn, &*drawnBefore, "the drawn page"}}) {
        SCOPED_TRACE(what);
        ASSERT_EQ(now->width, before->width);
        ASSERT_EQ(now->height, before->height);
        const Difference d = Compare(*now, *before);
        // A page full of music: not a comparison of two blank pages. (The
        // count of a page moved by a few rows varies by a tenth as its thin
        // lines fall into one block or two.)
        EXPECT_GT(d.inkBlocks, 4000);
        EXPECT_EQ(d.badBlocks, 0) << "the worst block differs by " << d.worstBlock;
    }
}

// The comparison sees one short line of one pixel that the other page lacks
// (as a missing underline would be), and a page that differs.
TEST_F(PdfPageTest, TheComparisonSeesOneShortLine) {
    const std::optional<Grey> pdfBefore = LoadGrey(Reference("pdfpage-1.png"));
    ASSERT_TRUE(pdfBefore);
    Grey changed = *pdfBefore;
    EXPECT_EQ(Compare(*pdfBefore, changed).badBlocks, 0);
    // Below the last line of music, where the page is blank.
    const int y = changed.height - 40 + 1, x = changed.width / 2 + 2;
    ASSERT_EQ(changed.At(x, y), 255);
    for (int i = 0; i < 8; ++i)
        changed.pixels[size_t(y) * size_t(changed.width) + size_t(x + i)] = 0;
    EXPECT_GE(Compare(*pdfBefore, changed).badBlocks, 1);
    EXPECT_GT(Compare(*pdfBefore, DrawnPage(1, "printview-drawnpage-2.png")).badBlocks, 1000);
}

namespace {

// The ink (255 - grey) of row y between left and right.
long RowInk(const Grey& g, int y, int left, int right) {
    long ink = 0;
    for (int x = std::max(0, left); x < std::min(g.width, right); ++x)
        ink += 255 - g.At(x, y);
    return ink;
}

// The chord row at the top of a score area: from its top edge down to the
// first blank row below the first inked one (the row of names, before the gap
// to the line's digits). first is the first inked row.
struct TopRow {
    int first = -1;
    long ink = 0;
};

TopRow ChordRow(const Grey& g, const qk::Rect& area) {
    constexpr long kBlank = 255;   // less than one dark pixel in a row
    TopRow row;
    for (int y = area.top; y < std::min(g.height, area.bottom); ++y) {
        const long ink = RowInk(g, y, area.left, area.right);
        if (row.first < 0 && ink > kBlank)
            row.first = y;
        if (row.first >= 0 && ink <= kBlank)
            break;
        row.ink += ink;
    }
    return row;
}

}  // namespace

// The chord names over a page's first line, in the PDF's page and in the page
// drawn into an image: their letters stand below the top edge of the score
// area (which clips the score), with a blank row between, and the PDF's row of
// names holds the ink of the drawn one, not a cut part of it.
TEST_F(PdfPageTest, ChordNamesOverAPagesFirstLineAreWhole) {
    for (int page : {0, 1}) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        const qk::Rect area = logic.ScoreRect(page);
        const std::string n = std::to_string(page + 1);
        const std::optional<Grey> pdf = PdfPage(page, "printview-chords-pdfpage-" + n + ".png");
        const Grey drawn = DrawnPage(page, "printview-chords-drawnpage-" + n + ".png");
        ASSERT_TRUE(pdf);
        const TopRow inPdf = ChordRow(*pdf, area), inDrawn = ChordRow(drawn, area);
        for (const TopRow& row : {inPdf, inDrawn}) {
            EXPECT_GE(row.first, area.top + 2) << "ink on the score area's top edge (" << area.top << ")";
            // Letters: more than a few pixels' ink.
            EXPECT_GT(row.ink, 255 * 200);
        }
        EXPECT_NEAR(double(inPdf.ink), double(inDrawn.ink), 0.05 * double(inDrawn.ink));
    }
}
