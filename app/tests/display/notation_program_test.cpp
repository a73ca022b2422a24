// The notation module in the real program under Xvfb: a sample song opened in
// the notation view from the outlook bar, notes entered and dragged with the
// mouse, a click on the chord row, the play cursor followed while the song
// plays, staff and numbered notation, the song saved, read back through the
// model and opened again. Screenshots go to test-output.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "model/midifile.h"
#include "model/notes.h"
#include "notation-view/core/numberedview.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"

// Last: the X headers define short macro names.
#include "app/tests/display/programharness.h"
#include "app/tests/display/notationscreen.h"

namespace {

using namespace qk::programtest;
using qk::gallidor::CNumberedViewLogic;

class NotationProgramTest : public NotationScreenTest {
protected:
    void Click(Program& p, const wxRect& view, int x, int y, int button = 1) { ClickIn(p, view, x, y, button); }
    void Drag(Program& p, const wxRect& view, int x0, int y0, int x1, int y1) { DragIn(p, view, x0, y0, x1, y1); }
    wxRect OpenNotationView(Program& p, const std::string& shot) { return OpenNotesView(p, shot); }
    // Staff notation, then numbered again (shots <prefix>_staff and
    // _numbered), from the frame's keys and then from the view's context menu
    // (Numbered, Staff): both name the same notation the same way.
    void SwitchNotations(Program& p, const wxRect& view, const std::string& prefix) {
        const auto inView = [&](const wxImage& image) { return image.GetSubImage(view); };
        p.Key("ctrl+alt+s");
        p.Sync();
        const wxImage staff = inView(p.Shot(prefix + "_staff"));
        p.Key("ctrl+alt+n");
        p.Sync();
        const wxImage numbered = inView(p.Shot(prefix + "_numbered"));
        EXPECT_FALSE(SameImage(staff, numbered)) << "staff and numbered notation look the same";
        // An empty place at the bottom of the view opens the view's menu;
        // its items are chosen once it shows.
        const auto menu = [&](const std::string& keys) {
            EXPECT_TRUE(UntilScreenChanges([&] { PressIn(p, view, view.width / 2, view.height - 12, 3); }))
                << "no context menu";
            Shell("xdotool key " + keys);
        };
        menu("Down Down Return");
        EXPECT_TRUE(ShotWhen(p, prefix + "_menu_staff", [&](const wxImage& shot) {
            return SameImage(staff, inView(shot));
        }).IsOk()) << "the context menu's Staff does not show what the frame's Staff shows";
        menu("Down Return");
        EXPECT_TRUE(ShotWhen(p, prefix + "_menu_numbered", [&](const wxImage& shot) {
            return SameImage(numbered, inView(shot));
        }).IsOk()) << "the context menu's Numbered does not show what the frame's Numbered shows";
    }
};

TEST_F(NotationProgramTest, EnterDragPlaySwitchSaveAndReopen) {
    const fs::path built = fs::path(QK_PROGRAM).parent_path();
    ASSERT_TRUE(fs::exists(built / "System" / "Gallidor.dle"));
    const fs::path song = root_ / "songs" / "Waltz.qkn";
    fs::copy_file(built / "Samples" / "Evening Waltz.qkn", song);
    qk::test::FakeEngine engine;
    qk::CQkDocumentData before(&engine);
    before.LoadFile(song.string());
    const auto sampleNotes = Notes(*before.GetSong(), 1);
    ASSERT_GE(sampleNotes.size(), 4u);

    Program p;
    ASSERT_TRUE(StartOn(p, song));
    const wxRect view = OpenNotationView(p, "notation_opened");
    ASSERT_FALSE(view.IsEmpty()) << "the notation view does not show";
    ASSERT_GT(view.width, 500);

    // The same controller, laid out over the same size, tells where things are.
    CNumberedViewLogic layout(before, nullptr);
    LayOut(layout, view);
    ASSERT_GE(layout.GetVisibleCount(), 3);

    // Write (the tool the view starts with): a note at the start of the third
    // shown measure, on the numbered line.
    const int32_t entryTick = layout.GetMeasureWindow().GetLaidStartTick(2);
    Click(p, view, layout.GetMeasureWindow().GetLaidFirstTickX(2) + 1, CNumberedViewLogic::kNumberedTop);
    p.Shot("notation_entered");

    // Select, then drag the second note of the song to the start of the fourth measure.
    p.Key("ctrl+alt+e");
    p.Sync();
    const CNoteData* second = nullptr;
    CHitArea area;
    for (const CHitArea& a : layout.GetEngine().GetHitAreas())
        if (a.kind == 0 && a.item && a.item->GetTick() == sampleNotes[1].first) {
            area = a;
            second = a.item;
            break;
        }
    ASSERT_NE(second, nullptr);
    const int32_t dropTick = layout.GetMeasureWindow().GetLaidStartTick(3);
    Drag(p, view, area.x, area.y, layout.GetMeasureWindow().GetLaidFirstTickX(3) + 1, area.y);
    p.Shot("notation_dragged");

    // A click on the chord row enters nothing; it opens the chord pickers,
    // which Escape closes without writing.
    Click(p, view, layout.GetMeasureWindow().GetLaidFirstTickX(1) + 4, 6);
    const std::string picker =
        p.WaitFor("xdotool search --onlyvisible --name '^Chord root$' 2>/dev/null | head -1", 10s);
    EXPECT_FALSE(picker.empty()) << "the chord row opened no chord picker";
    p.Shot("notation_chord_pickers");
    Shell("xdotool key Escape");
    p.Sync();
    EXPECT_TRUE(Shell("xdotool search --onlyvisible --name '^Chord root$' 2>/dev/null").empty())
        << "Escape left the chord picker open";

    // Play: the cursor moves on (each shot once it has moved from where the
    // one before saw it); stop.
    const std::optional<int> atRest = CursorX(p.Shot("notation_before_play"), view);
    p.Key("F5");
    std::optional<int> xA, xB;
    ShotWhen(p, "notation_playing_1", [&](const wxImage& shot) {
        xA = CursorX(shot, view);
        return xA && xA != atRest;
    });
    ShotWhen(p, "notation_playing_2", [&](const wxImage& shot) {
        xB = CursorX(shot, view);
        return xB && xB != xA;
    });
    p.Key("F6");
    p.Sync();
    ASSERT_TRUE(xA.has_value()) << "no play cursor while playing";
    ASSERT_TRUE(xB.has_value()) << "no play cursor while playing";
    EXPECT_GT(*xB, *xA) << "the play cursor did not follow the song";

    // Staff notation, then numbered again.
    SwitchNotations(p, view, "notation");
    SaveAndQuit(p);

    // Read back: the entered note, the dragged note moved, nothing else changed.
    qk::CQkDocumentData after(&engine);
    after.LoadFile(song.string());
    auto expected = sampleNotes;
    expected.erase(expected.begin() + 1);
    const auto saved = Notes(*after.GetSong(), 1);
    ASSERT_EQ(saved.size(), sampleNotes.size() + 1) << "one note entered, one moved";
    EXPECT_NE(std::find_if(saved.begin(), saved.end(), [&](auto& n) { return n.first == entryTick; }), saved.end());
    EXPECT_NE(std::find(saved.begin(), saved.end(), std::make_pair(dropTick, sampleNotes[1].second)), saved.end());
    for (const auto& n : expected)
        EXPECT_NE(std::find(saved.begin(), saved.end(), n), saved.end()) << n.first;

    // Opened again: the view shows the saved song.
    Program again;
    ASSERT_TRUE(StartOn(again, song));
    EXPECT_FALSE(OpenNotationView(again, "notation_reopened").IsEmpty());
    // The lyrics view kind shows the melody too.
    EXPECT_FALSE(OpenLyricsView(again, "notation_lyrics_view").IsEmpty());
    Quit(again);
}

// Two measures typed on the keyboard into an empty song: lengths, octave,
// an accidental key held, a rest; undo and redo through the document's menu
// keys; a sharp from a note's context menu and the bar-line menu; staff and
// numbered notation; saved, read back and opened again.
TEST_F(NotationProgramTest, TypeTwoMeasuresUndoRedoSaveAndReopen) {
    const fs::path built = fs::path(QK_PROGRAM).parent_path();
    ASSERT_TRUE(fs::exists(built / "System" / "Gallidor.dle"));
    const fs::path song = root_ / "songs" / "Typed.qkn";
    qk::test::FakeEngine engine;
    {
        qk::CQkDocumentData empty(&engine);
        empty.NewDocument();
        empty.SaveFile(song.string());
    }

    Program p;
    ASSERT_TRUE(StartOn(p, song));
    const wxRect view = OpenNotationView(p, "keys_opened");
    ASSERT_FALSE(view.IsEmpty()) << "the notation view does not show";

    // The Select tool, and a click on an empty place gives the view the keys.
    p.Key("ctrl+alt+e");
    p.Sync();
    Click(p, view, view.width / 2, view.height - 12);
    // Measure 1: quarters C D E, F sharp (V held). Measure 2: G, a rest of an
    // eighth, an eighth A an octave up, a half G.
    p.Key("d 1 2 3");
    Shell("xdotool keydown v key 4 keyup v");
    p.Key("5 f 0 t 6 r s 5");
    p.Sync();
    p.Shot("keys_typed");
    // Undo takes the half note back, redo brings it again; both move the play
    // position to the half note, so the picture to compare with is the one
    // after a first undo and redo.
    p.Key("ctrl+z");
    p.Sync();
    p.Key("ctrl+y");
    p.Sync();
    const wxImage typed = p.Shot("keys_typed_at_half");
    p.Key("ctrl+z");
    p.Sync();
    const wxImage undone = p.Shot("keys_undone");
    p.Key("ctrl+y");
    p.Sync();
    const wxImage redone = p.Shot("keys_redone");
    // The view's picture (the status bar's position follows on a timer).
    const auto inView = [&](const wxImage& image) { return image.GetSubImage(view); };
    EXPECT_FALSE(SameImage(inView(typed), inView(undone))) << "undo changed nothing in the view";
    EXPECT_TRUE(SameImage(inView(typed), inView(redone))) << "redo did not bring the same picture back";

    // The context menus: on a note, its accidentals (Sharp, the third item
    // after the note information); on a bar line, the bar styles with their
    // pictures, closed by Escape.
    qk::CQkDocumentData typedSong(&engine);
    typedSong.NewDocument();
    for (auto [tick, key] : {std::pair{0, 60}, {120, 62}, {240, 64}}) {
        auto n = CNoteData::FromMidiKey(key, 100, 120);
        n->SetTick(tick);
        typedSong.GetSong()->GetNoteList(1)->InsertNewNote(std::move(n));
    }
    CNumberedViewLogic layout(typedSong, nullptr);
    LayOut(layout, view);
    std::optional<CHitArea> noteArea, barArea;
    for (const CHitArea& a : layout.GetEngine().GetHitAreas()) {
        if (a.kind == 0 && a.item && a.item->GetTick() == 240) noteArea = a;
        if (a.kind != 0 && a.extra == 1) barArea = a;
    }
    ASSERT_TRUE(noteArea && barArea);
    Click(p, view, noteArea->x, noteArea->y, 3);
    p.Shot("keys_note_menu");
    Shell("xdotool key Down Down Down Return");
    p.Sync();
    Click(p, view, barArea->x, barArea->y, 3);
    p.Shot("keys_bar_menu");
    Shell("xdotool key Escape");
    p.Sync();
    p.Shot("keys_sharpened");

    SwitchNotations(p, view, "keys");
    SaveAndQuit(p);

    // Read back through the model: tick, key, accidental and length.
    qk::CQkDocumentData after(&engine);
    after.LoadFile(song.string());
    struct Typed {
        int32_t tick;
        int key;
        int accidental;
        uint32_t length;
        bool operator==(const Typed&) const = default;
    };
    std::vector<Typed> saved;
    after.GetSong()->GetNoteList(1)->ForEachVisibleNote([&](const CNoteData* n, const CNoteData*) {
        saved.push_back({n->GetTick(), n->key, n->accidental, n->length});
    });
    const std::vector<Typed> expected = {{0, 60, 0, 120},   {120, 62, 0, 120}, {240, 64, 1, 120}, {360, 65, 1, 120},
                                         {480, 67, 0, 120}, {660, 81, 0, 60},  {720, 67, 0, 240}};
    ASSERT_EQ(saved.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(saved[i].tick, expected[i].tick) << i;
        EXPECT_EQ(saved[i].key, expected[i].key) << i;
        EXPECT_EQ(saved[i].accidental, expected[i].accidental) << i;
        EXPECT_EQ(saved[i].length, expected[i].length) << i;
    }

    Program again;
    ASSERT_TRUE(StartOn(again, song));
    EXPECT_FALSE(OpenNotationView(again, "keys_reopened").IsEmpty());
    Quit(again);
}

}  // namespace
