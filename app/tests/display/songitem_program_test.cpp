// Another song's score inserted as an object of the print layout, in the
// running program (the folder as built, the print layout opened from the
// outlook bar): Insert New Object lists the song among the kinds, the
// program started as the song's server asks for the song in its file dialog,
// and the new object draws that song's score on the page; the saved song
// keeps the object with the other song's file whole and its drawing.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "app/tests/display/printlayout.h"
#include "app/tests/display/savedobjects.h"
#include "platform/archive.h"
#include "printview/core/songitem.h"

namespace {

using namespace qk::programtest;

std::vector<uint8_t> FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The dark pixels of an image.
int Ink(const wxImage& image) {
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            n += image.GetRed(x, y) < 100 && image.GetGreen(x, y) < 100 && image.GetBlue(x, y) < 100;
    return n;
}

// A song of eight measures of the scale with lyrics, titled "Inserted".
void WriteOtherSong(const fs::path& file) {
    qk::test::FakeEngine engine;
    qk::CQkDocumentData data(&engine);
    data.NewDocument();
    data.GetDocInfo().title = "Inserted";
    CMidiFile* song = data.GetSong();
    const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
    std::string lyric;
    for (int i = 0; i < 32; ++i) {
        auto note = CNoteData::FromMidiKey(keys[i % 8], 100, 120);
        note->SetTick(i * 120);
        song->GetNoteList(1)->InsertByTick(std::move(note));
        lyric += "sol ";
    }
    song->SetLyric(1, lyric);
    data.SaveFile(file.string());
}

class SongItemProgram : public ProgramTest {};

TEST_F(SongItemProgram, AnotherSongsScoreIsInsertedAsAnObjectAndDrawsOnThePage) {
    const fs::path host = root_ / "songs" / "host.qkn";
    const fs::path other = root_ / "songs" / "other.qkn";
    const fs::path saved = root_ / "songs" / "host with song.qkn";
    WriteScale(host);
    WriteOtherSong(other);
    Program p;
    ASSERT_TRUE(StartInPrintLayout(p, host, env_, log_, "songitem_layout").IsOk()) << Log();
    // The program registers itself as its songs' server once it has painted.
    const fs::path registry = fs::path(QK_PROGRAM).parent_path() / "Servers.reg";
    ASSERT_FALSE(p.WaitFor(std::string("grep -h '^") + orvedal::kSongItemClassId + "=quintalark$' '" +
                               registry.string() + "' 2>/dev/null",
                           30s)
                     .empty())
        << "the program did not register as its songs' server\n" << Log();
    const wxImage before = p.ShotWhenStill("songitem_before");
    ASSERT_TRUE(before.IsOk());

    // Insert New Object: the kinds, the text item and the song.
    ChooseMenu(p, "i", "n");
    const std::string kinds =
        p.WaitFor("xdotool search --onlyvisible --name '^Insert Object$' 2>/dev/null | head -1", 20s);
    ASSERT_FALSE(kinds.empty()) << "no kinds dialog\n" << Log();
    // The song is the second kind: chosen once the list shows it chosen.
    const unsigned long kindsId = std::strtoul(kinds.c_str(), nullptr, 10);
    p.Sync();  // the dialog drawn with its list
    wxImage listed;
    for (int i = 0; i < 50 && !listed.IsOk(); ++i) {
        listed = WindowImage(kindsId);
        if (!listed.IsOk())
            std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(listed.IsOk());
    listed.SaveFile(std::string(QK_TEST_OUTPUT) + "/songitem_kinds.png", wxBITMAP_TYPE_PNG);
    Shell("xdotool windowfocus --sync " + kinds + "; xdotool key --clearmodifiers Down");
    p.Sync();
    wxImage chosen;
    for (int i = 0; i < 50; ++i) {
        chosen = WindowImage(kindsId);
        if (chosen.IsOk() && !SameImage(chosen, listed))
            break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(SameImage(chosen, listed)) << "the second kind was not chosen";
    chosen.SaveFile(std::string(QK_TEST_OUTPUT) + "/songitem_kind_chosen.png", wxBITMAP_TYPE_PNG);
    // OK, the button in the dialog's bottom right corner.
    Shell("xdotool mousemove --window " + kinds + " " + std::to_string(chosen.GetWidth() - 45) + " " +
          std::to_string(chosen.GetHeight() - 25) + " click 1");
    // The song's server asks for the song.
    const std::string chooser = p.WaitFor(
        "xdotool search --onlyvisible --name '^Choose the Song the Object Shows$' 2>/dev/null | head -1", 40s);
    if (chooser.empty()) {
        const wxImage screen = ScreenImage();
        if (screen.IsOk())
            screen.SaveFile(std::string(QK_TEST_OUTPUT) + "/songitem_no_chooser.png", wxBITMAP_TYPE_PNG);
    }
    ASSERT_FALSE(chooser.empty()) << "the song's server did not ask for the song\n" << Log();
    const wxImage chooserShot = WindowImage(std::strtoul(chooser.c_str(), nullptr, 10));
    if (chooserShot.IsOk())
        chooserShot.SaveFile(std::string(QK_TEST_OUTPUT) + "/songitem_chooser.png", wxBITMAP_TYPE_PNG);
    Shell("xdotool windowfocus --sync " + chooser + "; xdotool type --delay 20 '" + other.string() +
          "'; xdotool key Return");
    const bool songChosen = !p.WaitFor("xdotool search --onlyvisible --name '^Choose the Song the Object Shows$' "
                                   ">/dev/null 2>&1 || echo gone",
                                   30s)
                             .empty();
    if (!songChosen) {
        const wxImage screen = ScreenImage();
        if (screen.IsOk())
            screen.SaveFile(std::string(QK_TEST_OUTPUT) + "/songitem_not_chosen.png", wxBITMAP_TYPE_PNG);
    }
    ASSERT_TRUE(songChosen) << "the song's server still asks for the song";
    wxImage after;
    for (int i = 0; i < 30; ++i) {
        after = p.ShotWhenStill("songitem_after");
        if (after.IsOk() && Ink(after) > Ink(before) + 500)
            break;
    }
    EXPECT_GT(Ink(after), Ink(before) + 500) << "the inserted score is not on the page";
    SaveAs(p, saved);
    ASSERT_TRUE(fs::exists(saved)) << Log();
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();

    // The object holds the other song's file whole and draws its score.
    const auto objects = SavedObjects(saved);
    const qk::CQkCntrItem* song = OfClass(objects, orvedal::kSongItemClassId);
    ASSERT_NE(song, nullptr) << "no song object was saved";
    // The storage: the file, then a zero word.
    std::vector<uint8_t> stored = FileBytes(other);
    stored.insert(stored.end(), 4, 0);
    EXPECT_EQ(song->item.storage, stored);
    std::vector<std::string> texts;
    for (const qk::PresentationOp& op : song->item.presentation.Ops())
        if (op.kind == qk::OpKind::Text)
            texts.push_back(op.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "5"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "sol"), texts.end());
    EXPECT_GT(song->item.extent.cx, 10000);   // more than 100 mm: a page's width of score
}

}  // namespace
