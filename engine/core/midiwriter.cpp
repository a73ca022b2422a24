/*
 * Builds a format-1 Standard MIDI File in memory: a conductor track with a title, tempo, key and
 * meter, then one track per channel. Channel messages and lyrics are encoded at once into
 * per-channel byte buffers, each delta counted from that track's last tick, while conductor events
 * are collected and only sorted and encoded in Build. Finish sets the tick at which every channel
 * track ends, and Build reads it, so it belongs before Build. WriteFileReplacing saves the built
 * bytes and turns a qk::SaveError into a false result with its text.
 */
#include "engine/core/midiwriter.h"

#include "platform/safesave.h"

#include <algorithm>

namespace {

// 255 lies outside the program range 0-127, so the first program change on a channel never matches
// and is always written.
constexpr uint8_t kUnknownProgram = 255;

// Writes the value big-endian, most significant byte first.
void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// A chunk is its four-byte tag, the body length as a big-endian 32-bit number, and then the body.
void PutChunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& body) {
    out.insert(out.end(), tag, tag + 4);
    PutBe32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

// A negative delta, from an event earlier than the track's last tick, becomes 0, because events
// are never reordered.
uint32_t ClampDelta(int64_t delta) {
    // A variable-length number holds at most 28 bits.
    return static_cast<uint32_t>(std::clamp<int64_t>(delta, 0, 0x0FFFFFFF));
}

// Writes a variable-length number (at most 28 bits) at `out`, most
// significant group first; returns its length (1-4 bytes).
int EncodeVarLen(uint8_t* out, uint32_t value) {
    // Example: 200 (0xC8) needs two groups, 1 and 0x48, written as 0x81 0x48; the high bit marks
    // every group but the last.
    value &= 0x0FFFFFFF;
    if (value < 0x80) {
        out[0] = static_cast<uint8_t>(value);
        return 1;
    }
    int n = 1;
    while (n < 4 && (value >> (7 * n)) != 0) ++n;
    for (int i = 0; i < n; ++i) {
        const auto group = static_cast<uint8_t>((value >> (7 * (n - 1 - i))) & 0x7F);
        out[i] = i + 1 < n ? static_cast<uint8_t>(0x80 | group) : group;
    }
    return n;
}

}  // namespace

// A zero resolution falls back to 120 ticks per quarter. SetTitle({}) gives "TITLE:" followed by
// four slashes.
CMidiFileWriter::CMidiFileWriter(uint16_t ticksPerQuarter) : ticksPerQuarter_(ticksPerQuarter ? ticksPerQuarter : 120) {
    programs_.fill(kUnknownProgram);
    SetTitle({});
}

// Each part is followed by '/'; for example, parts "a", "b", "", "" give "TITLE:a/b///".
void CMidiFileWriter::SetTitle(const std::array<std::string, 4>& parts) {
    title_ = "TITLE:";
    for (const std::string& p : parts) {
        title_ += p;
        title_ += '/';
    }
}

void CMidiFileWriter::PutVarLen(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t buf[4];
    const int n = EncodeVarLen(buf, value);
    out.insert(out.end(), buf, buf + n);
}

void CMidiFileWriter::PutMeta(std::vector<uint8_t>& out, uint8_t type, std::string_view data) {
    out.push_back(0xFF);
    out.push_back(type);
    PutVarLen(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// bytes.size() is the buffer's capacity and length its used part; growth is to the largest of
// 1024, double the capacity, or exactly enough for n more bytes.
void CMidiFileWriter::TrackBytes::Grow(std::size_t n) {
    bytes.resize(std::max<std::size_t>({1024, 2 * bytes.size(), length + n}));
}

void CMidiFileWriter::TrackBytes::Append(const uint8_t* data, std::size_t n) {
    if (bytes.size() - length < n) Grow(n);
    std::copy_n(data, n, bytes.data() + length);
    length += n;
}

// lastTick only moves forward, so an earlier tick writes a zero delta and later deltas count from
// the latest tick.
void CMidiFileWriter::PutDelta(TrackBytes& track, int64_t tick) {
    uint8_t buf[4];
    track.Append(buf, static_cast<std::size_t>(EncodeVarLen(buf, ClampDelta(tick - track.lastTick))));
    track.lastTick = std::max(track.lastTick, tick);
}

void CMidiFileWriter::ChannelMessage(int64_t tick, uint8_t status, uint8_t data1, uint8_t data2) {
    // Only channel voice statuses 0x80-0xEF pass; status below 0x80 and system messages are
    // dropped.
    if (status < 0x80 || status >= 0xF0) return;
    const int ch = status & 0x0F;
    const int kind = status & 0xF0;
    // A note-on or note-off for note number 0 is not written.
    if ((kind == 0x80 || kind == 0x90) && data1 == 0) return;
    // Bank select (controllers 0 and 32) forgets the channel's program, so the next program change
    // is written even when it repeats the number.
    if (kind == 0xB0 && (data1 == 0 || data1 == 32)) programs_[static_cast<std::size_t>(ch)] = kUnknownProgram;
    if (kind == 0xC0) {
        if (programs_[static_cast<std::size_t>(ch)] == data1) return;
        programs_[static_cast<std::size_t>(ch)] = data1;
    }
    // The delta and the message (7 bytes at the most), written in place.
    TrackBytes& track = channels_[static_cast<std::size_t>(ch)];
    // Seven bytes cover four delta bytes, the status and two data bytes; length grows at the end
    // only by the bytes actually written.
    uint8_t* out = track.Room(7);
    int n = EncodeVarLen(out, ClampDelta(tick - track.lastTick));
    track.lastTick = std::max(track.lastTick, tick);
    out[n++] = status;
    out[n++] = data1 & 0x7F;
    // Program change and channel pressure carry one data byte.
    if (kind != 0xC0 && kind != 0xD0) out[n++] = data2 & 0x7F;
    track.length += static_cast<std::size_t>(n);
}

// Raising bpm to at least 1 also keeps the division in Build off zero.
void CMidiFileWriter::Tempo(int64_t tick, int bpm) {
    bpm = std::max(1, bpm);
    // One tempo per tick: a later tempo at the tick of an earlier one (the
    // start tempo, then the song's own after the meter and key) replaces it.
    for (auto it = conductor_.rbegin(); it != conductor_.rend() && it->tick == tick; ++it) {
        // Kind 0 is a tempo, 1 a key, 2 a meter; the scan only visits trailing events at the same
        // tick.
        if (it->kind != 0) continue;
        it->a = bpm;
        tempo_ = bpm;
        return;
    }
    // A tempo equal to the last one written adds no event.
    if (bpm == tempo_) return;
    tempo_ = bpm;
    conductor_.push_back(ConductorEvent{tick, 0, bpm, 0});
}

void CMidiFileWriter::MeasureSignature(int64_t tick, int beats, int beatUnit, int key) {
    // A key signature event holds -7..7; a stored key outside it sounds as C major.
    if (key < -7 || key > 7) key = 0;
    // Key and meter are each recorded only when they change.
    if (key != key_) {
        key_ = key;
        conductor_.push_back(ConductorEvent{tick, 1, key, 0});
    }
    if (beats != beats_ || beatUnit != beatUnit_) {
        beats_ = beats;
        beatUnit_ = beatUnit;
        conductor_.push_back(ConductorEvent{tick, 2, beats, beatUnit});
    }
}

void CMidiFileWriter::Lyric(int64_t tick, int channel, std::string_view text) {
    TrackBytes& track = channels_[static_cast<std::size_t>(channel & 15)];
    PutDelta(track, tick);
    // A lyric meta event; the text is stored with its terminating zero.
    uint8_t head[6] = {0xFF, 0x05};
    // The length counts the text plus its zero; head holds the two type bytes and up to four
    // length bytes.
    const int n = 2 + EncodeVarLen(head + 2, static_cast<uint32_t>(text.size() + 1));
    track.Append(head, static_cast<std::size_t>(n));
    track.Append(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const uint8_t zero = 0;
    track.Append(&zero, 1);
}

void CMidiFileWriter::Finish(int64_t tick) { endTick_ = std::max<int64_t>(0, tick); }

std::vector<uint8_t> CMidiFileWriter::Build() const {
    // Conductor.
    std::vector<uint8_t> c;
    c.insert(c.end(), {0x00, 0xF0, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7});
    c.push_back(0x00);
    PutMeta(c, 0x03, title_);
    std::vector<ConductorEvent> events = conductor_;
    // Ordered by tick and, at one tick, tempo before key before meter; the stable sort keeps equal
    // entries in call order.
    std::stable_sort(events.begin(), events.end(), [](const ConductorEvent& x, const ConductorEvent& y) {
        return x.tick != y.tick ? x.tick < y.tick : x.kind < y.kind;
    });
    int64_t last = 0;
    for (const ConductorEvent& e : events) {
        PutVarLen(c, ClampDelta(e.tick - last));
        last = std::max(last, e.tick);
        if (e.kind == 0) {
            // Microseconds per quarter: 120 bpm gives 500000; 1 bpm gives 60000000, clamped to
            // 0xFFFFFF to fit the three-byte field.
            const uint32_t micros = std::min<uint32_t>(60000000u / static_cast<uint32_t>(e.a), 0xFFFFFF);
            c.insert(c.end(), {0xFF, 0x51, 0x03, static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8),
                               static_cast<uint8_t>(micros)});
        } else if (e.kind == 1) {
            // The key is stored as a signed byte; the second byte 0 selects major.
            c.insert(c.end(), {0xFF, 0x59, 0x02, static_cast<uint8_t>(static_cast<int8_t>(e.a)), 0x00});
        } else {
            // The denominator is stored as a power of two, rounded up and at most 7 (4 gives 2, 8
            // gives 3); 96 divided by the beat unit gives clocks per click, 24 for quarters.
            int log2 = 0;
            while ((1 << log2) < e.b && log2 < 7) ++log2;
            c.insert(c.end(), {0xFF, 0x58, 0x04, static_cast<uint8_t>(e.a), static_cast<uint8_t>(log2),
                               static_cast<uint8_t>(96 / std::max(1, e.b)), 0x08});
        }
    }
    c.insert(c.end(), {0x00, 0xFF, 0x2F, 0x00});

    // One track per channel: its events between a head (the lyric track's
    // name on channel 0) and a tail (the end of the track), put straight into
    // the file, which is sized once.
    std::vector<uint8_t> lyricHead;
    lyricHead.push_back(0x00);
    PutMeta(lyricHead, 0x03, "Lyric");
    std::array<std::vector<uint8_t>, 16> tails;
    // The header chunk takes 8 + 6 bytes and the conductor chunk 8 plus its body; each channel
    // chunk adds its 8-byte chunk head below.
    std::size_t total = 8 + 6 + 8 + c.size();
    for (std::size_t ch = 0; ch < channels_.size(); ++ch) {
        // The tail's delta runs from the track's last tick to the end tick; a track already past
        // the end tick gets 0.
        PutVarLen(tails[ch], ClampDelta(endTick_ - channels_[ch].lastTick));
        tails[ch].insert(tails[ch].end(), {0xFF, 0x2F, 0x00});
        total += 8 + (ch == 0 ? lyricHead.size() : 0) + channels_[ch].length + tails[ch].size();
    }

    std::vector<uint8_t> file;
    file.reserve(total);
    // Format 1, then the track count with its high byte written as 0, then the resolution
    // big-endian.
    const std::vector<uint8_t> header = {0, 1, 0, kTrackCount, static_cast<uint8_t>(ticksPerQuarter_ >> 8),
                                         static_cast<uint8_t>(ticksPerQuarter_ & 0xFF)};
    PutChunk(file, "MThd", header);
    PutChunk(file, "MTrk", c);
    for (std::size_t ch = 0; ch < channels_.size(); ++ch) {
        const std::span<const uint8_t> body = channels_[ch].Events();
        const std::size_t head = ch == 0 ? lyricHead.size() : 0;
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        // The chunk length counts the head, the events and the tail.
        PutBe32(file, static_cast<uint32_t>(head + body.size() + tails[ch].size()));
        if (ch == 0) file.insert(file.end(), lyricHead.begin(), lyricHead.end());
        file.insert(file.end(), body.begin(), body.end());
        file.insert(file.end(), tails[ch].begin(), tails[ch].end());
    }
    return file;
}

// Only qk::SaveError is caught; its text goes to error. Any other exception propagates to the
// caller.
bool CMidiFileWriter::WriteFileReplacing(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                                         std::string& error) {
    try {
        qk::SaveFileBytes(path, bytes);
        return true;
    } catch (const qk::SaveError& e) {
        error = e.what();
        return false;
    }
}
