// The two music fonts of the suite, "ZelnorMus" and "ZelnorSym": their files
// in the application folder, their registration with fontconfig, and the
// glyph geometry that drawing code relies on (resources/fonts/README.md has
// the whole table of character codes).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/canvas/canvas.h"

namespace qk {

inline constexpr const char* kMusicFontFace = "ZelnorMus";
inline constexpr const char* kSymbolFontFace = "ZelnorSym";
// Font files in the application folder: "Zelnor.ttf" holds "ZelnorMus",
// "Zelnor.dll" (a TrueType file under the file name the suite uses) holds
// "ZelnorSym".
inline constexpr const char* kMusicFontFile = "Zelnor.ttf";
inline constexpr const char* kSymbolFontFile = "Zelnor.dll";

// Adds the two font files of the application folder to the fonts of this
// process (fontconfig's application fonts) and lets Pango see them. Call it at
// start-up, before the first text is drawn. Returns false with a message when
// a file is missing or not a font.
bool RegisterAppFonts(const std::string& appDir, std::string* error = nullptr);

// The font request for a music font, as the drawing code makes it: the face,
// a character (em) height in pixels, weight 400 and the character set.
FontSpec MusicFont(const char* face, int pixelHeight, CharSet charSet = CharSet::Symbol);

// Geometry of the music fonts, in fractions of the em (the font's pixel
// height). y grows upwards from the baseline here.
namespace MusicGlyph {
// Text cell: ascent and descent (the cell is 1.6 em high; its centre lies
// 0.345 em below the baseline).
inline constexpr double kAscent = 0.455;
inline constexpr double kDescent = 1.145;
// Digits and letters stand on the baseline; digits are 0.5 em high (two staff
// spaces) and 0.436 em wide.
inline constexpr double kDigitHeight = 0.5;
inline constexpr double kDigitAdvance = 0.436;
// The music axis: the middle of a digit, where note heads, accidentals, the
// staff's middle line, bar lines and the extension dash are centred.
inline constexpr double kAxis = 0.25;
// One staff space; a staff centred on the axis spans 2 spaces each way.
inline constexpr double kStaffSpace = 0.25;
// Note heads of the note glyphs sit kHeadOffset right of the centre of the
// glyph's advance; the head is kHeadWidth wide. A stem up is at the head's
// right edge, a stem down at its left edge, kStemLength from the head's centre.
inline constexpr double kHeadOffset = 0.067;
inline constexpr double kHeadWidth = 0.326;
inline constexpr double kStemWidth = 0.032;
inline constexpr double kStemLength = 0.875;
// The octave and duration dot 0xAF: its centre lies kDotHeight above the
// baseline (half a staff space above the axis).
inline constexpr double kDotHeight = 0.375;
// Advance of the blank 0x20 in the symbol character set.
inline constexpr double kBlankAdvance = 0.06;
}  // namespace MusicGlyph

// The y at which to draw a music glyph with the text alignment "top" so that
// its music axis lies on axisY (pixel height h of the font, from
// GetTextMetrics: ascent in pixels).
int MusicGlyphTopForAxis(int axisY, int pixelHeight, int ascent);

// What a font holds for one code point: the glyph, its ink, and which family
// actually answered (to see that no other font stood in).
struct GlyphInk {
    unsigned glyph = 0;        // 0: the font has no glyph for it
    // Ink box in units of a 1000-unit em, y up from the baseline; empty for a blank.
    int inkLeft = 0;
    int inkTop = 0;
    int inkWidth = 0;
    int inkHeight = 0;
    int advance = 0;
    std::string family;        // the family that answered
};
std::optional<GlyphInk> LookupGlyph(const std::string& face, char32_t codePoint);

}  // namespace qk
