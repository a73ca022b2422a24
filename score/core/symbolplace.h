// Where a notation symbol stands relative to its tick: value 1 holds the y
// offset from the notes' middle in music-glyph heights (up negative, as the
// note views draw it), value 2 a span's height in glyph heights, value 3 the
// x offset in inches, each as the bits of a 32-bit float. A value that is
// not a finite number counts as 0.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "model/symbols.h"

inline float SymbolYOffset(const CSymbolData& s) {
    float v = std::bit_cast<float>(s.value1);
    return std::isfinite(v) && std::fabs(v) < 1000.0f ? v : 0.0f;
}

inline float SymbolHeight(const CSymbolData& s) {
    float v = std::bit_cast<float>(s.value2);
    return std::isfinite(v) && std::fabs(v) < 100.0f ? v : 0.0f;
}

inline float SymbolXOffset(const CSymbolData& s) {
    float v = std::bit_cast<float>(s.value3);
    return std::isfinite(v) && std::fabs(v) < 100.0f ? v : 0.0f;
}
