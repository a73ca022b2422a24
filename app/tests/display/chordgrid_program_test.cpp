// The chord and style grid in the real program under Xvfb, as a user meets
// it: a sample song opened in the grid from the outlook bar, chords picked on
// two beats with the chord pickers, a section chosen from its list and a
// style list left without choosing, two strokes drawn on the master volume
// curve and one of them undone, the song played and stopped, saved, opened
// again, and everything read back through the model. Screenshots go to
// test-output.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "chordview/core/chordgrid.h"
#include "model/chords.h"
#include "model/measure.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "notation-engine/measurewindow.h"
#include "platform/canvas/musicfonts.h"
#include "platform/canvas/recordingcanvas.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"

// Last: the X headers define short macro names.
#include "app/tests/display/programharness.h"
#include "app/tests/display/mainframe_scrollbar.h"

namespace {

using namespace qk::programtest;
using qk::chordgrid::ChordGridController;
using qk::chordgrid::GridBeat;
using qk::chordgrid::RowKind;

// Styles as the headless layout needs them: names only matter for painting.
class NoStyles : public qk::chordgrid::IStyleLibrary {
public:
    int StyleCount() const override { return 1; }
    std::string StyleName(int) const override { return ""; }
    int SectionCount(int) const override { return 0; }
    std::string SectionName(int, int) const override { return ""; }
    uint32_t TrackFlags(int, int) const override { return 0xFF00u; }
    int Tempo(int) const override { return 120; }
};

// The first melody row on the screen (its background colour): the grid's
// left edge and the row's top; empty when no grid shows.
wxRect MelodyRow(const wxImage& image) {
    const qk::Color c = ChordGridController::kMelodyBack;
    if (!image.IsOk()) return {};
    int top = -1, left = image.GetWidth(), right = -1;
    for (int y = 0; y < image.GetHeight() && top < 0; ++y) {
        int count = 0, first = -1, last = -1;
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) == c.r && image.GetGreen(x, y) == c.g && image.GetBlue(x, y) == c.b) {
                ++count;
                if (first < 0) first = x;
                last = x;
            }
        if (count < 300) continue;
        top = y;
        left = first;
        right = last;
    }
    if (top < 0) return {};
    return wxRect(left, top, right - left + 1, ChordGridController::kMelodyHeight);
}

// The position display above the status bar: what moves once a song plays
// (the status bar says "Playing" at once).
wxImage PositionDisplay(const wxImage& image) {
    const wxImage strip = BottomStrip(image);
    return strip.IsOk() ? strip.GetSubImage(wxRect(0, 0, strip.GetWidth(), strip.GetHeight() - 28)) : strip;
}

std::map<int32_t, int> CurveItems(CMidiFile& song, int type) {
    std::map<int32_t, int> out;
    CChordPtrArray* chords = song.GetChordArray();
    for (int i = 0; i < chords->GetCount(); ++i)
        if (chords->GetAt(i)->type == type) out[chords->GetAt(i)->GetTick()] = chords->GetAt(i)->value;
    return out;
}

class ChordGridProgram : public ProgramTest {
protected:
    // The program in a folder of its own with the chord grid module as built.
    fs::path MakeGridFolder() {
        const fs::path program = MakeAppFolder();
        const fs::path built = fs::path(QK_PROGRAM).parent_path() / "System" / "Ferroskel.dle";
        fs::copy_file(built, program.parent_path() / "System" / "Ferroskel.dle");
        return program;
    }
    // Keys to what has the focus (a picker, a list); waits until the
    // program has handled them.
    void Keys(Program& p, const std::string& keys) {
        Shell("xdotool key --clearmodifiers " + keys);
        p.Sync();
    }
    // Waits for the chord pickers; false when none came.
    bool PickerShown(Program& p) {
        return !p.WaitFor("xdotool search --onlyvisible --name '^Chord root$' 2>/dev/null | head -1", 10s).empty();
    }
};

}  // namespace

TEST_F(ChordGridProgram, PickChordsSectionAndCurvePlaySaveAndReopen) {
    const fs::path program = MakeGridFolder();
    const fs::path built = fs::path(QK_PROGRAM).parent_path();
    const fs::path song = root_ / "songs" / "Welcome.qkn";
    fs::copy_file(built / "Samples" / "Welcome.qkn", song);
    qk::test::FakeEngine engine;
    qk::CQkDocumentData before(&engine);
    before.LoadFile(song.string());
    CMidiFile& original = *before.GetSong();
    int styleBefore = 0, sectionBefore = 0;
    original.GetChordArray()->GetStyleSectionAt(2 * 480, styleBefore, sectionBefore);
    ASSERT_GT(styleBefore, 0) << "the sample plays a style";

    Program p;
    ASSERT_TRUE(p.StartProgram(program.string(), {song.string()}, env_, log_));
    ASSERT_TRUE(p.WaitWindow(song.filename().string())) << Log();
    p.Sync();
    // The outlook bar's first item is the chord grid: it shows the song.
    const wxImage start = p.Shot("chordgrid_start");
    const wxRect item = FirstOutlookItem(start);
    ASSERT_FALSE(item.IsEmpty()) << "no item in the outlook bar";
    p.ClickAt(item.GetPosition() + wxPoint(item.GetWidth() / 2, item.GetHeight() / 2));  // waits until handled
    const wxImage opened = p.Shot("chordgrid_opened");
    const wxRect melody = MelodyRow(opened);
    ASSERT_FALSE(melody.IsEmpty()) << "the chord grid does not show";
    ASSERT_GT(melody.width, 500);
    // The first showing is the song as it is: the sample's style has its
    // part switches on from the start.
    const qk::Color on = ChordGridController::kPartOn;
    EXPECT_FALSE(ColourBox(opened, wxRect(melody.x, melody.y, melody.width, 400), on.r, on.g, on.b).IsEmpty())
        << "the grid opened without the style's part switches";

    // The same controller laid out over the same size tells where things are.
    CMeasureWindow window(&original);
    window.LayoutZoomed(melody.width);
    NoStyles styles;
    ChordGridController layout(&original, &window, styles, nullptr);
    layout.SetClientSize(melody.width, 600);
    {
        // A paint lays the measures out as the grid does: it widens those
        // whose notes and words need more room (measured with the real fonts).
        ASSERT_TRUE(qk::RegisterAppFonts(fs::path(QK_PROGRAM).parent_path().string()));
        qk::RecordingCanvas rec(qk::DeviceInfo{96, 96, melody.width, 600, false}, qk::RecordingCanvas::Metrics::Real);
        layout.Paint(rec);
    }
    const wxPoint origin(melody.x, melody.y - layout.FindRow(RowKind::kMelody, 1)->rect.top);
    auto beat = [&](int measure, int b) {
        for (const GridBeat& g : layout.VisibleBeats())
            if (g.measure == measure && g.beat == b) return g;
        ADD_FAILURE() << "beat " << measure << ":" << b << " is not shown";
        return GridBeat{};
    };
    auto inRow = [&](RowKind kind, int x) {
        const qk::Rect r = layout.FindRow(kind)->rect;
        return origin + wxPoint(x, r.top + r.Height() / 2);
    };
    ASSERT_GE(layout.VisibleBeats().size(), 12u);

    // The first measure opens straight with its notes: in the first melody
    // row each note of the measure is one patch of ink (its digit) inside the
    // cell of its beat, and nothing else is drawn there.
    {
        const GridBeat second = beat(1, 0);
        const int32_t beatTicks = beat(0, 1).tick - beat(0, 0).tick;
        std::vector<int32_t> ticks;
        for (const CNoteData& n : *original.GetNoteList(1)) {
            if (!n.IsVisible() || n.GetTick() >= second.tick) continue;
            ticks.push_back(n.GetTick());
            // A held note would add its dashes.
            ASSERT_LE(int64_t(n.length), int64_t(beatTicks)) << "the sample's first measure holds a note";
        }
        std::sort(ticks.begin(), ticks.end());
        ASSERT_GE(ticks.size(), 2u) << "the sample's first measure has notes";
        // The measure's span, short of the bar line before the second one
        // (at the end of the first).
        const int right = origin.x + window.GetLaidEndX(0) - 2;
        // Patches of ink: the columns where the green glyphs show (their
        // smoothed edges too), joined across gaps of up to 2 pixels.
        std::vector<wxRect> patches;
        for (int x = origin.x; x < right; ++x) {
            bool inked = false;
            for (int y = melody.y; y < melody.y + ChordGridController::kMelodyHeight && !inked; ++y)
                inked = opened.GetGreen(x, y) >= 180 && opened.GetRed(x, y) < 100 && opened.GetBlue(x, y) < 100;
            if (!inked) continue;
            const int gx = x - origin.x;  // grid x
            if (!patches.empty() && gx - patches.back().GetRight() <= 3)
                patches.back().SetRight(gx);
            else
                patches.emplace_back(gx, 0, 1, 1);
        }
        std::string found;
        for (const wxRect& r : patches) found += " " + std::to_string(r.x) + ".." + std::to_string(r.GetRight());
        ASSERT_EQ(patches.size(), ticks.size()) << "the first measure draws more than its notes:" << found;
        for (size_t i = 0; i < ticks.size(); ++i) {
            // The beat that holds the note.
            GridBeat cell;
            for (const GridBeat& g : layout.VisibleBeats())
                if (g.measure == 0 && g.tick <= ticks[i]) cell = g;
            const int centre = patches[i].x + patches[i].width / 2;
            EXPECT_GE(centre, cell.x) << "note " << i << " at tick " << ticks[i];
            EXPECT_LT(centre, cell.x + cell.width) << "note " << i << " at tick " << ticks[i];
        }
    }

    // Chords: measure 1 beat 2, then measure 2 beat 1, picked with the keys
    // (the roots first, Right to the types, Return chooses).
    const GridBeat b12 = beat(1, 2), b21 = beat(2, 1);
    p.ClickAt(inRow(RowKind::kRoot, b12.x + b12.width / 2));
    ASSERT_TRUE(PickerShown(p)) << "the chord row opened no chord pickers";
    p.Shot("chordgrid_pickers");
    Keys(p, "Down Down Right Down Return");
    EXPECT_TRUE(Shell("xdotool search --onlyvisible --name '^Chord root$' 2>/dev/null").empty());
    p.ClickAt(inRow(RowKind::kRoot, b21.x + b21.width / 2));
    ASSERT_TRUE(PickerShown(p));
    Keys(p, "Down Return");
    p.Shot("chordgrid_chords");

    // The ruler's chord-mode button (black, at its right end): the tall
    // melodies, then again: back to the part switches.
    const wxRect buttonArea(melody.GetRight() - 30, origin.y - 26, 40, 25);
    const wxRect button = ColourBox(opened, buttonArea, 0, 0, 0);
    ASSERT_FALSE(button.IsEmpty()) << "no chord-mode button at the ruler's end";
    const wxPoint buttonCentre = button.GetPosition() + wxPoint(button.GetWidth() / 2, button.GetHeight() / 2);
    p.ClickAt(buttonCentre);  // waits until handled
    const wxImage tall = p.Shot("chordgrid_tall");
    const qk::Color ink = ChordGridController::kMelodyBack;
    EXPECT_GE(ColourBox(tall, wxRect(melody.x, melody.y, melody.width, 2 * ChordGridController::kTallMelodyHeight),
                        ink.r, ink.g, ink.b)
                  .GetHeight(),
              ChordGridController::kTallMelodyHeight)
        << "the melody rows did not grow";
    {
        // The first syllable of the lyric stands under the first note, near
        // the row's left edge: it starts at the edge, not left of it, and
        // shows whole on the screen.
        const std::string& text = original.GetLyric(1);
        const std::string first = text.substr(0, text.find_first_of(" \r\n"));
        ASSERT_FALSE(first.empty()) << "the sample has no lyric";
        ChordGridController tallLayout(&original, &window, styles, nullptr);
        tallLayout.SetDisplayMode(1);
        tallLayout.SetClientSize(melody.width, 600);
        // The notes stand on the grid's beats whatever the font; the text is
        // measured with the fake metrics here, with the real fonts below.
        qk::RecordingCanvas rec(qk::DeviceInfo{96, 96, melody.width, 600, false});
        tallLayout.Paint(rec);
        const qk::Rect row = tallLayout.FindRow(RowKind::kMelody, 1)->rect;
        const qk::RecordedOp* syllable = nullptr;
        for (const qk::RecordedOp* op : rec.Texts())
            if (op->text == first && op->points[0].y >= row.top && op->points[0].y < row.bottom &&
                (!syllable || op->points[0].x < syllable->points[0].x))
                syllable = op;
        ASSERT_NE(syllable, nullptr) << "\"" << first << "\" is not drawn in the first melody row";
        const int x = syllable->points[0].x;
        EXPECT_GE(x, row.left) << "\"" << first << "\" starts left of the row";
        EXPECT_LT(x, row.left + syllable->rect.Width()) << "\"" << first << "\" stands away from the first note";
        qk::RecordingCanvas real(qk::DeviceInfo{96, 96, melody.width, 600, false}, qk::RecordingCanvas::Metrics::Real);
        real.SelectFont(syllable->font);
        const qk::Size cell = real.GetTextExtent(first);
        // On the screen: the first patch of lyric ink on its line starts at
        // the syllable's x and is about as wide as the syllable (a cut-off
        // syllable shows only its right part).
        const int top = origin.y + syllable->points[0].y, bottom = top + cell.cy;
        int inkLeft = -1, inkRight = -1;
        for (int sx = origin.x; sx < origin.x + melody.width; ++sx) {
            bool inked = false;
            for (int sy = top; sy < bottom && !inked; ++sy)
                inked = tall.GetGreen(sx, sy) >= 180 && tall.GetRed(sx, sy) < 100 && tall.GetBlue(sx, sy) < 100;
            if (inked && inkLeft < 0) inkLeft = sx;
            if (inked) inkRight = sx;
            if (!inked && inkLeft >= 0 && sx - inkRight > 2) break;
        }
        ASSERT_GE(inkLeft, 0) << "no lyric ink on the first verse line";
        EXPECT_NEAR(inkLeft - origin.x, x, 2) << "the first syllable does not start where it is laid";
        EXPECT_GE(inkRight - inkLeft + 1, cell.cx - 3) << "the first syllable does not show whole";
        EXPECT_LE(inkRight - inkLeft + 1, cell.cx + 1) << "more than the first syllable found";
    }
    p.ClickAt(buttonCentre);  // waits until handled
    EXPECT_LT(ColourBox(p.Shot("chordgrid_switches"),
                        wxRect(melody.x, melody.y, melody.width, 2 * ChordGridController::kTallMelodyHeight), ink.r,
                        ink.g, ink.b)
                  .GetHeight(),
              ChordGridController::kTallMelodyHeight)
        << "the melody rows did not shrink back";
    {
        // The low rows lay the measures out again without the room the
        // words under the tall rows took.
        qk::RecordingCanvas rec(qk::DeviceInfo{96, 96, melody.width, 600, false}, qk::RecordingCanvas::Metrics::Real);
        layout.Paint(rec);
    }

    // A section from the list over measure 3; the style list over measure 4
    // left with Escape.
    p.ClickAt(inRow(RowKind::kSection, beat(3, 0).x + 5));
    p.Shot("chordgrid_section_list");
    Keys(p, "Down Down Down Return");
    p.ClickAt(inRow(RowKind::kStyle, beat(4, 0).x + 5));
    p.Shot("chordgrid_style_list");
    Keys(p, "Escape");

    // Chord1 switched off on measure 2's second beat.
    const GridBeat partBeat = beat(1, 1);
    const qk::Rect chord1 = layout.FindRow(RowKind::kPart, 0)->rect;
    p.ClickAt(origin + wxPoint(partBeat.x + partBeat.width / 2, chord1.top + chord1.Height() / 2));
    p.Shot("chordgrid_part_off");

    // The master volume curve: two strokes, the second undone.
    p.Key("ctrl+alt+m");
    p.Sync();
    const qk::Rect curve = [&] {
        layout.SetDisplayMode(2, 0);
        // Laid out as the grid lays the measures out for these rows.
        qk::RecordingCanvas rec(qk::DeviceInfo{96, 96, melody.width, 600, false}, qk::RecordingCanvas::Metrics::Real);
        layout.Paint(rec);
        return layout.FindRow(RowKind::kCurve)->rect;
    }();
    const wxPoint c0 = origin + wxPoint(0, curve.top);
    p.DragTo(c0 + wxPoint(beat(0, 1).x, 128), c0 + wxPoint(beat(0, 3).x, 64));
    p.DragTo(c0 + wxPoint(beat(2, 0).x, 200), c0 + wxPoint(beat(2, 2).x, 200));
    const wxImage curves = p.Shot("chordgrid_curve");
    p.Key("ctrl+z");
    p.Sync();
    p.Shot("chordgrid_curve_undone");

    // The Line tool: while the button is held an inverted line runs from the
    // press to the mouse over the painted row; Escape drops it, nothing is
    // written and the row shows as before.
    p.Key("ctrl+alt+l");
    p.Sync();
    const wxPoint lineFrom = c0 + wxPoint(beat(3, 0).x + 10, 40), lineTo = c0 + wxPoint(beat(4, 0).x - 10, 220);
    const std::string mouse = "xdotool mousemove --window " + p.window + " ";
    p.BeforeClick();
    Shell(mouse + std::to_string(lineFrom.x) + " " + std::to_string(lineFrom.y) + " mousedown 1");
    p.Sync();
    for (int i = 1; i <= 4; ++i) {
        const wxPoint at = lineFrom + (lineTo - lineFrom) * i / 4;
        Shell(mouse + std::to_string(at.x) + " " + std::to_string(at.y));
        p.Sync();
    }
    const wxImage rubber = p.Shot("chordgrid_line_rubber");
    // (Without --clearmodifiers, which would let the button go first.)
    Shell("xdotool key Escape");
    p.Sync();
    Shell("xdotool mouseup 1");
    p.Sync();
    const wxImage dropped = p.Shot("chordgrid_line_dropped");
    // The row's face inverted, along the line from the press to the mouse.
    const qk::Color face = ChordGridController::kButtonFace;
    auto inverted = [&](const wxImage& image) {
        int along = 0;
        for (int i = 1; i < 10; ++i) {
            const wxPoint at = lineFrom + (lineTo - lineFrom) * i / 10;
            bool hit = false;
            for (int dx = -2; dx <= 2 && !hit; ++dx)
                hit = image.GetRed(at.x + dx, at.y) == 255 - face.r && image.GetGreen(at.x + dx, at.y) == 255 - face.g &&
                      image.GetBlue(at.x + dx, at.y) == 255 - face.b;
            along += hit;
        }
        return along;
    };
    EXPECT_GE(inverted(rubber), 7) << "no rubber line while the Line tool is held";
    EXPECT_EQ(inverted(dropped), 0) << "the rubber line stayed after Escape";
    p.Key("ctrl+alt+w");
    // The curve row is drawn (its measure lines in blue).
    EXPECT_FALSE(ColourBox(curves, wxRect(origin.x, origin.y + curve.top, melody.width, curve.Height()), 0, 0, 255)
                     .IsEmpty());

    // Play a little (until the position display moves), stop.
    p.Sync();
    const wxImage resting = p.Shot("chordgrid_resting");
    p.Key("F5");
    ShotWhen(p, "chordgrid_playing",
             [&](const wxImage& s) { return !SameImage(PositionDisplay(s), PositionDisplay(resting)); });
    p.Key("F6");
    p.Sync();

    const fs::path saved = root_ / "songs" / "Welcome-grid.qkn";
    SaveAs(p, saved);
    ASSERT_TRUE(fs::exists(saved)) << Log();
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();

    qk::CQkDocumentData after(&engine);
    after.LoadFile(saved.string());
    CMidiFile& back = *after.GetSong();
    CChordPtrArray& chords = *back.GetChordArray();
    // The chords picked: two rows down from C is "bD" (root 1 spelled flat), the
    // type one down from the type in force; one row down from the chord in force.
    const auto at12 = chords.GetValuesAt(b12.tick), was12 = original.GetChordArray()->GetValuesAt(b12.tick);
    EXPECT_NE(std::make_pair(at12[0], at12[1]), std::make_pair(was12[0], was12[1]));
    EXPECT_EQ(at12[1], was12[1] + 1);
    EXPECT_EQ(chords.FindLastBefore(b12.tick, ChordValue::kRoot)->GetTick(), b12.tick);
    const auto at21 = chords.GetValuesAt(b21.tick), was21 = original.GetChordArray()->GetValuesAt(b21.tick);
    EXPECT_NE(at21[0], was21[0]);
    EXPECT_EQ(at21[1], was21[1]);
    // The chord before the first pick is as it was.
    EXPECT_EQ(chords.GetValuesAt(b12.tick - 1)[0], original.GetChordArray()->GetValuesAt(b12.tick - 1)[0]);
    // The section changed at measure 3's bar line, the style nowhere.
    int style = 0, section = 0;
    chords.GetStyleSectionAt(3 * 480, style, section);
    EXPECT_NE(section, sectionBefore);
    EXPECT_EQ(style, styleBefore);
    chords.GetStyleSectionAt(3 * 480 - 1, style, section);
    EXPECT_EQ(section, sectionBefore);
    chords.GetStyleSectionAt(4 * 480, style, section);
    EXPECT_EQ(style, styleBefore);
    EXPECT_EQ(back.GetTempoList()->GetTempoAt(4 * 480), original.GetTempoList()->GetTempoAt(4 * 480));
    // Chord1 off from that beat on, on before it.
    EXPECT_LT(static_cast<int8_t>(chords.GetValuesAt(partBeat.tick)[4]), 1);
    EXPECT_GE(static_cast<int8_t>(chords.GetValuesAt(partBeat.tick - 1)[4]), 1);
    // The first stroke stays, the undone second one is gone.
    const auto items = CurveItems(back, 14);
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items.begin()->first, 0);
    EXPECT_GE(std::next(items.begin())->first, beat(0, 1).tick);
    EXPECT_LE(items.rbegin()->first, beat(0, 3).tick);
    EXPECT_EQ(std::next(items.begin())->second, 64);

    // Opened again, the grid shows the song.
    Program again;
    ASSERT_TRUE(again.StartProgram(program.string(), {saved.string()}, env_, log_));
    ASSERT_TRUE(again.WaitWindow(saved.filename().string())) << Log();
    again.Sync();
    EXPECT_FALSE(MelodyRow(again.Shot("chordgrid_reopened")).IsEmpty());
    again.Key("ctrl+q");
    EXPECT_EQ(again.WaitExit(), 0) << Log();
}

// Scrolled away from the play position, the grid stays where the user put it
// while chords are picked there: with the wheel to measure 6, a chord picked
// on its first beat, then one on its third beat land in measure 6 (the grid
// never jumps back to the play position in between). The ruler's play mark
// goes with the measures: off the ruler while the song's start is scrolled
// away, back at its place once it shows again. The program as built, every
// module in place.
TEST_F(ChordGridProgram, ScrolledAwayTheGridStaysWhileChordsArePicked) {
    const fs::path song = root_ / "songs" / "Sixteen.qkn";
    qk::test::FakeEngine engine;
    {
        qk::CQkDocumentData data(&engine);
        data.NewDocument();
        data.GetDocInfo().title = "Sixteen";
        data.GetSong()->GetMeasures()->SetMeasureCount(16);
        data.SaveFile(song.string());
    }
    qk::CQkDocumentData before(&engine);
    before.LoadFile(song.string());
    CMidiFile& original = *before.GetSong();

    Program p;
    ASSERT_TRUE(p.Start({song.string()}, env_, log_));
    ASSERT_TRUE(p.WaitWindow(song.filename().string())) << Log();
    const wxImage start = p.ShotWhenStill("chordgrid_scroll_start");
    const wxRect item = FirstOutlookItem(start.IsOk() ? start : p.Shot("chordgrid_scroll_start"));
    ASSERT_FALSE(item.IsEmpty()) << "no item in the outlook bar";
    p.ClickAt(item.GetPosition() + wxPoint(item.GetWidth() / 2, item.GetHeight() / 2));
    const wxImage opened = p.ShotWhenStill("chordgrid_scroll_opened");
    const wxRect melody = MelodyRow(opened);
    ASSERT_FALSE(melody.IsEmpty()) << "the chord grid does not show";

    CMeasureWindow window(&original);
    NoStyles styles;
    ChordGridController layout(&original, &window, styles, nullptr);
    layout.SetClientSize(melody.width, 600);
    window.LayoutZoomed(melody.width);
    const wxPoint origin(melody.x, melody.y - layout.FindRow(RowKind::kMelody, 1)->rect.top);
    // The ruler: the strip above the grid, left of the chord-mode button.
    const wxRect ruler(melody.x, origin.y - 20, melody.width - 40, 18);
    auto playMark = [&](const wxImage& shot) { return ColourBox(shot, ruler, 255, 0, 0); };
    const wxRect markAtStart = playMark(opened);
    ASSERT_FALSE(markAtStart.IsEmpty()) << "no play mark at the song's start";

    // The grid's horizontal scroll bar under its rows: a full bar, not a thin
    // line that shows under the pointer.
    {
        const int x0 = melody.x + 300;
        const qk::Color face = ChordGridController::kButtonFace;
        int y = melody.y + 400;
        while (y < opened.GetHeight() && opened.GetRed(x0, y) == face.r && opened.GetGreen(x0, y) == face.g &&
               opened.GetBlue(x0, y) == face.b)
            ++y;
        EXPECT_GT(ScrollBarRows(opened, x0, 300, y - 1), 0) << "the grid's scroll bar is no full bar";
    }

    // Five notches down over the grid: measure 6 comes first.
    const wxPoint over = origin + wxPoint(melody.width / 2, layout.FindRow(RowKind::kStyle)->rect.bottom + 30);
    Shell("xdotool mousemove --window " + p.window + " " + std::to_string(over.x) + " " + std::to_string(over.y) +
          " click --repeat 5 --delay 80 5");
    const wxImage scrolled = p.ShotWhenStill("chordgrid_scrolled");
    ASSERT_TRUE(scrolled.IsOk()) << "the grid did not come to rest";
    EXPECT_TRUE(playMark(scrolled).IsEmpty()) << "the play mark stayed on the ruler while the measures moved";
    EXPECT_FALSE(SameImage(scrolled.GetSubImage(wxRect(melody.x, melody.y - 40, melody.width, 40)),
                           opened.GetSubImage(wxRect(melody.x, melody.y - 40, melody.width, 40))))
        << "the wheel did not scroll the grid";

    window.SetFirstVisibleMeasure(5);
    window.LayoutZoomed(melody.width);
    auto beat = [&](int measure, int b) {
        for (const GridBeat& g : layout.VisibleBeats())
            if (g.measure == measure && g.beat == b) return g;
        ADD_FAILURE() << "beat " << measure << ":" << b << " is not shown";
        return GridBeat{};
    };
    auto inRoot = [&](const GridBeat& g) {
        const qk::Rect r = layout.FindRow(RowKind::kRoot)->rect;
        return origin + wxPoint(g.x + g.width / 2, r.top + r.Height() / 2);
    };
    const GridBeat first = beat(5, 0), third = beat(5, 2);
    ASSERT_EQ(first.tick, 5 * 4 * original.GetTicksPerQuarter());
    p.ClickAt(inRoot(first));
    ASSERT_TRUE(PickerShown(p)) << "the chord row opened no chord pickers";
    Keys(p, "Down Return");
    const wxImage picked = p.ShotWhenStill("chordgrid_scrolled_picked");
    ASSERT_TRUE(picked.IsOk());
    EXPECT_TRUE(playMark(picked).IsEmpty()) << "the grid went back to the play position after the pick";
    p.ClickAt(inRoot(third));
    ASSERT_TRUE(PickerShown(p));
    Keys(p, "Down Down Return");
    p.ShotWhenStill("chordgrid_scrolled_picked_twice");

    // Back to the start: the play mark is where it was.
    Shell("xdotool mousemove --window " + p.window + " " + std::to_string(over.x) + " " + std::to_string(over.y) +
          " click --repeat 5 --delay 80 4");
    const wxImage back = p.ShotWhenStill("chordgrid_scrolled_back");
    EXPECT_EQ(playMark(back), markAtStart) << "the play mark is not back at the song's start";

    const auto saved = fs::last_write_time(song);
    p.Key("ctrl+s");
    for (int i = 0; i < 100 && fs::last_write_time(song) == saved; ++i) std::this_thread::sleep_for(100ms);
    p.Key("ctrl+q");
    EXPECT_EQ(p.WaitExit(), 0) << Log();
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();

    qk::CQkDocumentData after(&engine);
    after.LoadFile(song.string());
    CChordPtrArray& chords = *after.GetSong()->GetChordArray();
    // Both chords where they were picked, in measure 6; nothing before it changed.
    for (const GridBeat& g : {first, third}) {
        const CChordData* root = chords.FindLastBefore(g.tick + 1, ChordValue::kRoot);
        ASSERT_NE(root, nullptr) << "no chord at tick " << g.tick;
        EXPECT_EQ(root->GetTick(), g.tick);
    }
    EXPECT_NE(chords.GetValuesAt(first.tick)[0], chords.GetValuesAt(third.tick)[0]);
    EXPECT_EQ(chords.GetValuesAt(first.tick - 1).bytes, original.GetChordArray()->GetValuesAt(first.tick - 1).bytes);
}
