// What the lane pane writes is what the engine plays: a velocity line and a
// volume curve drawn with the mouse, then the song played by the engine into
// a capture device on a virtual clock; the notes sound with the velocities
// drawn and the volume messages come at the ticks and with the values written.
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/tests/seqtestutil.h"
#include "model/events.h"
#include "model/measure.h"
#include "notation-engine/measurewindow.h"
#include "pianoroll/core/lanepane.h"
#include "pianoroll/core/pianoroll.h"
#include "pianoroll/tests/lanetestsite.h"
#include "platform/canvas/recordingcanvas.h"
#include "viewframe/core/docdata.h"
#include "viewframe/core/doccommands.h"
#include "viewframe/tests/docfakes.h"

namespace {

using qk::Point;
using qk::piano::LanePaneController;
using qk::piano::PianoRollController;
using Tool = qk::EditTool;

using Site = qk::piano::test::LaneTestSite;

class LanePlayback : public seqtest::EngineFixture {
protected:
    void SetUp() override { UsePorts(1); }
};

TEST_F(LanePlayback, TheEnginePlaysTheVelocitiesAndTheVolumeTheLanesWrote) {
    qk::test::FakeEngine fakeEngine;
    qk::CQkDocumentData doc(&fakeEngine, qk::test::TestEnvironment());
    doc.NewDocument();
    qk::test::FakeSite docSite;
    qk::DocumentCommands commands(doc, docSite, nullptr);
    Site site(commands);
    CMidiFile& song = *doc.GetSong();
    ASSERT_EQ(song.GetTicksPerQuarter(), kTicksPerQuarter);
    song.GetMeasures()->SetMeasureCount(2);
    for (int i = 0; i < 4; ++i)
        seqtest::AddNote(song, 1, i * 120, 60 + 2 * i, 100, 100);

    CMeasureWindow measures(&song, 96);
    PianoRollController roll(&song, &measures, site);
    roll.SetClientSize(900, 600);
    roll.SetFirstRow(128 - 70);
    LanePaneController lanes(&song, roll, site);
    lanes.SetClientSize(900, LanePaneController::kScaleHeight);
    qk::RecordingCanvas canvas;
    roll.Paint(canvas);
    ASSERT_EQ(roll.GetHitAreas().size(), 4u);
    const int base = lanes.BaseY();
    const auto x = [&](int32_t tick) { return *roll.XOfTick(tick); };

    // A line of velocities from 120 at the first note to 30 at the last.
    roll.SetTool(Tool::kLine);
    lanes.SetLane(0, 0);
    ASSERT_TRUE(lanes.OnLeftDown({x(0), base - 120}));
    lanes.OnMouseMove({x(360), base - 30}, true);
    lanes.OnLeftUp({x(360), base - 30});
    std::map<int, int> drawn;  // sounding key -> velocity
    song.GetNoteList(1)->ForEachVisibleNote(
        [&](const CNoteData* n, const CNoteData*) { drawn[song.NoteToMidiKey(*n)] = n->velocity; });
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[60], 120);
    EXPECT_EQ(drawn[66], 30);

    // A volume curve drawn freehand over the second half of the measure.
    roll.Paint(canvas);
    roll.SetTool(Tool::kWrite);
    lanes.SetLane(5, 2);
    ASSERT_TRUE(lanes.OnLeftDown({x(240), base - 90}));
    lanes.OnMouseMove({x(300), base - 60}, true);
    lanes.OnMouseMove({x(420), base - 20}, true);
    lanes.OnLeftUp({x(420), base - 20});
    std::vector<std::pair<int64_t, int>> written;
    for (const CEventData& e : *song.GetEventList(1))
        if (e.IsController(7))
            written.emplace_back(e.GetTick(), e.data2);
    ASSERT_EQ(written, (std::vector<std::pair<int64_t, int>>{{240, 90}, {300, 60}, {420, 20}}));

    EXPECT_EQ(site.committed, (std::vector<bool>{true, true})) << "each stroke one step of the history";

    CPlayData* play = engine.CreatePlayData(&song);
    ASSERT_TRUE(engine.Play(play, true, 1));
    RunToEnd();
    engine.Play(play, false, 1);
    engine.ReleasePlayData(play);
    std::map<int, int> played;
    std::vector<std::pair<int64_t, int>> volume;
    for (const auto& e : Device(0).Events()) {
        const auto& b = e.bytes;
        if (b.size() == 3 && (b[0] & 0xF0) == 0x90 && b[2] > 0)
            played[b[1]] = b[2];
        if (b.size() == 3 && (b[0] & 0xF0) == 0xB0 && b[1] == 7 && e.tick >= kOffset)
            volume.emplace_back(e.tick - kOffset, b[2]);
    }
    EXPECT_EQ(played, drawn);
    EXPECT_EQ(volume, written);
}

}  // namespace
