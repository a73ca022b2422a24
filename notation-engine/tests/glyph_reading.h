// A reader of music for the engine tests: from what a paint recorded (with the
// real fonts' metrics) it reads back each note's pitch the way a musician does
// (staff position or scale digit and octave dots, the key signature, the
// accidentals drawn before the note and those remembered in its measure), and
// it gives the ink boxes of the glyphs drawn, to find glyphs that collide.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/midifile.h"
#include "model/notes.h"
#include "notation-engine/draw/notationdraw.h"
#include "notation-engine/lyriclayout.h"
#include "notation-engine/measurewindow.h"
#include "notation-engine/numberedengine.h"
#include "notation-engine/staffengine.h"
#include "platform/canvas/musicfonts.h"
#include "platform/canvas/recordingcanvas.h"

namespace qk::test {

inline bool RegisterTestFonts() {
    static const bool ok = [] {
        std::string error;
        const bool r = RegisterAppFonts(QK_APP_DIR, &error);
        if (!r) ADD_FAILURE() << error;
        return r;
    }();
    return ok;
}

inline std::vector<char32_t> DecodeUtf8(const std::string& s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < n && i + std::size_t(k) < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + std::size_t(k)]) & 0x3F);
        out.push_back(cp);
        i += std::size_t(n);
    }
    return out;
}

// The ink of a text drawn with the real fonts (the union of its glyphs' ink),
// empty for blanks. The canvas gives the font's ascent for the baseline.
inline std::optional<Rect> InkOf(RecordingCanvas& rec, const RecordedOp& op) {
    if (op.kind != OpKind::Text) return std::nullopt;
    const double em = std::abs(op.font.height);
    rec.Save();
    rec.SelectFont(op.font);
    const int ascent = rec.GetTextMetrics().ascent;
    rec.Restore();
    const double baseline = op.rect.top + ascent;
    double pen = op.rect.left;
    std::optional<Rect> ink;
    for (char32_t cp : DecodeUtf8(op.utf8)) {
        const std::optional<GlyphInk> g = LookupGlyph(op.font.face, cp);
        if (!g) continue;
        if (g->inkWidth > 0 && g->inkHeight > 0) {
            const Rect r{int(std::lround(pen + g->inkLeft * em / 1000)), int(std::lround(baseline - g->inkTop * em / 1000)),
                         int(std::lround(pen + (g->inkLeft + g->inkWidth) * em / 1000)),
                         int(std::lround(baseline - (g->inkTop - g->inkHeight) * em / 1000))};
            if (!ink)
                ink = r;
            else
                ink = Rect{std::min(ink->left, r.left), std::min(ink->top, r.top), std::max(ink->right, r.right),
                           std::max(ink->bottom, r.bottom)};
        }
        pen += g->advance * em / 1000;
    }
    return ink;
}

// Two boxes share ink (touching edges do not count).
inline bool InkOverlaps(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

inline std::string RectText(const Rect& r) {
    return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "]";
}

// The accidental -2..+2 a glyph byte of the music font stands for, or nullopt.
inline std::optional<int> AccidentalOfGlyph(const std::string& text) {
    if (text.size() != 1) return std::nullopt;
    for (int a = -2; a <= 2; ++a)
        if (notation::AccidentalGlyph(a) == static_cast<uint8_t>(text[0])) return a;
    return std::nullopt;
}

inline bool IsMusicFontOp(const RecordedOp& op, int px) {
    return op.kind == OpKind::Text && op.font.face == kMusicFontFace && op.font.charSet == CharSet::Symbol &&
           std::abs(op.font.height) == px;
}

// One note as read.
struct ReadNote {
    const CNoteData* source = nullptr;
    int x = 0;
    int y = 0;
    int pitch = -1;          // the sounding key a reader gets
    int accidental = 99;     // the accidental drawn before it (99: none)
    std::optional<Rect> accidentalInk;
    bool continuation = false;  // a later piece of a note read before (a tie)
};

// The white keys of a diatonic index (7 per octave, C of octave 0 is 0).
inline int WhiteKeyOfIndex(int index) {
    static constexpr int kWhite[7] = {0, 2, 4, 5, 7, 9, 11};
    const int octave = index >= 0 ? index / 7 : -((-index + 6) / 7);
    return octave * 12 + kWhite[((index % 7) + 7) % 7];
}
inline int WhiteIndexOfKey(int key) {
    static constexpr int kSteps[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    return key / 12 * 7 + kSteps[key % 12];
}

// The measure of the view an x lies in (-1 outside the laid measures).
inline int MeasureOfX(const CMeasureWindow& w, int x) {
    for (int i = 0; i < w.GetVisibleCount(); ++i) {
        const int left = i == 0 ? 0 : w.GetLaidEndX(i - 1);
        if (x >= left && x < w.GetLaidEndX(i)) return i;
    }
    return -1;
}

// The notes of a paint, from its hit areas, left to right (not yet read).
inline std::vector<ReadNote> NotesLeftToRight(const CScoreEngine& e) {
    std::vector<ReadNote> notes;
    for (const CHitArea& h : e.GetHitAreas())
        if (h.kind == 0 && h.item != nullptr) notes.push_back(ReadNote{h.item, h.x, h.y, -1, 99, std::nullopt, false});
    std::stable_sort(notes.begin(), notes.end(), [](const ReadNote& a, const ReadNote& b) { return a.x < b.x; });
    return notes;
}

// Reads a staff paint (row mode 0 treble, 1 bass, 2 both staves): each note
// head from the engine's hit areas, its staff position from its y, and the
// accidental glyph drawn on its line or space within three line spacings
// left of it (the nearest one).
inline std::vector<ReadNote> ReadStaff(RecordingCanvas& rec, const CStaffEngine& e, const CMeasureWindow& w,
                                       const CMidiFile& song, int rowMode) {
    const int sp = e.GetLineSpacing();
    const int px = e.GetFonts().musicPx;
    const int top = e.GetTopY();
    std::vector<ReadNote> notes = NotesLeftToRight(e);
    std::vector<const RecordedOp*> accidentals;
    for (const RecordedOp* op : rec.Texts())
        if (IsMusicFontOp(*op, px) && AccidentalOfGlyph(op->text)) accidentals.push_back(op);

    std::map<const CNoteData*, int> seen;
    int measure = -1;
    std::map<int, int> memory;  // white index -> accidental in force
    for (ReadNote& n : notes) {
        const int m = MeasureOfX(w, n.x);
        if (m != measure) {
            measure = m;
            memory.clear();
            const int k = std::clamp(song.KeySignatureAt(w.GetLaidStartTick(std::max(0, m))), -7, 7);
            static constexpr int kSharpPc[7] = {5, 0, 7, 2, 9, 4, 11};
            static constexpr int kFlatPc[7] = {11, 4, 9, 2, 7, 0, 5};
            for (int i = 0; i < std::abs(k); ++i)
                for (int idx = 0; idx < 80; ++idx)
                    if (WhiteKeyOfIndex(idx) % 12 == (k > 0 ? kSharpPc[i] : kFlatPc[i])) memory[idx] = k > 0 ? 1 : -1;
        }
        const bool bass = rowMode == 1 || (rowMode == 2 && n.y > top + 5 * sp);
        const int middle = rowMode == 2 && bass ? top + 10 * sp : top;
        const int middleIndex = bass ? WhiteIndexOfKey(50) : WhiteIndexOfKey(71);
        const int steps = int(std::lround(double(middle - n.y) * 2.0 / sp));
        const int index = middleIndex + steps;
        // The nearest accidental on the note's axis, ending left of its head.
        const int baseline = notation::BaselineForAxis(n.y, px);
        const RecordedOp* best = nullptr;
        for (const RecordedOp* op : accidentals) {
            if (op->points.empty() || op->points[0].y != baseline) continue;
            if (op->rect.right > n.x + sp || op->rect.right < n.x - 3 * sp) continue;
            if (best == nullptr || op->rect.right > best->rect.right) best = op;
        }
        // No other head of the same line stands between the glyph and the note.
        if (best != nullptr)
            for (const ReadNote& o : notes)
                if (o.y == n.y && o.x < n.x && o.x > best->rect.right) best = nullptr;
        if (best != nullptr) {
            n.accidental = *AccidentalOfGlyph(best->text);
            n.accidentalInk = InkOf(rec, *best);
            memory[index] = n.accidental;
        }
        n.pitch = WhiteKeyOfIndex(index) + (memory.count(index) ? memory[index] : 0);
        n.continuation = seen.count(n.source) > 0;
        if (!n.continuation) seen[n.source] = n.pitch;
    }
    return notes;
}

// Reads a numbered paint: each note's digit (the music-font digit drawn at
// its hit area), its octave dots straight above or below, the accidental
// drawn before the digit and the measure's memory; the tonic from the song's
// key signature in the measure.
inline std::vector<ReadNote> ReadNumbered(RecordingCanvas& rec, const CNumberedEngine& e, const CMeasureWindow& w,
                                          const CMidiFile& song) {
    const int px = e.GetFonts().musicPx;
    std::vector<ReadNote> notes = NotesLeftToRight(e);
    std::vector<const RecordedOp*> ops;
    for (const RecordedOp* op : rec.Texts())
        if (IsMusicFontOp(*op, px)) ops.push_back(op);
    std::map<const CNoteData*, int> seen;
    int measure = -1;
    std::map<int, int> memory;  // relative white key -> accidental in force
    for (ReadNote& n : notes) {
        const int m = MeasureOfX(w, n.x);
        if (m != measure) {
            measure = m;
            memory.clear();
        }
        // The digit: drawn centred on the note's x, the one nearest its y.
        const RecordedOp* digit = nullptr;
        for (const RecordedOp* op : ops) {
            if (op->text.size() != 1 || op->text[0] < '1' || op->text[0] > '7' || op->points.empty()) continue;
            if (op->points[0].x != n.x) continue;
            const int centre = (op->rect.top + op->rect.bottom) / 2;
            if (digit == nullptr || std::abs(centre - n.y) < std::abs((digit->rect.top + digit->rect.bottom) / 2 - n.y))
                digit = op;
        }
        if (digit == nullptr) continue;
        const std::optional<Rect> ink = InkOf(rec, *digit);
        if (!ink) continue;
        int octave = 0;
        const RecordedOp* best = nullptr;
        for (const RecordedOp* op : ops) {
            if (op->points.empty()) continue;
            if (op->text == std::string(1, char(notation::Glyph::kDot)) && op->points[0].x == n.x) {
                const std::optional<Rect> d = InkOf(rec, *op);
                if (!d || std::abs(d->top - ink->top) > px * 3 / 2) continue;  // another note's
                if (d->bottom <= ink->top) ++octave;
                if (d->top >= ink->bottom) --octave;
            }
            if (AccidentalOfGlyph(op->text)) {
                const std::optional<Rect> a = InkOf(rec, *op);
                if (!a || a->right > ink->left + 1 || a->right < ink->left - px / 2) continue;
                if (a->bottom <= ink->top || a->top >= ink->bottom) continue;
                if (best == nullptr || op->rect.right > best->rect.right) best = op;
            }
        }
        const int degree = digit->text[0] - '1';
        const int relative = 60 + 12 * octave + WhiteKeyOfIndex(degree);
        if (best != nullptr) {
            n.accidental = *AccidentalOfGlyph(best->text);
            n.accidentalInk = InkOf(rec, *best);
            memory[relative] = n.accidental;
        }
        const int tick = w.GetLaidStartTick(std::max(0, m));
        n.pitch = relative + (memory.count(relative) ? memory[relative] : 0) -
                  CMidiFile::KeyToTonicOffset(song.KeySignatureAt(tick));
        n.continuation = seen.count(n.source) > 0;
        if (!n.continuation) seen[n.source] = n.pitch;
    }
    return notes;
}

// Every note of the track read once with its sounding key, and each first
// reading equal to it.
inline void ExpectReadsAsSounding(const std::vector<ReadNote>& read, const CMidiFile& song, int track,
                                  const std::string& view) {
    std::map<const CNoteData*, int> firstReading;
    for (const ReadNote& r : read)
        if (!r.continuation) firstReading.emplace(r.source, r.pitch);
    const CNoteList* list = song.GetNoteList(track);
    ASSERT_NE(list, nullptr);
    int count = 0;
    auto check = [&](const CNoteData& n) {
        if (n.IsDeleted() || n.key == 0) return;
        ++count;
        auto it = firstReading.find(&n);
        ASSERT_NE(it, firstReading.end()) << view << ": the note at tick " << n.GetTick() << " is not drawn";
        EXPECT_EQ(it->second, song.NoteToMidiKey(n))
            << view << ": the note at tick " << n.GetTick() << " (stored " << int(n.key) << "/" << int(n.accidental)
            << ") reads as " << it->second;
    };
    for (const CNoteData& n : *list) {
        if (n.IsDeleted()) continue;
        if (!n.IsGroup()) {
            check(n);
            continue;
        }
        for (const CNoteData* m = CNoteData::NextVisible(n.GetNextMember()); m != nullptr;
             m = CNoteData::NextVisible(m->GetNextMember()))
            check(*m);
    }
    EXPECT_GT(count, 0);
}

// ---- rhythm ---------------------------------------------------------------------------

// A note or rest as a reader counts it: where it stands and how long it is
// written to last (in ticks: the glyph's value, its dots, a tuplet's number
// over it), and what it is a piece of (null for a rest).
struct ReadBeat {
    const CNoteData* source = nullptr;
    int x = 0;
    int y = 0;
    int64_t ticks = 0;
    std::string how;  // what the length was read from
};

inline bool IsStaffHeadGlyph(uint8_t b) {
    using namespace notation::Glyph;
    for (uint8_t g : {kWhole, kHalfUp, kHalfDown, kQuarterUp, kQuarterDown, kEighthUp, kEighthDown, kSixteenthUp,
                      kSixteenthDown, kThirtySecondUp, kThirtySecondDown, kBlackHead})
        if (g == b) return true;
    return false;
}

// 32nds of a stemmed note glyph (0 for a bare head).
inline int StemmedGlyph32nds(uint8_t b) {
    using namespace notation::Glyph;
    if (b == kWhole) return 32;
    if (b == kHalfUp || b == kHalfDown) return 16;
    if (b == kQuarterUp || b == kQuarterDown) return 8;
    if (b == kEighthUp || b == kEighthDown) return 4;
    if (b == kSixteenthUp || b == kSixteenthDown) return 2;
    if (b == kThirtySecondUp || b == kThirtySecondDown) return 1;
    return 0;
}

// The rest glyphs of the symbol font in 32nds.
inline int RestGlyph32nds(uint8_t b) {
    switch (b) {
    case 0x3A: return 32;
    case 0x37: return 16;
    case 0x5A: return 8;
    case 0x78: return 4;
    case 0x57: return 2;
    default: return 0;
    }
}

// The tuplet numbers drawn (second font digits 3, 5, 7) and the x span of the
// notes each stands over: its bracket's ends, else the beam under or over it.
struct TupletMark {
    int number = 0;
    int left = 0;
    int right = 0;
    int axis = 0;  // the number's middle
};

inline std::vector<TupletMark> ReadTupletMarks(const RecordingCanvas& rec, int secondPx, int musicPx) {
    std::vector<TupletMark> out;
    for (const RecordedOp* op : rec.Texts()) {
        if (op->font.face != kMusicFontFace || op->font.charSet != CharSet::Symbol ||
            std::abs(op->font.height) != secondPx || secondPx == musicPx || op->color == kWhite)
            continue;
        if (op->text != "3" && op->text != "5" && op->text != "7") continue;
        const int nx = op->points[0].x;
        const int axis = op->points[0].y - int(std::lround(MusicGlyph::kAxis * secondPx));
        TupletMark t;
        t.number = op->text[0] - '0';
        t.left = t.right = nx;
        t.axis = axis;
        bool found = false;
        // A bracket: horizontal lines on the number's axis either side of it.
        for (const RecordedOp& l : rec.Ops()) {
            if (l.kind != OpKind::Line || l.pen.color == kWhite) continue;
            if (l.points[0].y != l.points[1].y || std::abs(l.points[0].y - axis) > 2) continue;
            const int x0 = std::min(l.points[0].x, l.points[1].x), x1 = std::max(l.points[0].x, l.points[1].x);
            if (x1 < nx - 4 * musicPx || x0 > nx + 4 * musicPx) continue;
            t.left = std::min(t.left, x0);
            t.right = std::max(t.right, x1);
            found = true;
        }
        if (!found) {
            // The beam nearest the number that lies across it.
            int best = INT32_MAX;
            for (const RecordedOp& b : rec.Ops()) {
                if (b.kind != OpKind::Polygon || b.brush.color == kWhite) continue;
                const Rect r = b.deviceRect;
                if (r.left > nx || r.right < nx) continue;
                const int d = std::min(std::abs(r.top - axis), std::abs(r.bottom - axis));
                if (d < best && d < musicPx * 2) {
                    best = d;
                    t.left = r.left - musicPx / 2;
                    t.right = r.right + musicPx / 2;
                }
            }
        }
        out.push_back(t);
    }
    return out;
}

inline int64_t TupletTicks(int64_t written, int number) {
    return number == 3 ? written * 2 / 3 : written * 4 / number;
}

// Reads the rhythm of a staff paint: each note head's glyph (a stemmed glyph
// gives its value, a bare head takes the value of its chord's stemmed head
// or counts the beams across its stem), augmentation dots beside it, and a
// tuplet number over it; each rest glyph likewise.
inline std::vector<ReadBeat> ReadStaffRhythm(const RecordingCanvas& rec, const CStaffEngine& e, const CMidiFile& song) {
    const int px = e.GetFonts().musicPx;
    const int sp = e.GetLineSpacing();
    const int tpq = song.GetTicksPerQuarter();
    const int offset = int(std::lround(MusicGlyph::kHeadOffset * px));
    const int hw = int(std::lround(MusicGlyph::kHeadWidth * px));
    const std::vector<TupletMark> tuplets = ReadTupletMarks(rec, e.GetFonts().secondPx, px);
    std::vector<const RecordedOp*> heads, dots, rests;
    for (const RecordedOp* op : rec.Texts()) {
        if (op->color == kWhite || op->text.size() != 1) continue;
        const uint8_t b = uint8_t(op->text[0]);
        if (IsMusicFontOp(*op, px) && IsStaffHeadGlyph(b)) heads.push_back(op);
        if (IsMusicFontOp(*op, px) && b == notation::Glyph::kDot) dots.push_back(op);
        if (op->font.face == kSymbolFontFace && RestGlyph32nds(b) > 0) rests.push_back(op);
    }
    auto dotFactor = [&](int right, int axisY, int64_t ticks) {
        int n = 0;
        for (const RecordedOp* d : dots) {
            const int dx = d->points[0].x;
            const int dAxis = d->points[0].y - int(std::lround(MusicGlyph::kAxis * px));
            if (dx <= right || dx > right + 3 * sp) continue;
            if (std::abs(dAxis - axisY) > sp) continue;
            ++n;
        }
        return n == 1 ? ticks * 3 / 2 : n >= 2 ? ticks * 7 / 4 : ticks;
    };
    // The staff a y lies on (the grand staff's lower one below the middle).
    const int split = e.GetTopY() + 5 * sp;
    auto lower = [&](int y) { return e.GetRowMode() == 2 && y > split; };
    // A tuplet's number stands over notes of one staff: the notes under it
    // nearest to it.
    auto markLower = [&](const TupletMark& t) {
        int best = INT32_MAX;
        bool low = false;
        for (const CHitArea& h : e.GetHitAreas())
            if (h.kind == 0 && h.item != nullptr && h.x >= t.left - 2 && h.x <= t.right + 2 &&
                std::abs(h.y - t.axis) < best) {
                best = std::abs(h.y - t.axis);
                low = lower(h.y);
            }
        return low;
    };
    auto tuplet = [&](int x, int y, int64_t ticks, std::string& how) {
        for (const TupletMark& t : tuplets)
            if (x >= t.left - 2 && x <= t.right + 2 && lower(y) == markLower(t)) {
                how += " in a " + std::to_string(t.number) + "-tuplet";
                return TupletTicks(ticks, t.number);
            }
        return ticks;
    };
    std::vector<ReadBeat> out;
    for (const CHitArea& h : e.GetHitAreas()) {
        if (h.kind != 0 || h.item == nullptr) continue;
        const int baseline = notation::BaselineForAxis(h.y, px);
        // The glyphs of the chord at this x: the one on this head and a stemmed one.
        int stemmed = 0;
        bool bare = false;
        for (const RecordedOp* op : heads) {
            if (op->points[0].x != h.x) continue;
            const int v = StemmedGlyph32nds(uint8_t(op->text[0]));
            if (v > 0 && (op->points[0].y == baseline || stemmed == 0)) stemmed = v;
            if (op->points[0].y == baseline && v == 0) bare = true;
        }
        ReadBeat r{h.item, h.x, h.y, 0, {}};
        int len32 = stemmed;
        if (bare && stemmed == 0) {
            // Beamed: the beams across the stem.
            // Beams across the stem: one per level (a beam's segments on
            // either side of the stem meet there).
            const int cx = h.x + offset;
            // The stem: the upright line at the head's side that reaches it.
            int stemX = INT32_MIN;
            for (const RecordedOp& l : rec.Ops()) {
                if (l.kind != OpKind::Line || l.pen.color == kWhite || l.points[0].x != l.points[1].x) continue;
                const int lx = l.points[0].x;
                if (lx < cx - hw / 2 - 2 || lx > cx + hw / 2 + 2) continue;
                if (std::min(l.points[0].y, l.points[1].y) > h.y + sp || std::max(l.points[0].y, l.points[1].y) < h.y - sp)
                    continue;
                stemX = lx;
            }
            std::set<int> levels;
            for (const RecordedOp& b : rec.Ops()) {
                if (b.kind != OpKind::Polygon || b.brush.color == kWhite) continue;
                const Rect rr = b.deviceRect;
                if (rr.left <= stemX && rr.right > stemX) levels.insert(rr.top);
            }
            const int beams = int(levels.size());
            len32 = beams == 0 ? 8 : 8 >> std::min(beams, 3);
            r.how = std::to_string(beams) + " beams";
        } else {
            r.how = "glyph of " + std::to_string(len32) + " 32nds";
        }
        if (len32 == 0) continue;
        r.ticks = dotFactor(h.x + offset + hw / 2, h.y, int64_t{len32} * tpq / 8);
        r.ticks = tuplet(h.x + offset, h.y, r.ticks, r.how);
        out.push_back(r);
    }
    for (const RecordedOp* op : rests) {
        const int len32 = RestGlyph32nds(uint8_t(op->text[0]));
        ReadBeat r{nullptr, op->points[0].x - offset, (op->rect.top + op->rect.bottom) / 2, 0, "rest"};
        const int64_t t = dotFactor(op->rect.right - 1, r.y, int64_t{len32} * tpq / 8);
        r.ticks = tuplet(op->points[0].x, r.y, t, r.how);
        out.push_back(r);
    }
    return out;
}

// Reads the rhythm of a numbered paint: each digit's underlines (a quarter
// halved for each), extension dashes after it (a quarter more each, a rest
// repeating its "0"), duration dots beside it, a tuplet's number over it.
inline std::vector<ReadBeat> ReadNumberedRhythm(RecordingCanvas& rec, const CNumberedEngine& e, const CMidiFile& song) {
    const int px = e.GetFonts().musicPx;
    const int tpq = song.GetTicksPerQuarter();
    const std::vector<TupletMark> tuplets = ReadTupletMarks(rec, e.GetFonts().secondPx, px);
    std::vector<const RecordedOp*> digits, dots, dashes;
    for (const RecordedOp* op : rec.Texts()) {
        if (op->color == kWhite || !IsMusicFontOp(*op, px) || op->text.size() != 1) continue;
        const uint8_t b = uint8_t(op->text[0]);
        if (b >= '0' && b <= '7') digits.push_back(op);
        if (b == notation::Glyph::kDot) dots.push_back(op);
        if (b == notation::Glyph::kDash) dashes.push_back(op);
    }
    std::vector<ReadBeat> out;
    // Digits of one line, left to right, for the dashes between them. A rest
    // writes "0" again in place of each dash: each "0" reads as a rest of its own.
    std::vector<const RecordedOp*> sorted = digits;
    std::sort(sorted.begin(), sorted.end(), [](const RecordedOp* a, const RecordedOp* b) {
        return a->points[0].x < b->points[0].x;
    });
    for (const RecordedOp* d : sorted) {
        const std::optional<Rect> ink = InkOf(rec, *d);
        if (!ink) continue;
        const int x = d->points[0].x;
        const bool rest = d->text == "0";
        const CHitArea* hit = nullptr;
        for (const CHitArea& h : e.GetHitAreas())
            if (h.kind == 0 && h.item != nullptr && std::abs(h.x - x) <= 2 && std::abs(h.y - (d->rect.top + d->rect.bottom) / 2) <= px / 2)
                hit = &h;
        if (!rest && hit == nullptr) continue;  // not a note (a time signature)
        // Underlines: lines across the digit just below its ink.
        std::set<int> levels;  // a joined line and the note's own lie on one level
        for (const RecordedOp& l : rec.Ops()) {
            if (l.kind != OpKind::Line || l.pen.color == kWhite || l.points[0].y != l.points[1].y) continue;
            const int x0 = std::min(l.points[0].x, l.points[1].x), x1 = std::max(l.points[0].x, l.points[1].x);
            if (x0 > x - 2 || x1 < x + 2) continue;
            if (l.points[0].y < ink->bottom || l.points[0].y > ink->bottom + px / 2) continue;
            levels.insert(l.points[0].y);
        }
        const int under = int(levels.size());
        int64_t ticks = int64_t{8 >> std::min(under, 3)} * tpq / 8;
        std::string how = std::to_string(under) + " underlines";
        // The next digit on the line.
        int nextX = INT32_MAX;
        for (const RecordedOp* o : sorted)
            if (o->points[0].x > x && o->rect.top == d->rect.top) {
                nextX = o->points[0].x;
                break;
            }
        if (under == 0) {
            int more = 0;
            for (const RecordedOp* dash : dashes)
                if (dash->rect.top == d->rect.top && dash->points[0].x > x && dash->points[0].x < nextX) ++more;
            ticks += int64_t{more} * tpq;
            if (more) how += ", " + std::to_string(more) + " dashes";
        }
        int n = 0;
        for (const RecordedOp* dot : dots) {
            if (dot->points[0].x <= x + 1 || dot->points[0].x > x + 2 * px || dot->points[0].x >= nextX) continue;
            if (dot->rect.top <= d->rect.top || dot->rect.top > d->rect.top + px / 2) continue;
            ++n;
        }
        if (n == 1) ticks = ticks * 3 / 2;
        if (n >= 2) ticks = ticks * 7 / 4;
        for (const TupletMark& t : tuplets)
            if (x >= t.left - 2 && x <= t.right + 2) {
                ticks = TupletTicks(ticks, t.number);
                how += " in a " + std::to_string(t.number) + "-tuplet";
            }
        out.push_back({rest ? nullptr : hit->item, x, (d->rect.top + d->rect.bottom) / 2, ticks, how});
    }
    return out;
}

// Every note of the track read with the length it is displayed with (its
// pieces tied together add up to it).
inline void ExpectRhythmReadsAsDisplayed(const std::vector<ReadBeat>& read, const CScoreEngine& e,
                                         const std::string& view) {
    std::map<const CNoteData*, int64_t> readTicks;
    for (const ReadBeat& r : read)
        if (r.source != nullptr) readTicks[r.source] += r.ticks;
    int count = 0;
    for (const CDisplayNote& d : e.GetLayoutList()) {
        auto check = [&](const CDisplayNote& n) {
            if (n.source == nullptr) return;
            ++count;
            auto it = readTicks.find(n.source);
            ASSERT_NE(it, readTicks.end()) << view << ": the note at tick " << n.tick << " is not read";
            EXPECT_EQ(it->second, int64_t{n.length})
                << view << ": the note at tick " << n.tick << " reads as " << it->second << " ticks";
        };
        if (d.IsHead())
            for (const CDisplayNote& m : d.members) check(m);
        else
            check(d);
    }
    EXPECT_GT(count, 0) << view;
}

// Each staff's (or the numbered line's) notes and rests of each measure add up
// to the measure: a chord counts once.
inline void ExpectMeasuresAddUp(const std::vector<ReadBeat>& read, const CMeasureWindow& w, const std::string& view,
                                int staffSplitY = INT32_MAX) {
    for (int staff = 0; staff < (staffSplitY == INT32_MAX ? 1 : 2); ++staff) {
        std::map<int, std::map<int, int64_t>> columns;  // measure -> x -> ticks
        for (const ReadBeat& r : read) {
            if ((r.y > staffSplitY) != (staff == 1)) continue;
            const int m = MeasureOfX(w, r.x);
            if (m < 0) continue;
            int64_t& t = columns[m][r.x];
            t = std::max(t, r.ticks);
        }
        for (auto& [m, xs] : columns) {
            int64_t sum = 0;
            for (auto& [x, t] : xs) sum += t;
            const int64_t length = int64_t{w.GetLaidStartTick(m + 1)} - w.GetLaidStartTick(m);
            std::string what;
            for (const ReadBeat& r : read)
                if (MeasureOfX(w, r.x) == m && (r.y > staffSplitY) == (staff == 1))
                    what += " [x " + std::to_string(r.x) + ": " + std::to_string(r.ticks) + ", " + r.how + "]";
            EXPECT_EQ(sum, length) << view << ": measure " << m << (staff ? " (lower staff)" : "") << " adds up to "
                                   << sum << " ticks:" << what;
        }
    }
}

// ---- grace notes ------------------------------------------------------------------------

// The grace notes drawn in a symbol's area, read as sounding keys left to
// right. Staff: small note glyphs on their staff positions with the small
// accidentals before them (else the key signature's). Numbered: the small
// digits with their accidental glyphs and the octave strokes above or below.
inline std::vector<int> ReadStaffGrace(const RecordingCanvas& rec, const CStaffEngine& e, const CMidiFile& song,
                                       const Rect& area, int32_t tick, int rowMode) {
    const int px = e.GetFonts().musicPx;
    const int gpx = std::max(6, px * 2 / 3);
    const int sp = e.GetLineSpacing();
    const int top = e.GetTopY();
    const Rect grown{area.left - 1, area.top - 1, area.right + 1, area.bottom + 1};
    struct Small {
        int x;
        int axis;
        std::optional<int> accidental;
    };
    std::vector<Small> heads;
    std::vector<std::pair<int, int>> accidentals;  // right x, axis -> accidental
    std::vector<const RecordedOp*> accOps;
    for (const RecordedOp* op : rec.Texts()) {
        if (op->font.face != kMusicFontFace || std::abs(op->font.height) != gpx || op->text.size() != 1) continue;
        if (!grown.Contains(op->points[0])) continue;
        const int axis = op->points[0].y - int(std::lround(MusicGlyph::kAxis * gpx));
        if (IsStaffHeadGlyph(uint8_t(op->text[0]))) heads.push_back({op->points[0].x, axis, std::nullopt});
        else if (AccidentalOfGlyph(op->text)) accOps.push_back(op);
    }
    std::sort(heads.begin(), heads.end(), [](const Small& a, const Small& b) { return a.x < b.x; });
    std::vector<int> out;
    const int k = std::clamp(song.KeySignatureAt(tick), -7, 7);
    static constexpr int kSharpPc[7] = {5, 0, 7, 2, 9, 4, 11};
    static constexpr int kFlatPc[7] = {11, 4, 9, 2, 7, 0, 5};
    for (std::size_t i = 0; i < heads.size(); ++i) {
        const Small& h = heads[i];
        const bool bass = rowMode == 1 || (rowMode == 2 && h.axis > top + 5 * sp);
        const int middle = rowMode == 2 && bass ? top + 10 * sp : top;
        const int middleIndex = bass ? WhiteIndexOfKey(50) : WhiteIndexOfKey(71);
        const int white = WhiteKeyOfIndex(middleIndex + int(std::lround(double(middle - h.axis) * 2.0 / sp)));
        int acc = 0;
        for (int j = 0; j < std::abs(k); ++j)
            if (white % 12 == (k > 0 ? kSharpPc[j] : kFlatPc[j])) acc = k > 0 ? 1 : -1;
        const int prevX = i > 0 ? heads[i - 1].x : INT32_MIN;
        for (const RecordedOp* a : accOps) {
            const int axis = a->points[0].y - int(std::lround(MusicGlyph::kAxis * gpx));
            if (std::abs(axis - h.axis) <= 1 && a->points[0].x <= h.x && a->points[0].x > prevX)
                acc = *AccidentalOfGlyph(a->text);
        }
        out.push_back(white + acc);
    }
    return out;
}

inline std::vector<int> ReadNumberedGrace(RecordingCanvas& rec, const CNumberedEngine& e, const CMidiFile& song,
                                          const Rect& area, int32_t tick) {
    const Rect grown{area.left - 1, area.top - 1, area.right + 1, area.bottom + 1};
    std::vector<int> out;
    for (const RecordedOp* op : rec.Texts()) {
        if (op->font.face != kMusicFontFace || op->color == kWhite || !grown.Contains(op->points[0])) continue;
        bool grace = false;
        for (char c : op->text)
            if (uint8_t(c) >= notation::Glyph::kGraceFirstStep && uint8_t(c) <= notation::Glyph::kGraceFirstStep + 6)
                grace = true;
        if (!grace) continue;
        // The note glyphs in order, each with the accidental glyphs before it.
        int acc = 0;
        std::vector<std::pair<int, int>> notes;  // degree, accidental
        for (char c : op->text) {
            const uint8_t b = uint8_t(c);
            if (b == notation::Glyph::kGraceFlat) acc -= 1;
            else if (b == notation::Glyph::kGraceSharp) acc = 1;
            else if (b == notation::Glyph::kGraceDoubleSharp) acc = 2;
            else if (b >= notation::Glyph::kGraceFirstStep && b <= notation::Glyph::kGraceFirstStep + 6) {
                notes.push_back({b - notation::Glyph::kGraceFirstStep, acc});
                acc = 0;
            }
        }
        // Octave strokes: short lines above or below the digits, over each
        // note's own x span (taken from the text's cell split evenly).
        // Strokes above the stem's end raise the note an octave each,
        // strokes below the digits lower it (the beams lie between).
        const int centre = (op->rect.top + op->rect.bottom) / 2;
        int stemTop = INT32_MAX;
        for (const RecordedOp& l : rec.Ops())
            if (l.kind == OpKind::Line && l.points[0].x == l.points[1].x && l.pen.color != kWhite &&
                grown.Contains(l.points[0]))
                stemTop = std::min({stemTop, l.points[0].y, l.points[1].y});
        // Each note's glyph span: the text's advances up to it.
        std::vector<std::pair<int, int>> spans;
        {
            rec.Save();
            rec.SelectFont(op->font);
            std::string prefix;
            int noteStart = 0;
            for (char c : op->text) {
                const uint8_t b = uint8_t(c);
                const bool note = b >= notation::Glyph::kGraceFirstStep && b <= notation::Glyph::kGraceFirstStep + 6;
                if (note) noteStart = rec.GetTextExtent(prefix).cx;
                prefix += c;
                if (note) spans.push_back({op->rect.left + noteStart, op->rect.left + rec.GetTextExtent(prefix).cx});
            }
            rec.Restore();
        }
        for (std::size_t i = 0; i < notes.size(); ++i) {
            int up = 0, down = 0;
            for (const RecordedOp& l : rec.Ops()) {
                if (l.kind != OpKind::Line || l.points[0].y != l.points[1].y || l.pen.color == kWhite) continue;
                if (!grown.Contains(l.points[0])) continue;
                // The note's strokes lie over its own glyph.
                const int mid = (l.points[0].x + l.points[1].x) / 2;
                if (i < spans.size() && (mid < spans[i].first || mid > spans[i].second)) continue;
                if (l.points[0].y < stemTop) ++up;
                else if (l.points[0].y > centre) ++down;
            }
            const int octave = up > 0 ? up : -down;
            const int relative = 60 + 12 * octave + WhiteKeyOfIndex(notes[i].first) + notes[i].second;
            out.push_back(relative - CMidiFile::KeyToTonicOffset(song.KeySignatureAt(tick)));
        }
    }
    return out;
}

// Each syllable of a verse line stands clear of the one before it on its
// line, by at least the width of a space.
inline void ExpectSyllablesApart(RecordingCanvas& rec, const CLyricLayout& lyrics) {
    const int space = rec.GetTextExtent(" ").cx;
    ASSERT_GT(space, 0);
    std::map<int, std::vector<CLyricLayout::Placed>> lines;
    for (const CLyricLayout::Placed& p : lyrics.GetPlaced()) lines[p.verse].push_back(p);
    int pairs = 0;
    for (auto& [verse, placed] : lines) {
        std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
        for (std::size_t i = 1; i < placed.size(); ++i) {
            ++pairs;
            EXPECT_GE(placed[i].x, placed[i - 1].x + placed[i - 1].width + space)
                << "verse " << verse << ": \"" << placed[i - 1].text << "\" at " << placed[i - 1].x << " (width "
                << placed[i - 1].width << ") and \"" << placed[i].text << "\" at " << placed[i].x;
        }
    }
    EXPECT_GT(pairs, 0);
}

}  // namespace qk::test
