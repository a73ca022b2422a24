// The library through its one public header, linked against the shared
// library itself: only the exported classes are used.
#include <gtest/gtest.h>

#include "platform/archive.h"
#include "model/midifile.h"
#include "platform/canvas/recordingcanvas.h"
#include "score/lucimber.h"

TEST(LucimberExports, APrintScoreLaysOutAndDrawsThroughTheLibrary) {
    CMidiFile song;
    for (int i = 0; i < 40; ++i) {
        auto note = std::make_unique<CNoteData>(uint8_t(60 + i % 8), uint8_t{100}, 120u, int8_t{0});
        note->SetTick(i * 120);
        song.GetNoteList(1)->InsertByTick(std::move(note));
    }
    qk::RecordingCanvas canvas(qk::DeviceInfo{96, 96, 800, 1000, false});
    CPrintScore score(1, 0);
    EXPECT_EQ(score.LoadMidiFile(nullptr), 0);
    score.Create(&canvas);
    ASSERT_NE(score.LoadMidiFile(&song), 0);
    score.ResetBeatWidth();
    const qk::Rect r{20, 20, 780, 980};
    score.SetRect(&canvas, &r, &r);
    ASSERT_GE(score.CalculatePages(&canvas), 1);
    score.DrawStaff(&canvas, 0);
    EXPECT_FALSE(canvas.Texts().empty());
    int page = 5;
    score.GetTickPoint(240, page);
    EXPECT_EQ(page, 0);
    ArchiveWriter w;
    Archive ar(w);
    score.Serialize(ar);
    EXPECT_EQ(w.GetSize(), 1708u);
    // No display here: the print-track dialog is not shown.
    EXPECT_EQ(score.DlgSetPrintTrack(), 2);
    CEditNumbered edit(1);
    edit.Create(&canvas);
    ASSERT_NE(edit.LoadMidiFile(&song), 0);
    int length = 0;
    EXPECT_NE(edit.InputKeyNote(2, 0, 2, 0, length, 0), nullptr);
    EXPECT_EQ(length, 120);
}
