// The play position that crosses the engine interface: five signed 32-bit
// integers, in this order.
#pragma once

#include <cstdint>

struct PlayCurrentInfo {
    int32_t tick = 0;        // absolute tick in the song's ticks per quarter
    int32_t measure = 0;     // from 0
    int32_t beat = 0;        // within the measure, from 0
    int32_t tickInBeat = 0;
    int32_t tempo = 120;     // beats per minute
};
static_assert(sizeof(PlayCurrentInfo) == 20);
