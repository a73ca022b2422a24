// Test helper: builds Standard MIDI Files (and RIFF "RMID" wrappers) byte by
// byte, so that tests can state exactly what a file holds.
#pragma once

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace smf {

using Bytes = std::vector<uint8_t>;

inline void PutVlq(Bytes& out, uint32_t value) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1) out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

inline void PutBe(Bytes& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void PutLe32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The events of one track chunk; every event is written with its delta time.
class Track {
public:
    // Raw bytes after a delta time (a status byte may be left out for running status).
    Track& Raw(uint32_t delta, std::initializer_list<uint8_t> bytes) {
        PutVlq(bytes_, delta);
        bytes_.insert(bytes_.end(), bytes);
        return *this;
    }
    Track& On(uint32_t delta, int channel, int key, int velocity) {
        return Raw(delta, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)});
    }
    Track& Off(uint32_t delta, int channel, int key) {
        return Raw(delta, {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0x40});
    }
    // A note of the given length.
    Track& Note(uint32_t delta, int channel, int key, uint32_t length, int velocity = 100) {
        return On(delta, channel, key, velocity).Off(length, channel, key);
    }
    Track& Meta(uint32_t delta, uint8_t type, std::string_view data) {
        PutVlq(bytes_, delta);
        bytes_.push_back(0xFF);
        bytes_.push_back(type);
        PutVlq(bytes_, static_cast<uint32_t>(data.size()));
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return *this;
    }
    Track& MetaBytes(uint32_t delta, uint8_t type, std::initializer_list<uint8_t> data) {
        return Meta(delta, type, std::string(data.begin(), data.end()));
    }
    Track& SysEx(uint32_t delta, std::string_view data) {
        PutVlq(bytes_, delta);
        bytes_.push_back(0xF0);
        PutVlq(bytes_, static_cast<uint32_t>(data.size()));
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return *this;
    }
    Track& Tempo(uint32_t delta, uint32_t micros) {
        return MetaBytes(delta, 0x51, {static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8),
                                       static_cast<uint8_t>(micros)});
    }
    Track& TimeSig(uint32_t delta, int beats, int exponent) {
        return MetaBytes(delta, 0x58, {static_cast<uint8_t>(beats), static_cast<uint8_t>(exponent), 24, 8});
    }
    Track& KeySig(uint32_t delta, int key, int minor = 0) {
        return MetaBytes(delta, 0x59, {static_cast<uint8_t>(static_cast<int8_t>(key)), static_cast<uint8_t>(minor)});
    }
    Track& Lyric(uint32_t delta, std::string_view text) { return Meta(delta, 0x05, text); }
    Track& Name(uint32_t delta, std::string_view text) { return Meta(delta, 0x03, text); }
    Track& End(uint32_t delta = 0) { return Meta(delta, 0x2F, ""); }

    const Bytes& Data() const { return bytes_; }

private:
    Bytes bytes_;
};

// A whole file: header chunk and one track chunk per track. `declaredTracks`
// replaces the track count of the header when it is not negative.
inline Bytes File(uint16_t format, uint16_t division, const std::vector<Track>& tracks, int declaredTracks = -1) {
    Bytes out{'M', 'T', 'h', 'd'};
    PutBe(out, 6, 4);
    PutBe(out, format, 2);
    PutBe(out, declaredTracks < 0 ? static_cast<uint32_t>(tracks.size()) : static_cast<uint32_t>(declaredTracks), 2);
    PutBe(out, division, 2);
    for (const Track& t : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        PutBe(out, static_cast<uint32_t>(t.Data().size()), 4);
        out.insert(out.end(), t.Data().begin(), t.Data().end());
    }
    return out;
}

// A RIFF wrapper with the three identifiers as given, an optional chunk in
// front of the data chunk.
inline Bytes Riff(const Bytes& midi, std::string_view riff = "RIFF", std::string_view type = "RMID",
                  std::string_view data = "data", const Bytes& chunkBefore = {}) {
    Bytes body(type.begin(), type.end());
    body.insert(body.end(), chunkBefore.begin(), chunkBefore.end());
    body.insert(body.end(), data.begin(), data.end());
    PutLe32(body, static_cast<uint32_t>(midi.size()));
    body.insert(body.end(), midi.begin(), midi.end());
    Bytes out(riff.begin(), riff.end());
    PutLe32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline bool WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace smf
