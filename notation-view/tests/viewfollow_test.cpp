// The melody view as a musician meets it: it follows the play position,
// scrolls across and down, enters by mouse as the keys do, shares the frame's
// one input state, shows one active pane, names chords by the chord grid's
// rule and shows the pointer the tool and the place call for.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/chords.h"
#include "model/measure.h"
#include "notation-view/tests/viewfixture.h"

namespace {

using namespace viewtest;
namespace cmd = qk::gallidor::cmd;
namespace cursor = qk::gallidor::cursor;
using qk::gallidor::NoteFrameState;

// The chord names the chord row drew (text in the chord row's height).
std::vector<std::string> ChordRowNames(const qk::RecordingCanvas& rec) {
    std::vector<std::string> names;
    for (const qk::RecordedOp* op : rec.Texts())
        if (op->points.at(0).y < CNumberedViewLogic::kChordRowHeight &&
            (op->color == qk::Rgb(198, 198, 0) || op->color == qk::Rgb(198, 0, 198)))
            names.push_back(op->text);
    return names;
}

bool HasFocusMark(const qk::RecordingCanvas& rec) {
    for (const qk::RecordedOp* op : rec.Texts())
        if (op->text == "*" && op->color == qk::Rgb(255, 0, 0)) return true;
    return false;
}

// The play position goes anywhere (the transport, another view, playback):
// the view brings its measure in; while the song plays the last shown
// measure counts as out of sight already.
TEST_F(View, TheViewFollowsThePlayPositionWhereverItGoes) {
    doc.GetSong()->GetMeasures()->SetMeasureCount(100);
    Paint();
    const int shown = view.GetVisibleCount();
    ASSERT_GE(shown, 3);
    struct Step {
        const char* what;
        int measure;
        bool playing;
        int first;  // the first shown measure after
    };
    const std::vector<Step> steps = {
        {"inside the first screen: no scroll", 1, false, 0},
        {"the last shown measure, stopped: no scroll", shown - 1, false, 0},
        {"the last shown measure while playing", shown - 1, true, shown - 1},
        {"past the screen while playing", 2 * shown + 3, true, 2 * shown + 3},
        {"go to start", 0, false, 0},
        {"measure 990 of 100: the last measure", 989, false, 99},
        {"last measure", 99, false, 99},
        {"back to 5", 5, false, 5},
    };
    for (const Step& s : steps) {
        doc.SetBusy(s.playing);
        const int before = view.GetFirstMeasure();
        const DocChangeHint hint = doc.Locate(s.measure, 0, 0);
        const bool scrolled = view.OnUpdate(hint);
        EXPECT_EQ(view.GetFirstMeasure(), s.first) << s.what;
        EXPECT_EQ(scrolled, s.first != before) << s.what << ": a scroll repaints the whole view";
        Paint();
        if (s.measure < 100) EXPECT_GE(view.PlayCursorX(), 0) << s.what << ": the cursor shows";
    }
    doc.SetBusy(false);
}

// A view opened while the song stands (or plays) past its first screen
// opens there.
TEST(ViewOpen, AViewOpensWhereThePlayPositionIs) {
    qk::test::FakeEngine engine;
    qk::CQkDocumentData doc(&engine, qk::test::TestEnvironment());
    doc.NewDocument();
    doc.Locate(12, 2, 0);
    doc.SetBusy(true);
    CNumberedViewLogic view(doc, nullptr);
    view.SetClientSize(1200, 400);
    EXPECT_EQ(view.GetFirstMeasure(), 12);
    qk::RecordingCanvas rec;
    view.Paint(rec);
    EXPECT_GE(view.PlayCursorX(), 0);
}

// The scroll bars: across, the song's measures with the shown ones as the
// thumb; down, a low pane reaches the lyrics under the staves, the chord row
// staying where it is.
TEST_F(View, ALowPaneScrollsDownToItsLyrics) {
    CMidiFile& song = *doc.GetSong();
    song.SetLyric(1, "la li lo lu\r\nda di do du");
    view.SetNotation(Notation::kStaff);
    EXPECT_EQ(view.GetScrollRange(),
              static_cast<int>(song.GetMeasures()->GetMeasureCount()) - 1 + view.GetVisibleCount());
    view.SetClientSize(1200, 200);
    Paint();
    const auto lyricTops = [&] {
        std::vector<int> tops;
        for (const qk::RecordedOp* op : rec.Texts())
            if (op->text == "la" || op->text == "du") tops.push_back(op->points.at(0).y);
        return tops;
    };
    std::vector<int> tops = lyricTops();
    ASSERT_EQ(tops.size(), 2u);
    EXPECT_GT(*std::max_element(tops.begin(), tops.end()), 200 - 10) << "the second verse is below the pane";
    const int range = view.GetVerticalRange();
    ASSERT_GT(range, 0);
    view.SetVerticalScroll(range + 50);  // clamped
    EXPECT_EQ(view.GetVerticalScroll(), range);
    Paint();
    tops = lyricTops();
    ASSERT_EQ(tops.size(), 2u);
    for (int y : tops) {
        EXPECT_GT(y, CNumberedViewLogic::kChordRowHeight);
        EXPECT_LT(y + 12, 200) << "every verse shows";
    }
    // The chord row is drawn at the top, over what scrolled under it.
    EXPECT_FALSE(ChordRowNames(rec).empty());
    // A tall pane has nothing to scroll.
    view.SetClientSize(1200, 900);
    Paint();
    EXPECT_EQ(view.GetVerticalRange(), 0);
    EXPECT_EQ(view.GetVerticalScroll(), 0);
}

// A note entered with the mouse over a held note ends it there, as keyboard
// entry does: one step of the history that Undo takes back whole.
TEST_F(View, AMouseNoteOverAHeldNoteCutsItAsAKeyDoes) {
    CNoteList* list = doc.GetSong()->GetNoteList(1);
    list->DeleteAllNotes();
    auto half = CNoteData::FromMidiKey(67, 100, 240);
    half->SetTick(240);
    list->InsertNewNote(std::move(half));
    list->GetUndoList()->RemoveAll();
    view.SetTool(Tool::kWrite);
    Paint();
    const std::size_t steps = doc.GetHistory().GetPosition();
    // Beat 4 of the first measure, a little above the line.
    view.OnLeftDown(view.GetMeasureWindow().TickToX(360), CNumberedViewLogic::kNumberedTop - 10);
    view.OnLeftUp(view.GetMeasureWindow().TickToX(360), CNumberedViewLogic::kNumberedTop - 10);
    std::vector<std::pair<int32_t, uint32_t>> notes;
    list->ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) { notes.emplace_back(n->GetTick(), n->length); });
    EXPECT_EQ(notes, (std::vector<std::pair<int32_t, uint32_t>>{{240, 120}, {360, 120}}));
    EXPECT_EQ(doc.GetHistory().GetPosition(), steps + 1);
    ASSERT_TRUE(commands.Undo());
    notes.clear();
    list->ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) { notes.emplace_back(n->GetTick(), n->length); });
    EXPECT_EQ(notes, (std::vector<std::pair<int32_t, uint32_t>>{{240, 240}}));
}

// The length, dot and octave keys change the frame's one state, which the
// palette shows and its clicks change; nothing restores an old value.
TEST_F(View, KeysPaletteAndMenusChangeOneState) {
    NoteFrameState state;
    state.SetTool(qk::EditTool::kWrite);
    view.AttachFrameState(&state);
    struct Step {
        const char* what;
        char key;      // a key typed, or 0
        int command;   // else a palette or menu command
        int lengthIndex, dots, octave;
    };
    const std::vector<Step> steps = {
        {"F: eighth", 'F', 0, 3, 0, 0},
        {"'.': dotted eighth", '.', 0, 3, 1, 0},
        {"T: octave up", 'T', 0, 3, 1, 1},
        {"palette half", 0, cmd::kFirstLength + 1, 1, 0, 1},
        {"'.' on the half", '.', 0, 1, 1, 1},
        {"'.' again: double dot", '.', 0, 1, 2, 1},
        {"menu octave -1", 0, cmd::kFirstOctave + 2, 1, 2, -1},
        {"G: sixteenth", 'G', 0, 4, 0, -1},
        {"H without the fine grid: no change", 'H', 0, 4, 0, -1},
    };
    for (const Step& s : steps) {
        if (s.key != 0) {
            EXPECT_TRUE(view.OnKeyDown(s.key)) << s.what;
            view.OnKeyUp(s.key);
        } else {
            ASSERT_TRUE(state.Execute(s.command)) << s.what;
            view.ApplyFrameState();
        }
        EXPECT_EQ(state.GetLengthIndex(), s.lengthIndex) << s.what;
        EXPECT_EQ(state.GetDots(), s.dots) << s.what;
        EXPECT_EQ(state.GetOctave(), s.octave) << s.what;
        EXPECT_EQ(view.GetLengthCode(), s.lengthIndex + 1) << s.what;
        EXPECT_EQ(view.GetDots(), s.dots) << s.what;
        EXPECT_EQ(view.GetOctave(), s.octave) << s.what;
    }
    // What is entered next is what the state says: a 16th an octave down.
    doc.GetSong()->GetNoteList(1)->DeleteAllNotes();
    doc.Locate(0, 0, 0);
    Paint();
    view.OnKeyDown('1');
    view.OnKeyUp('1');
    std::vector<std::pair<int, uint32_t>> notes;
    doc.GetSong()->GetNoteList(1)->ForEachVisibleNote(
        [&](const CNoteData* n, const CNoteData*) { notes.emplace_back(n->key, n->length); });
    EXPECT_EQ(notes, (std::vector<std::pair<int, uint32_t>>{{48, 30}}));
}

// The frame's dynamic length reaches the view: a Write drag over two beats
// enters a half; the octave chosen while staff notation shows is the one
// typed in.
TEST_F(View, DynamicLengthAndTheStaffOctaveComeFromTheFrame) {
    NoteFrameState state;
    view.AttachFrameState(&state);
    ASSERT_TRUE(state.Execute(cmd::kWrite));
    ASSERT_TRUE(state.Execute(cmd::kDynamicNote));
    view.ApplyFrameState();
    EXPECT_EQ(view.GetTool(), Tool::kWrite);
    Paint();
    const int y = CNumberedViewLogic::kNumberedTop;
    const int32_t start = view.GetMeasureWindow().GetLaidStartTick(2);
    const int press = MeasureX(2);
    const int release = view.GetMeasureWindow().MeasureBeatToX(2, 2, 0);
    view.OnLeftDown(press, y);
    view.OnMouseMove(release, y);
    view.OnLeftUp(release, y);
    CNoteData* note = doc.GetSong()->GetNoteList(1)->FindNoteFrom(start);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->length, 240u);

    // Staff notation shown, octave +1 from the menu: '1' types the C above
    // middle C.
    view.SetNotation(Notation::kStaff);
    ASSERT_TRUE(state.Execute(cmd::kFirstOctave + 4));
    view.ApplyFrameState();
    doc.Locate(5, 0, 0);
    Paint();
    view.OnKeyDown('1');
    view.OnKeyUp('1');
    note = doc.GetSong()->GetNoteList(1)->FindNoteFrom(view.GetMeasureWindow().GetMeasureStartTick(5));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->key, 72);
}

// Two panes of a frame: the active one shows the focus mark and the chord row
// and takes chord clicks; in the other the chord row's place is notation.
TEST_F(View, OnlyTheActivePaneShowsTheChordRowAndTakesItsClicks) {
    CNumberedViewLogic lower(doc, &poster);
    lower.SetClientSize(1200, 400);
    lower.SetActive(false);
    lower.SetTool(Tool::kSelect);
    view.SetTool(Tool::kSelect);
    Paint();
    EXPECT_TRUE(HasFocusMark(rec));
    EXPECT_FALSE(ChordRowNames(rec).empty());
    qk::RecordingCanvas lowerRec;
    lower.Paint(lowerRec);
    EXPECT_FALSE(HasFocusMark(lowerRec));
    EXPECT_TRUE(ChordRowNames(lowerRec).empty());
    const int x = MeasureX(1) + 4;
    lower.OnLeftDown(x, 6);
    lower.OnLeftUp(x, 6);
    EXPECT_TRUE(poster.posts.empty()) << "the pane without a chord row took a chord click";
    view.OnLeftDown(x, 6);
    view.OnLeftUp(x, 6);
    EXPECT_EQ(poster.posts.size(), 1u);
    // The other pane becomes the active one.
    view.SetActive(false);
    lower.SetActive(true);
    lower.Paint(lowerRec);
    EXPECT_TRUE(HasFocusMark(lowerRec));
    Paint();
    EXPECT_FALSE(HasFocusMark(rec));
}

// The chord row names a chord where it changes, and not again at the left
// edge when it goes on from before the shown measures.
TEST_F(View, TheChordRowNamesAChordOnlyWhereItChanges) {
    CMidiFile& song = *doc.GetSong();
    song.GetMeasures()->SetMeasureCount(40);
    CChordPtrArray& chords = *song.GetChordArray();
    // G (a major triad) from the start, C from beat 3 of measure 3 (index 2).
    chords.InsertByTick(std::make_unique<CChordData>(0, ChordValue::kRoot, 7));
    chords.InsertByTick(std::make_unique<CChordData>(0, ChordValue::kChordType, 1));
    const int32_t change = 2 * 480 + 240;
    chords.InsertByTick(std::make_unique<CChordData>(change, ChordValue::kRoot, 0));
    Paint();
    EXPECT_EQ(ChordRowNames(rec), (std::vector<std::string>{"G ", "C "}));
    // Scrolled to measure 2 (index 1): G goes on from before, C changes.
    view.SetFirstMeasure(1);
    Paint();
    EXPECT_EQ(ChordRowNames(rec), (std::vector<std::string>{"C "}));
    // Scrolled past the change: C goes on, nothing is named.
    view.SetFirstMeasure(5);
    Paint();
    EXPECT_TRUE(ChordRowNames(rec).empty());
}

// The pointer: the Delete tool's over an object or not, the cross where a
// palette symbol would go, the drag pointer over what can be dragged or
// written at, the refusal where a dragged note can't go, the arrow where the
// Select tool finds nothing.
TEST_F(View, ThePointerFollowsToolAndPlace) {
    NoteFrameState state;
    view.AttachFrameState(&state);
    Paint();
    const CHitArea note = NoteArea(120);
    const int emptyX = MeasureX(3) + 10, emptyY = CNumberedViewLogic::kNumberedTop + 80;
    struct Case {
        const char* what;
        qk::EditTool tool;
        int page;
        bool onNote;
        int shape;
    };
    const std::vector<Case> cases = {
        {"Select over a note", qk::EditTool::kSelect, 0, true, cursor::kDrag},
        {"Select over nothing", qk::EditTool::kSelect, 0, false, cursor::kArrow},
        {"Write over a note", qk::EditTool::kWrite, 0, true, cursor::kDrag},
        {"Write over nothing", qk::EditTool::kWrite, 0, false, cursor::kObject},
        {"Delete over a note", qk::EditTool::kDelete, 0, true, cursor::kDeleteOn},
        {"Delete over nothing", qk::EditTool::kDelete, 0, false, cursor::kDeleteOff},
        {"placing a symbol over nothing", qk::EditTool::kWrite, 3, false, cursor::kCross},
        {"placing a symbol over a note", qk::EditTool::kWrite, 3, true, cursor::kDrag},
    };
    for (const Case& c : cases) {
        state.SetTool(c.tool);
        state.SetPage(c.page);
        view.ApplyFrameState();
        EXPECT_EQ(view.CursorAt(c.onNote ? note.x : emptyX, c.onNote ? note.y : emptyY), c.shape) << c.what;
    }
    // A note dragged: the drop pointer over the measures, the refusal left of them.
    state.SetPage(0);
    state.SetTool(qk::EditTool::kSelect);
    view.ApplyFrameState();
    view.OnLeftDown(note.x, note.y);
    view.OnMouseMove(MeasureX(2), note.y);
    EXPECT_EQ(view.CursorAt(MeasureX(2), note.y), cursor::kDrag);
    EXPECT_EQ(view.CursorAt(1, note.y), cursor::kRefuse);
    view.OnCaptureLost();
}

// While the palette's symbols are placed, the mouse shows no ghost of a note
// it would not enter.
TEST_F(View, NoNoteGhostWhilePlacingSymbols) {
    NoteFrameState state;
    state.SetTool(qk::EditTool::kWrite);
    view.AttachFrameState(&state);
    Paint();
    const int x = MeasureX(2) + 20, y = CNumberedViewLogic::kNumberedTop - 20;
    view.OnMouseMove(x, y);
    EXPECT_TRUE(view.HoverPoint().has_value());
    state.SetPage(2);
    view.ApplyFrameState();
    EXPECT_FALSE(view.HoverPoint().has_value());
    view.OnMouseMove(x + 5, y);
    EXPECT_FALSE(view.HoverPoint().has_value());
    EXPECT_EQ(view.GetMouseX(), x + 5) << "the ruler's marker still follows the mouse";
    view.OnMouseLeave();
    EXPECT_EQ(view.GetMouseX(), -1);
}

// Lyrics belong to the first voice: the second voice is shown without them.
TEST_F(View, LyricsAreDrawnForTheFirstVoiceOnly) {
    doc.GetSong()->SetLyric(1, "la li lo lu");
    const auto lyricTexts = [&] {
        int n = 0;
        for (const qk::RecordedOp* op : rec.Texts()) n += op->text == "la" || op->text == "lu";
        return n;
    };
    Paint();
    EXPECT_EQ(lyricTexts(), 2);
    ASSERT_TRUE(view.OnCommand(cmd::kAddVoice));
    EXPECT_EQ(view.GetVoice(), 1);
    // The second voice with notes of its own under the first voice's.
    Paint();
    for (const char key : {'5', '4', '3', '2'}) {
        view.OnKeyDown(key);
        view.OnKeyUp(key);
    }
    Paint();
    EXPECT_EQ(doc.GetSong()->GetNoteList(1)->GetListAt(1)->GetVisibleEnd(), 480);
    EXPECT_EQ(lyricTexts(), 0);
    // Staff notation draws both voices: still the second voice's picture
    // shows no lyrics.
    view.SetNotation(Notation::kStaff);
    Paint();
    EXPECT_EQ(lyricTexts(), 0);
    ASSERT_TRUE(view.SetVoice(0));
    Paint();
    EXPECT_EQ(lyricTexts(), 2);
}

// Add voice is always offered; on a track with its two voices it says so and
// changes nothing. Adding a voice and the show-as-x mark are each one step of
// the document's history.
TEST_F(View, AddVoiceAndShowAsXAreStepsOfTheHistory) {
    EXPECT_TRUE(view.QueryCommand(cmd::kAddVoice).enabled);
    const std::size_t steps = doc.GetHistory().GetPosition();
    ASSERT_TRUE(view.OnCommand(cmd::kAddVoice));
    EXPECT_EQ(view.CountVoices(), 2);
    EXPECT_EQ(doc.GetHistory().GetPosition(), steps + 1);
    EXPECT_TRUE(view.QueryCommand(cmd::kAddVoice).enabled) << "the message must stay reachable";
    EXPECT_FALSE(view.OnCommand(cmd::kAddVoice));
    EXPECT_EQ(poster.messages, (std::vector<int>{cmd::kTwoVoicesText}));
    EXPECT_EQ(view.CountVoices(), 2);
    EXPECT_EQ(doc.GetHistory().GetPosition(), steps + 1);
    // A note in the second voice; undo takes it, then the voice, back; redo
    // brings both again.
    Paint();
    doc.Locate(2, 0, 0);
    view.OnKeyDown('5');
    view.OnKeyUp('5');
    CNoteList* second = doc.GetSong()->GetNoteList(1)->GetListAt(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetVisibleEnd(), 960 + 120);
    ASSERT_TRUE(commands.Undo());
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(doc.GetSong()->GetNoteList(1)->CountVoices(), 1);
    view.OnUpdate(DocChangeHint::All());
    EXPECT_EQ(view.GetVoice(), 0);
    ASSERT_TRUE(commands.Redo());
    ASSERT_TRUE(commands.Redo());
    ASSERT_EQ(doc.GetSong()->GetNoteList(1)->CountVoices(), 2);
    EXPECT_EQ(doc.GetSong()->GetNoteList(1)->GetListAt(1)->GetVisibleEnd(), 960 + 120);

    // Show as x over the first two notes of the first voice: one step.
    ASSERT_TRUE(view.SetVoice(0));
    view.GetMeasureWindow().SetSelection(0, 240);
    const std::size_t before = doc.GetHistory().GetPosition();
    ASSERT_TRUE(view.OnCommand(cmd::kShowAsX));
    EXPECT_EQ(doc.GetHistory().GetPosition(), before + 1);
    const auto marked = [&] {
        std::vector<int32_t> ticks;
        doc.GetSong()->GetNoteList(1)->ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) {
            if (n->flags & CNoteData::kShowAsX) ticks.push_back(n->GetTick());
        });
        return ticks;
    };
    EXPECT_EQ(marked(), (std::vector<int32_t>{0, 120}));
    ASSERT_TRUE(commands.Undo());
    EXPECT_TRUE(marked().empty());
    ASSERT_TRUE(commands.Redo());
    EXPECT_EQ(marked(), (std::vector<int32_t>{0, 120}));
    EXPECT_EQ(Notes(*doc.GetSong(), 1).size(), 4u) << "the notes stay as many";
}

}  // namespace
