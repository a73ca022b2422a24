// The document's note print information as the printed score reads it: the
// room between staff rows, the notes' colour, whether chord names and lyrics
// print at all. Each setting changes the page it is meant to change, and the
// page is as before with the information as a new song has it.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>

#include "model/chords.h"
#include "platform/canvas/recordingcanvas.h"
#include "score/core/shownote.h"
#include "score/lucimber.h"
#include "score/tests/scoretestsong.h"

using scoretest::AddNote;
using scoretest::MakeSong;

namespace {

// A song of 16 measures, a note on every beat of the first melody, a lyric
// syllable a note and a chord on every measure.
std::unique_ptr<CMidiFile> Song() {
    auto song = MakeSong(120, 16, 4, 4, 3);
    std::string lyric;
    for (int i = 0; i < 16 * 4; ++i) {
        AddNote(*song, 1, i * 120, 60 + (i % 5), 120);
        lyric += "la ";
    }
    song->SetLyric(1, lyric);
    CChordPtrArray& c = *song->GetChordArray();
    c.SetValueAt(3, 0, 1);
    for (int m = 0; m < 16; ++m) {
        c.SetValueAt(0, m * 480, static_cast<uint8_t>(m % 2 ? 7 : 0));
        c.SetValueAt(1, m * 480, 1);
    }
    return song;
}

struct Page {
    std::vector<int> rows;             // the tops of the digit rows (note glyphs), top down
    std::set<std::string> texts;       // every text drawn
    std::set<uint32_t> noteColours;    // the colours of the note glyphs
    int lyrics = 0;                    // syllables drawn
    int chords = 0;                    // chord names drawn
};

class NotePrint : public ::testing::Test {
protected:
    Page Draw(const NotePrintInfo& info) {
        CPrintScore score(1, 0);
        score.Create(&canvas);
        EXPECT_TRUE(score.LoadMidiFile(song.get()));
        score.SetPrintTrack(2, 0);
        score.SetNotePrint(info);
        if (info.rowSplit == info.rowSplit)  // NaN is not equal to itself
            EXPECT_EQ(score.GetNotePrint(), info);
        score.Update();
        score.ResetBeatWidth();
        score.SetRect(&canvas, &rect, &rect);
        EXPECT_GE(score.CalculatePages(&canvas), 1);
        canvas.Clear();
        score.DrawStaff(&canvas, 0);
        Page page;
        const CShowNote& painter = *score.GetShowNotePtr();
        for (const qk::RecordedOp* op : canvas.Texts()) {
            page.texts.insert(op->text);
            if (op->font.face == painter.fonts[0][0].face && op->font.height == painter.fonts[0][0].height &&
                !op->text.empty() && static_cast<unsigned char>(op->text[0]) >= '1' &&
                static_cast<unsigned char>(op->text[0]) <= '7') {
                page.noteColours.insert(op->color.ToColorref());
                const int top = op->deviceRect.top;
                if (std::none_of(page.rows.begin(), page.rows.end(), [&](int y) { return std::abs(y - top) < 4; }))
                    page.rows.push_back(top);
            }
            page.lyrics += op->text == "la";
            page.chords += op->text.rfind("C", 0) == 0 || op->text.rfind("G", 0) == 0;
        }
        std::sort(page.rows.begin(), page.rows.end());
        return page;
    }

    std::unique_ptr<CMidiFile> song = Song();
    qk::RecordingCanvas canvas{qk::DeviceInfo{96, 96, 1000, 1400, false}};
    qk::Rect rect{40, 40, 440, 1300};
};

}  // namespace

TEST_F(NotePrint, AsANewSongHasItThePageShowsEverything) {
    const Page page = Draw({});
    ASSERT_GE(page.rows.size(), 3u);
    EXPECT_GT(page.lyrics, 10);
    EXPECT_GT(page.chords, 4);
    EXPECT_EQ(page.noteColours, std::set<uint32_t>{0u});
}

TEST_F(NotePrint, ChordNamesAndLyricsPrintOnlyWhenAsked) {
    struct Case {
        bool chords, text;
    };
    for (const Case c : {Case{false, true}, Case{true, false}, Case{false, false}}) {
        NotePrintInfo info;
        info.printChords = c.chords;
        info.printText = c.text;
        const Page page = Draw(info);
        EXPECT_EQ(page.chords > 0, c.chords) << c.chords << c.text;
        EXPECT_EQ(page.lyrics > 0, c.text) << c.chords << c.text;
        EXPECT_GE(page.rows.size(), 3u);
    }
    // Without lyrics the rows come closer: more of the song on the page.
    NotePrintInfo bare;
    bare.printText = false;
    EXPECT_LT(Draw(bare).rows[1] - Draw(bare).rows[0], Draw({}).rows[1] - Draw({}).rows[0]);
}

TEST_F(NotePrint, TheNoteColourPaintsTracksWithoutAColourOfTheirOwn) {
    NotePrintInfo info;
    info.noteColour = 0x0000C0;  // red
    EXPECT_EQ(Draw(info).noteColours, std::set<uint32_t>{0x0000C0u});
    // A track with its own colour keeps it.
    CPrintScore probe(1, 0);
    probe.Create(&canvas);
    ASSERT_TRUE(probe.LoadMidiFile(song.get()));
    probe.SetTrackColor(1, 0x00A000);
    probe.SetPrintTrack(2, 0);
    probe.SetNotePrint(info);
    probe.Update();
    probe.ResetBeatWidth();
    probe.SetRect(&canvas, &rect, &rect);
    probe.CalculatePages(&canvas);
    canvas.Clear();
    probe.DrawStaff(&canvas, 0);
    bool green = false, red = false;
    for (const qk::RecordedOp* op : canvas.Texts()) {
        green = green || op->color.ToColorref() == 0x00A000;
        red = red || op->color.ToColorref() == 0x0000C0;
    }
    EXPECT_TRUE(green);
    EXPECT_FALSE(red);
}

TEST_F(NotePrint, TheRowSplitSetsTheRoomBetweenStaffRows) {
    const auto gap = [&](float split) {
        NotePrintInfo info;
        info.rowSplit = split;
        const Page page = Draw(info);
        EXPECT_GE(page.rows.size(), 2u) << split;
        return page.rows.size() >= 2 ? page.rows[1] - page.rows[0] : 0;
    };
    const int neutral = gap(NotePrintInfo::kNeutralRowSplit);
    // A point a unit, at 96 dots per inch.
    EXPECT_NEAR(gap(60) - neutral, 40, 2);
    EXPECT_NEAR(gap(40) - neutral, 13, 2);
    // Closer rows, never over one another: a row's glyphs stay below the one above.
    const int close = gap(0);
    EXPECT_LT(close, neutral);
    EXPECT_GT(close, 0);
    EXPECT_EQ(gap(0), gap(-50));
    EXPECT_EQ(gap(std::numeric_limits<float>::quiet_NaN()), neutral);
}
