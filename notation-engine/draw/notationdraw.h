// Drawing helpers shared by the note views' engines and the printed score.
//
// What both notations and both places (screen views and printed pages) draw
// alike lives here: the set of music fonts a painter works with, the character
// codes of the music glyphs, the bar-line glyphs and ending brackets, the
// accidental and key-name tables, the numbered notation's digit and length
// marks, one symbol of a track's symbol list (glyph, text, grace notes), the
// symbol palette's glyph table, and the displayed key of a note for staff and
// piano-roll drawing.
//
// Music glyphs are placed on their music axis (resources/fonts/README.md):
// drawn with the text alignment "baseline" at axis y + a quarter of the font's
// pixel height, note heads, accidentals, bar lines and dashes are centred on
// the axis.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/canvas/canvas.h"
#include "platform/codepage.h"

class CMidiFile;
class CNoteData;
class CSymbolData;
struct CGraceRecord;
class CInformation;

namespace qk::notation {

// ---- glyph codes of the music fonts -----------------------------------------
namespace Glyph {
inline constexpr uint8_t kBlank = 0x20;
inline constexpr uint8_t kSharp = 0x23;
inline constexpr uint8_t kFlat = 0x62;
inline constexpr uint8_t kNatural = 0x6E;
inline constexpr uint8_t kDoubleSharp = 0xC0;
inline constexpr uint8_t kDoubleFlat = 0xBA;
inline constexpr uint8_t kTrebleClef = 0x26;
inline constexpr uint8_t kBassClef = 0x3F;
inline constexpr uint8_t kDot = 0xAF;
inline constexpr uint8_t kDash = 0xB7;
inline constexpr uint8_t kXHead = 0x81;
inline constexpr uint8_t kBlackHead = 0xF6;
inline constexpr uint8_t kWhole = 0x77;
inline constexpr uint8_t kHalfUp = 0x68;
inline constexpr uint8_t kQuarterUp = 0x71;
inline constexpr uint8_t kEighthUp = 0x65;
inline constexpr uint8_t kSixteenthUp = 0x78;
inline constexpr uint8_t kThirtySecondUp = 0x72;
inline constexpr uint8_t kHalfDown = 0x48;
inline constexpr uint8_t kQuarterDown = 0x51;
inline constexpr uint8_t kEighthDown = 0x45;
inline constexpr uint8_t kSixteenthDown = 0x58;
inline constexpr uint8_t kThirtySecondDown = 0x52;
inline constexpr uint8_t kBarPlain = 0x6C;
inline constexpr uint8_t kBarFinal = 0xD3;
inline constexpr uint8_t kRepeatStart = 0x5D;
inline constexpr uint8_t kRepeatEnd = 0x7D;
inline constexpr uint8_t kRepeatDots = 0x7B;
inline constexpr uint8_t kThickBar = 0x5B;
inline constexpr uint8_t kBarStyle16 = 0x40;
inline constexpr uint8_t kSpanStart = 0xD9;
inline constexpr uint8_t kSpanLine = 0x6D;
inline constexpr uint8_t kTempoNote = 0x71;
inline constexpr uint8_t kGraceFlat = 0x69;
inline constexpr uint8_t kGraceSharp = 0x49;
inline constexpr uint8_t kGraceDoubleSharp = 0x81;
inline constexpr uint8_t kGraceFirstStep = 0xA0;  // + step 0..6
inline constexpr uint8_t kTimeSlash = 0x90;
}  // namespace Glyph

// ---- fonts -------------------------------------------------------------------
// The four fonts of a note painter: "ZelnorMus" at the music size and at the
// second size in the symbol character set, "ZelnorMus" at the third size in
// the ANSI character set (letters, numbers, user texts) and "ZelnorSym" at the
// second size in the symbol character set. Sizes are pixel (em) heights.
struct NotationFonts {
    int musicPx = 24;
    int secondPx = 18;
    int thirdPx = 14;

    // 24, 18 and 14 pixels at 96 dots per inch, scaled to the resolution.
    static NotationFonts ForDpi(int dpiY);
    // The fixed sizes 20, 15 and 10 of small painters (chord grid, piano roll).
    static NotationFonts Fixed();

    FontSpec Music() const;
    FontSpec Second() const;
    FontSpec Third() const;
    FontSpec Symbols() const;
};

// ---- the song's texts --------------------------------------------------------
// The code page of a song's texts (lyrics): the Chinese one its converter found
// them to be in, else the active one. The notes view, the lyrics frame, the
// chord grid's melody rows and the printed score all read lyric bytes by it,
// whatever the language of the user interface.
CodePage SongTextCodePage(const CMidiFile& song);
// The character set of a font that draws the song's texts: GB2312 or Big5 for
// Chinese texts, else `otherwise`.
CharSet SongTextCharSet(const CMidiFile& song, CharSet otherwise);
// The characters that stay with the syllable before them in the song's texts:
// the song's punctuation text, and the punctuation of the code page its texts
// are in (a Chinese song's full-width commas and stops on any system).
std::string SongTextSeparators(const CMidiFile& song);

// The baseline y at which a music glyph of a font of pixel height px has its
// music axis on axisY (draw with TextAlign::Baseline).
int BaselineForAxis(int axisY, int px);

// Draws bytes in the selected font with the text alignment centre + baseline
// so that the glyphs' music axis lies on axisY.
void DrawOnAxis(Canvas& dc, int x, int axisY, int px, std::string_view bytes);

// ---- accidentals ---------------------------------------------------------------
// The glyph of an accidental -2..+2 (by its code 3 - accidental: double sharp,
// sharp, natural, flat, double flat); 0 outside that range.
uint8_t AccidentalGlyph(int accidental);
// How far the ink of the music font's digit 0-7 reaches left of the centre
// of its advance, in pixels for a font of px pixels.
int DigitInkLeftOfCentre(int digit, int px);
// The x at which an accidental of a music font of px pixels is drawn with
// the text alignment right so that its ink ends one pixel per 32 (at least
// one) left of inkLeft, the left edge of the note head or digit it belongs to.
int AccidentalRightX(int inkLeft, int px);

// ---- bar lines -------------------------------------------------------------------
// Bar-line kinds of the measure furniture (and of measure marks).
inline constexpr int kBarPlainKind = 1;
inline constexpr int kBarFinalKind = 2;
inline constexpr int kBarRepeatStartKind = 3;
inline constexpr int kBarRepeatEndKind = 4;
inline constexpr int kBarRepeatBothKind = 5;
inline constexpr int kBarEndingKind = 15;
inline constexpr int kBarStyle16Kind = 16;

// The glyph text of a bar-line kind, the glyphs between blanks: " l " for
// kind 1 and any kind without a glyph of its own, 0xD3 for 2, "]" for 3, "}"
// for 4, the sequence "{ l [ l {" for 5, "@" for 16. Kind 15 (an ending
// bracket) has no glyph text: empty.
std::string BarLineText(int kind);

// Draws the bar line of a kind in the given music font (pixel height px),
// centred on x, its middle on the staff's middle line axisY; returns the
// width of the glyph text. Kind 15 draws nothing (see DrawEndingBracket).
int DrawBarLine(Canvas& dc, int x, int axisY, int kind, const FontSpec& musicFont);

// The numbers of the set bits 1..32 of an ending mask: "1" for bit 0, "1,3"
// for bits 0 and 2; empty for 0.
std::string EndingText(uint32_t mask);
// The ending mask of a measure mark (its data as a little-endian u32).
uint32_t EndingMask(const CInformation& mark);

// Draws an ending bracket from x over width pixels: a hook down at its start
// and a line above the staff at topY, and the ending numbers in the text font
// just right of the hook below the line. Nothing for a mask of 0. Returns the
// rectangle drawn (empty for nothing).
Rect DrawEndingBracket(Canvas& dc, int x, int topY, int width, uint32_t mask, const FontSpec& textFont);

// ---- numbered notation ------------------------------------------------------------
// The scale degree 1..7 of a stored key relative to the tonic (pitch classes
// 0,1 -> 1; 2,3 -> 2; 4 -> 3; 5,6 -> 4; 7,8 -> 5; 9,10 -> 6; 11 -> 7); 0 for
// a rest (key 0).
int NumberedDigit(int key);
// The octave of a stored key: key / 12 - 5 (key 60 is octave 0); 0 for a rest.
int NumberedOctave(int key);
// Underlines under a note of a length: 3 below two 32nds, 2 below four, 1
// below eight, else 0 (at least one tick per 32nd).
int UnderlineCount(int64_t length, int ticksPerQuarter);
// The length mark of a length in 32nds: 1 dot for 3, 6 and 12, 2 dots for 7
// and 14; 1, 2 or 3 dashes for 16, 24 and 32.
int LengthDots(int len32);
int LengthDashes(int len32);
// Augmentation dots of a staff note's displayed length in 32nds: one for 3,
// 6, 12 and 24, two for 7 and 14.
int StaffDots(int len32);

// The key header's tonic of a key signature -7..+7: sign 0, '#' or 'b' (music
// glyphs) and the letter A-G (to be drawn in the text font). False outside the
// range.
bool KeyHeaderTonic(int key, char& sign, char& letter);

// ---- displayed keys ------------------------------------------------------------------
// True for the pitch classes of the black keys (1, 3, 6, 8, 10).
bool IsBlackPitchClass(int pitchClass);
// The key a staff or piano roll shows for a stored key and accidental in a
// measure of the key signature: the sounding key. With the song's absolute-key
// flag set the stored key is that key already; otherwise the tonic's pitch
// class is added (CMidiFile::KeyToTonicOffset). Not clamped.
int DisplayKey(bool absoluteKey, int key, int accidental, int keySignature);
int DisplayKey(const CMidiFile& song, const CNoteData& note);
// The key and accidental a numbered painter shows: relative to the tonic of
// the key signature, always a degree of the scale (a white relative key) with
// an accidental. Stored keys are that already unless the song's absolute-key
// flag is set (then the sounding key is moved by the tonic) or the stored key
// lies between two degrees; those are split into the degree below and a sharp.
void NumberedKey(bool absoluteKey, int key, int accidental, int keySignature, int& outKey, int& outAccidental);

// ---- symbols ---------------------------------------------------------------------------
// Symbol types of a track's symbol list.
inline constexpr int kSymbolWedgeOpen = 0;
inline constexpr int kSymbolWedgeClose = 1;
inline constexpr int kSymbolSlurAbove = 2;
inline constexpr int kSymbolSlurBelow = 3;
inline constexpr int kSymbolText = 4;
inline constexpr int kSymbolTempo = 5;
inline constexpr int kSymbolGrace = 6;
inline constexpr int kSymbolTextSpan = 7;
inline constexpr int kSymbolMusicGlyph = 8;
inline constexpr int kSymbolSymbolGlyph = 9;
bool IsSpanSymbol(int type);

// The symbol palette: 119 entries; 0-7 are the kinds of the same number, 8-118
// glyphs of the music font (below 36) or of the symbol font (from 36).
inline constexpr int kPaletteSize = 119;
uint8_t PaletteGlyph(int index);     // 0 for 0-7 and outside the palette
int PaletteFontSelector(int index);  // 0 music font, 1 symbol font
std::string PaletteGlyphText(int index);  // " " + glyph + " ", empty without a glyph

// The text of a grace-notes symbol: " ", per note its accidental glyphs
// (-2: two small flats, -1: a small flat, +1: a small sharp, +2: the double
// sharp) and its small digit 0xA0 + step, then " ". Steps outside 0..6 count
// as 0, a count outside 1..3 as its nearest.
std::string GraceText(const CGraceRecord& record);

// Draws one symbol (glyph, text or grace notes) in the selected font at a
// point and returns its size; with draw false it only measures. Texts and
// glyphs are centred on the point; grace notes stand left of it, with their
// beams, stem, closing stroke and ledger strokes.
Size DrawSymbolData(Canvas& dc, const CSymbolData& symbol, Point at, bool draw);
// The same for a grace record alone (the grace dialog's preview).
Size DrawGraceNotes(Canvas& dc, const CGraceRecord& record, Point at, bool draw);

}  // namespace qk::notation
