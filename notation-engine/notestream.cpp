/*
 * Writes notes into the clipboard byte format and reads them back. The writer appends
 * little-endian fields to a vector that the caller owns; the reader takes them from a span and
 * checks its bounds. ReadNote checks that all 12 bytes remain before it reads any field, so its
 * field reads cannot fail part way, and a short note leaves the target note untouched.
 */
#include "notation-engine/notestream.h"

#include "model/notes.h"

void NoteStreamWriter::WriteU32(uint32_t value) {
    // Lowest byte first: 0x01020304 is written as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<uint8_t>(value >> shift));
}

void NoteStreamWriter::WriteNote(const CNoteData& note) {
    WriteU8(note.key);
    WriteU8(note.velocity);
    WriteU8(static_cast<uint8_t>(note.accidental));
    WriteU8(note.flags);
    WriteU32(static_cast<uint32_t>(note.GetTick()));
    WriteU32(note.length);
}

bool NoteStreamReader::ReadU8(uint8_t& value) {
    if (GetRemaining() < 1) return false;
    value = bytes_[pos_++];
    return true;
}

bool NoteStreamReader::ReadU32(uint32_t& value) {
    if (GetRemaining() < 4) {
        // A short read jumps to the end, so every read after it fails as well.
        pos_ = bytes_.size();
        return false;
    }
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= uint32_t{bytes_[pos_ + static_cast<std::size_t>(k)]} << (8 * k);
    pos_ += 4;
    value = v;
    return true;
}

bool NoteStreamReader::ReadNote(CNoteData& note) {
    if (GetRemaining() < NoteStreamWriter::kNoteSize) {
        pos_ = bytes_.size();
        return false;
    }
    uint8_t key = 0, velocity = 0, accidental = 0, flags = 0;
    uint32_t tick = 0, length = 0;
    ReadU8(key);
    ReadU8(velocity);
    ReadU8(accidental);
    ReadU8(flags);
    ReadU32(tick);
    ReadU32(length);
    note.key = key;
    note.velocity = velocity;
    note.accidental = static_cast<int8_t>(accidental);
    note.flags = flags;
    note.SetTick(tick);
    note.length = length;
    lastTick_ = tick;
    return true;
}
