// Byte readers for Standard MIDI File data.
//
// Every reader works on the byte range [p, end) that the caller owns: it reads
// nothing outside it, advances p over what it has read, and returns false when
// the bytes run out or do not fit. After a false result the value written to an
// output is unspecified and p may stand anywhere inside the range.
//
// Lengths of meta and system-exclusive events are variable-length numbers, as
// Standard MIDI Files store them; a variable-length number has at most four
// bytes (values up to 0x0FFFFFFF).
#pragma once

#include <cstdint>

// Compares the next four bytes with "MThd", advancing over each matching byte.
// False on the first mismatch (p then stands on it) or when fewer bytes remain.
bool MidiMatchHeaderTag(const uint8_t*& p, const uint8_t* end);

// The same with "MTrk".
bool MidiMatchTrackTag(const uint8_t*& p, const uint8_t* end);

// Big-endian 16-bit and 32-bit values.
bool MidiReadWord(const uint8_t*& p, const uint8_t* end, uint16_t& value);
bool MidiReadDWord(const uint8_t*& p, const uint8_t* end, uint32_t& value);

// A variable-length number: seven bits a byte, the high bit set on every byte
// but the last. More than four bytes is refused.
bool MidiReadVarLen(const uint8_t*& p, const uint8_t* end, uint32_t& value);

// Advances over the data of an event whose status byte (or running status) is
// given, p standing behind the status byte:
//   0x8n 0x9n 0xAn 0xBn 0xEn   two data bytes
//   0xCn 0xDn                  one data byte
//   0xF0 0xF7                  a variable-length count and that many bytes
//   0xF1-0xF6, 0xF8-0xFF       a type byte, a variable-length count and that many
//                              bytes (the meta-event form, 0xFF)
//   below 0x80 (a data byte)   nothing
bool MidiSkipEventData(const uint8_t*& p, const uint8_t* end, uint8_t status);

// One event of a track chunk as read by MidiReadEvent.
struct MidiEvent {
    uint32_t delta = 0;     // delta time before the event
    uint8_t status = 0;     // the effective status byte (running status resolved)
    uint8_t data1 = 0;      // channel messages: first data byte
    uint8_t data2 = 0;      // channel messages with two data bytes: the second
    uint8_t metaType = 0;   // meta events (and the other system statuses): the type byte
    const uint8_t* data = nullptr;  // meta and system-exclusive events: the payload
    uint32_t length = 0;            // its length in bytes

    bool IsChannel() const { return status >= 0x80 && status < 0xF0; }
    bool IsMeta() const { return status == 0xFF; }
    bool IsSysEx() const { return status == 0xF0 || status == 0xF7; }
    uint8_t Channel() const { return status & 0x0F; }
    uint8_t Kind() const { return status & 0xF0; }
    // A note-on with velocity 0 counts as a note-off.
    bool IsNoteOn() const { return Kind() == 0x90 && data2 > 0; }
    bool IsNoteOff() const { return Kind() == 0x80 || (Kind() == 0x90 && data2 == 0); }
    bool IsEndOfTrack() const { return status == 0xFF && metaType == 0x2F; }
};

// Number of data bytes that follow a channel status (0x80-0xEF): 1 or 2.
int MidiChannelDataBytes(uint8_t status);

// Reads one event of a track chunk: its delta time, its status (a data byte
// where a status stands repeats `running`, the running status, which channel
// statuses set) and its data. Channel data bytes must lie below 0x80. A data
// byte with no running status in force is refused.
bool MidiReadEvent(const uint8_t*& p, const uint8_t* end, uint8_t& running, MidiEvent& event);
