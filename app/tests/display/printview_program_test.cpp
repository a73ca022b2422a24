// The print layout in the running program under Xvfb, as a new user meets
// it: the program of the application folder as the build makes it (every
// module in System/) opens a song, and the outlook bar's print item opens the
// print layout; the pages turn, a margin is dragged on the ruler, the pages go
// to a PDF file that holds as many pages as the view shows, with the title,
// the lyrics, the chord names and the score; the song saved keeps its notes
// and the new margin.
#include <algorithm>
#include <cmath>
#include <regex>

#include "app/tests/display/printlayout.h"
#include "printview/objects/pageobjectlist.h"

namespace {

using namespace qk::programtest;

// The leftmost dark pixel inside a box (-1: none): where the score begins.
int LeftmostInk(const wxImage& image, const wxRect& box) {
    for (int x = box.GetLeft(); x <= box.GetRight(); ++x)
        for (int y = box.GetTop(); y <= box.GetBottom(); ++y)
            if (image.GetRed(x, y) < 100 && image.GetGreen(x, y) < 100 && image.GetBlue(x, y) < 100)
                return x;
    return -1;
}

int PdfPages(const fs::path& pdf) {
    const std::string info = Shell("pdfinfo '" + pdf.string() + "' 2>&1");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// A word of a PDF page as pdftotext places it (points from the top left).
struct PdfWord {
    double left = 0, top = 0, right = 0, bottom = 0;
    std::string text;
};

// The words of a PDF page that begin with a digit of the music font (notes,
// rests, time signatures: characters U+F030-U+F039).
std::vector<PdfWord> DigitWords(const fs::path& pdf, int page) {
    const std::string n = std::to_string(page);
    const std::string html = Shell("pdftotext -bbox -f " + n + " -l " + n + " '" + pdf.string() + "' - 2>&1");
    std::vector<PdfWord> words;
    const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
        const std::string text = (*it)[5];
        const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
        if (byte(0) != 0xEF || byte(1) != 0x80 || byte(2) < 0xB0 || byte(2) > 0xB9)
            continue;
        words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), text});
    }
    return words;
}

// The staff lines of a page: its digit words grouped by their bottom, top
// down; each line's words left to right.
std::vector<std::vector<PdfWord>> StaffLines(std::vector<PdfWord> words) {
    std::sort(words.begin(), words.end(), [](const PdfWord& a, const PdfWord& b) {
        return std::lround(a.top) != std::lround(b.top) ? a.top < b.top : a.left < b.left;
    });
    std::vector<std::vector<PdfWord>> lines;
    for (const PdfWord& w : words) {
        auto line = std::find_if(lines.begin(), lines.end(),
                                 [&](const std::vector<PdfWord>& l) { return std::abs(l.front().bottom - w.bottom) < 2; });
        if (line == lines.end())
            lines.push_back({w});
        else
            line->push_back(w);
    }
    for (auto& l : lines)
        std::sort(l.begin(), l.end(), [](const PdfWord& a, const PdfWord& b) { return a.left < b.left; });
    std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.front().top < b.front().top; });
    return lines;
}

class PrintViewProgram : public ProgramTest {
protected:
    // Chooses an item of the Item menu by its mnemonic.
    void ChooseItem(Program& p, const std::string& key) { ChooseMenu(p, "i", key); }
    // Turns the pages forward until the view stands still: how many it showed.
    int CountPagesByTurning(Program& p, const std::string& shots) {
        wxImage last = p.ShotWhenStill(shots + "_page1");
        EXPECT_TRUE(last.IsOk());
        int pages = 1;
        for (int i = 0; i < 40; ++i) {
            p.Key("ctrl+Next");
            const wxImage next = p.ShotWhenStill(shots + "_page" + std::to_string(pages + 1));
            if (!next.IsOk() || SameImage(next, last))
                break;
            last = next;
            ++pages;
        }
        return pages;
    }
};

TEST_F(PrintViewProgram, TheOutlookBarOpensThePrintLayoutAndThePdfHoldsTheSong) {
    const fs::path built = fs::path(QK_PROGRAM).parent_path();
    const fs::path in = root_ / "songs" / "Welcome.qkn";
    const fs::path out = root_ / "songs" / "Welcome laid out.qkn";
    const fs::path pdf = root_ / "songs" / "Welcome.pdf";
    const fs::path printed = root_ / "songs" / "Welcome printed.pdf";
    fs::copy_file(built / "Samples" / "Welcome.qkn", in);
    // Every view module is bound: the print layout is offered beside them.
    for (const char* module : {"Ferroskel.dle", "Gallidor.dle", "Tamblinor.dle"})
        ASSERT_TRUE(fs::exists(built / "System" / module)) << module;
    {
        Program p;
        const wxImage start = StartInPrintLayout(p, in, env_, log_, "printview_welcome");
        ASSERT_TRUE(start.IsOk()) << Log();
        const wxRect page = PageBox(start);
        // A page of A4's proportions, wholly in the window.
        // A4 at the screen's 96 dots per inch (793 pixels across), from the
        // page's top edge down to the window's bottom.
        EXPECT_NEAR(page.GetWidth(), 793, 2) << "no page is shown";
        EXPECT_GT(page.GetHeight(), 400);
        const int inkBefore = LeftmostInk(start, page);
        ASSERT_GT(inkBefore, page.GetLeft()) << "the page shows no score";

        // The left margin (10 mm from the page's edge) dragged 20 mm to the
        // right on the ruler above the page: the score follows.
        const double pxPerMm = page.GetWidth() / 210.0;
        const int rulerY = page.GetTop() - 30 - 10;  // the ruler above the page's border
        const int from = page.GetLeft() + static_cast<int>(std::lround(10 * pxPerMm));
        const int to = from + static_cast<int>(std::lround(20 * pxPerMm));
        const std::string w = " --window " + p.window + " ";
        Shell("xdotool mousemove" + w + std::to_string(from) + " " + std::to_string(rulerY) + " mousedown 1");
        p.Sync();
        for (int i = 1; i <= 4; ++i) {
            Shell("xdotool mousemove" + w + std::to_string(from + (to - from) * i / 4) + " " + std::to_string(rulerY));
            p.Sync();
        }
        Shell("xdotool mouseup 1");
        const wxImage moved = p.ShotWhenStill("printview_margin_moved");
        ASSERT_TRUE(moved.IsOk());
        const int inkAfter = LeftmostInk(moved, PageBox(moved));
        EXPECT_NEAR(inkAfter - inkBefore, 20 * pxPerMm, 4) << "the score did not follow the margin";

        // A title and a text object from the Item menu.
        ChooseItem(p, "l");
        ChooseItem(p, "x");
        const wxImage objects = p.ShotWhenStill("printview_objects");
        ASSERT_TRUE(objects.IsOk());
        // The title stands centred below the top margin, above the score.
        const wxRect titleArea(page.GetLeft() + page.GetWidth() / 4, page.GetTop() + 38, page.GetWidth() / 2, 80);
        int titleInk = 0;
        for (int y = titleArea.GetTop(); y < titleArea.GetBottom(); ++y)
            for (int x = titleArea.GetLeft(); x < titleArea.GetRight(); ++x)
                titleInk += objects.GetRed(x, y) < 100 && objects.GetGreen(x, y) < 100 && objects.GetBlue(x, y) < 100;
        EXPECT_GT(titleInk, 100) << "no title is shown";

        ExportPdf(p, pdf);
        ASSERT_TRUE(fs::exists(pdf)) << Log();
        // The same pages printed through the print dialog to a file.
        ASSERT_TRUE(PrintToFile(p, printed)) << Log();
        SaveAs(p, out);
        ASSERT_TRUE(fs::exists(out)) << Log();
        ASSERT_TRUE(p.WaitWindow("Welcome laid out.qkn", 10s));
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
    }
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
    // One page, with the title, the lyrics, the chord names, and the score
    // drawn on it.
    EXPECT_EQ(PdfPages(pdf), 1);
    const std::string text = Shell("pdftotext '" + pdf.string() + "' - 2>&1");
    EXPECT_NE(text.find("UnTitle"), std::string::npos) << text;
    EXPECT_NE(text.find("come"), std::string::npos) << text;
    EXPECT_NE(text.find("here"), std::string::npos) << text;
    // Am in the second measure, G7 in the fourth.
    EXPECT_NE(text.find("Am"), std::string::npos) << text;
    EXPECT_NE(text.find("G7"), std::string::npos) << text;
    // The printed file: the printer's page, with the same texts.
    EXPECT_EQ(PdfPages(printed), 1);
    const std::string print = Shell("pdftotext '" + printed.string() + "' - 2>&1");
    for (const char* word : {"UnTitle", "come", "here", "Am", "G7"})
        EXPECT_NE(print.find(word), std::string::npos) << word << "\n" << print;
    const fs::path png = root_ / "songs" / "welcome-page";
    Shell("pdftoppm -r 40 -f 1 -l 1 -png '" + pdf.string() + "' '" + png.string() + "'");
    const fs::path rendered = png.string() + "-1.png";
    ASSERT_TRUE(fs::exists(rendered));
    fs::copy_file(rendered, fs::path(QK_TEST_OUTPUT) / "printview_welcome_pdf.png", fs::copy_options::overwrite_existing);
    wxImage pageImage(rendered.string(), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(pageImage.IsOk());
    int ink = 0;
    for (int y = 0; y < pageImage.GetHeight(); ++y)
        for (int x = 0; x < pageImage.GetWidth(); ++x)
            ink += pageImage.GetRed(x, y) < 128;
    EXPECT_GT(ink, 300) << "page 1 of the PDF shows no score";
    // The song's first line begins with its first note, as the next line
    // does: its key and time signature are no part of the score (no key
    // object shows them on this page), not even a piece of a glyph cut by
    // the score's edge.
    const std::vector<std::vector<PdfWord>> lines = StaffLines(DigitWords(pdf, 1));
    ASSERT_GE(lines.size(), 2u) << Shell("pdftotext -bbox -f 1 -l 1 '" + pdf.string() + "' - 2>&1");
    EXPECT_NEAR(lines[0].front().left, lines[1].front().left, 3.0)
        << "the first line starts with \"" << lines[0].front().text << "\", the second with \""
        << lines[1].front().text << "\"";
    for (const auto& line : lines)
        for (const PdfWord& w : line)
            EXPECT_EQ(w.text.find("\xEF\x82\x90"), std::string::npos) << "a time signature at " << w.left;
    // The saved song: the notes as they were, the left margin 20 mm further in.
    qk::test::FakeEngine engine;
    qk::CQkDocumentData a(&engine), b(&engine);
    a.LoadFile(in.string());
    b.LoadFile(out.string());
    EXPECT_EQ(a.TakeSongSnapshot(), b.TakeSongSnapshot());
    EXPECT_NEAR(b.GetLayout().margins[0], a.GetLayout().margins[0] + 20, 1.0);
    EXPECT_EQ(b.GetLayout().margins[1], a.GetLayout().margins[1]);
    // The two objects are in the saved song's print data.
    qk::PageObjectList objects;
    objects.LoadItems(b.GetPrintDataBytes());
    ASSERT_EQ(objects.Count(), 2u);
    EXPECT_EQ(objects.At(0).role, qk::kRoleTitle);
    EXPECT_EQ(objects.At(0).alignment, qk::kAlignCentre);
    EXPECT_EQ(objects.At(1).role, qk::kRoleOther);
}

TEST_F(PrintViewProgram, LongSongTurnsItsPagesAndThePdfHasAsMany) {
    const fs::path in = root_ / "songs" / "Long Road.qkn";
    const fs::path pdf = root_ / "songs" / "Long Road.pdf";
    WriteLongSong(in, 160);
    Program p;
    ASSERT_TRUE(StartInPrintLayout(p, in, env_, log_, "printview_long_open").IsOk()) << Log();
    const int pages = CountPagesByTurning(p, "printview_long");
    EXPECT_GE(pages, 2);
    ExportPdf(p, pdf);
    ASSERT_TRUE(fs::exists(pdf)) << Log();
    p.Key("ctrl+q");
    // A song that was not changed closes without a question.
    EXPECT_EQ(p.WaitExit(), 0) << Log();
    EXPECT_EQ(PdfPages(pdf), pages);
    const std::string last = Shell("pdftotext -f " + std::to_string(pages) + " -l " + std::to_string(pages) + " '" +
                                   pdf.string() + "' - 2>&1");
    EXPECT_NE(last.find("la"), std::string::npos) << last;
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
}

// A new song opens in the print layout with its title and its key: the page
// shows the title's text and the key's "1=" above the score; nothing asks to
// be saved on the way out.
TEST_F(PrintViewProgram, ANewSongHasItsTitleAndKeyOnThePage) {
    Program p;
    ASSERT_TRUE(StartInPrintLayout(p, {}, env_, log_, "printview_new_song_open").IsOk()) << Log();
    const wxImage shot = p.ShotWhenStill("printview_new_song");
    ASSERT_TRUE(shot.IsOk());
    const wxRect page = PageBox(shot);
    ASSERT_NEAR(page.GetWidth(), 793, 2) << "no page is shown";
    // Ink in the top 40 mm of the page (the first page's space above the
    // score): the centred title and the key at the left margin.
    const int band = static_cast<int>(40 * page.GetWidth() / 210.0);
    int centre = 0, left = 0;
    for (int y = page.GetTop(); y < page.GetTop() + band; ++y)
        for (int x = page.GetLeft(); x < page.GetRight(); ++x) {
            if (shot.GetRed(x, y) >= 100 || shot.GetGreen(x, y) >= 100 || shot.GetBlue(x, y) >= 100)
                continue;
            if (std::abs(x - (page.GetLeft() + page.GetWidth() / 2)) < 60)
                ++centre;
            if (x < page.GetLeft() + page.GetWidth() / 6)
                ++left;
        }
    EXPECT_GT(centre, 100) << "no title";
    EXPECT_GT(left, 20) << "no key";
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
}

// While the song plays, the play mark (the page inverted under a short
// vertical line) moves along the score; the rest of the page stays as it was.
TEST_F(PrintViewProgram, ThePlayMarkFollowsTheSong) {
    const fs::path in = root_ / "songs" / "Welcome.qkn";
    fs::copy_file(fs::path(QK_PROGRAM).parent_path() / "Samples" / "Welcome.qkn", in);
    Program p;
    ASSERT_TRUE(StartInPrintLayout(p, in, env_, log_, "printview_play_open").IsOk()) << Log();
    const wxImage still = p.ShotWhenStill("printview_play_still");
    ASSERT_TRUE(still.IsOk());
    const wxRect page = PageBox(still);
    ASSERT_GT(page.GetWidth(), 300);
    // The pixels of the page that differ from the still page.
    const auto changed = [&](const wxImage& shot) {
        wxRect box;
        int n = 0;
        for (int y = page.GetTop(); shot.IsOk() && shot.GetSize() == still.GetSize() && y <= page.GetBottom(); ++y)
            for (int x = page.GetLeft(); x <= page.GetRight(); ++x)
                if (shot.GetRed(x, y) != still.GetRed(x, y) || shot.GetGreen(x, y) != still.GetGreen(x, y) ||
                    shot.GetBlue(x, y) != still.GetBlue(x, y)) {
                    ++n;
                    box = box.IsEmpty() ? wxRect(x, y, 1, 1) : box.Union(wxRect(x, y, 1, 1));
                }
        return std::make_pair(n, box);
    };
    p.Key("F5");
    // The mark shows once the song plays, then stands elsewhere as it goes on.
    const auto [n1, mark1] =
        changed(ShotWhen(p, "printview_playing", [&](const wxImage& shot) { return changed(shot).first > 10; }));
    const int left1 = mark1.GetLeft();
    const auto [n2, mark2] = changed(ShotWhen(p, "printview_playing2", [&](const wxImage& shot) {
        const auto [n, mark] = changed(shot);
        return n > 10 && mark.GetLeft() != left1;
    }));
    p.Key("F6");
    // One short line: 2 pixels wide, 20 high.
    ASSERT_GT(n1, 10) << "no play mark";
    EXPECT_LE(mark1.GetWidth(), 3);
    EXPECT_LE(mark1.GetHeight(), 21);
    ASSERT_GT(n2, 10) << "no play mark";
    EXPECT_GT(mark2.GetLeft(), mark1.GetLeft()) << "the mark did not move on";
    EXPECT_LE(mark2.GetWidth(), 3);
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
}

}  // namespace

namespace {

using namespace qk::programtest;

// The track box's text (its colour) in the bars above the page.
wxRect TrackBoxText(const wxImage& image) {
    return ColourBox(image, wxRect(0, 0, image.GetWidth(), std::min(160, image.GetHeight())), 255, 64, 0);
}

// The box's caption as pixels: the strip around its text.
wxImage Caption(const wxImage& image, const wxRect& text) {
    const wxRect strip =
        wxRect(text.GetLeft() - 4, text.GetTop() - 4, text.GetWidth() + 40, text.GetHeight() + 8).Intersect(
            wxRect(image.GetSize()));
    return image.GetSubImage(strip);
}

}  // namespace

// The print layout keeps its melody choice while another view is shown, and
// the track box names the choice of the view that is active: both melodies
// chosen in the layout; the piano roll opened from the outlook bar names its
// first melody; the layout brought back names both melodies again.
TEST_F(PrintViewProgram, TheTrackBoxNamesTheActiveViewsMelody) {
    const fs::path song = root_ / "songs" / "Scale.qkn";
    WriteScale(song);
    // Scroll bars that fade would keep the window from coming to rest.
    env_.push_back("GTK_OVERLAY_SCROLLING=0");
    Program p;
    ASSERT_TRUE(StartInPrintLayout(p, song, env_, log_, "printview_trackbox_open").IsOk()) << Log();
    const auto click = [&](wxPoint at) {
        Shell("xdotool mousemove --window " + p.window + " " + std::to_string(at.x) + " " + std::to_string(at.y) +
              " click 1");
        p.Sync();
        // The pointer rests where it lights nothing up.
        Shell("xdotool mousemove --window " + p.window + " 600 " + std::to_string(p.Shot("rest").GetHeight() - 45));
        p.Sync();
    };
    const wxImage start = p.ShotWhenStill("printview_trackbox_start");
    ASSERT_GT(PagePixels(start), 1000) << "the page is not shown";
    const wxRect text = TrackBoxText(start);
    ASSERT_GT(text.GetWidth(), 10) << "no track box on the screen";
    // The box's body twice: Melody1 -> Melody2 -> both melodies.
    for (int i = 0; i < 2; ++i)
        click({text.GetLeft() + 3, text.GetTop() + text.GetHeight() / 2});
    const wxImage both = p.ShotWhenStill("printview_trackbox_both");
    // "Both Melody" is a longer caption than "Melody1".
    const wxRect bothText = TrackBoxText(both);
    EXPECT_GT(bothText.GetWidth(), text.GetWidth() + 10) << "the box does not name both melodies";

    // The piano roll from its item of the outlook bar: its first melody.
    const std::optional<wxPoint> rollItem = OutlookIconOf(both, 240, 140, 30);
    ASSERT_TRUE(rollItem) << "no piano roll in the outlook bar";
    click(*rollItem);
    const wxImage roll = p.ShotWhenStill("printview_trackbox_roll");
    EXPECT_EQ(PagePixels(roll), 0) << "the piano roll is not shown";
    const wxRect rollText = TrackBoxText(roll);
    EXPECT_EQ(rollText.GetWidth(), text.GetWidth()) << "the roll's box does not name Melody1";
    EXPECT_TRUE(SameImage(Caption(start, text), Caption(roll, rollText))) << "the roll's box names another melody";

    // Back on the print layout from its item of the outlook bar (its frame
    // comes to the front again): both melodies again.
    ASSERT_TRUE(OpenPrintLayout(p, "printview_trackbox_again").IsOk());
    Shell("xdotool mousemove --window " + p.window + " 600 " + std::to_string(roll.GetHeight() - 45));
    const wxImage back = p.ShotWhenStill("printview_trackbox_back");
    EXPECT_GT(PagePixels(back), 1000) << "the print layout is not shown";
    const wxRect backText = TrackBoxText(back);
    EXPECT_EQ(backText.GetWidth(), bothText.GetWidth()) << "the box does not name the layout's choice";
    EXPECT_TRUE(SameImage(Caption(both, bothText), Caption(back, backText))) << "the box names another melody";
    EXPECT_TRUE(SameImage(both.GetSubImage(wxRect(300, 300, 600, 300)), back.GetSubImage(wxRect(300, 300, 600, 300))))
        << "the page does not show both melodies as before";
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
}
