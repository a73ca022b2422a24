/*
 * Turns notation items into strings of music-font glyph codes and draws them on a canvas, with
 * font sizes scaled from the screen's vertical dpi. Text builders return byte strings that are
 * mostly padded with a blank glyph on each side, and the draw functions select a font, align, draw
 * and measure those strings. Functions that change canvas state either hold a CanvasStateScope or
 * put the old text alignment back themselves. They return the extent they covered so callers can
 * lay out what follows, and a measure-only mode of the grace and symbol drawers returns the same
 * size without drawing.
 */
#include "notation-engine/draw/notationdraw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "model/inform.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "model/songtexts.h"
#include "model/symbols.h"
#include "model/textcodeconverter.h"
#include "model/versetext.h"
#include "platform/canvas/musicfonts.h"

namespace qk::notation {

// ---- fonts -----------------------------------------------------------------------

NotationFonts NotationFonts::ForDpi(int dpiY) {
    // A missing dpi counts as 96, where the fonts are 24, 18 and 14 px; at 144 dpi they become 36,
    // 27 and 21, and never less than 1.
    if (dpiY <= 0) dpiY = 96;
    NotationFonts f;
    f.musicPx = std::max(1, MulDiv(dpiY, 24, 96));
    f.secondPx = std::max(1, MulDiv(dpiY, 18, 96));
    f.thirdPx = std::max(1, MulDiv(dpiY, 14, 96));
    return f;
}

// Sizes that don't follow the screen: 20, 15 and 10 px.
NotationFonts NotationFonts::Fixed() { return {20, 15, 10}; }

FontSpec NotationFonts::Music() const { return MusicFont(kMusicFontFace, musicPx, CharSet::Symbol); }
FontSpec NotationFonts::Second() const { return MusicFont(kMusicFontFace, secondPx, CharSet::Symbol); }
FontSpec NotationFonts::Third() const { return MusicFont(kMusicFontFace, thirdPx, CharSet::Ansi); }
FontSpec NotationFonts::Symbols() const { return MusicFont(kSymbolFontFace, secondPx, CharSet::Symbol); }

// ---- the song's texts -------------------------------------------------------------

CodePage SongTextCodePage(const CMidiFile& song) { return qk::SongTextCodePage(song); }

CharSet SongTextCharSet(const CMidiFile& song, CharSet otherwise) {
    const CodePage page = SongTextCodePage(song);
    // Only the two Chinese system languages pick a Chinese character set; every other code page
    // gets `otherwise`.
    if (page.SystemLanguage() == CodePage::kSimplifiedChinese) return CharSet::Gb2312;
    if (page.SystemLanguage() == CodePage::kTraditionalChinese) return CharSet::ChineseBig5;
    return otherwise;
}

std::string SongTextSeparators(const CMidiFile& song) { return qk::SongTextSeparators(song); }

int BaselineForAxis(int axisY, int px) { return axisY + int(std::lround(MusicGlyph::kAxis * px)); }

void DrawOnAxis(Canvas& dc, int x, int axisY, int px, std::string_view bytes) {
    // Centre and baseline alignment makes x the glyph's centre and puts the baseline kAxis em
    // below the axis; the caller's alignment is restored afterwards.
    const uint32_t old = dc.SetTextAlign(TextAlign::Center | TextAlign::Baseline);
    dc.TextOut(x, BaselineForAxis(axisY, px), bytes);
    dc.SetTextAlign(old);
}

namespace {

int FontPx(Canvas& dc, const FontSpec& f) {
    // A negative height is a character height, whose magnitude is the em; a positive one, or for 0
    // the selected font's cell height, is divided by the cell's ascent plus descent, so 32 px
    // gives 20.
    if (f.height < 0) return -f.height;
    // A cell-height request: the music fonts' cell is 1.6 em.
    const int h = f.height > 0 ? f.height : dc.GetTextMetrics().height;
    return std::max(1, int(std::lround(h / (MusicGlyph::kAscent + MusicGlyph::kDescent))));
}

std::string Bytes(std::initializer_list<uint8_t> codes) {
    std::string s;
    // Each code becomes one char, so glyph codes above 0x7F keep their byte value.
    for (uint8_t c : codes) s.push_back(char(c));
    return s;
}

}  // namespace

// ---- accidentals -------------------------------------------------------------------

int AccidentalRightX(int inkLeft, int px) {
    // The glyphs' own blank of 0.03 em on their right is not counted on: the
    // advance the canvas aligns by is rounded to whole pixels.
    return inkLeft - std::max(1, px / 32);
}

int DigitInkLeftOfCentre(int digit, int px) {
    // Thousandths of an em, from the music font's outlines.
    static constexpr std::array<int, 8> kLeft = {173, 143, 168, 166, 185, 165, 170, 162};
    // The digit is clamped to 0-7 before indexing; digit 3 at 24 px gives 166 * 24 / 1000 = 3.98,
    // rounded to 4 px.
    return int(std::lround(kLeft[std::size_t(std::clamp(digit, 0, 7))] * px / 1000.0));
}

uint8_t AccidentalGlyph(int accidental) {
    switch (accidental) {
    case 2: return Glyph::kDoubleSharp;
    case 1: return Glyph::kSharp;
    case 0: return Glyph::kNatural;
    case -1: return Glyph::kFlat;
    case -2: return Glyph::kDoubleFlat;
    // Any accidental outside -2..2 gives 0.
    default: return 0;
    }
}

// ---- bar lines -------------------------------------------------------------------------

std::string BarLineText(int kind) {
    using namespace Glyph;
    // Each bar line is its glyph between blank glyphs; the double repeat builds dots, thin, thick,
    // thin, dots, and an ending gets no text at all.
    switch (kind) {
    case kBarFinalKind: return Bytes({kBlank, kBarFinal, kBlank});
    case kBarRepeatStartKind: return Bytes({kBlank, kRepeatStart, kBlank});
    case kBarRepeatEndKind: return Bytes({kBlank, kRepeatEnd, kBlank});
    case kBarRepeatBothKind:
        return Bytes({kBlank, kRepeatDots, kBlank, kBarPlain, kBlank, kThickBar, kBlank, kBarPlain, kBlank,
                      kRepeatDots, kBlank});
    case kBarEndingKind: return {};
    case kBarStyle16Kind: return Bytes({kBlank, kBarStyle16, kBlank});
    default: return Bytes({kBlank, kBarPlain, kBlank});
    }
}

int DrawBarLine(Canvas& dc, int x, int axisY, int kind, const FontSpec& musicFont) {
    const std::string text = BarLineText(kind);
    // Without text or without the font nothing is drawn and the width is 0; the scope restores the
    // canvas state on every return, and the width returned includes the blanks.
    if (text.empty()) return 0;
    CanvasStateScope scope(dc);
    if (!dc.SelectFont(musicFont)) return 0;
    DrawOnAxis(dc, x, axisY, FontPx(dc, musicFont), text);
    return dc.GetTextExtent(text).cx;
}

std::string EndingText(uint32_t mask) {
    std::string s;
    // Bit n names ending n + 1, in ascending order: a mask of 5 gives "1,3", and 0 gives an empty
    // string.
    for (int bit = 0; bit < 32; ++bit) {
        if (((mask >> bit) & 1u) == 0) continue;
        if (!s.empty()) s += ',';
        s += std::to_string(bit + 1);
    }
    return s;
}

uint32_t EndingMask(const CInformation& mark) {
    uint32_t mask = 0;
    const std::vector<uint8_t>& data = mark.GetData();
    // At most four data bytes, lowest first: {0x05, 0x01} gives 0x105; missing bytes leave their
    // bits 0.
    for (std::size_t i = 0; i < 4 && i < data.size(); ++i) mask |= uint32_t{data[i]} << (8 * i);
    return mask;
}

Rect DrawEndingBracket(Canvas& dc, int x, int topY, int width, uint32_t mask, const FontSpec& textFont) {
    const std::string text = EndingText(mask);
    // A mask without bits draws nothing and returns an empty rectangle.
    if (text.empty()) return {};
    CanvasStateScope scope(dc);
    if (!dc.SelectFont(textFont)) return {};
    const Size ext = dc.GetTextExtent(text);
    // The hook is three quarters of the text height, at least 4 px, and the width grows to hold
    // the text with 3 px on each side: text 20 by 16 gives a hook of 12 and a width of at least
    // 26.
    const int hook = std::max(4, ext.cy * 3 / 4);
    width = std::max(width, ext.cx + 6);
    dc.MoveTo(x, topY + hook);
    dc.LineTo(x, topY);
    dc.LineTo(x + width, topY);
    dc.SetTextAlign(TextAlign::Left | TextAlign::Top);
    dc.TextOut(x + 3, topY + 1, text);
    // The rectangle reaches down to whichever is lower, the hook's end or the text.
    return Rect{x, topY, x + width, topY + std::max(hook, ext.cy + 1)};
}

// ---- numbered notation ------------------------------------------------------------------

int NumberedDigit(int key) {
    // Pitch class 0 and 1 give 1, 2 and 3 give 2, and so on, so a black key takes the digit below
    // it: key 61 gives 1; a key of 0 or less gives 0.
    static constexpr std::array<int, 12> kDigits = {1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6, 7};
    if (key <= 0) return 0;
    return kDigits[std::size_t(key % 12)];
}

// Key 60 gives octave 0, 72 gives 1, 59 gives -1.
int NumberedOctave(int key) { return key <= 0 ? 0 : key / 12 - 5; }

int UnderlineCount(int64_t length, int ticksPerQuarter) {
    // Lengths are counted in 32nd notes, at least one tick each: with 480 ticks a quarter, 120
    // ticks is 2 units and gets 2 underlines, 240 gets 1, and a zero length gets 3.
    const int64_t q = std::max<int64_t>(1, ticksPerQuarter / 8);
    const int64_t n = length / q;
    if (n < 2) return 3;
    if (n < 4) return 2;
    if (n < 8) return 1;
    return 0;
}

int LengthDots(int len32) {
    // Lengths in 32nds: 3, 6 and 12 take one dot (2 + 1, 4 + 2, 8 + 4), 7 and 14 take two.
    if (len32 == 3 || len32 == 6 || len32 == 12) return 1;
    if (len32 == 7 || len32 == 14) return 2;
    return 0;
}

int LengthDashes(int len32) {
    // 16, 24 and 32 take one, two and three dashes; 24 therefore gets no dot in LengthDots.
    if (len32 == 16) return 1;
    if (len32 == 24) return 2;
    if (len32 == 32) return 3;
    return 0;
}

int StaffDots(int len32) {
    // Unlike LengthDots, 24 is dotted here, as staff notation has no dashes.
    if (len32 == 3 || len32 == 6 || len32 == 12 || len32 == 24) return 1;
    if (len32 == 7 || len32 == 14) return 2;
    return 0;
}

bool KeyHeaderTonic(int key, char& sign, char& letter) {
    struct Name {
        char sign;
        char letter;
    };
    static constexpr std::array<Name, 15> kNames = {{{'b', 'C'}, {'b', 'G'}, {'b', 'D'}, {'b', 'A'}, {'b', 'E'},
                                                     {'b', 'B'}, {0, 'F'}, {0, 'C'}, {0, 'G'}, {0, 'D'},
                                                     {0, 'A'}, {0, 'E'}, {0, 'B'}, {'#', 'F'}, {'#', 'C'}}};
    // Negative keys count flats and positive ones sharps: -7 gives flat C, 0 gives C with no sign
    // (0), 7 gives sharp C; outside that range the outputs are left as they were.
    if (key < -7 || key > 7) return false;
    sign = kNames[std::size_t(key + 7)].sign;
    letter = kNames[std::size_t(key + 7)].letter;
    return true;
}

// ---- displayed keys -------------------------------------------------------------------------

bool IsBlackPitchClass(int pc) { return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10; }

int DisplayKey(bool absoluteKey, int key, int accidental, int keySignature) {
    int k = key + accidental;
    if (!absoluteKey) k -= CMidiFile::KeyToTonicOffset(keySignature);
    return k;
}

int DisplayKey(const CMidiFile& song, const CNoteData& note) {
    return DisplayKey(song.IsAbsoluteKey(), note.key, note.accidental, song.KeySignatureAt(note.GetTick()));
}

void NumberedKey(bool absoluteKey, int key, int accidental, int keySignature, int& outKey, int& outAccidental) {
    // Blackness is judged on the stored key alone, before its accidental is added.
    const bool black = key > 0 && IsBlackPitchClass(key % 12);
    if (key <= 0 || (!absoluteKey && !black)) {
        outKey = key;
        outAccidental = accidental;
        return;
    }
    // A digit names a white key of the tonic's scale: a stored key between two
    // degrees (a relative black key, as a file may hold) or a sounding key is
    // split into the degree below and a sharp, with any accidental added first.
    int k = key + accidental;
    if (absoluteKey) k += CMidiFile::KeyToTonicOffset(keySignature);
    uint8_t sk = 0;
    int8_t sa = 0;
    CNoteData::SplitMidiKey(k, sk, sa);
    outKey = sk;
    outAccidental = sa;
}

// ---- symbols -----------------------------------------------------------------------------------

bool IsSpanSymbol(int type) { return (type >= kSymbolWedgeOpen && type <= kSymbolSlurBelow) || type == kSymbolTextSpan; }

namespace {
// Indices 0-7 hold 0, so PaletteGlyphText gives them no text.
constexpr std::array<uint8_t, kPaletteSize> kPalette = {
    0,    0,    0,    0,    0,    0,    0,    0,                                       // 0-7
    0x6d, 0x4d, 0x54, 0x56, 0x55, 0xb7, 0xe0, 0xd1, 0xb0, 0xb1, 0x28, 0x29, 0x3e, 0x76,  // 8-21
    0x5e, 0xb8, 0xb9, 0x70, 0x50, 0x46, 0x66, 0xc4, 0xec, 0x53, 0x83, 0xb6, 0x80, 0x67,  // 22-35
    0x23, 0x2f, 0x36, 0x32, 0x27, 0x6b, 0x26, 0x29, 0x38, 0x24, 0x71, 0x4f, 0x42, 0x39,  // 36-49
    0x7c, 0x28, 0x22, 0x3d, 0x3e, 0x72, 0x40, 0x41, 0x75, 0x44, 0x45, 0x6d, 0x46, 0x6c,  // 50-63
    0x66, 0x49, 0x4a, 0x6b, 0x2a, 0x4c, 0x7d, 0x48, 0x2b, 0x53, 0x4d, 0x47, 0x4e, 0x55,  // 64-77
    0x51, 0x3f, 0x52, 0x25, 0x3c, 0x2d, 0x56, 0x2e, 0x58, 0x30, 0x50, 0x64, 0x3b, 0x33,  // 78-91
    0x5f, 0x5b, 0x4b, 0x5c, 0x43, 0x54, 0x5e, 0x35, 0x60, 0x61, 0x62, 0x63, 0x68, 0x69,  // 92-105
    0x6a, 0x6e, 0x5d, 0x6f, 0x79, 0x70, 0x76, 0x3a, 0x37, 0x5a, 0x78, 0x57, 0x59,        // 106-118
};
}  // namespace

uint8_t PaletteGlyph(int index) {
    // An index outside the table gives 0, the same as a palette slot without a glyph.
    if (index < 0 || index >= kPaletteSize) return 0;
    return kPalette[std::size_t(index)];
}

// Indices from 36 upward give selector 1, all lower ones 0.
int PaletteFontSelector(int index) { return index >= 36 ? 1 : 0; }

std::string PaletteGlyphText(int index) {
    const uint8_t g = PaletteGlyph(index);
    if (g == 0) return {};
    return Bytes({Glyph::kBlank, g, Glyph::kBlank});
}

namespace {

// The count is clamped to 1-3 so the three-entry per-note arrays are never overrun, even for a
// count of 0.
int GraceCount(const CGraceRecord& r) { return std::clamp(r.count, 1, 3); }

std::string GraceNoteText(const CGraceRecord& r, int i) {
    std::string s;
    // Accidental glyphs come before the step glyph, so the step glyph is always the last byte of a
    // note's text; a double flat is two flat glyphs.
    switch (r.accidental[std::size_t(i)]) {
    case -2: s += Bytes({Glyph::kGraceFlat, Glyph::kGraceFlat}); break;
    case -1: s += char(Glyph::kGraceFlat); break;
    case 1: s += char(Glyph::kGraceSharp); break;
    case 2: s += char(Glyph::kGraceDoubleSharp); break;
    default: break;
    }
    int step = r.step[std::size_t(i)];
    // A step outside 0-6 is drawn as step 0.
    if (step < 0 || step > 6) step = 0;
    s += char(Glyph::kGraceFirstStep + step);
    return s;
}

}  // namespace

std::string GraceText(const CGraceRecord& record) {
    std::string s(1, char(Glyph::kBlank));
    for (int i = 0; i < GraceCount(record); ++i) s += GraceNoteText(record, i);
    s += char(Glyph::kBlank);
    return s;
}

Size DrawGraceNotes(Canvas& dc, const CGraceRecord& record, Point at, bool draw) {
    const std::string text = GraceText(record);
    // The size is measured in the currently selected font; when not drawing, only this size is
    // returned.
    const Size size = dc.GetTextExtent(text);
    if (!draw) return size;
    const int em = FontPx(dc, dc.GetFont());
    // The group ends at at.x, so it stands to the left of that point.
    const int left = at.x - size.cx;
    CanvasStateScope scope(dc);
    dc.SetTextAlign(TextAlign::Left | TextAlign::Top);
    // The glyphs are centred on the cell centre: the cell is centred on y.
    dc.TextOut(left, at.y - size.cy / 2, text);
    // The pen is em / 24 wide, at least 1 px.
    dc.SetPen(Pen::Solid(dc.GetTextColor(), std::max(1, em / 24)));

    // Each note's x span, from the prefix widths.
    const int count = GraceCount(record);
    std::array<int, 3> noteLeft{}, noteRight{};
    // The prefix grows note by note: its width before a note's step glyph gives the note's left
    // edge and after it the right edge, so accidentals stay left of the beam.
    std::string prefix(1, char(Glyph::kBlank));
    for (int i = 0; i < count; ++i) {
        const std::string acc = GraceNoteText(record, i);
        prefix += acc.substr(0, acc.size() - 1);
        noteLeft[std::size_t(i)] = left + dc.GetTextExtent(prefix).cx;
        prefix += acc.back();
        noteRight[std::size_t(i)] = left + dc.GetTextExtent(prefix).cx;
    }
    // The small digits stand about a fifth of the em around the centre.
    const int digitHalf = std::max(2, em / 5);
    // The gap is 0.064 em, at least 2 px: at 20 px the beams start 4 + 2 = 6 px above at.y and
    // stack upward.
    const int beamGap = std::max(2, int(std::lround(em * 0.04 * 1.6)));
    const int beamTop = at.y - digitHalf - beamGap;
    const int x0 = noteLeft[0];
    const int x1 = noteRight[std::size_t(count - 1)];
    const int beams = std::clamp(record.beams, 1, 3);
    for (int b = 0; b < beams; ++b) {
        dc.MoveTo(x0, beamTop - b * beamGap);
        dc.LineTo(x1, beamTop - b * beamGap);
    }
    // The stem joins the beams to the side of the main note, the closing
    // stroke slants towards it.
    const int stemLen = std::max(3, int(std::lround(em * 0.1 * 1.6)));
    const int topBeam = beamTop - (beams - 1) * beamGap;
    // With `after` 0 the stem stands at the right end of the group, otherwise at the left end.
    if (record.after == 0) {
        dc.MoveTo(x1, beamTop);
        dc.LineTo(x1, topBeam - stemLen);
        dc.MoveTo(x1 - stemLen, topBeam - stemLen / 2 - beamGap);
        dc.LineTo(x1 + stemLen / 2, topBeam - stemLen - beamGap);
    } else {
        dc.MoveTo(x0, beamTop);
        dc.LineTo(x0, topBeam - stemLen);
        dc.MoveTo(x0 - stemLen / 2, topBeam - stemLen / 2);
        dc.LineTo(x0 + stemLen / 2, topBeam - stemLen - beamGap);
    }
    // Ledger strokes of the octave: above for higher octaves, below for lower.
    const int ledgerGap = std::max(2, int(std::lround(em * 1.6 / 15)));
    for (int i = 0; i < count; ++i) {
        const int o = record.octave[std::size_t(i)];
        if (o == 4 || o < 1 || o > 7) continue;
        const int n = std::abs(o - 4);
        const int lx0 = noteLeft[std::size_t(i)] + 1;
        const int lx1 = noteRight[std::size_t(i)] - 1;
        for (int k = 1; k <= n; ++k) {
            const int y = o > 4 ? topBeam - stemLen - k * ledgerGap : at.y + digitHalf + k * ledgerGap;
            dc.MoveTo(lx0, y);
            dc.LineTo(lx1, y);
        }
    }
    return size;
}

Size DrawSymbolData(Canvas& dc, const CSymbolData& symbol, Point at, bool draw) {
    if (symbol.type == kSymbolGrace) {
        // A grace symbol without a record draws one default note, so it still has a size.
        CGraceRecord empty;
        empty.count = 1;
        const CGraceRecord* r = symbol.GetGraceRecord();
        return DrawGraceNotes(dc, r != nullptr ? *r : empty, at, draw);
    }
    const Size size = dc.GetTextExtent(symbol.text);
    if (draw && !symbol.text.empty()) {
        // Other symbols are centred on at.x and on at.y vertically; the caller's alignment is
        // restored.
        const uint32_t old = dc.SetTextAlign(TextAlign::Center | TextAlign::Top);
        dc.TextOut(at.x, at.y - size.cy / 2, symbol.text);
        dc.SetTextAlign(old);
    }
    return size;
}

}  // namespace qk::notation
