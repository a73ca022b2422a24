// The notation module in the real program under Xvfb: a sample song opened in
// the notation view from the outlook bar, notes entered and dragged with the
// mouse, a click on the chord row, the play cursor followed while the song
// plays, staff and numbered notation, the song saved, read back through the
// model and opened again. Screenshots go to test-output.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "model/midifile.h"
#include "model/notes.h"
#include "notation-view/core/numberedview.h"
#include "platform/canvas/recordingcanvas.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"

// Last: the X headers define short macro names.
#include "app/tests/display/programharness.h"
#include "app/tests/display/notationscreen.h"

namespace {

using namespace qk::programtest;
using qk::gallidor::CNumberedViewLogic;

// The x (in the view) of the play cursor: a white column beside a black one
// down the view; nullopt when none shows.
std::optional<int> CursorX(const wxImage& image, const wxRect& view) {
    const int y0 = view.y + CNumberedViewLogic::kChordRowHeight + 2;
    const int y1 = view.GetBottom() - 2;
    for (int x = view.x; x + 1 < view.GetRight(); ++x) {
        int rows = 0;
        for (int y = y0; y < y1; ++y)
            if (IsRgb(image, x, y, 255, 255, 255) && IsRgb(image, x + 1, y, 0, 0, 0)) ++rows;
        if (rows > (y1 - y0) * 3 / 4) return x - view.x;
    }
    return std::nullopt;
}

class NotationProgramTest : public ProgramTest {
protected:
    void Click(Program& p, const wxRect& view, int x, int y) { ClickIn(p, view, x, y); }
    void Drag(Program& p, const wxRect& view, int x0, int y0, int x1, int y1) { DragIn(p, view, x0, y0, x1, y1); }
    wxRect OpenNotationView(Program& p, const std::string& shot) { return OpenNotesView(p, shot); }
};

TEST_F(NotationProgramTest, EnterDragPlaySwitchSaveAndReopen) {
    const fs::path built = fs::path(QK_PROGRAM).parent_path();
    ASSERT_TRUE(fs::exists(built / "System" / "Gallidor.dle"));
    const fs::path song = root_ / "songs" / "Waltz.qkn";
    fs::copy_file(built / "Samples" / "Evening Waltz.qkn", song);
    qk::test::FakeEngine engine;
    qk::CQkDocumentData before(&engine);
    before.LoadFile(song.string());
    const auto sampleNotes = Notes(*before.GetSong(), 1);
    ASSERT_GE(sampleNotes.size(), 4u);

    Program p;
    ASSERT_TRUE(p.Start({song.string()}, env_, log_));
    ASSERT_TRUE(p.WaitWindow("Waltz.qkn")) << Log();
    const wxRect view = OpenNotationView(p, "notation_opened");
    ASSERT_FALSE(view.IsEmpty()) << "the notation view does not show";
    ASSERT_GT(view.width, 500);

    // The same controller, laid out over the same size, tells where things are.
    CNumberedViewLogic layout(before, nullptr);
    layout.SetClientSize(view.width, view.height);
    qk::RecordingCanvas rec;
    layout.Paint(rec);
    ASSERT_GE(layout.GetVisibleCount(), 3);

    // Write (the tool the view starts with): a note at the start of the third
    // shown measure, on the numbered line.
    const int32_t entryTick = layout.GetMeasureWindow().GetLaidStartTick(2);
    Click(p, view, layout.GetMeasureWindow().GetLaidFirstTickX(2) + 1, CNumberedViewLogic::kNumberedTop);
    p.Shot("notation_entered");

    // Select, then drag the second note of the song to the start of the fourth measure.
    p.Key("ctrl+alt+e");
    std::this_thread::sleep_for(500ms);
    const CNoteData* second = nullptr;
    CHitArea area;
    for (const CHitArea& a : layout.GetEngine().GetHitAreas())
        if (a.kind == 0 && a.item && a.item->GetTick() == sampleNotes[1].first) {
            area = a;
            second = a.item;
            break;
        }
    ASSERT_NE(second, nullptr);
    const int32_t dropTick = layout.GetMeasureWindow().GetLaidStartTick(3);
    Drag(p, view, area.x, area.y, layout.GetMeasureWindow().GetLaidFirstTickX(3) + 1, area.y);
    p.Shot("notation_dragged");

    // A click on the chord row enters nothing; it opens the chord pickers,
    // which Escape closes without writing.
    Click(p, view, layout.GetMeasureWindow().GetLaidFirstTickX(1) + 4, 6);
    const std::string picker =
        p.WaitFor("xdotool search --onlyvisible --name '^Chord root$' 2>/dev/null | head -1", 10s);
    EXPECT_FALSE(picker.empty()) << "the chord row opened no chord picker";
    p.Shot("notation_chord_pickers");
    Shell("xdotool key Escape");
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(Shell("xdotool search --onlyvisible --name '^Chord root$' 2>/dev/null").empty())
        << "Escape left the chord picker open";

    // Play: the cursor moves on; stop.
    p.Key("F5");
    std::this_thread::sleep_for(1200ms);
    const wxImage playA = p.Shot("notation_playing_1");
    std::this_thread::sleep_for(1500ms);
    const wxImage playB = p.Shot("notation_playing_2");
    p.Key("F6");
    std::this_thread::sleep_for(800ms);
    const auto xA = CursorX(playA, view);
    const auto xB = CursorX(playB, view);
    ASSERT_TRUE(xA.has_value()) << "no play cursor while playing";
    ASSERT_TRUE(xB.has_value()) << "no play cursor while playing";
    EXPECT_GT(*xB, *xA) << "the play cursor did not follow the song";

    // Staff notation, then numbered again.
    p.Key("ctrl+alt+s");
    std::this_thread::sleep_for(1s);
    const wxImage staff = p.Shot("notation_staff");
    p.Key("ctrl+alt+n");
    std::this_thread::sleep_for(1s);
    const wxImage numbered = p.Shot("notation_numbered");
    EXPECT_FALSE(SameImage(staff, numbered)) << "staff and numbered notation look the same";

    p.Key("ctrl+s");
    std::this_thread::sleep_for(1500ms);
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("runtime error"), std::string::npos) << Log();

    // Read back: the entered note, the dragged note moved, nothing else changed.
    qk::CQkDocumentData after(&engine);
    after.LoadFile(song.string());
    auto expected = sampleNotes;
    expected.erase(expected.begin() + 1);
    const auto saved = Notes(*after.GetSong(), 1);
    ASSERT_EQ(saved.size(), sampleNotes.size() + 1) << "one note entered, one moved";
    EXPECT_NE(std::find_if(saved.begin(), saved.end(), [&](auto& n) { return n.first == entryTick; }), saved.end());
    EXPECT_NE(std::find(saved.begin(), saved.end(), std::make_pair(dropTick, sampleNotes[1].second)), saved.end());
    for (const auto& n : expected)
        EXPECT_NE(std::find(saved.begin(), saved.end(), n), saved.end()) << n.first;

    // Opened again: the view shows the saved song.
    Program again;
    ASSERT_TRUE(again.Start({song.string()}, env_, log_));
    ASSERT_TRUE(again.WaitWindow("Waltz.qkn")) << Log();
    const wxRect reopened = OpenNotationView(again, "notation_reopened");
    EXPECT_FALSE(reopened.IsEmpty());
    // The lyrics view kind shows the melody too.
    const std::optional<wxPoint> lyrics = LyricsItem(again.Shot("notation_reopened_main"));
    ASSERT_TRUE(lyrics.has_value());
    Shell("xdotool mousemove --window " + again.window + " " + std::to_string(lyrics->x) + " " +
          std::to_string(lyrics->y) + " click 1");
    std::this_thread::sleep_for(2s);
    EXPECT_FALSE(ViewBox(again.Shot("notation_lyrics_view")).IsEmpty());
    again.Key("ctrl+q");
    EXPECT_EQ(again.WaitExit(), 0) << Log();
}

}  // namespace
