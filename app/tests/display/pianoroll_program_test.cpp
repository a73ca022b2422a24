// The piano roll in the running program under Xvfb, as a user meets it: a
// song opened in the piano roll from the outlook bar, notes drawn, moved and
// lengthened with the mouse, one edit undone, the song played with the cursor
// following, saved, opened again, and its notes read back through the model.
#include <algorithm>
#include <string>
#include <tuple>

#include "model/measure.h"

// Last: the X headers define short macro names.
#include "app/tests/display/programharness.h"
#include "app/tests/display/mainframe_scrollbar.h"

namespace {

using namespace qk::programtest;

using NoteTuple = std::tuple<int32_t, int, uint32_t>;  // tick, stored key, length

// The boxes of the connected areas of one colour inside `area`, left to right.
std::vector<wxRect> ColourAreas(const wxImage& image, const wxRect& area, unsigned char r, unsigned char g,
                                unsigned char b) {
    const wxRect in = area.Intersect(wxRect(image.GetSize()));
    std::vector<char> seen(static_cast<size_t>(image.GetWidth() * image.GetHeight()), 0);
    const auto is = [&](int x, int y) {
        return in.Contains(x, y) && image.GetRed(x, y) == r && image.GetGreen(x, y) == g && image.GetBlue(x, y) == b;
    };
    std::vector<wxRect> out;
    for (int y = in.GetTop(); y <= in.GetBottom(); ++y)
        for (int x = in.GetLeft(); x <= in.GetRight(); ++x) {
            if (seen[static_cast<size_t>(y * image.GetWidth() + x)] || !is(x, y))
                continue;
            wxRect box(x, y, 1, 1);
            std::vector<wxPoint> stack{{x, y}};
            seen[static_cast<size_t>(y * image.GetWidth() + x)] = 1;
            while (!stack.empty()) {
                const wxPoint p = stack.back();
                stack.pop_back();
                box = box.Union(wxRect(p.x, p.y, 1, 1));
                for (const wxPoint d : {wxPoint(1, 0), wxPoint(-1, 0), wxPoint(0, 1), wxPoint(0, -1)}) {
                    const wxPoint q = p + d;
                    if (is(q.x, q.y) && !seen[static_cast<size_t>(q.y * image.GetWidth() + q.x)]) {
                        seen[static_cast<size_t>(q.y * image.GetWidth() + q.x)] = 1;
                        stack.push_back(q);
                    }
                }
            }
            out.push_back(box);
        }
    std::sort(out.begin(), out.end(), [](const wxRect& a, const wxRect& b) { return a.x < b.x; });
    return out;
}

// The note bars (orange) shown in the window.
std::vector<wxRect> NoteBars(const wxImage& image) {
    return ColourAreas(image, wxRect(image.GetSize()), 255, 128, 0);
}

class PianoRollProgram : public ProgramTest {
protected:
    // The program in a folder of its own with the piano-roll module as built.
    fs::path MakePianoFolder() {
        const fs::path program = MakeAppFolder();
        const fs::path built = fs::path(QK_PROGRAM).parent_path() / "System" / "Tamblinor.dle";
        fs::copy_file(built, program.parent_path() / "System" / "Tamblinor.dle");
        return program;
    }
    void Click(Program& p, wxPoint at) {
        Shell("xdotool mousemove --window " + p.window + " " + std::to_string(at.x) + " " + std::to_string(at.y) +
              " click 1");
        p.Sync();
    }
    // Presses at one point, moves in steps to another and releases there;
    // each step handled before the next.
    void Drag(Program& p, wxPoint from, wxPoint to) {
        const std::string w = " --window " + p.window + " ";
        Shell("xdotool mousemove" + w + std::to_string(from.x) + " " + std::to_string(from.y) + " mousedown 1");
        p.Sync();
        for (int i = 1; i <= 4; ++i) {
            const wxPoint at = from + wxPoint((to.x - from.x) * i / 4, (to.y - from.y) * i / 4);
            Shell("xdotool mousemove" + w + std::to_string(at.x) + " " + std::to_string(at.y));
            p.Sync();
        }
        Shell("xdotool mouseup 1");
        p.Sync();
    }
};

TEST_F(PianoRollProgram, DrawMoveLengthenUndoPlaySaveAndReopen) {
    const fs::path in = root_ / "songs" / "Scale.qkn";
    const fs::path out = root_ / "songs" / "Scale piano.qkn";
    WriteScale(in);
    const fs::path program = MakePianoFolder();
    // The roll's scroll bar stays, so that a still window gives equal shots.
    env_.push_back("GTK_OVERLAY_SCROLLING=0");
    {
        Program p;
        ASSERT_TRUE(p.StartProgram(program.string(), {in.string()}, env_, log_));
        ASSERT_TRUE(p.WaitWindow("Scale.qkn")) << Log();
        p.Sync();
        const wxImage start = p.Shot("pianoroll_start");
        const wxRect item = FirstOutlookItem(start);
        ASSERT_FALSE(item.IsEmpty()) << "no item in the outlook bar";
        Click(p, item.GetPosition() + wxPoint(item.GetWidth() / 2, item.GetHeight() / 2));
        const wxImage opened = p.Shot("pianoroll_opened");
        // The scale's notes from key 60 to key 67 (the rows of 68 and below
        // are shown): five bars, each two rows or one above the one before.
        const std::vector<wxRect> bars = NoteBars(opened);
        ASSERT_EQ(bars.size(), 5u) << Log();
        const wxRect a = bars[0], b = bars[1], c = bars[2];
        EXPECT_EQ(a.y - b.y, 30);
        EXPECT_EQ(b.y - c.y, 30);
        const int quarter = b.x - a.x;  // 120 ticks
        ASSERT_GT(quarter, 10);
        const auto xOf = [&](int tick) { return a.x + tick * quarter / 120; };
        const auto yOf = [&](int key) { return a.y + (60 - key) * 15 + a.height / 2; };

        // The Write tool and the snap to the grid, from the piano roll's toolbar.
        const wxRect top(0, 0, opened.GetWidth(), 160);
        const wxRect pencil = ColourBox(opened, top, 255, 204, 0);
        ASSERT_FALSE(pencil.IsEmpty()) << "no Write button";
        Click(p, pencil.GetPosition() + wxPoint(pencil.GetWidth() / 2, pencil.GetHeight() / 2));
        const wxRect snap = ColourBox(opened, top, 0, 160, 64);
        ASSERT_FALSE(snap.IsEmpty()) << "no Snap button";
        Click(p, snap.GetPosition() + wxPoint(snap.GetWidth() / 2, snap.GetHeight() / 2));

        // Draw a note on key 57 at the fourth beat; move the second note an
        // eighth later; lengthen the third to end at tick 420.
        Click(p, {xOf(360) + 2, yOf(57)});
        Drag(p, {b.x + 2, b.y + b.height / 2}, {b.x + 2 + quarter / 2, b.y + b.height / 2});
        Drag(p, {c.GetRight() - 1, c.y + c.height / 2}, {xOf(420) + 1, c.y + c.height / 2});
        const wxImage edited = p.ShotWhenStill("pianoroll_edited");
        ASSERT_TRUE(edited.IsOk()) << "the window did not come to rest";
        const std::vector<wxRect> after = NoteBars(edited);
        ASSERT_EQ(after.size(), 6u);
        EXPECT_GT(std::count_if(after.begin(), after.end(), [&](const wxRect& r) { return r.width > c.width + quarter / 3; }), 0)
            << "no note was lengthened";

        // Undo takes the lengthening back, and the play cursor goes to the
        // note it changed (the third, at tick 240); the cursor's line may
        // cross a bar, whose two sides count as one.
        p.Key("ctrl+z");
        const wxImage undone = p.ShotWhenStill("pianoroll_undone");
        ASSERT_TRUE(undone.IsOk()) << "the window did not come to rest";
        const wxRect near(c.x - quarter, c.y - 60, 2 * quarter, 120);
        const wxRect cursor = ColourBox(undone, near, 255, 0, 0);
        ASSERT_FALSE(cursor.IsEmpty()) << "no play cursor near the undone note";
        EXPECT_LE(std::abs(cursor.x - xOf(240)), 3) << "the play cursor did not go to the undone note";
        std::vector<wxRect> back;
        for (const wxRect& r : NoteBars(undone)) {
            auto side = std::find_if(back.begin(), back.end(), [&](const wxRect& o) {
                return o.y == r.y && o.height == r.height && r.x - o.GetRight() <= 4;
            });
            if (side != back.end())
                *side = side->Union(r);
            else
                back.push_back(r);
        }
        ASSERT_EQ(back.size(), 6u);
        for (const wxRect& r : back)
            EXPECT_LT(r.width, quarter) << "a note is still lengthened";

        // Play: the cursor crosses the roll (each shot once it has moved on
        // from where the one before saw it); stop.
        const wxRect roll(a.x - 10, a.y - 90, edited.GetWidth() - a.x - 40, 180);
        const wxRect atRest = ColourBox(undone, roll, 255, 0, 0);
        p.Key("F5");
        wxRect first, second;
        ShotWhen(p, "pianoroll_playing", [&](const wxImage& shot) {
            first = ColourBox(shot, roll, 255, 0, 0);
            return !first.IsEmpty() && first.x != atRest.x;
        });
        ShotWhen(p, "pianoroll_playing2", [&](const wxImage& shot) {
            second = ColourBox(shot, roll, 255, 0, 0);
            return !second.IsEmpty() && second.x != first.x;
        });
        p.Key("F6");
        ASSERT_FALSE(first.IsEmpty()) << "no play cursor in the roll";
        ASSERT_FALSE(second.IsEmpty()) << "no play cursor in the roll";
        EXPECT_NE(first.x, second.x) << "the cursor did not follow the song";
        EXPECT_TRUE(p.ShotWhenStill("pianoroll_stopped").IsOk()) << "the song still plays after Stop";

        SaveAs(p, out);
        ASSERT_TRUE(fs::exists(out)) << Log();
        ASSERT_TRUE(p.WaitWindow("Scale piano.qkn", 10s));
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
    }
    {
        Program p;
        ASSERT_TRUE(p.StartProgram(program.string(), {out.string()}, env_, log_));
        ASSERT_TRUE(p.WaitWindow("Scale piano.qkn")) << Log();
        p.Sync();
        const wxImage start = p.Shot("pianoroll_reopened");
        const wxRect item = FirstOutlookItem(start);
        ASSERT_FALSE(item.IsEmpty());
        Click(p, item.GetPosition() + wxPoint(item.GetWidth() / 2, item.GetHeight() / 2));
        EXPECT_EQ(NoteBars(p.Shot("pianoroll_reopened_roll")).size(), 6u);
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
    }
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
    qk::test::FakeEngine engine;
    qk::CQkDocumentData saved(&engine);
    saved.LoadFile(out.string());
    EXPECT_EQ(saved.GetDocInfo().title, "Scale");
    const auto notes = Notes(saved.GetSong(), 1);
    const std::vector<NoteTuple> expected = {{0, 60, 110},   {180, 62, 110}, {240, 64, 110}, {360, 57, 120},
                                             {360, 65, 110}, {480, 67, 110}, {600, 69, 110}, {720, 71, 110},
                                             {840, 72, 110}};
    std::vector<NoteTuple> sorted(notes.begin(), notes.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);
}

// The piano roll in the program as built (every module in place): shift and
// the wheel move the measures (the ruler's play mark with them), the lane
// pane's scroll bar is a full bar, and a note written there keeps the roll
// where the user put it instead of going back to the play position.
TEST_F(PianoRollProgram, ShiftAndTheWheelMoveTheMeasuresAndAWriteKeepsThem) {
    const fs::path in = root_ / "songs" / "Long scale.qkn";
    // The scale in the first two measures of 16, one note in measure 7.
    WriteScale(in, "Long scale", [](CMidiFile& song) {
        song.GetMeasures()->SetMeasureCount(16);
        auto late = CNoteData::FromMidiKey(64, 100, 110);
        late->SetTick(6 * 480);
        song.GetNoteList(1)->InsertByTick(std::move(late));
    });
    qk::test::FakeEngine engine;
    Program p;
    ASSERT_TRUE(p.Start({in.string()}, env_, log_));
    ASSERT_TRUE(p.WaitWindow(in.filename().string())) << Log();
    const wxImage start = p.ShotWhenStill("pianoroll_wheel_start");
    ASSERT_TRUE(start.IsOk());
    // The piano roll's item: its icon's orange.
    const wxRect item = ColourBox(start, wxRect(0, 0, 160, start.GetHeight()), 240, 140, 30);
    ASSERT_FALSE(item.IsEmpty()) << "no piano-roll item in the outlook bar";
    Click(p, item.GetPosition() + wxPoint(item.GetWidth() / 2, item.GetHeight() / 2));
    const wxImage opened = p.ShotWhenStill("pianoroll_wheel_opened");
    ASSERT_TRUE(opened.IsOk());
    const std::vector<wxRect> bars = NoteBars(opened);
    ASSERT_EQ(bars.size(), 5u) << "the scale's notes in rows 60 to 67";
    // The note pane: right of the keyboard's ivory strip; the ruler above it.
    const wxRect keyboard = ColourBox(opened, wxRect(0, 0, opened.GetWidth(), opened.GetHeight() / 2), 255, 255, 240);
    ASSERT_FALSE(keyboard.IsEmpty());
    const wxRect ruler(keyboard.x, keyboard.y - 22, opened.GetWidth() - keyboard.x - 60, 20);
    auto playMark = [&](const wxImage& shot) { return ColourBox(shot, ruler, 255, 0, 0); };
    const wxRect markAtStart = playMark(opened);
    ASSERT_FALSE(markAtStart.IsEmpty()) << "no play mark at the song's start";
    const int quarter = bars[1].x - bars[0].x;
    ASSERT_GT(quarter, 10);

    // The lane pane's scroll bar under its lane: a full bar, not a thin line
    // that shows under the pointer.
    {
        const wxRect scale =
            ColourBox(opened, wxRect(0, keyboard.GetBottom() + 2, 160, opened.GetHeight() - keyboard.GetBottom() - 2), 255,
                      255, 240);
        ASSERT_FALSE(scale.IsEmpty()) << "no lane pane";
        EXPECT_GT(ScrollBarRows(opened, scale.GetRight() + 60, 300, scale.GetBottom()), 0)
            << "the lane pane's scroll bar is no full bar";
    }

    // Five notches with shift over the notes: measure 6 first. The scale is
    // gone, the note of measure 7 shows, the play mark left the ruler.
    const wxPoint over = bars[0].GetPosition() + wxPoint(3 * quarter, 0);
    // Five notches of a wheel button over the notes, with shift held or not.
    auto fiveNotches = [&](int button, bool shift) {
        const std::string click = "click --repeat 5 --delay 80 " + std::to_string(button);
        Shell("xdotool mousemove --window " + p.window + " " + std::to_string(over.x) + " " + std::to_string(over.y) +
              " " + (shift ? "keydown shift " + click + " keyup shift" : click));
    };
    fiveNotches(5, true);
    const wxImage moved = p.ShotWhenStill("pianoroll_wheel_moved");
    ASSERT_TRUE(moved.IsOk());
    const std::vector<wxRect> later = NoteBars(moved);
    ASSERT_EQ(later.size(), 1u) << "shift and the wheel did not move the measures";
    // Measure 7's note stands where measure 2's first note stood.
    EXPECT_EQ(later[0].x, bars[4].x) << "not measure 6 first";
    EXPECT_TRUE(playMark(moved).IsEmpty()) << "the play mark stayed while the measures moved";

    // The Write tool (its button's pencil) and a note written on the first
    // beat shown: the roll stays on measure 6.
    const wxRect pencil = ColourBox(moved, wxRect(0, 0, moved.GetWidth(), 160), 255, 204, 0);
    ASSERT_FALSE(pencil.IsEmpty()) << "no Write button";
    Click(p, pencil.GetPosition() + wxPoint(pencil.GetWidth() / 2, pencil.GetHeight() / 2));
    Click(p, {bars[0].x + 2, bars[2].y + bars[2].height / 2});
    const wxImage written = p.ShotWhenStill("pianoroll_wheel_written");
    ASSERT_TRUE(written.IsOk());
    EXPECT_EQ(NoteBars(written).size(), 2u) << "the roll went back to the play position after the write";
    EXPECT_TRUE(playMark(written).IsEmpty());

    // Back with shift and the wheel up: the play mark is at its place again.
    fiveNotches(4, true);
    const wxImage back = p.ShotWhenStill("pianoroll_wheel_back");
    EXPECT_EQ(playMark(back), markAtStart);
    EXPECT_EQ(NoteBars(back).size(), 5u);

    // A sideways wheel (buttons 7 and 6: right and left) moves the measures
    // without shift: five notches right show measure 6 first again, five
    // left the song's start.
    fiveNotches(7, false);
    const wxImage right = p.ShotWhenStill("pianoroll_wheel_right");
    ASSERT_TRUE(right.IsOk());
    EXPECT_EQ(NoteBars(right).size(), 2u) << "the sideways wheel did not move the measures";
    EXPECT_TRUE(playMark(right).IsEmpty());
    fiveNotches(6, false);
    const wxImage left = p.ShotWhenStill("pianoroll_wheel_left");
    EXPECT_EQ(playMark(left), markAtStart);
    EXPECT_EQ(NoteBars(left).size(), 5u);

    const auto before = fs::last_write_time(in);
    p.Key("ctrl+s");
    for (int i = 0; i < 100 && fs::last_write_time(in) == before; ++i)
        std::this_thread::sleep_for(100ms);
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
    qk::CQkDocumentData saved(&engine);
    saved.LoadFile(in.string());
    const auto notes = Notes(saved.GetSong(), 1);
    ASSERT_EQ(notes.size(), 10u);
    // The written note: on measure 6's first beat (without the snap, a few
    // ticks in), on the third bar's row (key 64).
    std::string all;
    for (const NoteTuple& n : notes)
        all += " " + std::to_string(std::get<0>(n)) + "/" + std::to_string(std::get<1>(n));
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                            [](const NoteTuple& n) {
                                return std::get<0>(n) >= 5 * 480 && std::get<0>(n) < 5 * 480 + 120 && std::get<1>(n) == 64;
                            }),
              1)
        << all;
}

}  // namespace
