// The melody view's keyboard entry, commands and context menu, on the
// controller: key sequences against the notes they make, the accidental
// commands, voices, and the order of the document's one history.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "model/chords.h"
#include "model/inform.h"
#include "model/events.h"
#include "notation-view/tests/viewfixture.h"

namespace {

using namespace viewtest;
namespace cmd = qk::gallidor::cmd;

struct Note {
    int32_t tick;
    int key;
    int accidental = 0;
    uint32_t length = 120;
    int voice = 0;
    bool operator==(const Note&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Note& n) {
    return out << "{" << n.tick << " key " << n.key << " acc " << n.accidental << " len " << n.length << " voice "
               << n.voice << "}";
}

// Every visible note of track 1, voice by voice.
std::vector<Note> AllNotes(CMidiFile& song) {
    std::vector<Note> out;
    int voice = 0;
    for (CNoteList* list = song.GetNoteList(1); list != nullptr; list = list->GetNextList(), ++voice)
        list->ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) {
            out.push_back({n->GetTick(), n->key, n->accidental, n->length, voice});
        });
    return out;
}

// The view over an empty track 1.
class Keys : public View {
protected:
    Keys() {
        doc.GetSong()->GetNoteList(1)->DeleteAllNotes();
        Paint();
    }

    // Types keys as the window forwards them, repainting after each (as the
    // window does): a character is pressed and released; "+c" presses and
    // "-c" releases; '<' '>' are Left and Right, '#' Backspace, '~' Delete.
    void Type(const std::string& keys) {
        auto code = [](char c) -> int {
            switch (c) {
                case '<': return qk::gallidor::kKeyLeft;
                case '>': return qk::gallidor::kKeyRight;
                case '#': return qk::gallidor::kKeyBack;
                case '~': return qk::gallidor::kKeyDelete;
                default: return c;
            }
        };
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == '+' && i + 1 < keys.size()) {
                view.OnKeyDown(code(keys[++i]));
            } else if (keys[i] == '-' && i + 1 < keys.size()) {
                view.OnKeyUp(code(keys[++i]));
            } else {
                view.OnKeyDown(code(keys[i]));
                view.OnKeyUp(code(keys[i]));
            }
            Paint();
        }
    }
    std::vector<Note> Song() { return AllNotes(*doc.GetSong()); }
    int32_t Position() { return doc.GetPosition().tick; }
};

TEST_F(Keys, KeySequencesMakeTheirNotes) {
    struct Case {
        const char* what;
        const char* keys;
        std::vector<Note> notes;
        int32_t position;
        std::function<void(CNumberedViewLogic&)> before = nullptr;
    };
    const std::vector<Case> cases = {
        {"quarters", "D123", {{0, 60}, {120, 62}, {240, 64}}, 360},
        {"eighths", "F12", {{0, 60, 0, 60}, {60, 62, 0, 60}}, 120},
        {"half then whole", "S1A2", {{0, 60, 0, 240}, {240, 62, 0, 480}}, 720},
        {"sixteenth", "G7", {{0, 71, 0, 30}}, 30},
        {"dotted quarter", "D.1", {{0, 60, 0, 180}}, 180},
        {"double-dotted quarter", "D..1", {{0, 60, 0, 210}}, 210},
        {"the dots wrap to none", "D...1", {{0, 60, 0, 120}}, 120},
        {"an eighth takes one dot at most", "F..1F.2", {{0, 60, 0, 60}, {60, 62, 0, 90}}, 150},
        {"a sixteenth takes none", "G.1", {{0, 60, 0, 30}}, 30},
        {"H without the fine grid does nothing", "GH1", {{0, 60, 0, 30}}, 30},
        {"H with the fine grid is a 32nd", "H1", {{0, 60, 0, 15}}, 15,
         [](CNumberedViewLogic& v) { v.SetGridMode(CMeasureWindow::kGridFine); }},
        {"octaves", "T1Q1U1E1R1", {{0, 72}, {120, 24}, {240, 96}, {360, 48}, {480, 60}}, 600},
        {"V held: sharp", "+V1-V2", {{0, 60, 1}, {120, 62}}, 240},
        {"X held: flat", "+X3-X", {{0, 64, -1}}, 120},
        {"V wins over X", "+X+V1-V-X", {{0, 60, 1}}, 120},
        {"B wins over Z", "+Z+B1-B-Z", {{0, 60, 2}}, 120},
        {"Z held: double flat", "+Z2-Z", {{0, 62, -2}}, 120},
        {"a rest leaves its length", "101", {{0, 60}, {240, 60}}, 360},
        {"a held key enters one note", "+1+1+1-1", {{0, 60}}, 120},
        {"Backspace deletes the note before", "123#", {{0, 60}, {120, 62}}, 240},
        {"Delete deletes the note at the cursor", "123<<~", {{0, 60}, {240, 64}}, 120},
        {"Left at tick 0 stays", "<1", {{0, 60}}, 120},
        {"Right steps on", ">>1", {{240, 60}}, 360},
        {"a half across the bar line is one (tied) note", "111S5", {{0, 60}, {120, 60}, {240, 60}, {360, 67, 0, 240}},
         600},
        {"the second voice", "12", {{0, 60, 0, 120, 1}, {120, 62, 0, 120, 1}}, 240,
         [](CNumberedViewLogic& v) { ASSERT_TRUE(v.OnCommand(cmd::kAddVoice)); }},
    };
    for (const Case& c : cases) {
        // A fresh track, position and input state for each sequence.
        CNoteList* list = doc.GetSong()->GetNoteList(1);
        list->DeleteAllNotes();
        doc.Locate(0, 0, 0);
        view.SetGridMode(CMeasureWindow::kGridNormal);
        view.SetVoice(0);
        view.SetNoteValue(3, 0);
        view.SetOctave(0);
        Paint();
        if (c.before) c.before(view);
        Paint();
        Type(c.keys);
        EXPECT_EQ(Song(), c.notes) << c.what;
        EXPECT_EQ(Position(), c.position) << c.what;
        EXPECT_EQ(view.GetModifiers(), 0u) << c.what;
        EXPECT_EQ(sounder.sounding, 0) << c.what << ": every key went up";
    }
}

TEST_F(Keys, EachEntryIsOneStepAndADigitSoundsUntilItsKeyGoesUp) {
    const std::size_t steps = doc.GetHistory().GetPosition();
    Type("+1");
    EXPECT_EQ(sounder.sounding, 1);
    ASSERT_FALSE(sounder.on.empty());
    EXPECT_EQ(sounder.on.back(), 60);
    Type("+3");  // a second key sounds with the first
    EXPECT_EQ(sounder.sounding, 2);
    Type("-1");
    EXPECT_EQ(sounder.sounding, 1);
    EXPECT_EQ(sounder.off.back(), 60);
    Type("-3");
    EXPECT_EQ(sounder.sounding, 0);
    EXPECT_EQ(doc.GetHistory().GetPosition(), steps + 2);
    // The position moved and every view heard of it.
    EXPECT_EQ(poster.positions, (std::vector<int32_t>{120, 240}));
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(Song(), (std::vector<Note>{{0, 60}}));
    ASSERT_TRUE(commands.Redo());
    EXPECT_EQ(Song(), (std::vector<Note>{{0, 60}, {120, 64}}));
    // A key still down when the focus goes is silenced and let go.
    Type("+5");
    EXPECT_EQ(sounder.sounding, 1);
    view.OnKillFocus();
    EXPECT_EQ(sounder.sounding, 0);
    Type("+5-5");
    EXPECT_EQ(Song().size(), 4u);
}

TEST_F(Keys, DeleteWithNotesSelectedInTheRulerPostsCut) {
    Type("123");
    doc.Locate(0, 0, 0);
    Paint();
    view.GetMeasureWindow().SetSelection(0, 240);
    Type("~");
    EXPECT_EQ(poster.cuts, 1);
    EXPECT_EQ(Song().size(), 3u);
    // Without a selection Delete deletes at the cursor.
    view.GetMeasureWindow().ClearSelection();
    Type("~");
    EXPECT_EQ(poster.cuts, 1);
    EXPECT_EQ(Song(), (std::vector<Note>{{120, 62}, {240, 64}}));
}

// Repeating an accidental command works on the copy the last one made: the
// song keeps one note there, and one undo takes back one command.
TEST_F(View, RepeatedAccidentalsChangeTheNoteOnlyAndOneUndoRestoresIt) {
    Paint();
    const CHitArea area = NoteArea(120);
    ASSERT_EQ(view.OnContextMenu(area.x, area.y), CNumberedViewLogic::ContextMenu::kNoteFlag);
    const std::vector<Note> before = AllNotes(*doc.GetSong());
    ASSERT_EQ(before.size(), 4u);
    const int accidentals[] = {1, -1, 2, 0, -2};
    const int commandsOf[] = {cmd::kSharp, cmd::kFlat, cmd::kDoubleSharp, cmd::kNatural, cmd::kDoubleFlat};
    for (int i = 0; i < 5; ++i) {
        const std::size_t steps = doc.GetHistory().GetPosition();
        ASSERT_TRUE(view.OnCommand(commandsOf[i])) << i;
        std::vector<Note> expected = before;
        expected[1].accidental = accidentals[i];
        EXPECT_EQ(AllNotes(*doc.GetSong()), expected) << i;
        EXPECT_EQ(doc.GetHistory().GetPosition(), steps + 1) << i;
        ASSERT_NE(view.GetCurrentNote(), nullptr);
        EXPECT_EQ(view.GetCurrentNote()->accidental, accidentals[i]);
        EXPECT_TRUE(view.QueryCommand(commandsOf[i]).checked) << i;
    }
    // The same accidental again changes nothing.
    const std::size_t steps = doc.GetHistory().GetPosition();
    EXPECT_FALSE(view.OnCommand(cmd::kDoubleFlat));
    EXPECT_EQ(doc.GetHistory().GetPosition(), steps);
    ASSERT_TRUE(commands.Undo());
    std::vector<Note> natural = before;
    EXPECT_EQ(AllNotes(*doc.GetSong()), natural);
    while (commands.Undo()) {
    }
    EXPECT_EQ(AllNotes(*doc.GetSong()), before);
    // Without a current note the commands do nothing.
    ASSERT_EQ(view.GetCurrentNote(), nullptr);
    EXPECT_FALSE(view.OnCommand(cmd::kSharp));
    EXPECT_FALSE(view.QueryCommand(cmd::kSharp).enabled);
}

TEST_F(View, AccidentalsOnAGroupMemberAndInTheSecondVoice) {
    CMidiFile& song = *doc.GetSong();
    CNoteList* list = song.GetNoteList(1);
    // A triplet of eighths in the second measure.
    for (int i = 0; i < 3; ++i) {
        auto member = std::make_unique<CNoteData>(static_cast<uint8_t>(67 + 2 * i), 100, 40, 0);
        member->SetTick(480 + 40 * i);
        member->flags = CNoteData::kGroupKind1;
        ASSERT_TRUE(list->InsertNote(member));
    }
    Paint();
    const CHitArea area = NoteArea(520);
    ASSERT_EQ(view.OnContextMenu(area.x, area.y), CNumberedViewLogic::ContextMenu::kNoteFlag);
    const std::vector<Note> before = AllNotes(song);
    ASSERT_TRUE(view.OnCommand(cmd::kSharp));
    ASSERT_TRUE(view.OnCommand(cmd::kFlat));
    std::vector<Note> expected = before;
    for (Note& n : expected)
        if (n.tick == 520) n.accidental = -1;
    EXPECT_EQ(AllNotes(song), expected);
    // The copy is a member of the same group.
    CNoteData* current = view.GetCurrentNote();
    ASSERT_NE(current, nullptr);
    ASSERT_NE(list->FindHead(current), nullptr);
    EXPECT_EQ(list->FindHead(current)->CountVisibleMembers(), 3);
    ASSERT_TRUE(commands.Undo());
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(AllNotes(song), before);

    // The second voice: a note entered there is changed there.
    ASSERT_TRUE(view.OnCommand(cmd::kAddVoice));
    doc.Locate(3, 0, 0);
    Paint();
    view.OnKeyDown('5');
    view.OnKeyUp('5');
    ASSERT_TRUE(view.OnCommand(cmd::kSharp));
    ASSERT_TRUE(view.OnCommand(cmd::kNatural));
    ASSERT_TRUE(view.OnCommand(cmd::kFlat));
    std::vector<Note> withVoice = before;
    withVoice.push_back({1440, 67, -1, 120, 1});
    EXPECT_EQ(AllNotes(song), withVoice);
}

TEST_F(View, UndoAndRedoKeepTheirOrderAcrossTheViewADialogAndAChord) {
    dialogs.actions["tempo"] = [](CMidiFile& s) {
        s.GetTempoList()->SetTempo(0, 84);
        return qk::kIdOk;
    };
    CMidiFile& song = *doc.GetSong();
    const auto tempo = [&] { return song.GetTempoList()->GetTempoAt(0); };
    const auto chord = [&] {
        const CChordData* root = song.GetChordArray()->FindLastBefore(0, ChordValue::kRoot);
        return root ? root->value : -1;
    };
    const auto notes = [&] { return AllNotes(song).size(); };
    const int tempo0 = tempo(), chord0 = chord();
    Paint();
    view.OnKeyDown('3');
    view.OnKeyUp('3');
    ASSERT_EQ(notes(), 5u);
    commands.SetTempo();
    ASSERT_EQ(tempo(), 84);
    commands.WriteChord({0, 9, 1});
    ASSERT_EQ(chord(), 9);
    view.OnUpdate(DocChangeHint::All());
    Paint();
    // Back in the reverse order, each undo one edit.
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(chord(), chord0);
    EXPECT_EQ(tempo(), 84);
    EXPECT_EQ(notes(), 5u);
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(tempo(), tempo0);
    EXPECT_EQ(notes(), 5u);
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(notes(), 4u);
    EXPECT_EQ(tempo(), tempo0);
    // And forward again.
    ASSERT_TRUE(commands.Redo());
    EXPECT_EQ(notes(), 5u);
    EXPECT_EQ(tempo(), tempo0);
    ASSERT_TRUE(commands.Redo());
    EXPECT_EQ(tempo(), 84);
    EXPECT_EQ(chord(), chord0);
    ASSERT_TRUE(commands.Redo());
    EXPECT_EQ(chord(), 9);
    EXPECT_EQ(notes(), 5u);
}

TEST_F(View, TheContextMenuOffersWhatIsUnderTheMouse) {
    Paint();
    // A bar line: its styles, checked by the style hit.
    const CHitArea* bar = nullptr;
    for (const CHitArea& a : view.GetEngine().GetHitAreas())
        if (a.kind != 0 && a.extra == 2) bar = &a;
    ASSERT_NE(bar, nullptr);
    const CHitArea barArea = *bar;
    ASSERT_EQ(view.OnContextMenu(barArea.x, barArea.y), CNumberedViewLogic::ContextMenu::kMeasureSplit);
    EXPECT_EQ(view.GetHitMeasure(), 2);
    EXPECT_TRUE(view.QueryCommand(cmd::kBarNormal).checked);
    ASSERT_TRUE(view.OnCommand(cmd::kBarEnd));
    ASSERT_NE(doc.GetSong()->GetInformList()->FindBarLineMark(2), nullptr);
    Paint();
    int measure = -1;
    ASSERT_EQ(view.GetEngine().HitTestItem(barArea.x, barArea.y, &measure), 4);
    view.OnContextMenu(barArea.x, barArea.y);
    EXPECT_TRUE(view.QueryCommand(cmd::kBarEnd).checked);
    EXPECT_FALSE(view.QueryCommand(cmd::kBarNormal).checked);
    ASSERT_TRUE(commands.Undo());

    // Elsewhere: the view's own items; one voice, then two, never three.
    ASSERT_EQ(view.OnContextMenu(MeasureX(1) + 3, 300), CNumberedViewLogic::ContextMenu::kMelodyEdit);
    EXPECT_TRUE(view.QueryCommand(cmd::kVoice0).checked);
    EXPECT_FALSE(view.QueryCommand(cmd::kVoice0 + 1).enabled);
    EXPECT_TRUE(view.QueryCommand(cmd::kAddVoice).enabled);
    const std::size_t steps = doc.GetHistory().GetPosition();
    ASSERT_TRUE(view.OnCommand(cmd::kAddVoice));
    EXPECT_EQ(view.GetVoice(), 1);
    EXPECT_TRUE(view.QueryCommand(cmd::kVoice0 + 1).checked);
    // A step of the document's history (which marks the song modified).
    EXPECT_EQ(doc.GetHistory().GetPosition(), steps + 1);
    EXPECT_FALSE(view.OnCommand(cmd::kAddVoice));
    EXPECT_EQ(poster.messages, (std::vector<int>{cmd::kTwoVoicesText}));
    EXPECT_EQ(view.CountVoices(), 2);
    ASSERT_TRUE(view.OnCommand(cmd::kVoice0));
    EXPECT_EQ(view.GetVoice(), 0);

    // Clefs only in staff notation; the pitch step as a radio group.
    EXPECT_FALSE(view.QueryCommand(cmd::kBass).enabled);
    EXPECT_FALSE(view.OnCommand(cmd::kBass));
    ASSERT_TRUE(view.OnCommand(cmd::kStaff));
    EXPECT_TRUE(view.QueryCommand(cmd::kStaff).checked);
    ASSERT_TRUE(view.OnCommand(cmd::kBass));
    EXPECT_EQ(view.GetClef(), 1);
    EXPECT_TRUE(view.QueryCommand(cmd::kBass).checked);
    ASSERT_TRUE(view.OnCommand(cmd::kPitchStep8));
    EXPECT_EQ(view.GetPitchStep(), 8);
    EXPECT_TRUE(view.QueryCommand(cmd::kPitchStep8).checked);
    EXPECT_FALSE(view.QueryCommand(cmd::kPitchStep1).checked);
    ASSERT_TRUE(view.OnCommand(cmd::kMelody2));
    EXPECT_EQ(view.GetTrack(), 2);
}

// The note and ending dialogs change the song as one step each, and nothing
// when cancelled.
TEST_F(View, TheNoteAndEndingDialogsAreOneStepEach) {
    CMidiFile& song = *doc.GetSong();
    Paint();
    const CHitArea area = NoteArea(240);
    ASSERT_EQ(view.OnContextMenu(area.x, area.y), CNumberedViewLogic::ContextMenu::kNoteFlag);
    const std::vector<Note> before = AllNotes(song);
    const std::size_t steps = doc.GetHistory().GetPosition();
    EXPECT_FALSE(view.OnCommand(cmd::kNoteInfo)) << "cancelled";
    EXPECT_EQ(doc.GetHistory().GetPosition(), steps);
    int seenTrack = -1;
    // The dialog replaces the note by an edited copy, as the note dialog does.
    poster.noteInfo = [&](CMidiFile& s, CNoteData& note, int track) {
        seenTrack = track;
        auto copy = std::make_unique<CNoteData>();
        copy->CopyFrom(note);
        copy->length = 360;
        CNoteList* list = s.GetNoteList(track);
        list->DeleteNote(&note, false);
        list->InsertNote(copy, true);
        return 1;
    };
    ASSERT_TRUE(view.OnCommand(cmd::kNoteInfo));
    EXPECT_EQ(seenTrack, 1);
    EXPECT_EQ(doc.GetHistory().GetPosition(), steps + 1);
    std::vector<Note> expected = before;
    expected[2].length = 360;
    EXPECT_EQ(AllNotes(song), expected);
    EXPECT_EQ(view.GetCurrentNote(), nullptr) << "the edited note was replaced";
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(AllNotes(song), before);

    // The ending marks of the bar line's measure.
    Paint();
    const CHitArea* bar = nullptr;
    for (const CHitArea& a : view.GetEngine().GetHitAreas())
        if (a.kind != 0 && a.extra == 1) bar = &a;
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(view.OnContextMenu(bar->x, bar->y), CNumberedViewLogic::ContextMenu::kMeasureSplit);
    EXPECT_FALSE(view.OnCommand(cmd::kMeasureEnd)) << "cancelled";
    int seenMeasure = -1;
    poster.measureEnd = [&](CMidiFile& s, int measure) {
        seenMeasure = measure;
        s.GetInformList()->SetEndingMark(measure, 0x01);
        return 1;
    };
    const std::size_t at = doc.GetHistory().GetPosition();
    ASSERT_TRUE(view.OnCommand(cmd::kMeasureEnd));
    EXPECT_EQ(seenMeasure, 1);
    EXPECT_EQ(doc.GetHistory().GetPosition(), at + 1);
    EXPECT_NE(song.GetInformList()->FindMark(1, CInformList::kEnding), nullptr);
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(song.GetInformList()->FindMark(1, CInformList::kEnding), nullptr);
}

// A deletion right after an undo: the new step takes the place of the step
// that could have been redone, and is a step of the document's history.
TEST_F(Keys, ADeletionAfterAnUndoIsOneStepOfTheHistory) {
    Type("123");
    ASSERT_TRUE(commands.Undo());
    Paint();
    const std::size_t at = doc.GetHistory().GetPosition();
    Type("#");
    EXPECT_EQ(Song(), (std::vector<Note>{{0, 60}}));
    EXPECT_EQ(doc.GetHistory().GetPosition(), at + 1);
    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(Song(), (std::vector<Note>{{0, 60}, {120, 62}}));
    ASSERT_TRUE(commands.Undo());
    ASSERT_TRUE(commands.Undo());
    EXPECT_TRUE(Song().empty());
}

// Random runs of keys, undo and redo (fewer steps than the history keeps):
// every entry and deletion is one step of the history, so undoing them all
// gives the empty track back, and redoing them all the same notes again.
TEST_F(Keys, RandomKeysUndoAndRedoKeepTheHistoryWhole) {
    const std::string keys = "01234567ASDFGHQWERTYU.<>#~";
    std::mt19937 random(2024);
    for (int round = 0; round < 12; ++round) {
        // A fresh track and history: each round keeps within the history's steps.
        doc.GetSong()->GetNoteList(1)->DeleteAllNotes();
        doc.GetHistory().Clear();
        doc.Locate(0, 0, 0);
        Paint();
        const std::size_t start = doc.GetHistory().GetPosition();
        for (int i = 0; i < 60; ++i) {
            const int what = static_cast<int>(random() % 20);
            if (what == 0) {
                commands.Undo();
                view.OnUpdate(DocChangeHint::All());
            } else if (what == 1) {
                commands.Redo();
                view.OnUpdate(DocChangeHint::All());
            } else if (what == 2) {
                Type("+V" + std::string(1, keys[random() % 8]) + "-V");
            } else {
                Type(std::string(1, keys[random() % keys.size()]));
            }
            ASSERT_EQ(view.GetModifiers(), 0u);
        }
        for (const Note& n : Song()) {
            EXPECT_GE(n.key, 1);
            EXPECT_LE(n.key, 127);
            EXPECT_GT(n.length, 0u);
        }
        const std::vector<Note> made = Song();
        std::size_t steps = 0;
        while (doc.GetHistory().GetPosition() > start && commands.Undo()) ++steps;
        EXPECT_TRUE(Song().empty()) << "round " << round;
        for (std::size_t i = 0; i < steps; ++i) ASSERT_TRUE(commands.Redo());
        EXPECT_EQ(Song(), made) << "round " << round;
        EXPECT_EQ(sounder.sounding, 0);
    }
}

}  // namespace
