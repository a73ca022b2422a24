// The running program's loose ends: a view module that fails once the program
// runs (opening its view, showing its bars when its view becomes active,
// preparing to play) is turned off with a message naming it and the call,
// while the program and the user's song go on; every start of the user's has
// the folder's text-item server register itself; a start as another
// program's server stays hidden until a start of the user's asks for it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/tests/display/programharness.h"

namespace qk::programtest {
namespace {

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
        std::this_thread::sleep_for(2s);
        if (c.opensView) {
            ASSERT_NO_FATAL_FAILURE(ClickFirstOutlookItem(p, name + "_start"));
        } else {
            p.Key("F5");
            std::this_thread::sleep_for(1500ms);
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
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(FirstOutlookItem(p.Shot(name + "_outlook")).IsEmpty()) << "the module's items stayed";
        if (!c.opensView) {
            EXPECT_FALSE(PositionStill(p, name + "_playing_on")) << "playback stopped with the module";
            for (int i = 0; i < 3; ++i) {  // stop, play again, stop
                p.Key("F5");
                std::this_thread::sleep_for(1500ms);
            }
            EXPECT_TRUE(PositionStill(p, name + "_stopped"));
        }
        std::this_thread::sleep_for(1s);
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
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(Shell("xdotool search --onlyvisible --name '^Quintalark' 2>/dev/null"), "") << "a window showed";
    EXPECT_FALSE(fs::exists(folder / "Servers.reg")) << "a server start ran the text server";
    {
        Program user;
        ASSERT_TRUE(user.StartProgram(program.string(), {}, env_, log_));
        EXPECT_EQ(user.WaitExit(30s), 0) << Log();
    }
    ASSERT_TRUE(server.WaitWindow("unnamed", 30s)) << "the hidden program did not show\n" << Log();
    std::this_thread::sleep_for(1s);
    server.Shot("history_server_shown");
    server.Key("ctrl+q");
    EXPECT_EQ(server.WaitExit(), 0) << Log();
}

}  // namespace
}  // namespace qk::programtest
