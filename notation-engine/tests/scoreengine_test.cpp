#include "notation-engine/scoreengine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "model/inform.h"
#include "model/symbols.h"
#include "notation-engine/tests/engine_fixture.h"
#include "platform/canvas/bitmap.h"
#include "platform/canvas/cairocanvas.h"

using namespace qk;
using namespace qk::test;
using namespace qk::notation;

namespace {

using NumView = EngineView<CNumberedEngine>;

struct Item {
    int32_t tick;
    uint32_t length;
    bool rest;
};

std::vector<Item> Items(const std::vector<CDisplayNote>& list) {
    std::vector<Item> out;
    for (const CDisplayNote& d : list) out.push_back({d.tick, d.length, d.IsRest()});
    return out;
}

bool operator==(const Item& a, const Item& b) { return a.tick == b.tick && a.length == b.length && a.rest == b.rest; }

void PrintTo(const Item& i, std::ostream* os) { *os << "{" << i.tick << "," << i.length << "," << i.rest << "}"; }

}  // namespace

// At 120 ticks per quarter the grid unit is 30 ticks: a note at tick 28 is
// shown at 30, a 10-tick note one unit long; gaps are rests, split at the end
// of the measure's first beat group.
TEST(ScoreEngineLayout, DisplayTicksAndRests) {
    EngineSong s;
    s.Note(28, 60, 10);
    s.Note(480 + 240, 62, 240);
    NumView v(s.song, 600, CMeasureWindow::kKeyNumbered);
    v.Paint();
    ASSERT_EQ(v.window.GetVisibleCount(), 2);
    const std::vector<Item> expected = {
        {0, 30, true},   {30, 30, false},  {60, 60, true},   {120, 360, true},
        {480, 120, true}, {600, 120, true}, {720, 240, false},
    };
    EXPECT_EQ(Items(v.engine.GetLayoutList()), expected);
    const CDisplayNote& n = v.engine.GetLayoutList()[1];
    EXPECT_EQ(n.key, 60);
    ASSERT_NE(n.source, nullptr);
    EXPECT_EQ(n.source->GetTick(), 28);
}

TEST(ScoreEngineLayout, SixEightGapsAndWholeMeasureRests) {
    EngineSong s(0, 6, 8);
    // 6/8 at 120: a measure is 360 ticks, a beat group three eighths.
    s.Note(0, 60, 60);            // gap 60..360: two eighths, then three
    s.Note(360, 60, 240);         // gap 600..720 starts in the second half: one rest
    NumView v(s.song, 900, CMeasureWindow::kKeyNumbered);
    v.Paint();
    ASSERT_GE(v.window.GetVisibleCount(), 3);
    const std::vector<Item> list = Items(v.engine.GetLayoutList());
    ASSERT_GE(list.size(), 6u);
    const std::vector<Item> head(list.begin(), list.begin() + 6);
    const std::vector<Item> expected = {
        {0, 60, false}, {60, 120, true}, {180, 180, true}, {360, 240, false}, {600, 120, true},
        {720, 360, true},  // an empty measure is one rest
    };
    EXPECT_EQ(head, expected);
}

TEST(ScoreEngineLayout, TupletsShowAllTheirSlots) {
    EngineSong s;
    ASSERT_NE(s.Member(120, 60, 40), nullptr);
    ASSERT_NE(s.Member(200, 64, 40), nullptr);   // the third slot; the second stays a rest
    ASSERT_NE(s.Member(200, 67, 40), nullptr);   // a chord in the third slot
    NumView v(s.song, 700, CMeasureWindow::kKeyNumbered);
    v.Paint();
    const CDisplayNote* head = nullptr;
    for (const CDisplayNote& d : v.engine.GetLayoutList())
        if (d.IsHead()) head = &d;
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->tick, 120);
    EXPECT_EQ(head->length, 120u);
    EXPECT_EQ(head->groupSlots, 3);
    const std::vector<Item> expected = {{120, 40, false}, {160, 40, true}, {200, 40, false}, {200, 40, false}};
    EXPECT_EQ(Items(head->members), expected);
    EXPECT_EQ(head->members[2].key, 64);
    EXPECT_EQ(head->members[3].key, 67);
}

// The displayed length in 32nds: cut at the beat or measure end, lowered to a
// length that one glyph shows, rounded up to even 32nds unless the grid is fine.
TEST(ScoreEngineLayout, DisplayedLengthTable) {
    EngineSong s;
    NumView v(s.song, 700, CMeasureWindow::kKeyNumbered);
    v.Paint();
    struct Case {
        int32_t tick;
        int64_t length;
        bool rest;
        int normal;
        int fine;
    } cases[] = {
        {0, 480, false, 32, 32},    // whole
        {0, 360, false, 24, 24},    // dotted half
        {0, 240, false, 16, 16},    // half
        {0, 210, false, 14, 14},    // double-dotted quarter
        {0, 180, false, 12, 12},    // dotted quarter
        {0, 120, false, 8, 8},      // quarter
        {0, 105, false, 8, 7},      // double-dotted eighth
        {0, 90, false, 6, 6},       // dotted eighth
        {0, 60, false, 4, 4},       // eighth
        {0, 45, false, 4, 3},       // dotted sixteenth
        {0, 30, false, 2, 2},       // sixteenth
        {0, 15, false, 2, 1},       // thirty-second
        {0, 600, false, 32, 32},    // cut at the measure end
        {30, 240, false, 6, 6},     // off the beat: cut at the beat end
        {60, 360, false, 24, 24},   // an eighth into the beat, long: to the measure end, lowered
        {60, 360, true, 4, 4},      // the same rest stops at the beat
        {360, 240, false, 8, 8},    // the last beat
        {0, 170, false, 8, 8},      // 11 32nds lowered to 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tick << "+" << c.length << (c.rest ? " rest" : ""));
        v.window.SetGridMode(CMeasureWindow::kGridNormal);
        EXPECT_EQ(v.engine.DisplayedLength(c.tick, c.length, c.rest), c.normal);
        v.window.SetGridMode(CMeasureWindow::kGridFine);
        EXPECT_EQ(v.engine.DisplayedLength(c.tick, c.length, c.rest), c.fine);
    }
}

TEST(ScoreEngineLayout, PiecesTieAcrossTheBarLine) {
    EngineSong s;
    NumView v(s.song, 700, CMeasureWindow::kKeyNumbered);
    v.Paint();
    const std::vector<CNotePiece> p = v.engine.Pieces(240, 360, false);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].tick, 240);
    EXPECT_EQ(p[0].len32, 16);
    EXPECT_FALSE(p[0].tied);
    EXPECT_EQ(p[1].tick, 480);
    EXPECT_EQ(p[1].len32, 8);
    EXPECT_TRUE(p[1].tied);
    // Hostile lengths end.
    EXPECT_LE(v.engine.Pieces(0, int64_t{1} << 40, false).size(), 256u);
    EXPECT_TRUE(v.engine.Pieces(0, 0, false).empty());
}

// The measure furniture: bar lines of each kind as glyphs between blanks with
// a hit area each, ending numbers, the final bar line at the song's end.
TEST(ScoreEngineFurniture, BarLineKindsAndEndings) {
    EngineSong s;
    s.song.GetMeasures()->SetMeasureCount(5);
    auto mark = [&](int measure, uint8_t kind, std::vector<uint8_t> data = {}) {
        auto m = std::make_unique<CInformation>(measure, kind);
        m->SetData(kind, data);
        s.song.GetInformList()->Append(std::move(m));
    };
    mark(1, 3);
    mark(2, 5);
    mark(2, 15, {5, 0, 0, 0});
    mark(3, 4 | 0x10);
    NumView v(s.song, 3000, CMeasureWindow::kKeyNumbered);
    v.Paint();
    ASSERT_GE(v.window.GetVisibleCount(), 6);
    struct Bar {
        int measure;
        int kind;
        std::string text;
    } bars[] = {
        {1, 3, Byte(0x20) + Byte(0x5D) + Byte(0x20)},
        {2, 5, BarLineText(5)},
        {3, 4, Byte(0x20) + Byte(0x7D) + Byte(0x20)},
        {4, 1, Byte(0x20) + Byte(0x6C) + Byte(0x20)},
        {5, 2, Byte(0x20) + Byte(0xD3) + Byte(0x20)},
    };
    for (const Bar& b : bars) {
        SCOPED_TRACE(b.measure);
        const int x = v.window.GetLaidEndX(b.measure - 1);
        int extra = -1;
        EXPECT_EQ(v.engine.HitTestItem(x, v.engine.GetHitAreas().back().y, &extra), b.kind);
        EXPECT_EQ(extra, b.measure);
        bool drawn = false;
        for (const RecordedOp* op : v.TextsOf(b.text))
            if (op->points[0].x == x && op->font.face == kMusicFontFace) drawn = true;
        EXPECT_TRUE(drawn);
    }
    // The flag bits above the low four draw their own glyph at the bar line.
    // Raised drawing: a white shadow up-left, then the glyph in black.
    const auto flagGlyph = v.TextsOf(BarLineText(16));
    ASSERT_EQ(flagGlyph.size(), 2u);
    EXPECT_EQ(flagGlyph[0]->color, kWhite);
    EXPECT_EQ(flagGlyph[1]->color, kBlack);
    EXPECT_EQ(flagGlyph[0]->points[0].x, flagGlyph[1]->points[0].x - 1);
    EXPECT_EQ(flagGlyph[0]->points[0].y, flagGlyph[1]->points[0].y - 1);
    // Ending numbers in the third font.
    const auto ending = v.TextsOf("1,3");
    ASSERT_EQ(ending.size(), 1u);
    EXPECT_EQ(ending[0]->font.charSet, CharSet::Ansi);
    EXPECT_EQ(ending[0]->font.height, -14);
    // Nothing past the final bar line.
    for (const CHitArea& a : v.engine.GetHitAreas()) EXPECT_LE(a.extra, 5);
}

TEST(ScoreEngineHit, NoteBeforeBarLine) {
    EngineSong s;
    s.Note(475, 60, 10);   // shown at 480, the start of measure 1
    NumView v(s.song, 700, CMeasureWindow::kKeyNumbered);
    v.Paint();
    const int x = v.window.TickToX(480);
    // The bar line of measure 1 stands 3 pixels left of its first tick.
    const int bar = v.window.GetLaidEndX(0);
    ASSERT_LE(std::abs(bar - x), 24);
    CNoteData* note = v.engine.HitTestNote((x + bar) / 2, v.engine.GetTopY());
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetTick(), 475);
    int extra = 0;
    EXPECT_EQ(v.engine.HitTestItem((x + bar) / 2, v.engine.GetTopY() - 2, &extra), 1);
    EXPECT_EQ(v.engine.GetNoteX(note), x);
    EXPECT_EQ(v.engine.GetNoteX(nullptr), -1);
    EXPECT_EQ(v.engine.HitTestNote(5000, 5000), nullptr);
}

TEST(ScoreEngineEntry, InputTicks) {
    CNumberedEngine e;
    EngineSong s;
    CMeasureWindow w(&s.song);
    e.Init(&s.song, &w, false);
    const int32_t plain[] = {480, 240, 120, 60, 30, 15};
    for (int code = 1; code <= 6; ++code) {
        e.SetNoteValue(code, 0);
        EXPECT_EQ(e.GetInputTicks(), plain[code - 1]);
        e.SetNoteValue(code, 1);
        EXPECT_EQ(e.GetInputTicks(), plain[code - 1] * 3 / 2);
        e.SetNoteValue(code, 2);
        EXPECT_EQ(e.GetInputTicks(), plain[code - 1] + plain[code - 1] * 3 / 4);
    }
    e.SetNoteValue(9, 0);
    EXPECT_EQ(e.GetInputTicks(), 120);
}

TEST(ScoreEngineEntry, ScaleNotesRestsDuplicatesAndTriplets) {
    EngineSong s;
    NumView v(s.song, 700, CMeasureWindow::kKeyNumbered);
    CNumberedEngine& e = v.engine;
    e.SetNoteValue(3, 0);
    int32_t len = 0;
    // Degree 7 and -1 are rests: no note, the cursor moves a quarter.
    EXPECT_EQ(e.EnterScaleNote(1, 0, 7, 0, &len), nullptr);
    EXPECT_EQ(len, 120);
    len = 0;
    EXPECT_EQ(e.EnterScaleNote(1, 0, -1, 0, &len), nullptr);
    EXPECT_EQ(len, 120);
    CNoteData* n = e.EnterScaleNote(1, 0, 4, 1, &len);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->key, 67);
    EXPECT_EQ(n->accidental, 1);
    EXPECT_EQ(n->length, 120u);
    EXPECT_EQ(n->flags & CNoteData::kUpperStaff, CNoteData::kUpperStaff);
    // The same degree and accidental at the same grid tick is refused.
    EXPECT_EQ(e.EnterScaleNote(1, 0, 4, 1, &len), nullptr);
    EXPECT_NE(e.EnterScaleNote(1, 0, 4, 0, &len), nullptr);
    EXPECT_TRUE(s.List().CanUndo());
    s.List().Undo();
    s.List().Undo();
    EXPECT_EQ(s.List().GetVisibleEnd(), 0);

    // Triplet mode: a quarter becomes 80 ticks in a triplet group.
    v.window.SetGridMode(CMeasureWindow::kGridTriplet);
    CNoteData* t = e.EnterScaleNote(1, 480, 0, 0, &len);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(len, 80);
    EXPECT_EQ(t->length, 80u);
    CNoteData* head = s.List().FindHead(t);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->length, 240u);
    // Outside triplet mode an entry inside the group is refused.
    v.window.SetGridMode(CMeasureWindow::kGridNormal);
    EXPECT_EQ(e.EnterScaleNote(1, 560, 1, 0, &len), nullptr);
    // A note past the song's end raises its length.
    s.song.GetMeasures()->SetMeasureCount(2);
    EXPECT_NE(e.EnterScaleNote(1, 480 * 5, 2, 0, &len), nullptr);
    EXPECT_GE(s.song.GetMeasures()->GetMeasureCount(), 6u);
}

TEST(ScoreEngineEntry, NoteAtPoint) {
    EngineSong s;
    NumView v(s.song, 700, CMeasureWindow::kKeyNumbered);
    v.Paint();
    CNumberedEngine& e = v.engine;
    const int x = v.window.TickToX(240);
    // Two pixels per step: 8 pixels above the line is 4 keys above 60: E.
    CNoteData* n = e.EnterNoteAtPoint(1, x, e.GetTopY() - 8);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->GetTick(), 240);
    EXPECT_EQ(n->key, 64);
    // A black key is lowered to the white key below.
    n = e.EnterNoteAtPoint(1, x, e.GetTopY() - 2, 60);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->key, 60);
    EXPECT_EQ(n->length, 60u);
    // Outside the measures nothing is entered.
    EXPECT_EQ(e.EnterNoteAtPoint(1, 2, e.GetTopY()), nullptr);
}

// Keys and mouse enter by one rule: a new note ends the notes held over its
// tick there, in the same undo step; notes that end at the tick, notes of the
// same tick and the notes of another voice keep their lengths.
TEST(ScoreEngineEntry, AnEnteredNoteEndsTheNotesHeldOverItsTick) {
    struct Case {
        const char* name;
        bool mouse;
        int32_t tick;
        std::vector<std::tuple<int32_t, int, uint32_t>> after;  // tick, key, length
        int32_t touchedFrom;
    };
    // Before: a half G at 240 (beats 3-4), a quarter A at 0 and a whole C at
    // 480 with an E beside it (a chord).
    const std::vector<Case> cases = {
        {"key over the held half", false, 360, {{0, 69, 120}, {240, 67, 120}, {360, 65, 120}, {480, 60, 480}, {480, 64, 480}}, 240},
        {"mouse over the held half", true, 360, {{0, 69, 120}, {240, 67, 120}, {360, 65, 120}, {480, 60, 480}, {480, 64, 480}}, 240},
        {"key where the half ends", false, 120, {{0, 69, 120}, {120, 65, 120}, {240, 67, 240}, {480, 60, 480}, {480, 64, 480}}, 120},
        {"key on the chord's tick", false, 480, {{0, 69, 120}, {240, 67, 240}, {480, 60, 480}, {480, 64, 480}, {480, 65, 120}}, 480},
        {"mouse over the chord", true, 720, {{0, 69, 120}, {240, 67, 240}, {480, 60, 240}, {480, 64, 240}, {720, 65, 120}}, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineSong s;
        s.Note(0, 69, 120);
        s.Note(240, 67, 240);
        s.Note(480, 60, 480);
        s.Note(480, 64, 480);
        // The second voice's long note is not the first voice's to cut.
        CNoteList* second = s.List().AppendList();
        auto other = std::make_unique<CNoteData>(72, 100, 960, 0);
        other->SetTick(0);
        second->InsertNewNote(std::move(other));
        s.List().GetUndoList()->RemoveAll();
        NumView v(s.song, 1200, CMeasureWindow::kKeyNumbered);
        v.Paint();
        CNumberedEngine& e = v.engine;
        e.SetNoteValue(3, 0);
        e.SetBaseKey(60);
        int32_t touched = -1;
        CNoteData* n = nullptr;
        if (c.mouse) {
            // F: five keys above the line's C, two pixels a key.
            n = e.EnterNoteAtPoint(1, v.window.TickToX(c.tick), e.GetTopY() - 10, -1, &touched);
        } else {
            int32_t len = 0;
            n = e.EnterScaleNote(1, c.tick, 3, 0, &len, 0, &touched);
        }
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->key, 65);
        EXPECT_EQ(touched, c.touchedFrom);
        std::vector<std::tuple<int32_t, int, uint32_t>> after;
        s.List().ForEachVisibleNote(
            [&](const CNoteData* x, const CNoteData*) { after.emplace_back(x->GetTick(), x->key, x->length); });
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, c.after);
        uint32_t secondLength = 0;
        second->ForEachVisibleNote([&](const CNoteData* x, const CNoteData*) { secondLength = x->length; });
        EXPECT_EQ(secondLength, 960u);
        // One undo step takes the note and the cut back.
        ASSERT_TRUE(s.List().CanUndo());
        s.List().Undo();
        EXPECT_FALSE(s.List().CanUndo());
        std::vector<std::tuple<int32_t, int, uint32_t>> undone;
        s.List().ForEachVisibleNote(
            [&](const CNoteData* x, const CNoteData*) { undone.emplace_back(x->GetTick(), x->key, x->length); });
        std::sort(undone.begin(), undone.end());
        const std::vector<std::tuple<int32_t, int, uint32_t>> before = {
            {0, 69, 120}, {240, 67, 240}, {480, 60, 480}, {480, 64, 480}};
        EXPECT_EQ(undone, before);
    }
}

// Backspace deletes the current voice's notes at the x of a tick (or the last
// ones before it), tuplet members through their chain, as one undo step.
TEST(ScoreEngineEntry, BackspaceDeletesOnlyTheVoicesNotes) {
    EngineSong s;
    s.Note(0, 60, 120);
    s.Note(0, 64, 120);          // a chord
    s.Member(120, 62, 40);
    s.Member(160, 64, 40);
    CNoteList* second = s.List().AppendList();
    auto other = std::make_unique<CNoteData>(72, 100, 120, 0);
    other->SetTick(0);
    CNoteData* otherNote = second->InsertNewNote(std::move(other));
    NumView v(s.song, 700, CMeasureWindow::kKeyNumbered);
    v.Paint(1, 0);
    CNumberedEngine& e = v.engine;

    // The last notes before the tuplet's third slot: its second member.
    int32_t to = e.BackspaceNote(200, true);
    EXPECT_EQ(to, v.window.XToTick(v.window.TickToX(160), true));
    CNoteData* head = s.List().FindHeadAt(120);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->CountVisibleMembers(), 1);
    EXPECT_TRUE(head->IsVisible());
    // The chord at 0 goes as one step; the other list's note stays.
    to = e.BackspaceNote(0, false);
    EXPECT_EQ(to, 0);
    EXPECT_TRUE(otherNote->IsVisible());
    int live = 0;
    s.List().ForEachVisibleNote([&](CNoteData*, CNoteData*) { ++live; });
    EXPECT_EQ(live, 1);
    s.List().Undo();
    live = 0;
    s.List().ForEachVisibleNote([&](CNoteData*, CNoteData*) { ++live; });
    EXPECT_EQ(live, 3);
    s.List().Undo();
    EXPECT_EQ(head->CountVisibleMembers(), 2);
    // Deleting the last member takes the head with it, and undo brings both.
    v.Paint(1, 0);
    e.BackspaceNote(160, false);
    e.BackspaceNote(120, false);
    EXPECT_TRUE(head->IsDeleted());
    s.List().Undo();
    EXPECT_TRUE(head->IsVisible());
    EXPECT_EQ(head->CountVisibleMembers(), 1);
    // Off screen nothing changes.
    EXPECT_EQ(e.BackspaceNote(480 * 50, false), 480 * 50);

    // Painting the other voice: backspace there leaves voice 0 alone.
    v.Paint(1, 1);
    EXPECT_EQ(e.BackspaceNote(0, false), 0);
    EXPECT_TRUE(otherNote->IsDeleted());
    live = 0;
    s.List().ForEachVisibleNote([&](CNoteData*, CNoteData*) { ++live; });
    EXPECT_EQ(live, 3);
}

TEST(ScoreEngineEntry, PitchDragWritesPitchAtTheEnd) {
    EngineSong s;
    CNoteData* n = s.Note(0, 60, 120);
    NumView v(s.song, 700, CMeasureWindow::kKeyNumbered);
    v.Paint();
    v.engine.BeginPitchDrag(n, 100);
    v.engine.SetPitchFromY(96);   // two steps up from the dragged key
    EXPECT_EQ(n->key, 60);
    v.engine.EndPitchDrag();
    EXPECT_EQ(n->key, 62);
    EXPECT_EQ(v.engine.GetDraggedNote(), nullptr);
}

TEST(ScoreEngineFonts, FontsOfAPaint) {
    EngineSong s;
    s.Note(0, 60, 120);
    NumView v(s.song, 700, CMeasureWindow::kKeyNumbered);
    v.Paint();
    EXPECT_EQ(v.engine.GetFonts().musicPx, 24);
    // A missing music font: nothing is drawn.
    v.dc.SetMissingFaces({kSymbolFontFace});
    v.Paint();
    EXPECT_TRUE(v.dc.Ops().empty());
    EXPECT_TRUE(v.engine.GetHitAreas().empty());
    // The fixed size of small painters: 20, 15 and 10 pixels, no clef or key.
    v.dc.SetMissingFaces({});
    CNumberedEngine fixed;
    fixed.Init(&s.song, &v.window, true);
    v.dc.Clear();
    fixed.PrepareLayout(v.dc, 1, 0);
    EXPECT_EQ(fixed.GetFonts().musicPx, 20);
    EXPECT_TRUE(v.TextsOf("1=").empty());
    bool digit = false;
    for (const RecordedOp* op : v.TextsOf("1")) digit |= op->font.height == -20;
    EXPECT_TRUE(digit);
}

// While a symbol is dragged, the pixels under its last place come back from
// the back buffer and the new place is saved.
TEST(ScoreEngineBackBuffer, SaveUnderRestoresTheLastRectangle) {
    CNumberedEngine e;
    Bitmap page(100, 100);
    auto dc = CairoCanvas::ForBitmap(page);
    dc->FillSolidRect({10, 10, 20, 20}, Rgb(255, 0, 0));
    e.SaveUnder(*dc, {0, 0, 30, 30});
    dc->FillSolidRect({0, 0, 30, 30}, Rgb(0, 0, 255));   // the dragged symbol drawn there
    dc->Flush();
    EXPECT_EQ(page.PixelAt(15, 15), Rgb(0, 0, 255));
    e.SaveUnder(*dc, {50, 50, 60, 60});
    dc->Flush();
    EXPECT_EQ(page.PixelAt(15, 15), Rgb(255, 0, 0));
    EXPECT_EQ(page.PixelAt(25, 25), kWhite);
    dc->FillSolidRect({50, 50, 60, 60}, Rgb(0, 255, 0));
    e.SaveUnder(*dc, {});
    dc->Flush();
    EXPECT_EQ(page.PixelAt(55, 55), kWhite);
    e.FreeBackBuffer();
}
