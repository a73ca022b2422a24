// The notes frame as a musician meets it in the real program under Xvfb:
// the position display refreshed by a ruler click (on the beat in staff
// notation too) and by keyboard entry; a note clicked over a held note cuts
// it; the pointer's shapes from the program's cursor table; two panes with
// one active pane (focus mark, chord row, chord clicks, keys) and the lower
// pane's staff lyrics reached through its scroll bar; copy and cut in the
// second voice; the tool back to Select when another frame was active. The
// songs are saved and read back through the model; screenshots go to
// test-output.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "model/measure.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "notation-view/core/numberedview.h"
#include "platform/canvas/recordingcanvas.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"

// Last: the X headers define short macro names.
#include "app/tests/display/programharness.h"
#include "app/tests/display/notationscreen.h"
#include <X11/extensions/Xfixes.h>

namespace {

using namespace qk::programtest;
namespace cursor = qk::gallidor::cursor;

// The main frame's position display ("001:01:000"): its text in the panel
// above the status bar, below the views' scroll bars.
wxImage PositionDisplay(const wxImage& shot) {
    if (!shot.IsOk() || shot.GetHeight() < 100) return {};
    return shot.GetSubImage(wxRect(0, shot.GetHeight() - 62, std::min(300, shot.GetWidth()), 34));
}

// The pointer's picture as the X server shows it: its size, hot spot and the
// pixels that show.
struct Pointer {
    int width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<bool> shown;
    bool operator==(const Pointer&) const = default;
};

Pointer CurrentPointer() {
    Pointer p;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return p;
    if (XFixesCursorImage* image = XFixesGetCursorImage(d)) {
        p.width = image->width;
        p.height = image->height;
        p.hotX = image->xhot;
        p.hotY = image->yhot;
        for (int i = 0; i < p.width * p.height; ++i) p.shown.push_back(((image->pixels[i] >> 24) & 0xFF) > 127);
        XFree(image);
    }
    XCloseDisplay(d);
    return p;
}

// The picture of one of the program's cursors as its resources hold it.
Pointer ProgramCursorPicture(int id) {
    Pointer p;
    wxImage image;
    const fs::path file = fs::path(QK_PROGRAM).parent_path() / "Resources" / "Quintalark" / "bitmaps" /
                          (std::to_string(id) + ".png");
    if (!image.LoadFile(file.string(), wxBITMAP_TYPE_PNG)) return p;
    p.width = image.GetWidth();
    p.height = image.GetHeight();
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.shown.push_back(image.HasAlpha() ? image.GetAlpha(x, y) > 127 : !image.IsTransparent(x, y));
    return p;
}

// Whether the pointer shows a program cursor's picture (size and the pixels
// that show; the hot spot is the table's).
bool ShowsCursor(const Pointer& pointer, int id) {
    const Pointer picture = ProgramCursorPicture(id);
    return picture.width > 0 && pointer.width == picture.width && pointer.height == picture.height &&
           pointer.shown == picture.shown;
}

// Moves the pointer to a point of a box on the screen; whether it comes to
// show the program cursor's picture there (within 5 s).
bool PointerShowsAt(Program& p, const wxRect& box, int x, int y, int id) {
    // Beside the point, then onto it: the window hears of a move there.
    const std::string w = "xdotool mousemove --window " + p.window + " ";
    Shell(w + std::to_string(box.x + x - 3) + " " + std::to_string(box.y + y) + " mousemove --window " + p.window + " " +
          std::to_string(box.x + x) + " " + std::to_string(box.y + y));
    const auto until = std::chrono::steady_clock::now() + 5s;
    do {
        if (ShowsCursor(CurrentPointer(), id)) return true;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

// The red pixels of the focus mark in a box.
int FocusMarkPixels(const wxImage& image, const wxRect& box) {
    const wxRect mark(box.x, box.y + CNumberedViewLogic::kChordRowHeight, 20, 24);
    return ColourBox(image, mark, 255, 0, 0).IsEmpty() ? 0 : 1;
}

// Whether a pane shows the chord row along its top.
bool ShowsChordRow(const wxImage& image, const wxRect& box) {
    return RowMostly(image, box.y + 2, box.x, box.GetRight(), kChordRowGrey, kChordRowGrey, kChordRowGrey);
}

// Two A quarters and a held half G in the first measure of melody 1; a
// second voice with two low quarters in measure 3; a melody 2; two verses.
void WriteHeldSong(const fs::path& file) {
    qk::test::FakeEngine engine;
    qk::CQkDocumentData data(&engine);
    data.NewDocument();
    data.GetDocInfo().title = "Held";
    CMidiFile* song = data.GetSong();
    for (auto [tick, key, length] : {std::tuple{0, 69, 120}, {120, 69, 120}, {240, 67, 240}}) {
        auto note = CNoteData::FromMidiKey(key, 100, static_cast<uint32_t>(length));
        note->SetTick(tick);
        song->GetNoteList(1)->InsertByTick(std::move(note));
    }
    CNoteList* voice = song->GetNoteList(1)->AddVoice();
    for (auto [tick, key] : {std::pair{960, 48}, {1080, 50}}) {
        auto note = CNoteData::FromMidiKey(key, 100, 120);
        note->SetTick(tick);
        voice->InsertByTick(std::move(note));
    }
    for (int i = 0; i < 4; ++i) {
        auto note = CNoteData::FromMidiKey(72, 100, 120);
        note->SetTick(i * 120);
        song->GetNoteList(2)->InsertByTick(std::move(note));
    }
    song->SetLyric(2, "one two three four\r\nfive six se ven");
    data.SaveFile(file.string());
}

std::vector<std::tuple<int32_t, int, uint32_t>> VoiceNotes(CMidiFile& song, int track, int voice) {
    std::vector<std::tuple<int32_t, int, uint32_t>> out;
    if (CNoteList* list = song.GetNoteList(track)->GetListAt(voice))
        list->ForEachVisibleNote(
            [&](const CNoteData* n, const CNoteData*) { out.emplace_back(n->GetTick(), n->key, n->length); });
    return out;
}

class NotationPanesProgramTest : public NotationScreenTest {};

TEST_F(NotationPanesProgramTest, PositionEntryPointersPanesScrollingAndVoices) {
    ASSERT_TRUE(fs::exists(fs::path(QK_PROGRAM).parent_path() / "System" / "Gallidor.dle"));
    const fs::path song = root_ / "songs" / "Held.qkn";
    WriteHeldSong(song);
    qk::test::FakeEngine engine;
    qk::CQkDocumentData held(&engine);
    held.LoadFile(song.string());

    Program p;
    ASSERT_TRUE(StartOn(p, song));
    const wxRect view = OpenNotesView(p, "panes_opened");
    ASSERT_FALSE(view.IsEmpty()) << "the notation view does not show";
    CNumberedViewLogic layout(held, nullptr);
    LayOut(layout, view);
    CMeasureWindow& window = layout.GetMeasureWindow();
    ASSERT_GE(layout.GetVisibleCount(), 3);
    const wxRect ruler(view.x, view.y - 12, view.width, 8);

    // ---- the pointers (Write, the tool the view starts with) ----
    const CHitArea* noteArea = nullptr;
    for (const CHitArea& a : layout.GetEngine().GetHitAreas())
        if (a.kind == 0 && a.item && a.item->GetTick() == 0) noteArea = &a;
    ASSERT_NE(noteArea, nullptr);
    const wxPoint onNote(noteArea->x, noteArea->y), empty(window.GetLaidFirstTickX(2) + 10, view.height - 20);
    EXPECT_TRUE(PointerShowsAt(p, view, empty.x, empty.y, cursor::kObject)) << "no object pointer for the Write tool";
    EXPECT_TRUE(PointerShowsAt(p, view, onNote.x, onNote.y, cursor::kDrag)) << "no drag pointer over a note";
    p.Key("ctrl+alt+d");
    EXPECT_TRUE(PointerShowsAt(p, view, onNote.x + 1, onNote.y, cursor::kDeleteOn)) << "no Delete pointer over a note";
    EXPECT_TRUE(PointerShowsAt(p, view, empty.x, empty.y, cursor::kDeleteOff)) << "no Delete pointer off the notes";

    // ---- a note clicked over the held half ----
    p.Key("ctrl+alt+w");
    // F: five keys above the line's C (two pixels a key).
    const int fY = CNumberedViewLogic::kNumberedTop - 10;
    const wxImage beforeEntry = p.Shot("panes_before_entry");
    PressIn(p, view, window.TickToX(360), fY);
    EXPECT_TRUE(ShotWhen(p, "panes_entered_over_half", [&](const wxImage& shot) {
        return !SameImage(beforeEntry.GetSubImage(view), shot.GetSubImage(view));
    }).IsOk()) << "the click entered nothing";

    // ---- the position display ----
    // A ruler click on beat 2 of measure 2 shows there; one a 16th after
    // beat 2 in staff notation shows the beat too.
    const wxImage atStart = PositionDisplay(p.Shot("panes_position_start"));
    PressIn(p, ruler, window.TickToX(480 + 120) + 1, 4);
    const wxImage onBeat = PositionDisplay(ShotWhen(p, "panes_position_ruler", [&](const wxImage& shot) {
        return !SameImage(PositionDisplay(shot), atStart);
    }));
    ASSERT_TRUE(onBeat.IsOk()) << "a ruler click left the position display as it was";
    p.Key("ctrl+alt+s");
    CNumberedViewLogic staff(held, nullptr);
    staff.SetNotation(CNumberedViewLogic::Notation::kStaff);
    LayOut(staff, view);
    PlayMenu(p, 0);
    ASSERT_TRUE(ShotWhen(p, "panes_position_back", [&](const wxImage& shot) {
        return SameImage(PositionDisplay(shot), atStart);
    }).IsOk());
    PressIn(p, ruler, staff.GetMeasureWindow().TickToX(480 + 120 + 30) + 2, 4);
    EXPECT_TRUE(ShotWhen(p, "panes_position_staff_ruler", [&](const wxImage& shot) {
        return SameImage(PositionDisplay(shot), onBeat);
    }).IsOk()) << "a ruler click in staff notation did not put the position on the beat";
    // Typing a note moves the position on a quarter, and the display with it:
    // it shows what a ruler click on beat 3 shows.
    p.Key("ctrl+alt+e");
    PressIn(p, view, view.width / 2, view.height - 20);
    p.Key("1");
    const wxImage typedShot = ShotWhen(p, "panes_position_typed", [&](const wxImage& shot) {
        return !SameImage(PositionDisplay(shot), onBeat);
    });
    const wxImage typed = PositionDisplay(typedShot);
    ASSERT_TRUE(typed.IsOk()) << "keyboard entry left the position display as it was";
    // The view has laid its measures out again for the typed note (its room),
    // so beat 3 is where the view's cursor now stands.
    const std::optional<int> beat3 = CursorX(typedShot, view);
    ASSERT_TRUE(beat3.has_value()) << "no cursor after typing";
    PressIn(p, ruler, *beat3 + 2, 4);
    EXPECT_TRUE(ShotWhen(p, "panes_position_ruler_beat3", [&](const wxImage& shot) {
        return SameImage(PositionDisplay(shot), typed);
    }).IsOk()) << "the display after typing does not show beat 3";
    p.Key("ctrl+alt+n");

    // ---- two panes: one active pane ----
    p.Key("ctrl+alt+b");
    const wxImage both = ShotWhen(p, "panes_both", [](const wxImage& shot) { return PaneBoxes(shot).size() == 2; });
    ASSERT_TRUE(both.IsOk()) << "no second pane";
    const std::vector<wxRect> panes = PaneBoxes(both);
    EXPECT_TRUE(FocusMarkPixels(both, panes[0]) && ShowsChordRow(both, panes[0])) << "the upper pane is not the active one";
    EXPECT_FALSE(FocusMarkPixels(both, panes[1]) || ShowsChordRow(both, panes[1])) << "the lower pane shows it is active too";
    // A click into the lower pane makes it the active one; a click where the
    // upper pane's chord row was is a note click there (no chord picker).
    PressIn(p, panes[1], panes[1].width / 2, panes[1].height - 30);
    const wxImage lowerActive = ShotWhen(p, "panes_lower_active", [&](const wxImage& shot) {
        const std::vector<wxRect> now = PaneBoxes(shot);
        return now.size() == 2 && FocusMarkPixels(shot, now[1]) && ShowsChordRow(shot, now[1]) &&
               !FocusMarkPixels(shot, now[0]) && !ShowsChordRow(shot, now[0]);
    });
    ASSERT_TRUE(lowerActive.IsOk()) << "the clicked lower pane did not become the only active one";
    const std::vector<wxRect> split = PaneBoxes(lowerActive);
    const int chordX = window.GetLaidFirstTickX(1) + 6;
    PressIn(p, split[0], chordX, 6);
    ASSERT_TRUE(ShotWhen(p, "panes_upper_active", [&](const wxImage& shot) {
        const std::vector<wxRect> now = PaneBoxes(shot);
        return now.size() == 2 && ShowsChordRow(shot, now[0]) && !ShowsChordRow(shot, now[1]);
    }).IsOk());
    // Whatever the click did is done once the window stands still.
    ShotWhenSettled(p, "panes_upper_active_settled");
    EXPECT_TRUE(Shell("xdotool search --onlyvisible --name '^Chord root$' 2>/dev/null").empty())
        << "a click into the pane without a chord row opened the chord picker";
    PressIn(p, split[0], chordX, 6);
    EXPECT_FALSE(p.WaitFor("xdotool search --onlyvisible --name '^Chord root$' 2>/dev/null | head -1", 10s).empty())
        << "the active pane's chord row opened no chord picker";
    Shell("xdotool key Escape");
    p.Sync();

    // ---- the lower pane (melody 2) in staff notation reaches its lyrics ----
    const std::vector<wxRect> rows = PaneBoxes(p.Shot("panes_rows"));
    ASSERT_EQ(rows.size(), 2u);
    const wxRect lower = rows[1];
    PressIn(p, lower, lower.width / 2, lower.height - 20);
    p.Key("ctrl+alt+s");
    // Staff notation shown and its scroll range set before the thumb is dragged.
    p.Sync();
    CNumberedViewLogic lowerLayout(held, nullptr);
    lowerLayout.SetTrack(2);
    lowerLayout.SetNotation(CNumberedViewLogic::Notation::kStaff);
    lowerLayout.SetActive(true);
    LayOut(lowerLayout, lower);
    const int range = lowerLayout.GetVerticalRange();
    ASSERT_GT(range, 0) << "the lower pane shows its staff and lyrics whole: make it lower";
    lowerLayout.SetVerticalScroll(range);
    qk::RecordingCanvas rec;
    lowerLayout.Paint(rec);
    std::vector<wxRect> verse2;
    for (const qk::RecordedOp* op : rec.Texts())
        if (op->text == "five" || op->text == "six") verse2.emplace_back(op->points.at(0).x, op->points.at(0).y, 20, 10);
    ASSERT_EQ(verse2.size(), 2u);
    // The vertical scroll bar right of the pane: its thumb (at the top)
    // dragged down to the end.
    const int bar = lower.GetRight() + 7;
    DragWithin(p, wxRect(0, 0, 0, 0), {bar, lower.y + 30}, {bar, lower.GetBottom() + 60});
    const auto verseShows = [&](const wxImage& shot) {
        for (const wxRect& r : verse2) {
            int dark = 0;
            const wxRect at(lower.x + r.x, lower.y + r.y, r.width, r.height);
            for (int y = at.GetTop(); y <= at.GetBottom(); ++y)
                for (int x = at.GetLeft(); x <= at.GetRight(); ++x)
                    dark += shot.GetRed(x, y) + shot.GetGreen(x, y) + shot.GetBlue(x, y) < 200;
            if (dark < 5) return false;
        }
        return true;
    };
    EXPECT_TRUE(ShotWhen(p, "panes_lower_scrolled", verseShows).IsOk())
        << "the lower pane's second verse can't be reached";

    // ---- copy and cut in the second voice of melody 1 ----
    // The upper pane: one melody again, the second voice from the context
    // menu (Numbered, Staff, Melody 1, Melody 2, Voice >), then the ruler's
    // selection over measure 3 cut.
    PressIn(p, rows[0], rows[0].width / 2, rows[0].height - 20);
    p.Key("ctrl+alt+o");
    ASSERT_TRUE(ShotWhen(p, "panes_one", [](const wxImage& shot) { return PaneBoxes(shot).size() == 1; }).IsOk());
    p.Key("ctrl+alt+n");
    p.Sync();
    ASSERT_TRUE(UntilScreenChanges([&] { PressIn(p, view, view.width / 2, view.height - 20, 3); }))
        << "no context menu";
    Shell("xdotool key Down Down Down Down Down Right Down Return");
    p.Sync();  // the second voice chosen before its measure is selected
    const wxImage voice2 = ShotWhenSettled(p, "panes_voice2", view);
    DragWithin(p, ruler, {window.GetLaidFirstTickX(2) + 1, 4}, {window.GetLaidFirstTickX(3) - 4, 4});
    p.Sync();
    ShotWhenSettled(p, "panes_voice2_selected", ruler);
    p.Key("ctrl+x");
    EXPECT_TRUE(ShotWhen(p, "panes_voice2_cut", [&](const wxImage& shot) {
        return !SameImage(voice2.GetSubImage(view), shot.GetSubImage(view));
    }).IsOk()) << "the cut changed nothing in the view";

    // ---- the tool back to Select once another frame was active ----
    // (Write now; the lyrics view and back; a click on the numbered line
    // enters nothing.)
    p.Key("ctrl+alt+w");
    ASSERT_FALSE(OpenLyricsView(p, "panes_lyrics_active").IsEmpty());
    ASSERT_FALSE(OpenNotesView(p, "panes_notes_again").IsEmpty());
    PressIn(p, view, window.GetLaidFirstTickX(4) + 4, CNumberedViewLogic::kNumberedTop);
    ShotWhenSettled(p, "panes_after_select_click", view);
    SaveAndQuit(p);

    qk::CQkDocumentData after(&engine);
    after.LoadFile(song.string());
    CMidiFile& saved = *after.GetSong();
    // The F cut the held G; the typed C went in at measure 2 beat 2.
    const auto first = VoiceNotes(saved, 1, 0);
    ASSERT_GE(first.size(), 4u);
    EXPECT_EQ(std::vector(first.begin(), first.begin() + 4),
              (std::vector<std::tuple<int32_t, int, uint32_t>>{{0, 69, 120}, {120, 69, 120}, {240, 67, 120}, {360, 65, 120}}));
    EXPECT_NE(std::find_if(first.begin(), first.end(), [](auto& n) { return std::get<0>(n) == 600; }), first.end())
        << "the typed note is not on beat 2 of measure 2";
    EXPECT_EQ(std::find_if(first.begin(), first.end(), [&](auto& n) { return std::get<0>(n) >= 1920; }), first.end())
        << "the Write tool stayed on after another frame was active";
    EXPECT_TRUE(VoiceNotes(saved, 1, 1).empty())
        << "the cut did not take the second voice's notes (or the Write tool stayed on after another frame was active)";
    EXPECT_EQ(VoiceNotes(saved, 2, 0).size(), 4u);
}

// The view's context menu in the interface language: English, Simplified
// and Traditional Chinese each show it in their own words.
TEST_F(NotationPanesProgramTest, TheContextMenuSpeaksTheInterfaceLanguage) {
    const fs::path song = ScaleSong();
    ASSERT_FALSE(song.empty());
    std::vector<wxImage> menus;
    for (const char* language : {"en", "zh_CN", "zh_TW"}) {
        SCOPED_TRACE(language);
        const fs::path settings = root_ / "config" / "quintalark" / "Vardune for Quintalark.ini";
        fs::create_directories(settings.parent_path());
        std::ofstream(settings, std::ios::trunc) << "[Settings]\nLanguage=" << language << "\n";
        Program p;
        ASSERT_TRUE(StartOn(p, song));
        const wxRect view = OpenNotesView(p, std::string("panes_menu_view_") + language);
        ASSERT_FALSE(view.IsEmpty());
        // The Select tool; the menu of an empty place (the view's own items).
        p.Key("ctrl+alt+e");
        // The pointer there first (the ruler marks it), then the press alone.
        const wxPoint at(view.x + view.width / 2, view.y + view.height - 20);
        Shell("xdotool mousemove --window " + p.window + " " + std::to_string(at.x) + " " + std::to_string(at.y));
        // The press on the screen: the menu opens below and right of it.
        const wxPoint onScreen = at + WindowBox(p.window).GetPosition();
        ShotWhenSettled(p, std::string("panes_menu_pointer_") + language);
        const wxImage before = ScreenImage();
        ASSERT_TRUE(UntilScreenChanges([&] { Shell("xdotool click 3"); }));
        wxImage after;
        wxRect menu;
        const auto until = std::chrono::steady_clock::now() + 10s;
        do {
            // The menu is drawn whole once two looks agree.
            after = ScreenImage();
            std::this_thread::sleep_for(300ms);
            wxImage again = ScreenImage();
            if (!SameImage(after, again)) continue;
            menu = wxRect();
            for (int y = std::max(0, onScreen.y - 2); y < after.GetHeight(); ++y)
                for (int x = std::max(0, onScreen.x - 2); x < after.GetWidth(); ++x)
                    if (after.GetRed(x, y) != before.GetRed(x, y) || after.GetGreen(x, y) != before.GetGreen(x, y) ||
                        after.GetBlue(x, y) != before.GetBlue(x, y))
                        menu = menu.IsEmpty() ? wxRect(x, y, 1, 1) : menu.Union(wxRect(x, y, 1, 1));
            break;
        } while (std::chrono::steady_clock::now() < until);
        ASSERT_GT(menu.GetHeight(), 100) << "no context menu";
        const wxImage shown = after.GetSubImage(menu);
        shown.SaveFile(std::string(QK_TEST_OUTPUT) + "/panes_context_menu_" + language + ".png", wxBITMAP_TYPE_PNG);
        menus.push_back(shown);
        Shell("xdotool key Escape");
        Quit(p);
    }
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_FALSE(SameImage(menus[0], menus[1])) << "the Simplified Chinese menu shows the English words";
    EXPECT_FALSE(SameImage(menus[0], menus[2])) << "the Traditional Chinese menu shows the English words";
    EXPECT_FALSE(SameImage(menus[1], menus[2])) << "both Chinese menus show the same words";
}

}  // namespace
