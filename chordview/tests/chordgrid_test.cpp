// The chord and style grid's controller: its rows, what it paints, the
// chord pickers it asks for, section and style choices with the tempo they
// bring, part switches and level curves, each edit one step of the
// document's history.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "chordview/core/chordgrid.h"
#include "model/chords.h"
#include "model/events.h"
#include "model/measure.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "notation-engine/draw/notationdraw.h"
#include "platform/canvas/recordingcanvas.h"
#include "viewframe/core/doccommands.h"
#include "viewframe/tests/docfakes.h"
#include "platform/canvas/lsan_suppressions.h"
#include "platform/canvas/musicfonts.h"

namespace {

using namespace qk::chordgrid;
using Tool = qk::EditTool;
using qk::OpKind;
using qk::Point;
using qk::RecordingCanvas;

// Two styles: 1 "Pop" (tempo 100) with two sections whose parts differ, 2
// "Swing" (tempo 140).
class FakeStyles : public IStyleLibrary {
public:
    int StyleCount() const override { return 3; }
    std::string StyleName(int style) const override {
        static const char* names[] = {"None", "Pop", "Swing"};
        return style >= 0 && style < 3 ? names[style] : "None";
    }
    int SectionCount(int style) const override { return style == 0 ? 0 : 3; }
    std::string SectionName(int style, int section) const override {
        static const char* names[] = {"Intro", "MainA", "MainB"};
        if (style <= 0 || section < 0 || section > 2) return "";
        return StyleName(style) + "-" + names[section];
    }
    // Pop MainA: chord 1 (channel 11), drums (8), bass (10); Pop MainB adds
    // chord 2 (12). Swing: every part.
    uint32_t TrackFlags(int style, int section) const override {
        if (style == 1) return section == 2 ? 0x1D00u : 0x0D00u;
        if (style == 2) return 0xFF00u;
        return 0;
    }
    int Tempo(int style) const override { return style == 1 ? 100 : style == 2 ? 140 : 120; }
};

class RecordingPoster : public qk::test::CommitSite {
public:
    using CommitSite::CommitSite;
    void EditChord(const qk::ChordEdit& edit) override { chords.push_back(edit); }
    void OpenTrackView(int kind, int track) override { views.push_back({kind, track}); }
    std::vector<qk::ChordEdit> chords;
    std::vector<std::pair<int, int>> views;
};

class ChordGridTest : public ::testing::Test {
protected:
    ChordGridTest()
        : doc(&engine, qk::test::TestEnvironment()),
          commands(doc, site, nullptr),
          window(doc.GetSong()),
          poster([this](std::unique_ptr<qk::DocEdit> edit, const qk::DocChangeHint& hint) {
              return commands.CommitEdit(std::move(edit), hint, this);
          }) {
        song().GetMeasures()->SetMeasureCount(8);
        window.LayoutZoomed(kWidth);
        grid = std::make_unique<ChordGridController>(&song(), &window, styles, &poster);
        grid->SetClientSize(kWidth, 600);
    }

    CMidiFile& song() { return *doc.GetSong(); }
    CChordPtrArray& chords() { return *song().GetChordArray(); }
    std::vector<GridBeat> Beats() const { return grid->VisibleBeats(); }
    // The first visible beat of a measure and beat.
    GridBeat BeatOf(int measure, int beat) const {
        for (const GridBeat& b : grid->VisibleBeats())
            if (b.measure == measure && b.beat == beat) return b;
        ADD_FAILURE() << "measure " << measure << " beat " << beat << " is not visible";
        return {};
    }
    Point InRow(RowKind kind, int index, int x) const {
        const GridRow* row = grid->FindRow(kind, index);
        EXPECT_NE(row, nullptr);
        return row ? Point{x, row->rect.top + row->rect.Height() / 2} : Point{};
    }
    // The texts drawn into a row (clipped to it), in drawing order.
    std::vector<const qk::RecordedOp*> TextsIn(const RecordingCanvas& dc, RowKind kind, int index = 0) const {
        const GridRow* row = grid->FindRow(kind, index);
        std::vector<const qk::RecordedOp*> out;
        for (const qk::RecordedOp* op : dc.Texts())
            if (row && op->clip == row->rect) out.push_back(op);
        return out;
    }
    // The items at tick 0: one per value type.
    int SeedItems() {
        int count = 0;
        std::vector<bool> seen(ChordValue::kCount, false);
        for (int i = 0; i < chords().GetCount(); ++i) {
            const CChordData* d = chords().GetAt(i);
            if (d->GetTick() == 0 && d->type < ChordValue::kCount && !seen[d->type]) {
                seen[d->type] = true;
                ++count;
            }
        }
        return count;
    }

    static constexpr int kWidth = 800;
    qk::test::FakeEngine engine;
    qk::test::FakeSite site;
    qk::CQkDocumentData doc;
    qk::DocumentCommands commands;
    CMeasureWindow window;
    FakeStyles styles;
    RecordingPoster poster;
    std::unique_ptr<ChordGridController> grid;
};

// ---- layout ------------------------------------------------------------------

struct LayoutCase {
    int dpi;
    int mode;
    int rowHeight;
    int melodyTop2;
    int sectionTop;
    int styleTop;
    int lowerTop;      // the first part row or the curve row
    int lowerHeight;
    int lowerRows;
};

class ChordGridLayout : public ChordGridTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ChordGridLayout, RowsStackAsTheDisplayModeSays) {
    const LayoutCase c = GetParam();
    grid->SetClientSize(kWidth, 600, c.dpi);
    grid->SetDisplayMode(c.mode, 3);
    ASSERT_NE(grid->FindRow(RowKind::kRoot), nullptr);
    EXPECT_EQ(grid->FindRow(RowKind::kRoot)->rect.Height(), c.rowHeight);
    EXPECT_EQ(grid->FindRow(RowKind::kMelody, 2)->rect.top, c.melodyTop2);
    EXPECT_EQ(grid->FindRow(RowKind::kSection)->rect.top, c.sectionTop);
    EXPECT_EQ(grid->FindRow(RowKind::kStyle)->rect.top, c.styleTop);
    int parts = 0, curves = 0;
    for (const GridRow& r : grid->Rows()) {
        parts += r.kind == RowKind::kPart;
        curves += r.kind == RowKind::kCurve;
    }
    EXPECT_EQ(parts + curves, c.lowerRows);
    if (c.lowerRows > 0) {
        const GridRow* lower = c.mode == 2 ? grid->FindRow(RowKind::kCurve) : grid->FindRow(RowKind::kPart, 0);
        ASSERT_NE(lower, nullptr);
        EXPECT_EQ(lower->rect.top, c.lowerTop);
        EXPECT_EQ(lower->rect.Height(), c.lowerHeight);
    }
    if (c.mode == 0) {
        EXPECT_EQ(grid->FindRow(RowKind::kPart, 7)->rect.top, c.lowerTop + 7 * 21);
        EXPECT_EQ(grid->FindRow(RowKind::kPart, 7)->tooltip, kGridParts[7].tooltip);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ChordGridLayout,
    ::testing::Values(
        // root 0..20, melodies 21 and 57 (35 high), +20: section 113, style 134, +20: the parts
        LayoutCase{96, 0, 20, 57, 113, 134, 174, 20, 8},
        // tall melodies: 21 and 172, no part rows
        LayoutCase{96, 1, 20, 172, 343, 364, 0, 0, 0},
        LayoutCase{96, 2, 20, 57, 113, 134, 174, 256, 1},
        // 120 dpi: H = 25
        LayoutCase{120, 0, 25, 62, 118, 144, 189, 20, 8}));

TEST_F(ChordGridTest, TheModeButtonGoesFromSwitchesToTallMelodiesAndBack) {
    grid->SetClientSize(kWidth, 100);
    grid->SetScroll(3);
    ASSERT_EQ(grid->GetScroll(), 3);
    grid->ToggleMode();
    EXPECT_EQ(grid->GetMode(), 1);
    EXPECT_EQ(grid->GetScroll(), 0);
    grid->ToggleMode();
    EXPECT_EQ(grid->GetMode(), 0);
    grid->SetDisplayMode(2, 5);
    EXPECT_EQ(grid->CurveType(), 19);
    grid->ToggleMode();
    EXPECT_EQ(grid->GetMode(), 0);
    grid->SetDisplayMode(7, 1);  // no such mode
    EXPECT_EQ(grid->GetMode(), 0);
}

// The wheel and the scroll bar move the measures within the song (8
// measures here) and, while the rows are taller than the window, the rows.
TEST_F(ChordGridTest, TheWheelScrollsTheRowsWhileTheyOverflowAndTheMeasuresOtherwise) {
    struct Case {
        int height;       // the window's
        int notches;
        bool horizontal;  // shift and the wheel, or a sideways wheel
        bool moved;
        int scroll;       // the rows' position after it
        int first;        // the first visible measure after it
    };
    const Case cases[] = {
        // Everything fits: the plain wheel moves the measures, down is on.
        {600, 1, false, true, 0, 1},
        {600, -1, false, false, 0, 0},
        {600, 3, true, true, 0, 3},
        {600, 20, true, true, 0, 7},  // never past the last measure
        // The rows overflow: the plain wheel moves them, shift the measures.
        {100, 2, false, true, 2, 0},
        {100, 2, true, true, 0, 2},
        {100, -1, false, false, 0, 0},
        // The rows are 342 pixels high: 13 steps of 20 show their end.
        {100, 99, false, true, 13, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.height << " " << c.notches << " " << c.horizontal);
        window.SetFirstVisibleMeasure(0);
        grid->SetClientSize(kWidth, c.height);
        grid->SetScroll(0);
        EXPECT_EQ(grid->OnWheel(c.notches, c.horizontal), c.moved);
        EXPECT_EQ(grid->GetScroll(), c.scroll);
        EXPECT_EQ(window.GetFirstVisibleMeasure(), c.first);
    }
    EXPECT_EQ(grid->MeasureCount(), 8);
    EXPECT_FALSE(grid->SetFirstMeasure(-3));
    EXPECT_TRUE(grid->SetFirstMeasure(5));
    EXPECT_FALSE(grid->SetFirstMeasure(5));
    EXPECT_EQ(window.GetFirstVisibleMeasure(), 5);
}

TEST_F(ChordGridTest, PaletteColoursAreReadAsBlueGreenRed) {
    EXPECT_EQ(ChordGridController::kMelodyBack, qk::Rgb(48, 128, 96));
    EXPECT_EQ(ChordGridController::kStyleText, qk::Rgb(255, 0, 0));
    EXPECT_EQ(ChordGridController::kPartOn, qk::Rgb(0, 192, 128));
    EXPECT_EQ(ChordGridController::kPartOff, qk::Rgb(192, 0, 0));
}

// ---- the chord row ----------------------------------------------------------------

TEST_F(ChordGridTest, AChordIsWrittenOnceWhereItStarts) {
    // G7 from measure 0 beat 2 across the bar line; D minor at measure 1 beat 3.
    chords().SetValueAt(ChordValue::kRoot, 240, 7);
    chords().SetValueAt(ChordValue::kChordType, 240, 8);
    chords().SetValueAt(ChordValue::kRoot, 480 + 360, 2);
    chords().SetValueAt(ChordValue::kChordType, 480 + 360, 21);
    RecordingCanvas dc;
    grid->Paint(dc);
    const auto texts = TextsIn(dc, RowKind::kRoot);
    std::vector<std::pair<int, std::string>> coloured;
    for (const auto* t : texts)
        if (t->color == ChordGridController::kChordText) coloured.push_back({t->points[0].x, t->text});
    const std::vector<std::pair<int, std::string>> expected = {
        {BeatOf(0, 0).x, "C"}, {BeatOf(0, 2).x, "G7"}, {BeatOf(1, 3).x, "Dm"}};
    EXPECT_EQ(coloured, expected);
    // Each name has its black shadow one pixel right and down, drawn first.
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[2]->color, qk::kBlack);
    EXPECT_EQ(texts[2]->points[0].x, BeatOf(0, 2).x + 1);
    EXPECT_EQ(texts[2]->points[0].y, texts[3]->points[0].y + 1);
}

// A chord picked for a beat travels as one value: the grid asks with the
// beat's tick and the chord in force there, the pickers hand the same edit
// back with the chosen chord, the document writes it at that tick as one step
// and every view hears of it through the chords hint.
TEST_F(ChordGridTest, AChordPickedForABeatIsWrittenAtItsTickAndTheViewsAreHinted) {
    doc.NoteTrackLists();  // the fixture's eight measures, as the document knows them
    chords().SetValueAt(ChordValue::kRoot, 240, 7);
    chords().SetValueAt(ChordValue::kChordType, 240, 8);
    const GridBeat beat = BeatOf(1, 1);
    grid->OnLeftDown(InRow(RowKind::kRoot, 0, beat.x + beat.width / 2));
    ASSERT_EQ(poster.chords.size(), 1u);
    EXPECT_EQ(poster.chords[0], (qk::ChordEdit{beat.tick, 7, 8})) << "the chord in force (G7)";

    qk::ChordEdit chosen = poster.chords[0];
    chosen.root = 2;
    chosen.type = 21;
    commands.WriteChord(chosen);
    int root = -1, type = -1;
    grid->ChordAt(beat.tick, root, type);
    EXPECT_EQ(std::make_pair(root, type), std::make_pair(2, 21));
    grid->ChordAt(beat.tick - 1, root, type);
    EXPECT_EQ(std::make_pair(root, type), std::make_pair(7, 8)) << "only from the edit's tick";
    EXPECT_EQ(doc.GetHistory().GetCount(), 1u);
    ASSERT_EQ(site.hints.size(), 1u);
    EXPECT_EQ(site.hints[0].kind, qk::DocChangeHint::Kind::kChords);
    EXPECT_EQ(site.hints[0].firstTick, beat.tick);
    EXPECT_EQ(site.senders.back(), nullptr) << "every view, the grid among them";
    EXPECT_TRUE(grid->OnUpdate(site.hints[0])) << "the grid repaints on the chords hint";

    RecordingCanvas dc;
    grid->Paint(dc);
    std::vector<std::pair<int, std::string>> names;
    for (const auto* t : TextsIn(dc, RowKind::kRoot))
        if (t->color == ChordGridController::kChordText) names.push_back({t->points[0].x, t->text});
    EXPECT_NE(std::find(names.begin(), names.end(), std::make_pair(beat.x, std::string("Dm"))), names.end());

    ASSERT_TRUE(commands.Undo());
    grid->ChordAt(beat.tick, root, type);
    EXPECT_EQ(std::make_pair(root, type), std::make_pair(7, 8));
}

TEST_F(ChordGridTest, AChordFromBeforeTheFirstVisibleMeasureIsNotWritten) {
    chords().SetValueAt(ChordValue::kRoot, 480 + 120, 9);  // A, flat spelling off
    chords().SetValueAt(ChordValue::kRoot, 3 * 480, 10 | ChordValue::kFlatSpelling);
    window.SetFirstVisibleMeasure(2);
    window.LayoutZoomed(kWidth);
    RecordingCanvas dc;
    grid->Paint(dc);
    std::vector<std::string> names;
    for (const auto* t : TextsIn(dc, RowKind::kRoot))
        if (t->color == ChordGridController::kChordText) names.push_back(t->text);
    // Type 1 is "Maj": the root alone.
    EXPECT_EQ(names, std::vector<std::string>{"bB"});
}

TEST_F(ChordGridTest, AClickInsideABeatAsksForTheChordThere) {
    chords().SetValueAt(ChordValue::kRoot, 480 + 240, 4);
    chords().SetValueAt(ChordValue::kChordType, 480 + 240, 23);
    const GridBeat beat = BeatOf(1, 2);
    grid->OnLeftDown(InRow(RowKind::kRoot, 0, beat.x + beat.width / 2));
    const GridBeat next = BeatOf(1, 3);
    grid->OnLeftDown(InRow(RowKind::kRoot, 0, next.x + 1));
    // The beat's edges belong to no cell.
    grid->OnLeftDown(InRow(RowKind::kRoot, 0, beat.x));
    const std::vector<qk::ChordEdit> expected = {{480 + 240, 4, 23}, {480 + 360, 4, 23}};
    EXPECT_EQ(poster.chords, expected);
    EXPECT_EQ(doc.GetHistory().GetCount(), 0u);
    EXPECT_FALSE(site.modified);
}

// ---- section and style ------------------------------------------------------------

TEST_F(ChordGridTest, TheStyleListHoldsEveryStyleWithTheOneInForceChosen) {
    chords().SetValueAt(ChordValue::kStyleNumber, 0, 1);
    const GridBeat beat = BeatOf(1, 2);
    const auto r = grid->OnLeftDown(InRow(RowKind::kStyle, 0, beat.x + 2));
    ASSERT_TRUE(r.choice.has_value());
    EXPECT_EQ(r.choice->items, (std::vector<std::string>{"None", "Pop", "Swing"}));
    EXPECT_EQ(r.choice->current, 1);
    EXPECT_EQ(r.choice->tick, 480);
    EXPECT_EQ(r.choice->cell.left, beat.measureX - 1);
    EXPECT_EQ(r.choice->cell.right, BeatOf(2, 0).measureX + 1);
    const auto s = grid->OnLeftDown(InRow(RowKind::kSection, 0, beat.x + 2));
    ASSERT_TRUE(s.choice.has_value());
    EXPECT_EQ(s.choice->items, (std::vector<std::string>{"Pop-Intro", "Pop-MainA", "Pop-MainB"}));
    EXPECT_EQ(s.choice->current, 1);
}

TEST_F(ChordGridTest, ChoosingTheStyleInForceChangesNothing) {
    chords().SetValueAt(ChordValue::kStyleNumber, 0, 1);
    song().GetTempoList()->SetTempo(480, 77);  // the user's own tempo
    const auto before = qk::StoreSongList(song(), qk::SongList::kTempo);
    const auto r = grid->OnLeftDown(InRow(RowKind::kStyle, 0, BeatOf(1, 0).x + 2));
    ASSERT_TRUE(r.choice.has_value());
    EXPECT_FALSE(grid->ApplyChoice(*r.choice, 1));
    EXPECT_EQ(qk::StoreSongList(song(), qk::SongList::kTempo), before);
    EXPECT_EQ(doc.GetHistory().GetCount(), 0u);
}

struct StyleCase {
    const char* name;
    int measure;     // the measure whose style is chosen
    int chosen;
    int expectTempoAtMeasure;  // 0: no tempo item there
};

class ChordGridStyle : public ChordGridTest, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(ChordGridStyle, AStyleChangeSetsOrRemovesTheTempoAtTheMeasure) {
    const StyleCase c = GetParam();
    // Pop from the start, Swing from measure 2 with its tempo.
    chords().SetValueAt(ChordValue::kStyleNumber, 0, 1);
    chords().SetValueAt(ChordValue::kStyleNumber, 960, 2);
    song().GetTempoList()->SetTempo(960, 140);
    const auto chordsBefore = qk::StoreSongList(song(), qk::SongList::kChords);
    const auto tempoBefore = qk::StoreSongList(song(), qk::SongList::kTempo);
    const auto r = grid->OnLeftDown(InRow(RowKind::kStyle, 0, BeatOf(c.measure, 1).x + 2));
    ASSERT_TRUE(r.choice.has_value());
    ASSERT_TRUE(grid->ApplyChoice(*r.choice, c.chosen));
    const int32_t tick = c.measure * 480;
    int style = 0, section = 0;
    chords().GetStyleSectionAt(tick, style, section);
    EXPECT_EQ(style, c.chosen);
    int atTick = 0;
    CTempoList* tempo = song().GetTempoList();
    auto pos = tempo->GetHeadPosition();
    while (CMidiObject* o = tempo->GetNextObject(pos))
        if (o->GetTick() == tick) atTick = static_cast<CTempoData*>(o)->GetTempo();
    EXPECT_EQ(atTick, c.expectTempoAtMeasure);
    // One step: undo takes the style and the tempo back together.
    ASSERT_EQ(doc.GetHistory().GetCount(), 1u);
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(qk::StoreSongList(song(), qk::SongList::kChords), chordsBefore);
    EXPECT_EQ(qk::StoreSongList(song(), qk::SongList::kTempo), tempoBefore);
    ASSERT_TRUE(commands.Redo());
    chords().GetStyleSectionAt(tick, style, section);
    EXPECT_EQ(style, c.chosen);
    EXPECT_EQ(SeedItems(), ChordValue::kCount);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChordGridStyle,
    ::testing::Values(StyleCase{"BackToTheStyleBefore", 2, 1, 0}, StyleCase{"AnotherStyle", 1, 2, 140},
                      StyleCase{"AtTheStart", 0, 2, 140}, StyleCase{"NoStyleAtTheStart", 0, 0, 120}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChordGridTest, ASectionChoiceSetsTheSectionAtTheMeasureOnly) {
    chords().SetValueAt(ChordValue::kStyleNumber, 0, 1);
    const auto r = grid->OnLeftDown(InRow(RowKind::kSection, 0, BeatOf(2, 3).x + 2));
    ASSERT_TRUE(r.choice.has_value());
    EXPECT_FALSE(grid->ApplyChoice(*r.choice, 1));  // MainA is in force
    EXPECT_FALSE(grid->ApplyChoice(*r.choice, 9));  // no such item
    EXPECT_EQ(doc.GetHistory().GetCount(), 0u);
    ASSERT_TRUE(grid->ApplyChoice(*r.choice, 2));
    int style = 0, section = 0;
    chords().GetStyleSectionAt(960, style, section);
    EXPECT_EQ(section, 2);
    chords().GetStyleSectionAt(959, style, section);
    EXPECT_EQ(section, 1);
    EXPECT_EQ(doc.GetHistory().GetCount(), 1u);
    EXPECT_TRUE(site.modified);
}

TEST_F(ChordGridTest, SectionAndStyleNamesAreWrittenWhereThePairChanges) {
    chords().SetValueAt(ChordValue::kStyleNumber, 0, 1);
    chords().SetValueAt(ChordValue::kStyleSection, 480, 2);
    chords().SetValueAt(ChordValue::kStyleNumber, 960, 2);
    RecordingCanvas dc;
    grid->Paint(dc);
    std::vector<std::string> sections, styleNames;
    for (const auto* t : TextsIn(dc, RowKind::kSection))
        if (t->color == ChordGridController::kSectionText) sections.push_back(t->text);
    for (const auto* t : TextsIn(dc, RowKind::kStyle))
        if (t->color == ChordGridController::kStyleText) styleNames.push_back(t->text);
    EXPECT_EQ(sections, (std::vector<std::string>{"Pop-MainA", "Pop-MainB", "Swing-MainB"}));
    // The style row writes its name wherever the pair changes.
    EXPECT_EQ(styleNames, (std::vector<std::string>{"Pop", "Pop", "Swing"}));
}

// ---- part switches ----------------------------------------------------------------

TEST_F(ChordGridTest, APartSwitchTogglesItsLevel) {
    chords().SetValueAt(ChordValue::kStyleNumber, 0, 1);
    chords().SetValueAt(4, 480, 90);  // Chord1 at level 90 from measure 1
    const GridBeat beat = BeatOf(1, 1);
    const Point at = InRow(RowKind::kPart, 0, beat.x + beat.width / 2);
    grid->OnMouseMove(at);
    EXPECT_TRUE(grid->IsHoveringPart());
    EXPECT_TRUE(grid->OnLeftDown(at).repaint);
    EXPECT_EQ(grid->PartValueAt(0, beat.tick), -90);
    EXPECT_EQ(grid->PartValueAt(0, beat.tick - 1), 90);
    EXPECT_TRUE(grid->OnLeftDown(at).repaint);
    EXPECT_EQ(grid->PartValueAt(0, beat.tick), 90);
    // The second toggle's item repeated the level before it: it went.
    EXPECT_EQ(chords().FindLastBefore(beat.tick, 4)->GetTick(), 480);
    chords().SetValueAt(4, 960, 0);
    EXPECT_TRUE(grid->TogglePart(0, 960 + 30));
    EXPECT_EQ(grid->PartValueAt(0, 960), 127);
    EXPECT_EQ(doc.GetHistory().GetCount(), 3u);
}

TEST_F(ChordGridTest, APartTheStyleLacksIsNeitherDrawnNorClickable) {
    chords().SetValueAt(ChordValue::kStyleNumber, 0, 1);
    chords().SetValueAt(ChordValue::kStyleSection, 480, 2);  // MainB has Chord2
    chords().SetValueAt(5, 480, 0);                            // Chord2 off there
    RecordingCanvas dc;
    grid->Paint(dc);
    const GridRow* chord2 = grid->FindRow(RowKind::kPart, 1);
    std::vector<int> on, off;
    for (const auto* op : dc.OpsOf(OpKind::FillSolidRect)) {
        if (op->rect.top < chord2->rect.top || op->rect.bottom > chord2->rect.bottom) continue;
        if (op->color == ChordGridController::kPartOn) on.push_back(op->rect.left);
        if (op->color == ChordGridController::kPartOff) off.push_back(op->rect.left);
    }
    // Measure 0 (MainA) has no Chord2; measure 1 onward shows it, off.
    EXPECT_TRUE(on.empty());
    ASSERT_FALSE(off.empty());
    EXPECT_GE(off.front(), BeatOf(1, 0).x - 4);
    const GridBeat absent = BeatOf(0, 2);
    const Point at = InRow(RowKind::kPart, 1, absent.x + absent.width / 2);
    grid->OnMouseMove(at);
    EXPECT_FALSE(grid->IsHoveringPart());
    EXPECT_FALSE(grid->OnLeftDown(at).repaint);
    EXPECT_EQ(doc.GetHistory().GetCount(), 0u);
    // The box of an off part is sunken: black top and left.
    bool sunken = false;
    for (const auto* op : dc.OpsOf(OpKind::Draw3dRect))
        if (op->rect.top >= chord2->rect.top && op->rect.bottom <= chord2->rect.bottom)
            sunken = op->color == qk::kBlack && op->color2 == qk::kWhite;
    EXPECT_TRUE(sunken);
}

TEST_F(ChordGridTest, NoSwitchPastTheSongsEnd) {
    song().GetMeasures()->SetMeasureCount(2);
    chords().SetValueAt(ChordValue::kStyleNumber, 0, 2);
    EXPECT_TRUE(grid->PartExists(0, BeatOf(1, 3)));
    EXPECT_FALSE(grid->PartExists(0, BeatOf(2, 0)));
}

// ---- the level curve -----------------------------------------------------------------

TEST_F(ChordGridTest, CurveValuesFollowTheRowsHeight) {
    EXPECT_EQ(ChordGridController::CurveValueOfY(0), 127);
    EXPECT_EQ(ChordGridController::CurveValueOfY(-40), 127);
    EXPECT_EQ(ChordGridController::CurveValueOfY(1), 127);
    EXPECT_EQ(ChordGridController::CurveValueOfY(128), 64);
    EXPECT_EQ(ChordGridController::CurveValueOfY(256), 0);
    EXPECT_EQ(ChordGridController::CurveValueOfY(300), 0);
    EXPECT_EQ(ChordGridController::CurveYOfValue(64), 128);
}

class ChordGridCurve : public ChordGridTest {
protected:
    void SetUp() override {
        grid->SetDisplayMode(2, 1);  // Chord1's volume: type 15
        grid->SetTool(Tool::kWrite);
    }
    Point AtRow(int x, int y) const { return {x, grid->FindRow(RowKind::kCurve)->rect.top + y}; }
    void Stroke(std::vector<Point> rowPoints) {
        grid->OnLeftDown(AtRow(rowPoints[0].x, rowPoints[0].y));
        for (size_t i = 1; i < rowPoints.size(); ++i) grid->OnMouseMove(AtRow(rowPoints[i].x, rowPoints[i].y));
        grid->OnLeftUp(AtRow(rowPoints.back().x, rowPoints.back().y));
    }
    std::map<int32_t, int> Items(int type = 15) {
        std::map<int32_t, int> out;
        for (int i = 0; i < chords().GetCount(); ++i)
            if (chords().GetAt(i)->type == type) out[chords().GetAt(i)->GetTick()] = chords().GetAt(i)->value;
        return out;
    }
    int32_t TickAt(int x) const { return window.XToTick(x, false); }
};

TEST_F(ChordGridCurve, ARightToLeftStrokeReplacesWhatItCrosses) {
    const GridBeat b1 = BeatOf(1, 0), b2 = BeatOf(2, 0);
    // Old items inside the stroke's span and one behind it.
    chords().SetValueAt(15, TickAt(b1.x + 20), 10);
    chords().SetValueAt(15, TickAt(b2.x + 100), 20);
    Stroke({{b2.x + 10, 128}, {b1.x + 40, 64}, {b1.x + 10, 0}});
    const std::map<int32_t, int> expected = {{0, 127},
                                             {TickAt(b1.x + 10), 127},
                                             {TickAt(b1.x + 40), 96},
                                             {TickAt(b2.x + 10), 64},
                                             {TickAt(b2.x + 100), 20}};
    EXPECT_EQ(Items(), expected);
    EXPECT_EQ(doc.GetHistory().GetCount(), 1u);
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(Items(), (std::map<int32_t, int>{{0, 127}, {TickAt(b1.x + 20), 10}, {TickAt(b2.x + 100), 20}}));
}

TEST_F(ChordGridCurve, APointOutsideTheMeasuresWritesNothing) {
    // From inside measure 0 to far right of every laid measure (the mouse is
    // captured): only the point inside writes, nothing lands before tick 0.
    const GridBeat b = BeatOf(0, 1);
    ASSERT_LT(TickAt(kWidth + 400), 0);
    Stroke({{b.x, 100}, {kWidth + 400, 200}});
    EXPECT_EQ(Items(), (std::map<int32_t, int>{{0, 127}, {b.tick, 78}}));
    EXPECT_EQ(SeedItems(), ChordValue::kCount);
}

TEST_F(ChordGridCurve, TheLineToolJoinsItsEnds) {
    grid->SetTool(Tool::kLine);
    const GridBeat b = BeatOf(1, 0);
    // Pressed on the row's last line, released above the row.
    Stroke({{b.x, 255}, {b.x + 20, 200}, {b.x + 8, -30}});
    // From (x, 255) to (x+8, 1): a y per pixel, each a new value.
    const auto items = Items();
    EXPECT_EQ(items.at(TickAt(b.x)), 0);
    EXPECT_EQ(items.at(TickAt(b.x + 8)), 127);
    EXPECT_EQ(items.size(), 1u + 9u);
    // The overlay drew nothing once the stroke ended.
    RecordingCanvas dc;
    grid->PaintOverlay(dc);
    EXPECT_TRUE(dc.Ops().empty());
}

TEST_F(ChordGridCurve, TheLineFollowsTheMouseAsAnInvertingLine) {
    grid->SetTool(Tool::kLine);
    const GridBeat b = BeatOf(1, 0);
    grid->OnLeftDown(AtRow(b.x, 200));
    EXPECT_FALSE(grid->OnMouseMove(AtRow(b.x + 60, 40)).repaint);  // only the overlay moves
    RecordingCanvas dc;
    grid->PaintOverlay(dc);
    const auto lines = dc.OpsOf(OpKind::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->rop2, qk::Rop2::Not);
    EXPECT_EQ(lines[0]->pen.width, 2);
    EXPECT_EQ(lines[0]->points[0], AtRow(b.x, 200));
    EXPECT_EQ(lines[0]->points[1], AtRow(b.x + 60, 40));
    // Nothing is written until the release.
    EXPECT_EQ(Items(), (std::map<int32_t, int>{{0, 127}}));
    grid->CancelCapture();
}

TEST_F(ChordGridCurve, TheStrokeBeingDrawnIsFilledDownToTheBottom) {
    const GridBeat b = BeatOf(1, 0);
    const int bottom = grid->FindRow(RowKind::kCurve)->rect.top + ChordGridController::kCurveHeight;
    for (const auto& [tool, fill] : {std::pair{Tool::kWrite, ChordGridController::kCurveWriteFill},
                                     std::pair{Tool::kDelete, ChordGridController::kCurveDeleteFill}}) {
        grid->SetTool(tool);
        grid->OnLeftDown(AtRow(b.x, 100));
        EXPECT_TRUE(grid->OnMouseMove(AtRow(b.x + 20, 120)).repaint);
        grid->OnMouseMove(AtRow(b.x + 40, 80));
        RecordingCanvas dc;
        grid->Paint(dc);
        const auto polygons = dc.OpsOf(OpKind::Polygon);
        ASSERT_EQ(polygons.size(), 1u);
        EXPECT_EQ(polygons[0]->brush.color, fill);
        const std::vector<Point> expected = {{b.x, bottom}, AtRow(b.x, 100), AtRow(b.x + 20, 120), AtRow(b.x + 40, 80),
                                             {b.x + 40, bottom}};
        EXPECT_EQ(polygons[0]->points, expected);
        grid->CancelCapture();
    }
    EXPECT_EQ(doc.GetHistory().GetCount(), 0u);
}

TEST_F(ChordGridCurve, ALineAtOneXWritesOneValue) {
    grid->SetTool(Tool::kLine);
    const GridBeat b = BeatOf(2, 1);
    Stroke({{b.x, 128}, {b.x, 10}});
    EXPECT_EQ(Items(), (std::map<int32_t, int>{{0, 127}, {TickAt(b.x), 64}}));
}

TEST_F(ChordGridCurve, DeleteRemovesAndLeavesTheStartsDefault) {
    chords().SetValueAt(15, 0, 50);
    chords().SetValueAt(15, 480, 60);
    chords().SetValueAt(15, 960, 70);
    grid->SetTool(Tool::kDelete);
    Stroke({{BeatOf(1, 3).x, 100}, {BeatOf(0, 0).x, 100}});
    // The stroke's span reaches tick 0: the curve's start there goes back to its default.
    ASSERT_EQ(TickAt(BeatOf(0, 0).x), 0);
    EXPECT_EQ(Items(), (std::map<int32_t, int>{{0, 127}, {960, 70}}));
    EXPECT_EQ(SeedItems(), ChordValue::kCount);
}

TEST_F(ChordGridCurve, ALostCaptureWritesNothing) {
    const GridBeat b = BeatOf(1, 0);
    grid->OnLeftDown(AtRow(b.x, 10));
    grid->OnMouseMove(AtRow(b.x + 30, 10));
    EXPECT_TRUE(grid->IsCapturing());
    grid->CancelCapture();
    grid->OnLeftUp(AtRow(b.x + 30, 10));
    EXPECT_EQ(Items(), (std::map<int32_t, int>{{0, 127}}));
    EXPECT_EQ(doc.GetHistory().GetCount(), 0u);
}

// The document's hints reach the grid through OnUpdate: the play position
// alone changes nothing of it, an edit keeps a stroke under way and the
// measures where the window has them, a rebuilt song drops the stroke.
TEST_F(ChordGridCurve, TheDocumentsHintsReachTheGridThroughOnUpdate) {
    const GridBeat b = BeatOf(1, 0);
    grid->OnLeftDown(AtRow(b.x, 10));
    grid->OnMouseMove(AtRow(b.x + 30, 10));
    ASSERT_TRUE(grid->IsCapturing());
    EXPECT_FALSE(grid->OnUpdate(qk::DocChangeHint::PlayPosition(0, 480)));
    EXPECT_TRUE(grid->IsCapturing());
    window.SetFirstVisibleMeasure(3);
    EXPECT_TRUE(grid->OnUpdate(qk::DocChangeHint::Range(qk::DocChangeHint::Kind::kChords, -1, 0, 480)));
    EXPECT_TRUE(grid->IsCapturing()) << "another view's edit keeps the stroke";
    EXPECT_EQ(grid->VisibleBeats().front().measure, 3);
    qk::DocChangeHint rebuilt = qk::DocChangeHint::All();
    rebuilt.rebuildsNotes = true;
    EXPECT_TRUE(grid->OnUpdate(rebuilt));
    EXPECT_FALSE(grid->IsCapturing());
    grid->OnLeftUp(AtRow(b.x + 30, 10));
    EXPECT_EQ(doc.GetHistory().GetCount(), 0u) << "the dropped stroke writes nothing";
}

TEST_F(ChordGridCurve, TheCurveIsDrawnAsBarsToItsValues) {
    chords().SetValueAt(15, 480, 64);
    RecordingCanvas dc;
    grid->Paint(dc);
    const GridRow* row = grid->FindRow(RowKind::kCurve);
    std::vector<std::pair<int, int>> bars;  // x, top y in the row
    for (const auto* op : dc.OpsOf(OpKind::Line))
        if (op->pen.color == ChordGridController::kCurveInk && op->pen.width == 2)
            bars.push_back({op->points[0].x, op->points[1].y - row->rect.top});
    EXPECT_EQ(bars, (std::vector<std::pair<int, int>>{{BeatOf(0, 0).x, 2}, {BeatOf(1, 0).x, 128}}));
    std::vector<std::string> labels;
    for (const auto* t : TextsIn(dc, RowKind::kCurve)) labels.push_back(t->text);
    EXPECT_EQ(labels, (std::vector<std::string>{"128", "112", "96", "80", "64", "48", "32", "16", "0"}));
}

// ---- every edit, undone and redone --------------------------------------------------

TEST_F(ChordGridTest, EachEditIsOneStepOfTheHistory) {
    chords().SetValueAt(ChordValue::kStyleNumber, 0, 1);
    struct Edit {
        const char* name;
        std::function<bool()> run;
    };
    const std::vector<Edit> edits = {
        {"section", [&] {
             auto r = grid->OnLeftDown(InRow(RowKind::kSection, 0, BeatOf(1, 0).x + 3));
             return r.choice && grid->ApplyChoice(*r.choice, 2);
         }},
        {"style", [&] {
             auto r = grid->OnLeftDown(InRow(RowKind::kStyle, 0, BeatOf(2, 0).x + 3));
             return r.choice && grid->ApplyChoice(*r.choice, 2);
         }},
        {"part", [&] { return grid->TogglePart(5, BeatOf(1, 2).tick); }},
        {"curve", [&] {
             grid->SetDisplayMode(2, 0);
             const GridBeat b = BeatOf(0, 1);
             grid->OnLeftDown({b.x, grid->FindRow(RowKind::kCurve)->rect.top + 30});
             grid->OnMouseMove({b.x + 50, grid->FindRow(RowKind::kCurve)->rect.top + 90});
             grid->OnLeftUp({b.x + 50, grid->FindRow(RowKind::kCurve)->rect.top + 90});
             grid->SetDisplayMode(0);
             return true;
         }},
    };
    std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> states;
    auto state = [&] {
        return std::make_pair(qk::StoreSongList(song(), qk::SongList::kChords),
                              qk::StoreSongList(song(), qk::SongList::kTempo));
    };
    states.push_back(state());
    for (const Edit& e : edits) {
        EXPECT_TRUE(e.run()) << e.name;
        EXPECT_NE(state(), states.back()) << e.name;
        states.push_back(state());
        EXPECT_EQ(doc.GetHistory().GetCount(), states.size() - 1) << e.name;
    }
    for (size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(commands.Undo());
        EXPECT_EQ(state(), states[i - 1]) << edits[i - 1].name;
        EXPECT_EQ(SeedItems(), ChordValue::kCount);
    }
    for (size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(commands.Redo());
        EXPECT_EQ(state(), states[i]) << edits[i - 1].name;
    }
}

// ---- melody rows --------------------------------------------------------------------

TEST_F(ChordGridTest, MelodyRowsOpenTheirTrackOnADoubleClick) {
    auto note = CNoteData::FromMidiKey(67, 100, 240);
    note->SetTick(480);
    song().GetNoteList(1)->InsertNewNote(std::move(note));
    RecordingCanvas dc;
    grid->Paint(dc);
    const GridRow* m2 = grid->FindRow(RowKind::kMelody, 2);
    bool filled = false;
    for (const auto* op : dc.OpsOf(OpKind::FillSolidRect))
        filled = filled || (op->rect == m2->rect && op->color == ChordGridController::kMelodyBack);
    EXPECT_TRUE(filled);
    // The melody's G (a "5" in C) in the row's ink; the second row has no G.
    const GridRow* m1 = grid->FindRow(RowKind::kMelody, 1);
    int inked1 = 0, inked2 = 0;
    for (const auto* t : dc.Texts()) {
        if (t->color != ChordGridController::kMelodyInk || t->text != "5") continue;
        inked1 += t->clip == m1->rect;
        inked2 += t->clip == m2->rect;
    }
    EXPECT_GT(inked1, 0);
    EXPECT_EQ(inked2, 0);
    // Painting leaves the shared layout as the ruler made it.
    EXPECT_EQ(window.GetZoom(), CMeasureWindow::kDefaultZoom);
    grid->OnLeftDoubleClick(InRow(RowKind::kMelody, 2, 100));
    grid->OnLeftDoubleClick(InRow(RowKind::kSection, 0, 100));
    EXPECT_EQ(poster.views, (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(grid->MelodyTrackAt(InRow(RowKind::kMelody, 1, 5)), 1);
}

// A melody row opens straight with the first measure's notes: each digit
// stands in the cell of its beat (as the chord row's names do), right of the
// bar line before it, and nothing else the row draws covers a digit.
TEST_F(ChordGridTest, MelodyDigitsStandInTheirBeatsWithNothingOverThem) {
    // D major in 3/4: the row would have a key and a time signature to show.
    song().GetMeasures()->SetKeySignature(0, 2);
    song().GetMeasures()->SetTimeSignature(0, 3, 4);
    window.LayoutZoomed(kWidth);
    grid->SetClientSize(kWidth, 600);
    const int32_t beatTicks = song().GetTicksPerQuarter();
    constexpr int kNotes = 6;  // the first two measures, one note a beat
    for (int i = 0; i < kNotes; ++i) {
        // The fifth degree: a "5" in any key.
        auto note = CNoteData::FromMidiKey(67, 100, uint32_t(beatTicks));
        note->SetTick(i * beatTicks);
        song().GetNoteList(1)->InsertNewNote(std::move(note));
    }
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode == 1 ? "tall melodies" : "low melodies");
        grid->SetDisplayMode(mode);
        RecordingCanvas dc;
        grid->Paint(dc);
        std::vector<const qk::RecordedOp*> digits, bars, others;
        for (const qk::RecordedOp* t : TextsIn(dc, RowKind::kMelody, 1)) {
            // The ink (each glyph also has a shadow one pixel off).
            if (t->color != ChordGridController::kMelodyInk) continue;
            bool bar = false;
            for (int kind : {qk::notation::kBarPlainKind, qk::notation::kBarFinalKind,
                             qk::notation::kBarRepeatStartKind, qk::notation::kBarRepeatEndKind,
                             qk::notation::kBarRepeatBothKind})
                bar = bar || t->text == qk::notation::BarLineText(kind);
            (t->text == "5" ? digits : bar ? bars : others).push_back(t);
        }
        std::sort(digits.begin(), digits.end(),
                  [](const qk::RecordedOp* a, const qk::RecordedOp* b) { return a->rect.left < b->rect.left; });
        ASSERT_EQ(digits.size(), size_t(kNotes)) << dc.Dump();
        ASSERT_FALSE(bars.empty()) << "the row draws no bar lines";
        const std::vector<GridBeat> beats = Beats();
        ASSERT_GE(beats.size(), size_t(kNotes));
        for (int i = 0; i < kNotes; ++i) {
            const qk::Rect cell = digits[i]->rect;
            const GridBeat& beat = beats[i];
            EXPECT_EQ(beat.tick, i * beatTicks);
            const int centre = (cell.left + cell.right) / 2;
            EXPECT_GE(centre, beat.x) << "note " << i;
            EXPECT_LT(centre, beat.x + beat.width) << "note " << i;
            // Clear of the bar lines: a bar's stroke stands at its reference x.
            for (const qk::RecordedOp* b : bars)
                EXPECT_FALSE(b->points[0].x >= cell.left && b->points[0].x < cell.right)
                    << "note " << i << " lies on the bar line at " << b->points[0].x;
            for (const qk::RecordedOp* o : others)
                EXPECT_TRUE(o->rect.Intersect(cell).IsEmpty())
                    << "note " << i << " at " << cell.left << ".." << cell.right << " lies under \"" << o->text
                    << "\" at " << o->rect.left << ".." << o->rect.right;
        }
    }
}

// Long words over sixteenths: the shared layout widens the measures so that
// each syllable stands centred under its note's digit, clear of the syllables
// beside it and inside its measure; the other rows keep the same layout.
TEST_F(ChordGridTest, EverySyllableStandsUnderItsNoteInTheMelodyRows) {
    const std::vector<std::string> words = {"Extraordinary", "wonderful", "magnificent", "incomprehensible",
                                            "unbelievable",  "everlasting", "remarkably", "inexhaustible"};
    std::string lyric;
    for (std::size_t i = 0; i < words.size(); ++i) {
        auto note = CNoteData::FromMidiKey(60 + int(i), 100, 30);
        note->SetTick(int32_t(i) * 30);
        song().GetNoteList(1)->InsertNewNote(std::move(note));
        lyric += words[i] + " ";
    }
    song().SetLyric(1, lyric);
    grid->SetDisplayMode(1);
    RecordingCanvas dc;
    grid->Paint(dc);
    std::vector<const qk::RecordedOp*> digits, syllables;
    for (const qk::RecordedOp* t : TextsIn(dc, RowKind::kMelody, 1)) {
        if (t->color != ChordGridController::kMelodyInk) continue;
        if (t->font.face == qk::kMusicFontFace && t->text.size() == 1 && t->text[0] >= '1' && t->text[0] <= '7')
            digits.push_back(t);
        if (t->font.face != qk::kMusicFontFace && t->font.face != qk::kSymbolFontFace) syllables.push_back(t);
    }
    auto byX = [](const qk::RecordedOp* a, const qk::RecordedOp* b) { return a->rect.left < b->rect.left; };
    std::sort(digits.begin(), digits.end(), byX);
    std::sort(syllables.begin(), syllables.end(), byX);
    ASSERT_EQ(digits.size(), words.size());
    ASSERT_EQ(syllables.size(), words.size());
    const int measureEnd = window.GetLaidFirstTickX(1) - 5;  // the separator before measure 2
    for (std::size_t i = 0; i < words.size(); ++i) {
        const qk::Rect s = syllables[i]->rect, d = digits[i]->rect;
        EXPECT_EQ(syllables[i]->text, words[i]);
        EXPECT_LE(std::abs((s.left + s.right) / 2 - (d.left + d.right) / 2), 3) << words[i] << " is not under its note: " << s.left << ".." << s.right
                                                                                 << ", its digit " << d.left << ".." << d.right;
        if (i + 1 < words.size()) EXPECT_LT(s.right, syllables[i + 1]->rect.left) << words[i] << " runs into the next";
        EXPECT_LE(s.right, measureEnd) << words[i] << " runs past the measure";
    }
    // The chord row's beats follow the widened measure.
    const std::vector<GridBeat> beats = Beats();
    ASSERT_FALSE(beats.empty());
    EXPECT_NEAR(beats.front().x + beats.front().width * window.GetLaidBeats(0), window.GetLaidFirstTickX(1),
                window.GetLaidBeats(0));  // beats of whole pixels
}

TEST_F(ChordGridTest, LyricsAreDrawnInTheCharacterSetOfTheSongsTexts) {
    for (int i = 0; i < 2; ++i) {
        auto note = CNoteData::FromMidiKey(60, 100, 120);
        note->SetTick(i * 120);
        song().GetNoteList(1)->InsertNewNote(std::move(note));
    }
    // "Star star" in GB2312 under the two notes, shown with the tall melodies.
    song().SetLyric(1, "\xd0\xc7 \xd0\xc7");
    grid->SetTextCharSet(qk::CharSet::Gb2312);
    grid->SetDisplayMode(1);
    RecordingCanvas dc;
    grid->Paint(dc);
    int found = 0;
    for (const auto* t : TextsIn(dc, RowKind::kMelody, 1))
        if (t->text == "\xd0\xc7") {
            ++found;
            EXPECT_EQ(t->font.charSet, qk::CharSet::Gb2312);
            EXPECT_EQ(t->color, ChordGridController::kMelodyInk);
        }
    EXPECT_EQ(found, 2);
}

}  // namespace
