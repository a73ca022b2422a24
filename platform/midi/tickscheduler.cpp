/*
 * Implements ActiveNotes and TickScheduler. ActiveNotes is a per-channel bitmap of sounding keys
 * plus sustain flags, kept up to date from raw channel messages. TickScheduler queues stream
 * buffers and releases their records once the caller's clock reaches their due time. Submit reads
 * each buffer once to validate it and find its end tick, so ticks run on from one buffer into the
 * next. Times map linearly from an anchor pair of tick and nanoseconds; each tempo record moves
 * the anchor to itself. Advance and NextDueNs peek at the front buffer's next record with a copied
 * offset, and Advance commits it only when due.
 */
#include "platform/midi/tickscheduler.h"

namespace qk::midi {

// --- ActiveNotes ---------------------------------------------------------------

void ActiveNotes::Update(const uint8_t* bytes, size_t length) {
    // Needs a status and a data byte, with status 0x80..0xEF: system messages and bare data bytes
    // (running status) change nothing.
    if (length < 2 || bytes[0] < 0x80 || bytes[0] >= 0xF0) return;
    const int channel = bytes[0] & 0x0F;
    const int kind = bytes[0] & 0xF0;
    const int key = bytes[1] & 0x7F;
    const int value = length >= 3 ? bytes[2] : 0;
    // Each channel's 128 keys fill two 64-bit words: key 70 is bit 6 of word 1.
    const uint64_t bit = uint64_t{1} << (key & 63);
    uint64_t& word = keys_[channel][key >> 6];
    if (kind == 0x90 && length >= 3 && value > 0) {
        word |= bit;
    } else if (kind == 0x80 || (kind == 0x90 && length >= 3)) {
        word &= ~bit;
    } else if (kind == 0xB0 && length >= 3) {
        // Controller 64 at 64 or more means pedal down; 120 and 123 clear every key of the channel
        // but leave the pedal.
        if (key == 64) sustain_[channel] = value >= 64;
        if (key == 120 || key == 123) keys_[channel][0] = keys_[channel][1] = 0;
    }
}

std::vector<uint32_t> ActiveNotes::TakeReleases() {
    std::vector<uint32_t> out;
    for (int ch = 0; ch < 16; ++ch) {
        for (int key = 0; key < 128; ++key) {
            if (keys_[ch][key >> 6] & (uint64_t{1} << (key & 63)))
                out.push_back(static_cast<uint32_t>(0x80 | ch) | static_cast<uint32_t>(key) << 8);
        }
        if (sustain_[ch]) out.push_back(static_cast<uint32_t>(0xB0 | ch) | 64u << 8);
        keys_[ch][0] = keys_[ch][1] = 0;
        sustain_[ch] = false;
    }
    return out;
}

bool ActiveNotes::Empty() const {
    for (int ch = 0; ch < 16; ++ch)
        if (keys_[ch][0] || keys_[ch][1] || sustain_[ch]) return false;
    return true;
}

bool ActiveNotes::IsOn(int channel, int key) const {
    if (channel < 0 || channel > 15 || key < 0 || key > 127) return false;
    return (keys_[channel][key >> 6] >> (key & 63)) & 1;
}

// --- TickScheduler -------------------------------------------------------------

int TickScheduler::SetTimeDivision(int ticksPerQuarter) {
    // The division scales every tick-to-time conversion, so it may not change under a running
    // clock.
    if (running_ || ticksPerQuarter < 1 || ticksPerQuarter > 32767) return 1;
    division_ = ticksPerQuarter;
    return 0;
}

bool TickScheduler::Submit(StreamHeader* header) {
    if (!header || header->bytesRecorded > header->bufferLength) return false;
    if (header->bytesRecorded && !header->data) return false;
    size_t offset = 0;
    int64_t tick = queuedTick_;
    StreamEvent e;
    // Every record is parsed before the buffer is taken, and a zero tempo is refused because
    // PositionAt divides by it; the end tick is queuedTick_ plus all deltas.
    while (offset < header->bytesRecorded) {
        if (!ReadStreamEvent(header->data, header->bytesRecorded, offset, e)) return false;
        if (e.kind == kEventTempo && e.value == 0) return false;
        tick += e.delta;
    }
    // Starts at offset 0 with its tick at the previous buffer's end tick.
    queue_.push_back(Pending{header, 0, queuedTick_, tick});
    queuedTick_ = tick;
    header->inQueue.store(true);
    return true;
}

void TickScheduler::Start(int64_t nowNs) {
    // The queue and queuedTick_ are kept, so buffers submitted before Start play from tick 0.
    if (running_) return;
    running_ = true;
    anchorTick_ = 0;
    anchorNs_ = nowNs;
}

std::vector<StreamHeader*> TickScheduler::Stop() {
    std::vector<StreamHeader*> back;
    back.reserve(queue_.size());
    for (auto& p : queue_) {
        p.header->inQueue.store(false);
        back.push_back(p.header);
    }
    queue_.clear();
    running_ = false;
    anchorTick_ = 0;
    anchorNs_ = 0;
    queuedTick_ = 0;
    tempo_ = kDefaultTempo;
    return back;
}

int64_t TickScheduler::TickToNs(int64_t tick) const {
    // Microseconds per quarter times 1000 gives nanoseconds per quarter; dividing by the division
    // gives per tick. Division 480, tempo 500000, 960 ticks past the anchor: 960*500000*1000/480 =
    // 1e9 ns. The product is taken in 128 bits.
    const __int128 span = static_cast<__int128>(tick - anchorTick_) * tempo_ * 1000;
    return anchorNs_ + static_cast<int64_t>(span / division_);
}

int64_t TickScheduler::PositionAt(int64_t nowNs) const {
    if (!running_) return 0;
    // Times before the anchor give the anchor tick, not an earlier one.
    if (nowNs <= anchorNs_) return anchorTick_;
    const __int128 ticks = static_cast<__int128>(nowNs - anchorNs_) * division_ / (static_cast<int64_t>(tempo_) * 1000);
    return anchorTick_ + static_cast<int64_t>(ticks);
}

std::optional<int64_t> TickScheduler::NextDueNs() const {
    if (!running_ || queue_.empty()) return std::nullopt;
    const Pending& p = queue_.front();
    // The next record is due at the last read tick plus its delta; once every record is read, the
    // buffer's end is due.
    if (p.offset < p.header->bytesRecorded) {
        size_t offset = p.offset;
        StreamEvent e;
        if (ReadStreamEvent(p.header->data, p.header->bytesRecorded, offset, e)) return TickToNs(p.tick + e.delta);
    }
    return TickToNs(p.endTick);
}

void TickScheduler::Advance(int64_t nowNs, MessageSink& sink, std::vector<StreamHeader*>& done) {
    while (running_ && !queue_.empty()) {
        Pending& p = queue_.front();
        if (p.offset < p.header->bytesRecorded) {
            size_t offset = p.offset;
            StreamEvent e;
            if (!ReadStreamEvent(p.header->data, p.header->bytesRecorded, offset, e)) {
                p.offset = p.header->bytesRecorded;  // checked at Submit; never here
                continue;
            }
            const int64_t tick = p.tick + e.delta;
            const int64_t due = TickToNs(tick);
            // Not due yet: offset and tick are left unchanged, so the next call reads this record
            // again.
            if (due > nowNs) return;
            p.offset = offset;
            p.tick = tick;
            if (e.kind == kEventShort) {
                // The status is in the low byte; ShortMessageLength picks how many bytes go out,
                // and a status with no length is dropped.
                uint8_t bytes[3] = {static_cast<uint8_t>(e.value), static_cast<uint8_t>(e.value >> 8),
                                    static_cast<uint8_t>(e.value >> 16)};
                const int length = ShortMessageLength(bytes[0]);
                if (length > 0) sink.Message(OutMessage{tick, due, bytes, static_cast<size_t>(length)});
            } else if (e.kind == kEventTempo) {
                // Re-anchoring at the tempo record's own tick and time makes later ticks follow
                // the new tempo from there on.
                anchorTick_ = tick;
                anchorNs_ = due;
                tempo_ = e.value;
                sink.Tempo(tick, due, e.value);
            } else if (e.kind == kEventLongFlag) {
                if (e.length) sink.Message(OutMessage{tick, due, e.bytes, e.length});
            }
            continue;
        }
        // The buffer is handed back only once its end tick is due, after its last record has
        // played.
        if (TickToNs(p.endTick) > nowNs) return;
        p.header->inQueue.store(false);
        done.push_back(p.header);
        queue_.pop_front();
    }
}

}  // namespace qk::midi
