/*
 * Lays out and draws a track in numbered notation. Each note becomes a digit, with octave dots
 * above or below it, an accidental that shows once per key per measure, underlines, length dots
 * and dashes, and ties across its pieces and across the view's edges. BeginMeasure clears the
 * per-measure state (accidental memory, chord stack, underline chain), so it must run before each
 * measure's notes. The underline chain in prevValid_, prevTick_ and prevX_ joins each bottom digit
 * to the one before it until a group or EndLayout breaks it. The file also draws the "1=" key
 * header and the ghost note, and turns mouse points into symbols placed by tick through the
 * measure window.
 */
#include "notation-engine/numberedengine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "model/events.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "model/symbols.h"
#include "notation-engine/measurewindow.h"
#include "platform/canvas/musicfonts.h"

using namespace qk;
using namespace qk::notation;

namespace {

// A thirty-second of the em, the digits' ink above their cell.
int px32(int px) { return (px + 16) / 32; }

}  // namespace

CNumberedEngine::CNumberedEngine() {
    rowMode_ = 0;
    raised_ = true;
}

CNumberedEngine::~CNumberedEngine() = default;

int CNumberedEngine::FurnitureAxis() const {
    // The axis of the digits drawn on the line top y.
    return DigitTop(topY_) + int(std::lround((MusicGlyph::kAscent - MusicGlyph::kAxis) * fonts_.musicPx));
}

// Ending brackets start one and a half music ems above the furniture axis: 48 pixels above it with
// a 32-pixel em.
int CNumberedEngine::EndingTop() const { return FurnitureAxis() - fonts_.musicPx * 3 / 2; }

// The first note of each key in a measure shows its accidental again, because the memory is 0
// here. Chord stacking and the underline chain also restart, so underlines never join across a bar
// line.
void CNumberedEngine::BeginMeasure(int) {
    accidentalMemory_.fill(0);
    stackHeight_ = 0;
    stackTick_ = -1;
    prevValid_ = false;
}

// Breaks the underline chain, so the next layout pass does not join to the last digit drawn here.
void CNumberedEngine::EndLayout(Canvas&) { prevValid_ = false; }

// ---- notes -----------------------------------------------------------------------

void CNumberedEngine::DrawTie(Canvas& dc, int x0, int x1, int lineY, int halves) {
    // An arc over the digits; halves: 3 whole, 1 only its right half (cut by
    // the left edge), 2 only its left half (cut by the right edge).
    const int top = DigitTop(lineY) - Scaled(6);
    // h is at least 4, so the arc stays visible at a low dpi.
    const int h = std::max(4, Scaled(8));
    CanvasStateScope s(dc);
    dc.SetPen(Pen::Solid(color_, 1));
    if (halves == 3) {
        const Rect r{x0, top - h / 2, std::max(x1, x0 + 4), top + h / 2};
        dc.Arc(r, {r.right, top}, {r.left, top});
    } else if (halves == 1) {
        // A cut tie is a quarter of an ellipse twice its width, with w at least 8. With x0 = 100
        // and x1 = 130, w = 30 and the ellipse spans 70..130; the arc runs from its top at 100 to
        // its right end at 130.
        const int w = std::max(8, x1 - x0);
        const Rect r{x1 - 2 * w, top - h / 2, x1, top + h / 2};
        dc.Arc(r, {r.right, top}, {x1 - w, r.top});
    } else {
        const int w = std::max(8, x1 - x0);
        const Rect r{x0, top - h / 2, x0 + 2 * w, top + h / 2};
        dc.Arc(r, {x0 + w, r.top}, {r.left, top});
    }
}

// shared counts the underlines that carry over from the previous bottom digit: the smaller of this
// note's count and the count that the tick gap to that digit would carry. Lines join only when the
// chain is valid, the tick lies later, and the note does not start a beat group (a tuplet member
// always may).
void CNumberedEngine::DrawUnderlines(Canvas& dc, int32_t tick, int x, int count, bool tuplet) {
    const int tpq = TicksPerQuarter();
    int shared = 0;
    const bool joins = !IsBeatGroupStart(tick) || tuplet;
    if (prevValid_ && joins && tick > prevTick_)
        shared = std::min(count, UnderlineCount(int64_t{tick} - prevTick_, tpq));
    const int y0 = topY_ - MulDiv(dpiY_, 2, 96) - fonts_.musicPx + digitHeight_ / 2;
    // Underlines are 3 pixels apart at 96 dpi, and never closer than 2.
    const int step = std::max(2, MulDiv(dpiY_, 3, 96));
    const int half = digitWidth_ / 2;
    for (int i = 0; i < count; ++i) {
        const int y = y0 + i * step;
        // A shared line starts half a digit left of the previous digit, so it runs unbroken into
        // this one; the other lines cover only this digit's width.
        const int from = i < shared ? prevX_ - half : x - half;
        RaisedLine(dc, from, y, x + half, y, color_, std::max(1, dpiY_ / 96));
    }
}

void CNumberedEngine::DrawDigit(Canvas& dc, const CDisplayNote& note, int32_t tick, int x, int lineY, int len32,
                                int32_t ticks, bool tuplet, bool firstOfStack) {
    const bool rest = note.IsRest();
    // A selected note draws red; a rest never does.
    const Color color = (!rest && (note.flags & CNoteData::kLayoutSelected)) ? Rgb(255, 0, 0) : color_;
    const int digitTop = DigitTop(lineY);
    const int px = fonts_.musicPx;
    const int u = UnderlineCount(ticks, TicksPerQuarter());
    dc.SetTextAlign(TextAlign::Center | TextAlign::Top);
    const int dx = x + digitOffset_;
    int inkLeft = dx - digitWidth_ / 2, inkRight = dx + (digitWidth_ + 1) / 2;

    int key = note.key, acc = note.accidental;
    // A note with a source is mapped through NumberedKey, using the key in force at its own tick
    // and the song's absolute-key setting. A note without a source keeps its stored key and
    // accidental.
    if (!rest && song_ != nullptr && note.source != nullptr)
        NumberedKey(song_->IsAbsoluteKey(), note.key, note.accidental, KeyAt(note.source->GetTick()), key, acc);
    const bool showAsX = !rest && note.source != nullptr && (note.source->flags & CNoteData::kShowAsX);
    if (showAsX) {
        RaisedText(dc, dx, digitTop, std::string(1, char(Glyph::kXHead)), color);
    } else {
        const int digit = rest ? 0 : NumberedDigit(key);
        RaisedText(dc, dx, digitTop, std::string(1, char('0' + digit)), color);
        if (!rest) {
            // The key is clamped to 0..127 to index the memory. An accidental shows only when it
            // differs from the last one drawn for that key in this measure, so a first plain note
            // (accidental 0) draws none.
            const std::size_t k = std::size_t(std::clamp(key, 0, 127));
            if (accidentalMemory_[k] != acc) {
                accidentalMemory_[k] = int8_t(acc);
                if (const uint8_t g = AccidentalGlyph(acc)) {
                    dc.SetTextAlign(TextAlign::Right | TextAlign::Top);
                    const std::string text(1, char(g));
                    // The accidental is right-aligned to the digit's ink left edge and raised 3
                    // pixels at 96 dpi. The ink range grows to the accidental's left edge.
                    const int right = AccidentalRightX(dx - DigitInkLeftOfCentre(digit, px), px);
                    RaisedText(dc, right, digitTop - MulDiv(dpiY_, 3, 96), text, color);
                    inkLeft = std::min(inkLeft, right - dc.GetTextExtent(text).cx);
                    dc.SetTextAlign(TextAlign::Center | TextAlign::Top);
                }
            }
            const int octave = NumberedOctave(key);
            const std::string dot(1, char(Glyph::kDot));
            // Upper octave dots step 5 pixels at 96 dpi, at most 8 of them.
            for (int k2 = 1; k2 <= octave && k2 <= 8; ++k2)
                RaisedText(dc, dx, digitTop - dpiY_ / 96 - k2 * MulDiv(dpiY_, 5, 96), dot, color);
            // Lower dots are pushed down 3 pixels per underline only on the bottom digit of a
            // stack, because only that digit draws underlines.
            const int under = firstOfStack ? u : 0;
            for (int k2 = 1; k2 <= -octave && k2 <= 8; ++k2)
                RaisedText(dc, dx,
                           digitTop + under * MulDiv(dpiY_, 3, 96) + (px - MulDiv(dpiY_, 17, 96)) +
                               k2 * MulDiv(dpiY_, 5, 96),
                           dot, color);
        }
    }
    // Length marks.
    const int dots = LengthDots(len32);
    for (int k = 1; k <= dots; ++k) {
        // With digitWidth_ 16 at 96 dpi, the first dot stands at dx + 18 - 9 + 12 = dx + 21, and
        // each further dot 12 pixels on. The ink right edge grows to cover the last dot.
        const int dotX = dx + digitWidth_ * 9 / 8 - MulDiv(dpiY_, 9, 96) + k * digitWidth_ * 3 / 4;
        RaisedText(dc, dotX, digitTop + MulDiv(dpiY_, 7, 96), std::string(1, char(Glyph::kDot)), color);
        inkRight = std::max(inkRight, dotX + digitWidth_ / 4 + 1);
    }
    // A negative tick records no horizontal ink.
    if (tick >= 0) AddInk(tick, inkLeft, inkRight);
    {
        // The digit's cell, raised accidental and octave dots above it.
        const int octave = rest || showAsX ? 0 : NumberedOctave(key);
        // The ink top is the accidental's raised line, plus 5 pixels per upper octave dot at 96
        // dpi.
        const int top = digitTop - MulDiv(dpiY_, 3, 96) - std::max(0, octave) * MulDiv(dpiY_, 5, 96);
        AddInkTop(inkLeft, inkRight, top);
    }
    const int dashes = LengthDashes(len32);
    // Dashes stand one quarter width apart from the digit, or two thirds of that inside a tuplet.
    // A rest repeats the digit 0 in place of a dash.
    int qw = window_ != nullptr ? window_->GetQuarterWidthAt(tick) : 0;
    if (tuplet) qw = qw * 2 / 3;
    for (int k = 1; k <= dashes; ++k)
        RaisedText(dc, dx + k * qw, digitTop, rest ? std::string("0") : std::string(1, char(Glyph::kDash)), color);
}

void CNumberedEngine::LayoutNote(Canvas& dc, std::size_t position, int32_t, int) {
    // An index past the layout, or a failed music font, draws nothing.
    if (position >= layout_.size()) return;
    CanvasStateScope scope(dc);
    if (!SelectMusic(dc)) return;
    const CDisplayNote& item = layout_[position];

    if (item.IsHead()) {
        // The members in their slots, each of the slot's length, under a
        // bracket with "3".
        int firstX = -1, lastX = -1, highest = 0;
        // Members at the same tick stack one music em upwards. stack is the position in that stack
        // and restarts at each new tick.
        int32_t slotTick = -1;
        int stack = 0;
        for (const CDisplayNote& m : item.members) {
            const int x = XOfTick(m.tick);
            if (x < 0) continue;
            if (m.tick == slotTick) {
                ++stack;
            } else {
                stack = 0;
                slotTick = m.tick;
            }
            const int lineY = topY_ - stack * fonts_.musicPx;
            if (!m.IsRest()) AddHitArea(x, lineY, m.source, 0, 0);
            // Marks of the notated length: three in the time of two, five and
            // seven in the time of four.
            const int slots = item.groupSlots;
            // With 3 slots, a member of length 160 shows as 240 (three in the time of two). With 5
            // or 7 slots it shows as length × slots / 4, so 96 with 5 slots shows as 120.
            const int64_t notated = slots == 3 ? int64_t{m.length} * 3 / 2 : int64_t{m.length} * slots / 4;
            // len32 counts 32nd notes, 8 per quarter: 240 ticks at 480 per quarter give 4.
            const int len32 = int(notated * 8 / TicksPerQuarter());
            DrawDigit(dc, m, m.tick, x, lineY, len32, int32_t(notated), true, stack == 0);
            if (stack == 0) {
                // The member at the head's own tick joins the chain only off a beat-group start;
                // later members always join the previous bottom digit.
                DrawUnderlines(dc, m.tick, x, UnderlineCount(notated, TicksPerQuarter()), m.tick != item.tick);
                prevValid_ = true;
                prevTick_ = m.tick;
                prevX_ = x;
            }
            // highest keeps the top octave among the drawn members, so that the bracket clears
            // their dots.
            if (!m.IsRest()) highest = std::max(highest, NumberedOctave(m.key));
            if (firstX < 0) firstX = x;
            lastX = x;
        }
        if (firstX >= 0) {
            // Clear of the digits' ink and of the octave dots above them: the
            // hooks and the number end a gap above the highest.
            const int digitInkTop = DigitTop(topY_) - std::max(1, px32(fonts_.musicPx));
            const int dotsTop = DigitTop(topY_) - dpiY_ / 96 - highest * MulDiv(dpiY_, 5, 96);
            const int inkTop = std::min(digitInkTop, highest > 0 ? dotsTop : digitInkTop);
            const int hook = std::max(3, MulDiv(dpiY_, 4, 96));
            const int numberHalf = fonts_.secondPx / 4 + 1;
            // At 96 dpi hook is 4 and the gap is 2. With secondPx 20, numberHalf is 6, so the
            // bracket line stands at inkTop - 8.
            const int y = inkTop - std::max(2, MulDiv(dpiY_, 2, 96)) - std::max(hook, numberHalf);
            const int left = firstX - digitWidth_ / 2, right = lastX + digitWidth_ / 2;
            const int mid = (left + right) / 2;
            dc.SelectFont(fonts_.Second());
            const Size t = dc.GetTextExtent("3");
            // The line leaves half the width of "3" plus 2 pixels free on each side of the middle
            // for the number.
            const int gap = t.cx / 2 + 2;
            RaisedLine(dc, left, y + hook, left, y, color_);
            RaisedLine(dc, left, y, mid - gap, y, color_);
            RaisedLine(dc, mid + gap, y, right, y, color_);
            RaisedLine(dc, right, y, right, y + hook, color_);
            dc.SetTextAlign(TextAlign::Center | TextAlign::Baseline);
            RaisedText(dc, mid, BaselineForAxis(y, fonts_.secondPx), "3", color_);
            // The bracket's top, half a second-font size above it, becomes the group's ink top.
            AddInkTop(left, right, y - fonts_.secondPx / 2);
        }
        // A group does not join the underlines of the note after it.
        prevValid_ = false;
        return;
    }

    // Chords stack upwards.
    if (item.tick == stackTick_) {
        // stackHeight_ keeps the tallest stack of the measure; the line rises one music em per
        // stacked note.
        ++stackIndex_;
    } else {
        stackTick_ = item.tick;
        stackIndex_ = 0;
    }
    stackHeight_ = std::max(stackHeight_, stackIndex_ + 1);
    const int lineY = topY_ - stackIndex_ * fonts_.musicPx;
    const bool rest = item.IsRest();
    // Each piece is drawn as a digit of its own; a piece marked tied gets a tie from the piece
    // before it.
    const std::vector<CNotePiece> pieces = Pieces(item.tick, item.length, rest);
    int prevPieceX = -1;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const CNotePiece& p = pieces[i];
        if (p.tick >= visibleEnd_) {
            // The rest of the note lies right of the view: half a tie.
            if (!rest && prevPieceX >= 0) DrawTie(dc, prevPieceX, prevPieceX + digitWidth_ * 2, lineY, 2);
            // Later pieces lie right of the view as well, so none is drawn.
            break;
        }
        const int x = XOfTick(p.tick);
        // A piece without an x is skipped and does not become the left end of the next tie.
        if (x < 0) continue;
        if (!rest) AddHitArea(x, lineY, item.source, 0, 0);
        DrawDigit(dc, item, p.tick, x, lineY, p.len32, p.ticks, false, stackIndex_ == 0);
        // Only the bottom note of a chord draws underlines and moves the chain, so the notes
        // stacked above share its underlines.
        if (stackIndex_ == 0) {
            // A long note on an eighth of its beat does not join the underlines.
            DrawUnderlines(dc, p.tick, x, UnderlineCount(p.ticks, TicksPerQuarter()), false);
            prevValid_ = true;
            prevTick_ = p.tick;
            prevX_ = x;
        }
        if (!rest && p.tied && prevPieceX >= 0) DrawTie(dc, prevPieceX, x, lineY, 3);
        // A note that began left of the view gets the right half of a tie, starting one digit
        // width before the first laid tick's x.
        if (!rest && i == 0 && item.fromLeft) {
            const int left = window_ != nullptr ? window_->GetLaidFirstTickX(0) - digitWidth_ : 0;
            DrawTie(dc, left, x, lineY, 1);
        }
        prevPieceX = x;
    }
}

// ---- key header, ghost, pitch --------------------------------------------------------

int CNumberedEngine::DrawKeySignature(Canvas& dc, int x, int, int key, int) {
    char sign = 0, letter = 0;
    // Without a tonic the header takes no width.
    if (!KeyHeaderTonic(key, sign, letter)) return 0;
    CanvasStateScope scope(dc);
    // The baseline lies the glyph ascent, in music ems, below the digit top.
    const int baseline = DigitTop(topY_) + int(std::lround(MusicGlyph::kAscent * fonts_.musicPx));
    if (!dc.SelectFont(fonts_.Third())) return 0;
    dc.SetTextAlign(TextAlign::Left | TextAlign::Baseline);
    // The letters of the small text font get no raised shadow: its pixel
    // would fill the gap between the two strokes of "=".
    const bool small = fonts_.thirdPx < 16;
    auto text = [&](int tx, int ty, const std::string& t) {
        if (small) {
            dc.SetTextColor(color_);
            dc.TextOut(tx, ty, t);
        } else {
            RaisedText(dc, tx, ty, t, color_);
        }
    };
    int cx = x;
    if (small) {
        // The glyph "=" blurs into one grey bar at this size: the text is
        // drawn up to it, the sign as two strokes on whole pixels where the
        // glyph has its ink.
        const int one = dc.GetTextExtent("1").cx;
        {
            // The clip ends at the right of "1", so only "1" of "1=" is drawn as text.
            ClipScope clip(dc, Rect{cx - 2, baseline - 2 * fonts_.thirdPx, cx + one, baseline + fonts_.thirdPx});
            text(cx, baseline, "1=");
        }
        const int px = fonts_.thirdPx;
        // Without ink data for "=", fixed fractions of the size are used. With thirdPx 12 the
        // strokes start 1 pixel past "1", span 7 pixels, and lie 5 and 2 pixels above the
        // baseline.
        int left = cx + one + px / 10, width = px * 6 / 10, top = baseline - px * 45 / 100, bottom = baseline - px / 5;
        if (const std::optional<GlyphInk> g = LookupGlyph(kMusicFontFace, U'='); g && g->inkWidth > 0) {
            // Ink metrics are scaled from thousandths of the em to pixels.
            left = cx + one + int(std::lround(g->inkLeft * px / 1000.0));
            width = std::max(2, int(std::lround(g->inkWidth * px / 1000.0)));
            top = baseline - int(std::lround(g->inkTop * px / 1000.0));
            bottom = baseline - int(std::lround((g->inkTop - g->inkHeight) * px / 1000.0)) - 1;
        }
        // The two strokes stay at least 3 pixels apart, so they never merge.
        bottom = std::max(bottom, top + 3);
        dc.SetPen(Pen::Null());
        dc.SetBrush(Brush::Solid(color_));
        for (int y : {top, bottom}) {
            const Point bar[4] = {{left, y}, {left + width, y}, {left + width, y + 1}, {left, y + 1}};
            dc.Polygon(bar);
        }
    } else {
        text(cx, baseline, "1=");
    }
    // The advance uses the full extent of "1=" even when only "1" was drawn as text, so the letter
    // keeps its place.
    cx += dc.GetTextExtent("1=").cx;
    if (sign != 0) {
        // The sign keeps a little space from "=" and from the letter.
        const int gap = std::max(1, fonts_.thirdPx / 7);
        if (!dc.SelectFont(fonts_.Second())) return 0;
        const std::string s(1, sign);
        cx += gap;
        // The sign is drawn in the second font, a quarter of the text size above the baseline.
        text(cx, baseline - fonts_.thirdPx / 4, s);
        cx += dc.GetTextExtent(s).cx + gap;
        dc.SelectFont(fonts_.Third());
    }
    const std::string l(1, letter);
    text(cx, baseline, l);
    cx += dc.GetTextExtent(l).cx;
    // What follows the sign (the time signature) keeps half a digit away.
    return cx - x + std::max(2, digitWidth_ / 2);
}

void CNumberedEngine::SetPitchFromY(int y) {
    int key = 0;
    if (dragNote_ != nullptr) {
        // A drag moves the dragged note's key by whole steps of vertical movement, truncated
        // toward zero: y 170 from dragY_ 200 with pitchStep_ 10 adds 3.
        key = dragNote_->key + (dragY_ - y) / pitchStep_;
    } else {
        key = baseKey_ + (topY_ - y) / pitchStep_;
    }
    if (key >= 0) {
        const int pc = key % 12;
        // A pitch class of 1, 3, 6, 8 or 10 drops by one, so key 61 becomes 60.
        if (pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10) --key;
    }
    // A result outside 1..127 leaves pitch_ as it was.
    if (key >= 1 && key <= 127) pitch_ = key;
}

int CNumberedEngine::KeyFromY(int y) {
    SetPitchFromY(y);
    // The separately chosen accidental is added on top of the pitch, which may be the earlier one
    // when y gave no valid key.
    return pitch_ + accidental_;
}

void CNumberedEngine::DrawGhostNote(Canvas& dc, int x, int y) {
    // Nothing is drawn until a valid pitch has been set.
    if (pitch_ < 1 || pitch_ > 127) return;
    CanvasStateScope scope(dc);
    if (!SelectMusic(dc)) return;
    // Drawn as a note of its own: its accidental shows unless it is none.
    const int digitTop = DigitTop(y);
    dc.SetTextAlign(TextAlign::Center | TextAlign::Top);
    RaisedText(dc, x, digitTop, std::string(1, char('0' + NumberedDigit(pitch_))), color_);
    if (const uint8_t g = accidental_ != 0 ? AccidentalGlyph(accidental_) : 0) {
        dc.SetTextAlign(TextAlign::Right | TextAlign::Top);
        RaisedText(dc, x - digitWidth_ / 2, digitTop - MulDiv(dpiY_, 3, 96), std::string(1, char(g)), color_);
        dc.SetTextAlign(TextAlign::Center | TextAlign::Top);
    }
    const int octave = NumberedOctave(pitch_);
    const std::string dot(1, char(Glyph::kDot));
    for (int k = 1; k <= octave && k <= 8; ++k)
        RaisedText(dc, x, digitTop - dpiY_ / 96 - k * MulDiv(dpiY_, 5, 96), dot, color_);
    // Lower dots use the same spacing as DrawDigit without the underline offset, because the ghost
    // note has no underlines.
    for (int k = 1; k <= -octave && k <= 8; ++k)
        RaisedText(dc, x, digitTop + (fonts_.musicPx - MulDiv(dpiY_, 17, 96)) + k * MulDiv(dpiY_, 5, 96), dot,
                   color_);
}

// ---- symbols ---------------------------------------------------------------------------

void CNumberedEngine::DrawSymbols(Canvas& dc) { DrawTrackSymbols(dc); }

void CNumberedEngine::DrawSymbol(Canvas& dc, CSymbolData& s, const Point* drag) { DrawTrackSymbol(dc, s, drag); }

Rect CNumberedEngine::GetSymbolRect(Canvas& dc, const CSymbolData&, int32_t fromTick, int32_t toTick, int y,
                                    bool draw) {
    return SpanLineRect(dc, fromTick, toTick, y, draw);
}

void CNumberedEngine::DrawPaletteCursor(Canvas& dc, int x, int y) {
    const std::string text = PaletteGlyphText(paletteIndex_);
    // An index without glyph text draws nothing. Selector 1 picks the symbols font and any other
    // value the music font; the glyph is centred on x and vertically on y.
    if (text.empty()) return;
    CanvasStateScope scope(dc);
    if (!dc.SelectFont(PaletteFontSelector(paletteIndex_) == 1 ? fonts_.Symbols() : fonts_.Music())) return;
    dc.SetBkMode(BkMode::Transparent);
    const Size sz = dc.GetTextExtent(text);
    dc.SetTextAlign(TextAlign::Center | TextAlign::Top);
    dc.TextOut(x, y - sz.cy / 2, text);
}

CSymbolData* CNumberedEngine::AddSymbol(std::unique_ptr<CSymbolData> symbol, bool commit) {
    // Without a song or a symbol list for track_, the unique_ptr frees the symbol on return and
    // the result is null.
    if (song_ == nullptr) return nullptr;
    CSymbolList* symbols = song_->GetSymbolList(track_);
    if (symbols == nullptr) return nullptr;
    return symbols->InsertSymbol(std::move(symbol), commit);
}

CSymbolData* CNumberedEngine::AddPaletteSymbol(int index, Point press, const Point* release, bool snap) {
    if (window_ == nullptr || song_ == nullptr || index < 0 || index >= kPaletteSize) return nullptr;
    const int32_t start = window_->XToTick(press.x, snap);
    // A press outside the laid measures adds nothing.
    if (start < 0) return nullptr;
    auto s = std::make_unique<CSymbolData>();
    s->startTick = s->endTick = start;
    const int glyphH = GlyphHeight();
    // value1 holds the vertical offset from the line top in glyph heights, packed by OffsetBits.
    s->value1 = OffsetBits(float(press.y - topY_) / float(glyphH));
    // Indices 0 to 3 and the text span are spans, ordered so that start <= end. Without a release
    // they start and end at one tick, and value2 keeps its default.
    if (index <= 3 || index == kSymbolTextSpan) {
        int32_t end = start;
        if (release != nullptr) {
            end = window_->XToTick(release->x, snap);
            // A release outside the measures ends the span at the view's edge.
            if (end < 0) end = release->x < press.x ? visibleStart_ : LastLaidTick();
            s->value2 = OffsetBits(float(std::abs(release->y - press.y)) / float(glyphH));
        }
        s->type = index;
        s->startTick = std::min(start, end);
        s->endTick = std::max(start, end);
        return AddSymbol(std::move(s), true);
    }
    const int tickX = XOfTick(start);
    // Other symbols keep their horizontal offset from their tick's x in inches (pixels over
    // dpiX_), or 0 when the tick has no x.
    s->value3 = OffsetBits(tickX >= 0 ? float(press.x - tickX) / float(dpiX_) : 0.0f);
    if (index == kSymbolText) {
        // A text symbol needs text. Text and tempo symbols drop the horizontal offset.
        if (symbolText_.empty()) return nullptr;
        s->type = kSymbolText;
        s->text = symbolText_;
        s->value3 = 0;
        return AddSymbol(std::move(s), true);
    }
    if (index == kSymbolTempo) {
        s->type = kSymbolTempo;
        s->value3 = 0;
        return AddSymbol(std::move(s), true);
    }
    if (index == kSymbolGrace) return nullptr;  // added through the grace-notes dialog
    // A glyph symbol's type follows the font that its palette entry uses.
    s->type = PaletteFontSelector(index) == 1 ? kSymbolSymbolGlyph : kSymbolMusicGlyph;
    s->text = PaletteGlyphText(index);
    return AddSymbol(std::move(s), true);
}

CSymbolData* CNumberedEngine::AddGraceNotesAt(const CGraceRecord& notes, Point at, bool snap) {
    if (window_ == nullptr) return nullptr;
    // Anchored like a palette glyph: no symbol outside the measures, the horizontal offset in
    // inches from the tick's x, the vertical offset in glyph heights from the line top.
    const int32_t tick = window_->XToTick(at.x, snap);
    if (tick < 0) return nullptr;
    auto s = std::make_unique<CSymbolData>();
    s->type = kSymbolGrace;
    s->startTick = s->endTick = tick;
    s->SetGraceRecord(&notes);
    const int tickX = XOfTick(tick);
    s->value3 = OffsetBits(tickX >= 0 ? float(at.x - tickX) / float(dpiX_) : 0.0f);
    s->value1 = OffsetBits(float(at.y - topY_) / float(GlyphHeight()));
    return AddSymbol(std::move(s), true);
}

CSymbolData* CNumberedEngine::DropSymbol(CSymbolData* symbol, Point press, Point release, bool snap, bool move) {
    if (symbol == nullptr || symbol->IsDeleted() || window_ == nullptr || song_ == nullptr) return nullptr;
    CSymbolList* symbols = song_->GetSymbolList(track_);
    // A deleted symbol, or one not in this track's list, is refused.
    if (symbols == nullptr || symbols->Find(symbol) == symbols->End()) return nullptr;
    // The symbol's anchor moves with the mouse.
    const Point anchor = SymbolPoint(*symbol);
    // The anchor moves by the mouse delta: an anchor at x 300, dragged from 100 to 140, lands at
    // 340, and the tick there becomes the new start.
    const int newX = anchor.x + (release.x - press.x);
    const int32_t tick = window_->XToTick(newX, snap);
    if (tick < 0) return nullptr;
    auto copy = std::make_unique<CSymbolData>(*symbol);
    copy->deleted = 0;
    const int64_t delta = int64_t{tick} - symbol->startTick;
    copy->startTick = tick;
    // The end moves by the same delta, clamped between the new start and INT32_MAX: start 1000 and
    // end 1480 moved to 1200 give end 1680.
    copy->endTick = int32_t(std::clamp<int64_t>(int64_t{symbol->endTick} + delta, tick, INT32_MAX));
    const int glyphH = GlyphHeight();
    // The vertical offset grows by the vertical drag in glyph heights.
    copy->value1 = OffsetBits(Offset(symbol->value1) + float(release.y - press.y) / float(glyphH));
    // Only point glyphs recompute their horizontal offset; spans, text and tempo keep the copied
    // one.
    if (!IsSpanSymbol(symbol->type) && symbol->type != kSymbolText && symbol->type != kSymbolTempo) {
        const int tickX = XOfTick(tick);
        copy->value3 = OffsetBits(tickX >= 0 ? float(newX - tickX) / float(dpiX_) : 0.0f);
    }
    // The copy goes in first; the original goes with it as one undo step.
    CSymbolData* added = symbols->InsertSymbol(std::move(copy), !move);
    if (added == nullptr) return nullptr;
    if (move) symbols->DeleteSymbol(symbol, true);
    return added;
}
