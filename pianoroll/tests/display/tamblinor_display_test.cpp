// The piano-roll module as the program binds it, on a display: the built
// module loaded with dlopen, its frame point making the piano roll's frame on
// a song, and the wheel over its panes: shift and the wheel (or a sideways
// wheel) move the measures with the ruler's play mark, the plain wheel the
// rows; an edit of the song leaves the measures where the user put them.
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/docview.h>
#include <wx/splitter.h>

#include "model/measure.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "notation-engine/measurewindow.h"
#include "platform/ui/testsupport/wxdisplaytest.h"
#include "viewframe/core/changehint.h"
#include "viewframe/tests/display/bindmodule.h"
#include "viewframe/tests/docfakes.h"
#include "viewframe/wx/qkchildwnd.h"
#include "viewframe/wx/qkdoc.h"
#include "viewframe/wx/qkframe.h"
#include "viewframe/wx/qkhost.h"
#include "viewframe/wx/rulerbar.h"

using namespace qk::testsupport;

namespace {

class TamblinorModule : public qk::test::ViewModuleTest {
protected:
    static void SetUpTestSuite() { BindSuite("pianoroll_display_tests", "Tamblinor.dle"); }
    // A song of 16 measures with a note on each measure's first beat.
    CQkDocument* SixteenMeasures() {
        CQkDocument* doc = NewSong();
        CMidiFile* song = doc->GetMidiFile();
        song->GetMeasures()->SetMeasureCount(16);
        for (int m = 0; m < 16; ++m) {
            auto note = CNoteData::FromMidiKey(60 + m % 5, 100, 120);
            note->SetTick(m * 4 * song->GetTicksPerQuarter());
            song->GetNoteList(1)->InsertByTick(std::move(note));
        }
        return doc;
    }
    static wxSplitterWindow* SplitterOf(wxWindow* frame) {
        for (wxWindow* child : frame->GetChildren())
            if (auto* splitter = dynamic_cast<wxSplitterWindow*>(child)) return splitter;
        return nullptr;
    }
};

}  // namespace

TEST_F(TamblinorModule, TheWheelMovesTheMeasuresOrTheRowsAndAnEditLeavesThem) {
    CQkDocument* doc = SixteenMeasures();
    CQkChildWnd* frame = point_->OpenView(doc, true, 0);
    SettleEvents(10);
    ASSERT_NE(frame, nullptr);
    CMidiRulerBar* ruler = RulerOf(frame);
    wxSplitterWindow* splitter = SplitterOf(frame);
    ASSERT_NE(ruler, nullptr);
    ASSERT_NE(splitter, nullptr);
    wxWindow* notes = splitter->GetWindow1();
    wxWindow* lanes = splitter->GetWindow2();
    ASSERT_NE(notes, nullptr);
    ASSERT_NE(lanes, nullptr);
    CMeasureWindow* mw = ruler->GetMeasureWindow();
    ASSERT_NE(mw, nullptr);
    ruler->MarkPlayPosition(0, 0, 0);
    const int markAtStart = ruler->GetPlayMark();
    ASSERT_GE(markAtStart, 0);

    // Shift and the wheel over the notes: five measures on, the mark off the ruler.
    Wheel(notes, 5, true);
    EXPECT_EQ(mw->GetFirstVisibleMeasure(), 5);
    EXPECT_EQ(lanes->GetScrollPos(wxHORIZONTAL), 5);
    EXPECT_EQ(ruler->GetPlayMark(), -1) << "the play mark stayed while the measures moved";
    // The plain wheel moves the rows, not the measures.
    const int rows = notes->GetScrollPos(wxVERTICAL);
    Wheel(notes, 2, false);
    EXPECT_EQ(mw->GetFirstVisibleMeasure(), 5);
    EXPECT_EQ(notes->GetScrollPos(wxVERTICAL), rows + 6);
    // A sideways wheel over the lanes moves the measures too, never past the song.
    Wheel(lanes, 3, false, true);
    EXPECT_EQ(mw->GetFirstVisibleMeasure(), 8);
    Wheel(lanes, 40, true);
    EXPECT_EQ(mw->GetFirstVisibleMeasure(), 15);
    Wheel(lanes, -7, true);
    EXPECT_EQ(mw->GetFirstVisibleMeasure(), 8);

    // An edit of the notes from elsewhere (another view, a dialog): the
    // measures stay where they are.
    doc->UpdateAllViewsHint(
        qk::DocChangeHint::Range(qk::DocChangeHint::Kind::kNotes, 1, 0, doc->GetMidiFile()->GetTicksPerQuarter()));
    SettleEvents(5);
    EXPECT_EQ(mw->GetFirstVisibleMeasure(), 8) << "an edit took the roll back to the play position";
    EXPECT_EQ(ruler->GetPlayMark(), -1);
    // The play position moves them: back at the song's start, the mark with it.
    doc->UpdateAllViewsHint(doc->Data().Locate(0, 0, 0));
    SettleEvents(5);
    EXPECT_EQ(mw->GetFirstVisibleMeasure(), 0);
    EXPECT_EQ(ruler->GetPlayMark(), markAtStart);
}
