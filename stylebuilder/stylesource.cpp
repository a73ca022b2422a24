/*
 * Reads a format-1 Standard MIDI File into per-track event lists, finds the section markers of its
 * first track and cuts each marked section into a MIDI image of its own. ImportBytes fixes the
 * order: Parse fills tracks_, then ScanFirstTrack sets the name, tempo, meters and each section's
 * start and length. After that, BuildSection writes every section's image, using CutTrack0 for
 * track 0 and CutTrack for the other tracks, both through TrackWriter. All of this runs on a fresh
 * object that replaces this one only when the import succeeds. ToResStyle then turns the built
 * sections into export entries.
 */
#include "stylebuilder/stylesource.h"

#include "model/midibytes.h"
#include "platform/readfile.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>

namespace fmt = qk::stylefmt;

namespace {

// SetName keeps at most this many characters, counted before any NUL.
constexpr std::size_t kMaxNameLength = 35;
// Ticks beyond this cannot be written as one delta time; a file that runs longer is refused.
constexpr int64_t kMaxTick = 0x0FFFFFFF;
// The read limit passed to ReadRegularFile: 64 << 20 bytes, so 64 MiB.
constexpr uint64_t kMaxFileSize = 64u << 20;
// The time-signature payload used when no time signature in the first track comes at or before a
// section's start, and used to pad a short one.
constexpr std::array<uint8_t, 4> kDefaultMeter{4, 2, 24, 8};

// Writes the most significant byte first, so 6 becomes 00 00 00 06, as chunk lengths require.
void PutU32BE(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutU16BE(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// A track chunk being written: events in tick order, each with its own status.
class TrackWriter {
public:
    // Deltas are counted from `origin`, so an event at the section start gets delta 0 and the
    // image's ticks run from 0.
    explicit TrackWriter(int64_t origin) : last_(origin) {}

    void Channel(int64_t tick, uint8_t status, uint8_t d1, uint8_t d2 = 0) {
        Delta(tick);
        data_.push_back(status);
        data_.push_back(d1);
        // Only statuses that MidiChannelDataBytes reports as taking two data bytes get d2, so a
        // program change writes two bytes in all.
        if (MidiChannelDataBytes(status) == 2)
            data_.push_back(d2);
    }
    // The length goes out as a variable-length number before the payload. Finish passes a null
    // payload with length 0, which inserts nothing.
    void Meta(int64_t tick, uint8_t type, const uint8_t* payload, std::size_t length) {
        Delta(tick);
        data_.push_back(0xFF);
        data_.push_back(type);
        PutMidiVarLen(data_, static_cast<uint32_t>(length));
        data_.insert(data_.end(), payload, payload + length);
    }
    void SysEx(int64_t tick, uint8_t status, const uint8_t* payload, std::size_t length) {
        Delta(tick);
        data_.push_back(status);
        PutMidiVarLen(data_, static_cast<uint32_t>(length));
        data_.insert(data_.end(), payload, payload + length);
    }
    // Appends the end of the track and the finished chunk to `image`.
    void Finish(int64_t tick, std::vector<uint8_t>& image) {
        // The end-of-track sits at `tick`, so the chunk spans tick - origin ticks, which is what
        // lets a section loop after exactly its length.
        Meta(tick, 0x2F, nullptr, 0);
        image.insert(image.end(), {'M', 'T', 'r', 'k'});
        PutU32BE(image, static_cast<uint32_t>(data_.size()));
        image.insert(image.end(), data_.begin(), data_.end());
    }

private:
    // A tick earlier than the last one written is raised to it (delta 0), so callers must feed
    // events in tick order or they get bunched. Example: last_ 480, tick 960 writes 480 as 83 60.
    void Delta(int64_t tick) {
        if (tick < last_)
            tick = last_;
        PutMidiVarLen(data_, static_cast<uint32_t>(tick - last_));
        last_ = tick;
    }
    int64_t last_;
    std::vector<uint8_t> data_;
};

// Controllers that are not carried into a section as state: data entry and
// parameter numbers (their order matters), and the channel-mode messages.
bool IsCarriedController(int cc) {
    // Bank select MSB and LSB (0 and 32) are sent separately, before the program, so they are not
    // repeated here.
    if (cc == 0 || cc == 32)
        return false;  // written first, as the bank
    // Data entry and the parameter-number controllers depend on the order they come in, so only
    // the last value of each could be carried.
    if (cc == 6 || cc == 38 || (cc >= 96 && cc <= 101))
        return false;
    // Controllers 120 to 127 are the channel-mode messages. For example, cc 7 is carried and cc
    // 121 is not.
    return cc < 120;
}

}  // namespace

// Emits 7-bit groups, most significant first, with bit 7 set on every byte but the last. Example:
// 480 gives low group 0x60 and then 3, written as 83 60.
void PutMidiVarLen(std::vector<uint8_t>& out, uint32_t value) {
    // Masking to 28 bits caps the output at four bytes, the most a MIDI delta may take.
    value &= 0x0FFFFFFF;
    uint8_t bytes[4];
    int n = 0;
    bytes[n++] = static_cast<uint8_t>(value & 0x7F);
    while ((value >>= 7) != 0)
        bytes[n++] = static_cast<uint8_t>(0x80 | (value & 0x7F));
    while (n > 0)
        out.push_back(bytes[--n]);
}

// Blanks and tabs are dropped and the rest lowercased, so " Intro A" becomes "introa" and matches
// "IntroA". Only names 0 to 20 are tried; no match gives -1.
int MatchSectionMarker(const std::string& marker) {
    std::string text;
    for (char c : marker)
        if (c != ' ' && c != '\t')
            text.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    for (int i = 0; i <= 20; ++i) {
        const std::string_view name = fmt::kSectionNames[static_cast<std::size_t>(i)];
        if (name.size() == text.size() &&
            std::equal(name.begin(), name.end(), text.begin(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
            return i;
    }
    return -1;
}

CStyleSource::CStyleSource() : name_("Style00") {}

void CStyleSource::SetName(const std::string& name) {
    // When the name has no NUL, find returns npos and the min yields the 35-character cap.
    name_ = name.substr(0, std::min(name.find('\0'), kMaxNameLength));
}

bool CStyleSource::HasMinorSections() const {
    // Indices 11 to 20 are the minor sections. One marker among them is enough to return true.
    for (int i = 11; i <= 20; ++i)
        if (sections_[static_cast<std::size_t>(i)].HasMarker())
            return true;
    return false;
}

bool CStyleSource::Import(const std::filesystem::path& path, const std::string& givenName, qk::Message& message) {
    message = {};
    qk::FileBytes file = qk::ReadRegularFile(path, kMaxFileSize);
    if (!file) {
        // `message` stays empty here. Only problem_ tells a read error from an open failure.
        problem_ = file.status == qk::ReadFileStatus::kReadError ? "cannot read the file" : "cannot open the file";
        return false;
    }
    std::vector<uint8_t> bytes = std::move(file.bytes);
    // The file stem stands in as the title when neither a track name nor `givenName` names the
    // style.
    if (!ImportBytes(std::move(bytes), path.stem().string(), givenName, message))
        return false;
    // path_ changes only on success, so a failed import keeps the previous path.
    path_ = path;
    return true;
}

bool CStyleSource::ImportBytes(std::vector<uint8_t> bytes, const std::string& title, const std::string& givenName,
                               qk::Message& message) {
    message = {};
    problem_.clear();
    // Work on a fresh object so that a failed import leaves this one as it was.
    CStyleSource next;
    next.file_ = std::move(bytes);
    // Cleared so that the first track's name can take it over. The constructor's "Style00" would
    // otherwise block it.
    next.name_.clear();
    // A flag set earlier survives the re-import. An unset flag stays unset, so MinorFlag is
    // derived from the new sections.
    next.minorFlag_ = minorFlag_;
    if (!next.Parse(next.problem_)) {
        problem_ = next.problem_;
        return false;
    }
    next.ScanFirstTrack();
    // Every section from 0 to kSetupIndex needs a marker. The first one missing names the message
    // and the problem, and the import stops.
    for (int i = 0; i <= fmt::kSetupIndex; ++i) {
        if (!next.sections_[static_cast<std::size_t>(i)].HasMarker()) {
            message = qk::Message(builder_msg::kNoSection, {std::string(fmt::kSectionNames[static_cast<std::size_t>(i)])});
            problem_ = message.English();
            return false;
        }
    }
    for (int i = 0; i < fmt::kSectionNameCount; ++i)
        next.BuildSection(i);
    if (next.name_.empty())
        next.SetName(givenName.empty() ? title : givenName);
    // Import sets path_ only after this returns, so here the old path is kept.
    next.path_ = path_;
    next.loaded_ = true;
    *this = std::move(next);
    return true;
}

bool CStyleSource::Parse(std::string& problem) {
    const uint8_t* p = file_.data();
    const uint8_t* end = p + file_.size();
    // A header chunk alone takes 14 bytes, so anything shorter cannot hold even that.
    if (file_.size() <= 13) {
        problem = "the file is 13 bytes or shorter";
        return false;
    }
    uint32_t length = 0;
    uint16_t format = 0, count = 0, division = 0;
    if (!MidiMatchHeaderTag(p, end) || !MidiReadDWord(p, end, length) || length != 6 ||
        !MidiReadWord(p, end, format) || !MidiReadWord(p, end, count) || !MidiReadWord(p, end, division)) {
        problem = "no MIDI file header";
        return false;
    }
    // The track limit comes from kMaxTracks, and a count of 0 is refused.
    if (format != 1 || count < 1 || count > kMaxTracks) {
        problem = "not a format-1 MIDI file of 1 to 30 tracks";
        return false;
    }
    // A zero division, or one with the top bit set (SMPTE timing), gives no ticks per quarter to
    // cut with.
    if (division == 0 || (division & 0x8000)) {
        problem = "no usable ticks per quarter note";
        return false;
    }
    format_ = format;
    ticksPerQuarter_ = division;
    tracks_.assign(count, Track{});
    for (Track& track : tracks_) {
        if (!MidiMatchTrackTag(p, end) || !MidiReadDWord(p, end, length) ||
            static_cast<std::size_t>(end - p) < length) {
            problem = "a track chunk is missing or cut short";
            return false;
        }
        // q walks this chunk while p already points to the next one, so bytes after an
        // end-of-track are skipped.
        const uint8_t* q = p;
        const uint8_t* trackEnd = p + length;
        p = trackEnd;
        // Running status and the tick start fresh in every track.
        uint8_t running = 0;
        int64_t tick = 0;
        while (q < trackEnd) {
            MidiEvent e;
            if (!MidiReadEvent(q, trackEnd, running, e)) {
                problem = "a track holds data that is not a MIDI event";
                return false;
            }
            tick += e.delta;
            // The check uses the running absolute tick, not the single delta. Parsing stops at the
            // first track that passes the limit.
            if (tick > kMaxTick) {
                problem = "a track runs too long";
                return false;
            }
            if (e.IsEndOfTrack())
                break;
            Event ev{tick, e.status, e.data1, e.data2, e.metaType, {}};
            if (e.length > 0)
                ev.payload.assign(e.data, e.data + e.length);
            track.events.push_back(std::move(ev));
        }
        // With no end-of-track, endTick is the last event's tick.
        track.endTick = tick;
    }
    return true;
}

void CStyleSource::ScanFirstTrack() {
    // Only meta events of track 0 are looked at. Parse guarantees at least one track.
    const Track& track = tracks_[0];
    int current = -1;
    int tempo = 120;
    for (const Event& e : track.events) {
        if (e.status != 0xFF)
            continue;
        const std::string text(e.payload.begin(), e.payload.end());
        switch (e.metaType) {
        case 0x03:  // track name
            // The first track name wins, and only when no name was set before.
            if (name_.empty())
                SetName(text);
            break;
        case 0x06: {  // marker
            const int match = MatchSectionMarker(text.substr(0, text.find('\0')));
            // A marker that names no section is ignored and does not end the section before it.
            if (match < 0)
                break;
            if (current >= 0) {
                Section& prev = sections_[static_cast<std::size_t>(current)];
                // The previous section ends where this marker starts. A second marker of the same
                // section moves that section's start to the later tick.
                prev.length = e.tick - prev.start;
            }
            Section& s = sections_[static_cast<std::size_t>(match)];
            s.start = e.tick;
            s.length = 0;
            // This is the tempo in force before the marker. A tempo event at the same tick
            // replaces it below.
            s.tempo = tempo;
            current = match;
            break;
        }
        case 0x51: {  // tempo
            if (e.payload.size() < 3)
                break;
            const uint32_t us = (uint32_t{e.payload[0]} << 16) | (uint32_t{e.payload[1]} << 8) | e.payload[2];
            if (us == 0)
                break;  // no usable tempo: the one in force stays
            // Integer BPM from microseconds per quarter: 500000 gives 120.
            tempo = static_cast<int>(60000000u / us);
            // A tempo placed at the marker's tick after the marker still becomes that section's
            // tempo.
            if (current >= 0 && sections_[static_cast<std::size_t>(current)].start == e.tick)
                sections_[static_cast<std::size_t>(current)].tempo = tempo;
            break;
        }
        case 0x58: {  // time signature
            if (e.payload.size() < 2)
                break;
            std::array<uint8_t, 4> bytes = kDefaultMeter;
            // A payload of 2 or 3 bytes keeps the default's later bytes; 4 or more uses the first
            // four.
            std::copy_n(e.payload.begin(), std::min<std::size_t>(4, e.payload.size()), bytes.begin());
            timeSignature_ = bytes;
            meters_.push_back({e.tick, bytes});
            break;
        }
        default:
            break;
        }
    }
    tempo_ = tempo;
    // The last marked section runs to the end of track 0, unless that leaves it zero long.
    if (current >= 0) {
        Section& last = sections_[static_cast<std::size_t>(current)];
        if (last.length == 0)
            last.length = track.endTick - last.start;
    }
    // Zero-length sections, such as two markers on one tick or a marker at the track's end, get
    // kOpenLength, which BuildSection stretches to the end of the longest track.
    for (Section& s : sections_)
        if (s.HasMarker() && s.length == 0)
            s.length = kOpenLength;
}

void CStyleSource::BuildSection(int index) {
    Section& s = sections_[static_cast<std::size_t>(index)];
    s.image.clear();
    // An unmarked section gets no image. ToResStyle puts the fixed empty section in its place.
    if (!s.HasMarker()) {
        s.origin = fmt::kOriginEmpty;
        return;
    }
    const int64_t start = s.start;
    int64_t end = start + s.length;
    // For an open section, end is the largest endTick of all tracks, and never less than start.
    if (s.length >= kOpenLength) {
        // Runs to the end of the longest track.
        end = start;
        for (const Track& t : tracks_)
            end = std::max(end, t.endTick);
    }
    std::vector<uint8_t>& image = s.image;
    // The header keeps the file's track count and division, so every image has the source's
    // layout.
    image.insert(image.end(), {'M', 'T', 'h', 'd'});
    PutU32BE(image, 6);
    PutU16BE(image, 1);
    PutU16BE(image, static_cast<uint16_t>(tracks_.size()));
    PutU16BE(image, static_cast<uint16_t>(ticksPerQuarter_));
    const std::vector<uint8_t> first = CutTrack0(index, start, end);
    image.insert(image.end(), first.begin(), first.end());
    for (std::size_t t = 1; t < tracks_.size(); ++t) {
        const std::vector<uint8_t> chunk = CutTrack(tracks_[t], start, end);
        image.insert(image.end(), chunk.begin(), chunk.end());
    }
    s.word17 = 0;
    // The origin of a built section is its own index.
    s.origin = static_cast<uint16_t>(index);
    s.cymbal = 0;
    s.word23 = fmt::kEntryWord23;
    s.partMap = StyleResSection::DefaultPartMap();
}

std::vector<uint8_t> CStyleSource::CutTrack0(int index, int64_t start, int64_t end) const {
    const Section& s = sections_[static_cast<std::size_t>(index)];
    TrackWriter w(start);
    // Converts BPM back to microseconds: 120 gives 500000, written as 07 A1 20. The max guards
    // against a tempo of 0.
    const uint32_t us = 60000000u / static_cast<uint32_t>(std::max(1, s.tempo));
    const uint8_t tempo[3] = {static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8), static_cast<uint8_t>(us)};
    w.Meta(start, 0x51, tempo, 3);
    std::array<uint8_t, 4> meter = kDefaultMeter;
    // meters_ is in tick order, so the last match is the time signature in force at start.
    for (const Meter& m : meters_)
        if (m.tick <= start)
            meter = m.bytes;
    w.Meta(start, 0x58, meter.data(), meter.size());
    for (const Event& e : tracks_[0].events) {
        if (e.tick < start || e.tick >= end)
            continue;
        if (e.status == 0xFF)
            w.Meta(e.tick, e.metaType, e.payload.data(), e.payload.size());
        else if (e.status == 0xF0 || e.status == 0xF7)
            w.SysEx(e.tick, e.status, e.payload.data(), e.payload.size());
        else if (e.status < 0xF0)
            w.Channel(e.tick, e.status, e.data1, e.data2);
        else
            w.Meta(e.tick, e.metaType, e.payload.data(), e.payload.size());
    }
    std::vector<uint8_t> chunk;
    // The end-of-track at `end` makes track 0 exactly as long as the other tracks.
    w.Finish(end, chunk);
    return chunk;
}

std::vector<uint8_t> CStyleSource::CutTrack(const Track& track, int64_t start, int64_t end) const {
    // -1 marks a program, controller or bend never seen before the start.
    struct ChannelState {
        int program = -1;
        std::array<int, 128> cc;
        int bendLsb = -1, bendMsb = -1;
        ChannelState() { cc.fill(-1); }
    };
    std::array<ChannelState, 16> state;
    // Counts per channel and key, so stacked note-ons of one key need as many note-offs.
    std::map<std::pair<int, int>, int> before;  // notes begun before the start, still sounding
    std::map<std::pair<int, int>, int> inside;  // notes begun inside the window, still sounding
    // Taken from the first channel event anywhere in the track, even past the window.
    int firstChannel = -1;
    bool programUpToEnd = false;

    for (const Event& e : track.events) {
        if (e.status >= 0xF0)
            continue;
        const int ch = e.status & 0x0F;
        const int kind = e.status & 0xF0;
        if (firstChannel < 0)
            firstChannel = ch;
        // True for any program change before `end`, including ones inside the window.
        if (kind == 0xC0 && e.tick < end)
            programUpToEnd = true;
        // Only events before the window build the state written at its start.
        if (e.tick >= start)
            continue;
        ChannelState& cs = state[static_cast<std::size_t>(ch)];
        const auto key = std::make_pair(ch, int{e.data1});
        if (kind == 0x90 && e.data2 > 0) {
            ++before[key];
        } else if (kind == 0x80 || kind == 0x90) {
            if (auto it = before.find(key); it != before.end() && --it->second == 0)
                before.erase(it);
        } else if (kind == 0xC0) {
            cs.program = e.data1;
        } else if (kind == 0xB0) {
            cs.cc[e.data1] = e.data2;
        } else if (kind == 0xE0) {
            cs.bendLsb = e.data1;
            cs.bendMsb = e.data2;
        }
    }

    TrackWriter w(start);
    // The state each channel is in at the start.
    for (int ch = 0; ch < 16; ++ch) {
        const ChannelState& cs = state[static_cast<std::size_t>(ch)];
        const uint8_t control = static_cast<uint8_t>(0xB0 | ch);
        if (cs.cc[0] >= 0)
            w.Channel(start, control, 0, static_cast<uint8_t>(cs.cc[0]));
        if (cs.cc[32] >= 0)
            w.Channel(start, control, 32, static_cast<uint8_t>(cs.cc[32]));
        if (cs.program >= 0)
            w.Channel(start, static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(cs.program));
        else if (!programUpToEnd && ch == firstChannel)
            w.Channel(start, static_cast<uint8_t>(0xC0 | ch), 0);  // no program anywhere: the first one
        for (int cc = 0; cc < 128; ++cc)
            if (cs.cc[static_cast<std::size_t>(cc)] >= 0 && IsCarriedController(cc))
                w.Channel(start, control, static_cast<uint8_t>(cc), static_cast<uint8_t>(cs.cc[static_cast<std::size_t>(cc)]));
        // Bend is written once a bend was seen; its LSB was set at the same time.
        if (cs.bendMsb >= 0)
            w.Channel(start, static_cast<uint8_t>(0xE0 | ch), static_cast<uint8_t>(cs.bendLsb),
                      static_cast<uint8_t>(cs.bendMsb));
    }

    for (const Event& e : track.events) {
        if (e.tick < start)
            continue;
        const bool isNoteOff = (e.status & 0xF0) == 0x80 || ((e.status & 0xF0) == 0x90 && e.data2 == 0);
        // At the end tick only note-offs that close notes begun inside the window are kept.
        // Anything later stops the loop, since events are in tick order.
        if (e.tick >= end) {
            // Only the note-offs that end the window's notes exactly at its end.
            if (e.tick == end && isNoteOff) {
                const auto key = std::make_pair(e.status & 0x0F, int{e.data1});
                if (auto it = inside.find(key); it != inside.end()) {
                    if (--it->second == 0)
                        inside.erase(it);
                    w.Channel(e.tick, e.status, e.data1, e.data2);
                }
            }
            if (e.tick > end)
                break;
            continue;
        }
        if (e.status == 0xFF) {
            w.Meta(e.tick, e.metaType, e.payload.data(), e.payload.size());
        } else if (e.status == 0xF0 || e.status == 0xF7) {
            w.SysEx(e.tick, e.status, e.payload.data(), e.payload.size());
        } else if (e.status > 0xF0) {
            w.Meta(e.tick, e.metaType, e.payload.data(), e.payload.size());
        } else if ((e.status & 0xF0) == 0x90 && e.data2 > 0) {
            ++inside[std::make_pair(e.status & 0x0F, int{e.data1})];
            w.Channel(e.tick, e.status, e.data1, e.data2);
        } else if (isNoteOff) {
            const auto key = std::make_pair(e.status & 0x0F, int{e.data1});
            if (auto it = inside.find(key); it != inside.end()) {
                if (--it->second == 0)
                    inside.erase(it);
                w.Channel(e.tick, e.status, e.data1, e.data2);
            } else if (auto b = before.find(key); b != before.end()) {
                if (--b->second == 0)
                    before.erase(b);  // ends a note of an earlier section: left out
            }
        } else {
            w.Channel(e.tick, e.status, e.data1, e.data2);
        }
    }
    // Notes still sounding at the end get their note-off there.
    for (const auto& [key, count] : inside)
        for (int i = 0; i < count; ++i)
            w.Channel(end, static_cast<uint8_t>(0x80 | key.first), static_cast<uint8_t>(key.second), 0);

    std::vector<uint8_t> chunk;
    w.Finish(end, chunk);
    return chunk;
}

StyleResStyle CStyleSource::ToResStyle() const {
    StyleResStyle style;
    style.name = name_;
    style.minorFlag = MinorFlag();
    style.key = 0;
    // Entries follow kEntrySection's order, one per listed index.
    for (int index : fmt::kEntrySection) {
        const Section& s = sections_[static_cast<std::size_t>(index)];
        StyleResSection entry;
        entry.name = std::string(fmt::kSectionNames[static_cast<std::size_t>(index)]);
        // A section without a marker or image exports the fixed empty section bytes with
        // kOriginEmpty.
        if (s.HasMarker() && !s.image.empty()) {
            entry.data = s.image;
            entry.origin = s.origin;
            entry.cymbal = s.cymbal;
            entry.partMap = s.partMap;
        } else {
            entry.data.assign(fmt::kEmptySection.begin(), fmt::kEmptySection.end());
            entry.origin = fmt::kOriginEmpty;
        }
        style.sections.push_back(std::move(entry));
    }
    return style;
}
