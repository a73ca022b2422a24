// Engraving on screen: four melodies drawn by the staff and the numbered
// engine with their lyrics, with the real fonts. No two items a reader tells
// apart (accidental, note head, digit, stem, dot, bracket, symbol, syllable,
// header) share ink; each drawing is kept as PNG under test-output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "notation-engine/lyriclayout.h"
#include "notation-engine/measureroom.h"
#include "notation-engine/tests/engraving_melodies.h"
#include "notation-engine/tests/glyph_reading.h"
#include "notation-engine/tests/ink_items.h"
#include "platform/canvas/bitmap.h"
#include "platform/canvas/cairocanvas.h"

using namespace qk;
using namespace qk::test;
using namespace qk::notation;

namespace {

enum class Notation { kStaff, kNumbered };

// One melody drawn as a note view draws it: the engine at its top y, the
// lyric rows below (staff: 130 px below the upper staff's middle line,
// numbered: 45 px below the digits' line, as the melody view places them).
struct ScreenPaint {
    CMidiFile song;
    int dpi = 96;
    Notation notation = Notation::kNumbered;
    int rowMode = 2;
    std::unique_ptr<RecordingCanvas> rec;
    std::unique_ptr<CMeasureWindow> window;
    CStaffEngine staff;
    CNumberedEngine numbered;
    CLyricLayout lyrics;
    int width = 0;
    int height = 0;
    bool fitRooms = true;

    CScoreEngine& Engine() { return notation == Notation::kStaff ? static_cast<CScoreEngine&>(staff) : numbered; }
    const CScoreEngine& Engine() const {
        return notation == Notation::kStaff ? static_cast<const CScoreEngine&>(staff) : numbered;
    }
    int TopY() const { return (notation == Notation::kStaff ? 110 : 120) * dpi / 96; }
    int LyricY() const { return TopY() + (notation == Notation::kStaff ? 130 : 45) * dpi / 96; }

    bool Paint(int which, Notation n, int dpiIn = 96, int rowModeIn = 2) {
        notation = n;
        dpi = dpiIn;
        rowMode = rowModeIn;
        if (!MakeEngravingMelody(song, which, QK_APP_DIR)) return false;
        width = 3000 * dpi / 96;
        height = (n == Notation::kStaff ? 340 : 260) * dpi / 96;
        rec = std::make_unique<RecordingCanvas>(DeviceInfo{dpi, dpi, width, height, false},
                                                RecordingCanvas::Metrics::Real);
        window = std::make_unique<CMeasureWindow>(&song, dpi);
        const int keyMode = n == Notation::kStaff ? CMeasureWindow::kKeyStaff : CMeasureWindow::kKeyNumbered;
        staff.SetRowMode(rowMode);
        CScoreEngine& e = Engine();
        e.Init(&song, window.get(), false);
        e.SetTopY(TopY());
        FontSpec f{"DejaVu Sans", -13 * dpi / 96};
        f.charSet = SongTextCharSet(song, CharSet::Ansi);
        lyrics.Attach(&song, window.get(), &e);
        if (fitRooms)
            FitMeasureRooms(dpi, e, 1, 0, &lyrics, f, [&] { window->LayoutInWindow(0, width, keyMode); });
        else
            window->LayoutInWindow(0, width, keyMode);
        e.PrepareLayout(*rec, 1, 0);
        rec->SelectFont(f);
        rec->SetTextColor(kBlack);
        rec->SetBkMode(BkMode::Transparent);
        lyrics.Layout(*rec, 1, LyricY());
        return true;
    }

    void SavePng(const std::string& name) const {
        Bitmap page(width, height);
        {
            auto c = CairoCanvas::ForBitmap(page, dpi, dpi);
            c->FillSolidRect({0, 0, width, height}, Rgb(192, 192, 192));
            rec->Replay(*c);
            c->Flush();
        }
        std::string error;
        EXPECT_TRUE(page.SavePng(std::string(QK_TEST_OUTPUT) + "/" + name, &error)) << error;
    }

    bool InSymbolArea(const RecordedOp& op) const {
        const Rect d = op.deviceRect.Normalized();
        // A text by its reference point, a line or arc by its middle.
        const Point c = op.kind == OpKind::Text ? op.devicePoints[0] : Point{(d.left + d.right) / 2, (d.top + d.bottom) / 2};
        for (const CSymbolArea& a : Engine().GetSymbolAreas()) {
            const Rect r{a.rect.left - 2, a.rect.top - 2, a.rect.right + 2, a.rect.bottom + 2};
            if (r.Contains(c)) return true;
        }
        return false;
    }
    bool AtNoteX(int x, int slack) const {
        for (const CHitArea& h : Engine().GetHitAreas())
            if (h.kind == 0 && std::abs(h.x - x) <= slack) return true;
        return false;
    }

    InkKind Classify(const RecordedOp& op) const {
        const NotationFonts& fonts = Engine().GetFonts();
        const bool music = op.font.face == kMusicFontFace;
        if (op.kind == OpKind::Text && !music && op.font.face != kSymbolFontFace) return InkKind::Syllable;
        if (IsEndingBracket(op)) return InkKind::Bracket;
        if (InSymbolArea(op) && op.kind != OpKind::Polygon) {
            // A tie may pass a symbol's area: only arcs and texts of symbols count.
            if (op.kind != OpKind::Arc || !IsTie(op)) return InkKind::Symbol;
        }
        if (op.kind == OpKind::Text) {
            const std::string& t = op.text;
            const uint8_t b = t.size() == 1 ? uint8_t(t[0]) : 0;
            if (op.font.face == kSymbolFontFace) return notation == Notation::kStaff ? InkKind::Head : InkKind::Symbol;
            if (op.font.charSet == CharSet::Ansi) {
                const bool numbers = t.find_first_not_of("0123456789,") == std::string::npos;
                return numbers ? InkKind::Bracket : InkKind::Header;
            }
            const int px = std::abs(op.font.height);
            if (px == fonts.secondPx && px != fonts.musicPx) {
                if (b >= '0' && b <= '9') return InkKind::Bracket;
                return InkKind::Header;
            }
            if (t.size() != 1) return InkKind::Other;  // bar lines
            if (b == Glyph::kDot) return InkKind::Dot;
            if (AccidentalOfGlyph(t)) return IsNoteAccidental(op) ? InkKind::Accidental : InkKind::Header;
            if (notation == Notation::kStaff) {
                if (b == Glyph::kTrebleClef || b == Glyph::kBassClef) return InkKind::Header;
                if (b >= '0' && b <= '9') return InkKind::Header;
                return InkKind::Head;
            }
            if (b >= '1' && b <= '9' && !AtNoteX(op.points[0].x, 3)) return InkKind::Header;
            return InkKind::Digit;
        }
        if (op.kind == OpKind::Line) {
            const Point a = op.devicePoints[0], c = op.devicePoints[1];
            if (a.x == c.x) {
                if (notation == Notation::kStaff && std::abs(a.y - c.y) >= 2 * staff.GetLineSpacing())
                    return InkKind::Stem;
                return InkKind::Bracket;
            }
            if (a.y == c.y) {
                if (notation == Notation::kStaff) {
                    // Lines above the upper staff's ledger lines: brackets.
                    return a.y < staff.GetTopY() - 2 * staff.GetLineSpacing() - 1 &&
                                   std::abs(c.x - a.x) < 6 * staff.GetLineSpacing() &&
                                   !NearHead(a, c)
                               ? InkKind::Bracket
                               : InkKind::Other;
                }
                return a.y < numbered.DigitTop(numbered.GetTopY()) ? InkKind::Bracket : InkKind::Other;
            }
        }
        // The strokes of the key header's "=" (numbered notation draws no
        // other filled shapes).
        if (op.kind == OpKind::Polygon && notation == Notation::kNumbered) return InkKind::Header;
        return InkKind::Other;
    }
    // The hook, line and number of an ending bracket the engine drew.
    bool IsEndingBracket(const RecordedOp& op) const {
        for (const Rect& r : Engine().GetEndingRects()) {
            if (op.kind == OpKind::Line && op.devicePoints.size() == 2) {
                const Point a = op.devicePoints[0], c = op.devicePoints[1];
                const bool hook = a.x == r.left && c.x == r.left;
                const bool line = a.y == r.top && c.y == r.top;
                if ((hook || line) && std::min(a.x, c.x) >= r.left && std::max(a.x, c.x) <= r.right &&
                    std::min(a.y, c.y) >= r.top && std::max(a.y, c.y) <= r.bottom)
                    return true;
            }
            if (op.kind == OpKind::Text && !op.devicePoints.empty() && op.devicePoints[0] == Point{r.left + 3, r.top + 1})
                return true;
        }
        return false;
    }
    bool IsTie(const RecordedOp& op) const {
        // Ties are arcs of a line's height or less between note positions.
        return op.deviceRect.Height() <= 16 * dpi / 96 && AtNoteX(op.deviceRect.right, 40 * dpi / 96);
    }
    bool NearHead(Point a, Point c) const {
        for (const CHitArea& h : Engine().GetHitAreas())
            if (h.kind == 0 && std::abs(h.y - a.y) <= 3 * staff.GetLineSpacing() && h.x >= a.x - 20 && h.x <= c.x + 20)
                return true;
        return false;
    }
    bool IsNoteAccidental(const RecordedOp& op) const {
        if (notation == Notation::kNumbered) return std::abs(op.font.height) == Engine().GetFonts().musicPx;
        // On the staff an accidental of a note stands on its head's axis,
        // at most three line spacings left of it.
        const int px = Engine().GetFonts().musicPx;
        for (const CHitArea& h : Engine().GetHitAreas())
            if (h.kind == 0 && op.points[0].y == BaselineForAxis(h.y, px) && op.rect.right <= h.x + px &&
                op.rect.right >= h.x - 3 * staff.GetLineSpacing())
                return true;
        return false;
    }

    std::vector<InkItem> Items() const {
        return InkItems(*rec, dpi, [&](std::size_t, const RecordedOp& op) { return Classify(op); });
    }
};

std::string Name(Notation n) { return n == Notation::kStaff ? "staff" : "numbered"; }

}  // namespace

// Every melody in both notations: no two items share ink.
TEST(EngravingScreen, NoTwoItemsShareInk) {
    ASSERT_TRUE(RegisterTestFonts());
    for (std::size_t which = 0; which < EngravingMelodies().size(); ++which) {
        for (Notation n : {Notation::kStaff, Notation::kNumbered}) {
            for (int dpi : {96, 192}) {
                const EngravingMelody& m = EngravingMelodies()[which];
                SCOPED_TRACE(m.name + ", " + Name(n) + ", dpi " + std::to_string(dpi));
                ScreenPaint p;
                ASSERT_TRUE(p.Paint(int(which), n, dpi));
                p.SavePng("engraving_" + m.file + "_" + Name(n) + (dpi > 96 ? "_2x" : "") + ".png");
                const std::vector<InkItem> items = p.Items();
                EXPECT_GT(CountKind(items, n == Notation::kStaff ? InkKind::Head : InkKind::Digit), 10);
                // The two melodies with a first and a second ending show both.
                EXPECT_EQ(p.Engine().GetEndingRects().size(), which == 1 || which == 3 ? 2u : 0u);
                for (const std::string& c : InkCollisions(items)) ADD_FAILURE() << c;
            }
        }
    }
}

namespace {

// Each syllable stands under its own note: centred on it, after the bar line
// before it and the note before it, ending before the next note and the bar
// line after it, a space clear of the syllables beside it on its line.
void ExpectSyllablesUnderTheirNotes(ScreenPaint& p, const std::string& view) {
    const std::vector<CLyricLayout::Placed>& placed = p.lyrics.GetPlaced();
    ASSERT_FALSE(placed.empty()) << view;
    std::vector<int> noteXs;
    for (const CHitArea& h : p.Engine().GetHitAreas())
        if (h.kind == 0 && h.item != nullptr) noteXs.push_back(h.x);
    std::sort(noteXs.begin(), noteXs.end());
    noteXs.erase(std::unique(noteXs.begin(), noteXs.end()), noteXs.end());
    const int space = p.rec->GetTextExtent(" ").cx;
    std::map<int, std::vector<const CLyricLayout::Placed*>> lines;
    for (const CLyricLayout::Placed& s : placed) lines[s.verse].push_back(&s);
    for (auto& [verse, line] : lines) {
        std::sort(line.begin(), line.end(), [](auto* a, auto* b) { return a->x < b->x; });
        for (std::size_t i = 0; i < line.size(); ++i) {
            const CLyricLayout::Placed& s = *line[i];
            const std::string what = view + ", verse " + std::to_string(verse) + ": \"" + s.text + "\" at " +
                                     std::to_string(s.x) + ".." + std::to_string(s.x + s.width) + " under the note at " +
                                     std::to_string(s.noteX);
            EXPECT_LE(std::abs(s.x + s.width / 2 - s.noteX), 1) << what << " is not centred on it";
            const int m = MeasureOfX(*p.window, s.noteX);
            ASSERT_GE(m, 0) << what;
            EXPECT_GE(s.x, p.window->GetLaidBarX(m)) << what << " starts before the bar line";
            EXPECT_LE(s.x + s.width, p.window->GetLaidEndX(m)) << what << " runs past the bar line";
            const auto next = std::upper_bound(noteXs.begin(), noteXs.end(), s.noteX);
            if (next != noteXs.end()) EXPECT_LT(s.x + s.width, *next) << what << " reaches the next note";
            const auto here = std::lower_bound(noteXs.begin(), noteXs.end(), s.noteX);
            if (here != noteXs.begin()) EXPECT_GT(s.x, *std::prev(here)) << what << " reaches the note before";
            if (i > 0) EXPECT_GE(s.x, line[i - 1]->x + line[i - 1]->width + space) << what << " touches the one before";
        }
    }
}

}  // namespace

// Every syllable under its own note in both notations, at the view's zoom
// steps, for long words over sixteenths, two verses and a Chinese verse.
TEST(EngravingScreen, EverySyllableStandsUnderItsOwnNote) {
    ASSERT_TRUE(RegisterTestFonts());
    for (int which : {1, 2, 3}) {
        for (Notation n : {Notation::kStaff, Notation::kNumbered}) {
            for (int dpi : {96, 192}) {
                const EngravingMelody& m = EngravingMelodies()[std::size_t(which)];
                ScreenPaint p;
                ASSERT_TRUE(p.Paint(which, n, dpi));
                ExpectSyllablesUnderTheirNotes(p, m.name + ", " + Name(n) + ", dpi " + std::to_string(dpi));
            }
        }
    }
}
