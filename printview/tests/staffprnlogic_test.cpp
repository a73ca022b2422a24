// The print-layout view's logic: pages of a song, the current page, the
// melody choice, line spacing, what a transport step does, the drawing order
// of a page, the stored settings and the pages written to PDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/canvas/bitmap.h"
#include "platform/canvas/cairocanvas.h"
#include "platform/canvas/musicfonts.h"
#include "platform/canvas/recordingcanvas.h"
#include "score/core/shownote.h"
#include "platform/canvas/tests/font_setup.h"
#include "printview/core/staffprnlogic.h"
#include "printview/tests/printtestsong.h"
#include "platform/canvas/lsan_suppressions.h"

using namespace orvedal;

namespace {

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    return out;
}

int PdfPages(const std::string& path) {
    const std::string info = Shell("pdfinfo '" + path + "' 2>&1");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

class StaffPrnLogicTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qk::test::AppFontsRegistered()); }
    qk::RecordingCanvas screen{qk::DeviceInfo{96, 96, 1280, 1024, false}, qk::RecordingCanvas::Metrics::Real};
    qk::PageLayout layout;
    StaffPrnLogic logic{screen, layout};
};

}  // namespace

TEST_F(StaffPrnLogicTest, OpensOnA4At600DotsWithoutAPrinter) {
    EXPECT_EQ(logic.PrinterPage().dpiX, 600);
    EXPECT_EQ(logic.PrinterPage().width, A4Page().width);
    EXPECT_EQ(logic.Page().width, A4Page().width * 96 / 600);
    EXPECT_EQ(logic.Page().height, A4Page().height * 96 / 600);
}

TEST_F(StaffPrnLogicTest, NoPagesKeepsPageZero) {
    EXPECT_EQ(logic.UpdatePages(), 0);
    EXPECT_EQ(logic.CurrentPage(), 0);
    logic.SetCurrentPage(5);
    EXPECT_EQ(logic.CurrentPage(), 0);
    logic.SetCurrentPage(-3);
    EXPECT_EQ(logic.CurrentPage(), 0);
    EXPECT_FALSE(logic.CanGoNext());
    EXPECT_FALSE(logic.CanGoPrev());
    EXPECT_FALSE(logic.NextPage());
    EXPECT_EQ(logic.DoPlay(480).kind, PlayStep::kNone);
    EXPECT_EQ(logic.CurrentPage(), 0);
}

TEST_F(StaffPrnLogicTest, PagesAndTheNextAndPreviousPage) {
    auto song = printtest::MakeLongSong(300);
    ASSERT_TRUE(logic.SetSong(song.get()));
    const int pages = logic.UpdatePages();
    ASSERT_GE(pages, 3);
    EXPECT_FALSE(logic.CanGoPrev());
    EXPECT_TRUE(logic.CanGoNext());
    for (int p = 1; p < pages; ++p)
        ASSERT_TRUE(logic.NextPage());
    EXPECT_EQ(logic.CurrentPage(), pages - 1);
    EXPECT_FALSE(logic.CanGoNext());
    EXPECT_FALSE(logic.NextPage());
    EXPECT_TRUE(logic.CanGoPrev());
    // A shorter song keeps the current page within its pages.
    auto shortSong = printtest::MakeLongSong(4);
    ASSERT_TRUE(logic.SetSong(shortSong.get()));
    EXPECT_EQ(logic.UpdatePages(), 1);
    EXPECT_EQ(logic.CurrentPage(), 0);
}

TEST_F(StaffPrnLogicTest, MelodyChoiceNeedingASecondTrackIsRefusedWithoutOne) {
    auto twoTracks = printtest::MakeLongSong(8, 2);
    ASSERT_TRUE(logic.SetSong(twoTracks.get()));
    logic.UpdatePages();
    const int layouts = logic.LayoutCount();
    for (int choice : {StaffPrnLogic::kBothMelodies, StaffPrnLogic::kMelody2, 7, -1}) {
        EXPECT_FALSE(logic.CanChooseMelody(choice)) << choice;
        EXPECT_FALSE(logic.SetMelodyChoice(choice)) << choice;
        EXPECT_EQ(logic.MelodyChoice(), StaffPrnLogic::kMelody1);
    }
    EXPECT_EQ(logic.NextMelodyChoice(StaffPrnLogic::kMelody1), StaffPrnLogic::kMelody1);
    EXPECT_EQ(logic.LayoutCount(), layouts);
    EXPECT_GE(logic.PageCount(), 1);

    // With a second melody track every choice lays the song out; both
    // tracks take more room than one.
    auto threeTracks = printtest::MakeLongSong(200, 3);
    ASSERT_TRUE(logic.SetSong(threeTracks.get()));
    const int one = logic.UpdatePages();
    ASSERT_TRUE(logic.SetMelodyChoice(StaffPrnLogic::kBothMelodies));
    EXPECT_EQ(logic.Score().GetPrintTrack(1), 1);
    EXPECT_EQ(logic.Score().GetPrintTrack(2), 1);
    EXPECT_GT(logic.PageCount(), one);
    ASSERT_TRUE(logic.SetMelodyChoice(StaffPrnLogic::kMelody2));
    EXPECT_EQ(logic.Score().GetPrintTrack(1), 0);
    EXPECT_EQ(logic.Score().GetPrintTrack(2), 1);
    EXPECT_EQ(logic.NextMelodyChoice(StaffPrnLogic::kMelody2), StaffPrnLogic::kBothMelodies);
    EXPECT_EQ(logic.NextMelodyChoice(StaffPrnLogic::kBothMelodies), StaffPrnLogic::kMelody1);
    // The same choice again lays nothing out.
    const int layouts3 = logic.LayoutCount();
    EXPECT_FALSE(logic.SetMelodyChoice(StaffPrnLogic::kMelody2));
    EXPECT_EQ(logic.LayoutCount(), layouts3);
}

TEST_F(StaffPrnLogicTest, LineSpacingStaysWithinItsBounds) {
    auto song = printtest::MakeLongSong(30);
    ASSERT_TRUE(logic.SetSong(song.get()));
    logic.UpdatePages();
    EXPECT_EQ(StaffPrnLogic::LineKind(true, true), 1u);
    EXPECT_EQ(StaffPrnLogic::LineKind(false, true), 2u);
    EXPECT_EQ(StaffPrnLogic::LineKind(false, false), 0u);
    // Kind 0 starts at 0: nine steps down stay above -0.5, the tenth is refused.
    int down = 0;
    while (logic.ReduceLines(0))
        ++down;
    EXPECT_EQ(down, 9);
    EXPECT_NEAR(logic.Score().GetLineSpace(0), -0.45f, 1e-4);
    EXPECT_FALSE(logic.CanReduceLines(0));
    int up = 0;
    while (logic.EnlargeLines(0))
        ++up;
    EXPECT_EQ(up, 28);  // -0.45 up to 0.95
    EXPECT_LT(logic.Score().GetLineSpace(0), 1.0f);
    EXPECT_FALSE(logic.CanEnlargeLines(0));
    // More room between systems: more pages than with the least.
    const int wide = logic.PageCount();
    while (logic.ReduceLines(0)) {
    }
    EXPECT_LT(logic.PageCount(), wide);
    EXPECT_FALSE(logic.EnlargeLines(3));
}

// A transport step turns the page or moves the mark; it never lays the song
// out again.
TEST_F(StaffPrnLogicTest, TransportStepsTurnPagesWithoutLayingOut) {
    auto song = printtest::MakeLongSong(300);
    ASSERT_TRUE(logic.SetSong(song.get()));
    const int pages = logic.UpdatePages();
    ASSERT_GE(pages, 3);
    const int layouts = logic.LayoutCount();
    // The view draws the page it shows (which places its measures).
    const auto show = [&] {
        qk::RecordingCanvas page(qk::DeviceInfo{96, 96, logic.Page().width, logic.Page().height, false});
        logic.RenderPage(page, logic.CurrentPage(), true);
    };
    show();
    int turns = 0, marks = 0, lastPage = 0;
    qk::Point lastMark{-1, -1};
    for (int32_t tick = 0; tick < 300 * 480; tick += 120) {
        const PlayStep step = logic.DoPlay(tick);
        if (step.kind == PlayStep::kTurned) {
            ++turns;
            EXPECT_EQ(logic.CurrentPage(), lastPage + 1) << tick;
            lastPage = logic.CurrentPage();
            show();
            lastMark = {-1, -1};
        } else {
            ASSERT_EQ(step.kind, PlayStep::kMark) << tick;
            ++marks;
            // The mark stands inside the page's score rectangle.
            const qk::Rect r = logic.ScoreRect(logic.CurrentPage()).Inflated(2, 30);
            EXPECT_TRUE(r.Contains(step.mark)) << tick << ": " << step.mark.x << "," << step.mark.y;
            if (lastMark.y == step.mark.y)
                EXPECT_GT(step.mark.x, lastMark.x) << tick;
            lastMark = step.mark;
        }
    }
    EXPECT_EQ(turns, pages - 1);
    EXPECT_GT(marks, 1100);
    EXPECT_EQ(logic.LayoutCount(), layouts);
    // Back at the start: the first page again.
    EXPECT_EQ(logic.DoPlay(0).kind, PlayStep::kTurned);
    EXPECT_EQ(logic.CurrentPage(), 0);
}

// Layer-0 objects are drawn before the score, the others after it; an object
// of page 2 only on the third page, one of page -1 on every page.
TEST_F(StaffPrnLogicTest, ObjectsAroundTheScoreByLayerAndPage) {
    auto song = printtest::MakeLongSong(300);
    printtest::TextItems items;
    items.items = {{{10, 10, 60, 20, 0}, -1, 1, "front"},
                   {{10, 30, 60, 40, 0}, -1, 0, "behind"},
                   {{10, 50, 60, 60, 0}, 2, 0, "third"},
                   {{10, 70, 60, 80, 0}, 0, 1, "first"}};
    logic.SetItems(&items);
    ASSERT_TRUE(logic.SetSong(song.get()));
    ASSERT_GE(logic.UpdatePages(), 3);
    logic.SetPageNumber({{2, 1}, qk::FontSpec{"DejaVu Sans", -12}, qk::kBlack});
    for (int page = 0; page < 3; ++page) {
        qk::RecordingCanvas rec(qk::DeviceInfo{96, 96, logic.Page().width, logic.Page().height, false},
                                qk::RecordingCanvas::Metrics::Real);
        items.drawn.clear();
        logic.RenderPage(rec, page, true);
        std::vector<std::string> expected = {"behind"};
        if (page == 2)
            expected.push_back("third");
        expected.push_back("front");
        if (page == 0)
            expected.push_back("first");
        EXPECT_EQ(items.drawn, expected) << "page " << page;
        // Where the score and the page number stand among the objects' texts.
        int behind = -1, front = -1, number = -1, lyric = -1;
        const auto texts = rec.Texts();
        for (size_t i = 0; i < texts.size(); ++i) {
            if (texts[i]->text == "behind") behind = int(i);
            if (texts[i]->text == "front") front = int(i);
            if (texts[i]->text == std::to_string(page + 1) && texts[i]->font.face == "DejaVu Sans") number = int(i);
            if (lyric < 0 && (texts[i]->text == "Sun" || texts[i]->text == "la")) lyric = int(i);
        }
        ASSERT_GE(lyric, 0) << "no lyrics on page " << page;
        EXPECT_LT(behind, lyric);
        EXPECT_GT(number, lyric);
        EXPECT_GT(front, number);
        // The page number at the bottom, centred in the margin box.
        const qk::Rect box = logic.Geometry().MarginBox(logic.Page());
        const qk::RecordedOp& n = *texts[static_cast<size_t>(number)];
        EXPECT_NEAR(n.devicePoints[0].x + n.deviceRect.Width() / 2, box.left + box.Width() / 2, 2);
        EXPECT_GT(n.devicePoints[0].y, box.bottom - 40);
    }
    // The last object under a point wins; another page's object is not hit.
    logic.SetCurrentPage(0);
    const qk::Rect first = logic.ItemRect(3);
    EXPECT_EQ(logic.HitTestItems(first.Centre()), 3);
    const qk::Rect third = logic.ItemRect(2);
    EXPECT_EQ(logic.HitTestItems(third.Centre()), -1);
    logic.SetCurrentPage(2);
    EXPECT_EQ(logic.HitTestItems(third.Centre()), 2);
    items.items[0].place = items.items[1].place;  // "front" over "behind"
    EXPECT_EQ(logic.HitTestItems(logic.ItemRect(1).Centre()), 1);
}

TEST_F(StaffPrnLogicTest, SettingsRecordRoundTripsAndADamagedOneGivesDefaults) {
    auto song = printtest::MakeLongSong(8);
    ASSERT_TRUE(logic.SetSong(song.get()));
    logic.ReduceLines(1);
    logic.Score().SetTrackColor(1, 0x0000FF);
    const std::vector<uint8_t> blob = logic.StoreParam();
    ASSERT_EQ(blob.size(), 1708u);
    qk::PageLayout otherLayout;
    StaffPrnLogic other(screen, otherLayout);
    ASSERT_TRUE(other.SetSong(song.get()));
    other.LoadParam(blob);
    EXPECT_FLOAT_EQ(other.Score().GetLineSpace(1), logic.Score().GetLineSpace(1));
    EXPECT_EQ(other.Score().GetTrackColor(1), 0x0000FFu);
    const std::vector<uint8_t> damaged(blob.begin(), blob.begin() + 40);
    other.LoadParam(damaged);
    EXPECT_FLOAT_EQ(other.Score().GetLineSpace(1), 0.1f);
    EXPECT_EQ(other.Score().GetTrackColor(1), 0u);
    // Unchanged settings go back as they came; changed ones as a whole record.
    EXPECT_EQ(other.StoreParam(), damaged);
    ASSERT_TRUE(other.EnlargeLines(2));
    const std::vector<uint8_t> changed = other.StoreParam();
    EXPECT_EQ(changed.size(), 1708u);
    ASSERT_TRUE(other.ReduceLines(2));
    EXPECT_EQ(other.StoreParam(), damaged);
    other.LoadParam({});
    EXPECT_FLOAT_EQ(other.Score().GetLineSpace(1), 0.1f);
    EXPECT_TRUE(other.StoreParam().empty());
    other.LoadParam(blob);
    EXPECT_EQ(other.StoreParam(), blob);
}

// The PDF holds the pages the view shows: as many, with the title object's
// text and the lyrics.
TEST_F(StaffPrnLogicTest, PdfHoldsThePagesOfTheView) {
    auto song = printtest::MakeLongSong(300);
    printtest::TextItems items;
    items.items = {{{0, 0, 120, 12, 2}, 0, 0, "Evening Song"}};
    logic.SetItems(&items);
    ASSERT_TRUE(logic.SetSong(song.get()));
    const int pages = logic.UpdatePages();
    ASSERT_GE(pages, 3);
    logic.SetCurrentPage(1);
    const std::string path = qk::test::OutputPath("printview-export.pdf");
    std::filesystem::remove(path);
    std::string error;
    ASSERT_TRUE(logic.ExportPdf(path, &error)) << error;
    EXPECT_EQ(PdfPages(path), pages);
    EXPECT_EQ(logic.CurrentPage(), 1);
    const std::string first = Shell("pdftotext -f 1 -l 1 '" + path + "' - 2>&1");
    EXPECT_NE(first.find("Evening Song"), std::string::npos) << first;
    EXPECT_NE(first.find("Sun"), std::string::npos) << first;
    const std::string last = Shell("pdftotext -f " + std::to_string(pages) + " -l " + std::to_string(pages) + " '" +
                                 path + "' - 2>&1");
    EXPECT_EQ(last.find("Evening Song"), std::string::npos) << "the title belongs to page 1 only";
    EXPECT_NE(last.find("la"), std::string::npos) << last;

    // A file that cannot be written says why and leaves nothing behind.
    EXPECT_FALSE(logic.ExportPdf("/nonexistent-folder/x.pdf", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists("/nonexistent-folder/x.pdf"));
}

// An object in the margins (left of a left margin moved far in, as a new
// text object stands) shows on the screen whole, pixel for pixel as it
// prints: nothing of it is cut at the margin.
TEST_F(StaffPrnLogicTest, TheScreenShowsObjectsWholeAsTheyPrint) {
    auto song = printtest::MakeLongSong(8);
    printtest::TextItems items;
    // 10 to 60 mm from the left, the left margin at 30 mm.
    items.items = {{{10, 12, 60, 22, 0}, 0, 0, "Object"}};
    layout.margins[0] = 30;
    logic.SetItems(&items);
    ASSERT_TRUE(logic.SetSong(song.get()));
    ASSERT_GE(logic.UpdatePages(), 1);
    const qk::Rect r = logic.ItemRect(0);
    ASSERT_LT(r.left, logic.Geometry().MarginBox(logic.Page()).left);
    const auto render = [&](bool screen) {
        qk::Bitmap page(logic.Page().width, logic.Page().height);
        auto canvas = qk::CairoCanvas::ForBitmap(page, 96, 96);
        logic.RenderPage(*canvas, 0, screen);
        canvas->Flush();
        return page.Crop(r);
    };
    const qk::Bitmap shown = render(true), printed = render(false);
    int ink = 0, differ = 0, leftInk = 0;
    const int marginX = logic.Geometry().MarginBox(logic.Page()).left - r.left;
    for (int y = 0; y < printed.Height(); ++y)
        for (int x = 0; x < printed.Width(); ++x) {
            const bool dark = printed.PixelAt(x, y).r < 128;
            ink += dark;
            leftInk += dark && x < marginX;
            differ += shown.PixelAt(x, y) != printed.PixelAt(x, y);
        }
    EXPECT_GT(leftInk, 20) << "the object's text does not reach into the margin";
    EXPECT_GT(ink, 40);
    EXPECT_EQ(differ, 0) << "the screen shows the object otherwise than it prints";
}

// A page drawn on a canvas that goes right after: the score engine is left on
// the reference canvas, so laying out again uses no canvas that is gone.
TEST_F(StaffPrnLogicTest, APageCanvasThatGoesLeavesTheEngineOnTheReference) {
    auto song = printtest::MakeLongSong(40);
    ASSERT_TRUE(logic.SetSong(song.get()));
    ASSERT_GE(logic.UpdatePages(), 1);
    {
        auto page = std::make_unique<qk::RecordingCanvas>(
            qk::DeviceInfo{96, 96, logic.Page().width, logic.Page().height, false});
        logic.RenderPage(*page, 0, true);
        ASSERT_FALSE(page->Texts().empty());
    }
    EXPECT_EQ(logic.Score().GetShowNotePtr()->GetCanvas(), &screen);
    ASSERT_TRUE(logic.SetSong(song.get()));
    EXPECT_GE(logic.UpdatePages(), 1);
}

namespace {
// The largest music-font height drawn on a page.
int LargestNoteFont(StaffPrnLogic& logic) {
    qk::RecordingCanvas page{qk::DeviceInfo{96, 96, logic.Page().width, logic.Page().height, false},
                             qk::RecordingCanvas::Metrics::Real};
    logic.RenderPage(page, 0, false);
    int largest = 0;
    for (const auto* t : page.Texts())
        if (t->font.face == qk::kMusicFontFace)
            largest = std::max(largest, std::abs(t->font.height));
    return largest;
}
}  // namespace

TEST_F(StaffPrnLogicTest, NoteScaleStepsBetweenHalfAndFullSize) {
    auto song = printtest::MakeLongSong(300);
    ASSERT_TRUE(logic.SetSong(song.get()));
    const int fullPages = logic.UpdatePages();
    const int fullFont = LargestNoteFont(logic);
    ASSERT_GT(fullFont, 0);
    // At full size there is nothing to enlarge, and a refused step lays nothing out.
    EXPECT_FALSE(logic.CanEnlargeFont());
    int layouts = logic.LayoutCount();
    EXPECT_FALSE(logic.EnlargeFont());
    EXPECT_EQ(logic.LayoutCount(), layouts);
    EXPECT_FLOAT_EQ(logic.NoteScale(), 1.0f);
    // Twelve steps of 1/24 reach half size, each laying the pages out once.
    for (int i = 1; i <= 12; ++i) {
        ASSERT_TRUE(logic.CanReduceFont()) << i;
        ASSERT_TRUE(logic.ReduceFont()) << i;
        EXPECT_NEAR(logic.NoteScale(), 1.0f - i / 24.0f, 1e-5f) << i;
        EXPECT_EQ(logic.LayoutCount(), ++layouts) << i;
    }
    EXPECT_FLOAT_EQ(layout.staffFactor, 0.5f);
    EXPECT_FALSE(logic.CanReduceFont());
    EXPECT_FALSE(logic.ReduceFont());
    EXPECT_FLOAT_EQ(layout.staffFactor, 0.5f);
    // Half-size notes: a smaller font and fewer pages.
    EXPECT_NEAR(LargestNoteFont(logic), fullFont / 2, 1);
    EXPECT_LT(logic.PageCount(), fullPages);
    // Enlarging walks back to the same pages.
    EXPECT_TRUE(logic.CanEnlargeFont());
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(logic.EnlargeFont()) << i;
    EXPECT_FLOAT_EQ(logic.NoteScale(), 1.0f);
    EXPECT_FALSE(logic.CanEnlargeFont());
    EXPECT_EQ(logic.PageCount(), fullPages);
    EXPECT_EQ(LargestNoteFont(logic), fullFont);
}

TEST_F(StaffPrnLogicTest, ANoteScaleStepNeverPassesABound) {
    struct Case {
        float from;
        bool reduce;
        bool done;
        float to;
    };
    // Scales the note-print dialog may have set.
    const Case cases[] = {
        {0.52f, true, true, 0.5f},   {0.5f, true, false, 0.5f},   {0.98f, false, true, 1.0f},
        {1.5f, false, false, 1.5f},  {1.5f, true, true, 1.5f - 1 / 24.0f}, {0.3f, false, true, 0.3f + 1 / 24.0f},
        {0.3f, true, false, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + (c.reduce ? " reduced" : " enlarged"));
        layout.staffFactor = c.from;
        EXPECT_EQ(c.reduce ? logic.ReduceFont() : logic.EnlargeFont(), c.done);
        EXPECT_NEAR(layout.staffFactor, c.to, 1e-6f);
    }
}

namespace {
// The height of the font a text is drawn in on a page, in points (0: not drawn).
double TextPoints(StaffPrnLogic& logic, int page, bool screen, const std::string& text,
                  PrinterLayout* printer = nullptr) {
    const PageDevice& d = printer ? printer->Page() : logic.Page();
    qk::RecordingCanvas canvas{qk::DeviceInfo{d.dpiX, d.dpiY, d.width, d.height, !screen},
                               qk::RecordingCanvas::Metrics::Real};
    if (printer)
        printer->RenderPage(canvas, page);
    else
        logic.RenderPage(canvas, page, screen);
    for (const auto* t : canvas.Texts())
        if (t->text == text)
            return std::abs(t->font.height) * 72.0 / d.dpiY;
    return 0;
}

PageDevice PaperAt600(double widthMm, double heightMm) {
    return {static_cast<int>(widthMm * 600 / 25.4), static_cast<int>(heightMm * 600 / 25.4), 600, 600};
}

// The recorded drawing of one of the view's pages.
std::string ScreenPageDump(StaffPrnLogic& logic, int page) {
    qk::RecordingCanvas canvas{qk::DeviceInfo{96, 96, logic.Page().width, logic.Page().height, false},
                               qk::RecordingCanvas::Metrics::Real};
    logic.RenderPage(canvas, page, true);
    return canvas.Dump();
}
}  // namespace

// The printer lays the song out on its own page: another paper gives another
// page count, its pages go to a file with the page objects and the score,
// and the view's layout is as it was (nothing laid out again, same pages,
// same drawing).
TEST_F(StaffPrnLogicTest, ThePrinterLaysOutItsOwnPagesAndTheViewKeepsItsLayout) {
    auto song = printtest::MakeLongSong(300);
    printtest::TextItems items;
    items.items = {{{0, 0, 120, 12, 2}, -1, 0, "Evening Song"}};
    logic.SetItems(&items);
    ASSERT_TRUE(logic.SetSong(song.get()));
    const int screenPages = logic.UpdatePages();
    ASSERT_GE(screenPages, 3);
    logic.SetCurrentPage(1);
    const int layouts = logic.LayoutCount();
    const std::string shown = ScreenPageDump(logic, 1);

    struct Case {
        const char* paper;
        PageDevice printer;
        int compared;  // -1 fewer pages than the view, 1 more
    };
    const Case cases[] = {
        {"A5", PaperAt600(148, 210), 1},
        {"A3", PaperAt600(297, 420), -1},
        {"B5", PaperAt600(176, 250), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paper);
        PrinterLayout printer(logic, c.printer);
        EXPECT_EQ(printer.Page().width, c.printer.width);
        EXPECT_EQ(printer.Page().dpiY, 600);
        // The printer's lyrics and chord names are as large as the view's (a
        // major chord's name is its root and a blank).
        for (const char* text : {"Sun", "C "}) {
            const double onScreen = TextPoints(logic, 0, true, text);
            ASSERT_GT(onScreen, 0) << text;
            EXPECT_NEAR(TextPoints(logic, 0, false, text, &printer), onScreen, 1.0) << text;
        }
        if (c.compared > 0)
            EXPECT_GT(printer.PageCount(), screenPages);
        else
            EXPECT_LT(printer.PageCount(), screenPages);
        // Its pages into a file of the printer's paper.
        const std::string path = qk::test::OutputPath(std::string("printview-printer-") + c.paper + ".pdf");
        std::filesystem::remove(path);
        {
            qk::PdfDocument pdf(path, printer.Page().WidthMm(), printer.Page().HeightMm(), 600);
            ASSERT_TRUE(pdf.ok()) << pdf.error();
            for (int p = 0; p < printer.PageCount(); ++p) {
                qk::Canvas* canvas = pdf.BeginPage();
                ASSERT_NE(canvas, nullptr);
                printer.RenderPage(*canvas, p);
                pdf.EndPage();
            }
            ASSERT_TRUE(pdf.Finish()) << pdf.error();
        }
        EXPECT_EQ(PdfPages(path), printer.PageCount());
        const int last = printer.PageCount();
        const std::string text =
            Shell("pdftotext -f " + std::to_string(last) + " -l " + std::to_string(last) + " '" + path + "' - 2>&1");
        EXPECT_NE(text.find("Evening"), std::string::npos) << text;
        EXPECT_NE(text.find("la"), std::string::npos) << text;
        // The view's layout is untouched.
        EXPECT_EQ(logic.LayoutCount(), layouts);
        EXPECT_EQ(logic.PageCount(), screenPages);
        EXPECT_EQ(logic.CurrentPage(), 1);
        EXPECT_EQ(ScreenPageDump(logic, 1), shown);
    }
}

// The printer's layout takes the view's settings: the note scale and the
// melody choice.
TEST_F(StaffPrnLogicTest, ThePrinterLayoutTakesTheViewsSettings) {
    auto song = printtest::MakeLongSong(300);
    ASSERT_TRUE(logic.SetSong(song.get()));
    logic.UpdatePages();
    const PageDevice a5 = PaperAt600(148, 210);
    const int full = PrinterLayout(logic, a5).PageCount();
    ASSERT_TRUE(logic.SetMelodyChoice(StaffPrnLogic::kBothMelodies));
    const int both = PrinterLayout(logic, a5).PageCount();
    EXPECT_GT(both, full) << "two melody staves take more room";
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(logic.ReduceFont());
    EXPECT_LT(PrinterLayout(logic, a5).PageCount(), both);
}

// A lyric font chosen while the notes are drawn smaller is stored at the size
// chosen: the note scale does not change the settings record.
TEST_F(StaffPrnLogicTest, TheLyricFontChosenKeepsItsSizeAtAnyNoteScale) {
    auto song = printtest::MakeLongSong(40);
    ASSERT_TRUE(logic.SetSong(song.get()));
    logic.UpdatePages();
    LyricLogFont font = logic.Score().GetLyricFont();
    font.height = -20;
    logic.Score().SetLyricFont(font);
    const std::vector<uint8_t> full = logic.StoreParam();
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(logic.ReduceFont());
    logic.Score().SetLyricFont(font);
    EXPECT_EQ(logic.StoreParam(), full);
}
