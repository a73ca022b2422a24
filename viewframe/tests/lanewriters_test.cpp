// Strokes over the value lanes: a table of strokes (both directions, starting
// or ending outside the measures, over existing values, across a gap where
// two x share a tick, every lane kind and tool) against exactly the values in
// the song afterwards; each stroke is one step of the document's history that
// undo takes back to the very bytes before it and redo brings again; the
// velocity lane replaces the notes it changes in one undoable step.
#include "viewframe/core/lanewriters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/chords.h"
#include "model/events.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "viewframe/core/doccommands.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"

namespace {

using qk::Point;
using qk::lanes::LaneKind;
using qk::lanes::LaneScaleOf;
using qk::lanes::LaneStroke;
using qk::lanes::LaneValue;
using qk::EditTool;

// Left edge of the measures in pixels; FakeTickAt maps it to tick 0 and Draw hands it to each
// stroke's Begin.
constexpr int kLeft = 60;
// Pixels per scale unit; the lanes read here are four units tall, so y 0 to 128 covers a lane.
constexpr int kUnit = 32;
// The controller the controller lane writes and ValuesOf reads; the fixture's controller 10 must
// stay untouched.
constexpr int kController = 7;

// The measures under the lane: 10 ticks a pixel from the left edge; x 300 to
// 304 lie in the gap before a measure and all give its first tick 2400; no
// measure left of the edge or from x 460 on.
int32_t FakeTickAt(int x) {
    // -1 marks an x with no measure; the table's strokes that run there (x 40, x 470) write
    // nothing at those x.
    if (x < kLeft || x >= 460)
        return -1;
    // Worked: x 100 gives (100 - 60) * 10 = 400, x 120 gives 600.
    if (x < 300)
        return (x - kLeft) * 10;
    if (x < 305)
        return 2400;
    // Worked: x 305 gives 2410, x 440 gives 2400 + 136 * 10 = 3760, and the last x with a measure,
    // 459, gives 3950.
    return 2400 + (x - 304) * 10;
}

// Draws a stroke: pressed at the first point, moved through the others,
// released at the last.
LaneStroke Draw(EditTool tool, const std::vector<Point>& path) {
    LaneStroke stroke;
    // Begin takes the tool, the press point and the measures' left edge.
    stroke.Begin(tool, path.front(), kLeft);
    for (size_t i = 1; i < path.size(); ++i)
        stroke.Move(path[i]);
    // The last point reaches both Move and Finish, as a release after the final move does.
    stroke.Finish(path.back());
    return stroke;
}

// The values of a lane kind in the song, in list order.
std::vector<LaneValue> ValuesOf(CMidiFile& song, LaneKind kind, int curveType = 14) {
    std::vector<LaneValue> v;
    if (kind == LaneKind::kTempo) {
        for (const CTempoData& t : *song.GetTempoList())
            v.push_back({t.GetTick(), t.GetTempo()});
        return v;
    }
    if (kind == LaneKind::kPartCurve) {
        const CChordPtrArray& chords = *song.GetChordArray();
        for (int i = 0; i < chords.GetCount(); ++i)
            if (chords.GetAt(i)->type == curveType)
                v.push_back({chords.GetAt(i)->GetTick(), chords.GetAt(i)->value});
        return v;
    }
    // Every kind other than tempo and part curve is read from track 1's event list.
    for (const CEventData& e : *song.GetEventList(1)) {
        if (kind == LaneKind::kPitchBend && e.Kind() == CEventData::kPitchBend)
            v.push_back({e.GetTick(), DecodePitchBend(e.data1, e.data2)});
        else if (kind == LaneKind::kPressure && e.Kind() == CEventData::kChannelPressure)
            v.push_back({e.GetTick(), e.data1});
        else if (kind == LaneKind::kController && e.IsController(kController))
            v.push_back({e.GetTick(), e.data2});
    }
    return v;
}

std::string Show(const std::vector<LaneValue>& values) {
    std::string s;
    for (const LaneValue& v : values)
        s.append("(").append(std::to_string(v.tick)).append(",").append(std::to_string(v.value)).append(")");
    return s;
}

// Values already in the song before a stroke, for the lane's kind.
void Seed(CMidiFile& song, LaneKind kind, const std::vector<LaneValue>& values) {
    CEventList& events = *song.GetEventList(1);
    for (const LaneValue& v : values) {
        switch (kind) {
        case LaneKind::kTempo: song.GetTempoList()->SetTempo(v.tick, v.value); break;
        case LaneKind::kPitchBend: events.SetPitchBend(v.tick, v.value, true); break;
        case LaneKind::kPressure: events.SetChannelPressure(v.tick, v.value, true); break;
        case LaneKind::kController: events.SetController(kController, v.tick, v.value, true); break;
        case LaneKind::kPartCurve:
            // Part-curve seeds are chords of type 14, the type ValuesOf and the stroke target use;
            // the value is narrowed to uint8_t, which every seed in the table fits.
            song.GetChordArray()->InsertByTick(
                std::make_unique<CChordData>(v.tick, 14, static_cast<uint8_t>(v.value)));
            break;
        default: break;
        }
    }
}

// Each test starts from a new document on the fake engine and site, with commands holding the undo
// history.
class LaneWriters : public ::testing::Test {
protected:
    LaneWriters() : doc(&engine, qk::test::TestEnvironment()), commands(doc, site, nullptr) {
        doc.NewDocument();
        song = doc.GetSong();
        // Track index 1 is used throughout, so at least two tracks are ensured.
        if (song->GetTrackCount() < 2)
            song->SetTrackCount(2);
        // Values the strokes must leave alone: another controller, another
        // kind, another part curve.
        song->GetEventList(1)->SetController(10, 500, 33, true);
        song->GetEventList(1)->SetChannelPressure(450, 44, true);
        song->GetChordArray()->InsertByTick(std::make_unique<CChordData>(500, 15, 55));
    }

    qk::test::FakeEngine engine;
    qk::test::FakeSite site;
    qk::CQkDocumentData doc;
    qk::DocumentCommands commands;
    CMidiFile* song = nullptr;
};

// One table row: the stroke as the points Draw walks, the values seeded before it, and the full
// list ValuesOf must read after it, including seeds and fixture values of the same kind that the
// stroke does not cover.
struct StrokeCase {
    const char* what;
    LaneKind kind;
    EditTool tool;
    std::vector<Point> path;
    std::vector<LaneValue> before;  // seeded (tempo: besides the new song's 120 at 0)
    std::vector<LaneValue> after;   // the lane's values afterwards, in list order
};

// Values on both sides of the strokes at x 100 to 120 (ticks 400 to 600): 500 and sometimes 700
// fall inside a stroke, while 0, 300 and 3900 stay outside most.
const std::vector<LaneValue> kExisting = {{0, 1}, {300, 5}, {500, 6}, {700, 7}, {3900, 3}};

// In the controller rows the value is 128 - y clamped to 0..127, so y 28 gives 100, y 48 gives 80
// and y 8 gives 120. Write puts one value at each drawn point's tick. Line writes at its first
// column and then only at columns where its integer y changes. Delete removes every value from the
// first to the last tick it covers, both ends included, and writes none.
TEST_F(LaneWriters, EachStrokeWritesExactlyItsValuesAsOneUndoableStep) {
    using K = LaneKind;
    using T = EditTool;
    // In the back-stroke the last point is x 110, so the point drawn at 120 goes and tick 600 gets
    // nothing. The stroke from x 40 writes once at the edge, tick 0, with the y 28 its segment
    // from (50, 8) to (70, 48) has at x 60. x 300 and 302 both give tick 2400 and the rightmost
    // wins with 80. Freehand y 0 or -9 is lifted to 1, hence 248 and 8064. Part-curve rows end
    // with 127 at tick 0 unless the stroke writes tick 0.
    const std::vector<StrokeCase> cases = {
        {"left to right over existing values", K::kController, T::kWrite, {{100, 28}, {110, 38}, {120, 48}},
         kExisting, {{0, 1}, {300, 5}, {400, 100}, {500, 90}, {600, 80}, {700, 7}, {3900, 3}}},
        {"right to left", K::kController, T::kWrite, {{120, 48}, {110, 38}, {100, 28}},
         kExisting, {{0, 1}, {300, 5}, {400, 100}, {500, 90}, {600, 80}, {700, 7}, {3900, 3}}},
        {"back over drawn points replaces them", K::kController, T::kWrite, {{100, 28}, {120, 48}, {110, 8}},
         kExisting, {{0, 1}, {300, 5}, {400, 100}, {500, 120}, {700, 7}, {3900, 3}}},
        {"starting left of the measures: on the edge, once", K::kController, T::kWrite,
         {{40, 28}, {50, 8}, {70, 48}}, kExisting, {{0, 100}, {100, 80}, {300, 5}, {500, 6}, {700, 7}, {3900, 3}}},
        {"ending right of the measures", K::kController, T::kWrite, {{440, 28}, {470, 38}, {500, 48}},
         kExisting, {{0, 1}, {300, 5}, {500, 6}, {700, 7}, {3760, 100}, {3900, 3}}},
        {"wholly right of the measures writes nothing", K::kController, T::kWrite, {{470, 28}, {500, 38}},
         kExisting, kExisting},
        {"two x on one tick: the rightmost stands", K::kController, T::kWrite,
         {{298, 28}, {300, 38}, {302, 48}, {305, 58}}, {}, {{2380, 100}, {2400, 80}, {2410, 70}}},
        {"values clamped to 0..127", K::kController, T::kWrite, {{100, 200}, {110, -40}}, {},
         {{400, 0}, {500, 127}}},
        {"delete removes the span and writes nothing", K::kController, T::kDelete, {{150, 28}, {100, 90}},
         kExisting, {{0, 1}, {300, 5}, {3900, 3}}},
        {"line walks the columns", K::kController, T::kLine, {{100, 28}, {104, 32}}, {},
         {{400, 100}, {410, 99}, {420, 98}, {430, 97}, {440, 96}}},
        {"line sets a value where its y changes", K::kController, T::kLine, {{100, 28}, {110, 29}}, kExisting,
         {{0, 1}, {300, 5}, {400, 100}, {500, 99}, {700, 7}, {3900, 3}}},
        {"line drawn right to left", K::kController, T::kLine, {{110, 29}, {100, 28}}, kExisting,
         {{0, 1}, {300, 5}, {400, 100}, {500, 99}, {700, 7}, {3900, 3}}},
        {"vertical line sets one value", K::kController, T::kLine, {{100, 0}, {100, 64}}, kExisting,
         {{0, 1}, {300, 5}, {400, 127}, {500, 6}, {700, 7}, {3900, 3}}},
        {"line from left of the measures starts on the edge", K::kController, T::kLine, {{40, 28}, {80, 48}}, {},
         {{0, 90}, {20, 89}, {40, 88}, {60, 87}, {80, 86}, {100, 85}, {120, 84}, {140, 83}, {160, 82}, {180, 81},
          {200, 80}}},
        {"line the mouse moved about: only its ends count", K::kController, T::kLine,
         {{100, 28}, {300, 100}, {20, 5}, {102, 28}}, {}, {{400, 100}}},
        {"pressure", K::kPressure, T::kWrite, {{100, 28}, {110, 128}, {120, 500}}, {{400, 9}, {600, 9}},
         {{400, 100}, {500, 0}, {600, 0}}},
        {"tempo", K::kTempo, T::kWrite, {{100, 0}, {110, 128}, {120, 200}}, {{500, 90}, {800, 70}},
         {{0, 120}, {400, 248}, {500, 10}, {600, 10}, {800, 70}}},
        {"tempo line end at the top", K::kTempo, T::kLine, {{100, 0}, {100, 90}}, {}, {{0, 120}, {400, 250}}},
        {"tempo delete", K::kTempo, T::kDelete, {{100, 50}, {200, 50}}, {{400, 90}, {1400, 100}, {1500, 70}},
         {{0, 120}, {1500, 70}}},
        {"pitch bend", K::kPitchBend, T::kWrite, {{100, 64}, {110, 32}, {120, -9}, {130, 96}, {140, 400}},
         {{450, 100}}, {{400, 0}, {500, 4096}, {600, 8064}, {700, -4096}, {800, -8191}}},
        {"pitch bend vertical line", K::kPitchBend, T::kLine, {{100, 0}, {100, 200}}, {}, {{400, 8191}}},
        {"part curve", K::kPartCurve, T::kWrite, {{100, 128}, {110, 0}, {120, 300}}, {{500, 3}, {900, 4}},
         {{0, 127}, {400, 64}, {500, 127}, {600, 0}, {900, 4}}},
        {"part curve line right to left from right of the measures", K::kPartCurve, T::kLine,
         {{470, 256}, {450, 0}}, {{3000, 8}, {3900, 9}},
         {{0, 127}, {3000, 8}, {3860, 127}, {3870, 122}, {3880, 115}, {3890, 109}, {3900, 102}, {3910, 96},
          {3920, 90}, {3930, 83}, {3940, 77}, {3950, 70}}},
        {"part curve delete from tick 0 keeps the seed there", K::kPartCurve, T::kDelete, {{40, 100}, {120, 100}},
         {{0, 20}, {500, 3}, {900, 4}}, {{0, 127}, {900, 4}}},
        {"part curve written at tick 0", K::kPartCurve, T::kWrite, {{60, 128}, {70, 128}}, {{500, 3}},
         {{0, 64}, {100, 64}, {500, 3}}},
    };
    // Each row gets a new document with the fixture's three unrelated values again, so no row sees
    // what an earlier row wrote.
    for (const StrokeCase& c : cases) {
        SCOPED_TRACE(c.what);
        doc.NewDocument();
        song = doc.GetSong();
        song->SetTrackCount(2);
        song->GetEventList(1)->SetController(10, 500, 33, true);
        song->GetEventList(1)->SetChannelPressure(450, 44, true);
        song->GetChordArray()->InsertByTick(std::make_unique<CChordData>(500, 15, 55));
        Seed(*song, c.kind, c.before);
        // The whole song before the stroke; undo must give back exactly this, not just the same
        // lane values.
        const qk::SongSnapshot start = qk::TakeSongSnapshot(*song);
        const std::vector<LaneValue> seeded = ValuesOf(*song, c.kind);

        const LaneStroke stroke = Draw(c.tool, c.path);
        // Track 1, controller kController and part-curve type 14, matching what Seed and ValuesOf
        // use.
        const qk::lanes::LaneTarget target{c.kind, 1, kController, 14};
        // The plan maps the stroke's x through FakeTickAt and its y through the lane's scale with
        // no scroll; WriteLaneStroke changes the song at once and hands back the undo step
        // separately.
        const qk::lanes::StrokePlan plan = stroke.Plan(LaneScaleOf(c.kind, kUnit, 0), FakeTickAt);
        qk::lanes::LaneEdit edit = qk::lanes::WriteLaneStroke(*song, target, plan);
        EXPECT_EQ(Show(ValuesOf(*song, c.kind)), Show(c.after));
        // The others stay.
        EXPECT_EQ(song->GetEventList(1)->GetControllerAt(10, 600), 33);
        EXPECT_EQ(song->GetChordArray()->FindLastBefore(600, 15)->value, 55);

        // Compared with the lane as seeded rather than the row's before list, since the tempo list
        // also holds the new song's tempo and the pressure list the fixture's.
        const bool changed = ValuesOf(*song, c.kind) != seeded;
        // An empty edit is expected exactly when the lane is unchanged, as with the row lying
        // wholly right of the measures.
        ASSERT_EQ(static_cast<bool>(edit), changed) << "a step exactly when the song changed";
        if (!edit)
            continue;
        // The song as written, taken before committing, so redo can be checked against the whole
        // of it.
        const qk::SongSnapshot written = qk::TakeSongSnapshot(*song);
        // Commits the edit and change hint the writer returned; the song already holds the stroke
        // at this point.
        ASSERT_TRUE(commands.CommitEdit(std::move(edit.edit), edit.hint, nullptr));
        ASSERT_TRUE(commands.Undo());
        EXPECT_TRUE(qk::TakeSongSnapshot(*song) == start) << "undo restores the values exactly";
        EXPECT_EQ(Show(ValuesOf(*song, c.kind)), Show(seeded));
        ASSERT_TRUE(commands.Redo());
        EXPECT_TRUE(qk::TakeSongSnapshot(*song) == written);
        // A second Redo failing, and after one more Undo a second Undo failing, show the stroke is
        // exactly one step on an otherwise empty history.
        EXPECT_FALSE(commands.Redo()) << "one step";
        ASSERT_TRUE(commands.Undo());
        EXPECT_FALSE(commands.Undo()) << "one step";
    }
}

// With kUnit 32, pressure is 128 - y clamped at the bottom; tempo runs 250 at y 0 to 10 at y 128,
// 60 per unit, so y 1 gives 250 - 1.875, truncated to 248; pitch bend is 8192 - 128 * y clamped to
// plus or minus 8191; the part curve spans 256 pixels, so y 128 gives 64.
TEST(LaneScales, ValuesAtTheEdgesOfEachLane) {
    struct Row {
        LaneKind kind;
        int y;
        int value;
    };
    const Row rows[] = {
        {LaneKind::kPressure, 1, 127},    {LaneKind::kPressure, 128, 0},  {LaneKind::kPressure, 140, 0},
        {LaneKind::kVelocity, 64, 64},    {LaneKind::kTempo, 0, 250},     {LaneKind::kTempo, 1, 248},
        {LaneKind::kTempo, 128, 10},      {LaneKind::kTempo, 300, 10},    {LaneKind::kPitchBend, 64, 0},
        {LaneKind::kPitchBend, 32, 4096}, {LaneKind::kPitchBend, 0, 8191}, {LaneKind::kPitchBend, 128, -8191},
        {LaneKind::kPartCurve, 1, 127},   {LaneKind::kPartCurve, 256, 0}, {LaneKind::kPartCurve, 128, 64},
    };
    for (const Row& r : rows)
        EXPECT_EQ(LaneScaleOf(r.kind, kUnit, 0).ValueAtY(r.y), r.value)
            << "lane " << static_cast<int>(r.kind) << " y " << r.y;
    // Scrolled down by 10 pixels, every y moves with the lane.
    EXPECT_EQ(LaneScaleOf(LaneKind::kPressure, kUnit, 10).ValueAtY(118), 0);
    // Likewise 54 + 10 = 64, the pitch-bend zero line.
    EXPECT_EQ(LaneScaleOf(LaneKind::kPitchBend, kUnit, 10).ValueAtY(54), 0);
    // Drawing puts a value where reading finds it again.
    for (LaneKind kind : {LaneKind::kVelocity, LaneKind::kTempo, LaneKind::kPitchBend, LaneKind::kPartCurve}) {
        const qk::lanes::LaneScale s = LaneScaleOf(kind, kUnit, 0);
        // The tolerance is one pixel's worth of value plus one for truncation, e.g. 60 / 32 + 1 =
        // 2 for tempo.
        for (int v : {s.minValue, (s.minValue + s.maxValue) / 2, s.maxValue})
            EXPECT_NEAR(s.ValueAtY(s.YOfValue(v)), v, s.valuePerUnit / kUnit + 1) << static_cast<int>(kind);
    }
    // The scale's labels at the five lines of the piano roll's lanes.
    const qk::lanes::LaneScale tempo = LaneScaleOf(LaneKind::kTempo, kUnit, 0);
    const qk::lanes::LaneScale bend = LaneScaleOf(LaneKind::kPitchBend, kUnit, 0);
    // RawValueAtY is unclamped: pitch bend reads 8192 at y 0 here though ValueAtY gives 8191, and
    // tempo steps 250, 190, 130, 70, 10.
    for (int i = 0; i <= 4; ++i) {
        EXPECT_EQ(tempo.RawValueAtY(kUnit * i), 250 - 60 * i);
        EXPECT_EQ(bend.RawValueAtY(kUnit * i), 8192 - 4096 * i);
    }
}

TEST(LaneControllers, TheTableByIndex) {
    // Index 2 gives controller 7, kController; indexes outside the table, 14 and -1, give
    // controller 1, and LaneControllerIndex gives -1 for a controller not in the table.
    EXPECT_EQ(qk::lanes::LaneController(2), 7);
    EXPECT_EQ(qk::lanes::LaneController(4), 11);
    EXPECT_EQ(qk::lanes::LaneController(13), 94);
    EXPECT_EQ(qk::lanes::LaneController(14), 1);
    EXPECT_EQ(qk::lanes::LaneController(-1), 1);
    EXPECT_EQ(qk::lanes::LaneControllerIndex(91), 11);
    EXPECT_EQ(qk::lanes::LaneControllerIndex(2), -1);
}

TEST(LaneStrokes, FreehandOutlineAndTheStrokesY) {
    LaneStroke stroke = Draw(EditTool::kWrite, {{100, 10}, {120, 30}, {110, 0}});
    // Going back replaced the point at 120; y below 1 became 1.
    EXPECT_EQ(stroke.Outline(128), (std::vector<Point>{{100, 128}, {100, 10}, {110, 1}, {110, 128}}));
    EXPECT_EQ(stroke.YAt(105), 6);  // 10 - 4.5, toward zero
    EXPECT_EQ(stroke.YAt(110), 1);
    EXPECT_EQ(stroke.YAt(111), std::nullopt);
    EXPECT_EQ(stroke.YAt(99), std::nullopt);
    // Only the Line's press and release points count, so (150, 100) is ignored and YAt(150) is 50,
    // midway between (200, 0) and (100, 100).
    LaneStroke line = Draw(EditTool::kLine, {{200, 0}, {150, 100}, {100, 100}});
    EXPECT_TRUE(line.Outline(128).empty());
    EXPECT_EQ(line.YAt(150), 50);
    EXPECT_EQ(line.YAt(201), std::nullopt);
    // After Clear the stroke has no points, so YAt finds nothing and its plan is empty.
    line.Clear();
    EXPECT_EQ(line.YAt(150), std::nullopt);
    EXPECT_TRUE(line.Plan(LaneScaleOf(LaneKind::kController, kUnit, 0), FakeTickAt).IsEmpty());
}

// The velocity lane: notes under the stroke get its values; the notes are
// replaced in one step, which undo takes back.
TEST_F(LaneWriters, VelocityStrokeIsOneUndoableStepOverTheNotesItCovers) {
    // Four notes at ticks 0, 480, 960 and 1440, keys 60 to 63, each 120 long with velocity 100;
    // each LaneNote's second field is its lane x: 100, 120, 140, 160.
    CNoteList& list = *song->GetNoteList(1);
    std::vector<qk::lanes::LaneNote> notes;
    for (int i = 0; i < 4; ++i) {
        auto n = CNoteData::FromMidiKey(60 + i, 100, 120);
        n->SetTick(i * 480);
        CNoteData* note = list.InsertNewNote(std::move(n));
        ASSERT_NE(note, nullptr);
        note->velocity = 100;
        notes.push_back({note, 100 + i * 20});
    }
    // Done before the snapshot that undo must return to.
    list.CommitPending();
    const qk::SongSnapshot start = qk::TakeSongSnapshot(*song);
    // Right to left from x 145 to 115: covers the notes at x 120 and 140.
    const LaneStroke stroke = Draw(EditTool::kWrite, {{145, 48}, {140, 48}, {120, 68}, {115, 68}});
    // Velocity is 128 - y: y 68 at x 120 gives 60 and y 48 at x 140 gives 80; the span runs from
    // the first changed note's tick, 480, to the end of the last one, 960 + 120 = 1080.
    const auto span = qk::lanes::WriteVelocityStroke(list, notes, stroke, LaneScaleOf(LaneKind::kVelocity, kUnit, 0));
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(span->first, 480);
    EXPECT_EQ(span->last, 1080);
    std::vector<std::pair<int32_t, int>> seen;
    list.ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) { seen.emplace_back(n->GetTick(), n->velocity); });
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int>>{{0, 100}, {480, 60}, {960, 80}, {1440, 100}}));
    // The test commits the span as a track step with a notes hint over the same ticks; undo
    // returns the whole song to start, and redo brings the new velocities back.
    ASSERT_TRUE(commands.CommitEdit(qk::MakeTrackStepEdit(1, span->first, span->last),
                                    qk::DocChangeHint::Range(qk::DocChangeHint::Kind::kNotes, 1, 480, 1080), nullptr));
    ASSERT_TRUE(commands.Undo());
    EXPECT_TRUE(qk::TakeSongSnapshot(*song) == start);
    ASSERT_TRUE(commands.Redo());
    seen.clear();
    list.ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) { seen.emplace_back(n->GetTick(), n->velocity); });
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int>>{{0, 100}, {480, 60}, {960, 80}, {1440, 100}}));

    // A stroke that changes nothing commits nothing.
    const size_t steps = list.GetUndoList()->GetCount();
    std::vector<qk::lanes::LaneNote> now;
    // x = 100 + tick / 24 puts the notes at x 100, 120, 140 and 160 again.
    list.ForEachVisibleNote([&](CNoteData* n, CNoteData*) { now.push_back({n, 100 + n->GetTick() / 24}); });
    // This covers only x 100, the note at tick 0, whose velocity is already the 100 that y 28
    // gives, so nothing is returned.
    EXPECT_FALSE(qk::lanes::WriteVelocityStroke(list, now, Draw(EditTool::kWrite, {{95, 28}, {105, 28}}),
                                                LaneScaleOf(LaneKind::kVelocity, kUnit, 0)));
    EXPECT_EQ(list.GetUndoList()->GetCount(), steps);
    // The Delete tool's stroke sets the velocities it covers as the Write
    // tool's does (a note always has one): the first two notes go to 127.
    const auto deleted = qk::lanes::WriteVelocityStroke(list, now, Draw(EditTool::kDelete, {{95, 0}, {125, 0}}),
                                                        LaneScaleOf(LaneKind::kVelocity, kUnit, 0));
    // y 0 clamps to 127; x 95 to 125 covers the notes at x 100 and 120, so the span starts at tick
    // 0.
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->first, 0);
    EXPECT_EQ(list.GetUndoList()->GetCount(), steps + 1);
    seen.clear();
    list.ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) { seen.emplace_back(n->GetTick(), n->velocity); });
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int>>{{0, 127}, {480, 127}, {960, 80}, {1440, 100}}));
}

// Tuplet members keep their group: the copy joins it before the member goes.
TEST_F(LaneWriters, VelocityOfATupletMemberKeepsItsGroup) {
    // A single note flagged kGroupKind1; after insertion the list reports it behind a head, as a
    // group member.
    CNoteList& list = *song->GetNoteList(1);
    auto member = CNoteData::FromMidiKey(64, 100, 80);
    member->SetTick(0);
    member->flags = CNoteData::kGroupKind1;
    ASSERT_TRUE(list.InsertNote(member, true));
    CNoteData* inGroup = nullptr;
    list.ForEachVisibleNote([&](CNoteData* n, CNoteData* head) {
        if (head)
            inGroup = n;
    });
    ASSERT_NE(inGroup, nullptr) << "the member is chained behind a head";
    const qk::SongSnapshot start = qk::TakeSongSnapshot(*song);
    // A flat Line at y 96 over x 90 to 110 covers the member at x 100 and gives it velocity 128 -
    // 96 = 32.
    const auto span = qk::lanes::WriteVelocityStroke(list, {{inGroup, 100}}, Draw(EditTool::kLine, {{90, 96}, {110, 96}}),
                                                     LaneScaleOf(LaneKind::kVelocity, kUnit, 0));
    ASSERT_TRUE(span.has_value());
    int members = 0, velocity = -1;
    list.ForEachVisibleNote([&](const CNoteData* n, const CNoteData* head) {
        members += head != nullptr;
        velocity = n->velocity;
    });
    // Still exactly one note behind a head, carrying the new velocity, so the rewritten note
    // stayed in its group.
    EXPECT_EQ(members, 1);
    EXPECT_EQ(velocity, 32);
    // The hint spans ticks 0 to 80, the member's length from tick 0.
    ASSERT_TRUE(commands.CommitEdit(qk::MakeTrackStepEdit(1, span->first, span->last),
                                    qk::DocChangeHint::Range(qk::DocChangeHint::Kind::kNotes, 1, 0, 80), nullptr));
    ASSERT_TRUE(commands.Undo());
    EXPECT_TRUE(qk::TakeSongSnapshot(*song) == start);
}

}  // namespace
