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
