// The real program end to end under Xvfb: started with a song, driven with
// xdotool (play, stop, save under a new name, quit), started again on the saved
// song; the saved file is read back through the model and compared with the
// song we started with. Screenshots of the main window go to test-output.
#include <optional>
#include <set>

#include "app/quintalarkdoc.h"
#include "app/tests/display/programharness.h"
#include "model/chords.h"
#include "model/measure.h"
#include "platform/storage/storage.h"
#include "summary/core/docsummary.h"

namespace {

using namespace qk::programtest;

// The X server's key repeat off while it lives: keys typed into a program that
// is busy on a loaded machine must not repeat (each test has a display of its
// own).
class NoKeyRepeat {
public:
    NoKeyRepeat() { Set(false); }
    ~NoKeyRepeat() { Set(true); }
    NoKeyRepeat(const NoKeyRepeat&) = delete;
    NoKeyRepeat& operator=(const NoKeyRepeat&) = delete;

private:
    static void Set(bool on) {
        if (Display* d = HasDisplay() ? XOpenDisplay(nullptr) : nullptr) {
            if (on)
                XAutoRepeatOn(d);
            else
                XAutoRepeatOff(d);
            XCloseDisplay(d);
        }
    }
};

TEST_F(ProgramTest, PlayStopSaveUnderANewNameAndReopen) {
    const NoKeyRepeat typing;
    // The song we start with: a scale on the first melody track.
    const fs::path in = root_ / "songs" / "Scale.qkn";
    const fs::path out = root_ / "songs" / "Scale copy.qkn";
    WriteScale(in);
    ASSERT_TRUE(fs::exists(in));

    {
        Program p;
        ASSERT_TRUE(p.Start({in.string()}, env_, log_));
        ASSERT_TRUE(p.WaitWindow("Scale.qkn")) << Log();
        p.Sync();
        const wxImage still = p.Shot("program_main");
        ASSERT_TRUE(still.IsOk());
        // The outlook bar on the left has its colour; the notebook shows the song.
        int outlook = 0;
        for (int y = still.GetHeight() / 3; y < still.GetHeight() / 2; ++y)
            outlook += still.GetRed(40, y) == 96 && still.GetGreen(40, y) == 112 && still.GetBlue(40, y) == 140;
        EXPECT_GT(outlook, 10);

        // Play: the position moves; Stop: it rests.
        p.Key("F5");
        const wxImage playing = ShotWhen(p, "program_playing", [&](const wxImage& shot) {
            return !SameImage(BottomStrip(still), BottomStrip(shot));
        });
        EXPECT_TRUE(playing.IsOk() && !SameImage(still, playing)) << "nothing moved while playing";
        p.Key("F6");
        const wxImage stopped2 = p.ShotWhenStill("program_stopped");
        EXPECT_TRUE(stopped2.IsOk()) << "the song still plays after Stop";

        // Space in the song's view plays and stops too.
        p.ClickAt(wxPoint(600, 500));
        // The click may move the position display itself: what Space moves is
        // told from the view as the click left it.
        const wxImage clicked = p.Shot("program_space_clicked");
        p.Key("space");
        const wxImage spacePlaying = ShotWhen(p, "program_space_playing", [&](const wxImage& shot) {
            return !SameImage(BottomStrip(clicked), BottomStrip(shot));
        });
        EXPECT_TRUE(spacePlaying.IsOk() && !SameImage(stopped2, spacePlaying)) << "Space did not start playback";
        // Closing is refused while the song plays.
        p.Key("ctrl+q");
        EXPECT_TRUE(p.Sync()) << "the program closed while playing";
        EXPECT_EQ(::waitpid(p.pid, nullptr, WNOHANG), 0) << "the program closed while playing";
        p.Key("space");
        EXPECT_TRUE(p.ShotWhenStill("program_space_stopped").IsOk()) << "Space did not stop playback";

        // Save under a new name through the file dialog.
        SaveAs(p, out);
        ASSERT_TRUE(fs::exists(out)) << Log();
        ASSERT_TRUE(p.WaitWindow("Scale copy.qkn", 10s));
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
    }

    {
        Program p;
        ASSERT_TRUE(p.Start({out.string()}, env_, log_));
        ASSERT_TRUE(p.WaitWindow("Scale copy.qkn")) << Log();
        p.Sync();
        p.Shot("program_reopened");
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
    }
    ExpectSavedUnchanged(in, out);
}

// The program binds the modules of its own folder: a copy of the program in a
// folder of ours with fixture modules, one lacking the entry point, one
// writable by others and a plug-in folder. The bad ones are refused with a
// message that names them; the program goes on with the good ones.
TEST_F(ProgramTest, BindsItsModulesAndRefusesTheBadOnes) {
    const fs::path program = MakeAppFolder({"FixtureNotes", "FixtureNoExport", "FixturePrint"});
    const fs::path app = program.parent_path();
    const fs::path fixtures = QK_FIXTURE_MODULES;
    fs::copy_file(fixtures / "FixtureNullPoint.dle", app / "System" / "Open.dle");
    fs::permissions(app / "System" / "Open.dle", fs::perms::group_write, fs::perm_options::add);
    fs::copy_file(fixtures / "FixtureStyle.dle", app / "PlugIns" / "FixtureStyle.dle");

    Program p;
    // The copy, not the built program: its folder is the application folder.
    ASSERT_TRUE(p.StartProgram(program.string(), {}, env_, log_));
    // The main window is there and a message names the refused modules.
    ASSERT_TRUE(p.WaitWindow("unnamed")) << Log();
    ASSERT_FALSE(p.CloseMessage("program_module_refused").empty()) << Log();
    p.Sync();
    p.Shot("program_with_modules");
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("FixtureNoExport.dle"), std::string::npos) << log;
    EXPECT_NE(log.find("Open.dle"), std::string::npos) << log;
    EXPECT_EQ(log.find("FixtureNotes.dle"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR: AddressSanitizer"), std::string::npos) << log;
}

// The rows of a column of an image that have the outlook bar's list colour:
// the first and the last, or -1.
std::pair<int, int> OutlookListRows(const wxImage& image, int x) {
    int first = -1, last = -1;
    for (int y = 0; image.IsOk() && y < image.GetHeight(); ++y)
        if (image.GetRed(x, y) == 96 && image.GetGreen(x, y) == 112 && image.GetBlue(x, y) == 140) {
            if (first < 0)
                first = y;
            last = y;
        }
    return {first, last};
}

std::vector<std::string> Lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Modules that fail while the program starts (one throws when it makes its
// bars, one when it adds its templates, one when it is asked for its caption,
// one claims the program's Play command under another name, one gives no
// point) are refused and named in the one start-up message; the program runs
// with the good ones: a view of each opens from the outlook bar and answers its
// own command (the same id in both modules, each with its own meaning), and
// each ends through its shutdown export when the program quits.
TEST_F(ProgramTest, ModulesThatFailAtStartUpAreRefusedAndTheGoodOnesWork) {
    const fs::path app = MakeAppFolder().parent_path();
    const fs::path fixtures = QK_FIXTURE_MODULES;
    const char* bad[] = {"FixtureThrowsBars.dle", "FixtureThrowsTemplate.dle", "FixtureIdClash.dle",
                         "FixtureNullPoint.dle", "FixtureThrowsCaption.dle"};
    for (const char* f : {"FixtureThrowsBars.dle", "FixtureThrowsTemplate.dle", "FixtureIdClash.dle",
                          "FixtureNullPoint.dle", "FixtureNotes.dle"})
        fs::copy_file(fixtures / f, app / "System" / f);
    for (const char* f : {"FixtureStyle.dle", "FixtureThrowsCaption.dle"})
        fs::copy_file(fixtures / f, app / "PlugIns" / f);
    const fs::path fixtureLog = root_ / "fixture.log";
    std::vector<std::string> env = env_;
    env.push_back("QK_FIXTURE_LOG=" + fixtureLog.string());

    Program p;
    ASSERT_TRUE(p.StartProgram((app / "quintalark").string(), {}, env, log_));
    ASSERT_TRUE(p.WaitWindow("unnamed")) << Log();
    wxImage message;
    ASSERT_FALSE(p.CloseMessage("program_modules_failed_message", &message).empty()) << Log();
    ASSERT_TRUE(message.IsOk());
    p.Sync();
    // One message: no second one follows.
    EXPECT_TRUE(Shell("xdotool search --onlyvisible --name '^Quintalark$' 2>/dev/null").empty());
    {
        // The start-up message went to stderr too, one line per refused module.
        const std::string log = Log();
        for (const char* f : bad)
            EXPECT_NE(log.find(std::string(f) + " ("), std::string::npos) << f << "\n" << log;
        EXPECT_NE(log.find("failed while the program started"), std::string::npos) << log;
        EXPECT_NE(log.find("command ids clash"), std::string::npos) << log;
        EXPECT_NE(log.find("no toolbars today"), std::string::npos) << log;
        EXPECT_NE(log.find("no caption today"), std::string::npos) << log;
        EXPECT_NE(log.find("no templates today"), std::string::npos) << log;
        EXPECT_EQ(log.find("FixtureNotes.dle"), std::string::npos) << log;
        EXPECT_EQ(log.find("FixtureStyle.dle"), std::string::npos) << log;
    }

    // The outlook bar: the notation fixture's two items and the print view in
    // the first folder, the plug-in folder's header under the list.
    const wxImage main = p.Shot("program_modules_main");
    const auto [listTop, listBottom] = OutlookListRows(main, 40);
    ASSERT_GT(listTop, 0);
    ASSERT_GT(listBottom, listTop + 100);
    p.ClickAt(wxPoint(87, listTop + 22));
    p.Shot("program_modules_notes_view");
    p.Key("F8");
    p.Sync();
    // The plug-in folder, then its first item.
    p.ClickAt(wxPoint(40, listBottom + 14));
    const wxImage plugIns = p.Shot("program_modules_plugin_folder");
    const auto [plugTop, plugBottom] = OutlookListRows(plugIns, 40);
    ASSERT_GT(plugTop, 0);
    p.ClickAt(wxPoint(87, plugTop + 22));
    p.Shot("program_modules_style_view");
    p.Key("F8");
    p.Sync();
    // Each view's command reached its own module, which found its own scope
    // and id in the table.
    EXPECT_EQ(Lines(fixtureLog), (std::vector<std::string>{"FixtureNotes command FixtureNotes 32778",
                                                           "FixtureStyle command FixtureStyle 32778"}))
        << Log();

    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
    // Every bound module ended through its export; the refused ones were not called.
    std::vector<std::string> lines = Lines(fixtureLog);
    ASSERT_GE(lines.size(), 2u);
    lines.erase(lines.begin(), lines.begin() + 2);
    EXPECT_EQ(lines, (std::vector<std::string>{"FixtureNotes shutdown", "FixtureStyle shutdown"})) << Log();
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("runtime error"), std::string::npos) << Log();
}

// The menus a running program put up (its QK_MENU_REPORT test hook): per bar,
// each menu's title and the command ids it offers.
struct MenuBarReport {
    std::vector<std::string> titles;
    std::vector<std::set<int>> commands;
    bool Offers(int command) const {
        for (const auto& m : commands)
            if (m.count(command))
                return true;
        return false;
    }
};
std::vector<MenuBarReport> ReadMenuReport(const fs::path& file) {
    std::vector<MenuBarReport> bars;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "bar") {
            bars.emplace_back();
            continue;
        }
        std::istringstream fields(line);
        std::string index, title, id;
        if (bars.empty() || !std::getline(fields, index, '\t') || !std::getline(fields, title, '\t') ||
            !std::getline(fields, id))
            continue;
        MenuBarReport& bar = bars.back();
        const size_t m = std::stoul(index);
        if (bar.titles.size() <= m) {
            bar.titles.resize(m + 1);
            bar.commands.resize(m + 1);
        }
        bar.titles[m] = title;
        bar.commands[m].insert(std::stoi(id));
    }
    return bars;
}

// The whole screen (dialogs included), saved under test-output.
void ScreenShot(const std::string& name) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return;
    const unsigned long root = DefaultRootWindow(d);
    XCloseDisplay(d);
    const wxImage image = WindowImage(root);
    if (image.IsOk())
        image.SaveFile(std::string(QK_TEST_OUTPUT) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
}

// The MIDI keys of a track's notes.
std::vector<int> Keys(CMidiFile* song, int track) {
    std::vector<int> out;
    CNoteList* list = song->GetNoteList(track);
    for (auto pos = list->GetHeadPosition(); pos != list->End();) {
        auto* n = dynamic_cast<CNoteData*>(list->GetNextObject(pos));
        if (n && n->IsVisible())
            out.push_back(song->NoteToMidiKey(*n));
    }
    return out;
}

// The shared menu in the running program, with the notes view of a fixture
// module active and from the main menu: every shared command is on every bar,
// the main frame's, the print layout's the song opens in and the module's
// (read through the menu report), and the menus work when walked with the
// keyboard: properties, MIDI import of a conformance file, a song dialog, Undo
// and Redo, MIDI export. The song saved by the program is read back through
// the model; its properties and print parameters are those it was opened with,
// byte for byte, after one save and after a reopen and another.
TEST_F(ProgramTest, TheSharedMenuReachesEveryCommandFromEveryView) {
    const NoKeyRepeat typing;
    const fs::path program = MakeAppFolder({"FixtureNotes"});
    const fs::path midi = fs::path(QK_TESTDATA) / "midi-conformance" / "test-2-tracks-type-1.mid";
    ASSERT_TRUE(fs::is_regular_file(midi)) << midi;
    const std::string midiPath = fs::canonical(midi).string();  // typed into the file dialog
    const fs::path report = root_ / "menus.txt";
    env_.push_back("QK_MENU_REPORT=" + report.string());

    // The song: our own properties and print parameters.
    qk::test::FakeEngine engine;
    const fs::path song = root_ / "songs" / "Menus.qkn";
    {
        qk::CQkDocumentData data(&engine);
        data.NewDocument();
        data.SaveFile(song.string());
        qk::Storage root = qk::ReadCompoundFile(song);
        CDocSummary summary("composer", [] { return std::chrono::system_clock::time_point{}; });
        summary.SetText(summ::kTitle, "Menus");
        summary.SetText(summ::kKeywords, "shared menu");
        ASSERT_TRUE(summary.Write(root));
        root.SetStream(kPrintParamStream, {0x10, 0x20, 0x00, 0x30, 0xFE});
        qk::WriteCompoundFile(root, song);
    }
    const qk::Storage original = qk::ReadCompoundFile(song);
    auto sameStreams = [&](const fs::path& file) {
        const qk::Storage saved = qk::ReadCompoundFile(file);
        for (const char* name : {kSummaryStream, kPrintParamStream}) {
            ASSERT_NE(saved.Stream(name), nullptr) << name;
            EXPECT_EQ(*saved.Stream(name), *original.Stream(name)) << name;
        }
    };
    // Waits until the song's file has been written anew and the program has
    // done with the save.
    auto waitSaved = [&](Program& p, fs::file_time_type before) {
        for (int i = 0; i < 100 && fs::last_write_time(song) == before; ++i)
            std::this_thread::sleep_for(100ms);
        p.Sync();
        return fs::last_write_time(song) != before;
    };
    // Chooses an item through the menu bar: a menu's mnemonic, then the item's.
    auto choose = [this](Program& p, const std::string& menu, const std::string& item) { ChooseMenu(p, menu, item); };
    auto waitWindow = [](Program& p, const std::string& name) {
        return p.WaitFor("xdotool search --onlyvisible --name '" + name + "' 2>/dev/null | head -1", 20s);
    };
    const fs::path exported = root_ / "songs" / "Exported.mid";
    const fs::path afterUndo = root_ / "songs" / "AfterUndo.qkn";
    int importedMeasures = 0;
    {
        Program p;
        ASSERT_TRUE(p.StartProgram(program.string(), {song.string()}, env_, log_));
        ASSERT_TRUE(p.WaitWindow("Menus.qkn")) << Log();
        p.Sync();

        // The menu the song opens with: the properties of the song.
        choose(p, "f", "r");
        const std::string sheet = waitWindow(p, "Document Properties");
        ASSERT_FALSE(sheet.empty()) << "no properties sheet from the song's menu";
        p.Sync();  // drawn
        if (wxImage shot = WindowImage(std::strtoul(sheet.c_str(), nullptr, 10)); shot.IsOk())
            shot.SaveFile(std::string(QK_TEST_OUTPUT) + "/program_menu_properties.png", wxBITMAP_TYPE_PNG);
        Shell("xdotool windowfocus --sync " + sheet + " 2>/dev/null; xdotool key Escape");
        p.Sync();

        // The fixture's notes view, from the outlook bar.
        const wxRect item = FirstOutlookItem(p.Shot("program_menu_main"));
        ASSERT_FALSE(item.IsEmpty()) << "no outlook item";
        Shell("xdotool mousemove --window " + p.window + " " + std::to_string(item.x + item.width / 2) + " " +
              std::to_string(item.y + item.height / 2) + " click 1");
        // The bars put up: the main frame's at the start, the print layout's
        // (the song opens in it), the module's view's.
        for (int i = 0; i < 50 && ReadMenuReport(report).size() < 3; ++i)
            std::this_thread::sleep_for(200ms);
        const std::vector<MenuBarReport> bars = ReadMenuReport(report);
        ASSERT_EQ(bars.size(), 3u) << "the module's view did not put up its bar";
        const MenuBarReport& main = bars[0];
        const MenuBarReport& print = bars[1];
        const MenuBarReport& module = bars[2];
        EXPECT_EQ(main.titles, (std::vector<std::string>{"File", "Edit", "View", "Song", "Play", "Setup", "Help"}));
        EXPECT_EQ(print.titles, (std::vector<std::string>{"File", "Page", "Edit", "Item", "Layout", "Song", "Play",
                                                          "Setup", "Help"}));
        EXPECT_EQ(module.titles,
                  (std::vector<std::string>{"File", "Edit", "Tools", "Song", "Play", "Setup", "Fixture", "Help"}));
        for (int command : {57600, 57601, 57603, 57604, 57612, 62611, 57665, 57643, 57644, 33050, 33051, 33052,
                            33053, 62602, 33217, 33218, 33349, 33054, 33055, 33342, 33343, 33344, 33345, 33346,
                            33347, 33348, 33230, 33058, 33057, 33232, 62605, 62603, 33062, 57664}) {
            EXPECT_TRUE(main.Offers(command)) << command << " is not on the main menu";
            EXPECT_TRUE(print.Offers(command)) << command << " is not on the print layout's menu";
            EXPECT_TRUE(module.Offers(command)) << command << " is not on the module's menu";
        }
        EXPECT_TRUE(module.commands[2].count(33901));
        p.ShotWhenStill("program_menu_module_view");  // once the new bar is drawn

        // Song, Import MIDI File: the file, then its melody tracks.
        choose(p, "o", "p");
        ScreenShot("program_menu_import_file");
        Shell("xdotool key --clearmodifiers ctrl+l; xdotool key --clearmodifiers ctrl+a");
        Shell("xdotool type --delay 20 '" + midiPath + "'");
        p.Sync();
        ScreenShot("program_menu_import_typed");
        Shell("xdotool key Return");
        const std::string tracks = waitWindow(p, "Inport MidiFile");
        ScreenShot("program_menu_import_chosen");
        ASSERT_FALSE(tracks.empty()) << "no track choice after the file" << Log();
        p.Sync();  // drawn
        const wxImage trackShot = WindowImage(std::strtoul(tracks.c_str(), nullptr, 10));
        ASSERT_TRUE(trackShot.IsOk());
        trackShot.SaveFile(std::string(QK_TEST_OUTPUT) + "/program_menu_import.png", wxBITMAP_TYPE_PNG);
        // OK, the last button of the bottom row (Return would open the focused choice).
        Shell("xdotool mousemove --window " + tracks + " " + std::to_string(trackShot.GetWidth() - 45) + " " +
              std::to_string(trackShot.GetHeight() - 27) + " click 1");
        p.Sync();

        // Song, Total Measures: 40.
        choose(p, "o", "m");
        const std::string measures = waitWindow(p, "SetTotalMeasures");
        ScreenShot("program_menu_measures");
        ASSERT_FALSE(measures.empty()) << "no measures dialog";
        Shell("xdotool windowfocus --sync " + measures + " 2>/dev/null; xdotool key --clearmodifiers ctrl+a");
        Shell("xdotool type --delay 20 40; xdotool key Return");
        p.Sync();

        // Edit, Undo: the measures of the import again (saved); Edit, Redo: 40.
        choose(p, "e", "u");
        auto before = fs::last_write_time(song);
        p.Key("ctrl+s");
        ASSERT_TRUE(waitSaved(p, before)) << Log();
        fs::copy_file(song, afterUndo);
        choose(p, "e", "r");

        // Song, Export MIDI File.
        choose(p, "o", "x");
        NameInShownFileDialog(p, exported);
        EXPECT_TRUE(fs::exists(exported)) << Log();

        before = fs::last_write_time(song);
        p.Key("ctrl+s");
        ASSERT_TRUE(waitSaved(p, before)) << Log();
        p.Shot("program_menu_saved");
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
    }
    {
        // The song through the model: the scale imported, Undo took the 40
        // measures back, Redo brought them again; the streams are the originals.
        qk::CQkDocumentData undone(&engine), saved(&engine);
        undone.LoadFile(afterUndo.string());
        saved.LoadFile(song.string());
        // The melody the dialog offers: the file's second track (its first is
        // read as the tempo track of a format-1 file).
        const std::vector<int> scale = {61, 63, 65, 66, 68, 70, 72, 73};
        EXPECT_EQ(Keys(saved.GetSong(), 1), scale);
        importedMeasures = static_cast<int>(undone.GetSong()->GetMeasures()->GetMeasureCount());
        EXPECT_NE(importedMeasures, 40);
        EXPECT_EQ(Keys(undone.GetSong(), 1), scale);
        EXPECT_EQ(saved.GetSong()->GetMeasures()->GetMeasureCount(), 40u);
        sameStreams(song);
        // The exported file is a MIDI file with the scale.
        CMidiFile back;
        ASSERT_EQ(back.OpenMidiFile(exported.c_str()), 1);
        bool found = false;
        for (int t = 1; t < back.GetTrackCount() && !found; ++t)
            found = Keys(&back, t) == scale;
        EXPECT_TRUE(found) << "the scale is not in the exported file";
    }
    {
        // Reopened and saved under another name: the streams again.
        const fs::path again = root_ / "songs" / "Menus again.qkn";
        Program p;
        ASSERT_TRUE(p.StartProgram(program.string(), {song.string()}, env_, log_));
        ASSERT_TRUE(p.WaitWindow("Menus.qkn")) << Log();
        p.Sync();
        SaveAs(p, again);
        ASSERT_TRUE(fs::exists(again)) << Log();
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
        sameStreams(again);
    }
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
}

TEST_F(ProgramTest, TwoStartsLeaveOneProgram) {
    Program first, second;
    ASSERT_TRUE(first.Start({}, env_, log_));
    ASSERT_TRUE(first.WaitWindow("unnamed"));
    ASSERT_TRUE(second.Start({}, env_, log_));
    // The second hands over to the first and ends at once.
    EXPECT_EQ(second.WaitExit(30s), 0);
    const std::string windows = Shell("xdotool search --name 'Quintalark - ' | wc -l");
    EXPECT_EQ(windows, "1");
    first.Key("ctrl+q");
    EXPECT_EQ(first.WaitExit(), 0) << Log();
}

// The song's view refuses to close while the song plays; after Stop it
// closes, and with every view closed the song is still open: the outlook
// bar's item shows a view of the same song, which saves unchanged.
TEST_F(ProgramTest, EveryViewClosedKeepsTheSongAndTheOutlookBarReopensIt) {
    const NoKeyRepeat typing;
    const fs::path in = root_ / "songs" / "Scale.qkn";
    const fs::path out = root_ / "songs" / "Scale kept.qkn";
    WriteScale(in);
    // Without view modules: the outlook bar then offers the print layout.
    const fs::path program = MakeAppFolder();
    {
        Program p;
        ASSERT_TRUE(p.StartProgram(program.string(), {in.string()}, env_, log_));
        ASSERT_TRUE(p.WaitWindow("Scale.qkn")) << Log();
        p.Sync();
        const wxImage first = p.Shot("program_views_first");
        ASSERT_GT(PagePixels(first), 1000) << "the song's view is not shown";

        // Ctrl+F4 closes the active view as its tab's button does; not while playing.
        p.Key("F5");
        EXPECT_TRUE(ShotWhen(p, "program_views_playing", [&](const wxImage& shot) {
                        return !SameImage(BottomStrip(first), BottomStrip(shot));
                    }).IsOk())
            << "nothing moved after Play";
        p.Key("ctrl+F4");
        p.Sync();
        const wxImage a = p.Shot("program_close_refused");
        const wxImage b = ShotWhen(p, "program_close_refused_later", [&](const wxImage& shot) {
            return !SameImage(BottomStrip(a), BottomStrip(shot));
        });
        EXPECT_GT(PagePixels(b), 1000) << "the view closed while the song played";
        EXPECT_TRUE(b.IsOk() && !SameImage(a, b)) << "the song stopped playing";
        p.Key("F6");
        ASSERT_TRUE(p.ShotWhenStill("program_views_stopped").IsOk()) << "the song still plays after Stop";
        p.Key("ctrl+F4");
        const wxImage none = p.ShotWhenStill("program_no_views");
        ASSERT_TRUE(none.IsOk());
        EXPECT_EQ(PagePixels(none), 0) << "the view did not close after Stop";
        EXPECT_TRUE(p.WaitWindow("Scale.qkn", 5s)) << "the song is no longer open";

        // The outlook bar's item opens a view of the same song.
        const wxRect item = FirstOutlookItem(none);
        ASSERT_FALSE(item.IsEmpty()) << "no item in the outlook bar";
        const wxPoint c = item.GetPosition() + wxPoint(item.GetWidth() / 2, item.GetHeight() / 2);
        Shell("xdotool mousemove --window " + p.window + " " + std::to_string(c.x) + " " + std::to_string(c.y) +
              " click 1");
        const wxImage again = p.ShotWhenStill("program_view_reopened");
        ASSERT_TRUE(again.IsOk());
        EXPECT_GT(PagePixels(again), 1000) << "the outlook bar opened no view";
        EXPECT_TRUE(p.WaitWindow("Scale.qkn", 5s));

        SaveAs(p, out);
        ASSERT_TRUE(fs::exists(out)) << Log();
        ASSERT_TRUE(p.WaitWindow("Scale kept.qkn", 10s));
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
    }
    ExpectSavedUnchanged(in, out);
}

// Whether the outlook bar shows its bare colour in the bottom strip: the
// toolkit's scroll indicator, shown over the bar's list for a moment after a
// click on it, has faded (it would count as a moving position).
bool OutlookBottomBare(const wxImage& image) {
    const auto isBar = [&](int x, int y) {
        return image.GetRed(x, y) == 96 && image.GetGreen(x, y) == 112 && image.GetBlue(x, y) == 140;
    };
    for (int y = std::max(0, image.GetHeight() - 90); y < image.GetHeight(); ++y)
        for (int x = 2; isBar(1, y) && x < std::min(image.GetWidth(), 110); ++x)
            if (!isBar(x, y))
                return false;
    return true;
}

// In a view's text field Space and Enter type (nothing plays, the space is in
// the field, which edits the song's description); from the view itself Space
// plays. The fixture module's notes view holds the field over an orange area.
TEST_F(ProgramTest, SpaceTypesInAViewsTextFieldAndPlaysFromTheView) {
    const NoKeyRepeat typing;
    qk::test::FakeEngine engine;
    const fs::path in = root_ / "songs" / "Scale.qkn";
    const fs::path out = root_ / "songs" / "Scale typed.qkn";
    WriteScale(in);
    const fs::path program = MakeAppFolder({"FixtureNotes"});
    {
        Program p;
        wxRect area;
        OpenFixtureView(p, program, in, "program_fixture", area);
        if (HasFatalFailure())
            return;

        // Into the text field above the area.
        const wxPoint field(area.GetLeft() + 40, area.GetTop() - 18);
        Shell("xdotool mousemove --window " + p.window + " " + std::to_string(field.x) + " " +
              std::to_string(field.y) + " click 1");
        p.Sync();
        EXPECT_TRUE(ShotWhen(p, "program_fixture_field", OutlookBottomBare).IsOk())
            << "the outlook bar's scroll indicator did not fade";
        p.Key("a space b Return");
        p.Sync();
        EXPECT_TRUE(PositionStill(p, "program_fixture_typed")) << "Space or Enter in the text field started the song";

        // On the view itself Space plays, and stops again.
        const wxPoint onView(area.GetLeft() + area.GetWidth() / 2, area.GetTop() + area.GetHeight() / 2);
        Shell("xdotool mousemove --window " + p.window + " " + std::to_string(onView.x) + " " +
              std::to_string(onView.y) + " click 1");
        ASSERT_TRUE(PositionStill(p, "program_fixture_still"));
        const wxImage still = p.Shot("program_fixture_still3");
        p.Key("space");
        EXPECT_TRUE(ShotWhen(p, "program_fixture_space_playing", [&](const wxImage& shot) {
                        return !SameImage(BottomStrip(still), BottomStrip(shot));
                    }).IsOk())
            << "Space on the view did not play";
        p.Key("space");
        EXPECT_TRUE(PositionStill(p, "program_fixture_space_stopped")) << "Space did not stop playback";

        SaveAs(p, out);
        ASSERT_TRUE(fs::exists(out)) << Log();
        ASSERT_TRUE(p.WaitWindow("Scale typed.qkn", 10s));
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
    }
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
    qk::CQkDocumentData saved(&engine);
    saved.LoadFile(out.string());
    EXPECT_EQ(saved.GetDocInfo().description, "a b");
    EXPECT_EQ(saved.GetDocInfo().title, "Scale");
    EXPECT_EQ(Notes(saved.GetSong(), 1).size(), 8u);
}

// A window's place on the screen (empty when xdotool cannot tell).
wxRect WindowRect(const std::string& id) {
    const std::string out = Shell("xdotool getwindowgeometry --shell " + id + " 2>/dev/null");
    int x = 0, y = 0, w = 0, h = 0;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") x = value;
        if (key == "Y") y = value;
        if (key == "WIDTH") w = value;
        if (key == "HEIGHT") h = value;
    }
    return wxRect(x, y, w, h);
}

// The chord pickers in the running program: the fixture view asks to edit a
// chord (F9) with the mouse at each corner of the screen; both pickers open
// there and stay on the screen, and Escape or a click elsewhere closes them
// without writing. Then a chord is picked with the keys, another with the keys
// and undone, a third with the mouse; the saved song has exactly those chords.
TEST_F(ProgramTest, ChordPickersOpenAtEveryCornerAndWriteTheChosenChord) {
    const NoKeyRepeat typing;
    qk::test::FakeEngine engine;
    const fs::path in = root_ / "songs" / "Scale.qkn";
    const fs::path out = root_ / "songs" / "Scale chords.qkn";
    WriteScale(in);
    const fs::path program = MakeAppFolder({"FixtureNotes"});
    // bE with type 5, at ticks 480, 600, 720, ... (one step per press).
    env_.push_back("QK_FIXTURE_CHORD=" + std::to_string(19 | (5 << 16)) + " 480 120");
    const auto pickers = [] {
        return std::make_pair(Shell("xdotool search --onlyvisible --name '^Chord root$' 2>/dev/null | head -1"),
                              Shell("xdotool search --onlyvisible --name '^Chord type$' 2>/dev/null | head -1"));
    };
    const auto waitOpen = [&](Program& p) {
        p.WaitFor("xdotool search --onlyvisible --name '^Chord type$' 2>/dev/null", 10s);
        p.Sync();  // both placed and drawn
        return pickers();
    };
    const auto waitClosed = [&] {
        for (int i = 0; i < 50 && !pickers().first.empty(); ++i)
            std::this_thread::sleep_for(100ms);
        return pickers().first.empty() && pickers().second.empty();
    };
    const auto keysTo = [](const std::string& window, const std::string& keys) {
        Shell("xdotool windowfocus --sync " + window + " 2>/dev/null; xdotool key --delay 120 " + keys);
    };
    {
        Program p;
        wxRect area;
        OpenFixtureView(p, program, in, "pickers", area);
        if (HasFatalFailure())
            return;
        const wxPoint onView(area.GetLeft() + area.GetWidth() / 2, area.GetTop() + area.GetHeight() / 2);
        const std::string toView = "xdotool mousemove --window " + p.window + " " + std::to_string(onView.x) + " " +
                                   std::to_string(onView.y);
        Shell(toView + " click 1");
        p.Sync();

        int sw = 0, sh = 0;
        std::istringstream(Shell("xdotool getdisplaygeometry")) >> sw >> sh;
        ASSERT_GT(sw, 0);
        const wxRect screen(0, 0, sw, sh);
        const wxPoint corners[] = {{0, 0}, {sw - 1, 0}, {0, sh - 1}, {sw - 1, sh - 1}};
        for (size_t i = 0; i < std::size(corners); ++i) {
            const wxPoint at = corners[i];
            SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
            Shell("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y));
            p.Key("F9");
            const auto [menuId, listId] = waitOpen(p);
            ASSERT_FALSE(menuId.empty()) << "the root menu did not open";
            ASSERT_FALSE(listId.empty()) << "the type list did not open";
            const wxRect menu = WindowRect(menuId), list = WindowRect(listId);
            EXPECT_TRUE(screen.Contains(menu)) << menu.x << "," << menu.y << " " << menu.width << "x" << menu.height;
            EXPECT_TRUE(screen.Contains(list)) << list.x << "," << list.y << " " << list.width << "x" << list.height;
            EXPECT_EQ(list.y, menu.y);
            if (at.x > 0)
                EXPECT_EQ(list.GetRight() + 1, menu.x) << "at the right edge the list opens to the left";
            else
                EXPECT_EQ(list.x, menu.GetRight() + 1) << "the list opens to the right";
            if (i == 3) {
                const wxImage m = WindowImage(std::strtoul(menuId.c_str(), nullptr, 10));
                const wxImage l = WindowImage(std::strtoul(listId.c_str(), nullptr, 10));
                ASSERT_TRUE(m.IsOk() && l.IsOk());
                m.SaveFile(std::string(QK_TEST_OUTPUT) + "/pickers_root_menu.png", wxBITMAP_TYPE_PNG);
                l.SaveFile(std::string(QK_TEST_OUTPUT) + "/pickers_type_list.png", wxBITMAP_TYPE_PNG);
                // The root of the message ("bE", the sixth row) is the one drawn in white on colour.
                const int rowHeight = (m.GetHeight() - 12) / 17;
                const auto isFace = [&](int row) {
                    const int yy = 5 + row * rowHeight + rowHeight / 2;
                    return m.GetRed(2, yy) == m.GetRed(2, 2) && m.GetGreen(2, yy) == m.GetGreen(2, 2);
                };
                EXPECT_FALSE(isFace(5)) << "bE is not marked";
                EXPECT_TRUE(isFace(4));
                EXPECT_TRUE(isFace(6));
            }
            if (i == 1) {
                // A click elsewhere in the program closes them.
                Shell(toView + " click 1");
            } else {
                keysTo(menuId, "Escape");
            }
            EXPECT_TRUE(waitClosed()) << "the pickers stayed open";
        }

        // Keys: E (one down), then the types, two down: type 7; Return writes it.
        Shell(toView);
        p.Key("F9");
        auto [menuId, listId] = waitOpen(p);
        ASSERT_FALSE(menuId.empty());
        keysTo(menuId, "Down Right Down Down Return");
        EXPECT_TRUE(waitClosed());
        // Keys again, #D (one up) with type 5, then undone.
        p.Key("F9");
        std::tie(menuId, listId) = waitOpen(p);
        ASSERT_FALSE(menuId.empty());
        keysTo(menuId, "Up Return");
        EXPECT_TRUE(waitClosed());
        p.Sync();
        p.Key("ctrl+z");
        p.Sync();

        // The mouse: over "bB", then a click on the type below the selected one (type 6).
        p.Key("F9");
        std::tie(menuId, listId) = waitOpen(p);
        ASSERT_FALSE(menuId.empty());
        const wxRect menu = WindowRect(menuId);
        const int rowHeight = (menu.height - 12) / 17;
        Shell("xdotool mousemove " + std::to_string(menu.x + 10) + " " +
              std::to_string(menu.y + 5 + 15 * rowHeight + rowHeight / 2));
        p.Sync();
        Shell("xdotool mousemove " + std::to_string(menu.x + 12) + " " +
              std::to_string(menu.y + 5 + 15 * rowHeight + rowHeight / 2 + 1));
        p.Sync();
        const wxImage chosenMenu = WindowImage(std::strtoul(menuId.c_str(), nullptr, 10));
        chosenMenu.SaveFile(std::string(QK_TEST_OUTPUT) + "/pickers_root_menu_bB.png", wxBITMAP_TYPE_PNG);
        const wxImage listShot = WindowImage(std::strtoul(listId.c_str(), nullptr, 10));
        listShot.SaveFile(std::string(QK_TEST_OUTPUT) + "/pickers_type_list_bB.png", wxBITMAP_TYPE_PNG);
        // The selected type's band (in the selection's blue), one band below it the next type.
        const wxRect list = WindowRect(listId);
        int top = -1, bottom = -1;
        for (int y = 2; y < listShot.GetHeight() - 2; ++y) {
            const bool selected = listShot.GetBlue(4, y) > listShot.GetRed(4, y) + 60;  // the selection's colour
            if (selected && top < 0)
                top = y;
            if (selected)
                bottom = y;
        }
        ASSERT_GE(top, 0) << "no selected type in the list";
        const int band = bottom - top + 1;
        Shell("xdotool mousemove " + std::to_string(list.x + 20) + " " + std::to_string(list.y + top + band + band / 2) +
              " click 1");
        EXPECT_TRUE(waitClosed());

        SaveAs(p, out);
        ASSERT_TRUE(fs::exists(out)) << Log();
        ASSERT_TRUE(p.WaitWindow("Scale chords.qkn", 10s));
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
    }
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
    qk::CQkDocumentData before(&engine), saved(&engine);
    before.LoadFile(in.string());
    saved.LoadFile(out.string());
    CChordPtrArray& was = *before.GetSong()->GetChordArray();
    CChordPtrArray& chords = *saved.GetSong()->GetChordArray();
    const auto at = [](CChordPtrArray& a, int32_t tick) {
        const auto v = a.GetValuesAt(tick);
        return std::make_pair(int(v[ChordValue::kRoot]), int(v[ChordValue::kChordType]));
    };
    // The four corners (ticks 480 to 840) wrote nothing.
    for (int32_t tick : {480, 600, 720, 840})
        EXPECT_EQ(at(chords, tick), at(was, tick)) << tick;
    EXPECT_EQ(at(chords, 960), std::make_pair(4, 7)) << "the chord picked with the keys";
    EXPECT_EQ(at(chords, 1080), std::make_pair(4, 7)) << "the undone chord is gone, root and type";
    EXPECT_EQ(at(chords, 1200), std::make_pair(26, 6)) << "the chord picked with the mouse";
    EXPECT_EQ(Notes(saved.GetSong(), 1).size(), 8u);
}

// The splash picture shows over the desktop as the program starts, centred,
// and goes by itself; the main window is there after it.
TEST_F(ProgramTest, TheSplashShowsAtStartAndGoesByItself) {
    const fs::path in = root_ / "songs" / "Scale.qkn";
    WriteScale(in);
    Program p;
    ASSERT_TRUE(p.Start({in.string()}, env_, log_));
    const std::string splash =
        p.WaitFor("xdotool search --onlyvisible --name '^Quintalark splash$' 2>/dev/null | head -1", 30s);
    ASSERT_FALSE(splash.empty()) << "no splash at start\n" << Log();
    const wxRect r = WindowRect(splash);
    int sw = 0, sh = 0;
    std::istringstream(Shell("xdotool getdisplaygeometry")) >> sw >> sh;
    EXPECT_EQ(r.GetSize(), wxSize(480, 300)) << "the picture's size";
    EXPECT_NEAR(r.x + r.width / 2, sw / 2, 1);
    EXPECT_NEAR(r.y + r.height / 2, sh / 2, 1);
    // Shown, then drawn: its picture once the sky is in the corner (or the
    // last look when it never came).
    wxImage shot;
    for (const auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(50ms)) {
        const wxImage now = WindowImage(std::strtoul(splash.c_str(), nullptr, 10));
        if (!now.IsOk())
            break;  // gone already
        shot = now;
        if (shot.GetRed(2, 2) < 60 && shot.GetBlue(2, 2) > 100)
            break;
    }
    ASSERT_TRUE(shot.IsOk());
    shot.SaveFile(std::string(QK_TEST_OUTPUT) + "/program_splash.png", wxBITMAP_TYPE_PNG);
    // The picture's sky at its top-left corner.
    EXPECT_LT(shot.GetRed(2, 2), 60);
    EXPECT_GT(shot.GetBlue(2, 2), 100);
    ASSERT_TRUE(p.WaitWindow("Scale.qkn")) << Log();
    EXPECT_TRUE(p.WaitFor("xdotool search --onlyvisible --name '^Quintalark splash$' >/dev/null 2>&1 || echo gone",
                          30s) == "gone")
        << "the splash stayed";
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
}

}  // namespace
