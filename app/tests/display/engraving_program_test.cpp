// Lyrics under their notes in the running program: a song of long words over
// sixteenths in two verses, opened from the application folder as built,
// shown in the notation view in numbered and in staff notation. On the
// screen every syllable of each verse stands as a word of its own centred
// under its note (the controller, laid out over the same view, tells where
// the notes are); saved and read back, the lyric is what it was.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "model/midifile.h"
#include "notation-engine/lyriclayout.h"
#include "notation-engine/tests/engraving_melodies.h"
#include "notation-view/core/numberedview.h"
#include "platform/canvas/musicfonts.h"
#include "viewframe/core/docdata.h"
#include "viewframe/tests/docfakes.h"

// Last: the X headers define short macro names.
#include "app/tests/display/programharness.h"
#include "app/tests/display/notationscreen.h"

namespace {

using namespace qk::programtest;
using qk::gallidor::CNumberedViewLogic;

// The runs of ink across a band of rows of the view, left to right: words
// (letters of a word stand closer than `gap` columns), those that start left
// of `right`: the words the view's right edge cuts are left out, as the
// syllables that don't fit the view are.
std::vector<std::pair<int, int>> InkRuns(const wxImage& view, int top, int bottom, int gap, int right) {
    std::vector<std::pair<int, int>> runs;
    int start = -1, last = -1;
    for (int x = 0; x < view.GetWidth(); ++x) {
        bool ink = false;
        for (int y = std::max(0, top); y < std::min(view.GetHeight(), bottom) && !ink; ++y)
            ink = view.GetRed(x, y) < 110 && view.GetGreen(x, y) < 110 && view.GetBlue(x, y) < 110;
        if (!ink) continue;
        if (start >= 0 && x - last > gap) {
            runs.push_back({start, last});
            start = -1;
        }
        if (start < 0) start = x;
        last = x;
    }
    if (start >= 0) runs.push_back({start, last});
    while (!runs.empty() && runs.back().first >= right) runs.pop_back();
    return runs;
}

// The syllables of a verse the layout places wholly within the view, left to right.
std::vector<const CLyricLayout::Placed*> VisibleLine(const CNumberedViewLogic& layout, int verse, int width) {
    std::vector<const CLyricLayout::Placed*> line;
    for (const CLyricLayout::Placed& s : layout.GetLyricLayout().GetPlaced())
        if (s.verse == verse && s.x + s.width < width) line.push_back(&s);
    return line;
}

// The words of that line on the screen.
std::vector<std::pair<int, int>> LineInk(const wxImage& view, const std::vector<const CLyricLayout::Placed*>& line) {
    if (line.empty()) return {};
    const int top = line.front()->y;  // the band of its letters (the next verse starts 13 px lower)
    return InkRuns(view, top + 1, top + 13, 4, line.back()->x + line.back()->width + 3);
}

// The controller laid out over the view's size and painted with the real
// fonts' metrics: where the notes and syllables show on the screen.
void LayOutReal(CNumberedViewLogic& layout, const wxRect& view) {
    layout.SetClientSize(view.width, view.height);
    qk::RecordingCanvas rec(qk::DeviceInfo{96, 96, view.width, view.height, false},
                            qk::RecordingCanvas::Metrics::Real);
    layout.Paint(rec);
}

class EngravingProgramTest : public NotationScreenTest {
protected:
    // Waits (at most a while) for a shot of the program that satisfies a test.
    template <class Pred>
    wxImage WaitShot(Program& p, const std::string& name, Pred pred) {
        const auto until = std::chrono::steady_clock::now() + 20s;
        wxImage image;
        while (std::chrono::steady_clock::now() < until) {
            image = p.Shot(name);
            if (image.IsOk() && pred(image)) return image;
            std::this_thread::sleep_for(250ms);
        }
        return image;
    }

    // Each placed syllable of the controller's layout shows on the screen as
    // a word of its own centred on its note.
    void ExpectWordsUnderNotes(const wxImage& shot, const wxRect& viewBox, const CNumberedViewLogic& layout,
                               const std::string& what) {
        const wxImage view = shot.GetSubImage(viewBox);
        for (int verse = 0; verse < 2; ++verse) {
            const std::vector<const CLyricLayout::Placed*> line = VisibleLine(layout, verse, viewBox.width);
            ASSERT_GT(line.size(), 4u) << what << ", verse " << verse;
            const std::vector<std::pair<int, int>> runs = LineInk(view, line);
            std::string seen;
            for (auto [l, r] : runs) seen += " " + std::to_string(l) + "-" + std::to_string(r);
            std::string laid;
            for (const CLyricLayout::Placed* s : line)
                laid += " " + std::to_string(s->x) + "-" + std::to_string(s->x + s->width);
            EXPECT_EQ(runs.size(), line.size()) << what << ", verse " << verse << ": the words on the screen (ink"
                                                << seen << "; syllables" << laid << "; view " << view.GetWidth() << ")";
            for (const CLyricLayout::Placed* s : line) {
                bool found = false;
                for (auto [l, r] : runs)
                    if (std::abs((l + r) / 2 - s->noteX) <= 3 && l >= s->x - 3 && r <= s->x + s->width + 3) found = true;
                EXPECT_TRUE(found) << what << ", verse " << verse << ": no word \"" << s->text
                                   << "\" centred under the note at " << s->noteX;
            }
        }
    }
};

}  // namespace

TEST_F(EngravingProgramTest, EverySyllableShowsUnderItsNoteInBothNotations) {
    const fs::path built = fs::path(QK_PROGRAM).parent_path();
    ASSERT_TRUE(fs::exists(built / "System" / "Gallidor.dle"));
    std::string error;
    ASSERT_TRUE(qk::RegisterAppFonts(built.string(), &error)) << error;
    const fs::path song = root_ / "songs" / "Long Words.qkn";
    std::string lyric;
    {
        qk::test::FakeEngine engine;
        qk::CQkDocumentData data(&engine);
        data.NewDocument();
        data.GetDocInfo().title = "Long Words";
        ASSERT_TRUE(qk::test::MakeEngravingMelody(*data.GetSong(), 2, built.string()));
        lyric = data.GetSong()->GetLyric(1);
        data.SaveFile(song.string());
    }
    qk::test::FakeEngine engine;
    qk::CQkDocumentData before(&engine);
    before.LoadFile(song.string());

    Program p;
    ASSERT_TRUE(StartOn(p, song));
    const wxRect view = OpenNotesView(p, "engraving_opened");
    ASSERT_FALSE(view.IsEmpty()) << "the notation view does not show";

    // Numbered notation: the controller laid out over the same view.
    CNumberedViewLogic layout(before, nullptr);
    LayOutReal(layout, view);
    const auto numberedLine = VisibleLine(layout, 0, view.width);
    const wxImage numbered = WaitShot(p, "engraving_numbered", [&](const wxImage& shot) {
        return LineInk(shot.GetSubImage(view), numberedLine).size() == numberedLine.size();
    });
    ExpectWordsUnderNotes(numbered, view, layout, "numbered");

    // Staff notation from the frame's keys.
    layout.SetNotation(CNumberedViewLogic::Notation::kStaff);
    LayOutReal(layout, view);
    p.Key("ctrl+alt+s");
    const auto staffLine = VisibleLine(layout, 0, view.width);
    const wxImage staff = WaitShot(p, "engraving_staff", [&](const wxImage& shot) {
        return LineInk(shot.GetSubImage(view), staffLine).size() == staffLine.size();
    });
    ExpectWordsUnderNotes(staff, view, layout, "staff");

    SaveAndQuit(p);
    qk::CQkDocumentData after(&engine);
    after.LoadFile(song.string());
    EXPECT_EQ(after.GetSong()->GetLyric(1), lyric) << "the lyric changed";
}
