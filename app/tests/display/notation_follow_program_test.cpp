// The notation view following the play position in the real program under
// Xvfb (sound into ALSA's null device): while the song plays past the first
// screen, opened while it plays further on, after typing on and going back to
// the start, at Song > Go to Measure 990 and at Play > Last Measure. The view
// shows the play cursor in each case, and its ruler the measures the song is
// at. Screenshots go to test-output.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "model/events.h"
#include "model/measure.h"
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

// The green measure numbers of the ruler above the view, without the columns
// near the play cursor (its inverted column crosses them): the set of their
// pixels, as (x, y) relative to the view.
std::set<std::pair<int, int>> RulerNumbers(const wxImage& image, const wxRect& view) {
    std::set<std::pair<int, int>> pixels;
    const std::optional<int> cursor = CursorX(image, view);
    const wxRect band = wxRect(view.x, view.y - 40, view.width, 40).Intersect(wxRect(image.GetSize()));
    for (int y = band.GetTop(); y <= band.GetBottom(); ++y)
        for (int x = band.GetLeft(); x <= band.GetRight(); ++x) {
            if (cursor && std::abs(x - view.x - *cursor) <= 3) continue;
            if (IsRgb(image, x, y, 0, 255, 0)) pixels.emplace(x - view.x, y - view.y);
        }
    return pixels;
}

// The same numbers as a reference (from another shot), compared without the
// columns near either shot's cursor.
bool SameNumbers(const wxImage& image, const wxRect& view, const wxImage& reference) {
    const std::optional<int> a = CursorX(image, view), b = CursorX(reference, view);
    auto strip = [&](std::set<std::pair<int, int>> s) {
        std::erase_if(s, [&](const std::pair<int, int>& p) {
            return (a && std::abs(p.first - *a) <= 3) || (b && std::abs(p.first - *b) <= 3);
        });
        return s;
    };
    return !RulerNumbers(reference, view).empty() && strip(RulerNumbers(image, view)) == strip(RulerNumbers(reference, view));
}

// A song of 1000 measures with quarter notes in its first 40, at a quick
// tempo: playback passes the first screen in a few seconds.
void WriteLongSong(const fs::path& file) {
    qk::test::FakeEngine engine;
    qk::CQkDocumentData data(&engine);
    data.NewDocument();
    data.GetDocInfo().title = "Long";
    CMidiFile* song = data.GetSong();
    const int keys[] = {60, 62, 64, 65, 67, 65, 64, 62};
    for (int i = 0; i < 160; ++i) {
        auto note = CNoteData::FromMidiKey(keys[i % 8], 100, 110);
        note->SetTick(i * 120);
        song->GetNoteList(1)->InsertByTick(std::move(note));
    }
    song->GetTempoList()->SetTempo(0, 300);
    song->GetMeasures()->SetMeasureCount(1000);
    data.SaveFile(file.string());
}

class NotationFollowProgramTest : public NotationScreenTest {};

TEST_F(NotationFollowProgramTest, TheViewFollowsThePlayPositionEverywhere) {
    const fs::path built = fs::path(QK_PROGRAM).parent_path();
    ASSERT_TRUE(fs::exists(built / "System" / "Gallidor.dle"));
    const fs::path song = root_ / "songs" / "Long.qkn";
    WriteLongSong(song);

    Program p;
    ASSERT_TRUE(StartOn(p, song));
    const wxRect view = OpenNotesView(p, "follow_opened");
    ASSERT_FALSE(view.IsEmpty()) << "the notation view does not show";
    const wxImage atStart = ShotWhenSettled(p, "follow_start", view);
    ASSERT_TRUE(CursorX(atStart, view).has_value()) << "no play cursor at the start";
    ASSERT_FALSE(RulerNumbers(atStart, view).empty()) << "no measure numbers above the view";

    // Where the same controller lays the first screen out.
    qk::test::FakeEngine engine;
    qk::CQkDocumentData long_(&engine);
    long_.LoadFile(song.string());
    CNumberedViewLogic layout(long_, nullptr);
    LayOut(layout, view);
    const int shown = layout.GetVisibleCount();
    ASSERT_GE(shown, 3);

    // Playback: the view moves on past its first screen with the cursor in
    // sight, and on again.
    p.Key("F5");
    const wxImage moved = ShotWhen(p, "follow_playing_1", [&](const wxImage& shot) {
        return CursorX(shot, view).has_value() && !SameNumbers(shot, view, atStart);
    }, 40s);
    ASSERT_TRUE(moved.IsOk()) << "the view did not follow the song past its first screen";
    const wxImage movedAgain = ShotWhen(p, "follow_playing_2", [&](const wxImage& shot) {
        return CursorX(shot, view).has_value() && !SameNumbers(shot, view, moved) &&
               !SameNumbers(shot, view, atStart);
    }, 40s);
    EXPECT_TRUE(movedAgain.IsOk()) << "the view stopped following the song";
    p.Key("F6");

    // Go to Start: the first screen again, with the cursor.
    PlayMenu(p, 0);
    EXPECT_TRUE(ShotWhen(p, "follow_go_start", [&](const wxImage& shot) {
        return SameNumbers(shot, view, atStart) && CursorX(shot, view) == CursorX(atStart, view);
    }).IsOk()) << "Go to Start left the view where it was";

    // Go to Measure 990: the view shows it, cursor and all.
    ASSERT_TRUE(GoToMeasure(p, 990)) << "no Go to dialog";
    const wxImage at990 = ShotWhen(p, "follow_measure_990", [&](const wxImage& shot) {
        return CursorX(shot, view).has_value() && !SameNumbers(shot, view, atStart);
    });
    EXPECT_TRUE(at990.IsOk()) << "Go to Measure 990 left the view where it was";

    // Last Measure: the song's last measure, with the cursor.
    PlayMenu(p, 6);
    EXPECT_TRUE(ShotWhen(p, "follow_last_measure", [&](const wxImage& shot) {
        return CursorX(shot, view).has_value() && at990.IsOk() && !SameNumbers(shot, view, at990) &&
               !SameNumbers(shot, view, atStart);
    }).IsOk()) << "Last Measure left the view where it was";

    // Typing on from the start to measure 8 scrolls the view; Go to Start
    // brings the first screen back.
    PlayMenu(p, 0);
    ASSERT_TRUE(ShotWhen(p, "follow_typing_start", [&](const wxImage& shot) {
        return SameNumbers(shot, view, atStart);
    }).IsOk());
    // The Select tool; a click on an empty place gives the view the keys;
    // the pointer away again (the ruler marks it while it is over the notes).
    p.Key("ctrl+alt+e");
    PressIn(p, view, view.width / 2, view.height - 12);
    Shell("xdotool mousemove --window " + p.window + " 5 " + std::to_string(view.y + view.height / 2));
    std::string keys;
    for (int i = 0; i < 29; ++i) keys += " 7";  // B: the song has none to refuse it
    p.Key("d" + keys);
    EXPECT_TRUE(ShotWhen(p, "follow_typed_to_8", [&](const wxImage& shot) {
        return CursorX(shot, view).has_value() && !SameNumbers(shot, view, atStart);
    }).IsOk()) << "typing on did not take the view along";
    PlayMenu(p, 0);
    EXPECT_TRUE(ShotWhen(p, "follow_typed_go_start", [&](const wxImage& shot) {
        return SameNumbers(shot, view, atStart) && CursorX(shot, view) == CursorX(atStart, view);
    }).IsOk()) << "Go to Start after typing left the view where it was";

    // Closed, played from measure 12 on, opened while it plays: the view opens
    // where the song is.
    p.Key("ctrl+F4");
    ASSERT_TRUE(ShotWhen(p, "follow_closed", [](const wxImage& shot) { return ViewBox(shot).IsEmpty(); }).IsOk())
        << "the notation view did not close";
    ASSERT_TRUE(GoToMeasure(p, 12)) << "no Go to dialog";
    p.Key("F5");
    const wxRect reopened = OpenNotesView(p, "follow_reopened_playing");
    ASSERT_FALSE(reopened.IsEmpty());
    EXPECT_TRUE(ShotWhen(p, "follow_opened_while_playing", [&](const wxImage& shot) {
        return CursorX(shot, reopened).has_value() && !SameNumbers(shot, reopened, atStart);
    }).IsOk()) << "the view opened while the song plays at measure 12 does not show it";
    p.Key("F6");
    // The typed notes went into the song: it is saved as it quits.
    SaveAndQuit(p);
}

}  // namespace
