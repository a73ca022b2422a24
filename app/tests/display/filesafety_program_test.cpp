// The user's files in the running program: a song the user may not write is
// refused on Save with the reason and saved under another name, the file left
// as it was (run as an ordinary user: root writes any file); a file whose name
// is not UTF-8, handed over by a second start, opens in the first.
#include <sys/stat.h>

#include "app/tests/display/ordinaryuser.h"
#include "app/tests/display/textreportreader.h"

namespace {

using namespace qk::programtest;

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Song > Total Measures: the count typed into its dialog, OK.
void SetTotalMeasures(Program& p, int count) {
    p.Key("alt+o");
    p.Sync();
    Shell("xdotool key --clearmodifiers m");
    const std::string dialog =
        p.WaitFor("xdotool search --onlyvisible --name '^SetTotalMeasures$' 2>/dev/null | head -1", 20s);
    ASSERT_FALSE(dialog.empty()) << "no measures dialog";
    p.Sync();
    Shell("xdotool windowfocus --sync " + dialog + " 2>/dev/null; xdotool key --clearmodifiers ctrl+a; xdotool type " +
          std::to_string(count) + "; xdotool key Return");
    p.Sync();
}

size_t MeasuresOf(const fs::path& song) {
    qk::test::FakeEngine engine;
    qk::CQkDocumentData data(&engine);
    data.LoadFile(song.string());
    return data.GetSong()->GetMeasures()->GetMeasureCount();
}

class FileSafetyProgram : public OrdinaryUserTest {};

TEST_F(FileSafetyProgram, AWriteProtectedSongIsRefusedWithTheReasonAndSavedUnderAnotherName) {
    const fs::path song = root_ / "songs" / "Scale.qkn";
    const fs::path elsewhere = root_ / "songs" / "Scale elsewhere.qkn";
    const std::string report = (root_ / "home" / "texts.report").string();
    WriteScale(song);
    Own(song);
    ::chmod(song.c_str(), 0444);
    const std::string before = Bytes(song);
    const size_t measuresBefore = MeasuresOf(song);
    userEnv_.push_back("QK_TEXT_REPORT=" + report);

    Program p;
    ASSERT_TRUE(StartAsUser(p, QK_PROGRAM, {song.string()}));
    ASSERT_TRUE(p.WaitWindow("Scale.qkn")) << Log();
    ASSERT_TRUE(p.Sync()) << "the program does not answer";
    const size_t measures = measuresBefore == 40 ? 41 : 40;
    ASSERT_NO_FATAL_FAILURE(SetTotalMeasures(p, static_cast<int>(measures)));
    p.Key("ctrl+s");
    // The refusal names the reason and offers another name.
    const TextReport refused = WaitReport(report, [](const TextReport& r) {
        for (const ShownText& t : r.texts)
            if (t.kind == "message" && t.text.find("write-protected") != std::string::npos)
                return true;
        return false;
    });
    std::string message;
    for (const ShownText& t : refused.texts)
        if (t.kind == "message")
            message += t.text + "\n";
    EXPECT_NE(message.find("the file is write-protected"), std::string::npos) << message;
    EXPECT_NE(message.find("Save it under another name?"), std::string::npos) << message;
    // Yes (the default button): Save As, under another name.
    ASSERT_FALSE(p.CloseMessage("filesafety_write_protected").empty()) << Log();
    NameInShownFileDialog(p, elsewhere);
    ASSERT_TRUE(fs::exists(elsewhere)) << "the song was not saved under the other name\n" << Log();
    p.Sync();
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();

    // The protected file is as it was, still protected; the change is in the other.
    EXPECT_EQ(Bytes(song), before) << "the write-protected song was overwritten";
    struct stat st {};
    ASSERT_EQ(::stat(song.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(MeasuresOf(elsewhere), measures);
    EXPECT_EQ(MeasuresOf(song), measuresBefore);
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
}

// A second start on a file whose name is bytes that are not UTF-8 hands it to
// the first, which opens that file (not a new song).
TEST_F(ProgramTest, AHandedOverFileWhoseNameIsNotUtf8Opens) {
    const fs::path song = root_ / "songs" / std::string("Sc\xe8ne \xff.qkn");
    const fs::path copy = root_ / "songs" / "Opened.qkn";
    WriteScale(song, "Handed over");
    Program first;
    ASSERT_TRUE(first.Start({}, env_, log_));
    ASSERT_TRUE(first.WaitWindow("unnamed")) << Log();
    ASSERT_TRUE(first.Sync()) << "the program does not answer";
    Program second;
    ASSERT_TRUE(second.Start({song.string()}, env_, log_));
    EXPECT_EQ(second.WaitExit(), 0) << "the second start did not hand its file over\n" << Log();
    // The first shows the song: its window is named after the file.
    const std::string title =
        first.WaitFor("xdotool getwindowname " + first.window + " 2>/dev/null | grep -v unnamed", 30s);
    EXPECT_NE(title.find(".qkn"), std::string::npos) << "the handed-over file did not open: " << title << "\n" << Log();
    // What opened is that song: saved under an ASCII name, it is the one written.
    first.Sync();
    SaveAs(first, copy);
    ASSERT_TRUE(fs::exists(copy)) << Log();
    first.Key("ctrl+q");
    EXPECT_EQ(first.WaitExit(), 0) << Log();
    qk::test::FakeEngine engine;
    qk::CQkDocumentData data(&engine);
    data.LoadFile(copy.string());
    EXPECT_EQ(data.GetDocInfo().title, "Handed over");
    EXPECT_EQ(Notes(data.GetSong(), 1).size(), 8u);
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
}

}  // namespace
