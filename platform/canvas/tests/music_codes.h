// The character codes that the drawing code draws in the two music fonts,
// gathered from the notation engine, the numbered and staff painters, the
// printed score, the symbol palette and the text-item server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qk::test {

struct MusicCode {
    uint8_t code;
    const char* meaning;
};

// "ZelnorMus" in the symbol character set.
inline const std::vector<MusicCode> kMusSymbolCodes = {
    {0x20, "blank between glyphs"},
    {0x23, "sharp"},
    {0x62, "flat"},
    {0x6E, "natural"},
    {0xC0, "double sharp"},
    {0xBA, "double flat"},
    {0x26, "treble clef"},
    {0x3F, "bass clef"},
    {0x30, "digit 0 / rest"},
    {0x31, "digit 1"},
    {0x32, "digit 2"},
    {0x33, "digit 3"},
    {0x34, "digit 4"},
    {0x35, "digit 5"},
    {0x36, "digit 6"},
    {0x37, "digit 7"},
    {0x38, "digit 8"},
    {0x39, "digit 9"},
    {0x3D, "equals sign of 1= and tempo"},
    {0x2C, "comma of ending numbers"},
    {0x41, "tonic letter A"},
    {0x42, "tonic letter B"},
    {0x43, "tonic letter C"},
    {0x44, "tonic letter D"},
    {0x46, "tonic letter F"},
    {0x47, "tonic letter G"},
    {0x77, "whole note"},
    {0x68, "half note, stem up"},
    {0x48, "half note, stem down"},
    {0x71, "quarter note, stem up; tempo note"},
    {0x51, "quarter note, stem down"},
    {0x65, "eighth note, stem up"},
    {0x45, "eighth note, stem down"},
    {0x78, "sixteenth note, stem up"},
    {0x58, "sixteenth note, stem down"},
    {0x72, "thirty-second note, stem up"},
    {0x52, "thirty-second note, stem down"},
    {0xF6, "bare black note head"},
    {0xAF, "octave and duration dot"},
    {0xB7, "extension dash"},
    {0x81, "note shown as X; grace double sharp"},
    {0x90, "time-signature bar"},
    {0x6C, "plain bar line"},
    {0xD3, "final bar line"},
    {0x5D, "repeat start"},
    {0x7D, "repeat end"},
    {0x7B, "repeat dots"},
    {0x5B, "thick bar"},
    {0x40, "bar mark of style 16"},
    {0xD9, "text span start"},
    {0x6D, "text span continuation; palette glyph"},
    {0x69, "grace flat"},
    {0x49, "grace sharp"},
    {0xA0, "grace note 1"},
    {0xA1, "grace note 2"},
    {0xA2, "grace note 3"},
    {0xA3, "grace note 4"},
    {0xA4, "grace note 5"},
    {0xA5, "grace note 6"},
    {0xA6, "grace note 7"},
    // symbol palette, indexes 8-35
    {0x4D, "palette"}, {0x54, "palette"}, {0x56, "palette"}, {0x55, "palette"}, {0xE0, "palette"},
    {0xD1, "palette"}, {0xB0, "palette"}, {0xB1, "palette"}, {0x28, "palette"}, {0x29, "palette"},
    {0x3E, "palette"}, {0x76, "palette"}, {0x5E, "palette"}, {0xB8, "palette"}, {0xB9, "palette"},
    {0x70, "palette"}, {0x50, "palette"}, {0x66, "palette"}, {0xC4, "palette"}, {0xEC, "palette"},
    {0x53, "palette"}, {0x83, "palette"}, {0xB6, "palette"}, {0x80, "palette"}, {0x67, "palette"},
};

// "ZelnorMus" in the ANSI character set: texts (the key header "1=" with the
// tonic letters, ending numbers ",%d", tempo "=%d", the user's texts).
inline const std::string kMusAnsiText =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

// The symbol palette, indexes 8-118 (glyph byte of each index).
inline const std::vector<uint8_t> kPaletteBytes = {
    0x6d, 0x4d, 0x54, 0x56, 0x55, 0xb7, 0xe0, 0xd1, 0xb0, 0xb1, 0x28, 0x29, 0x3e, 0x76, 0x5e, 0xb8, 0xb9,
    0x70, 0x50, 0x46, 0x66, 0xc4, 0xec, 0x53, 0x83, 0xb6, 0x80, 0x67, 0x23, 0x2f, 0x36, 0x32, 0x27, 0x6b,
    0x26, 0x29, 0x38, 0x24, 0x71, 0x4f, 0x42, 0x39, 0x7c, 0x28, 0x22, 0x3d, 0x3e, 0x72, 0x40, 0x41, 0x75,
    0x44, 0x45, 0x6d, 0x46, 0x6c, 0x66, 0x49, 0x4a, 0x6b, 0x2a, 0x4c, 0x7d, 0x48, 0x2b, 0x53, 0x4d, 0x47,
    0x4e, 0x55, 0x51, 0x3f, 0x52, 0x25, 0x3c, 0x2d, 0x56, 0x2e, 0x58, 0x30, 0x50, 0x64, 0x3b, 0x33, 0x5f,
    0x5b, 0x4b, 0x5c, 0x43, 0x54, 0x5e, 0x35, 0x60, 0x61, 0x62, 0x63, 0x68, 0x69, 0x6a, 0x6e, 0x5d, 0x6f,
    0x79, 0x70, 0x76, 0x3a, 0x37, 0x5a, 0x78, 0x57, 0x59,
};
inline constexpr int kFirstPaletteGlyph = 8;
inline constexpr int kFirstSymFontIndex = 36;   // indexes from here use "ZelnorSym"

// "ZelnorSym" in the symbol character set: the palette from index 36 and the
// text span.
inline std::vector<uint8_t> SymSymbolCodes() {
    std::vector<uint8_t> codes = {0x20, 0xD9, 0x6D};
    for (size_t i = kFirstSymFontIndex - kFirstPaletteGlyph; i < kPaletteBytes.size(); ++i)
        codes.push_back(kPaletteBytes[i]);
    return codes;
}

}  // namespace qk::test
