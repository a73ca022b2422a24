/*
 * Plays style sections as accompaniment that follows chord, section and style changes.
 * CStylePlayers owns a main player and, after the first successful load, a secondary one for minor
 * sections; both share StylePlayerShared, which holds the output, the style-mode switch and which
 * player sounds. Apply turns an accompaniment state into volumes, a chord and section choice and
 * part switches for both players, while Step and StepSongTicks advance both in time. Each
 * CStylePlayer loads one section image into a flat event list, plays its tracks by due tick,
 * transposes pitched notes to the chord, and keeps a per-track note table so it can silence or
 * re-sound what it sent.
 */
#include "engine/core/styleplayer.h"

#include "engine/core/chordtables.h"
#include "engine/core/midioutport.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

namespace fmt = qk::stylefmt;
namespace accomp = qk::accomp;

namespace {

// Compares a NUL-terminated slot name with a table name without case; the length check comes
// first, so a prefix never matches.
bool EqualNoCase(const char* a, std::string_view b) {
    const std::size_t n = std::strlen(a);
    if (n != b.size()) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

constexpr std::string_view kSetupName = fmt::kSectionNames[fmt::kSetupIndex];
// The secondary player adds this to sections 0-9, so section 1 becomes its minor variant at entry
// 11.
constexpr int kMinorOffset = 10;   // entries 10-19 are the minor variants of entries 0-9
// Key 49 is the General MIDI crash cymbal on the drum channel.
constexpr uint8_t kCrashCymbal = 49;

// Reads a track to its end (or its end-of-track event, which is kept),
// appending its events. False when an event does not read; `length` is the
// sum of its delta times.
bool ReadTrack(std::span<const uint8_t> track, std::vector<MidiEvent>& events, int64_t& length) {
    const uint8_t* p = track.data();
    const uint8_t* end = p + track.size();
    uint8_t running = 0;
    // The end-of-track delta counts too, so a track whose only event ends at delta 120 has a
    // length of 120.
    length = 0;
    while (p < end) {
        MidiEvent e;
        if (!MidiReadEvent(p, end, running, e)) return false;
        events.push_back(e);
        length += e.delta;
        if (e.IsEndOfTrack()) break;
    }
    return true;
}

}  // namespace

// --- CStylePortOutput ------------------------------------------------------------

CMidiOutPort* CStylePortOutput::PortFor(int channel) const {
    // Without ports nothing can be sent; a routing entry that names no existing port falls back to
    // the first port instead of being dropped.
    if (ports_.empty()) return nullptr;
    const int index = routing_[static_cast<std::size_t>(channel & 0x0F)];
    if (index < 0 || index >= static_cast<int>(ports_.size())) return ports_[0];
    return ports_[static_cast<std::size_t>(index)];
}

void CStylePortOutput::Send(uint8_t status, uint8_t data1, uint8_t data2) {
    // The channel in the low nibble of the status picks the port.
    if (CMidiOutPort* port = PortFor(status & 0x0F)) port->Send(status, data1, data2);
}

void CStylePortOutput::SendSysEx(const uint8_t* bytes, size_t length) {
    // System exclusive data carries no channel, so it goes to every port.
    for (CMidiOutPort* port : ports_)
        if (port) port->SendLong(bytes, length);
}

void CStylePortOutput::SetLead(int perMille) {
    for (CMidiOutPort* port : ports_)
        if (port) port->SetLead(perMille);
}

// --- CStylePlayer ----------------------------------------------------------------

CStylePlayer::CStylePlayer(int index, StylePlayerShared& shared) : index_(index), shared_(shared) {
    // Every part starts switched on and unmuted, so a fresh player plays all parts.
    partOn_.fill(true);
    partMute_.fill(false);
}

void CStylePlayer::Send(uint8_t status, uint8_t data1, uint8_t data2) {
    if (shared_.out) shared_.out->Send(status, data1, data2);
}

void CStylePlayer::SetData(std::shared_ptr<const CStyleData> data) {
    // Notes are turned off while the old note table still names them, and the table and events are
    // cleared before the old data can be released.
    ReleaseAll();
    ClearNotes();
    Unload();
    data_ = std::move(data);
    // Slot spans point into the outgoing CStyleData, so every slot is emptied before it can go.
    for (Slot& s : slots_) s = Slot{};
    slotCount_ = 0;
    // With nothing current or pending, the next Select sees a change and loads afresh from the new
    // data.
    section_ = style_ = pendingSection_ = pendingStyle_ = kNone;
    position_ = 0;
    barPosition_ = 0;
}

uint8_t CStylePlayer::MinorFlag(int style) const {
    const StyleResRecord* rec = data_ ? data_->Style(style) : nullptr;
    // Only a stored value of exactly 1 counts; any other byte reads as no minor sections.
    return rec && rec->minorFlag == 1 ? 1 : 0;
}

int CStylePlayer::AdjustSection(int section, int style) const {
    // Only the secondary player maps sections, and only for styles whose minor flag is set; setup
    // (-1) and entries from 10 up pass through.
    if (IsSecondary() && section >= 0 && section < kMinorOffset && MinorFlag(style)) return section + kMinorOffset;
    return section;
}

uint8_t CStylePlayer::Select(int root, int type, int section, int style) {
    const uint8_t flag = MinorFlag(style);
    // The root is reduced to 0-15 and an unknown chord type becomes type 0, so later table lookups
    // stay in range.
    root &= 0x0F;
    if (type < 0 || type >= qk::chords::kChordTypeCount) type = 0;
    section = AdjustSection(section, style);
    // An unchanged request returns before ReleaseAll, so repeating the same state never cuts off
    // sounding notes.
    if (root == root_ && type == type_ && section == pendingSection_ && style == pendingStyle_) return flag;

    // Notes sent under the old chord are turned off before root and type change, then Resound
    // sends the held ones again under the new transposition.
    ReleaseAll();
    root_ = root;
    type_ = type;
    if (section != pendingSection_ || style != pendingStyle_) {
        pendingSection_ = section;
        pendingStyle_ = style;
        // A new section starts on a bar line: at once when the section stands on
        // one (or nothing plays), else when it reaches the next. Switching the
        // accompaniment off (style 0) silences it at once.
        if (SwitchPending() &&
            (!valid_ || barPosition_ == 0 || (shared_.styleMode && pendingStyle_ == 0)))
            RestartSection();
    }
    // Runs on every change, including a chord change alone, so held notes follow the new chord at
    // once.
    Resound();
    return flag;
}

void CStylePlayer::ForcePending(int section, int style) {
    pendingSection_ = AdjustSection(section, style);
    pendingStyle_ = style;
    // Clearing the current section and style makes the next RestartSection load the pending
    // section even when it equals the one already loaded.
    section_ = style_ = kNone;
}

void CStylePlayer::Unload() {
    valid_ = false;
    trackCount_ = 0;
    slot_ = -1;
    ticksPerQuarter_ = 0;
    barLength_ = 0;
    sectionLength_ = 0;
    for (Track& t : tracks_) t = Track{};
    events_.clear();
    // No track is due, so Dispatch returns at once until a section loads.
    nextDue_ = kNothingDue;
}

void CStylePlayer::CopyDirectory(const StyleResRecord& style) {
    // Entries beyond the slot array are ignored and slots past the record's entries are emptied.
    slotCount_ = std::min(style.SectionCount(), kMaxSlots);
    for (int i = 0; i < kMaxSlots; ++i) {
        Slot& slot = slots_[static_cast<std::size_t>(i)];
        if (i >= slotCount_) {
            slot = Slot{};
            continue;
        }
        const StyleSectionEntry& e = style.sections[static_cast<std::size_t>(i)];
        slot.name.fill(0);
        // Names are cut to the directory's nine-byte field, the rest of the slot name staying
        // zero.
        std::copy_n(e.name.data(), std::min(e.name.size(), fmt::kEntryNameSize), slot.name.begin());
        slot.data = e.data;
        // Dropping the owned copy releases any section installed before, since the slot now points
        // into the loaded style data.
        slot.owned.reset();
        slot.word17 = e.word17;
        slot.origin = e.origin;
        slot.cymbal = e.cymbal;
        slot.word23 = e.word23;
        slot.partMap = e.partMap;
    }
}

bool CStylePlayer::LoadSection(int section, int style) {
    // Unloading first means every failure below leaves the player silent rather than playing the
    // previous section.
    Unload();
    // The request is recorded even if the load fails, so it counts as loaded and the failure is
    // not retried.
    section_ = section;
    style_ = style;
    int beats = 4, unit = 4;
    const StyleResRecord* rec = data_ ? data_->Style(style) : nullptr;
    // Without a record outside style mode, the slots already present play, for example a section
    // put in by InstallSection, and the meter comes from the image itself.
    if (rec) {
        CopyDirectory(*rec);
        beats = rec->beatsPerBar;
        unit = rec->beatUnit;
    } else if (shared_.styleMode) {
        return false;  // style 0 (or none) under style mode plays nothing
    }
    int slot = section;
    if (section == -1) {
        // The last entry, which must be the setup.
        slot = slotCount_ - 1;
        // -1 asks for the setup, which must be the last slot and carry the setup name; otherwise
        // nothing loads.
        if (slot < 0 || !EqualNoCase(slots_[static_cast<std::size_t>(slot)].name.data(), kSetupName)) return false;
    }
    if (slot < 0 || slot >= slotCount_) return false;
    const Slot& s = slots_[static_cast<std::size_t>(slot)];

    StyleSectionImage image;
    if (!ParseStyleSectionImage(s.data, image)) return false;
    if (!rec) {
        int b = 0, u = 0;
        if (StyleSectionMeter(s.data, b, u)) {
            beats = b;
            unit = u;
        }
    }
    // Every track must read to its end: a bad image silences its section.
    // The first track (tempo and meter) only counts for the length.
    int64_t longest = 0;
    // All tracks go into one shared event list, each track remembering its index range in it.
    for (std::size_t t = 0; t < image.tracks.size(); ++t) {
        int64_t length = 0;
        Track& tr = tracks_[t];
        tr.first = events_.size();
        if (!ReadTrack(image.tracks[t], events_, length)) {
            // One unreadable track empties the whole list, so no partial section is left behind.
            events_.clear();
            return false;
        }
        tr.last = events_.size();
        longest = std::max(longest, length);
    }
    const int tpq = image.ticksPerQuarter;
    // The bar length in ticks; for example 3/4 at 120 ticks per quarter gives 3 * 120 * 4 / 4 =
    // 360, and 6/8 gives 6 * 120 * 4 / 8 = 360.
    const int64_t bar = int64_t{beats} * tpq * 4 / std::max(unit, 1);
    // The cap keeps positions within a bar, added together in Step and Dispatch, inside 32 bits.
    if (bar <= 0 || bar > std::numeric_limits<int32_t>::max() / 4) return false;
    // Whole bars; a last partial bar counts when it lasts a sixteenth or more.
    int64_t bars = longest / bar;
    // For example with 480-tick bars and a longest track of 1000 ticks: 2 whole bars, and the
    // remaining 40 ticks reach a sixteenth (30), so 3 bars; a remainder of 20 would leave 2.
    if (longest % bar >= tpq / 4 && longest % bar > 0) ++bars;
    // A section whose tracks are all empty still lasts one bar, so Step always advances.
    bars = std::max<int64_t>(bars, 1);
    if (bars * bar > std::numeric_limits<int32_t>::max() / 2) return false;

    trackCount_ = static_cast<int>(image.tracks.size());
    for (int t = 0; t < trackCount_; ++t) {
        Track& tr = tracks_[static_cast<std::size_t>(t)];
        // The raw track bounds are kept for SendSlotImage, which reads the tracks again.
        tr.begin = image.tracks[static_cast<std::size_t>(t)].data();
        tr.end = tr.begin + image.tracks[static_cast<std::size_t>(t)].size();
    }
    ticksPerQuarter_ = tpq;
    barLength_ = static_cast<int32_t>(bar);
    sectionLength_ = static_cast<int32_t>(bars * bar);
    slot_ = slot;
    valid_ = true;
    return true;
}

void CStylePlayer::Advance(Track& t) {
    // Moving past the track's last event marks it ended; otherwise the next event's delta is added
    // to the due tick.
    if (++t.next >= t.last) {
        t.ended = true;
        return;
    }
    t.due += events_[t.next].delta;
}

void CStylePlayer::ResetTracks() {
    nextDue_ = kNothingDue;
    // Track 0 only carries tempo and meter, so it is never scheduled.
    for (int i = 1; i < trackCount_; ++i) {
        Track& t = tracks_[static_cast<std::size_t>(i)];
        // Each track's first event falls due at the current position plus its delta, and nextDue_
        // keeps the earliest of them for Dispatch.
        t.due = position_;
        t.ended = t.first >= t.last;
        t.next = t.first;
        if (t.ended) continue;
        t.due += events_[t.next].delta;
        nextDue_ = std::min(nextDue_, t.due);
    }
}

void CStylePlayer::RestartSection() {
    position_ = 0;
    barPosition_ = 0;
    // Notes are turned off and forgotten before events_ can be replaced, since held notes belong
    // to the old section.
    ReleaseAll();
    ClearNotes();
    // Style 0 under style mode is silence: the player unloads but records the section so later
    // requests compare correctly.
    if (shared_.styleMode && pendingStyle_ == 0) {
        // The accompaniment is off: nothing plays.
        Unload();
        section_ = pendingSection_;
        style_ = 0;
        return;
    }
    if (SwitchPending() || !valid_) {
        // Without a pending switch and with a valid load, the same events replay from the start
        // without loading again; a failed load leaves valid_ false and Step stops.
        if (!LoadSection(pendingSection_, pendingStyle_)) return;
    }
    ResetTracks();
}

void CStylePlayer::Dispatch(int32_t elapsed, bool silent) {
    // The events due before the end of the stretch, track by track.
    const int64_t until = int64_t{position_} + elapsed;
    // An event due exactly at `until` waits for the next stretch; for example from position 0 a
    // stretch of 120 plays events due at 0 to 119.
    if (nextDue_ >= until) return;
    // nextDue_ is rebuilt from the tracks that are still running.
    nextDue_ = kNothingDue;
    for (int i = 1; i < trackCount_; ++i) {
        Track& t = tracks_[static_cast<std::size_t>(i)];
        while (!t.ended && t.due < until) {
            const MidiEvent& e = events_[t.next];
            // The end-of-track event ends the track without being handled.
            if (e.IsEndOfTrack()) {
                t.ended = true;
                break;
            }
            HandleEvent(i, e, silent);
            Advance(t);
        }
        if (!t.ended) nextDue_ = std::min(nextDue_, t.due);
    }
}

void CStylePlayer::Step(int32_t ticks, bool silent) {
    while (ticks > 0 && valid_) {
        const int32_t toBar = barLength_ - barPosition_;
        const int32_t toEnd = sectionLength_ - position_;
        // Each stretch stops at the next bar line or at the section end, so a switch or a restart
        // happens exactly there; for example with 480-tick bars at bar position 400 and 200 ticks
        // to step, it steps 80, then 120.
        const int32_t k = std::min({ticks, toBar, toEnd});
        // Plays the events in [position, position + k).
        Dispatch(k, silent);
        position_ += k;
        barPosition_ += k;
        // The bar position wraps to 0 on the bar line, which is how the checks below see a bar
        // line.
        if (barPosition_ == barLength_) barPosition_ = 0;
        ticks -= k;
        if (position_ >= sectionLength_) {
            // The crash sounds only from a sounding player, outside silent chasing, with the part
            // that owns the drums' second part active and the loaded slot's cymbal flag set.
            if (slot_ >= 0 && slots_[static_cast<std::size_t>(slot_)].cymbal != 0 && !silent && IsSounding() &&
                PartActive(accomp::kD2)) {
                Send(0x99, kCrashCymbal, 75);
                // A note-on with velocity 0 ends the crash at once.
                Send(0x99, kCrashCymbal, 0);
            }
            // At the section end the section starts over, and a pending switch loads the new
            // section here.
            RestartSection();
        } else if (barPosition_ == 0 && SwitchPending()) {
            RestartSection();
        }
    }
}

int32_t CStylePlayer::QuietTicks() const {
    // Nothing loaded means nothing can happen, so any number of ticks is quiet.
    if (!valid_ || barLength_ <= 0) return std::numeric_limits<int32_t>::max();
    // Step reaching a bar line or the section end may restart the section.
    int32_t quiet = std::min(barLength_ - barPosition_, sectionLength_ - position_) - 1;
    // Dispatch plays an event once the ticks stepped exceed its distance.
    if (nextDue_ != kNothingDue) quiet = static_cast<int32_t>(std::min<int64_t>(quiet, nextDue_ - position_));
    // For example with 480-tick bars at bar position 400 the limit is 79; an event due 30 ticks
    // ahead lowers it to 30, because stepping 30 ticks plays only events due before that.
    return std::max(quiet, 0);
}

void CStylePlayer::HandleEvent(int track, const MidiEvent& e, bool silent) {
    // System exclusive events go straight to every port, bypassing the note table and the part
    // switches.
    if (e.status == 0xF0) {
        if (shared_.out && e.length > 0) shared_.out->SendSysEx(e.data, e.length);
        return;
    }
    if (!e.IsChannel()) return;  // meta events and escaped system data
    const uint8_t kind = e.Kind();
    // Volume changes inside sections are dropped because volumes come from the state and the
    // setup, and notes on key 0 are ignored.
    if (kind == 0xB0 && e.data1 == 7) return;  // volumes come from the state and the setup
    if ((kind == 0x80 || kind == 0x90) && e.data1 == 0) return;
    Route(track, e.status, e.data1, e.data2, silent);
}

bool CStylePlayer::PartActive(int part) const {
    // A channel with no part counts as active, so its notes are never filtered by part switches.
    if (part < 0 || part >= accomp::kPartCount) return true;
    return partOn_[static_cast<std::size_t>(part)] && !partMute_[static_cast<std::size_t>(part)];
}

int CStylePlayer::Transpose(int track, int note) const {
    // The part map byte of this track in the loaded slot selects the octave fold; without a slot
    // the default byte is used.
    const uint8_t map = slot_ >= 0 ? slots_[static_cast<std::size_t>(slot_)].partMap[static_cast<std::size_t>(track)]
                                   : fmt::kPartMapDefault;
    return qk::chords::TransposeStyleNote(IsSecondary(), note, root_, type_, slot_, map);
}

void CStylePlayer::Route(int track, uint8_t status, uint8_t data1, uint8_t data2, bool silent) {
    const int channel = status & 0x0F;
    const int part = accomp::PartOfChannel(channel);
    const uint8_t kind = status & 0xF0;
    auto& notes = notes_[static_cast<std::size_t>(track)];
    uint8_t& used = used_[static_cast<std::size_t>(track)];
    // A note-on with velocity 0 falls to the note-off branch below.
    if (kind == 0x90 && data2 > 0) {
        // A switched-off or muted part neither records nor sounds the note, so Resound cannot
        // bring it back later.
        if (!PartActive(part)) return;
        // The first free slot: one below the high-water mark, else the next above it.
        std::size_t i = 0;
        while (i < used && notes[i].pitch != kFree) ++i;
        // A note that finds no free entry below the high-water mark takes the next one above it;
        // when the table is full the note is dropped.
        if (i == notes.size()) return;  // a full table drops the note
        Note* slot = &notes[i];
        if (i == used) {
            used = static_cast<uint8_t>(i + 1);
            tracksUsed_ = std::max(tracksUsed_, track + 1);
        }
        *slot = Note{data1, data2, status, kFree, position_};
        if (silent || !IsSounding()) return;
        // Drum channels keep their keys; other channels are transposed to the current chord.
        const int pitch = accomp::IsDrumChannel(channel) ? data1 : Transpose(track, data1);
        Send(static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(pitch), data2);
        slot->sent = static_cast<uint8_t>(pitch);
        return;
    }
    if (kind == 0x80 || kind == 0x90) {
        // A note-off frees its note and turns off what was sent for it, whoever
        // sounds now and whether or not the part is still on.
        for (std::size_t i = 0; i < used; ++i) {
            Note& n = notes[i];
            // Notes are matched by their untransposed key and channel, so the note-off turns off
            // whatever transposed pitch was actually sent.
            if (n.pitch != data1 || (n.status & 0x0F) != channel) continue;
            if (n.sent != kFree) Send(static_cast<uint8_t>(0x80 | channel), n.sent, 0);
            n = Note{};
            while (used > 0 && notes[used - 1u].pitch == kFree) --used;
            return;
        }
        return;
    }
    if (!IsSounding()) return;
    // Other channel messages go out only while this player sounds; those with one data byte get 0
    // as the second.
    Send(status, data1, MidiChannelDataBytes(status) == 2 ? data2 : 0);
}

void CStylePlayer::ReleaseAll() {
    for (int t = 0; t < tracksUsed_; ++t) {
        for (Note& n : UsedSlots(t)) {
            // Notes stay held after their sent key is turned off, so Resound can sound them again.
            if (n.pitch == kFree || n.sent == kFree) continue;
            Send(static_cast<uint8_t>(0x80 | (n.status & 0x0F)), n.sent, 0);
            n.sent = kFree;
        }
    }
}

void CStylePlayer::ReleasePart(int part) {
    // Only notes on the part's channel are turned off; they stay held.
    const int channel = accomp::kPartChannel[static_cast<std::size_t>(part)];
    for (int t = 0; t < tracksUsed_; ++t) {
        for (Note& n : UsedSlots(t)) {
            if (n.pitch == kFree || n.sent == kFree || (n.status & 0x0F) != channel) continue;
            Send(static_cast<uint8_t>(0x80 | channel), n.sent, 0);
            n.sent = kFree;
        }
    }
}

void CStylePlayer::ClearNotes() {
    for (int t = 0; t < tracksUsed_; ++t) {
        // Forgets every held note without sending anything; callers run ReleaseAll first when
        // notes may still sound.
        std::fill(UsedSlots(t).begin(), UsedSlots(t).end(), Note{});
        used_[static_cast<std::size_t>(t)] = 0;
    }
    tracksUsed_ = 0;
}

void CStylePlayer::Resound() {
    if (!IsSounding() || !valid_) return;
    // Only tracks of the loaded section are walked, since the table may hold entries from tracks
    // it lacks.
    for (int t = 0; t < std::min(trackCount_, tracksUsed_); ++t) {
        for (Note& n : UsedSlots(t)) {
            if (n.pitch == kFree || n.sent != kFree) continue;
            const int channel = n.status & 0x0F;
            // Drum hits are not struck again, and notes of switched-off parts stay silent.
            if (accomp::IsDrumChannel(channel) || !PartActive(accomp::PartOfChannel(channel))) continue;
            const int pitch = Transpose(t, n.pitch);
            Send(static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(pitch), n.velocity);
            n.sent = static_cast<uint8_t>(pitch);
        }
    }
}

void CStylePlayer::CopyPartsFrom(const CStylePlayer& other) {
    // The secondary player starts with the same part switches and mutes as the main one.
    partOn_ = other.partOn_;
    partMute_ = other.partMute_;
}

void CStylePlayer::SetPartOn(int part, bool on) {
    if (part < 0 || part >= accomp::kPartCount) return;
    // A part switched off is silenced first, while its notes can still be found by channel.
    if (!on) ReleasePart(part);
    partOn_[static_cast<std::size_t>(part)] = on;
}

bool CStylePlayer::PartOn(int part) const {
    return part >= 0 && part < accomp::kPartCount && partOn_[static_cast<std::size_t>(part)];
}

bool CStylePlayer::SetPartMute(int number, bool mute) {
    // Mute numbers start at kFirstMuteNumber, so the part is the number minus that base; others
    // are refused with false.
    const int part = number - accomp::kFirstMuteNumber;
    if (part < 0 || part >= accomp::kPartCount) return false;
    const bool previous = partMute_[static_cast<std::size_t>(part)];
    if (mute) ReleasePart(part);
    partMute_[static_cast<std::size_t>(part)] = mute;
    return previous;
}

bool CStylePlayer::PartMuted(int part) const {
    return part >= 0 && part < accomp::kPartCount && partMute_[static_cast<std::size_t>(part)];
}

int CStylePlayer::HeldNotes() const {
    int count = 0;
    for (const auto& track : notes_)
        for (const Note& n : track) count += n.pitch != kFree;
    return count;
}

int CStylePlayer::SoundingNotes() const {
    int count = 0;
    for (const auto& track : notes_)
        for (const Note& n : track) count += n.pitch != kFree && n.sent != kFree;
    return count;
}

bool CStylePlayer::InstallSection(std::span<const uint8_t> image, int slot) {
    // The slot must exist in the slot array and the image must parse before anything is changed.
    if (slot < 0 || slot >= kMaxSlots) return false;
    StyleSectionImage parsed;
    if (!ParseStyleSectionImage(image, parsed)) return false;
    ReleaseAll();
    ClearNotes();
    // Installing leaves style mode for every player sharing this state, so style 0 no longer
    // silences.
    shared_.styleMode = false;
    // The slot owns a copy, so its span stays valid after the caller's buffer is gone.
    auto copy = std::make_shared<const std::vector<uint8_t>>(image.begin(), image.end());
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    s = Slot{};
    s.owned = copy;
    s.data = std::span<const uint8_t>(*copy);
    s.cymbal = 0;
    s.partMap.fill(fmt::kPartMapDefault);
    // Installing past the current slot count extends it; slots in between keep what they had.
    slotCount_ = std::max(slotCount_, slot + 1);
    // The slot plays from its start; its data may have changed, so it loads again.
    pendingSection_ = slot;
    // Style 0 means no record, so outside style mode LoadSection plays the installed slot as it
    // stands.
    pendingStyle_ = 0;
    section_ = style_ = kNone;
    RestartSection();
    // Reports whether the installed section actually loaded and plays.
    return valid_;
}

void CStylePlayer::FillPartMap(int slot, uint8_t value) {
    if (slot < 0 || slot >= kMaxSlots) return;
    // An out-of-range slot is ignored.
    slots_[static_cast<std::size_t>(slot)].partMap.fill(value);
}

bool CStylePlayer::SendSlotImage(int slot) {
    // Only the slot currently loaded and valid can be sent.
    if (slot < 0 || slot >= slotCount_ || !valid_ || slot != slot_) return false;
    for (int t = 0; t < trackCount_; ++t) {
        const Track& tr = tracks_[static_cast<std::size_t>(t)];
        const uint8_t* p = tr.begin;
        uint8_t running = 0;
        MidiEvent e;
        while (p < tr.end && MidiReadEvent(p, tr.end, running, e)) {
            if (e.IsEndOfTrack()) break;
            // Every channel event of every track goes out at once, track by track, through the
            // same path as playback, so notes land in the note table.
            if (e.IsChannel()) HandleEvent(t, e, false);
        }
    }
    return true;
}

// --- CStylePlayers ---------------------------------------------------------------

CStylePlayers::CStylePlayers(IStyleOutput* out) : main_(0, shared_) {
    // ResetAppliedState needs the output set first, since it may send to it.
    shared_.out = out;
    ResetAppliedState();
}

bool CStylePlayers::Load(const std::filesystem::path& path, qk::Message& message) {
    // Loading new styles during playback is refused with its own message.
    if (playing_) {
        message = qk::Message(engine_msg::kStyleFileWhilePlaying);
        return false;
    }
    // TakeLoaded runs only after the library accepted the file.
    return library_.Load(path, message) && TakeLoaded();
}

bool CStylePlayers::LoadBytes(std::span<const uint8_t> file, qk::Message& message) {
    if (playing_) {
        message = qk::Message(engine_msg::kStyleFileWhilePlaying);
        return false;
    }
    return library_.LoadBytes(file, message) && TakeLoaded();
}

bool CStylePlayers::TakeLoaded() {
    if (!secondary_) {
        // The secondary player only exists once a style file has loaded, and it inherits the main
        // player's part switches.
        secondary_ = std::make_unique<CStylePlayer>(1, shared_);
        secondary_->CopyPartsFrom(main_);
    }
    const auto data = library_.Current();
    // The names handed out from the styles being replaced stay valid until the
    // load after this one has finished.
    replaced_ = main_.Data();
    ForEach([&](CStylePlayer& p) { p.SetData(data); });
    // After a load the main player sounds.
    shared_.sounding = 0;
    return true;
}

void CStylePlayers::ResetAppliedState() {
    // -1 differs from any real master volume, so the next Apply sends every part volume.
    master_ = -1;
    partVolume_.fill(127);
    // No style's setup has gone out in this run: a run that follows another
    // (played or rendered) sends what one on freshly loaded styles sends.
    styleVolume_.fill(127);
    if (shared_.sounding != 0) {
        // The secondary player was sounding, so its notes are turned off before the main player
        // sounds again.
        if (secondary_) secondary_->ReleaseAll();
        shared_.sounding = 0;
    }
    appliedOn_.fill(true);
    for (int part = 0; part < accomp::kPartCount; ++part)
        ForEach([&](CStylePlayer& p) { p.SetPartOn(part, true); });
}

void CStylePlayers::SendVolume(int part) {
    if (!shared_.out) return;
    const int master = master_ < 0 ? 127 : master_;
    // Three 0-127 factors combine; for example 127 * 127 * 127 / 16384 = 125, and a style volume
    // of 100 with the others at 127 gives 98.
    const int value = styleVolume_[static_cast<std::size_t>(part)] * partVolume_[static_cast<std::size_t>(part)] *
                      master / 16384;
    shared_.out->Send(static_cast<uint8_t>(0xB0 | accomp::kPartChannel[static_cast<std::size_t>(part)]), 7,
                      static_cast<uint8_t>(std::clamp(value, 0, 127)));
}

void CStylePlayers::Apply(const AccompState& state, bool force) {
    const int root = state.Root();
    const int type = state.Type();
    const int section = state.Section();
    const int style = state.Style();

    // 1. Who sounds: the secondary player for a minor chord of a style with
    // minor sections that has this section's minor variant.
    int sounding = 0;
    const auto& data = main_.Data();
    const StyleResRecord* rec = data ? data->Style(style) : nullptr;
    // The secondary player sounds only for a minor chord in sections 0-9 of a style flagged for
    // minor sections.
    if (secondary_ && rec && rec->minorFlag == 1 && qk::chords::IsMinorChordType(type) && section >= 0 &&
        section < kMinorOffset) {
        const StyleSectionEntry* minor = rec->Section(section + kMinorOffset);
        // A minor entry that is the empty default does not count, so the main player keeps playing
        // its major section.
        if (minor && !minor->IsEmptyDefault()) sounding = 1;
    }
    if (sounding != shared_.sounding) {
        // shared_.sounding is 0 for the main player and 1 for the secondary one; the player losing
        // its turn has its sounding notes turned off.
        CStylePlayer* losing = shared_.sounding == 0 ? &main_ : secondary_.get();
        shared_.sounding = sounding;
        if (losing) losing->ReleaseAll();
    }

    // 2. Volumes.
    const int master = std::min<int>(state.Master(), 127);
    // A forced apply or a master change sends every part volume; otherwise only parts whose own
    // volume changed.
    const bool all = force || master != master_;
    master_ = master;
    for (int part = 0; part < accomp::kPartCount; ++part) {
        const int volume = std::min(state.PartVolume(part), 127);
        if (!all && volume == partVolume_[static_cast<std::size_t>(part)]) continue;
        partVolume_[static_cast<std::size_t>(part)] = volume;
        SendVolume(part);
    }

    // 3. Chord, section and style.
    ForEach([&](CStylePlayer& p) { p.Select(root, type, section, style); });

    // 4. Parts switched on or off.
    for (int part = 0; part < accomp::kPartCount; ++part) {
        const bool on = state.PartOn(part);
        // Part switches are only passed on when they change, unless forced.
        if (!force && on == appliedOn_[static_cast<std::size_t>(part)]) continue;
        appliedOn_[static_cast<std::size_t>(part)] = on;
        ForEach([&](CStylePlayer& p) { p.SetPartOn(part, on); });
    }
}

uint8_t CStylePlayers::SetChordData(const AccompState& state) {
    uint8_t flag = 0;
    // Both players share the same style data, so the minor flag returned is the style's own
    // whichever player answers.
    ForEach([&](CStylePlayer& p) { flag = p.Select(state.Root(), state.Type(), state.Section(), state.Style()); });
    return flag;
}

void CStylePlayers::Step(int32_t styleTicks) {
    // Both players advance together, so the silent one is in place when it starts to sound.
    ForEach([&](CStylePlayer& p) { p.Step(styleTicks); });
}

int32_t CStylePlayers::QuietTicks() const {
    const int32_t quiet = main_.QuietTicks();
    return secondary_ ? std::min(quiet, secondary_->QuietTicks()) : quiet;
}

int CStylePlayers::TicksPerQuarter() const {
    // A player that has nothing loaded reports 0, so the secondary player's rate is used then, and
    // 0 when neither has a section.
    if (const int tpq = main_.TicksPerQuarter()) return tpq;
    return secondary_ ? secondary_->TicksPerQuarter() : 0;
}

void CStylePlayers::StepSongTicks(int32_t songTicks) {
    if (songTicks <= 0) return;
    const int64_t tpq = TicksPerQuarter();
    // Converting the running total instead of each step avoids rounding drift; for example with
    // 480 song ticks and 120 style ticks per quarter, every fourth song tick yields one style
    // tick.
    const int64_t before = songTick_ * tpq / songTicksPerQuarter_;
    songTick_ += songTicks;
    const int64_t after = songTick_ * tpq / songTicksPerQuarter_;
    const int64_t ticks = after - before;
    if (ticks > 0) Step(static_cast<int32_t>(std::min<int64_t>(ticks, std::numeric_limits<int32_t>::max())));
}

void CStylePlayers::PrepareStyle(int style) {
    const auto& data = main_.Data();
    const StyleResRecord* rec = data ? data->Style(style) : nullptr;
    // A style without a setup entry leaves volumes and controllers as they are.
    if (!rec || !rec->HasSetup()) return;
    StyleSectionImage image;
    if (!ParseStyleSectionImage(rec->Section(-1)->data, image)) return;
    const auto before = styleVolume_;
    // Style volumes start again at 127, so a part the setup does not set reads as the default.
    styleVolume_.fill(127);
    std::array<bool, accomp::kPartCount> sent{};
    // Track 0 is skipped as in playback; note events are never sent.
    for (std::size_t t = 1; t < image.tracks.size(); ++t) {
        const uint8_t* p = image.tracks[t].data();
        const uint8_t* end = p + image.tracks[t].size();
        uint8_t running = 0;
        MidiEvent e;
        while (p < end && MidiReadEvent(p, end, running, e)) {
            if (e.IsEndOfTrack()) break;
            if (!e.IsChannel() || e.Kind() == 0x80 || e.Kind() == 0x90) continue;
            const int part = accomp::PartOfChannel(e.Channel());
            // A volume change becomes the part's style volume and goes out scaled by the part and
            // master volumes rather than raw.
            if (e.Kind() == 0xB0 && e.data1 == 7 && part >= 0) {
                styleVolume_[static_cast<std::size_t>(part)] = e.data2;
                SendVolume(part);
                sent[static_cast<std::size_t>(part)] = true;
                continue;
            }
            // Other channel messages of the setup go out as they are.
            if (shared_.out) shared_.out->Send(e.status, e.data1, MidiChannelDataBytes(e.status) == 2 ? e.data2 : 0);
        }
    }
    // A part whose style volume went back to the default hears so.
    for (int part = 0; part < accomp::kPartCount; ++part)
        if (!sent[static_cast<std::size_t>(part)] &&
            before[static_cast<std::size_t>(part)] != styleVolume_[static_cast<std::size_t>(part)])
            SendVolume(part);
}

void CStylePlayers::StopNotes() {
    ForEach([](CStylePlayer& p) {
        p.ReleaseAll();
        // Notes are turned off before being forgotten.
        p.ClearNotes();
    });
}

bool CStylePlayers::SetPartMute(int number, bool mute) {
    // Both players get the mute; the secondary player's previous state is returned when it exists.
    const bool mainPrevious = main_.SetPartMute(number, mute);
    if (!secondary_) return mainPrevious;
    return secondary_->SetPartMute(number, mute);
}

int64_t CStylePlayers::StartAt(const IStyleSongSource& song, int32_t songTick, bool styleMode, bool setLead) {
    shared_.styleMode = styleMode;
    // A song tick rate below 1 becomes 1 so the conversions below never divide by zero.
    songTicksPerQuarter_ = std::max(1, song.SongTicksPerQuarter());
    songTick = std::max<int32_t>(songTick, 0);
    songTick_ = songTick;
    // All notes stop before the players jump to a new place.
    StopNotes();

    const int measure = std::max(0, song.MeasureAt(songTick));
    const int32_t measureStart = std::min(song.MeasureStartTick(measure), songTick);
    const AccompState atMeasure = song.StateAt(measureStart);
    // Forcing makes each player load the measure's section and style afresh in the restart below.
    if (styleMode) ForEach([&](CStylePlayer& p) { p.ForcePending(atMeasure.Section(), atMeasure.Style()); });
    ForEach([](CStylePlayer& p) { p.RestartSection(); });

    if (styleMode) {
        PrepareStyle(atMeasure.Style());
        // Forced so every volume and part switch goes out at the start.
        Apply(song.StateAt(songTick), true);

        // How many measures the section has played up to this one: walk back
        // while the state just before each measure start keeps it.
        int count = 1;
        // For example at measure 5 with the same section and style just before measures 5 and 4
        // but not 3, count becomes 3.
        for (int m = measure; m > 0; --m) {
            const int32_t start = song.MeasureStartTick(m);
            // The state 10 ticks before a measure start shows what played at the end of the
            // measure before it.
            const AccompState before = song.StateAt(start > 10 ? start - 10 : start);
            if (before.Section() != atMeasure.Section() || before.Style() != atMeasure.Style()) break;
            ++count;
        }
        int beats = 4, unit = 4;
        song.MeasureMeter(measure, beats, unit);
        beats = std::max(beats, 1);
        unit = std::max(unit, 1);
        // Place each section at the bar it has reached, in the song's bars, and
        // chase it silently to the tick: what was started before sounds again
        // now, and nothing from earlier bars is played all at once.
        ForEach([&](CStylePlayer& p) {
            if (!p.HasSection()) return;
            const int64_t tpq = p.TicksPerQuarter();
            const int64_t bar = std::max<int64_t>(tpq * beats * 4 / unit, 1);
            // Adding 20 lets a section just short of whole song bars still count its last bar; for
            // example 1440 ticks in 480-tick bars gives 3 bars.
            const int64_t bars = std::max<int64_t>((p.SectionLength() + 20) / bar, 1);
            // For example with count 5 and 3 bars the section is in its second bar: (4 % 3) * 480
            // = 480, plus the offset into the measure in style ticks.
            int64_t phase = ((count - 1) % bars) * bar + int64_t{songTick - measureStart} * tpq / songTicksPerQuarter_;
            phase %= p.SectionLength();
            p.Step(static_cast<int32_t>(phase), true);
            // The notes reached silently while chasing are sounded once the position is right.
            p.Resound();
        });
    }
    if (setLead && shared_.out) shared_.out->SetLead(50);
    // Returns the start position in style ticks, from the clamped song tick.
    return int64_t{songTick} * TicksPerQuarter() / songTicksPerQuarter_;
}

bool CStylePlayers::InstallSection(std::span<const uint8_t> image, int slot) {
    // Installing a section during playback is refused.
    if (playing_) return false;
    return main_.InstallSection(image, slot);
}

bool CStylePlayers::SendSection(std::span<const uint8_t> image, int slot) {
    if (playing_) return false;
    if (!main_.InstallSection(image, slot)) return false;
    // After installing, the slot's whole content is sent at once.
    return main_.SendSlotImage(slot);
}

const char* CStylePlayers::StyleName(int style) const {
    const auto& data = main_.Data();
    const StyleResRecord* rec = data ? data->Style(style) : nullptr;
    // A style number with no record gives "None".
    return rec ? rec->name.c_str() : "None";
}

const char* CStylePlayers::SectionName(int style, int entry) const {
    const auto& data = main_.Data();
    const StyleResRecord* rec = data ? data->Style(style) : nullptr;
    // The entry is a 0-based directory position; the setup is reached by its own position, not by
    // -1.
    if (!rec || entry < 0 || entry >= rec->SectionCount()) return nullptr;
    return rec->sections[static_cast<std::size_t>(entry)].name.c_str();
}

int CStylePlayers::SectionNumber(int style) const {
    const auto& data = main_.Data();
    const StyleResRecord* rec = data ? data->Style(style) : nullptr;
    if (!rec) return 0;
    int n = rec->SectionCount();
    if (rec->HasSetup()) n -= 1;
    // The count excludes the setup and is halved when it holds minor variants: 21 entries give 20,
    // then 10.
    if (n > 10) n /= 2;
    return n;
}

int CStylePlayers::Tempo(int style) const {
    const auto& data = main_.Data();
    const StyleResRecord* rec = data ? data->Style(style) : nullptr;
    // A missing style reads as 120 BPM, the same default as a style without a tempo event.
    return rec ? rec->tempo : 120;
}

uint32_t CStylePlayers::StyleTrackFlag(int style, int entry) const {
    const auto& data = main_.Data();
    const StyleResRecord* rec = data ? data->Style(style) : nullptr;
    // -1 as entry asks for the setup, as in StyleResRecord::Section.
    const StyleSectionEntry* e = rec ? rec->Section(entry) : nullptr;
    StyleSectionImage image;
    if (!e || !ParseStyleSectionImage(e->data, image)) return 0;
    uint32_t flag = 0;
    for (std::size_t t = 1; t < image.tracks.size(); ++t) {
        const uint8_t* p = image.tracks[t].data();
        const uint8_t* end = p + image.tracks[t].size();
        uint8_t running = 0;
        MidiEvent ev;
        while (p < end && MidiReadEvent(p, end, running, ev)) {
            if (ev.IsEndOfTrack()) break;
            // Each channel with a note-on in tracks 1 and up sets its bit; for example channel 9
            // sets 0x200.
            if (ev.IsNoteOn()) flag |= 1u << ev.Channel();
        }
    }
    return flag;
}
