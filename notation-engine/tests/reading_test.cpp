// What a musician reads: melodies drawn in both notations with the real
// fonts, read back from the glyphs (staff position or digit and octave dots,
// key signature, accidentals drawn or remembered in the measure); each note
// must read as the key it sounds, and no accidental may touch a note head.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "notation-engine/tests/engine_fixture.h"
#include "notation-engine/tests/engraving_melodies.h"
#include "notation-engine/tests/glyph_reading.h"
#include "notation-engine/measureroom.h"
#include "model/symbols.h"
#include "platform/codepage.h"
#include "platform/encoding.h"

using namespace qk;
using namespace qk::test;
using namespace qk::notation;

namespace {

struct MelodyNote {
    int32_t tick;
    int key;  // stored key
    int length;
    int accidental = 0;
    bool member = false;  // a triplet member
};

struct MelodyCase {
    const char* name;
    int keySignature;
    std::vector<MelodyNote> notes;
    bool absolute = false;
    int beats = 4;
};

// Stored keys are relative to the tonic (60 is the tonic above middle C)
// unless the case is absolute.
const std::vector<MelodyCase>& Melodies() {
    static const std::vector<MelodyCase> cases = {
        {"D major: F natural, again, F sharp, and the next bar",
         2,
         {{0, 64, 120, -1}, {120, 64, 120, -1}, {240, 64, 120}, {360, 62, 120},
          {480, 64, 120}, {600, 63, 120, 1}, {720, 66, 60}, {780, 64, 60}, {840, 62, 120}}},
        {"D major: keys between two degrees as a file may hold them",
         2,
         {{0, 65, 120}, {120, 66, 120}, {240, 63, 120, 1}, {360, 61, 120}, {480, 70, 240, -1}, {720, 68, 240}}},
        {"F major: B natural, E flat, B flat again",
         -1,
         {{0, 65, 120, 1}, {120, 65, 120}, {240, 71, 120, -1}, {360, 71, 120}, {480, 65, 480}}},
        {"C major: a run of sixteenths with sharps and naturals",
         0,
         {{0, 60, 30}, {30, 60, 30, 1}, {60, 62, 30}, {90, 62, 30, 1}, {120, 64, 30}, {150, 65, 30, 1},
          {180, 67, 30}, {210, 67, 30, 1}, {240, 69, 30}, {270, 67, 30}, {300, 65, 30}, {330, 65, 30, 1},
          {360, 64, 60}, {420, 62, 60, 1}, {480, 72, 30, 1}, {510, 71, 30}, {540, 70, 30, 1}, {570, 69, 30},
          {600, 67, 30, 1}, {630, 67, 30}, {660, 65, 30, 1}, {690, 65, 30}, {720, 60, 240}}},
        {"B flat major: A flat, E natural, low and high notes",
         -2,
         {{0, 71, 120, -1}, {120, 71, 120}, {240, 66, 120, 1}, {360, 66, 120}, {480, 48, 120, -1}, {600, 45, 120, 1},
          {720, 84, 120, 1}, {840, 79, 120, -1}}},
        {"G major: a triplet with accidentals",
         1,
         {{0, 64, 40, 1, true}, {40, 65, 40, 1, true}, {80, 67, 40, 0, true}, {120, 65, 120}, {240, 64, 240}}},
        {"E major, keys stored as they sound",
         4,
         {{0, 64, 120}, {120, 66, 120}, {240, 67, 120}, {360, 68, 120}, {480, 69, 120}, {600, 70, 120},
          {720, 71, 240}},
         true},
        {"E flat major, 3/4: naturals and a double flat",
         -3,
         {{0, 64, 120, 1}, {120, 64, 120}, {240, 67, 120, -2}, {360, 69, 120, 1}, {480, 69, 120}, {600, 59, 120}},
         false,
         3},
    };
    return cases;
}

void Fill(EngineSong& s, const MelodyCase& c) {
    s.song.SetAbsoluteKey(c.absolute);
    for (const MelodyNote& n : c.notes) {
        if (n.member)
            s.Member(n.tick, n.key, uint32_t(n.length), n.accidental);
        else
            s.Note(n.tick, n.key, uint32_t(n.length), n.accidental);
    }
}

template <class Engine>
struct RealView {
    RecordingCanvas rec;
    CMeasureWindow window;
    Engine engine;

    RealView(CMidiFile& song, int keyMode, int topY, int width = 1400, int dpi = 96, int zoom = 0)
        : rec(DeviceInfo{dpi, dpi, width, 320 * dpi / 96, false}, RecordingCanvas::Metrics::Real),
          window(&song, dpi) {
        if (zoom > 0) window.SetZoom(zoom);
        window.LayoutInWindow(0, width, keyMode);
        engine.Init(&song, &window, false);
        engine.SetTopY(topY * dpi / 96);
    }
};

// The note heads of a staff paint: the head part of each note glyph.
std::vector<Rect> HeadBoxes(const CStaffEngine& e) {
    const int px = e.GetFonts().musicPx;
    const int sp = e.GetLineSpacing();
    const int offset = int(std::lround(MusicGlyph::kHeadOffset * px));
    const int half = int(std::lround(MusicGlyph::kHeadWidth * px)) / 2;
    std::vector<Rect> out;
    for (const CHitArea& h : e.GetHitAreas())
        if (h.kind == 0) out.push_back({h.x + offset - half, h.y - sp / 2, h.x + offset + half, h.y + sp / 2});
    return out;
}

// The stems of a staff paint (vertical lines at least two line spacings
// long), as the pixels they cover.
std::vector<Rect> StemBoxes(const RecordingCanvas& rec, const CStaffEngine& e) {
    std::vector<Rect> out;
    for (const RecordedOp& op : rec.Ops()) {
        if (op.kind != OpKind::Line || op.devicePoints.size() != 2 || op.pen.color == kWhite) continue;
        const Point a = op.devicePoints[0], b = op.devicePoints[1];
        if (a.x != b.x || std::abs(a.y - b.y) < 2 * e.GetLineSpacing()) continue;
        const int w = std::max(1, op.pen.width);
        out.push_back({a.x - (w - 1) / 2, std::min(a.y, b.y), a.x + w / 2 + 1, std::max(a.y, b.y) + 1});
    }
    return out;
}

}  // namespace

// Every note reads as the key it sounds in both notations (and so the two
// agree): on one staff and on the grand staff, and in numbered notation.
TEST(Reading, NotesReadAsTheySoundInBothNotations) {
    ASSERT_TRUE(RegisterTestFonts());
    for (const MelodyCase& c : Melodies()) {
        SCOPED_TRACE(c.name);
        EngineSong s(c.keySignature, c.beats);
        Fill(s, c);
        for (int rowMode : {0, 2}) {
            SCOPED_TRACE("staff, row mode " + std::to_string(rowMode));
            RealView<CStaffEngine> v(s.song, CMeasureWindow::kKeyStaff, 90);
            v.engine.SetRowMode(rowMode);
            v.engine.PrepareLayout(v.rec, 1, 0);
            ExpectReadsAsSounding(ReadStaff(v.rec, v.engine, v.window, s.song, rowMode), s.song, 1, "staff");
        }
        RealView<CNumberedEngine> v(s.song, CMeasureWindow::kKeyNumbered, 110);
        v.engine.PrepareLayout(v.rec, 1, 0);
        ExpectReadsAsSounding(ReadNumbered(v.rec, v.engine, v.window, s.song), s.song, 1, "numbered");
    }
}

// An accidental stands clear of every note head (a pixel between their inks)
// and of every stem (its own note's stem down included: a quarter of a line
// spacing, two pixels at least, between them) at the view's zoom steps from
// the default one up; at twice the resolution the zoom step that gives the
// same room.
TEST(Reading, StaffAccidentalsNeverTouchAHead) {
    ASSERT_TRUE(RegisterTestFonts());
    auto check = [](CMidiFile& song, const std::string& name) {
        int accidentals = 0;
        for (auto [zoom, dpi] : {std::pair{8, 96}, std::pair{12, 96}, std::pair{24, 96}, std::pair{16, 192}}) {
            SCOPED_TRACE(name + ", zoom " + std::to_string(zoom) + ", dpi " + std::to_string(dpi));
            RealView<CStaffEngine> v(song, CMeasureWindow::kKeyStaff, 90, 6000, dpi, zoom);
            // The measures get the room the notes need, as the views give it.
            FitMeasureRooms(dpi, v.engine, 1, 0, nullptr, FontSpec{},
                            [&] { v.window.LayoutInWindow(0, 6000, CMeasureWindow::kKeyStaff); });
            v.engine.PrepareLayout(v.rec, 1, 0);
            const std::vector<Rect> heads = HeadBoxes(v.engine);
            const std::vector<Rect> stems = StemBoxes(v.rec, v.engine);
            for (const ReadNote& r : ReadStaff(v.rec, v.engine, v.window, song, 2)) {
                if (!r.accidentalInk) continue;
                ++accidentals;
                const Rect& a = *r.accidentalInk;
                const Rect clear{a.left - 1, a.top, a.right + 1, a.bottom};
                for (const Rect& h : heads)
                    EXPECT_FALSE(InkOverlaps(clear, h))
                        << "the accidental of the note at tick " << r.source->GetTick() << " "
                        << RectText(*r.accidentalInk) << " touches the head " << RectText(h);
                const int gap = std::max(2, v.engine.GetLineSpacing() / 4);
                const Rect apart{a.left - gap, a.top, a.right + gap, a.bottom};
                for (const Rect& stem : stems)
                    EXPECT_FALSE(InkOverlaps(apart, stem))
                        << "the accidental of the note at tick " << r.source->GetTick() << " "
                        << RectText(*r.accidentalInk) << " stands at the stem " << RectText(stem);
            }
        }
        return accidentals;
    };
    for (const MelodyCase& c : Melodies()) {
        EngineSong s(c.keySignature, c.beats);
        Fill(s, c);
        const int accidentals = check(s.song, c.name);
        if (c.keySignature == 0) {
            EXPECT_GT(accidentals, 0) << c.name;
        }
    }
    for (std::size_t i = 0; i < EngravingMelodies().size(); ++i) {
        CMidiFile song;
        ASSERT_TRUE(MakeEngravingMelody(song, int(i), QK_APP_DIR));
        EXPECT_GT(check(song, EngravingMelodies()[i].name), 0);
    }
}

TEST(Reading, NumberedAccidentalsNeverTouchADigit) {
    ASSERT_TRUE(RegisterTestFonts());
    for (const MelodyCase& c : Melodies()) {
      for (auto [zoom, dpi] : {std::pair{8, 96}, std::pair{12, 96}, std::pair{24, 96}, std::pair{16, 192}}) {
        SCOPED_TRACE(std::string(c.name) + ", zoom " + std::to_string(zoom) + ", dpi " + std::to_string(dpi));
        EngineSong s(c.keySignature, c.beats);
        Fill(s, c);
        RealView<CNumberedEngine> v(s.song, CMeasureWindow::kKeyNumbered, 110, 6000, dpi, zoom);
        v.engine.PrepareLayout(v.rec, 1, 0);
        std::vector<Rect> digits;
        for (const RecordedOp* op : v.rec.Texts())
            if (IsMusicFontOp(*op, v.engine.GetFonts().musicPx) && op->text.size() == 1 && op->text[0] >= '0' &&
                op->text[0] <= '7')
                if (auto ink = InkOf(v.rec, *op)) digits.push_back(*ink);
        for (const ReadNote& r : ReadNumbered(v.rec, v.engine, v.window, s.song)) {
            if (!r.accidentalInk) continue;
            // Between sixteenths the digits leave just the accidental's width.
            for (const Rect& d : digits)
                EXPECT_FALSE(InkOverlaps(*r.accidentalInk, d))
                    << "the accidental of the note at tick " << r.source->GetTick() << " "
                    << RectText(*r.accidentalInk) << " touches the digit " << RectText(d);
        }
      }
    }
}

// ---- lyrics -------------------------------------------------------------------------

namespace {

struct LyricCase {
    const char* name;
    std::vector<MelodyNote> notes;
    std::string utf8Lyric;  // verses separated by CRLF
    bool chinese = false;
};

template <class Engine>
void LayOutLyrics(const LyricCase& c, int keyMode, int lyricY) {
    ScopedCodePage page(c.chinese ? CodePage::kSimplifiedChinese : CodePage::kEnglish);
    EngineSong s(2);
    for (const MelodyNote& n : c.notes) s.Note(n.tick, n.key, uint32_t(n.length), n.accidental);
    std::string text = c.chinese ? FromUtf8(c.utf8Lyric, CodePage(CodePage::kSimplifiedChinese)) : c.utf8Lyric;
    s.song.SetLyric(1, text);
    RealView<Engine> v(s.song, keyMode, 100);
    v.engine.PrepareLayout(v.rec, 1, 0);
    CLyricLayout lyrics;
    lyrics.Attach(&s.song, &v.window, &v.engine);
    FontSpec f;
    f.face = "DejaVu Sans";
    f.height = -13;
    f.charSet = c.chinese ? CharSet::Gb2312 : CharSet::Ansi;
    v.rec.SelectFont(f);
    lyrics.Layout(v.rec, 1, lyricY);
    ExpectSyllablesApart(v.rec, lyrics);
}

std::vector<MelodyNote> Sixteenths(int count) {
    std::vector<MelodyNote> out;
    for (int i = 0; i < count; ++i) out.push_back({30 * i, 60 + (i % 8), 30});
    return out;
}

const std::vector<LyricCase>& LyricCases() {
    static const std::vector<LyricCase> cases = {
        {"sixteenths with long words", Sixteenths(24),
         "Extraordinary wonderful unbelievable magnificent Constantinople's inexhaustible "
         "understanding remarkably beautiful incomprehensible mountains everlasting"},
        {"eighths with two verses", {{0, 60, 60}, {60, 62, 60}, {120, 64, 60}, {180, 65, 60}, {240, 67, 60},
                                     {300, 69, 60}, {360, 71, 60}, {420, 72, 60}, {480, 72, 480}},
         "what you are up a- bove the world so\r\nthen you show your lit- tle light shines"},
        {"Chinese and English verses", Sixteenths(16),
         "一闪一闪亮晶晶满天都是小星星挂在天\r\nTwin- kle twin- kle lit- tle star how I won- der what you are up"
         , true},
    };
    return cases;
}

}  // namespace

TEST(Reading, LyricSyllablesStandApartInBothViews) {
    ASSERT_TRUE(RegisterTestFonts());
    for (const LyricCase& c : LyricCases()) {
        SCOPED_TRACE(c.name);
        LayOutLyrics<CNumberedEngine>(c, CMeasureWindow::kKeyNumbered, 150);
        LayOutLyrics<CStaffEngine>(c, CMeasureWindow::kKeyStaff, 230);
    }
}

// ---- symbols --------------------------------------------------------------------------

namespace {

void AddSymbol(CMidiFile& song, int type, int32_t start, int32_t end, float dy, std::string text = {}) {
    auto s = std::make_unique<CSymbolData>();
    s->type = uint8_t(type);
    s->startTick = start;
    s->endTick = end;
    s->value1 = std::bit_cast<int32_t>(dy);
    s->value2 = std::bit_cast<int32_t>(0.4f);
    s->text = std::move(text);
    song.GetSymbolList(1)->InsertSymbol(std::move(s));
}

// Whether some drawing lies inside a rectangle (grown by a pixel).
bool DrawnWithin(const RecordingCanvas& rec, const Rect& area) {
    const Rect grown{area.left - 1, area.top - 1, area.right + 1, area.bottom + 1};
    for (const RecordedOp& op : rec.Ops()) {
        if (op.kind != OpKind::Text && op.kind != OpKind::Line && op.kind != OpKind::Arc && op.kind != OpKind::Polyline)
            continue;
        const Rect& r = op.deviceRect;
        if (r.left < grown.right && grown.left < r.right + 1 && r.top < grown.bottom && grown.top < r.bottom + 1)
            return true;
    }
    return false;
}

template <class Engine>
void ExpectEverySymbolDrawn(int keyMode) {
    EngineSong s(2);
    s.Run(0, {{60, 120}, {62, 120}, {64, 120}, {65, 120}, {67, 480}, {69, 480}, {71, 480}});
    AddSymbol(s.song, kSymbolWedgeOpen, 0, 240, 1.5f);
    AddSymbol(s.song, kSymbolWedgeClose, 240, 480, 1.5f);
    AddSymbol(s.song, kSymbolSlurAbove, 0, 360, -1.0f);
    AddSymbol(s.song, kSymbolSlurBelow, 480, 840, 1.0f);
    AddSymbol(s.song, kSymbolText, 600, 600, 1.2f, "dolce");
    AddSymbol(s.song, kSymbolTempo, 0, 0, -2.0f);
    AddSymbol(s.song, kSymbolTextSpan, 960, 1200, -1.5f);
    AddSymbol(s.song, kSymbolMusicGlyph, 1080, 1080, -1.3f, std::string(" ") + char(0x55) + " ");
    AddSymbol(s.song, kSymbolSymbolGlyph, 1320, 1320, -1.3f, std::string(" ") + char(0x23) + " ");
    RealView<Engine> v(s.song, keyMode, 110);
    v.engine.PrepareLayout(v.rec, 1, 0);
    CSymbolList& list = *s.song.GetSymbolList(1);
    int symbols = 0;
    CSymbolList::Position pos = list.GetHeadPosition();
    while (const CSymbolData* sym = list.GetNext(pos)) {
        ++symbols;
        const CSymbolArea* area = nullptr;
        for (const CSymbolArea& a : v.engine.GetSymbolAreas())
            if (a.symbol == sym) area = &a;
        ASSERT_NE(area, nullptr) << "symbol of type " << int(sym->type) << " not drawn";
        EXPECT_TRUE(DrawnWithin(v.rec, area->rect)) << "nothing drawn where the symbol of type " << int(sym->type)
                                                    << " stands " << RectText(area->rect);
    }
    EXPECT_EQ(symbols, 9);
}

}  // namespace

TEST(Reading, EverySymbolIsDrawnInBothViews) {
    ASSERT_TRUE(RegisterTestFonts());
    {
        SCOPED_TRACE("numbered");
        ExpectEverySymbolDrawn<CNumberedEngine>(CMeasureWindow::kKeyNumbered);
    }
    {
        SCOPED_TRACE("staff");
        ExpectEverySymbolDrawn<CStaffEngine>(CMeasureWindow::kKeyStaff);
    }
}

// ---- rhythm and grace notes ------------------------------------------------------------

namespace {

// A melody read for its rhythm in every view: each note as long as it is
// shown, every measure of every staff adding up.
void ExpectRhythmInEveryView(CMidiFile& song, const std::string& name) {
    SCOPED_TRACE(name);
    for (int rowMode : {0, 2}) {
        const std::string view = "staff, row mode " + std::to_string(rowMode);
        RealView<CStaffEngine> v(song, CMeasureWindow::kKeyStaff, 90, 3000);
        v.engine.SetRowMode(rowMode);
        v.engine.PrepareLayout(v.rec, 1, 0);
        const std::vector<ReadBeat> read = ReadStaffRhythm(v.rec, v.engine, song);
        // The layout list of the last pass holds the lower staff's notes on
        // the grand staff; the treble staff alone shows the notes read.
        if (rowMode == 0) ExpectRhythmReadsAsDisplayed(read, v.engine, view);
        ExpectMeasuresAddUp(read, v.window, view,
                            rowMode == 2 ? v.engine.GetTopY() + 5 * v.engine.GetLineSpacing() : INT32_MAX);
    }
    RealView<CNumberedEngine> v(song, CMeasureWindow::kKeyNumbered, 110, 3000);
    v.engine.PrepareLayout(v.rec, 1, 0);
    const std::vector<ReadBeat> read = ReadNumberedRhythm(v.rec, v.engine, song);
    ExpectRhythmReadsAsDisplayed(read, v.engine, "numbered");
    ExpectMeasuresAddUp(read, v.window, "numbered");
}

}  // namespace

// The beams, flags, dots, dashes and underlines a note is drawn with give its
// length; a tuplet member's with its tuplet's number (a quarter-note triplet
// as quarters under a bracket, never as beamed eighths).
TEST(Reading, RhythmReadsAsWrittenInBothNotations) {
    ASSERT_TRUE(RegisterTestFonts());
    for (const MelodyCase& c : Melodies()) {
        EngineSong s(c.keySignature, c.beats);
        Fill(s, c);
        ExpectRhythmInEveryView(s.song, c.name);
    }
    for (std::size_t i = 0; i < EngravingMelodies().size(); ++i) {
        CMidiFile song;
        ASSERT_TRUE(MakeEngravingMelody(song, int(i), QK_APP_DIR));
        ExpectRhythmInEveryView(song, EngravingMelodies()[i].name);
    }
}

// A grace note is drawn at its pitch: on the staff a small note on its line
// or space with its accidental, in numbered notation its small digit with
// its accidental and octave strokes; both read as the key it sounds.
TEST(Reading, GraceNotesReadAsTheirPitch) {
    ASSERT_TRUE(RegisterTestFonts());
    struct GraceCase {
        int key;
        std::vector<std::array<int, 3>> notes;  // step, accidental, octave
    };
    const std::vector<GraceCase> cases = {
        {0, {{4, 0, 4}}},                         // G4 in C
        {-2, {{2, 0, 4}}},                        // D5 in B flat
        {2, {{3, 1, 4}, {4, 0, 4}}},              // G sharp, A in D
        {4, {{0, 0, 5}, {6, -1, 4}, {5, 0, 3}}},  // E5, D natural 5, C sharp 4 in E
        {-3, {{1, -2, 4}}},                       // F double flat in E flat
        {0, {{0, 0, 2}}},                         // C2: the bass staff
    };
    for (const GraceCase& c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.key) + ", " + std::to_string(c.notes.size()) + " notes");
        EngineSong s(c.key);
        s.Note(0, 60, 240);
        s.Note(240, 64, 240);
        CGraceRecord r;
        r.beams = 2;
        r.count = int(c.notes.size());
        std::vector<int> expected;
        for (std::size_t i = 0; i < c.notes.size(); ++i) {
            r.step[i] = c.notes[i][0];
            r.accidental[i] = c.notes[i][1];
            r.octave[i] = c.notes[i][2];
            static constexpr int kDegrees[7] = {0, 2, 4, 5, 7, 9, 11};
            const int relative = (c.notes[i][2] + 1) * 12 + kDegrees[c.notes[i][0]] + c.notes[i][1];
            expected.push_back(relative - CMidiFile::KeyToTonicOffset(c.key));
        }
        auto sym = std::make_unique<CSymbolData>();
        sym->type = kSymbolGrace;
        sym->startTick = sym->endTick = 240;
        sym->SetGraceRecord(&r);
        const CSymbolData* grace = s.song.GetSymbolList(1)->InsertSymbol(std::move(sym), false);
        auto area = [&](const CScoreEngine& e) {
            for (const CSymbolArea& a : e.GetSymbolAreas())
                if (a.symbol == grace) return a.rect;
            ADD_FAILURE() << "the grace notes are not drawn";
            return Rect{};
        };
        for (int rowMode : {0, 2}) {
            if (rowMode == 0 && expected.front() < 55) continue;
            RealView<CStaffEngine> v(s.song, CMeasureWindow::kKeyStaff, 90);
            v.engine.SetRowMode(rowMode);
            v.engine.PrepareLayout(v.rec, 1, 0);
            EXPECT_EQ(ReadStaffGrace(v.rec, v.engine, s.song, area(v.engine), 240, rowMode), expected)
                << "staff, row mode " << rowMode;
        }
        RealView<CNumberedEngine> v(s.song, CMeasureWindow::kKeyNumbered, 110);
        v.engine.PrepareLayout(v.rec, 1, 0);
        EXPECT_EQ(ReadNumberedGrace(v.rec, v.engine, s.song, area(v.engine), 240), expected) << "numbered";
    }
}
