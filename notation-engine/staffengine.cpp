/*
 * Lays out and draws notes on one staff or on two stacked staves. LayoutNote queues layout entries
 * of one tick as a chord, and FlushChord turns each finished chord into rests, a tuplet or tied
 * pieces. The pieces collect in group_ until EndGroup picks a stem direction and draws heads,
 * stems, beams and tuplet numbers. Accidentals depend on a per-key memory. StartMeasureMemory
 * resets it only after BeginMeasure has flagged a measure and the next LayoutNote has flushed the
 * old measure's chord and group. rowMode_ chooses the upper staff only (0), the bass staff only
 * (1) or both (2); with both, voiceSelector_ 0 means the lower staff, staffDistance_ spacings
 * below topY_. EndLayout ends a paint, and DrawGrace draws grace-note symbols by switching
 * voiceSelector_ for a moment.
 */
#include "notation-engine/staffengine.h"

#include <algorithm>
#include <cmath>

#include "model/midifile.h"
#include "model/notes.h"
#include "notation-engine/measurewindow.h"
#include "platform/canvas/musicfonts.h"

using namespace qk;
using namespace qk::notation;

namespace {

// Diatonic steps above C per pitch class.
constexpr int kSteps[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};

// The notated length of a tuplet member of a slot (in 32nds), lowered to a
// length that one glyph shows.
int TupletLen32(int64_t slot, int slots, int tpq) {
    // Three in the time of two; five and seven in the time of four.
    const int64_t scaled = slots == 3 ? slot * 3 / 2 : slot * slots / 4;
    // Ticks to 32nds, since a quarter holds eight 32nds; the added tpq/16 ticks are half a 32nd,
    // so the result rounds to nearest. Example with tpq 96, three slots of 32 ticks: scaled is 48,
    // and m = (6 + 48) * 8 / 96 = 4, an eighth.
    int64_t m = ((tpq >> 4) + scaled) * 8 / std::max(1, tpq);
    // Lowers m to the largest power of two that does not exceed it, so a dotted eighth (m = 6) is
    // shown as an eighth (4).
    for (int v : {32, 16, 8, 4, 2, 1}) {
        if (m >= v) return v;
    }
    // Anything under half a 32nd still shows as a 32nd.
    return 1;
}

}  // namespace

// Defaults: both staves, split at key 60, the lower staff ten spacings below. spacing_ stays 5
// only until DrawStaffLines derives it from the font.
CStaffEngine::CStaffEngine() {
    rowMode_ = 2;
    splitKey_ = 60;
    staffDistance_ = 10;
    spacing_ = 5;
    raised_ = false;
}

CStaffEngine::~CStaffEngine() = default;

// With both staves, voiceSelector_ 0 is the lower staff; any other value is the upper one.
bool CStaffEngine::OnTrebleStaff() const { return rowMode_ == 0 || (rowMode_ == 2 && voiceSelector_ != 0); }

// The lower staff's middle line lies at the same offset DrawStaffLines uses for its second staff.
int CStaffEngine::MiddleLineY() const {
    if (rowMode_ == 2 && voiceSelector_ == 0) return topY_ + staffDistance_ * spacing_;
    return topY_;
}

// The staff's top line is two spacings above topY_, so endings start two and a half spacings above
// it.
int CStaffEngine::EndingTop() const { return topY_ - spacing_ * 9 / 2; }

// Each diatonic step is half a spacing, so y2 counts in half spacings. Example in rowMode_ 0: key
// 71 gives octave 5 and step 6, y2 = 7 * spacing_ + 2 * topY_ - spacing_ - 6 * spacing_ = 2 *
// topY_, so it sits on the middle line. Key 60 gives topY_ + 3 spacings, one ledger line below.
int CStaffEngine::NoteY(int key) const {
    key = std::clamp(key, 0, 127);
    const int octave = key / 12;
    const int steps = kSteps[key % 12];
    // In half spacings, so that odd spacings stay exact.
    int y2 = (6 - octave) * spacing_ * 7 + 2 * topY_ - spacing_ - steps * spacing_;
    // Twelve diatonic steps (six spacings) up, so key 50 lands on the middle line instead of key
    // 71.
    if (rowMode_ == 1) y2 -= 12 * spacing_;
    // The same shift for the lower staff, whose middle line is staffDistance_ spacings down
    // instead of six. That is four spacings with the default of 10.
    if (rowMode_ == 2 && voiceSelector_ == 0) y2 += 2 * (staffDistance_ - 6) * spacing_;
    // Halving that rounds towards negative infinity: y2 = -3 gives -2, not -1.
    return y2 >= 0 ? y2 / 2 : -((-y2 + 1) / 2);
}

// style 0 is a bare black head, 1 a head with stem up and 2 with stem down. Halves with style 0 or
// 1 both get the up glyph, and wholes ignore style.
uint8_t CStaffEngine::HeadGlyph(int len32, int style) {
    using namespace Glyph;
    if (len32 >= 32) return kWhole;
    if (len32 >= 16) return style == 2 ? kHalfDown : kHalfUp;
    if (style == 0) return kBlackHead;
    const bool up = style == 1;
    if (len32 >= 8) return up ? kQuarterUp : kQuarterDown;
    if (len32 >= 4) return up ? kEighthUp : kEighthDown;
    if (len32 >= 2) return up ? kSixteenthUp : kSixteenthDown;
    return up ? kThirtySecondUp : kThirtySecondDown;
}

// Quarters and longer have no beam; eighths get 1, sixteenths 2, and anything shorter 3.
int CStaffEngine::BeamCount(int len32) {
    if (len32 >= 8) return 0;
    if (len32 >= 4) return 1;
    if (len32 >= 2) return 2;
    return 3;
}

// Glyph metrics are fractions of the music font's pixel size, rounded to whole pixels.
int CStaffEngine::HeadCentreX(int x) const { return x + int(std::lround(MusicGlyph::kHeadOffset * fonts_.musicPx)); }
int CStaffEngine::HeadInkWidth() const { return int(std::lround(MusicGlyph::kHeadWidth * fonts_.musicPx)); }

void CStaffEngine::BeginMeasure(int measure) {
    // The chord still pending (and its beam group) belongs to the measure
    // before: it is drawn with that measure's memory before the next one
    // takes its place.
    nextMeasure_ = measure;
}

// accidentalMemory_ holds, for each key, the sign in force: 1, -1 or 0. It starts from the key
// signature on every octave. Example: keySig_ 2 marks pitch classes 5 and 0 with 1 in all octaves,
// so a head on those white keys shows its sharp only after something else changed them.
void CStaffEngine::StartMeasureMemory(int measure) {
    nextMeasure_ = -1;
    keySig_ = window_ != nullptr ? window_->GetKeySignature(measure) : 0;
    accidentalMemory_.fill(0);
    static constexpr int kSharpOrder[7] = {5, 0, 7, 2, 9, 4, 11};
    static constexpr int kFlatOrder[7] = {11, 4, 9, 2, 7, 0, 5};
    const int k = std::clamp(keySig_, -7, 7);
    for (int i = 0; i < std::abs(k); ++i) {
        const int pc = k > 0 ? kSharpOrder[i] : kFlatOrder[i];
        for (int key = pc; key < 128; key += 12) accidentalMemory_[std::size_t(key)] = int8_t(k > 0 ? 1 : -1);
    }
}

// Every later position reads spacing_, which is set here from the font: musicPx 20 gives (22 / 4)
// = 5, and it is never under 2. It is set even when nothing is drawn.
void CStaffEngine::DrawStaffLines(Canvas& dc) {
    spacing_ = std::max(2, (fonts_.musicPx + 2) / 4);
    if (visibleCount_ <= 0 || window_ == nullptr) return;
    const int right = window_->GetLaidEndX(visibleCount_ - 1);
    CanvasStateScope s(dc);
    const int staves = rowMode_ == 2 ? 2 : 1;
    for (int st = 0; st < staves; ++st) {
        const int mid = topY_ + st * staffDistance_ * spacing_;
        // Five lines at -2..2 spacings around each middle line, up to the laid end of the last
        // visible measure.
        for (int k = -2; k <= 2; ++k) RaisedLine(dc, 0, mid + k * spacing_, right, mid + k * spacing_, color_);
    }
}

// Returns the horizontal room used, or 0 when the music font cannot be selected.
int CStaffEngine::DrawClef(Canvas& dc, int x) {
    CanvasStateScope s(dc);
    if (!SelectMusic(dc)) return 0;
    dc.SetTextAlign(TextAlign::Left | TextAlign::Baseline);
    dc.SetTextColor(color_);
    const int px = fonts_.musicPx;
    if (rowMode_ == 0 || rowMode_ == 2) RaisedText(dc, x, BaselineForAxis(topY_, px), "&", color_);
    if (rowMode_ == 1) RaisedText(dc, x, BaselineForAxis(topY_, px), "?", color_);
    if (rowMode_ == 2) RaisedText(dc, x, BaselineForAxis(topY_ + staffDistance_ * spacing_, px), "?", color_);
    // The clef's own width and a small gap (the key signature follows).
    const int w = std::max(dc.GetTextExtent("&").cx, dc.GetTextExtent("?").cx);
    return w + Scaled(3);
}

int CStaffEngine::DrawKeySignature(Canvas& dc, int x, int, int k, int p) {
    if (k < -7 || k > 7) return 0;
    // c is the signed count of signs to draw. When the previous signature p points the same way
    // and is longer, the extra places show naturals. Example: k = 1, p = 3 gives c = 3: one sharp
    // then two naturals. k = 0, p = -2 gives two naturals at the flat places. Opposite signs keep
    // c = k.
    int c = k;
    if (p != kNoKey && p >= -7 && p <= 7) {
        if (k > 0 && p > 0)
            c = std::max(k, p);
        else if (k < 0 && p < 0)
            c = std::min(k, p);
        else if (k == 0)
            c = p;
    }
    if (c == 0) return 0;
    // Places per sign, in spacings from the middle line, negative upwards.
    static constexpr double kSharpY[7] = {-2, -0.5, -2.5, -1, 0.5, -1.5, 0};
    static constexpr double kFlatY[7] = {0, -1.5, 0.5, -1, 1, -0.5, 1.5};
    CanvasStateScope s(dc);
    if (!SelectMusic(dc)) return 0;
    dc.SetTextAlign(TextAlign::Left | TextAlign::Baseline);
    // Each sign advances by sharpWidth_, at least one pixel.
    const int w = std::max(1, sharpWidth_);
    const int n = std::abs(c);
    const int staves = rowMode_ == 2 ? 2 : 1;
    for (int st = 0; st < staves; ++st) {
        const bool bass = rowMode_ == 1 || st == 1;
        const int mid = topY_ + st * staffDistance_ * spacing_;
        // On a bass staff the same letters stand a third (one spacing) lower.
        const double shift = bass ? 1.0 : 0.0;
        for (int i = 1; i <= n; ++i) {
            char g = 0;
            double pos = 0;
            if (c > 0) {
                g = k >= i ? '#' : 'n';
                pos = kSharpY[i - 1];
            } else {
                g = k <= -i ? 'b' : 'n';
                pos = kFlatY[i - 1];
            }
            const int axis = mid + int(std::lround((pos + shift) * spacing_));
            RaisedText(dc, x + (i - 1) * w, BaselineForAxis(axis, fonts_.musicPx), std::string(1, g), color_);
        }
    }
    // The width used plus a small gap, or 0 when no sign was drawn.
    return n * w + Scaled(4);
}

// With two staves the bar is repeated on the lower staff, except ending brackets, which are drawn
// once.
void CStaffEngine::DrawBarLine(Canvas& dc, int x, int y, int kind, int value) {
    CScoreEngine::DrawBarLine(dc, x, y, kind, value);
    if (rowMode_ == 2 && kind != kBarEndingKind)
        CScoreEngine::DrawBarLine(dc, x, y + staffDistance_ * spacing_, kind, value);
}

void CStaffEngine::DrawTimeSignature(Canvas& dc, int x, int y, int beats, int beatUnit) {
    CScoreEngine::DrawTimeSignature(dc, x, y, beats, beatUnit);
    if (rowMode_ == 2) CScoreEngine::DrawTimeSignature(dc, x, y + staffDistance_ * spacing_, beats, beatUnit);
}

void CStaffEngine::DrawSymbols(Canvas& dc) { DrawTrackSymbols(dc); }

void CStaffEngine::DrawSymbol(Canvas& dc, CSymbolData& s, const Point* drag) { DrawTrackSymbol(dc, s, drag); }

// The symbol itself does not affect the box; only the tick span and y do.
Rect CStaffEngine::GetSymbolRect(Canvas& dc, const CSymbolData&, int32_t fromTick, int32_t toTick, int y, bool draw) {
    return SpanLineRect(dc, fromTick, toTick, y, draw);
}

// ---- notes --------------------------------------------------------------------------

CStaffEngine::Head CStaffEngine::MakeHead(const CDisplayNote& n) {
    // Black keys are spelled as the white key below with a sharp: key 61 becomes white 60 with
    // accidental 1. Vertical place and accidental memory both use the white key.
    Head h;
    const int key = std::clamp(DisplayPitch(n), 0, 127);
    h.storedKey = key;
    h.white = key;
    if (IsBlackPitchClass(key % 12)) {
        h.white = key - 1;
        h.accidental = 1;
    }
    h.y = NoteY(h.white);
    h.source = n.source;
    h.selected = (n.flags & CNoteData::kLayoutSelected) != 0;
    return h;
}

Color CStaffEngine::HeadColor(const Head& h) const { return h.selected ? Rgb(255, 0, 0) : color_; }

// Entries of one tick gather in pending_; a new tick flushes the old chord first. A flagged
// measure flushes chord and beam group with the old measure's memory before it is reset. Positions
// outside layout_ are ignored.
void CStaffEngine::LayoutNote(Canvas& dc, std::size_t position, int32_t tick, int) {
    if (position >= layout_.size()) return;
    if (!pending_.empty() && layout_[pending_.front()].tick != tick) FlushChord(dc);
    if (nextMeasure_ >= 0) {
        FlushChord(dc);
        EndGroup(dc);
        StartMeasureMemory(nextMeasure_);
    }
    pending_.push_back(position);
}

// groups_ counts against kMaxBeamGroups per paint, so it is reset here for the next one.
void CStaffEngine::EndLayout(Canvas& dc) {
    FlushChord(dc);
    EndGroup(dc);
    groups_ = 0;
    nextMeasure_ = -1;
}

// Only the first queued entry decides what the chord is: a tuplet head, a rest, or notes.
void CStaffEngine::FlushChord(Canvas& dc) {
    if (pending_.empty()) return;
    std::vector<const CDisplayNote*> items;
    for (std::size_t i : pending_) items.push_back(&layout_[i]);
    pending_.clear();
    const CDisplayNote& first = *items.front();
    if (first.IsHead()) {
        EndGroup(dc);
        AddTuplet(dc, first);
        return;
    }
    if (first.IsRest()) {
        // A rest ends the run of beamed notes.
        EndGroup(dc);
        // Pieces at or past the visible end stop the loop; pieces whose x is negative are not
        // drawn.
        for (const CNotePiece& p : Pieces(first.tick, first.length, true)) {
            if (p.tick >= visibleEnd_) break;
            const int x = XOfTick(p.tick);
            if (x >= 0) DrawRest(dc, x, p.len32, p.tick);
        }
        return;
    }
    AddChordPieces(dc, items);
}

// A note's length is split into pieces. Each piece is a Chord of every non-rest, non-head entry,
// tied to the x of the last piece that was kept. Only the first piece may tie in from the left
// edge when the note came from before.
void CStaffEngine::AddChordPieces(Canvas& dc, const std::vector<const CDisplayNote*>& items) {
    const CDisplayNote& first = *items.front();
    const std::vector<CNotePiece> pieces = Pieces(first.tick, first.length, false);
    int prevX = -1;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const CNotePiece& p = pieces[i];
        if (p.tick >= visibleEnd_) break;
        const int x = XOfTick(p.tick);
        if (x < 0) continue;
        Chord c;
        c.x = x;
        c.tick = p.tick;
        c.len32 = p.len32;
        c.beams = BeamCount(p.len32);
        c.tied = p.tied;
        c.tiedFromX = prevX;
        c.fromLeft = i == 0 && first.fromLeft;
        for (const CDisplayNote* n : items)
            if (!n->IsRest() && !n->IsHead()) c.heads.push_back(MakeHead(*n));
        // Largest y first, so heads.front() is the lowest head and heads.back() the highest.
        std::sort(c.heads.begin(), c.heads.end(), [](const Head& a, const Head& b) { return a.y > b.y; });
        if (c.heads.empty()) continue;
        // Beam groups start on beat-group boundaries; quarters and longer
        // stand alone.
        if (IsBeatGroupStart(p.tick) || c.beams == 0 || int(group_.size()) >= kMaxBeamChords) EndGroup(dc);
        group_.push_back(std::move(c));
        // A quarter or longer closes its own group at once, so it never shares stems or a beam.
        if (group_.back().beams == 0) EndGroup(dc);
        prevX = x;
    }
}

// Members that share a tick become one chord, so they must lie next to each other in head.members.
// Every member gets the length of one slot. Example: head length 96 with 3 slots gives slots of 32
// ticks.
void CStaffEngine::AddTuplet(Canvas& dc, const CDisplayNote& head) {
    const int slots = std::max(1, head.groupSlots);
    const int64_t slot = std::max<int64_t>(1, int64_t{head.length} / slots);
    const int len32 = TupletLen32(slot, slots, TicksPerQuarter());
    std::size_t i = 0;
    while (i < head.members.size()) {
        const CDisplayNote& m = head.members[i];
        std::size_t j = i;
        Chord c;
        c.tick = m.tick;
        c.x = XOfTick(m.tick);
        c.len32 = len32;
        c.beams = BeamCount(len32);
        bool rest = true;
        for (; j < head.members.size() && head.members[j].tick == m.tick; ++j) {
            if (head.members[j].IsRest()) continue;
            rest = false;
            c.heads.push_back(MakeHead(head.members[j]));
        }
        i = j;
        // Members at ticks with no x are passed over, but i has already moved past them.
        if (c.x < 0) continue;
        if (rest) {
            // A rest inside a tuplet: the beam continues over it.
            DrawRest(dc, c.x, len32, c.tick);
            continue;
        }
        std::sort(c.heads.begin(), c.heads.end(), [](const Head& a, const Head& b) { return a.y > b.y; });
        // A long tuplet is split into several groups, each showing the group number.
        if (int(group_.size()) >= kMaxBeamChords) EndGroup(dc, slots);
        group_.push_back(std::move(c));
    }
    EndGroup(dc, slots);
}

// The glyph is chosen by length thresholds of 32, 16, 8 and 4 32nds; anything shorter keeps the
// first glyph.
void CStaffEngine::DrawRest(Canvas& dc, int x, int len32, int32_t tick) {
    uint8_t g = 0x57;   // sixteenth rest
    if (len32 >= 32)
        g = 0x3A;
    else if (len32 >= 16)
        g = 0x37;
    else if (len32 >= 8)
        g = 0x5A;
    else if (len32 >= 4)
        g = 0x78;
    CanvasStateScope s(dc);
    if (!dc.SelectFont(MusicFont(kSymbolFontFace, fonts_.musicPx, CharSet::Symbol))) return;
    const int mid = MiddleLineY();
    // The rest glyphs are centred on their text cell; the whole rest hangs
    // from the line above the middle line, the others sit on the middle.
    const std::string text(1, char(g));
    const Size sz = dc.GetTextExtent(text);
    // Only the two longest lengths' glyphs sit half a spacing above the middle line.
    const int centre = g == 0x3A ? mid - spacing_ / 2 : g == 0x37 ? mid - spacing_ / 2 : mid;
    dc.SetTextAlign(TextAlign::Center | TextAlign::Top);
    RaisedText(dc, HeadCentreX(x), centre - sz.cy / 2, text, color_);
    // A negative tick draws the rest without recording its ink.
    if (tick >= 0) AddInk(tick, HeadCentreX(x) - sz.cx / 2, HeadCentreX(x) + (sz.cx + 1) / 2);
    const int dots = StaffDots(len32);
    if (dots > 0) {
        SelectMusic(dc);
        for (int k = 1; k <= dots; ++k)
        {
            dc.SetTextAlign(TextAlign::Center | TextAlign::Baseline);
            // Dots go right of the rest, one spacing apart, in the space below the middle line.
            RaisedText(dc, HeadCentreX(x) + sz.cx / 2 + k * spacing_, BaselineForAxis(mid + spacing_ / 2, fonts_.musicPx),
                       std::string(1, char(Glyph::kDot)), color_);
        }
    }
}

// Ledger lines start three spacings from the middle line (the staff spans ±2) and go out to the
// lowest and highest head. The quarter-spacing slack gives a head on a line its line. Example with
// spacing 5: a head at mid + 15 gets one line at k = 3. At most 38 lines are drawn on each side.
void CStaffEngine::DrawLedgers(Canvas& dc, const Chord& c, bool) {
    if (c.heads.empty()) return;
    const int mid = MiddleLineY();
    const int cx = HeadCentreX(c.x);
    const int half = HeadInkWidth() * 4 / 5;
    const int lowest = c.heads.front().y;   // largest y
    const int highest = c.heads.back().y;
    CanvasStateScope s(dc);
    for (int k = 3; k <= 40 && mid + k * spacing_ <= lowest + spacing_ / 4; ++k)
        RaisedLine(dc, cx - half, mid + k * spacing_, cx + half + 1, mid + k * spacing_, color_);
    for (int k = 3; k <= 40 && mid - k * spacing_ >= highest - spacing_ / 4; ++k)
        RaisedLine(dc, cx - half, mid - k * spacing_, cx + half + 1, mid - k * spacing_, color_);
}

// Heads are drawn from the lowest up, each with its accidental, dots and tie, and the chord's
// horizontal ink is recorded once at the end.
void CStaffEngine::DrawHeads(Canvas& dc, Chord& c, bool stemUp, bool beamed) {
    const int px = fonts_.musicPx;
    const int cx = HeadCentreX(c.x);
    const int hw = HeadInkWidth();
    const int mid = MiddleLineY();
    CanvasStateScope s(dc);
    SelectMusic(dc);
    DrawLedgers(dc, c, stemUp);
    int inkLeft = cx - hw / 2, inkRight = cx + hw / 2 + 1;
    // Accidentals end left of the heads, and clear of a stem down on the
    // heads' left (a whole note has none).
    int accidentalLimit = cx - hw / 2;
    if (!stemUp && c.len32 < 32) {
        const int stemWidth = std::max(1, int(std::lround(MusicGlyph::kStemWidth * px)));
        accidentalLimit -= stemWidth / 2 + std::max(2, spacing_ / 4);
    }
    // heads[0] is the lowest note.
    for (std::size_t i = 0; i < c.heads.size(); ++i) {
        Head& h = c.heads[i];
        const Color color = HeadColor(h);
        int style = 0;
        // In an unbeamed chord only the outer head on the stem side carries the stemmed glyph; the
        // other heads are bare. In a beamed group every head is bare, because EndGroup draws the
        // stems.
        if (!beamed && c.len32 < 32) {
            if (stemUp && i + 1 == c.heads.size()) style = 1;
            if (!stemUp && i == 0) style = 2;
        }
        if (c.len32 >= 16 && style == 0) style = -1;  // a bare half or whole head
        // A whole note with style -1 still gets the whole glyph, because HeadGlyph ignores style
        // at 32.
        uint8_t glyph = style >= 0 ? HeadGlyph(c.len32, style) : HeadGlyph(c.len32, 1);
        if (style == -1 && c.len32 < 32) glyph = Glyph::kHalfUp;
        dc.SetTextAlign(TextAlign::Center | TextAlign::Baseline);
        if (style == -1 && c.len32 < 32) {
            // A half-note head without its stem: draw the head of the stemmed
            // glyph clipped to the head.
            ClipScope clip(dc, Rect{cx - hw, h.y - spacing_ / 2 - 1, cx + hw / 2 + 1, h.y + spacing_ / 2 + 2});
            RaisedText(dc, c.x, BaselineForAxis(h.y, px), std::string(1, char(glyph)), color);
        } else {
            RaisedText(dc, c.x, BaselineForAxis(h.y, px), std::string(1, char(glyph)), color);
            // A flag reaches right of the stem.
            if (style > 0 && c.len32 < 8) inkRight = std::max(inkRight, c.x + (dc.GetTextExtent(std::string(1, char(glyph))).cx + 1) / 2);
        }
        // Each head is a hit area for its source note.
        AddHitArea(c.x, h.y, h.source, 0, 0);
        // Accidental from the measure's memory.
        const std::size_t k = std::size_t(std::clamp(h.white, 0, 127));
        // Tied pieces neither draw an accidental nor change the memory. Otherwise the memory takes
        // the head's accidental even when AccidentalGlyph returns 0, so a later head on the same
        // white key in the measure compares with this one.
        if (!c.tied && accidentalMemory_[k] != h.accidental) {
            accidentalMemory_[k] = int8_t(h.accidental);
            if (const uint8_t g = AccidentalGlyph(h.accidental)) {
                dc.SetTextAlign(TextAlign::Right | TextAlign::Baseline);
                const std::string text(1, char(g));
                const int right = AccidentalRightX(accidentalLimit, px);
                RaisedText(dc, right, BaselineForAxis(h.y, px), text, color);
                inkLeft = std::min(inkLeft, right - dc.GetTextExtent(text).cx);
            }
        }
        // Augmentation dots in the space of the head (the space above for a
        // head on a line).
        const int dots = StaffDots(c.len32);
        const bool onLine = ((h.y - mid) % spacing_ + spacing_) % spacing_ == 0;
        const int dotAxis = onLine ? h.y : h.y + spacing_ / 2;
        dc.SetTextAlign(TextAlign::Center | TextAlign::Baseline);
        for (int d = 1; d <= dots; ++d)
            RaisedText(dc, cx + hw / 2 + d * spacing_, BaselineForAxis(dotAxis, px), std::string(1, char(Glyph::kDot)),
                       color);
        if (dots > 0) inkRight = std::max(inkRight, cx + hw / 2 + dots * spacing_ + spacing_ / 2 + 1);
        // Ties from the piece before (or from the left edge).
        const int tieTo = cx - hw / 2 - 1;
        // fromLeft replaces the tie start with a point one head width left of the first laid tick
        // of measure 0. No tie is drawn unless it has positive width.
        int tieFrom = -1;
        if (c.tied && c.tiedFromX >= 0) tieFrom = HeadCentreX(c.tiedFromX) + hw / 2 + 1;
        if (c.fromLeft && window_ != nullptr) tieFrom = window_->GetLaidFirstTickX(0) - hw;
        if (tieFrom >= 0 && tieTo > tieFrom) {
            const int above = stemUp ? 1 : -1;
            const int ty = h.y + (stemUp ? spacing_ * 2 / 3 : -spacing_ * 2 / 3);
            const int th = std::max(4, Scaled(10) * spacing_ / 6);
            const Rect r{tieFrom, ty - th / 2, tieTo, ty + th / 2};
            dc.SetPen(Pen::Solid(color, 1));
            if (above < 0)
                dc.Arc(r, {r.right, ty}, {r.left, ty});   // over the heads
            else
                dc.Arc(r, {r.left, ty}, {r.right, ty});   // under the heads
        }
    }
    AddInk(c.tick, inkLeft, inkRight);
}

// The bracket lies beyond the stem ends on the stem side, or one spacing past the heads on the
// other side. Its line has a gap around the number. Only an upward bracket adds to the ink top.
void CStaffEngine::DrawTupletBracket(Canvas& dc, bool stemUp, int slots) {
    const int px = fonts_.musicPx;
    const int hw = HeadInkWidth();
    const int stemLength = int(std::lround(MusicGlyph::kStemLength * px));
    // Clear of the heads and of the stems' ends.
    int top = INT32_MAX, bottom = INT32_MIN;
    for (const Chord& c : group_) {
        top = std::min(top, c.heads.back().y - (stemUp ? stemLength : spacing_));
        bottom = std::max(bottom, c.heads.front().y + (stemUp ? spacing_ : stemLength));
    }
    const int gap = std::max(2, spacing_ / 2);
    const int hook = std::max(3, spacing_ * 3 / 4);
    const int y = stemUp ? top - gap - hook : bottom + gap + hook;
    const int left = HeadCentreX(group_.front().x) - hw / 2;
    const int right = HeadCentreX(group_.back().x) + hw / 2;
    const int mid = (left + right) / 2;
    CanvasStateScope s(dc);
    dc.SelectFont(fonts_.Second());
    const std::string number = std::to_string(slots);
    const int half = dc.GetTextExtent(number).cx / 2 + std::max(1, spacing_ / 3);
    const int toHeads = stemUp ? hook : -hook;
    RaisedLine(dc, left, y + toHeads, left, y, color_);
    RaisedLine(dc, left, y, mid - half, y, color_);
    RaisedLine(dc, mid + half, y, right, y, color_);
    RaisedLine(dc, right, y, right, y + toHeads, color_);
    dc.SetTextAlign(TextAlign::Center | TextAlign::Baseline);
    RaisedText(dc, mid, BaselineForAxis(y, fonts_.secondPx), number, color_);
    if (stemUp) AddInkTop(left, right, y - fonts_.secondPx / 2);
}

// tupletSlots > 0 marks a tuplet group and is the number shown.
void CStaffEngine::EndGroup(Canvas& dc, int tupletSlots) {
    if (group_.empty()) return;
    // groups_ is not increased for dropped groups; EndLayout resets it.
    if (groups_ >= kMaxBeamGroups) {
        // More groups than one paint draws: the rest stays undrawn.
        group_.clear();
        return;
    }
    ++groups_;
    const bool treble = OnTrebleStaff();
    // The default is stems down on the upper staff and up on the lower. One chord whose lowest key
    // is below 72 (upper staff) or at least 49 (lower staff) turns all stems of the group.
    // Example: lowest keys 74 and 70 on the upper staff give stems up.
    bool stemUp = !treble;
    for (const Chord& c : group_) {
        const int lowest = c.heads.empty() ? 0 : c.heads.front().storedKey;
        if (treble && lowest < 72) stemUp = true;
        if (!treble && lowest >= 49) stemUp = false;
    }
    const int hw = HeadInkWidth();
    const int px = fonts_.musicPx;
    // Stems stand on the right of the heads when up and on the left when down.
    auto stemX = [&](const Chord& c) { return HeadCentreX(c.x) + (stemUp ? hw / 2 : -hw / 2); };
    CanvasStateScope s(dc);
    const int stemWidth = std::max(1, int(std::lround(MusicGlyph::kStemWidth * px)));

    // Only notes shorter than a quarter are beamed: a group holding a
    // quarter or longer (a tuplet of quarters) shows each chord with its own
    // stem, under a bracket when it is a tuplet.
    bool beamed = group_.size() > 1;
    for (const Chord& c : group_)
        if (c.beams == 0) beamed = false;
    if (!beamed) {
        for (Chord& c : group_) {
            DrawHeads(dc, c, stemUp, false);
            if (c.heads.size() > 1 && c.len32 < 32) {
                // The stem of the chord joins its heads.
                const int x = stemX(c);
                // The stemmed glyph on the outer head already draws the stem; this line only joins
                // it to the other heads.
                RaisedLine(dc, x, c.heads.front().y, x, c.heads.back().y, HeadColor(c.heads.front()), stemWidth);
            }
        }
        // A bracket needs at least two chords; a lone member gets its number below.
        if (tupletSlots > 0 && group_.size() > 1) DrawTupletBracket(dc, stemUp, tupletSlots);
    } else {
        int top = INT32_MAX, bottom = INT32_MIN;
        for (const Chord& c : group_) {
            top = std::min(top, c.heads.back().y);
            bottom = std::max(bottom, c.heads.front().y);
        }
        // The primary beam lies one font pixel beyond the outermost head on the stem side, and
        // every stem runs from the head farthest from the beam to it.
        const int beamY = stemUp ? top - px : bottom + px;
        const int thick = std::max(2, spacing_ / 2);
        const int gap = std::max(thick + 1, px / 5);
        const int dir = stemUp ? 1 : -1;   // further beams lie towards the heads
        for (Chord& c : group_) {
            DrawHeads(dc, c, stemUp, true);
            const int x = stemX(c);
            const int far = stemUp ? c.heads.front().y : c.heads.back().y;
            RaisedLine(dc, x, far, x, beamY, color_, stemWidth);
        }
        auto beam = [&](int x0, int x1, int level) {
            const int y = beamY + dir * level * gap;
            // Each band lies on the heads' side of its line, so stems reach the primary beam's
            // outer edge.
            const int y0 = stemUp ? y : y - thick + 1;
            dc.SetPen(Pen::Null());
            dc.SetBrush(Brush::Solid(color_));
            const Point pts[4] = {{x0, y0}, {x1 + 1, y0}, {x1 + 1, y0 + thick}, {x0, y0 + thick}};
            dc.Polygon(pts);
        };
        // The primary beam spans the whole group.
        beam(stemX(group_.front()), stemX(group_.back()), 0);
        // Secondary beams join neighbours that both need that level. A chord needing it alone gets
        // a stub forward, or backward when it is last. The stub is zoom * 3 / 4 pixels, 6 without
        // a window. Example: beams 1, 2, 2 join chords 1 and 2 at level 1; beams 2, 1 give chord 0
        // a forward stub.
        const int stub = std::max(3, (window_ != nullptr ? window_->GetZoom() : 8) * 3 / 4);
        for (int level = 1; level < 3; ++level) {
            for (std::size_t i = 0; i < group_.size(); ++i) {
                if (group_[i].beams <= level) continue;
                const bool prev = i > 0 && group_[i - 1].beams > level;
                const bool next = i + 1 < group_.size() && group_[i + 1].beams > level;
                if (next) beam(stemX(group_[i]), stemX(group_[i + 1]), level);
                if (!prev && !next) {
                    const int x = stemX(group_[i]);
                    if (i + 1 < group_.size())
                        beam(x, x + stub, level);
                    else
                        beam(x - stub, x, level);
                }
            }
        }
        if (tupletSlots > 0) {
            SelectMusic(dc);
            dc.SelectFont(fonts_.Second());
            dc.SetTextAlign(TextAlign::Center | TextAlign::Baseline);
            const int mx = (stemX(group_.front()) + stemX(group_.back())) / 2;
            // The number is centred between the outer stems, just past the beam.
            const int ty = stemUp ? beamY - fonts_.secondPx / 3 : beamY + fonts_.secondPx * 2 / 3;
            RaisedText(dc, mx, BaselineForAxis(ty, fonts_.secondPx), std::to_string(tupletSlots), color_);
        }
    }
    if (tupletSlots > 0 && group_.size() == 1) {
        // A lone member still shows its group number.
        SelectMusic(dc);
        dc.SelectFont(fonts_.Second());
        dc.SetTextAlign(TextAlign::Center | TextAlign::Baseline);
        const Chord& c = group_.front();
        RaisedText(dc, HeadCentreX(c.x), BaselineForAxis(c.heads.back().y - px, fonts_.secondPx),
                   std::to_string(tupletSlots), color_);
    }
    // What the group drew above its heads: the highest head with its
    // accidental and ledger lines, stems up with their flags or the beam, a
    // group number above the beam.
    const int stemLength = int(std::lround(MusicGlyph::kStemLength * px));
    int groupTop = INT32_MAX;
    for (const Chord& c : group_) {
        int top = c.heads.back().y - spacing_ * 3 / 2;
        if (stemUp) top = std::min(top, c.heads.back().y - stemLength - spacing_ / 2);
        groupTop = std::min(groupTop, top);
        AddInkTop(HeadCentreX(c.x) - hw * 2, HeadCentreX(c.x) + hw, top);
    }
    // A beamed group going up also reserves the whole beam's width, higher still when a tuplet
    // number sits above it.
    if (beamed && stemUp) {
        int beamTop = INT32_MAX;
        for (const Chord& c : group_) beamTop = std::min(beamTop, c.heads.back().y - px);
        beamTop -= tupletSlots > 0 ? fonts_.secondPx : spacing_ / 2;
        AddInkTop(HeadCentreX(group_.front().x) - hw, HeadCentreX(group_.back().x) + hw, std::min(groupTop, beamTop));
    }
    if (tupletSlots > 0 && group_.size() == 1)
        AddInkTop(HeadCentreX(group_.front().x) - hw, HeadCentreX(group_.front().x) + hw,
                  group_.front().heads.back().y - px - fonts_.secondPx);
    group_.clear();
}

// ---- grace notes ---------------------------------------------------------------------

Rect CStaffEngine::DrawGrace(Canvas& dc, const CSymbolData& s, Point at, bool draw) {
    CGraceRecord fallback;
    fallback.count = 1;
    fallback.octave = {4, 4, 4};
    const CGraceRecord& r = s.GetGraceRecord() != nullptr ? *s.GetGraceRecord() : fallback;
    const int count = std::clamp(r.count, 1, 3);
    const int beams = std::clamp(r.beams, 1, 3);
    // Small notes: two thirds of the music font.
    const int px = std::max(6, fonts_.musicPx * 2 / 3);
    const FontSpec font = MusicFont(kMusicFontFace, px, CharSet::Symbol);
    CanvasStateScope scope(dc);
    if (!dc.SelectFont(font)) return {};
    // Small-note metrics come from the reduced font size px, not from musicPx.
    const int head = std::max(3, int(std::lround(MusicGlyph::kHeadWidth * px)));
    const int headOffset = int(std::lround(MusicGlyph::kHeadOffset * px));
    const int stemLength = int(std::lround(MusicGlyph::kStemLength * px));
    const int key = KeyAt(s.startTick);
    static constexpr int kDegrees[7] = {0, 2, 4, 5, 7, 9, 11};
    static constexpr int kSharpOrder[7] = {5, 0, 7, 2, 9, 4, 11};
    static constexpr int kFlatOrder[7] = {11, 4, 9, 2, 7, 0, 5};
    auto signatureAccidental = [&](int pitchClass) {
        const int k = std::clamp(key, -7, 7);
        for (int i = 0; i < std::abs(k); ++i)
            if ((k > 0 ? kSharpOrder[i] : kFlatOrder[i]) == pitchClass) return k > 0 ? 1 : -1;
        return 0;
    };
    struct GraceHead {
        int white = 0;
        int accidental = 0;  // 0 none shown, else the glyph's accidental (natural: 3)
        int y = 0;
        bool treble = true;
    };
    std::vector<GraceHead> heads;
    // The early return above comes before voiceSelector_ is touched. Each head sets it so that
    // NoteY chooses that head's staff, and it is restored at the end.
    const int savedSelector = voiceSelector_;
    for (int i = 0; i < count; ++i) {
        const int step = std::clamp(r.step[std::size_t(i)], 0, 6);
        const int octave = std::clamp(r.octave[std::size_t(i)], 1, 7);
        const int acc = std::clamp(r.accidental[std::size_t(i)], -2, 2);
        // A letter and octave as a key: octave 4, step 0 gives (4 + 1) * 12 + 0 = 60.
        const int relative = (octave + 1) * 12 + kDegrees[step];
        const int sounding = std::clamp(DisplayKey(false, relative, acc, key), 0, 127);
        GraceHead g;
        g.white = sounding;
        int shown = 0;
        if (IsBlackPitchClass(sounding % 12)) {
            g.white = sounding - 1;
            shown = 1;
        }
        // The sign the key signature gives the letter is not drawn again.
        g.accidental = shown == signatureAccidental(g.white % 12) ? 0 : (shown == 0 ? 3 : shown);
        // With two staves a grace note goes to the upper staff from splitKey_ up.
        g.treble = rowMode_ == 0 || (rowMode_ == 2 && sounding >= splitKey_);
        voiceSelector_ = g.treble ? 1 : 0;
        if (rowMode_ == 1) voiceSelector_ = 0;
        g.y = NoteY(g.white);
        heads.push_back(g);
    }
    // Left to right from the point leftwards: each note its accidental and head.
    std::vector<int> accWidth(std::size_t(count), 0);
    int width = 0;
    for (int i = 0; i < count; ++i) {
        if (const int a = heads[std::size_t(i)].accidental)
            accWidth[std::size_t(i)] = dc.GetTextExtent(std::string(1, char(AccidentalGlyph(a == 3 ? 0 : a)))).cx;
        width += accWidth[std::size_t(i)] + head + std::max(1, px / 8);
    }
    // Each note takes its accidental's width, a head and a gap. A lone note adds a head's width
    // for its flag and slash.
    const int stemRoom = count == 1 ? head + 1 : 0;  // the flag and slash of a lone grace note
    width += stemRoom;
    const int left = at.x - width;
    int top = INT32_MAX, bottom = INT32_MIN;
    std::vector<int> stemXs;
    int x = left;
    const qk::Color color = color_;
    dc.SetTextColor(color);
    dc.SetPen(Pen::Solid(color, std::max(1, px / 24)));
    for (int i = 0; i < count; ++i) {
        const GraceHead& g = heads[std::size_t(i)];
        x += accWidth[std::size_t(i)];
        const int centre = x + head / 2;
        if (draw && g.accidental != 0) {
            dc.SetTextAlign(TextAlign::Right | TextAlign::Baseline);
            dc.TextOut(x - std::max(1, px / 16), BaselineForAxis(g.y, px),
                       std::string(1, char(AccidentalGlyph(g.accidental == 3 ? 0 : g.accidental))));
        }
        // A lone grace note carries its stem and flag; several are beamed.
        const uint8_t glyph = count == 1 ? (beams >= 3 ? Glyph::kThirtySecondUp : Glyph::kSixteenthUp)
                                         : Glyph::kBlackHead;
        if (draw) {
            dc.SetTextAlign(TextAlign::Center | TextAlign::Baseline);
            dc.TextOut(centre - headOffset, BaselineForAxis(g.y, px), std::string(1, char(glyph)));
        }
        // Ledger lines of the grace note's staff.
        const int mid = rowMode_ == 2 && !g.treble ? topY_ + staffDistance_ * spacing_ : topY_;
        if (draw) {
            for (int k = 3; k <= 40 && mid + k * spacing_ <= g.y + spacing_ / 4; ++k)
                dc.MoveTo(centre - head * 3 / 4, mid + k * spacing_), dc.LineTo(centre + head * 3 / 4, mid + k * spacing_);
            for (int k = 3; k <= 40 && mid - k * spacing_ >= g.y - spacing_ / 4; ++k)
                dc.MoveTo(centre - head * 3 / 4, mid - k * spacing_), dc.LineTo(centre + head * 3 / 4, mid - k * spacing_);
        }
        stemXs.push_back(centre + head / 2);
        top = std::min(top, g.y - stemLength - spacing_ / 2);
        bottom = std::max(bottom, g.y + spacing_);
        x += head + std::max(1, px / 8);
    }
    // Stems of several grace notes run up to half a spacing below the highest stem end. Further
    // beams stack downwards from there.
    const int beamY = top + spacing_ / 2;
    if (draw) {
        if (count > 1) {
            for (int i = 0; i < count; ++i) {
                dc.MoveTo(stemXs[std::size_t(i)], heads[std::size_t(i)].y);
                dc.LineTo(stemXs[std::size_t(i)], beamY);
            }
            dc.SetPen(Pen::Null());
            dc.SetBrush(Brush::Solid(color));
            const int thick = std::max(1, spacing_ / 3);
            for (int b = 0; b < beams; ++b) {
                const int y = beamY + b * (thick + std::max(1, spacing_ / 4));
                const Point pts[4] = {{stemXs.front(), y}, {stemXs.back() + 1, y}, {stemXs.back() + 1, y + thick},
                                      {stemXs.front(), y + thick}};
                dc.Polygon(pts);
            }
        } else if (r.after == 0) {
            // The slash of a grace note before its note.
            const int sx = stemXs.front();
            const int sy = heads.front().y - stemLength / 2;
            dc.MoveTo(sx - head / 2, sy + head / 2);
            dc.LineTo(sx + head / 2, sy - head / 2);
        }
    }
    voiceSelector_ = savedSelector;
    // The box runs from one pixel left of the first accidental to at.x, and from above the highest
    // stem to one spacing below the lowest head.
    return Rect{left - 1, top, at.x, bottom};
}
