// Edits in the print layout and edits of the song elsewhere, in the running
// program of the application folder as the build makes it: the layout's
// settings and its page survive a song dialog's edit and its undo, the
// layout's own edits are steps of the song's history; the key object follows
// Key and Time, and a colour dialog cancelled changes nothing; the note print
// information a song keeps changes the printed page; while the song plays
// the view keeps the current line in sight.
#include <algorithm>
#include <cstring>
#include <map>

#include "app/quintalarkdoc.h"
#include "app/tests/display/printlayout.h"
#include "platform/storage/storage.h"
#include "printview/objects/pageobjectlist.h"
#include "textserver/core/zindreldoc.h"
#include "textserver/core/zindrelserver.h"

// Last: the X headers define short macro names.
#include <X11/extensions/Xfixes.h>

namespace {

using namespace qk::programtest;

// The page as the window shows it (the page's box), for comparing views.
wxImage PagePart(const wxImage& shot) {
    const wxRect page = PageBox(shot);
    return page.IsEmpty() ? wxImage() : shot.GetSubImage(page);
}

// Whether two shots show the same page pixels.
bool SamePage(const wxImage& a, const wxImage& b) { return SameImage(PagePart(a), PagePart(b)); }

// A shot once the window stands still (two shots alike, each once the
// program stands idle).
wxImage StillShot(Program& p, const std::string& name) {
    p.Sync();
    wxImage last = p.Shot(name);
    return PollUntil(
               [&] {
                   p.Sync();
                   const wxImage now = p.Shot(name);
                   const bool still = SameImage(now, last);
                   last = now;
                   return std::make_pair(still, now);
               },
               [](const auto& v) { return v.first; }, std::chrono::seconds(20))
        .second;
}

// A still shot whose page differs from `before` (empty when none came).
wxImage ChangedShot(Program& p, const wxImage& before, const std::string& name) {
    const wxImage changed =
        PollUntil([&] { return p.Shot(name); }, [&](const wxImage& i) { return !SamePage(i, before); });
    if (SamePage(changed, before))
        return {};
    return StillShot(p, name);
}

std::string Visible(const std::string& title) {
    return Shell("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -1");
}

bool WaitGone(const std::string& title) {
    return PollUntil([&] { return Visible(title); }, [](const std::string& w) { return w.empty(); }).empty();
}

// Waits (20 s at most) until a window is drawn: two looks in a row alike, not
// of one colour.
bool WindowDrawn(const std::string& id) {
    wxImage last;
    return PollUntil(
        [&] {
            const wxImage now = WindowImage(std::strtoul(id.c_str(), nullptr, 10));
            const bool drawn = now.IsOk() && SameImage(now, last) && !OneColour(now);
            last = now;
            return drawn;
        },
        [](bool drawn) { return drawn; }, std::chrono::seconds(20));
}

// The box of the dark pixels of a part of the page (millimetres from the
// page's top-left corner; the page is 210 mm wide).
wxRect InkBox(const wxImage& shot, double left, double top, double right, double bottom) {
    const wxRect page = PageBox(shot);
    const double px = page.GetWidth() / 210.0;
    const wxRect area = wxRect(page.GetLeft() + int(left * px), page.GetTop() + int(top * px), int((right - left) * px),
                               int((bottom - top) * px))
                            .Intersect(wxRect(shot.GetSize()));
    wxRect box;
    for (int y = area.GetTop(); y <= area.GetBottom(); ++y)
        for (int x = area.GetLeft(); x <= area.GetRight(); ++x)
            if (shot.GetRed(x, y) < 100 && shot.GetGreen(x, y) < 100 && shot.GetBlue(x, y) < 100)
                box = box.IsEmpty() ? wxRect(x, y, 1, 1) : box.Union(wxRect(x, y, 1, 1));
    return box;
}

class PrintEditsProgram : public ProgramTest {
protected:
    // A dialog by its title (the program's, or the server's of an object),
    // with keys typed into it; false (said) when it did not show or did not
    // close.
    bool InDialog(Program& p, const std::string& title, const std::vector<std::string>& keys) {
        const std::string dialog = PollUntil([&] { return Visible(title); }, [](const auto& w) { return !w.empty(); });
        if (dialog.empty()) {
            ADD_FAILURE() << "the dialog " << title << " did not show";
            return false;
        }
        // A dialog of the program: keys once the program has handled what
        // came before. A server's: once it is drawn (the program waits on the
        // server meanwhile and does not answer).
        const bool own = Shell("xdotool getwindowpid " + dialog + " 2>/dev/null") == std::to_string(p.pid);
        const auto settle = [&] {
            if (own)
                p.Sync();
            else
                WindowDrawn(dialog);
        };
        // Focused once: focusing the window again would take the focus back
        // to its first field.
        settle();
        Shell("xdotool windowfocus --sync " + dialog + " 2>/dev/null");
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i > 0)
                settle();
            if (keys[i].rfind("type:", 0) == 0)
                Shell("xdotool type --delay 40 '" + keys[i].substr(5) + "'");
            else
                Shell("xdotool key --clearmodifiers " + keys[i]);
        }
        if (WaitGone(title))
            return true;
        ADD_FAILURE() << "the dialog " << title << " stayed open";
        return false;
    }
    // Double-clicks the key object (the ink at the page's top left of a
    // shot) and cancels the colour dialog its server shows.
    void CancelKeyColour(Program& p, const wxImage& shot) {
        const std::string title = "Zindrel - Key Colour";
        const wxRect key = InkBox(shot, 0, 0, 60, 50);
        ASSERT_FALSE(key.IsEmpty()) << "the key object is not drawn";
        // A double click the busy program took as two single ones opens
        // nothing: given once more when no dialog came.
        for (int attempt = 0; attempt < 2 && Visible(title).empty(); ++attempt) {
            // Not while the program waits on the object's server (a save
            // writes the object through it): its windows take no click
            // meanwhile.
            p.Sync();
            const wxPoint at = key.GetPosition() + wxPoint(key.GetWidth() / 2, key.GetHeight() / 2);
            p.BeforeClick();
            Shell("xdotool mousemove --window " + p.window + " " + std::to_string(at.x) + " " + std::to_string(at.y) +
                  " click --repeat 2 --delay 80 1");
            PollUntil([&] { return Visible(title); }, [](const auto& w) { return !w.empty(); }, std::chrono::seconds(25));
        }
        ASSERT_TRUE(InDialog(p, title, {"Escape"})) << "no colour dialog\n" << Log();
    }
    // Song > Key and Time from the first measure: key D (two steps up the
    // list from C), with 3 beats (shown and counted) when asked, OK.
    void SetKeyD(Program& p, bool threeBeats) {
        MenuEntry(p, "alt+o", 1);
        const std::vector<std::string> keys =
            threeBeats ? std::vector<std::string>{"Tab", "ctrl+a", "type:3", "Tab", "Tab", "Up", "Up", "Tab", "ctrl+a",
                                                  "type:3", "Tab", "Tab", "Tab", "Return"}
                       : std::vector<std::string>{"Tab", "Tab", "Tab", "Up", "Up", "Tab", "Tab", "Tab", "Tab", "Return"};
        ASSERT_TRUE(InDialog(p, "Set Key and Time", keys)) << "no key and time dialog\n" << Log();
    }
    // The key object's record in a saved song (its server's document).
    static qk::TextItemRecord SavedKey(const fs::path& song) {
        qk::test::FakeEngine engine;
        qk::CQkDocumentData saved(&engine);
        saved.LoadFile(song.string());
        EXPECT_EQ(saved.GetSong()->GetMeasures()->GetKeySignature(0), 2);
        qk::PageObjectList objects;
        objects.LoadItems(saved.GetPrintDataBytes());
        const qk::CQkCntrItem* key = objects.FindRole(qk::kRoleKey);
        qk::CZindrelDoc doc;
        if (key)
            doc.Load(key->item.storage);
        else
            ADD_FAILURE() << "no key object in " << song;
        return doc.Record();
    }
    // Opens a menu with its key and moves down to an entry (0: the first).
    void MenuEntry(Program& p, const std::string& menu, int down) {
        p.Key(menu);
        p.Sync();
        for (int i = 0; i < down; ++i)
            Shell("xdotool key Down");
        Shell("xdotool key Return");
    }
};

}  // namespace

// The layout's lines spread, its second page shown; a song dialog's edit
// (Tempo) and its undo rebuild the song: the page shows as before, the same
// page with the same spacing. Undo then takes the spacing back (the layout's
// edit is a step of the song's history), Redo puts it again; the song saved
// keeps it.
TEST_F(PrintEditsProgram, LayoutSettingsAndPageSurviveASongEditAndUndoTakesTheLayoutsEdit) {
    const fs::path in = root_ / "songs" / "Long Road.qkn";
    const fs::path out = root_ / "songs" / "Long Road saved.qkn";
    WriteLongSong(in, 60);
    {
        Program p;
        const wxImage first = StartInPrintLayout(p, in, env_, log_, "printedits_open");
        ASSERT_TRUE(first.IsOk()) << Log();
        // Layout > Enlarge the Lines (its first entry): the systems move apart.
        MenuEntry(p, "alt+y", 0);
        const wxImage spaced = ChangedShot(p, first, "printedits_spaced");
        ASSERT_TRUE(spaced.IsOk()) << "the lines did not spread";
        p.Key("ctrl+Next");
        const wxImage page2 = ChangedShot(p, spaced, "printedits_page2");
        ASSERT_TRUE(page2.IsOk()) << "no second page";
        // Song > Tempo: 90 from the start.
        MenuEntry(p, "alt+o", 4);
        ASSERT_TRUE(InDialog(p, "SetTempo", {"ctrl+a", "type:90", "Return"})) << "no tempo dialog\n" << Log();
        const wxImage edited = StillShot(p, "printedits_tempo");
        EXPECT_TRUE(SamePage(page2, edited)) << "the layout lost its settings or its page to the song's edit";
        p.Key("ctrl+z");
        const wxImage undone = StillShot(p, "printedits_tempo_undone");
        EXPECT_TRUE(SamePage(page2, undone)) << "the layout lost its settings or its page to the undo";
        // The spacing is the step before.
        p.Key("ctrl+z");
        const wxImage unspaced = ChangedShot(p, page2, "printedits_unspaced");
        EXPECT_TRUE(unspaced.IsOk()) << "Undo did not take the layout's edit back";
        p.Key("ctrl+y");
        const wxImage redone = ChangedShot(p, unspaced, "printedits_redone");
        EXPECT_TRUE(SamePage(page2, redone)) << "Redo did not put the spacing again";
        SaveAs(p, out);
        ASSERT_TRUE(fs::exists(out)) << Log();
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
    }
    qk::test::FakeEngine engine;
    qk::CQkDocumentData saved(&engine);
    saved.LoadFile(out.string());
    // The score's settings record (the file's print-parameter stream): the
    // line space between systems at 16.
    const qk::Storage root = qk::ReadCompoundFile(out);
    ASSERT_NE(root.Stream(kPrintParamStream), nullptr);
    const std::vector<uint8_t> param = *root.Stream(kPrintParamStream);
    ASSERT_GE(param.size(), 20u);
    float space = 0;
    std::memcpy(&space, param.data() + 16, 4);
    EXPECT_NEAR(space, 0.05f, 1e-4f);
    EXPECT_EQ(saved.GetSong()->GetTempoList()->GetTempoAt(0), 120);
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
}

// The key object of a song: its colour dialog opened and cancelled leaves the
// song as it was (the program ends without asking to save); Key and Time
// setting D major in 3/4 from the first measure draws the key object anew
// with the new key and meter, and the saved song's key object holds them.
TEST_F(PrintEditsProgram, TheKeyObjectFollowsKeyAndTimeAndACancelledColourChangesNothing) {
    const fs::path in = root_ / "songs" / "Scale.qkn";
    WriteScale(in);
    // The key object added and the song saved.
    {
        Program p;
        const wxImage start = StartInPrintLayout(p, in, env_, log_, "printkey_open");
        ASSERT_TRUE(start.IsOk()) << Log();
        ChooseMenu(p, "i", "k");
        const wxImage keyed = ChangedShot(p, start, "printkey_added");
        ASSERT_TRUE(keyed.IsOk()) << "no key object";
        const auto was = fs::last_write_time(in);
        p.Key("ctrl+s");
        PollUntil([&] { return fs::last_write_time(in); }, [&](auto t) { return t != was; });
        ASSERT_NE(fs::last_write_time(in), was) << "the song was not saved";
        ASSERT_NO_FATAL_FAILURE(CancelKeyColour(p, keyed));
        StillShot(p, "printkey_cancelled");
        // Nothing to save: the program ends at once.
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(std::chrono::seconds(20)), 0) << "the cancelled dialog changed the song\n" << Log();
    }
    const fs::path out = root_ / "songs" / "Scale in D.qkn";
    {
        Program p;
        const wxImage start = StartInPrintLayout(p, in, env_, log_, "printkey_reopen");
        ASSERT_TRUE(start.IsOk()) << Log();
        const wxImage keyBefore = start.GetSubImage(InkBox(start, 0, 0, 60, 50).Inflate(4));
        ASSERT_NO_FATAL_FAILURE(SetKeyD(p, true));
        const wxImage after = StillShot(p, "printkey_changed");
        wxRect keyBox = InkBox(after, 0, 0, 60, 50);
        ASSERT_FALSE(keyBox.IsEmpty());
        EXPECT_FALSE(SameImage(keyBefore, after.GetSubImage(keyBox.Inflate(4)))) << "the key object shows the old key";
        SaveAs(p, out);
        ASSERT_TRUE(fs::exists(out)) << Log();
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
    }
    const qk::TextItemRecord key = SavedKey(out);
    EXPECT_EQ(key.key, 2);
    EXPECT_EQ(key.beats, 3);
    EXPECT_EQ(key.colour, 0u) << "the cancelled colour dialog changed the key's colour";
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
}

namespace {

// The pixels of a PDF page rasterised (36 dots per inch), kept in test-output.
wxImage PdfPage(const fs::path& pdf, const fs::path& dir, const std::string& name) {
    const fs::path stem = dir / name;
    Shell("pdftoppm -r 36 -f 1 -l 1 -png '" + pdf.string() + "' '" + stem.string() + "'");
    const fs::path png = stem.string() + "-1.png";
    if (!fs::exists(png))
        return {};
    fs::copy_file(png, fs::path(QK_TEST_OUTPUT) / (name + ".png"), fs::copy_options::overwrite_existing);
    return wxImage(png.string(), wxBITMAP_TYPE_PNG);
}

int Reddish(const wxImage& image) {
    int n = 0;
    for (int y = 0; image.IsOk() && y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            n += image.GetRed(x, y) > 150 && image.GetGreen(x, y) < 90 && image.GetBlue(x, y) < 90;
    return n;
}

// The tops of a word on a page of a PDF (points), in the order the page
// holds them.
std::vector<double> WordTops(const fs::path& pdf, int page, const std::string& word) {
    const std::string n = std::to_string(page);
    const std::string html = Shell("pdftotext -bbox -f " + n + " -l " + n + " '" + pdf.string() + "' - 2>&1");
    std::vector<double> tops;
    const std::string tail = "\">" + word + "</word>";
    for (size_t at = html.find(tail); at != std::string::npos; at = html.find(tail, at + 1)) {
        const size_t y = html.rfind("yMin=\"", at);
        tops.push_back(y == std::string::npos ? 0.0 : std::atof(html.c_str() + y + 6));
    }
    return tops;
}

// The lines of a word on the first page, top down, each once.
std::vector<double> WordRows(const fs::path& pdf, const std::string& word) {
    std::vector<double> rows;
    for (double top : WordTops(pdf, 1, word))
        if (std::none_of(rows.begin(), rows.end(), [&](double r) { return std::abs(r - top) < 2; }))
            rows.push_back(top);
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace

// A song keeping note print information (red notes, rows set far apart)
// prints it: its PDF page has red notes and its rows farther apart than the
// same song's with the information a new song has.
TEST_F(PrintEditsProgram, TheNotePrintInformationASongKeepsPrints) {
    const fs::path plain = root_ / "songs" / "Plain.qkn";
    const fs::path red = root_ / "songs" / "Red.qkn";
    WriteLongSong(plain, 24);
    {
        qk::test::FakeEngine engine;
        qk::CQkDocumentData data(&engine);
        data.LoadFile(plain.string());
        data.GetLayout().noteColour = 0x0000D0;
        data.GetLayout().rowSplit = 60;
        data.SaveFile(red.string());
    }
    std::map<std::string, wxImage> pages;
    for (const fs::path& song : {plain, red}) {
        const std::string name = song.stem().string();
        const fs::path pdf = root_ / "songs" / (name + ".pdf");
        Program p;
        ASSERT_TRUE(StartInPrintLayout(p, song, env_, log_, "printnote_" + name).IsOk()) << Log();
        ExportPdf(p, pdf);
        ASSERT_TRUE(fs::exists(pdf)) << Log();
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
        pages[name] = PdfPage(pdf, root_ / "songs", "printnote_pdf_" + name);
        ASSERT_TRUE(pages[name].IsOk());
    }
    EXPECT_EQ(Reddish(pages["Plain"]), 0);
    EXPECT_GT(Reddish(pages["Red"]), 50) << "the notes do not print in the song's note colour";
    // The lyric lines: 30 points farther apart with the rows split 60 than 30.
    const std::vector<double> plainRows = WordRows(root_ / "songs" / "Plain.pdf", "road");
    const std::vector<double> redRows = WordRows(root_ / "songs" / "Red.pdf", "road");
    ASSERT_GE(plainRows.size(), 2u);
    ASSERT_GE(redRows.size(), 2u);
    EXPECT_NEAR((redRows[1] - redRows[0]) - (plainRows[1] - plainRows[0]), 30.0, 3.0)
        << "the row split does not set the room between the rows";
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
}

namespace {

// The tops of the measures (from 1) of a page of an exported PDF of Long
// Road (a "road" at the start of every measure: measure m is the m-th).
std::vector<std::pair<int, double>> MeasureTops(const fs::path& pdf, int page) {
    std::vector<std::pair<int, double>> out;
    for (double top : WordTops(pdf, page, "road"))
        out.push_back({static_cast<int>(out.size()) + 1, top});
    return out;
}

// Waits for the play mark in sight: two shots in a row that differ, within
// the page, in no more than a small box (the mark moved, nothing else). The
// box, empty when the mark never showed.
wxRect MarkInSight(Program& p, const std::string& name, std::chrono::seconds limit) {
    wxImage last = p.Shot(name);
    wxRect found;
    // Shots as often as they come (the song plays on meanwhile).
    PollUntil(
        [&] {
            const wxImage now = p.Shot(name);
            const wxRect page = PageBox(now);
            wxRect box;
            for (int y = page.GetTop(); y <= page.GetBottom() && last.IsOk(); ++y)
                for (int x = page.GetLeft(); x <= page.GetRight(); ++x)
                    if (now.GetRed(x, y) != last.GetRed(x, y) || now.GetBlue(x, y) != last.GetBlue(x, y))
                        box = box.IsEmpty() ? wxRect(x, y, 1, 1) : box.Union(wxRect(x, y, 1, 1));
            last = now;
            if (!box.IsEmpty() && box.GetHeight() <= 24 && box.GetWidth() <= 200)
                found = box;
            return !found.IsEmpty();
        },
        [](bool done) { return done; }, limit);
    return found;
}

}  // namespace

// While the song plays from the foot of its first page, the view follows the
// line that plays down the page; when the page turns, the view goes to the
// new page's first line.
TEST_F(PrintEditsProgram, WhilePlayingTheCurrentLineStaysInSight) {
    const fs::path in = root_ / "songs" / "Long Road.qkn";
    const fs::path pdf = root_ / "songs" / "Long Road.pdf";
    WriteLongSong(in, 160);
    Program p;
    const wxImage start = StartInPrintLayout(p, in, env_, log_, "printplay_open");
    ASSERT_TRUE(start.IsOk()) << Log();
    // Where the lines are: the last system of page 1 starts at measure `last`.
    ExportPdf(p, pdf);
    ASSERT_TRUE(fs::exists(pdf)) << Log();
    const auto tops = MeasureTops(pdf, 1);
    ASSERT_GE(tops.size(), 8u);
    double lowest = 0;
    for (const auto& t : tops)
        lowest = std::max(lowest, t.second);
    int lastLine = 0;
    for (const auto& [m, top] : tops)
        if (!lastLine && top > lowest - 1)
            lastLine = m;
    const wxRect page = PageBox(start);
    // That line lies below what the window shows of the page.
    ASSERT_GT(page.GetTop() + lowest * 96 / 72, start.GetHeight()) << "the page fits the window";
    // From the last line's first measure: the mark on page 1's foot, in sight.
    p.Key("ctrl+g");
    ASSERT_TRUE(InDialog(p, "Goto", {"ctrl+a", "type:" + std::to_string(lastLine), "Return"})) << Log();
    // The layout's toolbar (the second row of bars): its play button shows
    // play (green) while the song stands, stop (red) while it plays.
    const wxImage standing = p.Shot("printplay_standing");
    // The button: where the green play picture stands in the bars' row.
    wxRect button = ColourBox(standing, wxRect(0, 48, standing.GetWidth(), 40), 20, 150, 40);
    ASSERT_FALSE(button.IsEmpty()) << "no play button on the layout's toolbar";
    button.Inflate(2);
    const auto playShown = [&](const wxImage& i) { return !ColourBox(i, button, 20, 150, 40).IsEmpty(); };
    const auto stopShown = [&](const wxImage& i) { return !ColourBox(i, button, 200, 30, 30).IsEmpty(); };
    EXPECT_FALSE(stopShown(standing));
    p.Key("F5");
    // Seen while the last line plays (it lasts about ten seconds).
    const wxRect foot = MarkInSight(p, "printplay_foot", std::chrono::seconds(6));
    EXPECT_FALSE(foot.IsEmpty()) << "the play mark ran out of sight at the page's foot";
    // The page turns (most of what shows changes), and its first line shows.
    const wxImage footShot = p.Shot("printplay_foot_page");
    PollUntil([&] { return p.Shot("printplay_turning"); },
                                   [&](const wxImage& i) {
                                       const wxImage a = PagePart(i), b = PagePart(footShot);
                                       if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize())
                                           return true;
                                       int differ = 0;
                                       for (int y = 0; y < a.GetHeight(); ++y)
                                           for (int x = 0; x < a.GetWidth(); ++x)
                                               differ += a.GetRed(x, y) != b.GetRed(x, y);
                                       return differ > 3000;
                                   },
                                   std::chrono::seconds(30));
    const wxRect top = MarkInSight(p, "printplay_turned", std::chrono::seconds(10));
    const wxImage playing = p.Shot("printplay_turned_page");
    EXPECT_TRUE(stopShown(playing) && !playShown(playing)) << "the play button does not show that the song plays";
    p.Key("F6");
    EXPECT_FALSE(top.IsEmpty()) << "the play mark is out of sight after the page turned";
    const wxImage stopped = PollUntil([&] { return p.Shot("printplay_stopped"); }, playShown);
    EXPECT_TRUE(playShown(stopped) && !stopShown(stopped)) << "the play button does not show play again";
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
}

namespace {

// The pointer's picture as the X server shows it now (its size, hot spot
// and pixels), to tell one shape from another.
std::string PointerShape() {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return {};
    std::string shape;
    if (XFixesCursorImage* c = XFixesGetCursorImage(d)) {
        // Its size, hot spot and a hash of its pixels.
        uint64_t hash = 1469598103934665603ull;
        for (int i = 0; i < c->width * c->height; ++i)
            hash = (hash ^ (c->pixels[i] & 0xFFFFFFFF)) * 1099511628211ull;
        shape = std::to_string(c->width) + "x" + std::to_string(c->height) + "@" + std::to_string(c->xhot) + "," +
                std::to_string(c->yhot) + "#" + std::to_string(hash);
        XFree(c);
    }
    XCloseDisplay(d);
    return shape;
}

}  // namespace

// Over the selected object the pointer tells what a press does: one diagonal
// size shape on the corners of one diagonal and another on the other's, the
// up-down and left-right shapes on the edges' handles, the move shape on its
// body, and the arrow off it.
TEST_F(PrintEditsProgram, ThePointerOverAnObjectsHandlesShowsTheSizeCursors) {
    const fs::path in = root_ / "songs" / "Scale.qkn";
    WriteScale(in);
    Program p;
    const wxImage start = StartInPrintLayout(p, in, env_, log_, "printcursor_open");
    ASSERT_TRUE(start.IsOk()) << Log();
    // A title (selected, with its handles).
    ChooseMenu(p, "i", "l");
    const wxImage titled = ChangedShot(p, start, "printcursor_title");
    ASSERT_TRUE(titled.IsOk());
    wxRect handles = ColourBox(titled, PageBox(titled), 0, 90, 200);
    ASSERT_GT(handles.GetWidth(), 40) << "no selected object";
    const auto shapeAt = [&](int x, int y) {
        // Two steps, so that the window sees the pointer move onto the point;
        // the shape once it has settled (the same twice in a row).
        Shell("xdotool mousemove --window " + p.window + " " + std::to_string(x - 3) + " " + std::to_string(y - 3));
        p.Sync();
        Shell("xdotool mousemove --window " + p.window + " " + std::to_string(x) + " " + std::to_string(y));
        p.Sync();
        std::string last = PointerShape();
        return PollUntil(
            [&] {
                const std::string now = PointerShape();
                const bool settled = !now.empty() && now == last;
                last = now;
                return std::make_pair(settled, now);
            },
            [](const auto& v) { return v.first; }, std::chrono::seconds(5))
            .second;
    };
    const wxRect r = handles.Deflate(2);
    // The pointer first rests away from the object on the page.
    shapeAt(r.GetRight() + 80, r.GetBottom() + 80);
    const int mx = r.GetLeft() + r.GetWidth() / 2, my = r.GetTop() + r.GetHeight() / 2;
    const std::string topLeft = shapeAt(r.GetLeft() + 1, r.GetTop() + 1);
    const std::string bottomRight = shapeAt(r.GetRight() - 1, r.GetBottom() - 1);
    const std::string topRight = shapeAt(r.GetRight() - 1, r.GetTop() + 1);
    const std::string bottomLeft = shapeAt(r.GetLeft() + 1, r.GetBottom() - 1);
    const std::string top = shapeAt(mx, r.GetTop() + 1);
    const std::string side = shapeAt(r.GetLeft() + 1, my);
    const std::string body = shapeAt(mx + 8, my + 1);
    const std::string away = shapeAt(r.GetRight() + 60, r.GetBottom() + 60);
    EXPECT_EQ(topLeft, bottomRight);
    EXPECT_EQ(topRight, bottomLeft);
    const std::vector<std::string> shapes = {topLeft, topRight, top, side, body, away};
    for (size_t i = 0; i < shapes.size(); ++i)
        for (size_t j = i + 1; j < shapes.size(); ++j)
            EXPECT_NE(shapes[i], shapes[j]) << "shapes " << i << " and " << j << " are alike";
    // The title made the song modified: saved, then the program ends.
    const auto was = fs::last_write_time(in);
    p.Key("ctrl+s");
    PollUntil([&] { return fs::last_write_time(in); }, [&](auto t) { return t != was; });
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
}

// The score selected (a click on it) and copied: the clipboard holds the
// picture of the page's score, as large as the score's rectangle, with the
// music in it.
TEST_F(PrintEditsProgram, CopyOfTheSelectedScoreGivesItsPicture) {
    const fs::path in = root_ / "songs" / "Welcome.qkn";
    fs::copy_file(fs::path(QK_PROGRAM).parent_path() / "Samples" / "Welcome.qkn", in);
    Program p;
    const wxImage start = StartInPrintLayout(p, in, env_, log_, "printcopy_open");
    ASSERT_TRUE(start.IsOk()) << Log();
    const wxRect page = PageBox(start);
    const double px = page.GetWidth() / 210.0;
    // Inside the score's rectangle, below the music: 60 mm down, in the middle.
    Shell("xdotool mousemove --window " + p.window + " " + std::to_string(page.GetLeft() + page.GetWidth() / 2) + " " +
          std::to_string(page.GetTop() + int(100 * px)) + " click 1");
    const wxImage selected = ChangedShot(p, start, "printcopy_selected");
    ASSERT_TRUE(selected.IsOk()) << "the score was not selected";
    p.Key("ctrl+c");
    const fs::path png = root_ / "songs" / "score.png";
    const std::string targets = PollUntil(
        [] { return Shell("xclip -selection clipboard -t TARGETS -o 2>/dev/null"); },
        [](const std::string& t) { return t.find("image/png") != std::string::npos; }, std::chrono::seconds(10));
    ASSERT_NE(targets.find("image/png"), std::string::npos) << "no picture on the clipboard: " << targets;
    Shell("xclip -selection clipboard -t image/png -o > '" + png.string() + "'");
    const wxImage score(png.string(), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(score.IsOk());
    score.SaveFile(std::string(QK_TEST_OUTPUT) + "/printcopy_clipboard.png", wxBITMAP_TYPE_PNG);
    // The default score rectangle: the margins (10 mm) and the insets (5 mm,
    // 40 mm at the first page's top) off the page.
    EXPECT_NEAR(score.GetWidth(), (210 - 30) * px, 3);
    EXPECT_NEAR(score.GetHeight(), (297 - 65) * px, 3);
    int ink = 0;
    for (int y = 0; y < score.GetHeight() / 3; ++y)
        for (int x = 0; x < score.GetWidth(); ++x)
            ink += score.GetRed(x, y) < 100 && score.GetGreen(x, y) < 100;
    EXPECT_GT(ink, 500) << "the picture shows no music";
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
}

// A song whose key object the user coloured (blue): its colour dialog
// cancelled keeps the colour, and the key drawn anew after Key and Time keeps
// it too.
TEST_F(PrintEditsProgram, ARecolouredKeyKeepsItsColour) {
    const fs::path in = root_ / "songs" / "Blue key.qkn";
    const fs::path out = root_ / "songs" / "Blue key in D.qkn";
    constexpr uint32_t kBlue = 0xC04010;
    {
        qk::test::FakeEngine engine;
        qk::CQkDocumentData data(&engine);
        data.NewDocument();
        qk::CZindrelDoc doc;
        doc.Record().kind = qk::kKeyKind;
        doc.Record().key = 0;
        doc.Record().beats = 4;
        doc.Record().unit = 4;
        doc.Record().colour = kBlue;
        const qk::EmbedReply drawn = qk::ZindrelServer::Draw(doc, 96, 96);
        qk::PageObjectList objects;
        auto key = std::make_unique<qk::CQkCntrItem>();
        key->item.itemNumber = 1;
        key->item.classId = qk::kZindrelClassId;
        key->item.storage = drawn.storage;
        key->item.extent = drawn.extent;
        key->item.presentation = drawn.presentation;
        key->role = qk::kRoleKey;
        key->alignment = qk::kAlignLeft;
        key->left = key->top = 10.58;
        key->right = key->left + drawn.extent.cx / 100.0;
        key->bottom = key->top + drawn.extent.cy / 100.0;
        // The handler first: attached, it takes the bytes the document carries.
        data.SetPrintItems(&objects);
        objects.Add(std::move(key));
        data.SaveFile(in.string());
        data.SetPrintItems(nullptr);
    }
    {
        Program p;
        const wxImage start = StartInPrintLayout(p, in, env_, log_, "printblue_open");
        ASSERT_TRUE(start.IsOk()) << Log();
        ASSERT_NO_FATAL_FAILURE(CancelKeyColour(p, start));
        ASSERT_NO_FATAL_FAILURE(SetKeyD(p, false));
        StillShot(p, "printblue_changed");
        SaveAs(p, out);
        ASSERT_TRUE(fs::exists(out)) << Log();
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
    }
    const qk::TextItemRecord key = SavedKey(out);
    EXPECT_EQ(key.key, 2);
    EXPECT_EQ(key.colour, kBlue) << "the key lost its colour";
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
}
