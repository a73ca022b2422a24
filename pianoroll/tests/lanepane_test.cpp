// The piano roll's lane pane without a display: what each lane paints (the
// scale, the values of the note pane's track, the stroke being drawn), strokes
// drawn with the mouse written at the very ticks the note pane shows under
// them as one step of the document's history, the patch dialog on a beat
// bar, and the pane's height and scrolling.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/events.h"
#include "model/measure.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "notation-engine/measurewindow.h"
#include "pianoroll/core/lanepane.h"
#include "pianoroll/core/pianoroll.h"
#include "pianoroll/tests/lanetestsite.h"
#include "platform/canvas/recordingcanvas.h"
#include "viewframe/core/docdata.h"
#include "viewframe/core/doccommands.h"
#include "viewframe/tests/docfakes.h"

namespace {

using qk::DocChangeHint;
using qk::OpKind;
using qk::Point;
using qk::RecordedOp;
using qk::lanes::LaneKind;
using qk::piano::LanePaneController;
using qk::piano::PianoRollController;
using Tool = qk::EditTool;

constexpr int kBase = 4 * LanePaneController::kUnit;

using Site = qk::piano::test::LaneTestSite;

class LanePane : public ::testing::Test {
protected:
    void SetUp() override {
        doc_.NewDocument();
        song()->GetMeasures()->SetMeasureCount(16);
        if (song()->GetTrackCount() < 3)
            song()->SetTrackCount(3);
        // The song was shaped behind the document's back: it takes stock, as
        // after a load, so that no step takes the new length for its own.
        doc_.NoteTrackLists();
        measures_ = std::make_unique<CMeasureWindow>(song(), 96);
        roll_ = std::make_unique<PianoRollController>(song(), measures_.get(), site_);
        roll_->SetClientSize(900, 600);
        lanes_ = std::make_unique<LanePaneController>(song(), *roll_, site_);
        lanes_->SetClientSize(900, LanePaneController::kScaleHeight);
        tpq_ = song()->GetTicksPerQuarter();
        PaintRoll();
    }
    CMidiFile* song() { return doc_.GetSong(); }
    CEventList& events(int track = 1) { return *song()->GetEventList(track); }
    void PaintRoll() {
        qk::RecordingCanvas roll{qk::DeviceInfo{96, 96, 900, 600, false}};
        roll_->Paint(roll);
    }
    void Paint() {
        canvas_.Clear();
        lanes_->Paint(canvas_);
    }
    int X(int32_t tick) {
        const auto x = roll_->XOfTick(tick);
        EXPECT_TRUE(x.has_value()) << tick;
        return x.value_or(0);
    }
    CNoteData* AddNote(int32_t tick, int key, int velocity) {
        auto note = CNoteData::FromMidiKey(key, 100, static_cast<uint32_t>(tpq_));
        note->SetTick(tick);
        CNoteData* n = song()->GetNoteList(1)->InsertNewNote(std::move(note));
        n->velocity = static_cast<uint8_t>(velocity);
        return n;
    }
    // The value stems painted: (x of the note or event, top y) of each red
    // 2-pixel vertical line from `from` (drawn one pixel right of that x, so
    // that the pen covers the x and the column after it).
    std::vector<Point> Stems(int from) {
        std::vector<Point> out;
        for (const RecordedOp& op : canvas_.Ops())
            if (op.kind == OpKind::Line && op.pen.color == LanePaneController::kValueColour && op.pen.width == 2 &&
                op.points[0].x == op.points[1].x && op.points[0].y == from)
                out.push_back({op.points[0].x - 1, op.points[1].y});
        return out;
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> out;
        for (const RecordedOp* op : canvas_.Texts())
            out.push_back(op->text);
        return out;
    }
    void Stroke(Tool tool, const std::vector<Point>& path) {
        roll_->SetTool(tool);
        ASSERT_TRUE(lanes_->OnLeftDown(path.front()));
        for (size_t i = 1; i < path.size(); ++i)
            lanes_->OnMouseMove(path[i], true);
        lanes_->OnLeftUp(path.back());
    }
    std::vector<std::pair<int32_t, int>> Controllers(int controller) {
        std::vector<std::pair<int32_t, int>> out;
        for (const CEventData& e : events())
            if (e.IsController(controller))
                out.emplace_back(e.GetTick(), e.data2);
        return out;
    }

    qk::test::FakeEngine engine_;
    qk::CQkDocumentData doc_{&engine_, qk::test::TestEnvironment()};
    qk::test::FakeSite docSite_;
    qk::DocumentCommands commands_{doc_, docSite_, nullptr};
    Site site_{commands_};
    std::unique_ptr<CMeasureWindow> measures_;
    std::unique_ptr<PianoRollController> roll_;
    std::unique_ptr<LanePaneController> lanes_;
    qk::RecordingCanvas canvas_{qk::DeviceInfo{96, 96, 900, 200, false}};
    int tpq_ = 120;
};

TEST_F(LanePane, EachLaneLabelsItsScale) {
    struct Row {
        int lane;
        std::vector<std::string> labels;
    };
    const Row rows[] = {{0, {"128", "96", "64", "32", "0"}},
                        {2, {"250", "190", "130", "70", "10"}},
                        {3, {"8192", "4096", "0", "-4096", "-8192"}},
                        {4, {"128", "96", "64", "32", "0"}},
                        {1, {}}};
    for (const Row& r : rows) {
        lanes_->SetLane(r.lane, 0);
        Paint();
        EXPECT_EQ(Texts(), r.labels) << "lane " << r.lane;
    }
}

TEST_F(LanePane, VelocityStemsStandAtTheNotesOfTheNotePane) {
    AddNote(0, 60, 100);
    AddNote(tpq_ * 5, 64, 32);
    PaintRoll();
    lanes_->SetLane(0, 0);
    Paint();
    // Each stem stands at its note's bar and is velocity x unit / 32 high.
    std::vector<Point> expected;
    for (const auto& h : roll_->GetHitAreas())
        expected.push_back({h.rect.left + 1, kBase - h.note->velocity});
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(Stems(kBase), expected);
    EXPECT_EQ(expected[0].x, X(0));
    EXPECT_EQ(expected[1].x, X(tpq_ * 5));
}

TEST_F(LanePane, ControllerLaneShowsItsControllerFromTheValueInForce) {
    events().SetController(7, 0, 100, true);
    events().SetController(7, tpq_ * 2, 64, true);
    events().SetController(10, tpq_, 20, true);
    lanes_->SetLane(5, 2);
    EXPECT_EQ(lanes_->GetController(), 7);
    Paint();
    EXPECT_EQ(Stems(kBase), (std::vector<Point>{{X(0), kBase - 100}, {X(tpq_ * 2), kBase - 64}}));
    // Scrolled past the first measure: the first stem shows the value in force there.
    measures_->SetFirstVisibleMeasure(1);
    Paint();
    EXPECT_EQ(Stems(kBase).front(), (Point{X(tpq_ * 4), kBase - 64}));
}

TEST_F(LanePane, PitchBendStemsFromTheCentreAndTempoAsSteps) {
    events().SetPitchBend(0, 2048, true);
    events().SetPitchBend(tpq_, 4096, true);
    events().SetPitchBend(tpq_ * 2, -4096, true);
    lanes_->SetLane(3, 0);
    Paint();
    const int centre = 2 * LanePaneController::kUnit;
    EXPECT_EQ(Stems(centre), (std::vector<Point>{{X(0), centre - 16}, {X(tpq_), centre - 32}, {X(tpq_ * 2), centre + 32}}));

    song()->GetTempoList()->SetTempo(tpq_ * 4, 190);
    lanes_->SetLane(2, 0);
    Paint();
    std::vector<Point> path;
    for (const RecordedOp& op : canvas_.Ops())
        if (op.kind == OpKind::Line && op.pen.color == LanePaneController::kValueColour && op.pen.width == 2) {
            if (path.empty())
                path.push_back(op.points[0]);
            path.push_back(op.points[1]);
        }
    const int y120 = kBase - (120 - 10) * 32 / 60;
    const int y190 = kBase - (190 - 10) * 32 / 60;
    EXPECT_EQ(path, (std::vector<Point>{{60, y120}, {X(tpq_ * 4), y120}, {X(tpq_ * 4), y190}, {900, y190}}));
}

// A value drawn where the note pane draws a note's start is written at that
// note's tick: the pane's points and the note pane's bars share one helper.
TEST_F(LanePane, AStrokeWritesAtTheTicksTheNotePaneShowsUnderIt) {
    lanes_->SetLane(5, 2);
    const int32_t ticks[] = {0, tpq_, tpq_ * 5, tpq_ * 9};
    std::vector<Point> path;
    for (int32_t t : ticks)
        path.push_back({X(t), 28});
    Stroke(Tool::kWrite, path);
    std::vector<std::pair<int32_t, int>> expected;
    for (const Point& p : path)
        expected.emplace_back(roll_->TickAtX(p.x, false), 100);
    EXPECT_EQ(Controllers(7), expected);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i].first, ticks[i]);
    EXPECT_EQ(site_.committed, (std::vector<bool>{true}));
    EXPECT_FALSE(lanes_->IsDrawing());
    ASSERT_TRUE(commands_.Undo());
    EXPECT_TRUE(Controllers(7).empty());
    ASSERT_TRUE(commands_.Redo());
    EXPECT_EQ(Controllers(7), expected);
}

TEST_F(LanePane, TheStrokeShowsWhileDrawnAndEscapeDropsIt) {
    lanes_->SetLane(4, 0);
    for (Tool tool : {Tool::kWrite, Tool::kDelete}) {
        roll_->SetTool(tool);
        ASSERT_TRUE(lanes_->OnLeftDown({200, 40}));
        lanes_->OnMouseMove({260, 20}, true);
        Paint();
        const auto polygons = canvas_.OpsOf(OpKind::Polygon);
        ASSERT_EQ(polygons.size(), 1u);
        EXPECT_EQ(polygons[0]->points, (std::vector<Point>{{200, kBase}, {200, 40}, {260, 20}, {260, kBase}}));
        EXPECT_EQ(polygons[0]->brush.color,
                  tool == Tool::kDelete ? LanePaneController::kDeleteColour : LanePaneController::kStrokeColour);
        EXPECT_TRUE(lanes_->CancelStroke());
        EXPECT_FALSE(lanes_->OnLeftUp({260, 20}));
    }
    EXPECT_TRUE(site_.committed.empty());
    for (const CEventData& e : events())
        EXPECT_NE(e.Kind(), CEventData::kChannelPressure);
    // The Select tool draws nothing.
    roll_->SetTool(Tool::kSelect);
    EXPECT_FALSE(lanes_->OnLeftDown({200, 40}));
    EXPECT_FALSE(lanes_->IsDrawing());
}

// A rebuilt song (the document's hint) drops the stroke being drawn: its
// release writes nothing. The play position or another edit keep it.
TEST_F(LanePane, ARebuiltSongDropsTheStrokeBeingDrawn) {
    lanes_->SetLane(5, 0);
    roll_->SetTool(Tool::kWrite);
    ASSERT_TRUE(lanes_->OnLeftDown({200, 40}));
    lanes_->OnMouseMove({260, 50}, true);
    EXPECT_FALSE(lanes_->OnUpdate(DocChangeHint::PlayPosition(0, tpq_)));
    EXPECT_TRUE(lanes_->OnUpdate(DocChangeHint::Range(DocChangeHint::Kind::kChords, -1, 0, tpq_)));
    EXPECT_TRUE(lanes_->IsDrawing());
    DocChangeHint rebuilt = DocChangeHint::All();
    rebuilt.rebuildsNotes = true;
    EXPECT_TRUE(lanes_->OnUpdate(rebuilt));
    EXPECT_FALSE(lanes_->IsDrawing());
    lanes_->OnLeftUp({260, 50});
    EXPECT_TRUE(site_.committed.empty());
    EXPECT_EQ(doc_.GetHistory().GetCount(), 0u);
}

TEST_F(LanePane, ALineOfVelocitiesOverTheNotesIsOneStep) {
    AddNote(0, 60, 100);
    AddNote(tpq_, 62, 100);
    AddNote(tpq_ * 2, 64, 100);
    PaintRoll();
    lanes_->SetLane(0, 0);
    const qk::SongSnapshot before = qk::TakeSongSnapshot(*song());
    // From the first note at velocity 128 - 8 down to the third at 128 - 88.
    Stroke(Tool::kLine, {{X(0), 8}, {X(tpq_ * 2), 88}});
    std::vector<int> velocities;
    song()->GetNoteList(1)->ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) { velocities.push_back(n->velocity); });
    const int middle = kBase - (8 + (X(tpq_) - X(0)) * 80 / (X(tpq_ * 2) - X(0)));
    EXPECT_EQ(velocities, (std::vector<int>{120, middle, 40}));
    EXPECT_EQ(site_.committed, (std::vector<bool>{true}));
    // The note pane's bars are those of the notes written, not of the replaced ones.
    std::vector<const CNoteData*> shown;
    song()->GetNoteList(1)->ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) { shown.push_back(n); });
    ASSERT_EQ(roll_->GetHitAreas().size(), shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(roll_->GetHitAreas()[i].note, shown[i]) << i;
        EXPECT_EQ(roll_->GetHitAreas()[i].note->velocity, velocities[i]) << i;
    }
    ASSERT_TRUE(commands_.Undo());
    EXPECT_TRUE(qk::TakeSongSnapshot(*song()) == before);
}

// A note always has a velocity: in the velocity lane the Delete tool's
// stroke (drawn in its own colour) sets the velocities it covers as the
// Write tool's does, one step that undo takes back.
TEST_F(LanePane, EveryDrawingToolSetsTheVelocitiesItsStrokeCovers) {
    AddNote(0, 60, 100);
    AddNote(tpq_, 62, 100);
    AddNote(tpq_ * 2, 64, 100);
    lanes_->SetLane(0, 0);
    for (Tool tool : {Tool::kWrite, Tool::kDelete}) {
        SCOPED_TRACE(static_cast<int>(tool));
        PaintRoll();
        const qk::SongSnapshot before = qk::TakeSongSnapshot(*song());
        site_.committed.clear();
        // Across the first two notes at velocity 128 - 32.
        roll_->SetTool(tool);
        ASSERT_TRUE(lanes_->OnLeftDown({X(0) - 4, 32}));
        lanes_->OnMouseMove({X(tpq_) + 4, 32}, true);
        Paint();
        const auto polygons = canvas_.OpsOf(OpKind::Polygon);
        ASSERT_EQ(polygons.size(), 1u);
        EXPECT_EQ(polygons[0]->brush.color,
                  tool == Tool::kDelete ? LanePaneController::kDeleteColour : LanePaneController::kStrokeColour);
        EXPECT_TRUE(lanes_->OnLeftUp({X(tpq_) + 4, 32}));
        std::vector<int> velocities;
        song()->GetNoteList(1)->ForEachVisibleNote(
            [&](const CNoteData* n, const CNoteData*) { velocities.push_back(n->velocity); });
        EXPECT_EQ(velocities, (std::vector<int>{96, 96, 100}));
        EXPECT_EQ(site_.committed, (std::vector<bool>{true}));
        ASSERT_TRUE(commands_.Undo());
        EXPECT_TRUE(qk::TakeSongSnapshot(*song()) == before);
    }
}

TEST_F(LanePane, ABeatBarAsksForThePatchAndSetsItAtTheBeat) {
    lanes_->SetLane(1, 0);
    events().SetPatchAt(0, 5, 0, 0);
    Paint();
    // A bar per visible beat, the first of a measure taller; the name where the patch changes.
    const qk::Rect first = lanes_->BeatBarRect(0, 0);
    const qk::Rect second = lanes_->BeatBarRect(0, 1);
    EXPECT_EQ(first.Height(), LanePaneController::kUnit);
    EXPECT_EQ(second.Height(), LanePaneController::kUnit * 2 / 3);
    EXPECT_EQ(first.left, X(0) - 1);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"P5"}));

    const Point onSecondBar{second.left + 2, second.bottom - 2};
    EXPECT_EQ(lanes_->HitTestBeatBar(onSecondBar), tpq_);
    EXPECT_EQ(lanes_->HitTestBeatBar({second.left + 2, second.top - 3}), -1);
    lanes_->OnMouseMove(onSecondBar, false);
    EXPECT_TRUE(lanes_->IsOverBar());

    site_.choose = false;
    EXPECT_FALSE(lanes_->OnLeftDown(onSecondBar));
    EXPECT_TRUE(site_.committed.empty());
    site_.choose = true;
    site_.chosen[0] = 40;
    site_.chosen[1] = 2;
    site_.chosen[2] = 1;
    EXPECT_TRUE(lanes_->OnLeftDown(onSecondBar));
    ASSERT_EQ(site_.asked.size(), 2u);
    EXPECT_EQ(site_.asked[1], (std::vector<int>{1, 5, 0, 0})) << "the dialog gets the patch in force";
    EXPECT_EQ(events().GetPatchAt(tpq_), MakePatch(40, 2, 1));
    EXPECT_EQ(events().GetPatchAt(tpq_ - 1), MakePatch(5, 0, 0));
    EXPECT_EQ(site_.committed, (std::vector<bool>{true}));
    Paint();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"P5", "P" + std::to_string(MakePatch(40, 2, 1))}));
    ASSERT_TRUE(commands_.Undo());
    EXPECT_EQ(events().GetPatchAt(tpq_), MakePatch(5, 0, 0));
}

TEST_F(LanePane, APaneTallerThanTheScaleAsksForItsHeightALowerOneScrolls) {
    lanes_->SetClientSize(900, 300);
    EXPECT_EQ(lanes_->WantedHeight(), LanePaneController::kScaleHeight);
    lanes_->SetClientSize(900, 100);
    EXPECT_EQ(lanes_->WantedHeight(), 0);
    EXPECT_EQ(lanes_->GetVerticalRange(), LanePaneController::kScaleHeight - 100);
    lanes_->SetVerticalPosition(500);
    EXPECT_EQ(lanes_->GetVerticalPosition(), LanePaneController::kScaleHeight - 100);
    // Scrolled, the values move with the lane.
    lanes_->SetLane(4, 0);
    Stroke(Tool::kWrite, {{X(0), 100 - lanes_->GetVerticalPosition()}});
    EXPECT_EQ(events().GetChannelPressureAt(0), 28);
    lanes_->SetClientSize(900, LanePaneController::kScaleHeight);
    EXPECT_EQ(lanes_->GetVerticalPosition(), 0);
}

}  // namespace

namespace {

// A track written to joins the song's tracks (so that it is saved and
// played); a stroke that writes nothing leaves the song as it was.
TEST_F(LanePane, AWrittenTrackCountsAmongTheSongsTracks) {
    song()->SetTrackCount(1);
    lanes_->SetLane(4, 0);
    Stroke(Tool::kWrite, {{1000, 28}, {1100, 28}});  // right of every measure
    EXPECT_EQ(song()->GetTrackCount(), 1);
    EXPECT_TRUE(site_.committed.empty());
    Stroke(Tool::kWrite, {{X(0), 28}});
    EXPECT_EQ(song()->GetTrackCount(), 2);
    EXPECT_EQ(events().GetChannelPressureAt(0), 100);
    EXPECT_EQ(site_.committed, (std::vector<bool>{true}));
}

}  // namespace
