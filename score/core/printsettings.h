// The print settings of a score (chord names and lyrics shown, line spaces,
// the lyric font, note font sizes per voice, per-track colours) and their
// stored form: 1708 bytes, little-endian, no tag.
//
//   0    u32 show chord names             84   u32 x 3 voice 0 font sizes
//   4    u32 show lyrics                  96   u32 x 3 voice 1 font sizes
//   8    f32 line space of kind 2         108  100 x {u32 melody colour,
//   12   f32 line space of kind 1                      u32 lyric colour,
//   16   f32 line space of kind 0                      u32 show chord names,
//   20   i32 lyric size in points                      u32 show chord names}
//   24   lyric font: i32 height, width, escapement, orientation, weight
//   44   u8 italic, underline, strike-out, charset, out precision, clip
//        precision, quality, pitch and family
//   52   char[32] face name
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/canvas/canvas.h"

// The font record of the lyric font, field for field as stored.
struct LyricLogFont {
    int32_t height = -12;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 400;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 1;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    std::array<char, 32> faceName{};

    bool operator==(const LyricLogFont&) const = default;

    qk::FontSpec ToFontSpec() const;
};

// The system's default user-interface font as a font record: what the
// provider of the library's user-interface side answers (once a toolkit
// runs), else "DejaVu Sans" at 9 points (96 dots per inch).
const LyricLogFont& DefaultGuiFont();
void SetDefaultGuiFont(const LyricLogFont& font);
// A provider fills the record and returns true when it can tell the font.
using GuiFontProvider = bool (*)(LyricLogFont& font);
void SetGuiFontProvider(GuiFontProvider provider);

struct PrintScoreSettings {
    static constexpr std::size_t kSize = 1708;
    static constexpr int kTracks = 100;
    static constexpr int kMinFontSize = 8;
    static constexpr int kMaxFontSize = 48;

    // The default record (lyric font from DefaultGuiFont()).
    PrintScoreSettings();

    uint32_t showChords = 1;
    uint32_t showLyrics = 1;
    // Line spaces by line kind: 0 between systems, 1 between staff lines, 2
    // at the top of a page.
    std::array<float, 3> lineSpace{0.0f, 0.1f, 0.0f};
    int32_t lyricPoints = 9;
    LyricLogFont lyricFont;
    std::array<std::array<uint32_t, 3>, 2> voiceSizes{{{18, 14, 12}, {14, 10, 9}}};
    std::array<uint32_t, kTracks> melodyColor{};
    std::array<uint32_t, kTracks> lyricColor{};

    bool operator==(const PrintScoreSettings&) const = default;

    // The 1708 stored bytes.
    std::vector<uint8_t> ToBytes() const;
    // Reads a stored record. A record shorter than 1708 bytes gives the
    // defaults (false). Values that no record can hold are mended: the face
    // name ends with a NUL, note sizes are kept within 8..48, line spaces
    // within (-1, 1) and finite, the lyric size within 1..200; the two
    // trailing words of every track entry set the chord-name switch (the last
    // track's stands).
    static bool FromBytes(const uint8_t* data, std::size_t size, PrintScoreSettings& out);
};
