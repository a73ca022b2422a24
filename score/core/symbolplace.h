// Where a notation symbol stands relative to its tick: value 1 holds the y
// offset above the line in music-glyph heights, value 3 the x offset in
// inches, both as the bits of a 32-bit float. A value that is not a finite
// number counts as 0.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "model/symbols.h"

inline float SymbolYOffset(const CSymbolData& s) {
    float v = std::bit_cast<float>(s.value1);
    return std::isfinite(v) && std::fabs(v) < 1000.0f ? v : 0.0f;
}

inline float SymbolXOffset(const CSymbolData& s) {
    float v = std::bit_cast<float>(s.value3);
    return std::isfinite(v) && std::fabs(v) < 100.0f ? v : 0.0f;
}
