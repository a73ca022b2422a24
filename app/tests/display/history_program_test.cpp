// The running program's loose ends: a view module that fails once the program
// runs (opening its view, showing its bars when its view becomes active,
// preparing to play) is turned off with a message naming it and the call,
// while the program and the user's song go on; every start of the user's has
// the folder's text-item server register itself; a start as another
// program's server stays hidden until a start of the user's asks for it.
// The document's one history in the program: a take recorded from a MIDI
// keyboard and a song dialog confirmed while it runs are a step each; the
// note information's move of a note past the song's end is one step with the
// longer song.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/tests/display/programharness.h"
#include "app/tests/display/notationscreen.h"
#include "model/measure.h"

namespace qk::programtest {
namespace {

// The position display above the status bar: what moves once a song plays
// (the status bar says "Playing" at once).
wxImage PositionDisplay(const wxImage& image) {
    const wxImage strip = BottomStrip(image);
    return strip.IsOk() ? strip.GetSubImage(wxRect(0, 0, strip.GetWidth(), strip.GetHeight() - 28)) : strip;
}

class HistoryProgram : public ProgramTest {
protected:
    std::size_t LogCount(const std::string& text) const {
        const std::string log = Log();
        std::size_t n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }
    // Clicks the outlook bar's first item (the fixture module's notes view).
    void ClickFirstOutlookItem(Program& p, const std::string& shot) {
        const wxImage start = p.Shot(shot);
        const wxRect item = FirstOutlookItem(start);
        ASSERT_FALSE(item.IsEmpty()) << "no item in the outlook bar";
        p.ClickAt(item.GetPosition() + wxPoint(item.GetWidth() / 2, item.GetHeight() / 2));
    }
};

TEST_F(HistoryProgram, AModuleThatFailsOnceTheProgramRunsIsTurnedOffAndTheSongStays) {
    const struct {
        const char* call;
        bool opensView;  // the call comes when the view opens; else when the song plays
    } cases[] = {{"OpenView", true}, {"ShowBars", true}, {"PrepareToPlay", false}};
    const fs::path in = root_ / "songs" / "Scale.qkn";
    WriteScale(in);
    const fs::path program = MakeAppFolder({"FixtureNotes"});
    const std::vector<std::string> env = env_;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        const std::string name = std::string("history_fail_") + c.call;
        const fs::path out = root_ / "songs" / (std::string("Scale ") + c.call + ".qkn");
        env_ = env;
        env_.push_back(std::string("QK_FIXTURE_FAIL=") + c.call);
        Program p;
        ASSERT_TRUE(p.StartProgram(program.string(), {in.string()}, env_, log_));
        ASSERT_TRUE(p.WaitWindow("Scale.qkn")) << Log();
        p.Sync();
        if (c.opensView) {
            ASSERT_NO_FATAL_FAILURE(ClickFirstOutlookItem(p, name + "_start"));
        } else {
            p.Key("F5");
            p.Sync();
        }
        wxImage message;
        ASSERT_FALSE(p.CloseMessage(name + "_message", &message).empty())
            << "no message says which module failed\n" << Log();
        EXPECT_EQ(LogCount(std::string("FixtureNotes.dle it failed while in use and was turned off: ") + c.call),
                  1u)
            << Log();
        // The program goes on with the song (playing on, when it played);
        // the module's items leave the outlook bar, and it is not called
        // again (playing once more says nothing more).
        ASSERT_TRUE(p.WaitWindow("Scale.qkn", 5s)) << "the program went down\n" << Log();
        p.Sync();  // the message closed
        EXPECT_TRUE(FirstOutlookItem(p.Shot(name + "_outlook")).IsEmpty()) << "the module's items stayed";
        if (!c.opensView) {
            EXPECT_FALSE(PositionStill(p, name + "_playing_on")) << "playback stopped with the module";
            for (int i = 0; i < 3; ++i) {  // stop, play again, stop
                p.Key("F5");
                p.Sync();
            }
            EXPECT_TRUE(PositionStill(p, name + "_stopped"));
        }
        p.Sync();  // a message the program would show is shown by now
        EXPECT_EQ(Shell("xdotool search --onlyvisible --name '^Quintalark$' 2>/dev/null"), "")
            << "a second message";
        p.Shot(name + "_after");
        SaveAs(p, out);
        ASSERT_TRUE(fs::exists(out)) << Log();
        ASSERT_TRUE(p.WaitWindow(out.filename().string(), 10s)) << Log();
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
        ExpectSavedUnchanged(in, out);
    }
}

// A start of the user's runs the text-item server of the program's folder,
// which registers itself in the folder's server list.
TEST_F(HistoryProgram, TheTextServerRegistersItselfWhenTheProgramStarts) {
    const fs::path program = MakeAppFolder();
    const fs::path folder = program.parent_path();
    const fs::path built = fs::path(QK_PROGRAM).parent_path() / "zindrel";
    ASSERT_TRUE(fs::exists(built)) << built;
    fs::copy_file(built, folder / "zindrel");
    ASSERT_FALSE(fs::exists(folder / "Servers.reg"));
    Program p;
    ASSERT_TRUE(p.StartProgram(program.string(), {}, env_, log_));
    ASSERT_TRUE(p.WaitWindow("unnamed", 30s)) << Log();
    const std::string line =
        p.WaitFor("grep -h '=zindrel$' '" + (folder / "Servers.reg").string() + "' 2>/dev/null", 20s);
    EXPECT_FALSE(line.empty()) << "the text server did not register\n" << Log();
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
}

// Started as another program's server the program shows no window, opens no
// song and starts no text server; a start of the user's then hands over to
// it, and its window shows with a new song.
TEST_F(HistoryProgram, AServerStartStaysHiddenUntilTheUserStartsTheProgram) {
    const fs::path program = MakeAppFolder();
    const fs::path folder = program.parent_path();
    fs::copy_file(fs::path(QK_PROGRAM).parent_path() / "zindrel", folder / "zindrel");
    Program server;
    ASSERT_TRUE(server.StartProgram(program.string(), {"/Embedding"}, env_, log_));
    // The single-instance socket appears once the program runs.
    ASSERT_FALSE(server.WaitFor("find '" + (root_ / "runtime").string() + "' -type s 2>/dev/null", 30s).empty())
        << Log();
    // Started and standing idle: a window it would show is shown by now. (It
    // answers once it listens and has its main frame, hidden or not.)
    bool idle = server.Sync();
    for (const auto until = std::chrono::steady_clock::now() + 30s; !idle && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(200ms);
        idle = server.Sync();
    }
    EXPECT_TRUE(idle) << "the program started as a server does not answer\n" << Log();
    EXPECT_EQ(Shell("xdotool search --onlyvisible --name '^Quintalark' 2>/dev/null"), "") << "a window showed";
    EXPECT_FALSE(fs::exists(folder / "Servers.reg")) << "a server start ran the text server";
    {
        Program user;
        ASSERT_TRUE(user.StartProgram(program.string(), {}, env_, log_));
        EXPECT_EQ(user.WaitExit(30s), 0) << Log();
    }
    ASSERT_TRUE(server.WaitWindow("unnamed", 30s)) << "the hidden program did not show\n" << Log();
    server.Sync();
    server.Shot("history_server_shown");
    server.Key("ctrl+q");
    EXPECT_EQ(server.WaitExit(), 0) << Log();
}

// A song as it was saved: its measure count and the visible notes of the
// first melody track (tick, MIDI key), read back through the model.
struct SavedSong {
    uint32_t measures = 0;
    std::vector<std::pair<int32_t, int>> melody;
    qk::SongSnapshot stored;
};

SavedSong ReadSaved(const fs::path& file) {
    qk::test::FakeEngine engine;
    qk::CQkDocumentData doc(&engine);
    doc.LoadFile(file.string());
    SavedSong saved;
    CMidiFile& song = *doc.GetSong();
    saved.measures = song.GetMeasures()->GetMeasureCount();
    song.GetNoteList(1)->ForEachVisibleNote(
        [&](const CNoteData* n, const CNoteData*) { saved.melody.emplace_back(n->GetTick(), song.NoteToMidiKey(*n)); });
    saved.stored = doc.TakeSongSnapshot();
    return saved;
}

// The scale's notes (WriteScale): tick and key.
std::vector<std::pair<int32_t, int>> ScaleNotes() {
    const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
    std::vector<std::pair<int32_t, int>> notes;
    for (int i = 0; i < 8; ++i) notes.emplace_back(i * 120, keys[i]);
    return notes;
}

// The keys of notes, in the order of their ticks.
std::vector<int> Keys(const std::vector<std::pair<int32_t, int>>& notes) {
    std::vector<int> keys;
    for (const auto& n : notes) keys.push_back(n.second);
    return keys;
}

class HistoryRecording : public HistoryProgram {
protected:
    // The program's environment with the scripted MIDI keyboard preloaded
    // (after the sanitizer's runtime, which must come first) playing `script`
    // from each start of a take, and the engine set to record from it.
    std::vector<std::string> KeyboardEnvironment(const std::string& script) {
        const fs::path settings = root_ / "config" / "quintalark" / "Tavrin --- Quintalark Applications.ini";
        fs::create_directories(settings.parent_path());
        std::ofstream(settings) << "[Quintalark]\nMidiInDriver=0\n";
        const std::string asan = Shell(std::string("ldd '") + QK_PROGRAM + "' | awk '/libasan/{print $3}'");
        std::vector<std::string> env = env_;
        env.push_back("LD_PRELOAD=" + (asan.empty() ? std::string() : asan + ":") + QK_SCRIPTED_KEYS_LIBRARY);
        env.push_back("QK_SCRIPTED_KEYS=" + script);
        return env;
    }
    // The transport's record button: the red circle of the main window's
    // toolbar (in the top rows: the ruler's play mark below is red too).
    std::optional<wxPoint> RecordButton(const wxImage& image) {
        const wxRect box = ColourBox(image, wxRect(0, 0, image.GetWidth(), std::min(80, image.GetHeight())), 255, 0, 0);
        if (box.GetWidth() > 16 || box.GetHeight() > 16) return std::nullopt;
        if (box.IsEmpty()) return std::nullopt;
        return box.GetPosition() + wxPoint(box.GetWidth() / 2, box.GetHeight() / 2);
    }
    // The messages the scripted keyboard has played so far (each logs a
    // line "scripted keys: <message> at <time> ms").
    std::size_t PlayedKeys() const {
        std::istringstream log(Log());
        std::size_t n = 0;
        for (std::string line; std::getline(log, line);)
            n += line.rfind("scripted keys: ", 0) == 0 && line.size() > 3 && line.compare(line.size() - 3, 3, " ms") == 0;
        return n;
    }
    // Saves under songs/<name>.qkn and reads it back.
    SavedSong SaveAndRead(Program& p, const std::string& name) {
        const fs::path file = root_ / "songs" / (name + ".qkn");
        SaveAs(p, file);
        EXPECT_TRUE(fs::exists(file)) << name << "\n" << Log();
        EXPECT_TRUE(p.WaitWindow(file.filename().string(), 10s)) << Log();
        p.Sync();
        p.Shot("history_" + name);
        return fs::exists(file) ? ReadSaved(file) : SavedSong{};
    }
};

// Recording from the keyboard, the user sets the song's total measures in
// its dialog before stopping: the song keeps the take and has the new length.
// One undo takes the length back and keeps the take, a second takes the
// take away (the scale as it was); redo brings the take and then the length.
TEST_F(HistoryRecording, ADialogConfirmedWhileRecordingKeepsTheTakeAndBothAreSteps) {
    const fs::path in = root_ / "songs" / "Scale.qkn";
    WriteScale(in);
    // Two notes the scale does not have: E5 and G5, in the first second.
    env_ = KeyboardEnvironment("250 90 4C 64;550 80 4C 00;700 90 4F 64;1000 80 4F 00");
    Program p;
    ASSERT_TRUE(p.Start({in.string()}, env_, log_));
    ASSERT_TRUE(p.WaitWindow("Scale.qkn")) << Log();
    // The devices open once the window has painted.
    p.WaitFor("grep -l 'scripted keys: opened' '" + log_.string() + "' 2>/dev/null", 20s);
    p.Sync();
    ASSERT_NE(Log().find("scripted keys: 4 messages"), std::string::npos) << "the keyboard is not there\n" << Log();
    const std::optional<wxPoint> record = RecordButton(p.Shot("history_record_start"));
    ASSERT_TRUE(record) << "no record button";
    p.ClickAt(*record);
    const wxImage ready = p.Shot("history_record_ready");
    const std::size_t playedBefore = PlayedKeys();
    p.Key("F5");
    // The take runs (the position display moves) and the keyboard has played
    // its four messages into it.
    ShotWhen(p, "history_record_moving",
             [&](const wxImage& s) { return !SameImage(PositionDisplay(s), PositionDisplay(ready)); });
    for (const auto until = std::chrono::steady_clock::now() + 20s;
         PlayedKeys() < playedBefore + 4 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(PositionStill(p, "history_recording")) << "the song does not play";

    // Song > Total Measures while the take runs.
    ChooseMenu(p, "o", "m");
    ScreenImage().SaveFile(std::string(QK_TEST_OUTPUT) + "/history_record_dialog.png", wxBITMAP_TYPE_PNG);
    Shell("xdotool key --clearmodifiers ctrl+a");
    Shell("xdotool type --delay 30 120");
    Shell("xdotool key Return");
    p.Sync();
    EXPECT_TRUE(PositionStill(p, "history_record_stopped")) << "the confirmed edit did not stop the song";

    const SavedSong edited = SaveAndRead(p, "RecordEdited");
    const std::vector<std::pair<int32_t, int>> scale = ScaleNotes();
    EXPECT_EQ(edited.measures, 120u) << "the dialog's edit is not in the song";
    // The take replaced the scale's first notes from the start; its two
    // notes, one after the other, are in the song.
    std::vector<std::pair<int32_t, int>> taken, kept;
    for (const auto& n : edited.melody)
        (n.second == 76 || n.second == 79 ? taken : kept).push_back(n);
    EXPECT_EQ(Keys(taken), (std::vector<int>{76, 79})) << "the take is not in the song";
    for (const auto& n : kept)
        EXPECT_NE(std::find(scale.begin(), scale.end(), n), scale.end()) << "a note neither taken nor the scale's";
    EXPECT_LT(kept.size(), scale.size()) << "the take replaced none of the scale's notes";
    EXPECT_TRUE(std::find(kept.begin(), kept.end(), scale.front()) == kept.end()) << "the take did not start at 0";

    p.Key("ctrl+z");
    p.Sync();
    const SavedSong undoneOnce = SaveAndRead(p, "RecordUndoneOnce");
    EXPECT_EQ(undoneOnce.measures, 100u) << "the first undo is not the dialog's edit";
    EXPECT_EQ(undoneOnce.melody, edited.melody) << "the first undo took the take";

    p.Key("ctrl+z");
    p.Sync();
    const SavedSong undoneTwice = SaveAndRead(p, "RecordUndoneTwice");
    EXPECT_EQ(undoneTwice.measures, 100u);
    EXPECT_EQ(undoneTwice.melody, scale) << "the second undo did not take the take away";
    EXPECT_EQ(undoneTwice.stored, ReadSaved(in).stored) << "two undos are not the song we started with";

    p.Key("ctrl+y");
    p.Sync();
    const SavedSong redoneOnce = SaveAndRead(p, "RecordRedoneOnce");
    EXPECT_EQ(redoneOnce.measures, 100u);
    EXPECT_EQ(redoneOnce.melody, edited.melody) << "the first redo is not the take";
    EXPECT_EQ(redoneOnce.stored, undoneOnce.stored);

    p.Key("ctrl+y");
    p.Sync();
    const SavedSong redoneTwice = SaveAndRead(p, "RecordRedoneTwice");
    EXPECT_EQ(redoneTwice.measures, 120u) << "the second redo is not the dialog's edit";
    EXPECT_EQ(redoneTwice.melody, edited.melody);
    EXPECT_EQ(redoneTwice.stored, edited.stored);

    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
}

class HistoryNoteInfo : public NotationScreenTest {};

// The note information moves a note of the scale into measure 121, past the
// song's last: the song grows to 121 measures. One undo brings the note back
// and the song's 100 measures; one redo both again.
TEST_F(HistoryNoteInfo, OneUndoTakesBackTheMovedNoteAndTheLongerSong) {
    const fs::path song = ScaleSong();
    ASSERT_FALSE(song.empty());
    Program p;
    ASSERT_TRUE(StartOn(p, song));
    const wxRect view = OpenNotesView(p, "history_noteinfo_opened");
    ASSERT_FALSE(view.IsEmpty()) << "the notation view does not show";

    // Where the scale's third note (tick 240) shows.
    qk::test::FakeEngine engine;
    qk::CQkDocumentData shown(&engine);
    shown.LoadFile(song.string());
    CNumberedViewLogic layout(shown, nullptr);
    LayOut(layout, view);
    std::optional<CHitArea> noteArea;
    for (const CHitArea& a : layout.GetEngine().GetHitAreas())
        if (a.kind == 0 && a.item && a.item->GetTick() == 240) noteArea = a;
    ASSERT_TRUE(noteArea);

    // Its menu's first item, the note information; the start time's measure
    // (the third field from where the focus starts is its tick, two before
    // that its measure).
    ClickIn(p, view, noteArea->x, noteArea->y, 3);
    p.Shot("history_noteinfo_menu");
    Shell("xdotool key Down Return");
    const std::string dialog =
        p.WaitFor("xdotool search --onlyvisible --name '^NoteInformation$' 2>/dev/null | head -1", 10s);
    ASSERT_FALSE(dialog.empty()) << "the note information did not open\n" << Log();
    p.Sync();
    ScreenImage().SaveFile(std::string(QK_TEST_OUTPUT) + "/history_noteinfo_dialog.png", wxBITMAP_TYPE_PNG);
    Shell("xdotool windowfocus --sync " + dialog + " 2>/dev/null; xdotool key --clearmodifiers Tab Tab Tab shift+Tab shift+Tab ctrl+a");
    Shell("xdotool type --delay 30 121");
    p.Sync();
    ScreenImage().SaveFile(std::string(QK_TEST_OUTPUT) + "/history_noteinfo_typed.png", wxBITMAP_TYPE_PNG);
    Shell("xdotool key Return");
    p.Sync();
    p.Shot("history_noteinfo_moved");

    const auto saveAs = [&](const std::string& name) {
        const fs::path file = root_ / "songs" / (name + ".qkn");
        SaveAs(p, file);
        EXPECT_TRUE(p.WaitWindow(file.filename().string(), 10s)) << Log();
        p.Sync();
        return fs::exists(file) ? ReadSaved(file) : SavedSong{};
    };
    const SavedSong original = ReadSaved(song);
    std::vector<std::pair<int32_t, int>> moved = ScaleNotes();
    moved.erase(moved.begin() + 2);
    moved.emplace_back(120 * 480 + 240, 64);  // beat 3 of measure 121, as it was in measure 1
    const SavedSong edited = saveAs("NoteMoved");
    EXPECT_EQ(edited.melody, moved) << "the note did not go to measure 121";
    EXPECT_EQ(edited.measures, 121u);

    p.Key("ctrl+z");
    p.Sync();
    p.Shot("history_noteinfo_undone");
    const SavedSong undone = saveAs("NoteUndone");
    EXPECT_EQ(undone.melody, ScaleNotes()) << "the undo did not bring the note back";
    EXPECT_EQ(undone.measures, 100u) << "the undo kept the longer song";
    EXPECT_EQ(undone.stored, original.stored);

    p.Key("ctrl+y");
    p.Sync();
    p.Shot("history_noteinfo_redone");
    const SavedSong redone = saveAs("NoteRedone");
    EXPECT_EQ(redone.measures, 121u);
    EXPECT_EQ(redone.stored, edited.stored);
    Quit(p);
}

}  // namespace
}  // namespace qk::programtest
