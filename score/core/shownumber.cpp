/*
 * Draws one staff line of numbered notation for the current track. DrawLine runs DrawVoice for
 * voice 0 and then voice 1; DrawVoice walks the track's beat pieces of the line's measures,
 * opening each measure with DrawMeasureStart (bar line, key and time header) and drawing each
 * piece with DrawPiece, which calls DrawNoteGlyph for the digit, accidental and octave dots and
 * adds ties, length dots, dashes, underlines and tuplet brackets. The closing bar line and the
 * track's symbols come last. vs_ carries one voice's running state between pieces, inkLeft_ passes
 * note positions from DrawPiece to DrawSymbols, and every drawn mark widens the line's glyph box
 * through Grow.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/midifile.h"
#include "notation-engine/draw/notationdraw.h"
#include "platform/canvas/musicfonts.h"
#include "score/core/scorelyric.h"
#include "score/core/shownote.h"
#include "score/core/symbolplace.h"

namespace nd = qk::notation;
using qk::Canvas;
using qk::TextAlign::Baseline;
using qk::TextAlign::Center;
using qk::TextAlign::Left;
using qk::TextAlign::Right;
using qk::TextAlign::Top;

// A rest yields digit 0 and octave 0; any other key takes both values from the notation engine's
// numbered-notation mapping.
void CShowNumber::DegreeOf(int key, bool rest, int& digit, int& octave) {
    if (rest) {
        digit = octave = 0;
        return;
    }
    digit = nd::NumberedDigit(key);
    octave = nd::NumberedOctave(key);
}

// Without a canvas, layout and line geometry nothing is drawn, and the glyph box is left as it
// was.
void CShowNumber::DrawLine() {
    if (!dc_ || !layout_ || !line_) return;
    // The glyph box starts empty at the line's y, and each mark drawn below widens it through
    // Grow.
    glyphTop = lineY;
    glyphBottom = lineY;
    // Grace notes are placed from this map, so entries left over from the previous line must go.
    inkLeft_.clear();
    for (int v = 0; v < 2; ++v) {
        SelectVoice(v);
        DrawVoice(v);
    }
    // The closing bar line and the symbols are drawn with voice 0's fonts.
    SelectVoice(0);
    // The bar line that closes the line.
    if (const CMeasureInfo* end = layout_->GetMeasure(endMeasure)) {
        dc_->SetTextColor(color_);
        // The closing bar line is right-aligned LineEndRoom past the end measure's x, with its top
        // at the top of the digit row.
        DrawBarLine(*dc_, *end, line_->GetMeasureX(endMeasure, 0, 0) + LineEndRoom(), lineY - digitHeight / 2, true);
    }
    // Symbols come after both voices because grace notes read the ink positions that the voices
    // record.
    DrawSymbols(*dc_);
}

void CShowNumber::DrawVoice(int v) {
    const std::vector<BeatPiece>* pieces = layout_->GetBeatPieces(currentTrack, v);
    if (!pieces || pieces->empty()) return;
    // A fresh state per voice keeps voice 0's previous x and underlines from joining voice 1's
    // notes.
    vs_ = VoiceState{};
    vs_.y = lineY;
    const int width = GetPageRect(currentPage).Width();
    // Binary search for the first piece of the line.
    auto it = std::lower_bound(pieces->begin(), pieces->end(), firstMeasure,
                               [](const BeatPiece& p, int m) { return p.measure < m; });
    for (size_t i = static_cast<size_t>(it - pieces->begin()); i < pieces->size(); ++i) {
        const BeatPiece& p = (*pieces)[i];
        if (p.measure >= endMeasure) break;
        CMeasureInfo* rec = layout_->GetMeasure(p.measure);
        if (!rec) break;
        if (p.measure != vs_.measure) {
            vs_.measure = p.measure;
            vs_.measureX = line_->GetMeasureX(p.measure, 0, 0);
            // Drawing of this voice stops at the first measure that starts more than one digit
            // width past the page width.
            if (vs_.measureX > width + digitWidth) break;
            vs_.measureTick = rec->firstTick;
            // Only voice 0 writes the measure record's x, y and pixels per tick and draws the
            // measure's bar line and header.
            if (v == 0) {
                rec->x = line_->GetMeasureX(p.measure, 1, 0);
                rec->y = lineY;
                rec->scale = static_cast<float>(line_->GetPixelsPerTick());
                vs_.y = lineY;
                DrawMeasureStart(*rec, vs_.measureX);
            } else {
                // Voice 1 sits above voice 0 by the measure's row count times voice 0's note font
                // height, e.g. 2 rows at 20 px put it 40 px higher.
                vs_.y = lineY - static_cast<int>(rec->GetRows(currentTrack, 0) * fontPx[0][0]);
                // The second voice shows only in measures where it has notes.
                vs_.drawMeasure = false;
                for (size_t k = i; k < pieces->size() && (*pieces)[k].measure == p.measure; ++k)
                    if (!(*pieces)[k].rest) vs_.drawMeasure = true;
            }
            // Called at each change of measure, before that measure's first piece is drawn.
            ResetMeasureState();
        }
        if (v == 1 && !vs_.drawMeasure) continue;
        DrawPiece(p, *pieces, i);
    }
}

void CShowNumber::DrawMeasureStart(const CMeasureInfo& m, int x) {
    Canvas& dc = *dc_;
    const int top = lineY - digitHeight / 2;
    dc.SetTextColor(color_);
    DrawBarLine(dc, m, x, top, false);
    // The first measure of a line without the key header keeps its key and
    // time signature left of the line's origin, outside the score rectangle
    // (a page object shows them): none of them is drawn, not even the part
    // of a glyph that would reach into the line.
    if (m.index == firstMeasure && line_->GetKeyHeader() == 0) return;
    int marks = 0, keyW = 0, timeW = 0;
    line_->LeadParts(m.index, marks, keyW, timeW);
    qk::CanvasStateScope state(dc);
    const int baseline = top + axisOffset + static_cast<int>(std::lround(qk::MusicGlyph::kAxis * NotePx()));
    int headerEnd = x + marks;
    if (keyW > 0) {
        char sign = 0, letter = 0;
        if (nd::KeyHeaderTonic(m.key, sign, letter)) {
            int kx = x + marks + std::max(1, logPixelsY / 48);
            dc.SetTextAlign(Left | Baseline);
            dc.SelectFont(Font(2));
            dc.TextOut(kx, baseline, "1=");
            kx += dc.GetTextExtent("1=").cx;
            if (sign) {
                // The sign keeps a little space from "=" and from the letter.
                const int gap = std::max(1, logPixelsY / 48);
                dc.SelectFont(Font(1));
                std::string s(1, sign);
                dc.TextOut(kx + gap, baseline, s);
                kx += dc.GetTextExtent(s).cx + 2 * gap;
            }
            dc.SelectFont(Font(2));
            dc.TextOut(kx, baseline, std::string(1, letter));
            headerEnd = kx + dc.GetTextExtent(std::string(1, letter)).cx;
        }
    }
    if (timeW > 0) {
        int beats = m.alternative ? m.displayedBeats : m.beats;
        char text[16];
        std::snprintf(text, sizeof text, "%d\x90%d", beats, int(m.beatUnit));
        dc.SelectFont(Font(0));
        dc.SetTextAlign(Left | Top);
        // After the key header, a space apart from it.
        const int tx = std::max(x + marks + keyW + std::max(1, logPixelsY / 96),
                                headerEnd + (keyW > 0 ? std::max(2, logPixelsY / 24) : 0));
        dc.TextOut(tx, top, text);
    }
}

void CShowNumber::DrawPiece(const BeatPiece& p, const std::vector<BeatPiece>& pieces, size_t index) {
    Canvas& dc = *dc_;
    // Pieces reach this point only after DrawVoice has found their measure record.
    const CMeasureInfo* rec = layout_->GetMeasure(p.measure);
    const int tpq = layout_->GetTicksPerQuarter();
    const int off = p.tick - rec->firstTick;
    const int x = line_->GetMeasureX(p.measure, 1, off) + line_->NoteOffset();
    const int P = NotePx(), D = digitHeight, lpy = logPixelsY;
    // p.index is the piece's row within its tick, stacked upward: row 2 at 20 px stands 40 px
    // above vs_.y.
    const int rowY = vs_.y - p.index * P;
    const int top = rowY - D / 2;
    // Only the first piece at a tick counts as a new tick; prevX is updated at the end, so here it
    // still holds the x of the tick before.
    const bool newTick = p.tick > vs_.prevTick;
    const int prevX = vs_.prevX;
    if (newTick) {
        vs_.prevTick = p.tick;
    }
    int key = p.key, acc = p.accidental;
    // Notes get a numbered key and accidental relative to the measure's key; rests keep their raw
    // values.
    if (!p.rest) nd::NumberedKey(song_->IsAbsoluteKey(), p.key, p.accidental, rec->key, key, acc);
    int digit = 0, octave = 0;
    DegreeOf(key, p.rest, digit, octave);
    int shownAccidental = 0;
    bool showAccidental = false;
    // A tied piece shows no accidental, so it leaves the memory as it is:
    // the next note of its key in the measure shows its own.
    if (!p.rest && p.tick == p.noteTick) {
        // The memory is indexed by the key's low seven bits; an accidental is shown only when it
        // differs from what is remembered for that key.
        int& memory = accidentals_[static_cast<size_t>(key & 0x7F)];
        if (memory != acc) {
            memory = acc;
            showAccidental = true;
            shownAccidental = acc;
        }
    }
    // Upper rows pass length -1, so DrawNoteGlyph leaves no room for underlines under their low
    // octave dots.
    const int glyphLength = p.index > 0 ? -1 : p.length;
    const bool showAsX = p.source && (p.flags & 0x20);
    dc.SetTextColor(color_);
    // The accidental travels as code 3 - accidental (0 meaning none), and DrawNoteGlyph decodes it
    // the same way: accidental 1 becomes code 2.
    DrawNoteGlyph(dc, x, top, digit, octave, showAccidental ? 3 - shownAccidental : 0, glyphLength, showAsX);
    {
        // How far left the note's ink reaches (grace notes stand before it).
        int left = x - digitWidth / 2;
        if (showAccidental)
            if (const uint8_t g = nd::AccidentalGlyph(shownAccidental))
                left -= dc.GetTextExtent(std::string(1, char(g))).cx;
        auto it = inkLeft_.find(p.tick);
        if (it == inkLeft_.end() || it->second > left) inkLeft_[p.tick] = left;
    }

    // A tie from the piece before (or from the line's left edge).
    if (p.tick > p.noteTick && !p.rest) {
        // A tie starts at the previous tick's x when that lies left of this note; otherwise it
        // starts two digit widths to the left, but never left of 0.
        int x0 = prevX > -100 && prevX < x ? prevX : std::max(0, x - 2 * digitWidth);
        if (x0 < x) {
            const int h = std::max(2, P / 4);
            const int yTie = top - P / 3;
            dc.SetPen(qk::Pen::Solid(color_, std::max(1, lpy / 96)));
            dc.Arc({x0, yTie - h, x + 1, yTie + h}, {x + 1, yTie}, {x0, yTie});
            Grow(yTie - h, yTie);
        }
    }

    // Dots and dashes of the written length.
    const int written = static_cast<int>(int64_t{p.length} * std::max(p.tuplet, 2) / 2);
    const int len32 = static_cast<int>(int64_t{written} * 8 / std::max(1, tpq));
    const int dots = nd::LengthDots(len32), dashes = nd::LengthDashes(len32);
    const int width = GetPageRect(currentPage).Width();
    if (dots > 0 && p.index == 0) {
        dc.SelectFont(Font(0));
        dc.SetTextAlign(Center | Top);
        for (int k = 0; k < dots; ++k) {
            // Dots are spaced three quarters of a digit width apart, and any dot that would pass
            // the page width is skipped.
            int dx = x + digitWidth * 3 * (k + 1) / 4;
            if (dx + digitWidth / 2 <= width) dc.TextOut(dx, top + lpy * 7 / 96, std::string(1, char(nd::Glyph::kDot)));
        }
    }
    if (dashes > 0 && p.index == 0) {
        // Dashes spread evenly to the note's end, or to the next measure's start when the note
        // runs to the measure's end: 3 dashes over 200 px stand at 50, 100 and 150.
        const int xEnd = (off + p.length < rec->ticks ? line_->GetMeasureX(p.measure, 1, off + p.length)
                                                      : line_->GetMeasureX(p.measure + 1, 0, 0)) +
                         line_->NoteOffset();
        dc.SelectFont(Font(0));
        dc.SetTextAlign(Center | Top);
        for (int k = 0; k < dashes; ++k) {
            int dx = x + (xEnd - x) * (k + 1) / (dashes + 1);
            if (dx + digitWidth / 2 > width) continue;
            dc.TextOut(dx, top, p.rest ? std::string("0") : std::string(1, char(nd::Glyph::kDash)));
        }
    }

    // Underlines of the first piece at a tick.
    const int ulY0 = vs_.y + D / 2 - (P + lpy / 48);
    const int ulStep = std::max(1, lpy / 32);
    if (p.index == 0 && p.kind == kPiecePlain) {
        const int u = nd::UnderlineCount(p.length, tpq);
        // Underlines join the piece before only when this piece is not a syncopated start and lies
        // inside a beat group.
        const bool inside = !ScoreRules::IsSyncopatedStart(off, p.length, p.rest, tpq) &&
                            ScoreRules::IsInsideBeatGroup(*rec, off);
        // Underlines joined to the piece before cover this piece's own.
        int joined = 0;
        if (inside && vs_.prevMeasure == p.measure && vs_.prevUnderlines > 0 && u > 0 && prevX > -100) {
            // In alternative measures all of this piece's underlines join; otherwise only as many
            // as both pieces have.
            const int shared = rec->alternative ? u : std::min(vs_.prevUnderlines, u);
            for (int j = 0; j < shared; ++j)
                DrawHLine(prevX - digitWidth / 2, x + digitWidth / 2, ulY0 + j * ulStep, 1);
            // The joined lines count as this piece's own only when the piece before lies at or
            // left of it.
            if (prevX <= x) joined = shared;
        }
        for (int j = joined; j < u; ++j) DrawHLine(x - digitWidth / 2, x + digitWidth / 2, ulY0 + j * ulStep, 1);
        if (u > 0) Grow(ulY0, ulY0 + u * ulStep);
        vs_.prevUnderlines = u;
        vs_.prevMeasure = p.measure;
    } else if (p.index == 0) {
        vs_.prevUnderlines = 0;
    }

    // Tuplets: joined underlines and the bracketed "3".
    if (p.kind == kPieceTupletFirst && p.index == 0) {
        vs_.tupletTick = p.tick;
        vs_.tupletX = x;
        vs_.tupletRow = 0;
        vs_.tupletOctave = 0;
    } else if (p.kind != kPiecePlain) {
        vs_.tupletRow = std::max(vs_.tupletRow, p.index);
    }
    if (p.kind != kPiecePlain && p.index == vs_.tupletRow) vs_.tupletOctave = std::max(vs_.tupletOctave, octave);
    // The tuplet closes at the last piece of its final tick, so every row of that tick is drawn
    // first.
    const bool lastOfTuplet = p.kind == kPieceTupletLast &&
                              (index + 1 >= pieces.size() || pieces[index + 1].tick != p.tick);
    if (lastOfTuplet && p.tick >= vs_.tupletTick) {
        const int span = p.tick + p.length - vs_.tupletTick;
        // The tuplet's underlines are counted from half its total span.
        const int u = nd::UnderlineCount(span / 2, tpq);
        for (int j = 0; j < u; ++j) DrawHLine(vs_.tupletX - digitWidth / 2, x + digitWidth / 2, ulY0 + j * ulStep, 1);
        const int x1 = vs_.tupletX - digitWidth / 2, x2 = x + digitWidth / 2;
        // Above the highest row's digits and their octave dots, a gap
        // between them and the bracket's hooks.
        const int rowTop = vs_.y - D / 2 - vs_.tupletRow * P;
        // Octave dots above the highest row reach up to four steps of 5/96 inch.
        const int dotsTop = vs_.tupletOctave > 0 ? rowTop - lpy / 96 - std::min(vs_.tupletOctave, 4) * lpy * 5 / 96 : rowTop;
        // The bracket line takes the higher of 10/96 inch above the row top and a gap above the
        // octave dots.
        const int yb = std::min(rowTop - lpy * 10 / 96, dotsTop - std::max(2, lpy / 32) - std::max(2, lpy * 3 / 96));
        const int mid = (x1 + x2) / 2;
        dc.SelectFont(Font(1));
        // The line is broken around the middle, wide enough for the "3" plus a small margin.
        const int gap = dc.GetTextExtent("3").cx / 2 + std::max(1, lpy / 48);
        const int hook = std::max(2, lpy * 3 / 96);
        DrawHLine(x1, mid - gap, yb, 1);
        DrawHLine(mid + gap, x2, yb, 1);
        DrawVLine(yb, yb + hook, x1, 1);
        DrawVLine(yb, yb + hook, x2, 1);
        nd::DrawOnAxis(dc, mid, yb, fontPx[static_cast<size_t>(voice)][1], "3");
        Grow(yb - fontPx[static_cast<size_t>(voice)][1] / 2, yb);
        dc.SelectFont(Font(0));
    }
    // prevX advances only on a new tick, so upper rows share the x of their tick's first piece.
    if (newTick) vs_.prevX = x;
}

void CShowNumber::DrawNoteGlyph(Canvas& dc, int x, int top, int digit, int octave, int accidentalCode, int length,
                                bool showAsX) {
    const int width = GetPageRect(currentPage).Width();
    // A glyph is drawn only if its x is at most half a digit width short of the page width.
    if (x + digitWidth > width + digitWidth / 2) return;
    const int lpy = logPixelsY, P = NotePx();
    dc.SelectFont(Font(0));
    dc.SetTextAlign(Center | Top);
    if (showAsX) {
        // The x head is flanked by spaces and nudged down a fourteenth of the digit height.
        std::string text = " ";
        text += char(nd::Glyph::kXHead);
        text += " ";
        dc.TextOut(x, top + digitHeight / 14, text);
    } else {
        // Digits outside 0-7 are clamped into that range.
        dc.TextOut(x, top, std::string(1, char('0' + std::clamp(digit, 0, 7))));
        if (accidentalCode >= 1 && accidentalCode <= 5) {
            uint8_t glyph = nd::AccidentalGlyph(3 - accidentalCode);
            if (glyph) {
                dc.SetTextAlign(Right | Top);
                dc.TextOut(x - digitWidth / 2, top - lpy * 3 / 96, std::string(1, char(glyph)));
                dc.SetTextAlign(Center | Top);
                Grow(top - lpy * 3 / 96 - P * 3 / 10, top);
            }
        }
        const std::string dot(1, char(nd::Glyph::kDot));
        // At most four high octave dots stand above the digit; low dots go below and are pushed
        // down 3/96 inch for each underline the note carries, so they clear them.
        for (int k = 1; k <= octave && k <= 4; ++k) dc.TextOut(x, top - lpy / 96 - k * lpy * 5 / 96, dot);
        const int u = length < 0 ? 0 : nd::UnderlineCount(length, layout_->GetTicksPerQuarter());
        for (int k = 1; k <= -octave && k <= 4; ++k)
            dc.TextOut(x, top + u * lpy * 3 / 96 + (P - lpy * 17 / 96) + k * lpy * 5 / 96, dot);
        if (octave > 0) Grow(top - lpy / 96 - std::min(octave, 4) * lpy * 5 / 96, top);
    }
    // The digit row is always added to the glyph box, even for an x head.
    Grow(top, top + digitHeight);
}

void CShowNumber::DrawSymbols(Canvas& dc) {
    // Only symbols whose start tick lies in the line's tick range are drawn, under the device clip
    // scope.
    const CSymbolList* list = song_ ? song_->GetSymbolList(currentTrack) : nullptr;
    if (!list || list->IsEmpty()) return;
    DeviceClipScope scope(dc);
    const int32_t from = LineStartTick(), to = LineEndTick();
    const int lineEnd = GetLineEndX();
    const int D = digitHeight;
    dc.SetTextColor(color_);
    dc.SetPen(qk::Pen::Solid(color_, std::max(1, logPixelsY / 96)));
    for (const auto& sp : *list) {
        const CSymbolData& s = *sp;
        if (s.IsDeleted() || s.startTick < from || s.startTick >= to) continue;
        // The symbol's x offset is scaled by the canvas's horizontal resolution and added to its
        // tick's x.
        const int x = line_->GetTickX(s.startTick) + line_->NoteOffset() +
                      static_cast<int>(SymbolXOffset(s) * dc.LogPixelsX());
        // The offset counts in digit heights from the digits' middle, up
        // negative, as the note views place the symbol.
        const int y = lineY + static_cast<int>(std::lround(SymbolYOffset(s) * D));
        // Symbols that end at or past the line's end tick run to the line's end; others end at
        // their end tick, never left of their start.
        const int x1 = s.endTick >= to ? lineEnd : std::max(x, line_->GetTickX(std::max(s.endTick, s.startTick)) + line_->NoteOffset());
        // h is half the symbol's height in digit heights, at least 2 px: a height of 1 at D = 20
        // gives 10.
        const int h = std::max(2, static_cast<int>(std::lround(std::fabs(SymbolHeight(s)) * D)) / 2);
        // What stands above the line goes into the line's glyph box (the
        // chord names stand over it).
        if (y < lineY) Grow(y - std::max(2 * h, D / 2), y);
        switch (s.type) {
        case nd::kSymbolWedgeOpen:
            dc.MoveTo(x, y);
            dc.LineTo(x1, y - h);
            dc.MoveTo(x, y);
            dc.LineTo(x1, y + h);
            break;
        case nd::kSymbolWedgeClose:
            dc.MoveTo(x1, y);
            dc.LineTo(x, y - h);
            dc.MoveTo(x1, y);
            dc.LineTo(x, y + h);
            break;
        case nd::kSymbolSlurAbove:
        case nd::kSymbolSlurBelow:
            // Slurs need a positive width; the order of the arc's end points decides whether the
            // curve bows above or below.
            if (x1 > x) {
                if (s.type == nd::kSymbolSlurAbove)
                    dc.Arc({x, y - 2 * h, x1, y + 2 * h}, {x1, y}, {x, y});
                else
                    dc.Arc({x, y - 2 * h, x1, y + 2 * h}, {x, y}, {x1, y});
            }
            break;
        case nd::kSymbolTempo: {
            // The quarter note on the point's axis, "=tempo" after it.
            const int tempo = song_->GetTempoList() ? song_->GetTempoList()->GetTempoAt(s.startTick) : 120;
            char text[24];
            std::snprintf(text, sizeof text, "=%d", tempo);
            const std::string note(1, char(nd::Glyph::kTempoNote));
            const int baseline = nd::BaselineForAxis(y, NotePx());
            dc.SelectFont(Font(0));
            dc.SetTextAlign(Left | Baseline);
            dc.TextOut(x, baseline, note);
            const int w = dc.GetTextExtent(note).cx;
            dc.SelectFont(Font(2));
            dc.TextOut(x + w, baseline, text);
            break;
        }
        case nd::kSymbolTextSpan: {
            qk::FontSpec f = qk::MusicFont(qk::kSymbolFontFace, fontPx[0][1]);
            dc.SelectFont(f);
            std::string text = " ";
            text += char(nd::Glyph::kSpanStart);
            const int head = dc.GetTextExtent(text).cx, seg = std::max(1, dc.GetTextExtent("m").cx);
            // The span line grows one segment at a time until it would pass x1, capped at 500
            // segments.
            for (int k = 0; k < 500 && x + head + (k + 1) * seg <= x1; ++k) text += char(nd::Glyph::kSpanLine);
            dc.SetTextAlign(Left | Top);
            dc.TextOut(x, y, text);
            break;
        }
        default: {
            if (s.type == nd::kSymbolSymbolGlyph)
                dc.SelectFont(qk::MusicFont(qk::kSymbolFontFace, fontPx[0][1]));
            else if (s.type == nd::kSymbolText)
                dc.SelectFont(Font(2));
            else
                dc.SelectFont(Font(0));
            dc.SetTextAlign(Left | Top);
            int gx = x;
            // A grace note is moved left so it ends a small gap before the leftmost ink at its
            // tick.
            if (s.type == nd::kSymbolGrace) {
                // Grace notes end before the ink of their note.
                const auto it = inkLeft_.find(s.startTick);
                if (it != inkLeft_.end()) gx = std::min(gx, it->second - std::max(2, logPixelsY / 48));
            }
            nd::DrawSymbolData(dc, s, {gx, y}, true);
            break;
        }
        }
    }
}
