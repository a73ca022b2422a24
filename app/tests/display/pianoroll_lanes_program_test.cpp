// The piano roll's lane pane in the running program under Xvfb, as a user
// meets it: a song opened in the piano roll from the outlook bar, a velocity
// stroke drawn over its notes, the volume lane chosen from the Lane menu and a
// controller stroke drawn and undone, a volume line drawn, a tempo stroke and
// a pitch-bend line, a patch changed through the patch dialog on a beat bar,
// the song played, saved, opened again, and what the lanes wrote read back
// through the model.
#include <algorithm>
#include <tuple>

#include "app/tests/display/programharness.h"
#include "model/events.h"

namespace {

using namespace qk::programtest;

// The columns of a colour inside `area`: for each x holding it, the topmost
// and the bottommost y.
struct Column {
    int x = 0;
    int top = 0;
    int bottom = 0;
};
std::vector<Column> Columns(const wxImage& image, const wxRect& area, unsigned char r, unsigned char g,
                            unsigned char b) {
    std::vector<Column> out;
    const wxRect in = area.Intersect(wxRect(image.GetSize()));
    for (int x = in.GetLeft(); x <= in.GetRight(); ++x) {
        int top = -1, bottom = -1;
        for (int y = in.GetTop(); y <= in.GetBottom(); ++y)
            if (image.GetRed(x, y) == r && image.GetGreen(x, y) == g && image.GetBlue(x, y) == b) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        if (top >= 0)
            out.push_back({x, top, bottom});
    }
    return out;
}

// The stems of the lane (red, two pixels wide): one per pair of columns.
std::vector<Column> Stems(const wxImage& image, const wxRect& lane) {
    std::vector<Column> stems;
    for (const Column& c : Columns(image, lane, 255, 0, 0))
        if (stems.empty() || c.x > stems.back().x + 1)
            stems.push_back(c);
    return stems;
}

class LanesProgram : public ProgramTest {
protected:
    fs::path MakePianoFolder() {
        const fs::path program = MakeAppFolder();
        const fs::path built = fs::path(QK_PROGRAM).parent_path() / "System" / "Tamblinor.dle";
        fs::copy_file(built, program.parent_path() / "System" / "Tamblinor.dle");
        return program;
    }
    static void MouseTo(Program& p, wxPoint at) {
        Shell("xdotool mousemove --window " + p.window + " " + std::to_string(at.x) + " " + std::to_string(at.y));
    }
    static void Click(Program& p, wxPoint at) {
        MouseTo(p, at);
        Shell("xdotool click 1");
        p.Sync();
    }
    // Presses at the first point, moves through the others in small steps and
    // releases at the last; each step handled before the next.
    static void Stroke(Program& p, const std::vector<wxPoint>& path) {
        MouseTo(p, path.front());
        Shell("xdotool mousedown 1");
        p.Sync();
        for (size_t i = 1; i < path.size(); ++i)
            for (int s = 1; s <= 6; ++s) {
                MouseTo(p, path[i - 1] + wxPoint((path[i].x - path[i - 1].x) * s / 6, (path[i].y - path[i - 1].y) * s / 6));
                p.Sync();
            }
        Shell("xdotool mouseup 1");
        p.Sync();
    }
    // Opens the song's piano roll from the outlook bar; the roll's note bars.
    std::vector<wxRect> OpenRoll(Program& p, const std::string& shots) {
        p.Sync();
        const wxImage start = p.Shot(shots + "_start");
        const wxRect item = FirstOutlookItem(start);
        EXPECT_FALSE(item.IsEmpty()) << "no item in the outlook bar";
        Click(p, item.GetPosition() + wxPoint(item.GetWidth() / 2, item.GetHeight() / 2));
        const wxImage opened = p.Shot(shots + "_opened");
        // The bars are orange; each is one box.
        return ColourBars(opened, 255, 128, 0);
    }
};

TEST_F(LanesProgram, VelocityAndControllerStrokesPatchUndoPlaySaveReopen) {
    const fs::path in = root_ / "songs" / "Scale.qkn";
    const fs::path out = root_ / "songs" / "Scale lanes.qkn";
    WriteScale(in);
    const fs::path program = MakePianoFolder();
    env_.push_back("GTK_OVERLAY_SCROLLING=0");
    int base = 0;            // the lane's base line on the screen (value 0)
    std::vector<int> noteX;  // the stems of the notes in the velocity lane
    wxRect lane;
    {
        Program p;
        ASSERT_TRUE(p.StartProgram(program.string(), {in.string()}, env_, log_));
        ASSERT_TRUE(p.WaitWindow("Scale.qkn")) << Log();
        const std::vector<wxRect> bars = OpenRoll(p, "lanes");
        ASSERT_EQ(bars.size(), 5u) << Log();
        const wxImage opened = p.ShotWhenStill("lanes_velocity");
        ASSERT_TRUE(opened.IsOk()) << "the window did not come to rest";
        // The lane pane below the roll: a stem of velocity 100 at each note,
        // standing on the lane's base line.
        const std::vector<Column> second = Columns(opened, wxRect(bars[1].x, 0, 1, opened.GetHeight()), 255, 0, 0);
        ASSERT_EQ(second.size(), 1u) << "no stem under the second note";
        base = second[0].bottom + 1;  // the stems end just above the base line
        lane = wxRect(bars[0].x - 1, base - 130, opened.GetWidth() - bars[0].x - 40, 133);
        const std::vector<Column> stems = Stems(opened, lane);
        ASSERT_EQ(stems.size(), 5u);
        for (const Column& c : stems) {
            noteX.push_back(c.x);
            EXPECT_NEAR(c.bottom - c.top, 100, 2) << "velocity 100 at x " << c.x;
        }
        for (size_t i = 0; i < 5; ++i)
            EXPECT_NEAR(noteX[i], bars[i].x, 2) << "the stem stands at its note";

        // The Write tool; a stroke at velocity 60 over the second to fourth notes.
        const wxRect top(0, 0, opened.GetWidth(), 160);
        const wxRect pencil = ColourBox(opened, top, 255, 204, 0);
        ASSERT_FALSE(pencil.IsEmpty()) << "no Write button";
        Click(p, pencil.GetPosition() + wxPoint(pencil.GetWidth() / 2, pencil.GetHeight() / 2));
        Stroke(p, {{noteX[1] - 8, base - 60}, {noteX[3] + 8, base - 60}});
        const wxImage velocities = p.ShotWhenStill("lanes_velocity_drawn");
        ASSERT_TRUE(velocities.IsOk());
        const std::vector<Column> after = Stems(velocities, lane);
        ASSERT_EQ(after.size(), 5u);
        EXPECT_NEAR(after[0].bottom - after[0].top, 100, 2);
        for (size_t i = 1; i <= 3; ++i)
            EXPECT_NEAR(after[i].bottom - after[i].top, 60, 2) << "note " << i;
        EXPECT_NEAR(after[4].bottom - after[4].top, 100, 2);

        // The volume lane from the Lane menu; a stroke, undone.
        p.Key("alt+l");
        p.Sync();
        p.Shot("lanes_menu");
        Shell("xdotool key c");
        p.Sync();
        Shell("xdotool key 7");
        p.Sync();
        const wxImage volume = p.ShotWhenStill("lanes_volume");
        ASSERT_TRUE(volume.IsOk());
        EXPECT_TRUE(Stems(volume, wxRect(noteX[0] + 3, lane.y, lane.width, lane.height)).empty());
        Stroke(p, {{noteX[0] + 10, base - 100}, {noteX[2], base - 100}});
        const wxImage drawn = p.ShotWhenStill("lanes_volume_drawn");
        ASSERT_TRUE(drawn.IsOk());
        const std::vector<Column> written = Columns(drawn, lane, 255, 0, 0);
        ASSERT_GT(written.size(), 5u) << "no volume values shown";
        p.Key("ctrl+z");
        const wxImage undone = p.ShotWhenStill("lanes_volume_undone");
        ASSERT_TRUE(undone.IsOk());
        EXPECT_TRUE(Stems(undone, wxRect(noteX[0] + 3, lane.y, lane.width, lane.height)).empty())
            << "undo took the volume stroke back";

        // The Line tool: a volume line rising from 20 to 120.
        const wxRect line = ColourBox(opened, top, 0, 64, 200);
        ASSERT_FALSE(line.IsEmpty()) << "no Line button";
        Click(p, line.GetPosition() + wxPoint(line.GetWidth() / 2, line.GetHeight() / 2));
        Stroke(p, {{noteX[1], base - 20}, {noteX[3], base - 120}});
        const wxImage ramp = p.ShotWhenStill("lanes_volume_line");
        ASSERT_TRUE(ramp.IsOk());
        const std::vector<Column> rising = Stems(ramp, lane);
        ASSERT_GT(rising.size(), 10u);
        EXPECT_LT(rising.front().bottom - rising.front().top, rising.back().bottom - rising.back().top);

        // The tempo lane: 130 over the third and fourth beats (Write tool).
        Click(p, pencil.GetPosition() + wxPoint(pencil.GetWidth() / 2, pencil.GetHeight() / 2));
        p.Key("alt+l");
        p.Sync();
        Shell("xdotool key t");
        p.Sync();
        Stroke(p, {{noteX[2], base - 64}, {noteX[3] + 10, base - 64}});
        const wxImage tempo = p.ShotWhenStill("lanes_tempo");
        ASSERT_TRUE(tempo.IsOk());
        // The tempo's step line: 120 on the left, 130 from the third beat.
        const std::vector<Column> steps = Columns(tempo, wxRect(noteX[0] + 4, lane.y, noteX[3] + 40 - noteX[0], lane.height), 255, 0, 0);
        ASSERT_FALSE(steps.empty());
        EXPECT_NEAR(steps.front().top, base - (120 - 10) * 32 / 60, 2);
        EXPECT_NEAR(steps.back().top, base - (130 - 10) * 32 / 60, 2);

        // The pitch-bend lane: a line from +4096 down to -4096 over the first beat.
        p.Key("alt+l");
        p.Sync();
        Shell("xdotool key b");
        p.Sync();
        Click(p, line.GetPosition() + wxPoint(line.GetWidth() / 2, line.GetHeight() / 2));
        Stroke(p, {{noteX[0] + 4, base - 96}, {noteX[1], base - 32}});
        EXPECT_TRUE(p.ShotWhenStill("lanes_bend").IsOk());

        // The patch lane: a click on the third beat's bar opens the patch dialog.
        p.Key("alt+l");
        p.Sync();
        Shell("xdotool key a");
        const wxImage patches = p.ShotWhenStill("lanes_patch");
        ASSERT_TRUE(patches.IsOk());
        std::vector<wxRect> beatBars;
        for (const Column& c : Columns(patches, lane, 0, 0, 160))
            if (beatBars.empty() || c.x > beatBars.back().GetRight() + 1)
                beatBars.push_back(wxRect(c.x, c.top, 1, c.bottom - c.top + 1));
            else
                beatBars.back().width = c.x - beatBars.back().x + 1;
        ASSERT_GE(beatBars.size(), 4u);
        Click(p, beatBars[2].GetPosition() + wxPoint(beatBars[2].width / 2, beatBars[2].height / 2));
        const std::string dialog =
            p.WaitFor("xdotool search --onlyvisible --name 'Select Patch' 2>/dev/null | head -1", 20s);
        ASSERT_FALSE(dialog.empty()) << "no patch dialog";
        p.Sync();  // drawn
        WindowImage(std::strtoul(dialog.c_str(), nullptr, 10))
            .SaveFile(std::string(QK_TEST_OUTPUT) + "/lanes_patch_dialog.png", wxBITMAP_TYPE_PNG);
        // The third patch of the first group, then OK.
        Shell("xdotool mousemove --window " + dialog + " 80 133 click 1");
        p.Sync();
        Shell("xdotool mousemove --window " + dialog + " 214 385 click 1");
        p.Sync();
        const wxImage patched = p.ShotWhenStill("lanes_patch_set");
        ASSERT_TRUE(patched.IsOk());
        EXPECT_FALSE(ColourBox(patched, wxRect(beatBars[2].x, beatBars[2].GetBottom(), 60, 20), 0, 128, 0).IsEmpty())
            << "no patch name under the bar";

        // Play until the position display moves, stop, save under a new name.
        const wxImage still = BottomStrip(p.Shot("lanes_before_play"));
        p.Key("F5");
        EXPECT_TRUE(ShotWhen(p, "lanes_playing", [&](const wxImage& shot) {
                        return !SameImage(BottomStrip(shot), still);
                    }).IsOk())
            << "the position display did not move while playing";
        p.Key("F6");
        p.Sync();
        SaveAs(p, out);
        ASSERT_TRUE(fs::exists(out)) << Log();
        ASSERT_TRUE(p.WaitWindow("Scale lanes.qkn", 10s));
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
    }
    {
        // Opened again, the velocity lane shows what was drawn.
        Program p;
        ASSERT_TRUE(p.StartProgram(program.string(), {out.string()}, env_, log_));
        ASSERT_TRUE(p.WaitWindow("Scale lanes.qkn")) << Log();
        ASSERT_EQ(OpenRoll(p, "lanes_reopened").size(), 5u);
        const wxImage reopened = p.ShotWhenStill("lanes_reopened_velocity");
        ASSERT_TRUE(reopened.IsOk());
        const std::vector<Column> stems = Stems(reopened, lane);
        ASSERT_EQ(stems.size(), 5u);
        const int heights[] = {100, 60, 60, 60, 100};
        for (size_t i = 0; i < 5; ++i)
            EXPECT_NEAR(stems[i].bottom + 1 - stems[i].top, heights[i], 1) << "note " << i;
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
    }
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();

    // What the lanes wrote, read back through the model.
    qk::test::FakeEngine engine;
    qk::CQkDocumentData saved(&engine);
    saved.LoadFile(out.string());
    CMidiFile* song = saved.GetSong();
    std::vector<std::pair<int32_t, int>> velocities;
    song->GetNoteList(1)->ForEachVisibleNote(
        [&](const CNoteData* n, const CNoteData*) { velocities.emplace_back(n->GetTick(), n->velocity); });
    std::sort(velocities.begin(), velocities.end());
    EXPECT_EQ(velocities, (std::vector<std::pair<int32_t, int>>{
                              {0, 100}, {120, 60}, {240, 60}, {360, 60}, {480, 100}, {600, 100}, {720, 100}, {840, 100}}));
    // The volume line from 20 at the second note to 120 at the fourth; the
    // undone stroke left nothing.
    std::vector<std::pair<int32_t, int>> volume;
    for (const CEventData& e : *song->GetEventList(1))
        if (e.IsController(7))
            volume.emplace_back(e.GetTick(), e.data2);
    ASSERT_GT(volume.size(), 20u);
    EXPECT_EQ(volume.front(), (std::pair<int32_t, int>{120, 20}));
    EXPECT_EQ(volume.back(), (std::pair<int32_t, int>{360, 120}));
    for (size_t i = 1; i < volume.size(); ++i) {
        EXPECT_GT(volume[i].first, volume[i - 1].first) << "one value per tick, in order";
        EXPECT_GE(volume[i].second, volume[i - 1].second) << "the line rises";
    }
    // The tempo drawn over the third and fourth beats; 120 before.
    std::vector<std::pair<int32_t, int>> tempos;
    for (const CTempoData& t : *song->GetTempoList())
        tempos.emplace_back(t.GetTick(), t.GetTempo());
    ASSERT_GT(tempos.size(), 2u);
    EXPECT_EQ(tempos.front(), (std::pair<int32_t, int>{0, 120}));
    EXPECT_EQ(tempos[1].first, 240);
    for (size_t i = 1; i < tempos.size(); ++i) {
        EXPECT_EQ(tempos[i].second, 130);
        EXPECT_LE(tempos[i].first, 400);
    }
    // The bend line from 4096 down to -4096 at the second note.
    std::vector<std::pair<int32_t, int>> bends;
    for (const CEventData& e : *song->GetEventList(1))
        if (e.Kind() == CEventData::kPitchBend)
            bends.emplace_back(e.GetTick(), DecodePitchBend(e.data1, e.data2));
    ASSERT_GT(bends.size(), 10u);
    EXPECT_EQ(bends.front().second, 4096);
    EXPECT_EQ(bends.back(), (std::pair<int32_t, int>{120, -4096}));
    for (size_t i = 1; i < bends.size(); ++i) {
        EXPECT_GT(bends[i].first, bends[i - 1].first);
        EXPECT_LT(bends[i].second, bends[i - 1].second) << "the line falls a step every column";
    }
    // The patch chosen stands at the third beat, none before it.
    EXPECT_EQ(PatchProgram(song->GetEventList(1)->GetPatchAt(240)), 2);
    EXPECT_EQ(PatchProgram(song->GetEventList(1)->GetPatchAt(239)), static_cast<int>(kNoProgram));
}

}  // namespace
