// Test helpers for the style player: section images written from events at
// absolute ticks, whole style files built with the builder's writer, an output
// that records what the players send, and a song source for starting at a
// position.
#pragma once

#include "model/accompstate.h"
#include "engine/core/styleformat.h"
#include "engine/core/styleplayer.h"
#include "stylebuilder/styleresfile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace stylefix {

using Bytes = std::vector<uint8_t>;
namespace fmt = qk::stylefmt;

// Writes v as a MIDI variable-length quantity: seven bits per byte, most significant group first,
// high bit set on every byte but the last. For example, 200 fills tmp with 0x48 then 0x81 and
// writes 0x81 0x48. Five bytes cover any 32-bit value.
inline void VarLen(Bytes& out, uint32_t v) {
    uint8_t tmp[5];
    int n = 0;
    tmp[n++] = v & 0x7F;
    while ((v >>= 7) != 0) tmp[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
    while (n > 0) out.push_back(tmp[--n]);
}

// One track: events at absolute ticks, ended at `end` (or at the last event).
struct Trk {
    struct Ev {
        int64_t tick;
        Bytes bytes;
    };
    // Kept in the order added; only Chunk sorts them by tick.
    std::vector<Ev> events;
    // A negative end means unset: Image then gives the track the image's length. Chunk clamps the
    // final delta at 0, so an end before the last event puts end-of-track right after that event.
    int64_t end = -1;

    Trk& Raw(int64_t tick, Bytes b) {
        events.push_back({tick, std::move(b)});
        return *this;
    }
    // Adds a note-on at `on` and a velocity-0 note-off at on + length. The values are cast to
    // bytes without masking, so callers keep ch in 0..15 and key and vel in 0..127.
    Trk& Note(int64_t on, int64_t length, int ch, int key, int vel = 100) {
        Raw(on, {static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(key), static_cast<uint8_t>(vel)});
        return Raw(on + length, {static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(key), 0});
    }
    Trk& Cc(int64_t tick, int ch, int cc, int value) {
        return Raw(tick, {static_cast<uint8_t>(0xB0 | ch), static_cast<uint8_t>(cc), static_cast<uint8_t>(value)});
    }
    Trk& Program(int64_t tick, int ch, int program) {
        return Raw(tick, {static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(program)});
    }
    // Time-signature meta event. The exponent is the power of two of the beat unit, so 2 means
    // quarters; 24 and 8 are clocks per click and 32nds per quarter.
    Trk& Meter(int64_t tick, int beats, int exponent) {
        return Raw(tick, {0xFF, 0x58, 4, static_cast<uint8_t>(beats), static_cast<uint8_t>(exponent), 24, 8});
    }
    // Tempo as microseconds per quarter in three big-endian bytes; any bits above 24 are dropped.
    Trk& Tempo(int64_t tick, uint32_t us) {
        return Raw(tick, {0xFF, 0x51, 3, static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8),
                          static_cast<uint8_t>(us)});
    }
    Trk& End(int64_t tick) {
        end = tick;
        return *this;
    }

    Bytes Chunk() const {
        // Sorts a copy, so the track stays unchanged and can be written again.
        std::vector<Ev> sorted = events;
        // Note-offs before note-ons at one tick, otherwise in the order given.
        std::stable_sort(sorted.begin(), sorted.end(), [](const Ev& a, const Ev& b) {
            if (a.tick != b.tick) return a.tick < b.tick;
            // A 0x9n event with velocity 0 also counts as an off. With the off-first order,
            // Note(0,384,...) followed by Note(384,...) on the same pitch stops the first note
            // before the second starts.
            const auto off = [](const Ev& e) {
                return (e.bytes[0] & 0xF0) == 0x80 || ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] == 0);
            };
            // True only for off before on, so two offs or two ons compare equal and the stable
            // sort keeps their insertion order.
            return off(a) && !off(b);
        });
        Bytes data;
        int64_t last = 0;
        for (const Ev& e : sorted) {
            // Each delta is the gap from the previous event, and sorting keeps it non-negative.
            // For example, events at 0, 100 and 200 give deltas 0, 100 and 100.
            VarLen(data, static_cast<uint32_t>(e.tick - last));
            last = e.tick;
            data.insert(data.end(), e.bytes.begin(), e.bytes.end());
        }
        // End-of-track waits until `end`. If end is 390 but the last event sits at 768, the delta
        // is clamped to 0 and the track still runs to 768.
        VarLen(data, static_cast<uint32_t>(std::max<int64_t>(0, end - last)));
        data.insert(data.end(), {0xFF, 0x2F, 0x00});
        // Track chunk: "MTrk", then the data length as a big-endian 32-bit count, then the data.
        Bytes chunk{'M', 'T', 'r', 'k'};
        const uint32_t n = static_cast<uint32_t>(data.size());
        chunk.insert(chunk.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                                   static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
        chunk.insert(chunk.end(), data.begin(), data.end());
        return chunk;
    }
};

// A format-1 image: a conductor track with the meter, then the given tracks.
inline Bytes Image(int tpq, int beats, int exponent, int64_t end, std::vector<Trk> tracks,
                   uint32_t microsPerQuarter = 500000) {
    Trk conductor;
    // The conductor carries meter and tempo at tick 0 and is placed first, ahead of the caller's
    // tracks.
    conductor.Meter(0, beats, exponent).Tempo(0, microsPerQuarter).End(end);
    tracks.insert(tracks.begin(), conductor);
    // Tracks with no End of their own get the image length.
    for (Trk& t : tracks)
        if (t.end < 0) t.end = end;
    // Header: length 6, format 1, the track count (conductor included) in one byte, then ticks per
    // quarter in two big-endian bytes.
    Bytes f{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, static_cast<uint8_t>(tracks.size()),
            static_cast<uint8_t>(tpq >> 8), static_cast<uint8_t>(tpq)};
    for (const Trk& t : tracks) {
        const Bytes c = t.Chunk();
        f.insert(f.end(), c.begin(), c.end());
    }
    return f;
}

// A style of 21 entries: the given images by entry, the empty default elsewhere.
inline StyleResStyle Style(const std::string& name, uint8_t minorFlag, const std::map<int, Bytes>& entries,
                           const std::map<int, uint16_t>& cymbals = {}) {
    StyleResStyle style;
    style.name = name;
    style.minorFlag = minorFlag;
    // Every entry gets a section named after its mapped index. Entries in the map take their image
    // and that index as origin; the rest take kEmptySection and the default origin. Keys outside
    // the entry range are never read.
    for (int e = 0; e < fmt::kSectionCount; ++e) {
        const int index = fmt::kEntrySection[static_cast<std::size_t>(e)];
        StyleResSection s;
        s.name = std::string(fmt::kSectionNames[static_cast<std::size_t>(index)]);
        auto it = entries.find(e);
        if (it != entries.end()) {
            s.data = it->second;
            s.origin = static_cast<uint16_t>(index);
        } else {
            s.data.assign(fmt::kEmptySection.begin(), fmt::kEmptySection.end());
        }
        auto c = cymbals.find(e);
        if (c != cymbals.end()) s.cymbal = c->second;
        style.sections.push_back(std::move(s));
    }
    return style;
}

// Returns an empty vector when BuildStyleResFile fails, and the message is dropped, so callers see
// an empty result as the failure.
inline Bytes File(const std::vector<StyleResStyle>& styles) {
    Bytes file;
    qk::Message message;
    if (!BuildStyleResFile(styles, file, message)) file.clear();
    return file;
}

// What the players sent, in order.
struct Msg {
    uint8_t status, data1, data2;
    bool operator==(const Msg&) const = default;
};

class RecordingOutput : public IStyleOutput {
public:
    // Each call is recorded in arrival order; nothing is forwarded.
    void Send(uint8_t status, uint8_t data1, uint8_t data2) override { messages.push_back({status, data1, data2}); }
    void SendSysEx(const uint8_t* bytes, size_t length) override { sysex.emplace_back(bytes, bytes + length); }
    void SetLead(int perMille) override { leads.push_back(perMille); }

    // Hands back the channel messages recorded so far and leaves the list empty; sysex and leads
    // are kept.
    std::vector<Msg> Take() {
        std::vector<Msg> out;
        out.swap(messages);
        return out;
    }
    // Note-ons (velocity above 0) as (status, pitch).
    std::vector<std::pair<int, int>> NoteOns() const {
        // Reads messages without clearing them, unlike Take.
        std::vector<std::pair<int, int>> out;
        for (const Msg& m : messages)
            if ((m.status & 0xF0) == 0x90 && m.data2 > 0) out.emplace_back(m.status, m.data1);
        return out;
    }

    std::vector<Msg> messages;
    std::vector<Bytes> sysex;
    std::vector<int> leads;
};

// Counts notes on and off by (channel, pitch); notes hang when any count stays
// above 0, and an off without its on shows as a negative count.
class NoteBalance {
public:
    void Update(uint8_t status, uint8_t pitch, uint8_t velocity) {
        const int kind = status & 0xF0;
        // One key per channel and pitch, e.g. channel 9 pitch 36 gives 9*128+36 = 1188. A 0x9n
        // with velocity 0 goes to the off branch, and other statuses are ignored.
        const int key = (status & 0x0F) * 128 + pitch;
        if (kind == 0x90 && velocity > 0) {
            ++count_[key];
        } else if (kind == 0x80 || kind == 0x90) {
            // The count is allowed to stay negative, so a later on for the same key brings it back
            // to zero instead of showing as a hanging note.
            if (--count_[key] < 0) ++unmatchedOffs_;
        }
    }
    int Hanging() const {
        int n = 0;
        // Only positive counts are added, so a stray off on one key cannot hide a hanging note on
        // another.
        for (const auto& [key, c] : count_) n += std::max(c, 0);
        return n;
    }
    int UnmatchedOffs() const { return unmatchedOffs_; }

private:
    std::map<int, int> count_;
    int unmatchedOffs_ = 0;
};

inline AccompState State(int root, int type, int section, int style) {
    // Every field other than these four keeps its default, and each argument is truncated to a
    // byte.
    AccompState s = AccompState::Defaults();
    s[AccompState::kRoot] = static_cast<uint8_t>(root);
    s[AccompState::kType] = static_cast<uint8_t>(type);
    s[AccompState::kSection] = static_cast<uint8_t>(section);
    s[AccompState::kStyle] = static_cast<uint8_t>(style);
    return s;
}

// A song of one meter whose chord array changes at the given ticks.
class FakeSong : public IStyleSongSource {
public:
    FakeSong(int tpq, int beats, int unit) : tpq_(tpq), beats_(beats), unit_(unit) {}
    // A second change at the same tick replaces the first.
    void Change(int32_t tick, const AccompState& s) { changes_[tick] = s; }

    int SongTicksPerQuarter() const override { return tpq_; }
    // Ticks per measure: tpq*4*beats/unit, e.g. 96*4*4/4 = 384, or 48*4*3/8 = 72. The division
    // truncates.
    int32_t MeasureLength() const { return tpq_ * 4 * beats_ / unit_; }
    int MeasureAt(int32_t tick) const override { return tick / MeasureLength(); }
    int32_t MeasureStartTick(int measure) const override { return measure * MeasureLength(); }
    // The same meter applies to every measure, so the measure index is ignored.
    void MeasureMeter(int, int& beats, int& unit) const override {
        beats = beats_;
        unit = unit_;
    }
    // Walks the changes in tick order and keeps the last one at or before tick; before the first
    // change it returns the defaults. With changes at 0 and 384, tick 383 gets the first and tick
    // 384 the second.
    AccompState StateAt(int32_t tick) const override {
        AccompState s = AccompState::Defaults();
        for (const auto& [t, state] : changes_) {
            if (t > tick) break;
            s = state;
        }
        return s;
    }
    const std::map<int32_t, AccompState>& Changes() const { return changes_; }

private:
    int tpq_, beats_, unit_;
    std::map<int32_t, AccompState> changes_;
};

}  // namespace stylefix
