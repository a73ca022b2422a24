/*
 * Reads the pieces of a Standard MIDI File from a caller's byte range: chunk tags, big-endian
 * words, variable-length numbers and whole track events. Every reader takes the cursor p by
 * reference, checks each read against end and advances p only over bytes it has consumed.
 * MidiReadEvent builds on MidiReadVarLen and MidiChannelDataBytes, and MidiSkipEventData builds on
 * the same two plus Skip.
 */
#include "model/midibytes.h"

#include <cstddef>

namespace {

// The tag is compared byte by byte, so on a mismatch p is left on the first differing byte.
bool MatchTag(const uint8_t*& p, const uint8_t* end, const char* tag) {
    for (int i = 0; i < 4; ++i) {
        if (p >= end || *p != static_cast<uint8_t>(tag[i]))
            return false;
        ++p;
    }
    return true;
}

bool Skip(const uint8_t*& p, const uint8_t* end, uint32_t count) {
    // The remaining length is compared as a size, so an oversized count fails without p moving:
    // with 3 bytes left, a count of 5 returns false.
    if (static_cast<std::size_t>(end - p) < count)
        return false;
    p += count;
    return true;
}

}  // namespace

bool MidiMatchHeaderTag(const uint8_t*& p, const uint8_t* end) { return MatchTag(p, end, "MThd"); }

bool MidiMatchTrackTag(const uint8_t*& p, const uint8_t* end) { return MatchTag(p, end, "MTrk"); }

bool MidiReadWord(const uint8_t*& p, const uint8_t* end, uint16_t& value) {
    if (end - p < 2)
        return false;
    // Example: bytes 0x01 0xE0 give 0x01E0, which is 480.
    value = static_cast<uint16_t>((p[0] << 8) | p[1]);
    p += 2;
    return true;
}

bool MidiReadDWord(const uint8_t*& p, const uint8_t* end, uint32_t& value) {
    if (end - p < 4)
        return false;
    value = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
    p += 4;
    return true;
}

bool MidiReadVarLen(const uint8_t*& p, const uint8_t* end, uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (p >= end)
            return false;
        const uint8_t byte = *p++;
        // Example: 0x81 0x00 gives 1 after the first byte, then (1 << 7) | 0 = 128, ending at the
        // second byte.
        value = (value << 7) | (byte & 0x7F);
        if (!(byte & 0x80))
            return true;
    }
    return false;  // a fifth byte would be needed
}

int MidiChannelDataBytes(uint8_t status) {
    const uint8_t kind = status & 0xF0;
    // Kinds 0xC and 0xD carry one data byte; every other channel kind carries two.
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

bool MidiSkipEventData(const uint8_t*& p, const uint8_t* end, uint8_t status) {
    if (status < 0x80)
        return true;
    if (status < 0xF0)
        return Skip(p, end, static_cast<uint32_t>(MidiChannelDataBytes(status)));
    uint32_t length = 0;
    if (status == 0xF0 || status == 0xF7)
        return MidiReadVarLen(p, end, length) && Skip(p, end, length);
    // Meta events and the system statuses that a file should not hold.
    return Skip(p, end, 1) && MidiReadVarLen(p, end, length) && Skip(p, end, length);
}

bool MidiReadEvent(const uint8_t*& p, const uint8_t* end, uint8_t& running, MidiEvent& event) {
    event = MidiEvent{};
    if (!MidiReadVarLen(p, end, event.delta) || p >= end)
        return false;
    uint8_t status = *p;
    if (status < 0x80) {
        if (running < 0x80 || running >= 0xF0)
            return false;
        status = running;  // running status: p stays on the first data byte
    } else {
        ++p;
    }
    event.status = status;
    if (status < 0xF0) {
        // Only channel statuses become the running status; system and meta events leave it
        // unchanged.
        running = status;
        const int count = MidiChannelDataBytes(status);
        if (end - p < count)
            return false;
        event.data1 = p[0];
        if (count == 2)
            event.data2 = p[1];
        // For one-byte kinds data2 is still 0 from the reset above, so this test checks only
        // data1.
        if (event.data1 >= 0x80 || event.data2 >= 0x80)
            return false;
        p += count;
        return true;
    }
    if (status != 0xF0 && status != 0xF7) {
        if (p >= end)
            return false;
        event.metaType = *p++;
    }
    if (!MidiReadVarLen(p, end, event.length))
        return false;
    if (static_cast<std::size_t>(end - p) < event.length)
        return false;
    // The payload is not copied: it points into the caller's range and is only valid while that
    // buffer lives.
    event.data = p;
    p += event.length;
    return true;
}
