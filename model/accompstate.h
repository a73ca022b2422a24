// The accompaniment state: the 25 chord and style values in force at a tick,
// one byte each, in the order of the song's chord value types.
//
//   0      chord root: pitch class in the low 4 bits (0 = C ... 11 = B); bit
//          0x10 is the flat spelling and means nothing to the players
//   1      chord type 0-31
//   2      section: directory entry 0-9 (the major variations)
//   3      style number: 0 = none, 1..N = a style of the file
//   4-11   parts C1, C2, C3, C4, C5, D1, D2, B: on at 1 or more, off at 0 or
//          less (signed)
//   12-13  not read
//   14     master volume 0-127
//   15-22  volume 0-127 of parts C1, C2, C3, C4, C5, D1, D2, B
//   23-24  not read
//
// Header only: the song model builds these records from its chord array and the
// engine's players read them.
#pragma once

#include <array>
#include <cstdint>

struct AccompState {
    static constexpr int kSize = 25;
    static constexpr int kRoot = 0;
    static constexpr int kType = 1;
    static constexpr int kSection = 2;
    static constexpr int kStyle = 3;
    static constexpr int kFirstPart = 4;     // bytes 4-11: part on/off
    static constexpr int kMaster = 14;
    static constexpr int kFirstVolume = 15;  // bytes 15-22: part volumes
    static constexpr int kPartCount = 8;

    std::array<uint8_t, kSize> bytes{};

    // The record the play data starts from: root C, type 0, section 1 (MainA),
    // no style, every part on, every volume 127.
    static constexpr AccompState Defaults() {
        AccompState s;
        s.bytes[kRoot] = 0;
        s.bytes[kType] = 0;
        s.bytes[kSection] = 1;
        s.bytes[kStyle] = 0;
        for (int i = kFirstPart; i < kFirstPart + kPartCount; ++i) s.bytes[i] = 127;
        for (int i = kMaster; i < kSize; ++i) s.bytes[i] = 127;
        return s;
    }

    uint8_t& operator[](int i) { return bytes[static_cast<std::size_t>(i)]; }
    uint8_t operator[](int i) const { return bytes[static_cast<std::size_t>(i)]; }

    int Root() const { return bytes[kRoot] & 0x0F; }
    int Type() const { return bytes[kType]; }
    int Section() const { return bytes[kSection]; }
    int Style() const { return bytes[kStyle]; }
    // Part 0-7 (C1 ... B) switched on.
    bool PartOn(int part) const { return static_cast<int8_t>(bytes[static_cast<std::size_t>(kFirstPart + part)]) >= 1; }
    int Master() const { return bytes[kMaster]; }
    int PartVolume(int part) const { return bytes[static_cast<std::size_t>(kFirstVolume + part)]; }

    bool operator==(const AccompState&) const = default;
};
static_assert(sizeof(AccompState) == AccompState::kSize);

// The eight accompaniment parts in state order, their channel indices and the
// numbers that mute them (the state byte of their on/off flag).
namespace qk::accomp {

enum Part { kC1, kC2, kC3, kC4, kC5, kD1, kD2, kBass };
inline constexpr int kPartCount = 8;
inline constexpr std::array<int, kPartCount> kPartChannel = {11, 12, 13, 14, 15, 8, 9, 10};
inline constexpr std::array<const char*, kPartCount> kPartName = {"C1", "C2", "C3", "C4", "C5", "D1", "D2", "B"};
// Mute numbers run from 4 (C1) to 11 (B).
inline constexpr int kFirstMuteNumber = 4;

// The part a channel index plays, or -1 for channels 0-7.
constexpr int PartOfChannel(int channel) {
    for (int p = 0; p < kPartCount; ++p)
        if (kPartChannel[static_cast<std::size_t>(p)] == channel) return p;
    return -1;
}
// Drum parts (channel indices 8 and 9) are never transposed.
constexpr bool IsDrumChannel(int channel) { return channel == 8 || channel == 9; }

}  // namespace qk::accomp
