// The score object: its settings record, rectangles, pages and tick points.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/archive.h"
#include "platform/canvas/recordingcanvas.h"
#include "score/core/printsettings.h"
#include "score/core/scorelayout.h"
#include "score/core/shownote.h"
#include "score/lucimber.h"
#include "score/tests/scoretestsong.h"

using scoretest::AddNote;
using scoretest::MakeSong;

namespace {

// Assembles four bytes little-endian, so bytes 56 34 12 00 at `at` read as 0x123456; the caller
// must keep at + 3 inside the vector.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// memcpy moves the raw bit pattern of the assembled word into a float, so a stored 0.1f compares
// equal to the literal 0.1f.
float F32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = U32(b, at);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
// Little-endian inverse of U32, used to patch words of a serialized record in place before parsing
// it again.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

}  // namespace

// Pins the 1708-byte layout: 108 bytes of shared fields, then one 16-byte entry per track for 100
// tracks, since 108 + 16 * 100 = 1708.
TEST(PrintScoreSettings, DefaultRecordHasTheStoredOffsets) {
    PrintScoreSettings s;
    s.melodyColor[7] = 0x123456;
    s.lyricColor[99] = 0x00FF00;
    const std::vector<uint8_t> b = s.ToBytes();
    ASSERT_EQ(b.size(), 1708u);
    EXPECT_EQ(U32(b, 0), 1u);
    EXPECT_EQ(U32(b, 4), 1u);
    EXPECT_EQ(F32(b, 8), 0.0f);   // kind 2
    EXPECT_EQ(F32(b, 12), 0.1f);  // kind 1
    EXPECT_EQ(F32(b, 16), 0.0f);  // kind 0
    EXPECT_EQ(U32(b, 20), 9u);    // lyric points of the 9-point default font
    EXPECT_EQ(int32_t(U32(b, 24)), -12);
    EXPECT_EQ(U32(b, 40), 400u);  // weight
    EXPECT_EQ(b[47], 1);          // charset
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[52]), "DejaVu Sans");
    EXPECT_EQ(U32(b, 84), 18u);
    EXPECT_EQ(U32(b, 88), 14u);
    EXPECT_EQ(U32(b, 92), 12u);
    EXPECT_EQ(U32(b, 96), 14u);
    EXPECT_EQ(U32(b, 100), 10u);
    EXPECT_EQ(U32(b, 104), 9u);
    // Track 7's entry starts at 108 + 112 = 220, and its first word holds the melody colour.
    EXPECT_EQ(U32(b, 108 + 16 * 7), 0x123456u);
    // Track 99's entry is the last one (1692 to 1707), and its second word holds the lyric colour.
    EXPECT_EQ(U32(b, 108 + 16 * 99 + 4), 0x00FF00u);
    for (int t = 0; t < 100; ++t) {
        // The third and fourth words of every track entry default to 1.
        EXPECT_EQ(U32(b, 108 + 16 * size_t(t) + 8), 1u);
        EXPECT_EQ(U32(b, 108 + 16 * size_t(t) + 12), 1u);
    }
}

TEST(PrintScoreSettings, RoundTripAndTheLastTrackEntryDecidesChordNames) {
    PrintScoreSettings s;
    s.showLyrics = 0;
    s.lineSpace = {0.25f, -0.35f, 0.5f};
    s.lyricPoints = 14;
    s.lyricFont.height = -19;
    s.lyricFont.italic = 1;
    s.lyricFont.charSet = 134;
    std::memcpy(s.lyricFont.faceName.data(), "WenQuanYi Micro Hei", 20);
    s.voiceSizes = {{{24, 18, 16}, {12, 9, 8}}};
    for (int t = 0; t < 100; ++t) {
        s.melodyColor[size_t(t)] = uint32_t(t * 3);
        s.lyricColor[size_t(t)] = uint32_t(0x10000 + t);
    }
    std::vector<uint8_t> b = s.ToBytes();
    PrintScoreSettings back;
    ASSERT_TRUE(PrintScoreSettings::FromBytes(b.data(), b.size(), back));
    EXPECT_EQ(back, s);
    // Chord names on in front, off in track 99's trailing words: off wins.
    PutU32(b, 108 + 16 * 99 + 8, 0);
    PutU32(b, 108 + 16 * 99 + 12, 0);
    ASSERT_TRUE(PrintScoreSettings::FromBytes(b.data(), b.size(), back));
    EXPECT_EQ(back.showChords, 0u);
    // Word 0 is now off while track 99's third word stays 0, yet setting its fourth word to 1
    // turns chord names back on, so that last word decides and word 0 does not.
    PutU32(b, 0, 0);
    PutU32(b, 108 + 16 * 99 + 12, 1);
    ASSERT_TRUE(PrintScoreSettings::FromBytes(b.data(), b.size(), back));
    EXPECT_EQ(back.showChords, 1u);
}

// A record one byte short is refused, and `out` is still reset to the defaults even though
// showLyrics was changed first.
TEST(PrintScoreSettings, ShortOrGarbageRecordsGiveUsableSettings) {
    const PrintScoreSettings defaults;
    PrintScoreSettings out;
    std::vector<uint8_t> b = defaults.ToBytes();
    out.showLyrics = 0;
    EXPECT_FALSE(PrintScoreSettings::FromBytes(b.data(), 1707, out));
    EXPECT_EQ(out, defaults);
    EXPECT_FALSE(PrintScoreSettings::FromBytes(nullptr, 0, out));
    EXPECT_EQ(out, defaults);
    // Fixed seed, so the 200 random records repeat on every run; each full-size record is
    // accepted, and every field is forced into a usable range.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        for (uint8_t& x : b) x = uint8_t(rng());
        ASSERT_TRUE(PrintScoreSettings::FromBytes(b.data(), b.size(), out));
        for (const auto& voice : out.voiceSizes)
            for (uint32_t size : voice) {
                EXPECT_GE(size, 8u);
                EXPECT_LE(size, 48u);
            }
        for (float f : out.lineSpace) {
            EXPECT_TRUE(std::isfinite(f));
            EXPECT_GT(f, -1.0f);
            EXPECT_LT(f, 1.0f);
        }
        EXPECT_EQ(out.lyricFont.faceName.back(), '\0');
        EXPECT_NE(out.lyricFont.faceName[0], '\0');
        EXPECT_GE(out.lyricPoints, 1);
        EXPECT_LE(out.showChords, 1u);
    }
}

// The song has 200 measures with four 120-tick notes each, 800 notes in all, on keys 60 to 73 from
// (i * 5) % 14; later tests treat a measure as 480 ticks.
class PrintScoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        song = MakeSong(120, 200);
        for (int i = 0; i < 200 * 4; ++i) AddNote(*song, 1, i * 120, 60 + (i * 5) % 14, 120);
        score.Create(&screen);
        ASSERT_TRUE(score.LoadMidiFile(song.get()));
    }
    std::unique_ptr<CMidiFile> song;
    qk::RecordingCanvas screen{qk::DeviceInfo{96, 96, 1000, 1400, false}};
    CPrintScore score{1, 0};
};

// Serialize writes exactly one settings record, and reading it into a second score that holds the
// same song restores the changed lyric, spacing and colour values.
TEST_F(PrintScoreTest, SerializeWritesTheRecordAndReadsItBack) {
    score.SetShowLyric(0);
    score.SetLineSpace(0, 0.3f);
    score.SetTrackColor(2, 0x0000FF);
    ArchiveWriter w;
    Archive out(w);
    score.Serialize(out);
    ASSERT_EQ(w.GetSize(), 1708u);
    CPrintScore other(1, 0);
    other.LoadMidiFile(song.get());
    ArchiveReader r(w.GetBytes());
    Archive in(r);
    other.Serialize(in);
    EXPECT_EQ(other.IsShowLyric(), 0);
    EXPECT_FLOAT_EQ(other.GetLineSpace(0), 0.3f);
    EXPECT_EQ(other.GetTrackColor(2), 0x0000FFu);
    // A short record: the defaults, and the reader is not overrun.
    std::vector<uint8_t> shortRecord(w.GetBytes().begin(), w.GetBytes().begin() + 100);
    ArchiveReader r2(shortRecord);
    Archive in2(r2);
    other.Serialize(in2);
    EXPECT_EQ(other.IsShowLyric(), 1);
    EXPECT_TRUE(r2.AtEnd());
}

// Only kinds 0 to 2 exist, so kind 3 is ignored and reads 0, and kind 1 keeps its 0.1 default.
TEST_F(PrintScoreTest, LineSpaceOfAnUnknownKind) {
    score.SetLineSpace(3, 0.5f);
    EXPECT_EQ(score.GetLineSpace(3), 0.0f);
    EXPECT_FLOAT_EQ(score.GetLineSpace(1), 0.1f);
}

// The two-rectangle SetRect gives page 0 `first` and takes 300 from `top` as the top of the
// following pages.
TEST_F(PrintScoreTest, RectanglesOfTheFirstAndFollowingPages) {
    const qk::Rect first{40, 300, 700, 800}, top{0, 300, 0, 0};
    score.SetRect(&screen, &first, &top);
    EXPECT_EQ(score.GetPrintRect(0), first);
    EXPECT_EQ(score.GetPrintRect(1), first);
    const qk::Rect moved{40, 100, 700, 800};
    // The one-rectangle form changes the page being shown.
    score.SetRect(&screen, &moved);  // page 1 shown: the following pages keep their top
    EXPECT_EQ(score.GetPrintRect(0), moved);
    EXPECT_EQ(score.GetPrintRect(1).top, 300);
    // A rectangle set while page 2 is shown keeps the first page's top.
    score.CalculatePages(&screen);
    ASSERT_GE(score.GetPageCount(), 2);
    // Drawing page 1 makes it the page being shown.
    score.DrawStaff(&screen, 1);
    const qk::Rect later{50, 80, 720, 700};
    score.SetRect(&screen, &later);
    EXPECT_EQ(score.GetPrintRect(1), later);
    // Page 0 takes the new left, right and bottom but keeps its own top of 100.
    EXPECT_EQ(score.GetPrintRect(0), (qk::Rect{50, 100, 720, 700}));
}

TEST_F(PrintScoreTest, PagesAreClampedAndTickPointsWalkThePages) {
    int page = 0;
    // Before CalculatePages the tick maps to the origin and the page comes back as -1.
    EXPECT_EQ(score.GetTickPoint(0, page), (qk::Point{0, 0}));
    EXPECT_EQ(page, -1);  // no pages yet
    const qk::Rect r{40, 40, 700, 500};
    score.SetRect(&screen, &r, &r);
    const int pages = score.CalculatePages(&screen);
    ASSERT_GE(pages, 3);
    for (int p = 0; p < pages; ++p) score.DrawStaff(&screen, p);
    EXPECT_EQ(score.GetCurrentPage(), pages - 1);
    const int lastMeasure = score.GetShowNotePtr()->GetPageFirstMeasure(pages - 1);
    // GetTickPoint reports a tick's page through `page` without moving the current page.
    score.GetTickPoint(0, page);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(score.GetCurrentPage(), pages - 1);  // not changed
    // Half of a 480-tick measure into the first measure of the last page.
    qk::Point p = score.GetTickPoint(lastMeasure * 480 + 240, page);
    EXPECT_EQ(page, pages - 1);
    EXPECT_GT(p.x, r.left);
    // A shorter song: fewer pages, the current page clamped.
    song->GetMeasures()->SetMeasureCount(2);
    score.Update();
    score.ResetBeatWidth();
    score.SetRect(&screen, &r, &r);
    EXPECT_EQ(score.CalculatePages(&screen), 1);
    EXPECT_EQ(score.GetCurrentPage(), 0);
}

TEST_F(PrintScoreTest, ResetBeatWidthWidensOnlyPrintedTracks) {
    // A 15-tick note in track 2: the expected factor of 8 equals 120 / 15, but only once that
    // track is printed.
    AddNote(*song, 2, 0, 60, 15);
    score.Update();
    score.ResetBeatWidth();
    EXPECT_EQ(score.GetLayout()->GetMeasure(0)->beatFactors[0], 1.0f);
    score.SetPrintTrack(2, 1);
    score.ResetBeatWidth();
    EXPECT_EQ(score.GetLayout()->GetMeasure(0)->beatFactors[0], 8.0f);
    // A one-track song only resets the factors.
    song->SetTrackCount(1);
    score.ResetBeatWidth();
    EXPECT_EQ(score.GetLayout()->GetMeasure(0)->beatFactors[0], 1.0f);
}

// The printer is 600 by 300 dpi against the screen's 96, so x scales by 6.25 and y by 3.125: 40
// becomes 250 and 700 becomes 4375 across, while 40 becomes 125 and 900 gives 2812.5, kept as
// 2812.
TEST_F(PrintScoreTest, PrinterContextScalesTheRectanglesAndComesBack) {
    const qk::Rect r{40, 40, 700, 900};
    score.SetRect(&screen, &r, &r);
    const int screenPages = score.CalculatePages(&screen);
    qk::RecordingCanvas printer(qk::DeviceInfo{600, 300, 6000, 4000, true});
    score.SetPringDC(&printer);
    EXPECT_EQ(score.GetPrintRect(1), (qk::Rect{250, 125, 4375, 2812}));  // x by the x ratio
    EXPECT_GE(score.GetPageCount(), 1);
    // Returning to the screen restores the original rectangle and page count.
    score.SetNormalDC(&screen);
    EXPECT_EQ(score.GetPrintRect(1), r);
    EXPECT_EQ(score.GetPageCount(), screenPages);
}

TEST_F(PrintScoreTest, FontSizesAreKeptInRange) {
    // Sizes are clamped to 8 to 48; voice 2 does not exist, so setting it is ignored and reading
    // it gives 0.
    score.SetFontSize(0, 100);
    EXPECT_EQ(score.GetFontSize(0), 48);
    score.SetFontSize(1, 2);
    EXPECT_EQ(score.GetFontSize(1), 8);
    score.SetFontSize(2, 20);  // no third voice
    EXPECT_EQ(score.GetFontSize(2), 0);
}

TEST_F(PrintScoreTest, TrackerHitCodesAndDrag) {
    const qk::Rect r{100, 100, 500, 600};
    score.SetRect(&screen, &r, &r);
    // -1 means no handle; 0 is the top-left handle just inside the rectangle's corner.
    EXPECT_EQ(score.OnSetCursor({300, 350}), -1);  // the middle of the score
    EXPECT_EQ(score.OnSetCursor({101, 101}), 0);   // the top-left handle
    EXPECT_EQ(score.OnLButtonDown({101, 101}), 1);
    score.OnMouseMove({131, 121});
    // The corner ends up moved by the release point's offset from the press, (141, 131) minus
    // (101, 101), which is 40 by 30, not by the last move's 30 by 20.
    EXPECT_EQ(score.OnLButtonUp({141, 131}), 1);
    EXPECT_EQ(score.GetPrintRect(0), (qk::Rect{140, 130, 500, 600}));
}
