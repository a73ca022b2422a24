// The melody view's controller, driven headless: painting through the
// recording canvas, mouse entry, drags as one step of the document's history,
// the chord row, sounding notes, and bar-line styles with undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "model/chords.h"
#include "model/inform.h"
#include "model/measure.h"
#include "model/notes.h"
#include "model/symbols.h"
#include "notation-view/core/baredit.h"
#include "notation-view/core/numberedview.h"
#include "platform/canvas/recordingcanvas.h"
#include "viewframe/core/doccommands.h"
#include "viewframe/tests/docfakes.h"

#include "notation-engine/tests/glyph_reading.h"
#include "notation-view/tests/viewfixture.h"

namespace {

using namespace viewtest;

TEST_F(View, PaintsTheTrackInBothNotationsWithChordRowAndFocusMark) {
    Paint();
    // Numbered notation: the digits 1 2 3 4 of C D E F in the music font
    // (in black; the raised shadow is white).
    std::string digits;
    for (const qk::RecordedOp* op : rec.Texts())
        if (op->font.charSet == qk::CharSet::Symbol && op->color == qk::kBlack)
            for (char c : op->text)
                if (c >= '1' && c <= '7') digits += c;
    EXPECT_NE(digits.find("1234"), std::string::npos) << digits;
    bool focus = false, chord = false;
    for (const qk::RecordedOp* op : rec.Texts()) {
        if (op->text == "*" && op->color == qk::Rgb(255, 0, 0)) focus = true;
        if (op->text.rfind("C", 0) == 0 && op->color == qk::Rgb(198, 198, 0) && op->points.at(0).y < CNumberedViewLogic::kChordRowHeight)
            chord = true;
    }
    EXPECT_TRUE(focus);
    EXPECT_TRUE(chord);
    EXPECT_GE(view.GetEngine().GetHitAreas().size(), 4u);

    view.SetNotation(Notation::kStaff);
    Paint();
    // Staff notation: note heads (quarter notes, stem up or down) in the music font.
    int heads = 0;
    for (const qk::RecordedOp* op : rec.Texts())
        if (op->font.charSet == qk::CharSet::Symbol && op->color == qk::kBlack)
            for (char c : op->text)
                if (c == 'q' || c == 'Q') ++heads;
    EXPECT_GE(heads, 4);
}

TEST_F(View, ChordNames) {
    EXPECT_EQ(CNumberedViewLogic::ChordName(0, 1), "C ");  // a major triad shows the root
    EXPECT_EQ(CNumberedViewLogic::ChordName(1, 23), "#Cm7");
    EXPECT_EQ(CNumberedViewLogic::ChordName(1 | ChordValue::kFlatSpelling, 23), "bDm7");
}

TEST_F(View, WriteEntersANoteAsOneStepInNumberedNotationOnly) {
    Paint();
    const int x = MeasureX(2);
    const int y = CNumberedViewLogic::kNumberedTop;
    view.OnLeftDown(x, y);
    EXPECT_EQ(sounder.sounding, 1);
    view.OnLeftUp(x, y);
    EXPECT_EQ(sounder.sounding, 0);
    const auto notes = Notes(*doc.GetSong(), 1);
    ASSERT_EQ(notes.size(), 5u);
    EXPECT_EQ(notes.back().first, view.GetMeasureWindow().GetLaidStartTick(2));
    EXPECT_EQ(doc.GetHistory().GetCount(), 1u);
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(Notes(*doc.GetSong(), 1).size(), 4u);

    // Staff notation: the write tool enters nothing.
    view.SetNotation(Notation::kStaff);
    Paint();
    EXPECT_FALSE(view.IsWriteEnabled());
    view.OnLeftDown(MeasureX(2), CNumberedViewLogic::kStaffTop);
    view.OnLeftUp(MeasureX(2), CNumberedViewLogic::kStaffTop);
    EXPECT_EQ(Notes(*doc.GetSong(), 1).size(), 4u);
    EXPECT_EQ(sounder.sounding, 0);
}

TEST_F(View, AChordRowClickPostsTheChordEdit) {
    doc.GetSong()->GetChordArray()->SetValueAt(ChordValue::kRoot, 480, 7);
    doc.GetSong()->GetChordArray()->SetValueAt(ChordValue::kChordType, 480, 23);
    Paint();
    view.OnLeftDown(MeasureX(1) + 1, 5);
    view.OnLeftUp(MeasureX(1) + 1, 5);
    ASSERT_EQ(poster.posts.size(), 1u);
    EXPECT_EQ(poster.posts[0].root, 7);
    EXPECT_EQ(poster.posts[0].type, 23);
    EXPECT_EQ(poster.posts[0].tick, 480);
    // Late in the third beat of that measure: the beat's start, where the same chord holds.
    const int beatX = view.GetMeasureWindow().MeasureBeatToX(1, 2, 100);
    view.OnLeftDown(beatX, 5);
    ASSERT_EQ(poster.posts.size(), 2u);
    EXPECT_EQ(poster.posts[1].tick, 480 + 240);
    EXPECT_EQ(poster.posts[1].root, 7);
    // Nothing entered there.
    EXPECT_EQ(Notes(*doc.GetSong(), 1).size(), 4u);
}

// A drag ends in one of several ways; only a drop on a free place inside the
// measures changes the song, by exactly one step of the history.
TEST_F(View, DragsChangeTheSongByOneStepOrNotAtAll) {
    enum class End { kDropInside, kDropBeforeStart, kDropOnItself, kCaptureLost, kClosed, kFocusLost };
    struct Case {
        const char* what;
        End end;
        Notation notation;
    };
    const Case cases[] = {
        {"dropped inside", End::kDropInside, Notation::kNumbered},
        {"dropped inside (staff)", End::kDropInside, Notation::kStaff},
        {"dropped before tick 0", End::kDropBeforeStart, Notation::kNumbered},
        {"dropped where it was", End::kDropOnItself, Notation::kNumbered},
        {"capture lost", End::kCaptureLost, Notation::kNumbered},
        {"window closed", End::kClosed, Notation::kStaff},
        {"focus lost", End::kFocusLost, Notation::kNumbered},
    };
    for (const Case& c : cases) {
        while (commands.Undo()) {
        }
        const auto before = Notes(*doc.GetSong(), 1);
        const std::size_t steps = doc.GetHistory().GetPosition();
        view.SetNotation(c.notation);
        view.SetTool(Tool::kSelect);
        Paint();
        const CHitArea area = NoteArea(120);
        view.OnLeftDown(area.x, area.y);
        ASSERT_TRUE(view.IsDragging()) << c.what;
        const int targetX = MeasureX(2);
        view.OnMouseMove(targetX, area.y);
        // The ghost moves; the song does not.
        EXPECT_EQ(Notes(*doc.GetSong(), 1), before) << c.what;
        rec.Clear();
        view.PaintOverlays(rec);
        EXPECT_FALSE(rec.OpsOf(qk::OpKind::Rectangle).empty()) << c.what;
        switch (c.end) {
            case End::kDropInside: view.OnLeftUp(targetX, area.y); break;
            case End::kDropBeforeStart: view.OnLeftUp(-200, area.y); break;
            case End::kDropOnItself: view.OnLeftUp(area.x, area.y); break;
            case End::kCaptureLost: view.OnCaptureLost(); break;
            case End::kClosed: view.OnClose(); break;
            case End::kFocusLost: view.OnKillFocus(); view.OnLeftUp(targetX, area.y); break;
        }
        EXPECT_FALSE(view.IsDragging()) << c.what;
        const auto after = Notes(*doc.GetSong(), 1);
        if (c.end == End::kDropInside) {
            ASSERT_EQ(doc.GetHistory().GetPosition(), steps + 1) << c.what;
            auto expected = before;
            expected.erase(expected.begin() + 1);
            expected.emplace_back(view.GetMeasureWindow().GetLaidStartTick(2), before[1].second);
            EXPECT_EQ(after, expected) << c.what;
            ASSERT_TRUE(commands.Undo());
            EXPECT_EQ(Notes(*doc.GetSong(), 1), before) << c.what << ": undone";
        } else {
            EXPECT_EQ(after, before) << c.what;
            EXPECT_EQ(doc.GetHistory().GetPosition(), steps) << c.what;
            EXPECT_EQ(doc.GetSong()->GetNoteList(1)->GetUndoList()->HasPendingNotes(), false) << c.what;
        }
    }
}

TEST_F(View, NoNoteSoundsAfterAnyWayOut) {
    enum class Way { kCaptureLost, kFocusLost, kClosed, kRelease };
    for (Way way : {Way::kCaptureLost, Way::kFocusLost, Way::kClosed, Way::kRelease}) {
        Paint();
        view.SetTool(Tool::kWrite);
        view.OnLeftDown(MeasureX(3), CNumberedViewLogic::kNumberedTop);
        ASSERT_EQ(sounder.sounding, 1);
        // Another slot sounds too (as a key does).
        view.Sounding().Start(0, 1, 72, 120);
        ASSERT_EQ(sounder.sounding, 2);
        switch (way) {
            case Way::kCaptureLost: view.OnCaptureLost(); break;
            case Way::kFocusLost: view.OnKillFocus(); break;
            case Way::kClosed: view.OnClose(); break;
            case Way::kRelease: view.OnLeftUp(MeasureX(3), CNumberedViewLogic::kNumberedTop); break;
        }
        EXPECT_EQ(sounder.sounding, 0) << static_cast<int>(way);
        EXPECT_EQ(view.Sounding().CountSounding(), 0);
    }
    EXPECT_EQ(sounder.on.size(), sounder.off.size());
}

TEST_F(View, ThePlayCursorFollowsTheDocumentsPosition) {
    Paint();
    const int atStart = view.PlayCursorX();
    EXPECT_GE(atStart, 0);
    const DocChangeHint hint = doc.Locate(2, 0, 0);
    EXPECT_FALSE(view.OnUpdate(hint));  // a play-position step: no new layout
    EXPECT_EQ(view.PlayCursorX(), MeasureX(2));
    const qk::Rect strip = view.PlayCursorStrip(doc.GetPosition().tick);
    EXPECT_LE(strip.left, MeasureX(2));
    EXPECT_GT(strip.right, MeasureX(2) + 1);
}

TEST_F(View, BarStylesAreOneUndoStepAndKeepEndingsAndJumps) {
    CMidiFile& song = *doc.GetSong();
    CInformList& marks = *song.GetInformList();
    marks.SetEndingMark(3, 0x01);
    marks.Append(std::make_unique<CInformation>(3, 7));
    const std::vector<uint8_t> original = qk::gallidor::StoreMarks(song);
    auto commit = [this](std::unique_ptr<qk::DocEdit> e, const DocChangeHint& h) {
        return commands.CommitEdit(std::move(e), h, nullptr);
    };
    for (int style : {4, 3, 5, 2, 16}) {
        ASSERT_TRUE(qk::gallidor::SetBarStyle(song, 3, style, commit)) << style;
        ASSERT_NE(marks.FindBarLineMark(3), nullptr);
        EXPECT_NE(marks.FindMark(3, CInformList::kEnding), nullptr) << style;
        EXPECT_NE(marks.FindMark(3, 7), nullptr) << style;
        const std::size_t at = doc.GetHistory().GetPosition();
        ASSERT_TRUE(commands.Undo());
        EXPECT_EQ(qk::gallidor::StoreMarks(song), original) << style;
        EXPECT_EQ(doc.GetHistory().GetPosition(), at - 1);
        ASSERT_TRUE(commands.Redo());
        EXPECT_NE(marks.FindBarLineMark(3), nullptr) << style;
        ASSERT_TRUE(commands.Undo());
    }
    // A plain bar where there is no bar-line mark records nothing.
    const std::size_t count = doc.GetHistory().GetCount();
    EXPECT_FALSE(qk::gallidor::SetBarStyle(song, 3, 1, commit));
    EXPECT_EQ(doc.GetHistory().GetCount(), count);
    EXPECT_EQ(qk::gallidor::StoreMarks(song), original);
}

}  // namespace

namespace {

CSymbolData* AddTempoMark(CMidiFile& song, int32_t tick) {
    auto s = std::make_unique<CSymbolData>();
    s->type = 5;  // a tempo mark
    s->startTick = tick;
    s->endTick = tick;
    s->value1 = std::bit_cast<int32_t>(-2.0f);
    CSymbolData* added = song.GetSymbolList(1)->InsertSymbol(std::move(s));
    song.GetNoteList(1)->GetUndoList()->RemoveAll();
    return added;
}

std::vector<int32_t> VisibleSymbolTicks(CMidiFile& song) {
    std::vector<int32_t> ticks;
    for (const auto& s : *song.GetSymbolList(1))
        if (!s->IsDeleted()) ticks.push_back(s->startTick);
    return ticks;
}

TEST_F(View, ASymbolDragMovesItAsOneStepOrLeavesItWhereItWas) {
    CMidiFile& song = *doc.GetSong();
    AddTempoMark(song, 0);
    struct Case {
        const char* what;
        int dx;          // from the press, in measures (0: the place it came from)
        bool before;     // released left of the measures
        bool moves;
    };
    const Case cases[] = {
        {"two measures on", 2, false, true},
        {"before tick 0", 0, true, false},
        {"where it was", 0, false, false},
    };
    for (const Case& c : cases) {
        Paint();
        ASSERT_FALSE(view.GetEngine().GetSymbolAreas().empty()) << c.what;
        const qk::Rect r = view.GetEngine().GetSymbolAreas().front().rect;
        const int px = (r.left + r.right) / 2, py = (r.top + r.bottom) / 2;
        view.SetTool(Tool::kSelect);
        view.OnLeftDown(px, py);
        ASSERT_TRUE(view.IsDragging()) << c.what << " " << qk::ToString(r);
        const int rx = c.before ? -300 : px + (MeasureX(c.dx) - MeasureX(0));
        view.OnMouseMove(rx, py);
        EXPECT_EQ(VisibleSymbolTicks(song), std::vector<int32_t>{0}) << c.what << ": nothing moves before the release";
        const std::size_t steps = doc.GetHistory().GetPosition();
        view.OnLeftUp(rx, py);
        if (c.moves) {
            EXPECT_EQ(doc.GetHistory().GetPosition(), steps + 1) << c.what;
            EXPECT_EQ(VisibleSymbolTicks(song), std::vector<int32_t>{view.GetMeasureWindow().GetLaidStartTick(c.dx)})
                << c.what;
            ASSERT_TRUE(commands.Undo());
        } else {
            EXPECT_EQ(doc.GetHistory().GetPosition(), steps) << c.what;
        }
        EXPECT_EQ(VisibleSymbolTicks(song), std::vector<int32_t>{0}) << c.what;
    }
}

// A song whose texts are in the document's code page (here GB2312).
TEST(ViewText, LyricsAreDrawnInTheCharacterSetOfTheSongsTexts) {
    qk::test::FakeEngine engine;
    qk::DocumentEnvironment env = qk::test::TestEnvironment();
    env.guiFont.charSet = 134;
    qk::CQkDocumentData doc(&engine, env);
    doc.NewDocument();
    CMidiFile& song = *doc.GetSong();
    for (int i = 0; i < 2; ++i) {
        auto note = CNoteData::FromMidiKey(60, 100, 120);
        note->SetTick(i * 120);
        song.GetNoteList(1)->InsertNewNote(std::move(note));
    }
    // "Star star" in GB2312 under the two notes.
    song.SetLyric(1, "\xd0\xc7 \xd0\xc7");
    CNumberedViewLogic view(doc, nullptr);
    view.SetClientSize(1200, 400);
    qk::RecordingCanvas rec;
    view.Paint(rec);
    int found = 0;
    for (const qk::RecordedOp* op : rec.Texts())
        if (op->text == "\xd0\xc7") {
            ++found;
            EXPECT_EQ(op->font.charSet, qk::CharSet::Gb2312);
        }
    EXPECT_EQ(found, 2);
}

}  // namespace

namespace {

TEST_F(View, TheDeleteToolDeletesANoteThenASymbolEachAsOneStep) {
    CMidiFile& song = *doc.GetSong();
    AddTempoMark(song, 0);
    view.SetTool(Tool::kDelete);
    Paint();
    const CHitArea area = NoteArea(240);
    view.OnLeftDown(area.x, area.y);
    view.OnLeftUp(area.x, area.y);
    EXPECT_EQ(Notes(song, 1).size(), 3u);
    EXPECT_EQ(doc.GetHistory().GetPosition(), 1u);
    Paint();
    const qk::Rect r = view.GetEngine().GetSymbolAreas().front().rect;
    view.OnLeftDown((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    view.OnLeftUp((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_TRUE(VisibleSymbolTicks(song).empty());
    EXPECT_EQ(doc.GetHistory().GetPosition(), 2u);
    // Nothing under the mouse: nothing happens.
    Paint();
    view.OnLeftDown(MeasureX(5), CNumberedViewLogic::kNumberedTop + 150);
    EXPECT_EQ(doc.GetHistory().GetPosition(), 2u);
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(VisibleSymbolTicks(song), std::vector<int32_t>{0});
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(Notes(song, 1).size(), 4u);
}

}  // namespace

namespace {

using namespace viewtest;

// A note dragged up and to another measure lands there with the pitch of
// the travel, as one step; the pitch step and held accidental keys count.
TEST_F(View, DragsMoveNotesInPitchAsWellAsInTime) {
    struct Case {
        const char* what;
        Notation notation;
        int pitchStep;     // pixels per step (numbered notation)
        int halfSpaces;    // travel up in half line spacings (staff notation)
        int travel;        // travel up in pixels (numbered notation)
        bool holdSharp;    // V held during the drag
        int key;
        int accidental;
    };
    const Case cases[] = {
        {"numbered, two steps up (D to E)", Notation::kNumbered, 2, 0, 4, false, 64, 0},
        {"numbered, one step down (D to C#, shown as C)", Notation::kNumbered, 2, 0, -2, false, 60, 0},
        {"numbered, 8 pixels a step: 4 pixels keep the pitch", Notation::kNumbered, 8, 0, 4, false, 62, 0},
        {"numbered, 8 pixels a step: 16 pixels (D to E)", Notation::kNumbered, 8, 0, 16, false, 64, 0},
        {"numbered, sharp held", Notation::kNumbered, 2, 0, 4, true, 64, 1},
        {"numbered, sharp held, no pitch travel", Notation::kNumbered, 2, 0, 0, true, 62, 1},
        {"staff, two white keys up (D to F)", Notation::kStaff, 2, 2, 0, false, 65, 0},
        {"staff, one white key down (D to C)", Notation::kStaff, 2, -1, 0, false, 60, 0},
    };
    for (const Case& c : cases) {
        while (commands.Undo()) {
        }
        const auto before = Notes(*doc.GetSong(), 1);
        const std::size_t steps = doc.GetHistory().GetPosition();
        view.SetNotation(c.notation);
        view.SetPitchStep(c.pitchStep);
        view.SetTool(Tool::kSelect);
        Paint();
        const CHitArea area = NoteArea(120);
        int travel = c.travel;
        if (c.notation == Notation::kStaff)
            travel = c.halfSpaces * std::max(1, static_cast<CStaffEngine&>(view.GetEngine()).GetLineSpacing() / 2);
        view.OnLeftDown(area.x, area.y);
        ASSERT_TRUE(view.IsDragging()) << c.what;
        if (c.holdSharp) view.OnKeyDown('V');
        view.OnMouseMove(MeasureX(2), area.y - travel);
        if (c.notation == Notation::kNumbered) {
            // The ghost shows the digit of the pitch the note would take.
            rec.Clear();
            view.PaintOverlays(rec);
            // C D E in C major are 1 2 3.
            const std::string digit = c.key == 60 ? "1" : c.key == 62 ? "2" : "3";
            bool shown = false;
            for (const qk::RecordedOp* op : rec.Texts())
                if (op->font.charSet == qk::CharSet::Symbol && op->text == digit) shown = true;
            EXPECT_TRUE(shown) << c.what << ": no ghost " << digit;
        }
        view.OnLeftUp(MeasureX(2), area.y - travel);
        if (c.holdSharp) view.OnKeyUp('V');
        ASSERT_EQ(doc.GetHistory().GetPosition(), steps + 1) << c.what;
        CNoteData* moved = doc.GetSong()->GetNoteList(1)->FindNoteFrom(view.GetMeasureWindow().GetLaidStartTick(2));
        ASSERT_NE(moved, nullptr) << c.what;
        EXPECT_EQ(moved->key, c.key) << c.what;
        EXPECT_EQ(moved->accidental, c.accidental) << c.what;
        EXPECT_EQ(Notes(*doc.GetSong(), 1).size(), before.size()) << c.what;
        ASSERT_TRUE(commands.Undo());
        EXPECT_EQ(Notes(*doc.GetSong(), 1), before) << c.what << ": undone";
    }
}

TEST_F(View, ADropInsideATupletChangesThePitchOnly) {
    CNoteList* list = doc.GetSong()->GetNoteList(1);
    for (int i = 0; i < 3; ++i) {
        auto member = std::make_unique<CNoteData>(static_cast<uint8_t>(67), 100, 40, 0);
        member->SetTick(480 + 40 * i);
        member->flags = CNoteData::kGroupKind1;
        ASSERT_TRUE(list->InsertNote(member));
    }
    list->GetUndoList()->RemoveAll();
    view.SetTool(Tool::kSelect);
    Paint();
    const CHitArea area = NoteArea(120);
    view.OnLeftDown(area.x, area.y);
    const int inGroup = view.GetMeasureWindow().TickToX(500);
    view.OnLeftUp(inGroup, area.y - 4);
    const auto notes = Notes(*doc.GetSong(), 1);
    // Still at 120, two steps higher; the group is as it was.
    EXPECT_NE(std::find(notes.begin(), notes.end(), std::make_pair(int32_t{120}, 64)), notes.end());
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(), [](const auto& n) { return n.first >= 480 && n.first < 600; }), 3);
    EXPECT_EQ(doc.GetHistory().GetCount(), 1u);
}

// With the dynamic length the Write tool's drag gives the note's length; a
// click gives one grid unit.
TEST_F(View, TheDynamicLengthComesFromTheDrag) {
    view.SetDynamicLength(true);
    view.SetTool(Tool::kWrite);
    Paint();
    const int y = CNumberedViewLogic::kNumberedTop;
    const int32_t start = view.GetMeasureWindow().GetLaidStartTick(2);
    const int press = MeasureX(2);
    const int release = view.GetMeasureWindow().MeasureBeatToX(2, 2, 0);
    view.OnLeftDown(press, y);
    view.OnMouseMove(release, y);
    // The length being drawn shows over the chord row.
    rec.Clear();
    view.PaintOverlays(rec);
    bool band = false;
    for (const qk::RecordedOp* op : rec.OpsOf(qk::OpKind::FillSolidRect))
        if (op->rect.left == press && op->rect.right == release) band = true;
    EXPECT_TRUE(band);
    view.OnLeftUp(release, y);
    CNoteData* note = doc.GetSong()->GetNoteList(1)->FindNoteFrom(start);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetTick(), start);
    EXPECT_EQ(note->length, 240u);
    EXPECT_EQ(doc.GetHistory().GetCount(), 1u);
    // A click without a drag: one grid unit (a 16th).
    Paint();
    const int press3 = MeasureX(3);
    view.OnLeftDown(press3, y);
    view.OnLeftUp(press3, y);
    note = doc.GetSong()->GetNoteList(1)->FindNoteFrom(view.GetMeasureWindow().GetLaidStartTick(3));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->length, static_cast<uint32_t>(view.GetMeasureWindow().GetTicksPerUnit()));
    // Without the setting the input length holds whatever the drag.
    view.SetDynamicLength(false);
    Paint();
    view.OnLeftDown(MeasureX(4), y);
    view.OnMouseMove(MeasureX(4) + 200, y);
    view.OnLeftUp(MeasureX(4) + 200, y);
    note = doc.GetSong()->GetNoteList(1)->FindNoteFrom(view.GetMeasureWindow().GetLaidStartTick(4));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->length, 120u);
}

// The Write tool's hover ghost: at a tick of the measures, not over a tuplet
// group unless in triplet mode, gone when the mouse leaves; the ghost note is
// the pitch under the mouse.
TEST_F(View, TheWriteToolShowsAGhostWhereANoteWouldGo) {
    CNoteList* list = doc.GetSong()->GetNoteList(1);
    for (int i = 0; i < 3; ++i) {
        auto member = std::make_unique<CNoteData>(static_cast<uint8_t>(67), 100, 40, 0);
        member->SetTick(480 + 40 * i);
        member->flags = CNoteData::kGroupKind1;
        ASSERT_TRUE(list->InsertNote(member));
    }
    view.SetTool(Tool::kWrite);
    Paint();
    auto ghostDigits = [&] {
        rec.Clear();
        view.PaintOverlays(rec);
        std::string digits;
        for (const qk::RecordedOp* op : rec.Texts())
            if (op->font.charSet == qk::CharSet::Symbol) digits += op->text;
        return digits;
    };
    const int x = MeasureX(2);
    const int y = CNumberedViewLogic::kNumberedTop;
    EXPECT_TRUE(view.OnMouseMove(x, y));
    ASSERT_TRUE(view.HoverPoint().has_value());
    // The pitch under the mouse is the note a click enters: its digit shows.
    view.OnLeftDown(x, y);
    view.OnLeftUp(x, y);
    CNoteData* entered = list->FindNoteFrom(view.GetMeasureWindow().GetLaidStartTick(2));
    ASSERT_NE(entered, nullptr);
    ASSERT_TRUE(commands.Undo());
    Paint();
    view.OnMouseMove(x, y);
    const std::string digits = ghostDigits();
    // The digits of the white keys of C major (the song's key).
    static constexpr char kDigit[] = "1-2-34-5-6-7";
    EXPECT_NE(digits.find(kDigit[entered->key % 12]), std::string::npos) << digits;
    // Over the tuplet: none; in triplet mode: there.
    const int overGroup = view.GetMeasureWindow().TickToX(500);
    view.OnMouseMove(overGroup, y);
    EXPECT_FALSE(view.HoverPoint().has_value());
    EXPECT_TRUE(ghostDigits().empty());
    view.SetGridMode(CMeasureWindow::kGridTriplet);
    view.OnMouseMove(overGroup, y);
    EXPECT_TRUE(view.HoverPoint().has_value());
    view.SetGridMode(CMeasureWindow::kGridNormal);
    // Left of the measures, over the chord row, after leaving, with the Select tool: none.
    view.OnMouseMove(-50, y);
    EXPECT_FALSE(view.HoverPoint().has_value());
    view.OnMouseMove(x, 5);
    EXPECT_FALSE(view.HoverPoint().has_value());
    view.OnMouseMove(x, y);
    view.OnMouseLeave();
    EXPECT_FALSE(view.HoverPoint().has_value());
    view.SetTool(Tool::kSelect);
    EXPECT_FALSE(view.OnMouseMove(x, y));
    EXPECT_TRUE(ghostDigits().empty());
}

// Over a shown note the Write tool's ghost leaves the note in sight: its line
// breaks over every note it crosses and the ghost note's ink keeps off every
// note's ink, showing the same pitch it shows for that height away from the
// notes, where it stands at the mouse. Drawn with the real fonts.
TEST_F(View, TheWriteToolsGhostLeavesTheNotesUnderTheMouseInSight) {
    ASSERT_TRUE(qk::test::RegisterTestFonts());
    qk::RecordingCanvas real(qk::DeviceInfo{96, 96, 1200, 400, false}, qk::RecordingCanvas::Metrics::Real);
    view.SetTool(Tool::kWrite);
    view.Paint(real);
    // The ink of each shown note: the music-font texts over its hit area
    // (the digit, its accidental and dots, drawn above the line it is hit on).
    std::vector<qk::Rect> noteInks;
    std::vector<CHitArea> notes;
    for (const CHitArea& a : view.GetEngine().GetHitAreas())
        if (a.kind == 0 && a.item) notes.push_back(a);
    ASSERT_EQ(notes.size(), 4u);
    for (const qk::RecordedOp& op : real.Ops()) {
        if (op.kind != qk::OpKind::Text || op.font.face != qk::kMusicFontFace) continue;
        const std::optional<qk::Rect> ink = qk::test::InkOf(real, op);
        if (!ink) continue;
        const int centre = (ink->left + ink->right) / 2;
        for (const CHitArea& a : notes)
            if (std::abs(centre - a.x) <= CHitArea::kHalfSize && ink->bottom <= a.y + CHitArea::kHalfSize)
                noteInks.push_back(*ink);
    }
    ASSERT_GE(noteInks.size(), notes.size());
    // The ghost note's digits and ink, and whether the line crosses a note's ink.
    struct Ghost {
        std::string digits;
        std::vector<qk::Rect> inks;
        bool lineOverNote = false;
    };
    // What the overlays draw without the ghost (the play cursor) comes first.
    view.OnMouseLeave();
    real.Clear();
    view.PaintOverlays(real);
    const std::size_t withoutGhost = real.Ops().size();
    auto ghostAt = [&](int x, int y) {
        Ghost g;
        view.OnMouseMove(x, y);
        EXPECT_TRUE(view.HoverPoint().has_value()) << x << "," << y;
        real.Clear();
        view.PaintOverlays(real);
        for (std::size_t i = withoutGhost; i < real.Ops().size(); ++i) {
            const qk::RecordedOp& op = real.Ops()[i];
            if (op.kind == qk::OpKind::Line) {
                const qk::Point from = op.points[0], to = op.points[1];
                for (const qk::Rect& ink : noteInks)
                    g.lineOverNote = g.lineOverNote ||
                                     (from.x >= ink.left && from.x < ink.right && std::min(from.y, to.y) < ink.bottom &&
                                      std::max(from.y, to.y) > ink.top);
            } else if (op.kind == qk::OpKind::Text && op.font.charSet == qk::CharSet::Symbol) {
                g.digits += op.text;
                if (const std::optional<qk::Rect> ink = qk::test::InkOf(real, op)) g.inks.push_back(*ink);
            }
        }
        return g;
    };
    const int emptyX = MeasureX(2);
    for (const CHitArea& a : notes)
        for (const qk::Point at : {qk::Point{a.x, a.y}, qk::Point{a.x - 6, a.y + 4}, qk::Point{a.x + 5, a.y - 14}}) {
            const Ghost over = ghostAt(at.x, at.y);
            EXPECT_FALSE(over.lineOverNote) << "the line crosses a note with the mouse at " << at.x << "," << at.y;
            ASSERT_FALSE(over.inks.empty()) << "no ghost note with the mouse at " << at.x << "," << at.y;
            for (const qk::Rect& ghost : over.inks)
                for (const qk::Rect& note : noteInks)
                    EXPECT_FALSE(qk::test::InkOverlaps(ghost, note))
                        << "the ghost " << qk::test::RectText(ghost) << " covers the note "
                        << qk::test::RectText(note) << " with the mouse at " << at.x << "," << at.y;
            // The same height away from the notes: the same note, at the mouse.
            const Ghost away = ghostAt(emptyX, at.y);
            EXPECT_EQ(over.digits, away.digits) << at.x << "," << at.y;
            EXPECT_FALSE(away.lineOverNote);
            ASSERT_TRUE(view.HoverNotePlace().has_value());
            EXPECT_EQ(*view.HoverNotePlace(), (qk::Point{emptyX + 3, at.y}));
        }
}

}  // namespace
