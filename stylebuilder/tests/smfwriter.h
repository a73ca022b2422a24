// A small Standard MIDI File writer for tests: events at absolute ticks,
// optionally with running status.
#pragma once

#include "model/midibytes.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace testsmf {

using Bytes = std::vector<uint8_t>;

// Events may be added in any order at absolute ticks; Chunk sorts them and encodes them as deltas.
struct TestTrack {
    struct Ev { int64_t tick; Bytes bytes; };
    std::vector<Ev> events;
    bool runningStatus = false;
    // A value of -1 makes File use its own endTick for this track.
    int64_t end = -1;  // the track's end tick when not the file's

    // Each byte vector must begin with its status byte, because Chunk reads bytes[0] to decide on
    // running status.
    TestTrack& Raw(int64_t tick, Bytes b) { events.push_back({tick, std::move(b)}); return *this; }
    TestTrack& Meta(int64_t tick, uint8_t type, const std::string& text) {
        Bytes b{0xFF, type};
        AppendVarLen(b, static_cast<uint32_t>(text.size()));
        b.insert(b.end(), text.begin(), text.end());
        return Raw(tick, b);
    }
    TestTrack& Marker(int64_t tick, const std::string& text) { return Meta(tick, 0x06, text); }
    // Microseconds per quarter as three big-endian bytes, e.g. 500000 is 0x07A120, giving 07 A1
    // 20.
    TestTrack& Tempo(int64_t tick, uint32_t us) {
        return Raw(tick, {0xFF, 0x51, 3, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
    }
    // The denominator is written as a power of two (2 means a quarter note). The last two bytes,
    // 24 and 8, are fixed.
    TestTrack& Meter(int64_t tick, uint8_t beats, uint8_t exponent) {
        return Raw(tick, {0xFF, 0x58, 4, beats, exponent, 24, 8});
    }
    // The note-off is a note-on with velocity 0, so with runningStatus it shares the note-on's
    // status byte.
    TestTrack& Note(int64_t on, int64_t off, uint8_t ch, uint8_t key, uint8_t vel = 100) {
        Raw(on, {uint8_t(0x90 | ch), key, vel});
        return Raw(off, {uint8_t(0x90 | ch), key, 0});
    }

    // Splits v into 7-bit groups starting from the low end, sets the continuation bit on every
    // group but the lowest, then writes them in reverse. For 200: tmp holds 0x48 then 0x81, and
    // the output is 81 48.
    static void AppendVarLen(Bytes& out, uint32_t v) {
        uint8_t tmp[5];
        int n = 0;
        tmp[n++] = v & 0x7F;
        while ((v >>= 7) != 0)
            tmp[n++] = uint8_t(0x80 | (v & 0x7F));
        while (n > 0)
            out.push_back(tmp[--n]);
    }

    Bytes Chunk(int64_t endTick) const {
        std::vector<Ev> sorted = events;
        // The stable sort keeps insertion order among events at the same tick, e.g. an off and the
        // next on added at one tick.
        std::stable_sort(sorted.begin(), sorted.end(), [](const Ev& a, const Ev& b) { return a.tick < b.tick; });
        Bytes data;
        int64_t last = 0;
        uint8_t running = 0;
        for (const Ev& e : sorted) {
            AppendVarLen(data, uint32_t(e.tick - last));
            last = e.tick;
            const uint8_t status = e.bytes[0];
            // Only channel messages (below 0xF0) set or reuse running status. A meta event between
            // two equal channel statuses does not reset it, so the second one still drops its
            // status byte.
            if (runningStatus && status < 0xF0 && status == running) {
                data.insert(data.end(), e.bytes.begin() + 1, e.bytes.end());
            } else {
                data.insert(data.end(), e.bytes.begin(), e.bytes.end());
                if (status < 0xF0)
                    running = status;
            }
        }
        // If endTick lies before the last event, the end-of-track delta is clamped to 0.
        AppendVarLen(data, uint32_t(std::max<int64_t>(0, endTick - last)));
        data.insert(data.end(), {0xFF, 0x2F, 0x00});
        // The chunk length is the big-endian size of the event data alone.
        Bytes chunk{'M', 'T', 'r', 'k'};
        const uint32_t n = uint32_t(data.size());
        chunk.insert(chunk.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        chunk.insert(chunk.end(), data.begin(), data.end());
        return chunk;
    }
};

inline Bytes Header(uint16_t format, uint16_t tracks, uint16_t division) {
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, uint8_t(format >> 8), uint8_t(format), uint8_t(tracks >> 8),
            uint8_t(tracks), uint8_t(division >> 8), uint8_t(division)};
}

// Always writes format 1, with one chunk per track in the given order.
inline Bytes File(const std::vector<TestTrack>& tracks, uint16_t division, int64_t endTick) {
    Bytes f = Header(1, uint16_t(tracks.size()), division);
    for (const TestTrack& t : tracks) {
        const Bytes c = t.Chunk(t.end >= 0 ? t.end : endTick);
        f.insert(f.end(), c.begin(), c.end());
    }
    return f;
}

// One decoded event of a section image track: (tick, status, data1, data2),
// meta events as (tick, 0xFF, type, 0).
using Decoded = std::tuple<int64_t, int, int, int>;

// Unlike Summarise, this does not stop at end-of-track. On a read failure it appends (-1, -1, -1,
// -1) and stops.
inline std::vector<Decoded> Decode(const uint8_t* p, const uint8_t* end) {
    std::vector<Decoded> out;
    uint8_t running = 0;
    int64_t tick = 0;
    while (p < end) {
        MidiEvent e;
        if (!MidiReadEvent(p, end, running, e)) {
            out.push_back({-1, -1, -1, -1});
            break;
        }
        tick += e.delta;
        if (e.IsMeta())
            out.push_back({tick, 0xFF, e.metaType, 0});
        else
            out.push_back({tick, e.status, e.data1, e.data2});
    }
    return out;
}

}  // namespace testsmf
