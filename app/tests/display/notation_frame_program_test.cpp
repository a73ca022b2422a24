// The notes frame's melody panes, tool bar and kept palette in the real
// program under Xvfb: the melody swapped, both melodies shown one above the
// other with a note typed into the lower one (it lands in the second melody),
// one melody kept, the play button's picture while the song plays, the song
// saved and read back through the model; then the floating palette moved,
// the program started again and the palette found where it was left.
// Screenshots go to test-output.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "model/midifile.h"
#include "model/notes.h"
#include "notation-view/core/numberedview.h"
#include "notation-view/core/toolpicture.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"

// Last: the X headers define short macro names.
#include "app/tests/display/programharness.h"
#include "app/tests/display/notationscreen.h"

namespace {

using namespace qk::programtest;

// The rows of a shot where the melody view's background fills most of the
// line (as ViewBox counts them).
std::vector<int> BackgroundRows(const wxImage& image) {
    std::vector<int> rows;
    for (int y = 0; y < image.GetHeight(); ++y) {
        int count = 0;
        for (int x = 0; x < image.GetWidth(); ++x) count += IsRgb(image, x, y, 192, 192, 192);
        if (count >= 300) rows.push_back(y);
    }
    return rows;
}

// The melody panes on the screen, top first: the views' background split
// where the widest run of other rows (the sash and the lower pane's chord
// row) lies; one box when no such run is there.
std::vector<wxRect> PaneBoxes(const wxImage& image) {
    const wxRect all = ViewBox(image);
    if (all.IsEmpty()) return {};
    const std::vector<int> rows = BackgroundRows(image);
    std::size_t cut = 0;
    int widest = 0;
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (rows[i] - rows[i - 1] > widest) {
            widest = rows[i] - rows[i - 1];
            cut = i;
        }
    // Inside one pane the background is broken by a text line at most.
    if (widest <= CNumberedViewLogic::kChordRowHeight) return {all};
    const int upperBottom = rows[cut - 1], lowerTop = rows[cut] - CNumberedViewLogic::kChordRowHeight;
    return {wxRect(all.x, all.y, all.width, upperBottom - all.y + 1),
            wxRect(all.x, lowerTop, all.width, all.GetBottom() - lowerTop + 1)};
}

// The pixels of the play button's playing colour in the tool bars' band.
int PlayingPixels(const wxImage& image) {
    const qk::Color c = qk::gallidor::kPlayingColor;
    int n = 0;
    for (int y = 0; y < std::min(image.GetHeight(), 140); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) n += IsRgb(image, x, y, c.r, c.g, c.b);
    return n;
}

// The floating palette's window (titled by its page) and its position.
struct PaletteWindow {
    std::string id;
    wxPoint at;
};

PaletteWindow FindPalette() {
    PaletteWindow w;
    w.id = Shell("xdotool search --onlyvisible --name '^Numbered$' 2>/dev/null | head -1");
    if (w.id.empty()) return w;
    const std::string geometry = Shell("xdotool getwindowgeometry --shell " + w.id);
    auto value = [&](const std::string& key) {
        const auto at = geometry.find(key + "=");
        return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + key.size() + 1);
    };
    w.at = wxPoint(value("X"), value("Y"));
    return w;
}

class NotationFrameProgramTest : public NotationScreenTest {};

TEST_F(NotationFrameProgramTest, SwapSplitTypeInTheLowerPaneKeepOneAndFindThePaletteAgain) {
    const fs::path song = ScaleSong();
    ASSERT_FALSE(song.empty());
    qk::test::FakeEngine engine;
    qk::CQkDocumentData before(&engine);
    before.LoadFile(song.string());
    ASSERT_GE(before.GetSong()->GetTrackCount(), 3) << "the song has no second melody";
    const auto scale = Notes(*before.GetSong(), 1);
    ASSERT_EQ(scale.size(), 8u);

    Program p;
    ASSERT_TRUE(StartOn(p, song));
    const wxRect view = OpenNotesView(p, "frame_opened");
    ASSERT_FALSE(view.IsEmpty()) << "the notation view does not show";
    const auto inView = [&](const wxImage& image) { return image.GetSubImage(view); };

    // The play button's picture while the song plays, and back after.
    const int restGreen = PlayingPixels(p.Shot("frame_play_rest"));
    p.Key("F5");
    std::this_thread::sleep_for(1200ms);
    const int playingGreen = PlayingPixels(p.Shot("frame_play_playing"));
    p.Key("F6");
    std::this_thread::sleep_for(1200ms);
    const int stoppedGreen = PlayingPixels(p.Shot("frame_play_stopped"));
    EXPECT_GT(playingGreen, restGreen + 10) << "the play button does not show that the song plays";
    EXPECT_EQ(stoppedGreen, restGreen) << "the play button did not come back when the song stopped";

    const wxImage melody1 = inView(p.Shot("frame_melody1"));

    // Swap: the second melody (empty) shows; swap again: the first again.
    p.Key("ctrl+alt+m");
    std::this_thread::sleep_for(1s);
    const wxImage melody2 = inView(p.Shot("frame_swapped"));
    EXPECT_FALSE(SameImage(melody1, melody2)) << "the swap showed the same melody";
    p.Key("ctrl+alt+m");
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(SameImage(melody1, inView(p.Shot("frame_swapped_back")))) << "the swap back did not show melody 1";

    // Both melodies: two panes, the lower one on the second melody.
    p.Key("ctrl+alt+b");
    std::this_thread::sleep_for(1500ms);
    const wxImage both = p.Shot("frame_both");
    const std::vector<wxRect> panes = PaneBoxes(both);
    ASSERT_EQ(panes.size(), 2u) << "no second pane";
    const wxRect lower = panes[1];
    EXPECT_GT(lower.y, view.y + view.height / 3);
    EXPECT_GT(lower.height, 100);

    // A note typed with the mouse into the lower pane (Write), at the start of
    // its third measure, laid out as the lower pane lays out the second melody.
    CNumberedViewLogic layout(before, nullptr);
    layout.SetTrack(2);
    LayOut(layout, lower);
    ASSERT_GE(layout.GetVisibleCount(), 3);
    const int32_t entryTick = layout.GetMeasureWindow().GetLaidStartTick(2);
    const wxImage lowerEmpty = both.GetSubImage(lower);
    ClickIn(p, lower, layout.GetMeasureWindow().GetLaidFirstTickX(2) + 1, CNumberedViewLogic::kNumberedTop);
    // The mouse away from the panes: the lower one shows the note, the upper one is as it was.
    Shell("xdotool mousemove --window " + p.window + " 5 " + std::to_string(lower.GetBottom() + 30));
    std::this_thread::sleep_for(700ms);
    const wxImage entered = p.Shot("frame_both_entered");
    EXPECT_FALSE(SameImage(lowerEmpty, entered.GetSubImage(lower))) << "the lower pane does not show the note";
    EXPECT_TRUE(SameImage(both.GetSubImage(panes[0]), entered.GetSubImage(panes[0]))) << "the upper pane changed";
    // The document's history takes the entry back and brings it again. Undo
    // and redo move the play position to the note, so the pictures compared
    // are those after a first undo and redo, with the position at the note.
    p.Key("ctrl+z");
    std::this_thread::sleep_for(1s);
    p.Key("ctrl+y");
    std::this_thread::sleep_for(1s);
    const wxImage atNote = p.Shot("frame_both_at_note").GetSubImage(lower);
    p.Key("ctrl+z");
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(SameImage(atNote, p.Shot("frame_both_undone").GetSubImage(lower))) << "Undo left the note";
    p.Key("ctrl+y");
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(SameImage(atNote, p.Shot("frame_both_redone").GetSubImage(lower)))
        << "Redo did not bring the note back";

    // One melody, with the lower pane active: it stays, alone, on melody 2.
    p.Key("ctrl+alt+o");
    std::this_thread::sleep_for(1500ms);
    const wxImage one = p.Shot("frame_one");
    EXPECT_EQ(PaneBoxes(one).size(), 1u) << "two panes after one melody";
    EXPECT_FALSE(SameImage(melody1, inView(one))) << "the active lower pane was not the one kept";

    // The palette moved somewhere else on the screen.
    PaletteWindow palette = FindPalette();
    ASSERT_FALSE(palette.id.empty()) << "no palette";
    const wxPoint moved(240, 180);
    ASSERT_NE(palette.at, moved);
    Shell("xdotool windowmove " + palette.id + " " + std::to_string(moved.x) + " " + std::to_string(moved.y));
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(FindPalette().at, moved) << "the palette did not move";
    p.Shot("frame_palette_moved");
    SaveAndQuit(p);

    // The note is in the second melody; the first is as it was.
    qk::CQkDocumentData after(&engine);
    after.LoadFile(song.string());
    EXPECT_EQ(Notes(*after.GetSong(), 1), scale);
    const auto second = Notes(*after.GetSong(), 2);
    ASSERT_EQ(second.size(), 1u) << "the note typed in the lower pane is not in the second melody";
    EXPECT_EQ(second[0].first, entryTick);

    // Started again: the palette stands where it was left.
    Program again;
    ASSERT_TRUE(StartOn(again, song));
    ASSERT_FALSE(OpenNotesView(again, "frame_reopened").IsEmpty());
    std::this_thread::sleep_for(1s);
    const PaletteWindow kept = FindPalette();
    ASSERT_FALSE(kept.id.empty()) << "no palette after the start";
    EXPECT_EQ(kept.at, moved) << "the palette is not where it was left";
    again.Shot("frame_palette_kept");
    Quit(again);
}

// A song with one melody track: swap and both melodies are refused, the view
// stays as it was and nothing is written.
TEST_F(NotationFrameProgramTest, ASongWithOneMelodyRefusesTheSecond) {
    const fs::path song = root_ / "songs" / "Solo.qkn";
    {
        qk::test::FakeEngine engine;
        qk::CQkDocumentData data(&engine);
        data.NewDocument();
        data.GetDocInfo().title = "Solo";
        CMidiFile* s = data.GetSong();
        for (int i = 0; i < 4; ++i) {
            auto note = CNoteData::FromMidiKey(60 + 2 * i, 100, 110);
            note->SetTick(i * 120);
            s->GetNoteList(1)->InsertByTick(std::move(note));
        }
        ASSERT_TRUE(s->SetTrackCount(2));
        data.SaveFile(song.string());
    }
    const auto bytes = [&] {
        std::ifstream in(song, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string stored = bytes();

    Program p;
    ASSERT_TRUE(StartOn(p, song));
    const wxRect view = OpenNotesView(p, "frame_solo_opened");
    ASSERT_FALSE(view.IsEmpty()) << "the notation view does not show";
    const wxImage first = p.Shot("frame_solo").GetSubImage(view);
    for (const char* key : {"ctrl+alt+m", "ctrl+alt+b"}) {
        p.Key(key);
        std::this_thread::sleep_for(1s);
        const wxImage now = p.Shot(std::string("frame_solo_") + (key[9] == 'm' ? "swap" : "both"));
        EXPECT_EQ(PaneBoxes(now).size(), 1u) << key;
        EXPECT_TRUE(SameImage(first, now.GetSubImage(view))) << key << " changed the view";
    }

    // The tool bar's buttons run the frame's commands: its staff button (the
    // first black picture right of the Delete tool's red cross) shows what the
    // frame's Staff key shows.
    p.Key("ctrl+alt+s");
    std::this_thread::sleep_for(1s);
    const wxImage staff = p.Shot("frame_solo_staff_key").GetSubImage(view);
    EXPECT_FALSE(SameImage(first, staff));
    p.Key("ctrl+alt+n");
    std::this_thread::sleep_for(1s);
    const wxImage bar = p.Shot("frame_solo_numbered");
    EXPECT_TRUE(SameImage(first, bar.GetSubImage(view)));
    const wxRect cross = ColourBox(bar, wxRect(0, 0, bar.GetWidth(), 140), 200, 0, 0);
    ASSERT_FALSE(cross.IsEmpty()) << "no Delete tool on the tool bar";
    int staffX = -1;
    for (int x = cross.GetRight() + 4; x < cross.GetRight() + 60 && staffX < 0; ++x)
        for (int y = cross.y; y <= cross.GetBottom() && staffX < 0; ++y)
            if (IsRgb(bar, x, y, 0, 0, 0)) staffX = x;
    ASSERT_GE(staffX, 0) << "no staff button right of the Delete tool";
    p.ClickAt(wxPoint(staffX + 6, cross.y + cross.height / 2));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(SameImage(staff, p.Shot("frame_solo_staff_button").GetSubImage(view)))
        << "the tool bar's staff button does not show staff notation";

    // The Notation menu opens with its melody items (the swap with its
    // picture) and closes again.
    p.Key("alt+n");
    std::this_thread::sleep_for(1s);
    const wxImage menu = ScreenImage();
    menu.SaveFile(std::string(QK_TEST_OUTPUT) + "/frame_solo_menu.png", wxBITMAP_TYPE_PNG);
    Shell("xdotool key Escape");
    std::this_thread::sleep_for(500ms);

    Quit(p);
    EXPECT_EQ(bytes(), stored) << "the song was written";
}

}  // namespace
