/*
 * Builds the position label text from a zero-based measure and beat and a tick.
 */
#include "model/positiontext.h"

#include <cstdio>

std::string FormatPosition(int measure, int beat, int tick) {
    char text[80];
    std::snprintf(text, sizeof text, "%03lld:%02lld:%03d", static_cast<long long>(measure) + 1,
                  static_cast<long long>(beat) + 1, tick);
    return text;
}
