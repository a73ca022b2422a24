// The Standard MIDI File writer: a song saved with its accompaniment already
// generated, so that the file holds what playback would send.
//
// The engine runs the sequencer and the style players offline through the
// whole song (CPlayEngine::SaveAsMidi) and hands every message that would go
// to an output port to a CMidiFileWriter instead, with the queue tick it was
// sent at. The writer collects them into one track per MIDI channel and builds
// a conductor track from the tempo changes, key and time signatures that the
// run meets, unrolled through the repeat marks like the channel tracks.
//
// File layout: format 1, 17 tracks (the conductor, then channels 0-15), the
// song's ticks per quarter note. Every channel event carries its own status
// byte (no running status); meta event lengths are variable-length numbers, so
// long titles and lyrics stay valid.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CMidiFileWriter {
public:
    static constexpr int kTrackCount = 17;

    explicit CMidiFileWriter(uint16_t ticksPerQuarter);

    // The conductor track's name: "TITLE:" and the song's four title parts,
    // each followed by "/".
    void SetTitle(const std::array<std::string, 4>& parts);

    // --- intake, in tick order ---------------------------------------------------
    // A channel message. Notes with note number 0 are dropped; a program change
    // that repeats the channel's program is dropped; a bank select (controller 0
    // or 32) is written and makes the next program change go out.
    void ChannelMessage(int64_t tick, uint8_t status, uint8_t data1, uint8_t data2);
    // A tempo (beats per minute) in force from `tick`; nothing when it is the
    // tempo in force already. A second tempo at the same tick replaces the first.
    void Tempo(int64_t tick, int bpm);
    // A measure starts: its key and time signatures go in when they differ from
    // the previous ones.
    void MeasureSignature(int64_t tick, int beats, int beatUnit, int key);
    // A lyric event in a channel's track.
    void Lyric(int64_t tick, int channel, std::string_view text);
    // Every track ends at `tick`.
    void Finish(int64_t tick);

    // The whole file.
    std::vector<uint8_t> Build() const;

    // Writes bytes to `path` with qk::SaveFile (platform/safesave.h): a failed
    // write leaves an existing file as it was and `error` says why.
    static bool WriteFileReplacing(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                                   std::string& error);

    // Encoding helpers.
    static void PutVarLen(std::vector<uint8_t>& out, uint32_t value);
    static void PutMeta(std::vector<uint8_t>& out, uint8_t type, std::string_view data);

private:
    // A channel's events so far: the first `length` bytes of `bytes`, which
    // grows ahead in steps (a message is a few bytes, and there are many).
    struct TrackBytes {
        std::vector<uint8_t> bytes;
        std::size_t length = 0;
        int64_t lastTick = 0;

        void Append(const uint8_t* data, std::size_t n);
        // Where the next `n` bytes go (the caller moves `length` on by what
        // it writes there).
        uint8_t* Room(std::size_t n) {
            if (bytes.size() - length < n) Grow(n);
            return bytes.data() + length;
        }
        void Grow(std::size_t n);
        std::span<const uint8_t> Events() const { return {bytes.data(), length}; }
    };
    struct ConductorEvent {
        int64_t tick;
        int kind;  // 0 tempo, 1 key, 2 time
        int a;
        int b;
    };

    void PutDelta(TrackBytes& track, int64_t tick);

    uint16_t ticksPerQuarter_;
    std::string title_;
    std::array<TrackBytes, 16> channels_;
    std::array<uint8_t, 16> programs_;
    std::vector<ConductorEvent> conductor_;
    int tempo_ = -1;
    int key_ = 1000;
    int beats_ = -1;
    int beatUnit_ = -1;
    int64_t endTick_ = 0;
};
