// Note entry on a laid-out score and the print-track dialog's logic.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/archive.h"
#include "platform/encoding.h"
#include "platform/canvas/recordingcanvas.h"
#include "score/core/printtrack.h"
#include "score/core/scorelayout.h"
#include "score/core/shownote.h"
#include "score/lucimber.h"
#include "score/tests/scoretestsong.h"

using scoretest::AddNote;
using scoretest::MakeSong;

namespace {

class EditTest : public ::testing::Test {
protected:
    void SetUp() override {
        song = MakeSong(120, 4, 4, 4, 3);  // one line: entry works on the line drawn last
        AddNote(*song, 1, 0, 60, 120);
        score.Create(&canvas);
        ASSERT_TRUE(score.LoadMidiFile(song.get()));
        score.SetRect(&canvas, &rect, &rect);
        ASSERT_EQ(score.CalculatePages(&canvas), 1);
        score.DrawStaff(&canvas, 0);  // places the lines
    }
    // The client x of a tick on the first line (where its digit stands).
    int XOfTick(int32_t tick) {
        return rect.left + score.GetLineInfo()->GetTickX(tick) + score.GetLineInfo()->NoteOffset();
    }
    int LineY() { return rect.top + score.GetShowNotePtr()->lineY; }

    std::unique_ptr<CMidiFile> song;
    qk::RecordingCanvas canvas{qk::DeviceInfo{96, 96, 1000, 1400, false}};
    qk::Rect rect{40, 40, 840, 1300};
    CEditNumbered score{1};
};

}  // namespace

TEST_F(EditTest, PitchFromHeightRoundsDownToWhiteKeys) {
    const int y = score.GetShowNotePtr()->lineY;
    EXPECT_EQ(score.GetNote(y), 60);
    EXPECT_EQ(score.GetNote(y - 6), 62);  // 63 lowered to 62
    EXPECT_EQ(score.GetNote(y - 2), 60);  // 61 lowered to 60
    EXPECT_EQ(score.GetNote(y + 20), 50);
    EXPECT_EQ(score.GetNote(y - 200), -1);  // above key 127: refused
    EXPECT_EQ(score.GetNote(y + 200), -1);
}

TEST_F(EditTest, LengthsByDurationAndDotCodes) {
    const int expected[] = {120, 480, 240, 120, 60, 30, 15, 120};
    for (int code = 0; code <= 7; ++code) {
        score.SetCursorFlag(code, 0);
        EXPECT_EQ(score.NoteLength(), expected[code]) << code;
    }
    score.SetCursorFlag(3, 1);
    EXPECT_EQ(score.NoteLength(), 180);
    score.SetCursorFlag(3, 2);
    EXPECT_EQ(score.NoteLength(), 210);
}

TEST_F(EditTest, AClickEntersANoteAndADuplicateIsRefused) {
    score.SetCursorFlag(4, 0);
    const int x = XOfTick(480);
    CNoteData* note = score.InputANote(1, x, LineY() - 4, -1);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetTick(), 480);
    EXPECT_EQ(note->key, 62);
    EXPECT_EQ(note->length, 60u);
    EXPECT_EQ(note->velocity, 100);
    EXPECT_EQ(score.InputANote(1, x, LineY() - 4, -1), nullptr);  // the same note again
    // A click outside the laid measures enters nothing.
    EXPECT_EQ(score.InputANote(1, rect.right + 500, LineY(), -1), nullptr);
    // The cursor: drawn inside the rectangle, erased outside.
    score.DrawCursor(&canvas, x, LineY());
    EXPECT_NE(score.GetCursorPosition().x, -1);
    score.DrawCursor(&canvas, rect.right + 10, LineY());
    EXPECT_EQ(score.GetCursorPosition().x, -1);
}

TEST_F(EditTest, ScaleDegreesAndTriplets) {
    int length = -1;
    CNoteData* note = score.InputKeyNote(1, 960, 4, 0, length, 0);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->key, 67);
    EXPECT_EQ(length, 120);
    EXPECT_EQ(score.InputKeyNote(1, 960, 4, 0, length, 0), nullptr);  // a duplicate
    EXPECT_EQ(score.InputKeyNote(1, 1080, 9, 0, length, 0), nullptr);  // no degree 9: the length only
    EXPECT_EQ(length, 120);
    // Triplet entry: two thirds of the length, into a group.
    score.GetLineInfo()->tripletMode = 2;
    EXPECT_EQ(score.GetTripletNoteNum(), 3);
    score.SetCursorFlag(4, 0);
    CNoteData* t = score.InputKeyNote(1, 1440, 0, 0, length, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(length, 40);
    EXPECT_NE(score.CanInputTripletNote(1, 1440, 40), nullptr);
    // A track beyond the last grows the song's track count; track 100 is refused.
    score.GetLineInfo()->tripletMode = 1;
    EXPECT_NE(score.InputKeyNote(5, 0, 0, 0, length, 0), nullptr);
    EXPECT_EQ(song->GetTrackCount(), 6);
    EXPECT_EQ(score.InputKeyNote(100, 0, 0, 0, length, 0), nullptr);
}

TEST(PrintTrackPresenter, RowsSelectionAndAnEmptyOk) {
    auto song = MakeSong(120, 4, 4, 4, 4);
    song->SetTrackName(1, "Melody");
    std::array<int, 100> flags{};
    flags[1] = 1;
    CPrintTrackPresenter p(*song, flags);
    ASSERT_EQ(p.Rows().size(), 3u);
    EXPECT_EQ(p.Rows()[0], "Melody");
    EXPECT_EQ(p.Rows()[1], qk::ToUtf8(song->GetTrackName(2)));
    song->SetTrackName(3, "");
    EXPECT_EQ(CPrintTrackPresenter(*song, flags).Rows()[2], "Track 3");
    EXPECT_EQ(p.InitialSelection(), std::vector<int>{0});
    EXPECT_FALSE(p.Apply({}, flags));
    EXPECT_EQ(flags[1], 1);  // kept
    EXPECT_TRUE(p.Apply({1, 2, 7}, flags));
    EXPECT_EQ(flags[1], 0);
    EXPECT_EQ(flags[2], 1);
    EXPECT_EQ(flags[3], 1);
}

// A long two-voice song stored and read back lays out the same pages; the
// stored bytes seed the fuzz target's corpus.
TEST(ScoreSongFormat, StoredSongsPaginateAlike) {
    for (int measures : {12, 40}) {
        auto song = scoretest::MakeTwoVoiceSong(measures, measures == 12 ? 100 : 120);
        ArchiveWriter w;
        Archive out(w);
        song->Serialize(out);
        std::vector<uint8_t> bytes = w.TakeBytes();
        CMidiFile back;
        ArchiveReader r(bytes);
        Archive in(r);
        back.Serialize(in);
        qk::RecordingCanvas canvas(qk::DeviceInfo{96, 96, 800, 1100, false});
        const qk::Rect rect{30, 30, 770, 1070};
        int pages[2] = {0, 0};
        CMidiFile* songs[2] = {song.get(), &back};
        for (int i = 0; i < 2; ++i) {
            CPrintScore score(1, 1);
            score.Create(&canvas);
            score.LoadMidiFile(songs[i]);
            score.ResetBeatWidth();
            score.SetRect(&canvas, &rect, &rect);
            pages[i] = score.CalculatePages(&canvas);
        }
        EXPECT_EQ(pages[0], pages[1]);
        EXPECT_GE(pages[0], 1);
        bytes.insert(bytes.begin(), uint8_t{2 | 0x04 | 0x08});  // version 0x1020, header, track 2
        std::ofstream(std::string(QK_TEST_OUTPUT) + "/scorepages_seed_" + std::to_string(measures),
                      std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
}

// Screen and printer paginate alike: the same song at 96 and at 600 dots per
// inch, with the rectangles scaled, gives the same pages.
TEST(ScorePagination, ScreenAndPrinterAgree) {
    auto song = scoretest::MakeTwoVoiceSong(120);
    qk::RecordingCanvas screen(qk::DeviceInfo{96, 96, 800, 1100, false});
    qk::RecordingCanvas printer(qk::DeviceInfo{600, 600, 5000, 6875, true});
    CPrintScore score(1, 1);
    score.Create(&screen);
    score.LoadMidiFile(song.get());
    score.ResetBeatWidth();
    const qk::Rect rect{30, 30, 770, 1070};
    score.SetRect(&screen, &rect, &rect);
    const int screenPages = score.CalculatePages(&screen);
    std::vector<int> firsts;
    for (int p = 0; p < screenPages; ++p) firsts.push_back(score.GetShowNotePtr()->GetPageFirstMeasure(p));
    score.SetPringDC(&printer);
    EXPECT_EQ(score.GetPageCount(), screenPages);
    for (int p = 0; p < screenPages && p < score.GetPageCount(); ++p)
        EXPECT_EQ(score.GetShowNotePtr()->GetPageFirstMeasure(p), firsts[size_t(p)]) << p;
    score.SetNormalDC(&screen);
    EXPECT_EQ(score.GetPageCount(), screenPages);
}
