// Drawing routines of the canvas tests: a glyph sheet of a music font and a
// short melody in numbered notation (placed by the printed score's rules:
// digit top at line y - digit height / 2, octave dots, underlines, duration
// dots and dashes at their distances in 96ths of an inch) and on a staff
// (placed on the fonts' music axis). They run on any canvas, so the same
// picture is written to PNG and checked on the recording canvas.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/canvas/canvas.h"
#include "platform/canvas/musicfonts.h"

namespace qk::test {

inline FontSpec LabelFont(int px) {
    FontSpec f;
    f.face = "DejaVu Sans";
    f.height = -px;
    f.charSet = CharSet::Ansi;
    return f;
}

// One cell per code: the hex code, the baseline (grey), the music axis (blue)
// and the cell centre (red), and the glyph drawn on the baseline, centred.
inline void DrawGlyphSheet(Canvas& c, const char* face, const std::vector<uint8_t>& codes, CharSet charSet,
                           int left, int top, int columns, int px, const char* title) {
    const int cw = px * 5 / 2, ch = px * 3;
    c.SetBkMode(BkMode::Transparent);
    c.SetTextColor(kBlack);
    c.SelectFont(LabelFont(14));
    c.SetTextAlign(TextAlign::Left | TextAlign::Top);
    c.TextOut(left, top, title);
    top += 24;
    for (size_t i = 0; i < codes.size(); ++i) {
        int x = left + int(i % columns) * cw;
        int y = top + int(i / columns) * ch;
        c.FrameRect({x, y, x + cw + 1, y + ch + 1}, Brush::Solid(Rgb(200, 200, 200)));
        int base = y + ch * 11 / 20;
        int axis = base - int(MusicGlyph::kAxis * px + 0.5);
        int centre = base + int((MusicGlyph::kDescent - MusicGlyph::kAscent) / 2 * px + 0.5);
        c.SetPen(Pen::Solid(Rgb(190, 190, 190)));
        c.MoveTo(x + 2, base);
        c.LineTo(x + cw - 1, base);
        c.SetPen(Pen::Solid(Rgb(150, 190, 255)));
        c.MoveTo(x + 2, axis);
        c.LineTo(x + cw - 1, axis);
        c.SetPen(Pen{PenStyle::Dot, 1, Rgb(255, 150, 150)});
        c.MoveTo(x + 2, centre);
        c.LineTo(x + cw - 1, centre);
        char label[8];
        std::snprintf(label, sizeof label, "%02X", codes[i]);
        c.SelectFont(LabelFont(10));
        c.SetTextColor(Rgb(90, 90, 90));
        c.SetTextAlign(TextAlign::Left | TextAlign::Top);
        c.TextOut(x + 3, y + 2, label);
        c.SetTextColor(kBlack);
        FontSpec f = MusicFont(face, px, charSet);
        if (c.SelectFont(f)) {
            c.SetTextAlign(TextAlign::Center | TextAlign::Baseline);
            std::string s(1, char(codes[i]));
            c.TextOut(x + cw / 2, base, s);
        }
    }
}

struct MelodyNote {
    int degree;       // 1-7, 0 rest
    int octave;       // -1, 0, 1
    int accidental;   // -1, 0, 1
    int len32;        // length in 32nd notes
    const char* lyric;
};

struct MelodyMeasure {
    const char* chord;
    std::vector<MelodyNote> notes;
};

// A short tune in D major, 4/4, with octave dots, a sharp, eighths and
// sixteenths, a dotted quarter, a rest and long notes.
inline std::vector<MelodyMeasure> SampleMelody() {
    return {
        {"D", {{1, 0, 0, 8, "Twin"}, {3, 0, 0, 4, "kle"}, {5, 0, 0, 4, "lit"}, {1, 1, 0, 8, "tle"}, {7, 0, 0, 4, "star"}, {6, 0, 0, 4, "how"}}},
        {"G", {{5, 0, 0, 24, "I"}, {0, 0, 0, 8, ""}}},
        {"A7", {{4, 0, 1, 4, "won"}, {5, 0, 0, 4, "der"}, {6, 0, 0, 2, "what"}, {5, 0, 0, 2, ""}, {4, 0, 0, 4, "you"}, {3, 0, 0, 12, "are,"}, {5, -1, 0, 4, "a"}}},
        {"D", {{1, 0, 0, 32, "bove"}}},
    };
}

inline constexpr int kPixelsPer32nd = 8;

inline int UnderlineCount(int len32) { return len32 < 2 ? 3 : len32 < 4 ? 2 : len32 < 8 ? 1 : 0; }

// The melody in numbered notation on a line at lineY, following the printed
// score's placement rules for a 24-pixel note font at the canvas's resolution.
inline void DrawNumberedMelody(Canvas& c, int left, int lineY, const std::vector<MelodyMeasure>& tune) {
    const int lpy = c.LogPixelsY();
    const int P = MulDiv(18, lpy, 72);                 // note font: 18 points
    FontSpec note = MusicFont(kMusicFontFace, P);
    FontSpec second = MusicFont(kMusicFontFace, MulDiv(14, lpy, 72));
    FontSpec third = MusicFont(kMusicFontFace, MulDiv(12, lpy, 72), CharSet::Ansi);
    c.SetBkMode(BkMode::Transparent);
    c.SetTextColor(kBlack);
    if (!c.SelectFont(note))
        return;
    Size digit = c.GetTextExtent("2");
    const int D = digit.cy, dw = digit.cx;
    const int digitTop = lineY - D / 2;
    const int step = MulDiv(kPixelsPer32nd, lpy, 96);   // pixels per 32nd note
    const int quarter = 8 * step;
    int x = left;

    // Key header and time signature.
    c.SelectFont(third);
    c.SetTextAlign(TextAlign::Left | TextAlign::Top);
    Size third1 = c.GetTextExtent("1=");
    int headerTop = lineY - c.GetTextExtent("1").cy / 2;
    c.TextOut(x, headerTop, "1=D");
    x += c.GetTextExtent("1=D").cx + MulDiv(6, lpy, 96);
    (void)third1;
    c.SelectFont(note);
    c.SetTextAlign(TextAlign::Left | TextAlign::Top);
    c.TextOut(x, digitTop, "4\x90" "4");
    x += c.GetTextExtent("4\x90" "4").cx + MulDiv(10, lpy, 96);

    int prevX = -100, prevU = 0, prevBeat = -1;
    for (size_t m = 0; m < tune.size(); ++m) {
        c.SelectFont(note);
        c.SetTextAlign(TextAlign::Center | TextAlign::Top);
        c.TextOut(x, digitTop, m == 0 ? " ] " : " l ");
        x += dw;
        // chord name over the measure's first beat
        c.SelectFont(third);
        c.SetTextAlign(TextAlign::Left | TextAlign::Top);
        c.TextOut(x - dw / 2, lineY - P - P / 4 - c.GetTextExtent("A").cy / 2, tune[m].chord);
        int t = 0;
        prevBeat = -1;
        for (const MelodyNote& n : tune[m].notes) {
            int beat = t / 8;
            int nx = x + dw / 2 + t * step;
            c.SelectFont(note);
            c.SetTextAlign(TextAlign::Center | TextAlign::Top);
            c.TextOut(nx, digitTop, std::string(1, char('0' + n.degree)));
            if (n.accidental) {
                c.SetTextAlign(TextAlign::Right | TextAlign::Top);
                c.TextOut(nx - dw / 2, digitTop - 3 * lpy / 96, n.accidental > 0 ? "#" : "b");
                c.SetTextAlign(TextAlign::Center | TextAlign::Top);
            }
            int u = UnderlineCount(n.len32);
            for (int k = 1; k <= n.octave; ++k)
                c.TextOut(nx, digitTop - lpy / 96 - k * lpy * 5 / 96, "\xAF");
            for (int k = 1; k <= -n.octave; ++k)
                c.TextOut(nx, digitTop + u * lpy * 3 / 96 + (P - lpy * 17 / 96) + k * lpy * 5 / 96, "\xAF");
            // underlines, joined with the previous note of the same beat
            c.SetPen(Pen::Solid(kBlack, std::max(1, lpy / 96)));   // one 96th of an inch
            int uy = lineY + D / 2 - (P + lpy / 48);
            int shared = (beat == prevBeat) ? std::min(u, prevU) : 0;
            for (int i = 0; i < u; ++i) {
                int y = uy + i * lpy / 32;
                int from = i < shared ? prevX - dw / 2 : nx - dw / 2;
                c.MoveTo(from, y);
                c.LineTo(nx + dw / 2, y);
            }
            // duration dots and dashes
            int m32 = n.len32;
            int dots = (m32 == 3 || m32 == 6 || m32 == 12) ? 1 : (m32 == 7 || m32 == 14) ? 2 : 0;
            for (int k = 1; k <= dots; ++k)
                c.TextOut(nx + dw * 9 / 8 - lpy * 9 / 96 + k * dw * 3 / 4, digitTop + lpy * 7 / 96, "\xAF");
            int dashes = m32 == 16 ? 1 : m32 == 24 ? 2 : m32 == 32 ? 3 : 0;
            for (int k = 1; k <= dashes; ++k)
                c.TextOut(nx + k * quarter, digitTop, n.degree == 0 ? "0" : "\xB7");
            if (*n.lyric) {
                c.SelectFont(LabelFont(P * 13 / 24));
                c.TextOut(nx, lineY + P * 3 / 4, n.lyric);
            }
            prevX = nx;
            prevU = u;
            prevBeat = (t + n.len32) % 8 == 0 ? -1 : beat;
            t += n.len32;
        }
        x += 32 * step;
    }
    c.SelectFont(note);
    c.SetTextAlign(TextAlign::Center | TextAlign::Top);
    c.TextOut(x, digitTop, " } ");   // the repeat opened at the first measure ends here
    (void)second;
}

// Draws music-font bytes with the glyphs' music axis on axisY.
inline void AxisText(Canvas& c, int x, int axisY, const std::string& bytes, uint32_t hAlign = TextAlign::Center) {
    int px = -c.GetFont().height;
    c.SetTextAlign(hAlign | TextAlign::Baseline);
    c.TextOut(x, axisY + int(MusicGlyph::kAxis * px + 0.5), bytes);
}

// The melody on a treble staff: middle line at mid, with the staff engine's
// line spacing (font height + 2) / 4 and its stem and beam rules.
inline void DrawStaffMelody(Canvas& c, int left, int mid, const std::vector<MelodyMeasure>& tune) {
    const int P = MulDiv(24, c.LogPixelsY(), 96);
    const int sp = (P + 2) / 4;
    const double s = c.LogPixelsX() / 96.0;
    auto S = [&](int v) { return MulDiv(v, c.LogPixelsX(), 96); };
    const int step = S(kPixelsPer32nd);
    FontSpec note = MusicFont(kMusicFontFace, P);
    if (!c.SelectFont(note))
        return;
    c.SetBkMode(BkMode::Transparent);
    c.SetTextColor(kBlack);
    const int right = left + S(85) + int(tune.size()) * (32 * step + S(24));
    c.SetPen(Pen::Solid(kBlack, std::max(1, S(1))));
    for (int k = -2; k <= 2; ++k) {
        c.MoveTo(left, mid + k * sp);
        c.LineTo(right, mid + k * sp);
    }
    int x = left + S(11);
    AxisText(c, x + S(8), mid, "&");
    x += S(28);
    AxisText(c, x, mid - 2 * sp, "#");             // F sharp
    AxisText(c, x + S(9), mid - sp / 2, "#");      // C sharp
    x += S(26);
    AxisText(c, x, mid - sp, "4");
    AxisText(c, x, mid + sp, "4");
    x += S(20);
    // D major degrees 1-7 and their staff steps above D4 (a step is sp / 2)
    static const int kStep[] = {0, 0, 1, 2, 3, 4, 5, 6};
    auto noteY = [&](const MelodyNote& n) {
        int steps = kStep[n.degree] + 7 * n.octave;   // D4 = 0
        // D4 lies one step below the bottom line (E4 at mid + 2 sp)
        return mid + 2 * sp + sp / 2 - steps * sp / 2;
    };
    const int headW = c.GetTextExtent(" { ").cx;
    for (size_t m = 0; m < tune.size(); ++m) {
        AxisText(c, x, mid, m == 0 ? " ] " : " l ");
        x += S(18);
        int t = 0;
        const auto& notes = tune[m].notes;
        for (size_t i = 0; i < notes.size(); ++i) {
            const MelodyNote& n = notes[i];
            int nx = x + t * step;
            int ny = noteY(n);
            int steps = kStep[n.degree] + 7 * n.octave;
            bool onLine = (steps % 2) == 1;   // E4, G4, B4, D5, F5 lie on lines
            bool up = ny > mid;
            if (n.degree == 0) {
                FontSpec sym = MusicFont(kSymbolFontFace, P);   // the staff's own size
                c.SelectFont(sym);
                c.SetTextAlign(TextAlign::Center | TextAlign::Top);
                c.TextOut(nx, mid - c.GetTextExtent("Z").cy / 2, "Z");   // quarter rest
                c.SelectFont(note);
                t += n.len32;
                continue;
            }
            if (n.accidental)
                AxisText(c, nx - headW / 2, ny, n.accidental > 0 ? "#" : "b", TextAlign::Right);
            // ledger lines below the staff, each where the head reaches it (C4
            // on one, B3 hangs from one, D4 needs none)
            for (int ly = mid + 3 * sp; ly <= ny + sp / 4; ly += sp) {
                c.MoveTo(nx - sp * 2 + S(2), ly);
                c.LineTo(nx + sp * 2 + S(2), ly);
            }
            bool beamed = (n.len32 <= 4) && i + 1 < notes.size() && notes[i + 1].len32 == n.len32 &&
                          (t % 8) == 0 && notes[i + 1].degree != 0;
            if (beamed) {
                const MelodyNote& n2 = notes[i + 1];
                int nx2 = nx + n.len32 * step, ny2 = noteY(n2);
                bool bup = std::max(ny, ny2) > mid;
                AxisText(c, nx, ny, "\xF6");
                AxisText(c, nx2, ny2, "\xF6");
                int sx1 = bup ? nx + int(5.5 * s) : nx - int(1.75 * s);
                int sx2 = bup ? nx2 + int(5.5 * s) : nx2 - int(1.75 * s);
                int beamY = bup ? std::min(ny, ny2) - P : std::max(ny, ny2) + P;
                c.MoveTo(sx1, ny);
                c.LineTo(sx1, beamY);
                c.MoveTo(sx2, ny2);
                c.LineTo(sx2, beamY);
                int beams = n.len32 <= 2 ? 2 : 1;
                for (int b = 0; b < beams; ++b) {
                    int by = beamY + (bup ? 1 : -1) * b * P / 5;
                    c.FillSolidRect({sx1, by - (bup ? 0 : S(1)), sx2 + S(1), by + (bup ? S(2) : S(1))}, kBlack);
                }
                t += n.len32 + n2.len32;
                ++i;
                continue;
            }
            const char* glyph = n.len32 >= 32 ? "w" : n.len32 >= 16 ? (up ? "h" : "H") : n.len32 >= 8 ? (up ? "q" : "Q")
                              : n.len32 >= 4 ? (up ? "e" : "E") : (up ? "x" : "X");
            AxisText(c, nx, ny, glyph);
            if (n.len32 == 12 || n.len32 == 24 || n.len32 == 6) {
                // the dot sits half a space above the axis: on a line note it
                // lands in the space above, a space note keeps its own space
                AxisText(c, nx + headW, onLine ? ny : ny + sp / 2, "\xAF");
            }
            t += n.len32;
        }
        x += 32 * step + S(6);
    }
    AxisText(c, x - S(6), mid, " } ");
}

}  // namespace qk::test
