// The notes frame's melody panes, tool bar and kept palette in the real
// program under Xvfb: the melody swapped, both melodies shown one above the
// other with a note typed into the lower one (it lands in the second melody),
// one melody kept, the play button's picture while the song plays, the song
// saved and read back through the model; then the floating palette moved,
// the program started again and the palette found where it was left; the
// palette's buttons whole, the Notation menu's short names, the Write tool's
// ghost beside the note under the mouse and the two panes scrolling together.
// Screenshots go to test-output.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "model/midifile.h"
#include "model/notes.h"
#include "notation-view/core/noteframestate.h"
#include "notation-view/core/numberedview.h"
#include "notation-view/core/toolpicture.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"

// Last: the X headers define short macro names.
#include "app/tests/display/programharness.h"
#include "app/tests/display/notationscreen.h"

namespace {

using namespace qk::programtest;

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

// Shots of the main window until one satisfies `ok` (at most 20 s): that
// shot, else one more as the screen shows it then (for the checks to report).
template <class Ok>
wxImage ShotUntil(Program& p, const std::string& name, Ok&& ok) {
    const wxImage shot = ShotWhen(p, name, ok);
    return shot.IsOk() ? shot : p.Shot(name);
}

// The palette's window once it shows (at most 10 s); none when it does not.
PaletteWindow WaitPalette() {
    PaletteWindow w = FindPalette();
    for (const auto until = std::chrono::steady_clock::now() + 10s; w.id.empty() && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(100ms);
        w = FindPalette();
    }
    return w;
}

// The visible windows of the X server (their ids).
std::vector<std::string> VisibleWindows() {
    std::vector<std::string> ids;
    std::istringstream in(Shell("xdotool search --onlyvisible --name '' 2>/dev/null"));
    for (std::string id; std::getline(in, id);)
        if (!id.empty()) ids.push_back(id);
    return ids;
}

bool IsDark(const wxImage& image, int x, int y) {
    return image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 240;
}

// The box around the dark pixels (text, notes) of an area; empty when none.
wxRect DarkBox(const wxImage& image, const wxRect& area) {
    wxRect box;
    const wxRect in = area.Intersect(wxRect(image.GetSize()));
    for (int y = in.GetTop(); y <= in.GetBottom(); ++y)
        for (int x = in.GetLeft(); x <= in.GetRight(); ++x)
            if (IsDark(image, x, y)) box = box.IsEmpty() ? wxRect(x, y, 1, 1) : box.Union(wxRect(x, y, 1, 1));
    return box;
}

// The dark grey edges of the palette's buttons in a shot of it (the lower
// edge of a raised button, the upper one of a sunk button): the rows where
// such an edge runs most of a button's width, with the runs' extent.
struct ButtonEdge {
    int y;
    int left, right;
};
std::vector<ButtonEdge> PaletteEdges(const wxImage& palette) {
    std::vector<ButtonEdge> edges;
    for (int y = 0; y < palette.GetHeight(); ++y) {
        int run = 0, left = -1, right = -1;
        bool found = false;
        for (int x = 0; x <= palette.GetWidth(); ++x) {
            if (x < palette.GetWidth() && IsRgb(palette, x, y, 96, 96, 96)) {
                if (run++ == 0 && left < 0) left = x;
                right = x;
            } else {
                found = found || run >= 20;
                run = 0;
            }
        }
        if (found) edges.push_back({y, left, right});
    }
    return edges;
}

class NotationFrameProgramTest : public NotationScreenTest {
protected:
    // The scale song, read into scale_ through the model: its path; empty
    // (said) when the module is not built or the song has no second melody.
    fs::path LoadScale() {
        const fs::path song = ScaleSong();
        if (song.empty()) return {};
        scale_.LoadFile(song.string());
        if (scale_.GetSong()->GetTrackCount() < 3) {
            ADD_FAILURE() << "the song has no second melody";
            return {};
        }
        return song;
    }

    qk::test::FakeEngine engine_;
    qk::CQkDocumentData scale_{&engine_};
};

TEST_F(NotationFrameProgramTest, SwapSplitTypeInTheLowerPaneKeepOneAndFindThePaletteAgain) {
    const fs::path song = LoadScale();
    ASSERT_FALSE(song.empty());
    qk::test::FakeEngine& engine = engine_;
    qk::CQkDocumentData& before = scale_;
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
    p.Sync();
    const int playingGreen = PlayingPixels(
        ShotUntil(p, "frame_play_playing", [&](const wxImage& s) { return PlayingPixels(s) > restGreen + 10; }));
    p.Key("F6");
    p.Sync();
    const int stoppedGreen = PlayingPixels(
        ShotUntil(p, "frame_play_stopped", [&](const wxImage& s) { return PlayingPixels(s) == restGreen; }));
    EXPECT_GT(playingGreen, restGreen + 10) << "the play button does not show that the song plays";
    EXPECT_EQ(stoppedGreen, restGreen) << "the play button did not come back when the song stopped";

    // The play cursor back where the song stopped.
    const wxImage melody1 = inView(ShotWhenSettled(p, "frame_melody1", view));

    // Swap: the second melody (empty) shows; swap again: the first again.
    p.Key("ctrl+alt+m");
    p.Sync();
    const wxImage melody2 = inView(p.Shot("frame_swapped"));
    EXPECT_FALSE(SameImage(melody1, melody2)) << "the swap showed the same melody";
    p.Key("ctrl+alt+m");
    p.Sync();
    EXPECT_TRUE(SameImage(melody1, inView(p.Shot("frame_swapped_back")))) << "the swap back did not show melody 1";

    // Both melodies: two panes, the lower one on the second melody.
    p.Key("ctrl+alt+b");
    p.Sync();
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
    // The mouse away from the panes: the lower one shows the note, the upper
    // one its notes as they were (its chord row and focus mark went to the
    // lower pane, now the active one).
    Shell("xdotool mousemove --window " + p.window + " 5 " + std::to_string(lower.GetBottom() + 30));
    p.Sync();
    const wxImage entered = p.Shot("frame_both_entered");
    EXPECT_FALSE(SameImage(lowerEmpty, entered.GetSubImage(lower))) << "the lower pane does not show the note";
    const wxRect upperNotes(panes[0].x, panes[0].y + 40, panes[0].width, panes[0].height - 40);
    EXPECT_TRUE(SameImage(both.GetSubImage(upperNotes), entered.GetSubImage(upperNotes))) << "the upper pane changed";
    // The document's history takes the entry back and brings it again. Undo
    // and redo move the play position to the note, so the pictures compared
    // are those after a first undo and redo, with the position at the note.
    p.Key("ctrl+z");
    p.Sync();
    p.Key("ctrl+y");
    p.Sync();
    const wxImage atNote = p.Shot("frame_both_at_note").GetSubImage(lower);
    p.Key("ctrl+z");
    p.Sync();
    EXPECT_FALSE(SameImage(atNote, p.Shot("frame_both_undone").GetSubImage(lower))) << "Undo left the note";
    p.Key("ctrl+y");
    p.Sync();
    EXPECT_TRUE(SameImage(atNote, p.Shot("frame_both_redone").GetSubImage(lower)))
        << "Redo did not bring the note back";

    // One melody, with the lower pane active: it stays, alone, on melody 2.
    p.Key("ctrl+alt+o");
    p.Sync();
    const wxImage one = p.Shot("frame_one");
    EXPECT_EQ(PaneBoxes(one).size(), 1u) << "two panes after one melody";
    EXPECT_FALSE(SameImage(melody1, inView(one))) << "the active lower pane was not the one kept";

    // The palette moved somewhere else on the screen.
    PaletteWindow palette = FindPalette();
    ASSERT_FALSE(palette.id.empty()) << "no palette";
    const wxPoint moved(240, 180);
    ASSERT_NE(palette.at, moved);
    Shell("xdotool windowmove " + palette.id + " " + std::to_string(moved.x) + " " + std::to_string(moved.y));
    p.Sync();  // the program has taken in where the palette stands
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
    again.Sync();
    const PaletteWindow kept = WaitPalette();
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
        p.Sync();
        const wxImage now = p.Shot(std::string("frame_solo_") + (key[9] == 'm' ? "swap" : "both"));
        EXPECT_EQ(PaneBoxes(now).size(), 1u) << key;
        EXPECT_TRUE(SameImage(first, now.GetSubImage(view))) << key << " changed the view";
    }

    // The tool bar's buttons run the frame's commands: its staff button (the
    // first black picture right of the Delete tool's red cross) shows what the
    // frame's Staff key shows.
    p.Key("ctrl+alt+s");
    p.Sync();
    const wxImage staff = p.Shot("frame_solo_staff_key").GetSubImage(view);
    EXPECT_FALSE(SameImage(first, staff));
    p.Key("ctrl+alt+n");
    p.Sync();
    const wxImage bar = p.Shot("frame_solo_numbered");
    EXPECT_TRUE(SameImage(first, bar.GetSubImage(view)));
    const wxRect cross = ColourBox(bar, wxRect(0, 0, bar.GetWidth(), 140), 200, 0, 0);
    ASSERT_FALSE(cross.IsEmpty()) << "no Delete tool on the tool bar";
    int staffX = -1;
    for (int x = cross.GetRight() + 4; x < cross.GetRight() + 60 && staffX < 0; ++x)
        for (int y = cross.y; y <= cross.GetBottom() && staffX < 0; ++y)
            if (IsRgb(bar, x, y, 0, 0, 0)) staffX = x;
    ASSERT_GE(staffX, 0) << "no staff button right of the Delete tool";
    p.ClickAt(wxPoint(staffX + 6, cross.y + cross.height / 2));  // waits until the program has handled it
    EXPECT_TRUE(SameImage(staff, p.Shot("frame_solo_staff_button").GetSubImage(view)))
        << "the tool bar's staff button does not show staff notation";

    // The Notation menu opens with its melody items (the swap with its
    // picture) and closes again.
    UntilScreenChanges([&] { p.Key("alt+n"); });
    p.Sync();
    const wxImage menu = ScreenImage();
    menu.SaveFile(std::string(QK_TEST_OUTPUT) + "/frame_solo_menu.png", wxBITMAP_TYPE_PNG);
    Shell("xdotool key Escape");
    p.Sync();

    Quit(p);
    EXPECT_EQ(bytes(), stored) << "the song was written";
}

// The notes view as a user meets it: the floating palette shows every row of
// its buttons whole, with nothing drawn over the face between the rows; the
// Notation menu names its commands shortly (it is narrower than the prompt
// the status bar shows for one of its items); the Write tool's ghost leaves
// the note under the mouse as it was; and with both melodies shown a wheel
// turn over either pane scrolls both at once.
TEST_F(NotationFrameProgramTest, PaletteMenuGhostAndPanesThatScrollTogether) {
    const fs::path song = LoadScale();
    ASSERT_FALSE(song.empty());
    qk::CQkDocumentData& before = scale_;
    ASSERT_GE(before.GetSong()->GetMeasures()->GetMeasureCount(), 3u);

    Program p;
    ASSERT_TRUE(StartOn(p, song));
    const wxRect view = OpenNotesView(p, "notes_opened");
    ASSERT_FALSE(view.IsEmpty()) << "the notation view does not show";

    // The palette: its last row of buttons shows whole above the window's
    // margin, and no picture reaches over the face between two rows.
    const PaletteWindow palette = FindPalette();
    ASSERT_FALSE(palette.id.empty()) << "no palette";
    const wxImage paletteShot = ScreenImage().GetSubImage(WindowBox(palette.id));
    paletteShot.SaveFile(std::string(QK_TEST_OUTPUT) + "/notes_palette.png", wxBITMAP_TYPE_PNG);
    const std::vector<ButtonEdge> edges = PaletteEdges(paletteShot);
    ASSERT_FALSE(edges.empty()) << "no buttons on the palette";
    int rows = 0;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        // A sunk button's upper edge lies a few pixels under the lower edge of the row above.
        rows += i == 0 || edges[i].y > edges[i - 1].y + 5;
        for (int x = edges[i].left; x <= edges[i].right; ++x)
            EXPECT_FALSE(IsDark(paletteShot, x, edges[i].y + 1))
                << "a picture reaches over the edge at " << x << "," << edges[i].y;
    }
    EXPECT_EQ(rows, qk::gallidor::NoteFrameState::kButtonsPerPage / 2) << "rows of buttons missing";
    EXPECT_LT(edges.back().y, paletteShot.GetHeight() - 2) << "the last row of buttons is cut off";

    // The Notation menu with "both melodies" (the sixth item) highlighted:
    // the status bar shows its prompt, the menu its short name.
    const std::vector<std::string> shown = VisibleWindows();
    UntilScreenChanges([&] { p.Key("alt+n"); });
    p.Sync();
    for (int i = 0; i < 5; ++i) {
        Shell("xdotool key Down");
        p.Sync();
    }
    wxRect menu;
    for (const std::string& id : VisibleWindows())
        if (std::find(shown.begin(), shown.end(), id) == shown.end())
            if (const wxRect box = WindowBox(id); box.width > 50 && box.height > 100) menu = box;
    ScreenImage().SaveFile(std::string(QK_TEST_OUTPUT) + "/notes_menu.png", wxBITMAP_TYPE_PNG);
    const wxImage withMenu = p.Shot("notes_menu_main");
    const wxRect prompt =
        DarkBox(withMenu, wxRect(0, withMenu.GetHeight() - 22, withMenu.GetWidth() / 2, 22));
    Shell("xdotool key Escape");
    p.Sync();
    ASSERT_FALSE(menu.IsEmpty()) << "the Notation menu did not open";
    ASSERT_FALSE(prompt.IsEmpty()) << "the status bar shows no prompt for the highlighted item";
    EXPECT_LT(menu.width, prompt.width) << "the menu shows the long prompts: it is " << menu.width
                                        << " pixels wide, the prompt of one item " << prompt.width;

    // The Write tool's ghost over the third note of the scale, the mouse on
    // its digit: the note's pixels are as they were without the ghost, and
    // the ghost shows elsewhere in the view.
    CNumberedViewLogic layout(before, nullptr);
    LayOut(layout, view);
    const CHitArea* third = nullptr;
    for (const CHitArea& a : layout.GetEngine().GetHitAreas())
        if (a.kind == 0 && a.item && a.item->GetTick() == 240) third = &a;
    ASSERT_NE(third, nullptr) << "the layout has no third note";
    constexpr int k = CHitArea::kHalfSize;
    Shell("xdotool mousemove --window " + p.window + " 5 " + std::to_string(view.GetBottom() + 30));
    p.Sync();
    const wxImage still = p.Shot("notes_no_ghost");
    const wxRect ink = DarkBox(still, wxRect(view.x + third->x - k, view.y + third->y - 3 * k, 2 * k + 1, 4 * k));
    ASSERT_FALSE(ink.IsEmpty()) << "no note where the layout has the third one";
    const wxRect noteArea = wxRect(ink).Inflate(2);
    const wxPoint onDigit(ink.x + ink.width / 2, ink.y + ink.height / 2);
    Shell("xdotool mousemove --window " + p.window + " " + std::to_string(onDigit.x - 4) + " " +
          std::to_string(onDigit.y + 3));
    p.Sync();
    Shell("xdotool mousemove --window " + p.window + " " + std::to_string(onDigit.x) + " " +
          std::to_string(onDigit.y));
    p.Sync();
    const wxImage hovering = p.Shot("notes_ghost_over_note");
    EXPECT_FALSE(SameImage(still.GetSubImage(view), hovering.GetSubImage(view))) << "no ghost under the mouse";
    EXPECT_TRUE(SameImage(still.GetSubImage(noteArea), hovering.GetSubImage(noteArea)))
        << "the ghost covers the note under the mouse";

    // Both melodies with the Select tool (no ghost): a wheel turn over the
    // lower pane scrolls both panes; back over the upper pane brings both
    // back; forward over the upper pane shows what the lower pane's turn showed.
    p.Key("ctrl+alt+e");
    p.Key("ctrl+alt+b");
    p.Sync();
    const wxImage both = p.Shot("notes_both");
    const std::vector<wxRect> panes = PaneBoxes(both);
    ASSERT_EQ(panes.size(), 2u) << "no second pane";
    auto wheel = [&](const wxRect& pane, int button, const std::string& shot) {
        Shell("xdotool mousemove --window " + p.window + " " + std::to_string(pane.x + pane.width / 2) + " " +
              std::to_string(pane.y + pane.height / 2) + " click " + std::to_string(button));
        p.Sync();
        return p.Shot(shot);
    };
    const auto upper = [&](const wxImage& image) { return image.GetSubImage(panes[0]); };
    const auto lower = [&](const wxImage& image) { return image.GetSubImage(panes[1]); };
    const wxImage lowerTurned = wheel(panes[1], 5, "notes_wheel_lower");
    EXPECT_FALSE(SameImage(lower(both), lower(lowerTurned))) << "the wheel did not scroll the lower pane";
    EXPECT_FALSE(SameImage(upper(both), upper(lowerTurned))) << "the upper pane did not scroll with the lower one";
    const wxImage back = wheel(panes[0], 4, "notes_wheel_upper_back");
    EXPECT_TRUE(SameImage(upper(both), upper(back))) << "the upper pane did not come back";
    EXPECT_TRUE(SameImage(lower(both), lower(back))) << "the lower pane did not come back with the upper one";
    const wxImage upperTurned = wheel(panes[0], 5, "notes_wheel_upper");
    EXPECT_TRUE(SameImage(upper(lowerTurned), upper(upperTurned)));
    EXPECT_TRUE(SameImage(lower(lowerTurned), lower(upperTurned)))
        << "the lower pane does not show what it showed when it was turned itself";

    Quit(p);
}

}  // namespace
