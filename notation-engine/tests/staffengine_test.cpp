#include "notation-engine/staffengine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "notation-engine/tests/engine_fixture.h"

using namespace qk;
using namespace qk::test;
using namespace qk::notation;

namespace {

using StaffView = EngineView<CStaffEngine>;

// 24-pixel music font: line spacing (24 + 2) / 4 = 6; the upper staff's
// middle line is the top y (80), the lower staff's 10 spacings below.
constexpr int kMid = 80;
constexpr int kSp = 6;

int Baseline(int axis) { return axis + 6; }

std::vector<const RecordedOp*> MusicTexts(const StaffView& v, const std::string& bytes) {
    std::vector<const RecordedOp*> out;
    for (const RecordedOp* op : v.TextsOf(bytes))
        if (op->font.face == kMusicFontFace && op->font.height == -24) out.push_back(op);
    return out;
}

// Short lines (ledger lines), not the staff lines that run from x 0.
std::vector<const RecordedOp*> Ledgers(const StaffView& v) {
    std::vector<const RecordedOp*> out;
    for (const RecordedOp* op : v.dc.OpsOf(OpKind::Line))
        if (op->points[0].y == op->points[1].y && op->points[0].x > 0 && op->points[1].x - op->points[0].x < 30)
            out.push_back(op);
    return out;
}

}  // namespace

TEST(StaffEngine, NoteYAndStaffLines) {
    EngineSong s;
    StaffView v(s.song, 600, CMeasureWindow::kKeyStaff);
    v.Paint();
    CStaffEngine& e = v.engine;
    EXPECT_EQ(e.GetLineSpacing(), kSp);
    // Positions on the treble staff (row mode 0).
    e.SetRowMode(0);
    EXPECT_EQ(e.NoteY(71), kMid);               // B4 on the treble's middle line
    EXPECT_EQ(e.NoteY(64), kMid + 2 * kSp);     // E4 on its bottom line
    EXPECT_EQ(e.NoteY(60), kMid + 3 * kSp);     // C4 on the first ledger line
    EXPECT_EQ(e.NoteY(77), kMid - 2 * kSp);     // F5 on the top line
    // Ten lines: five per staff, the lower staff 10 spacings down.
    int staffLines = 0;
    for (const RecordedOp* op : v.dc.OpsOf(OpKind::Line))
        if (op->points[0].x == 0) {
            const int d = op->points[0].y - kMid;
            EXPECT_TRUE((d >= -12 && d <= 12) || (d >= 48 && d <= 72)) << d;
            EXPECT_EQ(d % kSp, 0);
            ++staffLines;
        }
    EXPECT_EQ(staffLines, 10);
    // Clefs: treble on the upper staff, bass on the lower.
    ASSERT_EQ(MusicTexts(v, "&").size(), 1u);
    ASSERT_EQ(MusicTexts(v, "?").size(), 1u);
    EXPECT_EQ(MusicTexts(v, "&")[0]->points[0].y, Baseline(kMid));
    EXPECT_EQ(MusicTexts(v, "?")[0]->points[0].y, Baseline(kMid + 10 * kSp));
}

// Key signatures of every key in both clefs: the glyph, its place from the
// start x and its height in spacings from the middle line (a third lower on a
// bass staff).
TEST(StaffEngine, KeySignaturesOfEveryKeyInBothClefs) {
    const double sharpY[7] = {-2, -0.5, -2.5, -1, 0.5, -1.5, 0};
    const double flatY[7] = {0, -1.5, 0.5, -1, 1, -0.5, 1.5};
    for (int rowMode : {0, 1}) {
        for (int k = -7; k <= 7; ++k) {
            SCOPED_TRACE(testing::Message() << "row mode " << rowMode << " key " << k);
            EngineSong s(k);
            StaffView v(s.song, 800, CMeasureWindow::kKeyStaff);
            v.engine.SetRowMode(rowMode);
            v.Paint();
            std::vector<const RecordedOp*> signs;
            for (const RecordedOp* op : v.dc.Texts())
                if ((op->text == "#" || op->text == "b" || op->text == "n") && op->font.height == -24)
                    signs.push_back(op);
            ASSERT_EQ(int(signs.size()), std::abs(k));
            for (int i = 0; i < std::abs(k); ++i) {
                const RecordedOp& op = *signs[std::size_t(i)];
                EXPECT_EQ(op.text, k > 0 ? "#" : "b");
                const double pos = (k > 0 ? sharpY[i] : flatY[i]) + (rowMode == 1 ? 1.0 : 0.0);
                EXPECT_EQ(op.points[0].y, Baseline(kMid + int(std::lround(pos * kSp))));
                if (i > 0) {
                    EXPECT_GT(op.points[0].x, signs[std::size_t(i - 1)]->points[0].x);
                }
            }
        }
    }
}

TEST(StaffEngine, KeyChangeCancelsWithNaturals) {
    EngineSong s(3);
    StaffView v(s.song, 800, CMeasureWindow::kKeyStaff);
    v.engine.SetRowMode(0);
    v.Paint();
    v.dc.Clear();
    const int w = v.engine.DrawKeySignature(v.dc, 100, kMid, 1, 3);
    EXPECT_GT(w, 0);
    std::string glyphs;
    for (const RecordedOp* op : v.dc.Texts()) glyphs += op->text;
    EXPECT_EQ(glyphs, "#nn");
    // Flats to none: naturals at the flat places.
    v.dc.Clear();
    v.engine.DrawKeySignature(v.dc, 100, kMid, 0, -2);
    glyphs.clear();
    for (const RecordedOp* op : v.dc.Texts()) glyphs += op->text;
    EXPECT_EQ(glyphs, "nn");
    EXPECT_EQ(v.dc.Texts()[1]->points[0].y, Baseline(kMid - 9));   // E: 1.5 spacings up
}

// In D major an F sharp needs no sign, an F natural a natural once per measure.
TEST(StaffEngine, AccidentalMemory) {
    EngineSong s(2);
    // Stored keys are relative to the tonic D: F#4 (66) is stored 64, F4 63.
    s.Note(0, 64, 120);
    s.Note(120, 63, 120);
    s.Note(240, 63, 120);
    s.Note(480, 63, 120);   // the next measure draws it again
    StaffView v(s.song, 900, CMeasureWindow::kKeyStaff);
    v.engine.SetRowMode(0);
    v.Paint();
    const auto naturals = MusicTexts(v, "n");
    ASSERT_EQ(naturals.size(), 2u);
    EXPECT_LT(naturals[0]->points[0].x, v.window.TickToX(120));
    EXPECT_GT(naturals[0]->points[0].x, v.window.TickToX(0));
    EXPECT_LT(naturals[1]->points[0].x, v.window.TickToX(480));
    EXPECT_GT(naturals[1]->points[0].x, v.window.TickToX(240));
    for (const RecordedOp* n : naturals) EXPECT_EQ(n->points[0].y, Baseline(kMid + 2 * kSp - kSp / 2));
    // The two sharps are the key signature's only.
    EXPECT_EQ(MusicTexts(v, "#").size(), 2u);
}

// Flats come only from the key signature: in F major B flat is A with a sharp.
TEST(StaffEngine, BlackKeysAreSharpsOfTheWhiteKeyBelow) {
    EngineSong s(-1);
    s.Note(0, 65, 120);   // relative F in F major: B flat 4
    StaffView v(s.song, 900, CMeasureWindow::kKeyStaff);
    v.engine.SetRowMode(0);
    v.Paint();
    const auto sharps = MusicTexts(v, "#");
    ASSERT_EQ(sharps.size(), 1u);
    EXPECT_EQ(sharps[0]->points[0].y, Baseline(v.engine.NoteY(69)));
    EXPECT_EQ(MusicTexts(v, "b").size(), 1u);   // the key signature
}

TEST(StaffEngine, AbsoluteKeyFlagDrawsTheStoredKey) {
    EngineSong s(2);
    CNoteData* n = s.Note(0, 62, 120);
    StaffView v(s.song, 900, CMeasureWindow::kKeyStaff);
    v.engine.SetRowMode(0);
    v.Paint();
    EXPECT_EQ(v.engine.GetHitAreas().front().y, v.engine.NoteY(64));   // relative 62 in D: E4
    s.song.SetAbsoluteKey(true);
    v.Paint();
    EXPECT_EQ(v.engine.GetHitAreas().front().y, v.engine.NoteY(62));   // D4 as stored
    EXPECT_EQ(v.engine.GetHitAreas().front().item, n);
}

// Every note length with and without dots: head glyph and dot count, stems up
// below the middle of the treble staff and down from C5 on.
TEST(StaffEngine, HeadsAndDotsOfEveryLength) {
    struct Case {
        uint32_t length;
        int up;
        int down;
        int dots;
    } cases[] = {
        {480, 'w', 'w', 0}, {360, 'h', 'H', 1}, {240, 'h', 'H', 0}, {210, 'q', 'Q', 2}, {180, 'q', 'Q', 1},
        {120, 'q', 'Q', 0}, {105, 'e', 'E', 2}, {90, 'e', 'E', 1},  {60, 'e', 'E', 0},  {45, 'x', 'X', 1},
        {30, 'x', 'X', 0},  {15, 'r', 'R', 0},
    };
    for (const Case& c : cases) {
        for (int key : {67, 84}) {
            SCOPED_TRACE(testing::Message() << c.length << " key " << key);
            EngineSong s;
            s.Note(0, key, c.length);
            StaffView v(s.song, 900, CMeasureWindow::kKeyStaff);
            v.window.SetGridMode(CMeasureWindow::kGridFine);
            v.window.LayoutInWindow(0, 900, CMeasureWindow::kKeyStaff);
            v.engine.SetRowMode(0);
            v.Paint();
            const int glyph = key < 72 ? c.up : c.down;
            const auto heads = MusicTexts(v, Byte(glyph));
            ASSERT_EQ(heads.size(), 1u);
            EXPECT_EQ(heads[0]->points[0].x, v.window.TickToX(0));
            EXPECT_EQ(heads[0]->points[0].y, Baseline(v.engine.NoteY(key)));
            // The note's own dots (the rests after it may have theirs).
            int dots = 0;
            for (const RecordedOp* op : MusicTexts(v, Byte(0xAF)))
                if (op->points[0].x < v.window.TickToX(int32_t(c.length))) ++dots;
            EXPECT_EQ(dots, c.dots);
        }
    }
    EXPECT_EQ(CStaffEngine::HeadGlyph(8, 0), 0xF6);
    EXPECT_EQ(CStaffEngine::HeadGlyph(4, 0), 0xF6);
    EXPECT_EQ(CStaffEngine::BeamCount(4), 1);
    EXPECT_EQ(CStaffEngine::BeamCount(2), 2);
    EXPECT_EQ(CStaffEngine::BeamCount(1), 3);
    EXPECT_EQ(CStaffEngine::BeamCount(8), 0);
}

TEST(StaffEngine, LedgerLines) {
    struct Case {
        int rowMode;
        int key;
        int lines;
        int firstY;   // from the middle line, in spacings
    } cases[] = {
        {0, 60, 1, 3}, {0, 57, 2, 3}, {0, 62, 0, 0}, {0, 81, 1, -3}, {0, 84, 2, -3}, {0, 79, 0, 0},
        {1, 40, 1, 3}, {1, 36, 2, 3}, {1, 60, 1, -3}, {1, 57, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row mode " << c.rowMode << " key " << c.key);
        EngineSong s;
        s.Note(0, c.key, 120);
        StaffView v(s.song, 900, CMeasureWindow::kKeyStaff);
        v.engine.SetRowMode(c.rowMode);
        v.Paint();
        const auto lines = Ledgers(v);
        ASSERT_EQ(int(lines.size()), c.lines);
        if (c.lines > 0) {
            EXPECT_EQ(lines[0]->points[0].y, kMid + c.firstY * kSp);
        }
    }
}

TEST(StaffEngine, GrandStaffSplitsAtTheSplitKey) {
    EngineSong s;
    CNoteData* high = s.Note(0, 72, 120);
    CNoteData* low = s.Note(0, 48, 120);
    StaffView v(s.song, 900, CMeasureWindow::kKeyStaff);
    v.Paint();
    int highY = 0, lowY = 0;
    for (const CHitArea& a : v.engine.GetHitAreas()) {
        if (a.item == high) highY = a.y;
        if (a.item == low) lowY = a.y;
    }
    EXPECT_EQ(highY, kMid - kSp / 2);               // C5 in the third space
    EXPECT_EQ(lowY, kMid + 10 * kSp + kSp / 2);     // C3 in the bass's second space
    // Each staff shows the other voice's beats as rests.
    int rests = 0;
    for (const RecordedOp* op : v.dc.Texts())
        if (op->font.face == kSymbolFontFace) ++rests;
    EXPECT_GE(rests, 4);
}

TEST(StaffEngine, StemDirectionAndBeams) {
    struct Case {
        int a;
        int b;
        bool up;
    } cases[] = {{71, 74, true}, {72, 74, false}, {76, 79, false}, {60, 62, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "," << c.b);
        EngineSong s;
        s.Note(0, c.a, 60);
        s.Note(60, c.b, 60);
        StaffView v(s.song, 900, CMeasureWindow::kKeyStaff);
        v.engine.SetRowMode(0);
        v.Paint();
        const auto beams = v.dc.OpsOf(OpKind::Polygon);
        ASSERT_EQ(beams.size(), 1u);
        const int beamY = beams[0]->points[0].y;
        if (c.up) {
            EXPECT_LT(beamY, v.engine.NoteY(std::max(c.a, c.b)) - 12);
        } else {
            EXPECT_GT(beamY, v.engine.NoteY(std::min(c.a, c.b)) + 12);
        }
        // Beamed notes are bare heads.
        EXPECT_EQ(MusicTexts(v, Byte(0xF6)).size(), 2u);
    }
    // An eighth and two sixteenths: the first beam over all, a second one
    // between the sixteenths.
    EngineSong s;
    s.Note(0, 67, 60);
    s.Note(60, 67, 30);
    s.Note(90, 67, 30);
    StaffView v(s.song, 900, CMeasureWindow::kKeyStaff);
    v.engine.SetRowMode(0);
    v.Paint();
    const auto beams = v.dc.OpsOf(OpKind::Polygon);
    ASSERT_EQ(beams.size(), 2u);
    EXPECT_LT(beams[0]->points[0].x, beams[1]->points[0].x);
    EXPECT_EQ(beams[0]->points[1].x, beams[1]->points[1].x);
    // A rest between eighths breaks the beam.
    EngineSong r;
    r.Note(0, 67, 60);
    r.Note(90, 67, 30);
    StaffView w(r.song, 900, CMeasureWindow::kKeyStaff);
    w.engine.SetRowMode(0);
    w.Paint();
    EXPECT_TRUE(w.dc.OpsOf(OpKind::Polygon).empty());
}

TEST(StaffEngine, TiesAcrossTheBarLineAndTuplets) {
    EngineSong s;
    s.Note(360, 67, 240);   // the last beat and the next measure's first
    s.Member(480 + 120, 67, 40);
    s.Member(480 + 160, 69, 40);
    s.Member(480 + 200, 71, 40);
    StaffView v(s.song, 900, CMeasureWindow::kKeyStaff);
    v.engine.SetRowMode(0);
    v.Paint();
    const auto arcs = v.dc.OpsOf(OpKind::Arc);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_LT(arcs[0]->rect.left, v.window.GetLaidEndX(0));
    EXPECT_GT(arcs[0]->rect.right, v.window.GetLaidEndX(0));
    // Two quarter heads, the second at the next measure's first tick.
    const auto quarters = MusicTexts(v, "q");
    ASSERT_EQ(quarters.size(), 2u);
    EXPECT_EQ(quarters[1]->points[0].x, v.window.TickToX(480));
    // The triplet: three beamed eighths with their number.
    EXPECT_EQ(v.dc.OpsOf(OpKind::Polygon).size(), 1u);
    bool three = false;
    for (const RecordedOp* op : v.dc.Texts()) three |= op->text == "3" && op->font.height == -18;
    EXPECT_TRUE(three);
}

TEST(StaffEngine, RestsFillTheMeasure) {
    EngineSong s;
    s.Note(120, 67, 120);
    StaffView v(s.song, 900, CMeasureWindow::kKeyStaff);
    v.engine.SetRowMode(0);
    v.Paint();
    std::string rests;
    for (const RecordedOp* op : v.dc.Texts())
        if (op->font.face == kSymbolFontFace && op->font.charSet == CharSet::Symbol) rests += op->text;
    // Measure 0: a quarter rest, the note, a half rest; then whole-measure rests.
    ASSERT_GE(rests.size(), 3u);
    EXPECT_EQ(rests.substr(0, 3), Byte(0x5A) + Byte(0x37) + Byte(0x3A));
}

TEST(StaffEngine, KeyAndMeterChangesAtALaterMeasure) {
    EngineSong s(3);
    s.song.GetMeasures()->SetKeySignature(1, 1);
    s.song.GetMeasures()->SetTimeSignature(2, 3, 4);
    StaffView v(s.song, 1200, CMeasureWindow::kKeyStaff);
    v.engine.SetRowMode(0);
    v.Paint();
    const int bar1 = v.window.GetLaidEndX(0), first1 = v.window.GetLaidFirstTickX(1);
    std::string change;
    for (const RecordedOp* op : v.dc.Texts())
        if (op->points[0].x > bar1 && op->points[0].x < first1 && op->font.height == -24) change += op->text;
    EXPECT_EQ(change, "#nn");
    // The meter change at measure 2: 3 over 4 after its bar line.
    const int bar2 = v.window.GetLaidEndX(1), first2 = v.window.GetLaidFirstTickX(2);
    std::string meter;
    for (const RecordedOp* op : v.dc.Texts())
        if (op->points[0].x > bar2 && op->points[0].x < first2 && op->font.height == -24) meter += op->text;
    EXPECT_EQ(meter, "34");
}

TEST(StaffEngine, NoMouseEntryWithoutPitchFromY) {
    EngineSong s;
    StaffView v(s.song, 900, CMeasureWindow::kKeyStaff);
    v.Paint();
    EXPECT_EQ(v.engine.EnterNoteAtPoint(1, v.window.TickToX(0), kMid), nullptr);
    EXPECT_EQ(s.List().GetVisibleEnd(), 0);
}
