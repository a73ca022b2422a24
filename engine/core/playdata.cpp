/*
 * Plays a snapshot of the song tick by tick and sends what each tick holds to the host: tempo
 * changes, track events, note-ons and note-offs, metronome clicks, chord and style changes for the
 * accompaniment, and lyric syllables when rendering. Start(true) takes the snapshot and Prepare
 * positions every cursor; Step and StepToNext then rely on that snapshot and on a non-null host.
 * At a measure start the repeat marks may send MarkStep to another measure, and each jump is
 * recorded so MapQueueTick can turn the ever-rising queue tick back into a song tick. Each track
 * keeps a small table of sounding notes with their end ticks, and the accompaniment's clock is
 * stepped at the ratio of the style's and the song's ticks per quarter.
 */
#include "engine/core/playdata.h"

#include "model/actions.h"

#include "model/midifile.h"
#include "model/versetext.h"

#include <algorithm>
#include <limits>

namespace {

// Index of the first item whose tick is at or after `tick`, or the size when there is none; the
// items must be sorted by tick. With ticks {0, 10, 10, 20} and tick 10 this gives 1.
template <class T>
std::size_t FirstAtOrAfter(const std::vector<T>& items, int32_t tick) {
    return static_cast<std::size_t>(
        std::lower_bound(items.begin(), items.end(), tick, [](const T& item, int32_t t) { return item.tick < t; }) -
        items.begin());
}

// Index of the first item whose tick is after `tick`; with ticks {0, 10, 10, 20} and tick 10 this
// gives 3, so items at the tick count as already played.
template <class T>
std::size_t FirstAfter(const std::vector<T>& items, int32_t tick) {
    return static_cast<std::size_t>(
        std::upper_bound(items.begin(), items.end(), tick, [](int32_t t, const T& item) { return t < item.tick; }) -
        items.begin());
}

// Where a syllable is cut: at its first character that is one of the
// punctuation characters (a double-byte one compared as a pair); npos when
// none is.
std::size_t PunctuationCut(std::string_view syllable, std::string_view punctuation, const qk::CodePage& page) {
    // A lead byte with a byte after it is compared as a pair against the double-byte entries only;
    // any other byte, including a lead byte that ends the syllable, is compared against the
    // single-byte entries only.
    for (std::size_t i = 0; i < syllable.size();) {
        const auto b = static_cast<uint8_t>(syllable[i]);
        if (page.IsLeadByte(b) && i + 1 < syllable.size()) {
            const std::string_view pair = syllable.substr(i, 2);
            // The bound leaves out a lead byte that ends the punctuation list, since it has no
            // pair to compare; single-byte entries are stepped over one byte at a time.
            for (std::size_t j = 0; j + 1 < punctuation.size();) {
                if (page.IsLeadByte(static_cast<uint8_t>(punctuation[j]))) {
                    if (punctuation.substr(j, 2) == pair) return i;
                    j += 2;
                } else {
                    ++j;
                }
            }
            i += 2;
            continue;
        }
        for (std::size_t j = 0; j < punctuation.size();) {
            if (page.IsLeadByte(static_cast<uint8_t>(punctuation[j]))) {
                // Double-byte entries are stepped over whole, so their second byte is never
                // matched against a single syllable byte.
                j += 2;
                continue;
            }
            if (punctuation[j] == syllable[i]) return i;
            ++j;
        }
        ++i;
    }
    return std::string_view::npos;
}

}  // namespace

CPlayData::CPlayData(CMidiFile* song, ISequencerHost* host) : song_(song), host_(host) {
    // MarkStep stops adding jumps at kMaxJumps, so with this capacity its push_back never
    // reallocates.
    jumps_.reserve(kMaxJumps);
}

CPlayData::~CPlayData() = default;

// --- position ----------------------------------------------------------------

bool CPlayData::SetCurrentInfo(PlayCurrentInfo& info) {
    // Without a song or its measure list there is no position to set and nothing changes.
    if (!song_ || !song_->GetMeasures()) return false;
    const CMeasurePtrArray& measures = *song_->GetMeasures();
    // The tempo reported is the one in force at that tick, or 120 when the song has no tempo list.
    const int32_t tick = measures.MeasureToTick(info.measure, info.beat, info.tickInBeat);
    const int tempo = song_->GetTempoList() ? song_->GetTempoList()->GetTempoAt(tick) : 120;
    info.tick = tick;
    info.tempo = tempo;
    info_.tick = tick;
    // The internal position is worked out again from the tick instead of being copied from the
    // caller's measure, beat and tick in beat.
    measures.TickToMeasure(tick, info_.measure, info_.beat, info_.tickInBeat);
    info_.tempo = tempo;
    // The song tick that queue tick 0 maps to until the first jump.
    startTick_ = tick;
    return true;
}

void CPlayData::FillPosition(int32_t songTick, PlayCurrentInfo& out) const {
    out.tick = songTick;
    // Once a run has taken a snapshot its measures are used, so positions match what is playing
    // even after the song is edited.
    if (hasSnapshot_)
        snap_.Measures().TickToMeasure(songTick, out.measure, out.beat, out.tickInBeat);
    else if (song_ && song_->GetMeasures())
        song_->GetMeasures()->TickToMeasure(songTick, out.measure, out.beat, out.tickInBeat);
    // A negative measure from the conversion is reported as the very start.
    if (out.measure < 0) out.measure = out.beat = out.tickInBeat = 0;
}

// The latest jump at or before the queue tick gives the base. With one jump {queue 1920, song 0},
// queue tick 2000 maps to song tick 80; before any jump, queue tick q maps to startTick_ + q.
// Jumps are appended in queue order, so the search runs from the back.
int32_t CPlayData::MapQueueTick(int32_t queueTick) const {
    for (auto it = jumps_.rbegin(); it != jumps_.rend(); ++it)
        if (it->queueTick <= queueTick) return it->songTick + (queueTick - it->queueTick);
    return startTick_ + queueTick;
}

// --- IStyleSongSource -------------------------------------------------------

int CPlayData::MeasureAt(int32_t tick) const {
    // The accompaniment asks these through IStyleSongSource; they read the snapshot, so they are
    // only meaningful after Start has taken one.
    int measure = 0, beat = 0, inBeat = 0;
    snap_.Measures().TickToMeasure(tick, measure, beat, inBeat);
    return measure;
}

int32_t CPlayData::MeasureStartTick(int measure) const { return snap_.Measures().GetMeasureStartTick(measure); }

void CPlayData::MeasureMeter(int measure, int& beats, int& unit) const {
    beats = snap_.Measures().GetBeatsPerMeasure(measure);
    unit = snap_.Measures().GetBeatUnit(measure);
}

// --- run ---------------------------------------------------------------------

bool CPlayData::Start(bool play, uint32_t mode) {
    // Stopping releases every sounding note but keeps the snapshot, so FillPosition still uses it.
    if (!play) {
        ReleaseNotes();
        running_ = false;
        return true;
    }
    if (!song_ || !song_->GetMeasures()) return false;
    // Any nonzero mode turns on style mode, in which chord-list entries are applied and style
    // changes are prepared ahead.
    styleMode_ = mode != 0;
    // Remembered so EditedSinceSnapshot can tell whether the song was edited after this snapshot.
    snapEdits_ = qk::SongEditCount();
    snap_.Take(*song_);
    hasSnapshot_ = true;
    endTick_ = snap_.EndTick();
    // Notes starting closer together than this share one syllable; at 480 ticks per quarter it is
    // 60 ticks.
    lyricHoldOff_ = snap_.TicksPerQuarter() / 8;
    for (TrackState& st : tracks_) {
        st.lyricResync = false;
        st.syllable = 0;
        st.hasLastLyric = false;
        st.lastLyricTick = 0;
    }
    lyrics_.clear();
    // Lyrics are only split into syllables when the host renders; otherwise lyrics_ stays empty
    // and every lyric step is skipped.
    if (host_ && host_->IsRendering()) BuildLyrics();
    Prepare();
    running_ = true;
    return true;
}

// Caches the bounds, meter and key of one measure for Step and QuietTicksAhead.
void CPlayData::LoadMeasure(int measure) {
    const CMeasurePtrArray& m = snap_.Measures();
    measureStart_ = m.GetMeasureStartTick(measure);
    nextMeasureTick_ = m.GetMeasureStartTick(measure + 1);
    beats_ = m.GetBeatsPerMeasure(measure);
    beatUnit_ = m.GetBeatUnit(measure);
    key_ = m.GetKeySignature(measure);
    // A beat is a whole note divided by the beat unit: at 480 ticks per quarter, unit 8 gives 240
    // ticks. Both max calls keep a zero unit or a tiny result from making the length zero.
    beatLength_ = std::max(1, snap_.TicksPerQuarter() * 4 / std::max(1, beatUnit_));
}

void CPlayData::Prepare() {
    // The inner max keeps the clamp's range valid when the end tick is negative.
    const int32_t tick = std::clamp(info_.tick, 0, std::max(0, endTick_));
    info_.tick = tick;
    snap_.Measures().TickToMeasure(tick, info_.measure, info_.beat, info_.tickInBeat);
    LoadMeasure(info_.measure);

    startTick_ = tick;
    queue_ = 0;
    queueTick_.store(0, std::memory_order_relaxed);
    host_->RunPrepared(startTick_);
    jumps_.clear();

    // The tempo is set to 120 and sent, so TempoStep below only sends the song's tempo at the
    // start tick when it differs.
    info_.tempo = 120;
    host_->SendTempo(120);
    repeat_.Reset();

    // Every cursor goes back to the song's first event and note, and no note is held.
    for (TrackState& st : tracks_) {
        st.eventCursor = 0;
        st.noteCursor = {0, 0};
        st.slots = {};
        st.slotsUsed = 0;
        st.nextOff = INT32_MAX;
    }
    // Counts the syllables already passed, so a start in mid-song emits the right syllable next.
    for (int t = 1; t < snap_.TrackCount(); ++t)
        if (!lyrics_.empty()) RecountLyric(t, tick);

    accomp_ = AccompState::Defaults();
    chordIndex_ = 0;
    tempoIndex_ = 0;
    host_->MeasureStarted(beats_, beatUnit_, key_);

    // With cursors at zero, EventStep sends every event up to the start tick (programs and
    // controllers in force there), and NoteStep starts the notes that began earlier but still
    // sound. StyleStart runs before ChordStep so the style clock advances by zero ticks here.
    TempoStep();
    EventStep();
    StyleStart();
    ChordStep();
    NoteStep();
    // The click for the start tick; Step gives the clicks for the ticks after it, with the accent
    // on beat 0.
    if (info_.tickInBeat == 0 && info_.tick < endTick_) host_->SendMetronome(info_.beat == 0);
}

void CPlayData::Step() {
    ++info_.tick;
    ++queue_;
    queueTick_.store(queue_, std::memory_order_relaxed);
    ++info_.tickInBeat;

    // The measure rolls over first, so that the first beat of a measure with a
    // new meter has that meter's length.
    bool measureStart = false;
    if (info_.tick >= nextMeasureTick_) {
        ++info_.measure;
        info_.beat = 0;
        info_.tickInBeat = 0;
        LoadMeasure(info_.measure);
        measureStart = true;
    } else if (info_.tickInBeat >= beatLength_) {
        // The remainder keeps the tick in beat below the beat length.
        info_.tickInBeat %= beatLength_;
        ++info_.beat;
    }

    // The end of the song is the start of a measure that is not played: no
    // click there, but a repeat end after the last measure still counts.
    const bool atEnd = info_.tick >= endTick_;
    // A click on every beat start before the end; the flag is true on the first beat of a measure.
    if (info_.tickInBeat == 0 && !atEnd) host_->SendMetronome(info_.beat == 0);
    // Repeat marks are only evaluated at a measure start, even at the end. A jump announces its
    // own measure in LocateInRun, so MeasureStarted is only called here when no jump was taken.
    if (measureStart && !MarkStep() && !atEnd) host_->MeasureStarted(beats_, beatUnit_, key_);
    // After any jump, the tick's tempo, events, note-offs and note-ons, and chord changes go out
    // in this order.
    TempoStep();
    EventStep();
    NoteStep();
    ChordStep();
}

void CPlayData::StepToNext() {
    // Unless stepping tick by tick, the ticks where nothing happens are counted at once; Step then
    // handles the first tick that may act.
    if (!tickByTick_) {
        const int32_t quiet = QuietTicksAhead();
        if (quiet > 0) SkipQuiet(quiet);
    }
    Step();
}

// Number of ticks that can be counted without any call to the host: the first tick that may need
// work, minus the current tick, minus one. At tick 100 with the next event at 105 this gives 4,
// and the following Step lands on 105.
int32_t CPlayData::QuietTicksAhead() const {
    const int32_t tick = info_.tick;
    // The first tick after this one at which Step may do more than count.
    int64_t next = nextMeasureTick_;
    // The next beat start. At tick 1000 with beat length 480 and tick in beat 470 this is 1010;
    // the max keeps it at least one tick ahead.
    next = std::min<int64_t>(next, int64_t{tick} + std::max(1, beatLength_ - info_.tickInBeat));
    // Two ticks before the end is where ChordStep stops the accompaniment.
    next = std::min<int64_t>(next, endTick_ >= 2 ? endTick_ - 2 : endTick_);
    const std::vector<SnapTempo>& tempos = snap_.Tempos();
    if (tempoIndex_ < tempos.size()) next = std::min<int64_t>(next, tempos[tempoIndex_].tick);
    for (int t = 1; t < snap_.TrackCount(); ++t) {
        const SnapTrack& track = snap_.Track(t);
        const TrackState& st = tracks_[static_cast<std::size_t>(t)];
        if (st.eventCursor < track.events.size()) next = std::min<int64_t>(next, track.events[st.eventCursor].tick);
        // INT32_MAX when the track holds no sounding note.
        next = std::min<int64_t>(next, st.nextOff);
        for (std::size_t k = 0; k < 2; ++k) {
            const std::vector<SnapNote>& notes = track.notes[k];
            if (st.noteCursor[k] < notes.size()) next = std::min<int64_t>(next, notes[st.noteCursor[k]].tick);
        }
    }
    if (const IAccompaniment* acc = host_->Accompaniment()) {
        // The style clock must have followed the song to this tick.
        if (styleSongTick_ != tick || accompStopped_) return 0;
        const std::vector<SnapChord>& chords = snap_.Chords();
        if (chordIndex_ < chords.size()) {
            const int32_t change = chords[chordIndex_].tick;
            next = std::min<int64_t>(next, change);
            // A change to another style: its setup goes out within a
            // sixteenth of a quarter before it.
            const int32_t q16 = snap_.TicksPerQuarter() / 16;
            // ChordStep prepares a style when the change is less than q16 ticks away, first at
            // change - q16 + 1. At 480 ticks per quarter q16 is 30, so a change at 960 is prepared
            // at tick 931; changes at or before q16 are never prepared ahead in either place.
            if (change > q16 && styleMode_ && change - q16 + 1 < next && NextChangeStyle() != lastPreparedStyle_)
                next = std::min<int64_t>(next, int64_t{change} - q16 + 1);
        }
        const int64_t styleTpq = acc->TicksPerQuarter();
        if (styleTpq > 0) {
            // Each tick adds the style's ticks per quarter to the remainder and
            // steps the style by the whole song quarters in it: n ticks step it
            // by (remainder + n x style tpq) / song tpq. That must stay within
            // the style's quiet ticks.
            const int64_t songTpq = std::max(1, snap_.TicksPerQuarter());
            // After n skipped ticks the remainder is styleRemainder_ + n x style tpq, and the
            // style steps by that over song tpq. Keeping that step within QuietTicks needs n x
            // style tpq <= room. With song tpq 480, style tpq 96, no quiet ticks and remainder 0,
            // room is 479, so at most 4 ticks may be skipped.
            const int64_t room = (int64_t{acc->QuietTicks()} + 1) * songTpq - 1 - styleRemainder_;
            // Only a bound below `next` counts (the division, in 32 bits
            // where it fits, is left out otherwise: this runs at every step).
            const int64_t within = next - tick - 1;
            // A negative room means a style step is already due: no tick is skipped.
            if (room < 0) {
                next = std::min<int64_t>(next, int64_t{tick} + 1);
            } else if (within > 0 && room < within * styleTpq) {
                const int64_t ticks = room <= std::numeric_limits<uint32_t>::max()
                                          ? static_cast<uint32_t>(room) / static_cast<uint32_t>(styleTpq)
                                          : room / styleTpq;
                next = std::min<int64_t>(next, int64_t{tick} + ticks + 1);
            }
        }
    }
    // The result is never negative and fits in 32 bits.
    return static_cast<int32_t>(std::clamp<int64_t>(next - tick - 1, 0, std::numeric_limits<int32_t>::max()));
}

// Counts the skipped ticks without sending anything. QuietTicksAhead stops before the next beat
// and measure, so the tick in beat stays below the beat length and the measure does not change.
void CPlayData::SkipQuiet(int32_t ticks) {
    info_.tick += ticks;
    queue_ += ticks;
    queueTick_.store(queue_, std::memory_order_relaxed);
    info_.tickInBeat += ticks;
    IAccompaniment* acc = host_->Accompaniment();
    if (!acc) return;
    // What ChordStep does at every one of those ticks, at once.
    styleSongTick_ = info_.tick;
    if (ticks > 0) AdvanceStyleClock(*acc, ticks);
}

bool CPlayData::MarkStep() {
    if (snap_.Marks().empty()) return false;
    // A negative target means the marks send play nowhere from this measure.
    int target = repeat_.Evaluate(snap_.Marks(), info_.measure, snap_.MeasureCount());
    if (target < 0) return false;
    // Unrolling stops after kMaxJumps jumps or once the queue has run kMaxUnroll song lengths, so
    // repeat marks that loop forever still end; play then goes on without jumping.
    const int64_t unrollLimit = int64_t{kMaxUnroll} * std::max<int32_t>(endTick_, 1);
    if (static_cast<int>(jumps_.size()) >= kMaxJumps || queue_ > unrollLimit) return false;
    // MeasureCount itself is allowed and stands for the end of the song.
    target = std::clamp(target, 0, snap_.MeasureCount());
    LocateInRun(target);
    // Recorded after locating, so the jump pairs this queue tick with the target's song tick for
    // MapQueueTick.
    jumps_.push_back(PlayJump{queue_, info_.tick});
    return true;
}

void CPlayData::LocateInRun(int measure) {
    // A measure past the end is located at the end tick.
    const int32_t tick = std::min(snap_.Measures().GetMeasureStartTick(measure), endTick_);
    info_.tick = tick;
    info_.measure = measure;
    info_.beat = 0;
    info_.tickInBeat = 0;
    LoadMeasure(measure);

    // The tempo at the target is sent every time, and tempoIndex_ moves past the tempos at the
    // tick, so TempoStep in the same Step does not send it again.
    info_.tempo = snap_.TempoAt(tick);
    tempoIndex_ = FirstAfter(snap_.Tempos(), tick);
    host_->SendTempo(info_.tempo);

    StyleStart();

    const int32_t songEnd = endTick_;
    for (int t = 1; t < snap_.TrackCount(); ++t) {
        const SnapTrack& track = snap_.Track(t);
        TrackState& st = tracks_[static_cast<std::size_t>(t)];
        // Events and notes at the target tick itself are kept, so the Step that made the jump
        // plays them.
        st.eventCursor = FirstAtOrAfter(track.events, tick);
        for (int k = 0; k < 2; ++k)
            st.noteCursor[static_cast<std::size_t>(k)] = FirstAtOrAfter(track.notes[static_cast<std::size_t>(k)], tick);
        // A note still sounding at the target keeps sounding until the end of
        // the note that sounds there; every other one is turned off.
        for (Slot& slot : st.slots) {
            if (!slot.used) continue;
            int32_t end = -1;
            // Each note list is sorted by start, so the scan stops at the first note starting at
            // or after the target. A held pitch 60 with a song note of pitch 60 from 900 to 1200
            // and target 960 keeps sounding until 1200.
            for (const auto& list : track.notes) {
                for (const SnapNote& n : list) {
                    if (n.tick >= tick) break;
                    if (n.end > tick && n.pitch == slot.pitch) end = std::max(end, n.end);
                }
            }
            if (end >= 0) {
                // Like StartNote, no note is held past the tick before the end.
                slot.end = std::min(end, songEnd - 1);
                continue;
            }
            if (slot.sent) host_->SendTrackMessage(t, static_cast<uint8_t>(0x80 | slot.channel), slot.pitch, 0);
            slot = Slot{};
        }
        // The slots changed, so the next note-off tick and the used-slot bound are rebuilt.
        RecomputeNextOff(st);
        // The syllable count is redone at the track's next lyric, since the jump changed which
        // notes were passed.
        st.lyricResync = true;
    }
    host_->MeasureStarted(beats_, beatUnit_, key_);
}

// Every tempo at or before the tick is used up and only the last one counts; it goes out only when
// it differs from the tempo in force, so tempos 100 then 90 at one tick send just 90.
void CPlayData::TempoStep() {
    const std::vector<SnapTempo>& tempos = snap_.Tempos();
    int due = -1;
    while (tempoIndex_ < tempos.size() && tempos[tempoIndex_].tick <= info_.tick) due = tempos[tempoIndex_++].bpm;
    if (due >= 0 && due != info_.tempo) {
        info_.tempo = due;
        host_->SendTempo(due);
    }
}

void CPlayData::EventStep() {
    const int32_t tick = info_.tick;
    for (int t = 1; t < snap_.TrackCount(); ++t) {
        const SnapTrack& track = snap_.Track(t);
        TrackState& st = tracks_[static_cast<std::size_t>(t)];
        // Checked before asking the host about muting, which most tracks at most ticks need not
        // do.
        if (st.eventCursor >= track.events.size() || track.events[st.eventCursor].tick > tick) continue;
        // A muted track still uses up its events, so unmuting later does not replay old ones.
        const bool muted = host_->IsTrackMuted(t);
        while (st.eventCursor < track.events.size() && track.events[st.eventCursor].tick <= tick) {
            const SnapEvent& e = track.events[st.eventCursor++];
            if (!muted)
                host_->SendTrackMessage(t, static_cast<uint8_t>((e.status & 0xF0) | track.channel), e.data1, e.data2);
        }
    }
}

// A muted track is never audible; while a solo is set, only the solo track is.
bool CPlayData::Audible(int track) const {
    if (host_->IsTrackMuted(track)) return false;
    return solo_ < 0 || solo_ == track;
}

// slotsUsed becomes one past the highest used slot, which bounds NoteStep's loop.
void CPlayData::RecomputeNextOff(TrackState& st) {
    st.nextOff = INT32_MAX;
    st.slotsUsed = 0;
    for (std::size_t i = 0; i < st.slots.size(); ++i) {
        if (!st.slots[i].used) continue;
        st.nextOff = std::min(st.nextOff, st.slots[i].end);
        st.slotsUsed = static_cast<uint8_t>(i + 1);
    }
}

void CPlayData::NoteStep() {
    const int32_t tick = info_.tick;
    const int count = snap_.TrackCount();
    // Note-offs first.
    for (int t = 1; t < count; ++t) {
        TrackState& st = tracks_[static_cast<std::size_t>(t)];
        // Tracks with no note ending at or before this tick are skipped.
        if (st.nextOff > tick) continue;
        // One pass over the used slots: the notes that end go off, the
        // others give the next end and the new high-water mark.
        int32_t nextOff = INT32_MAX;
        uint8_t used = 0;
        for (std::size_t i = 0; i < st.slotsUsed; ++i) {
            Slot& slot = st.slots[i];
            if (!slot.used) continue;
            if (slot.end > tick) {
                nextOff = std::min(nextOff, slot.end);
                used = static_cast<uint8_t>(i + 1);
                continue;
            }
            if (slot.sent) host_->SendTrackMessage(t, static_cast<uint8_t>(0x80 | slot.channel), slot.pitch, 0);
            // The slot is freed whether or not its note was sent.
            slot = Slot{};
        }
        st.nextOff = nextOff;
        st.slotsUsed = used;
    }
    // Then the notes that start.
    for (int t = 1; t < count; ++t) {
        const SnapTrack& track = snap_.Track(t);
        TrackState& st = tracks_[static_cast<std::size_t>(t)];
        for (std::size_t k = 0; k < 2; ++k) {
            const std::vector<SnapNote>& notes = track.notes[k];
            std::size_t& c = st.noteCursor[k];
            while (c < notes.size() && notes[c].tick <= tick) {
                const SnapNote& n = notes[c++];
                // Notes already over at this tick, such as zero-length ones, are never started.
                // Only the first list drives lyrics.
                if (n.end > tick) StartNote(t, n, k == 0);
            }
        }
    }
}

void CPlayData::StartNote(int track, const SnapNote& note, bool firstCursor) {
    TrackState& st = tracks_[static_cast<std::size_t>(track)];
    const uint8_t channel = snap_.Track(track).channel;
    // The note takes the first free slot and moves the used-slot bound up if needed.
    for (std::size_t i = 0; i < st.slots.size(); ++i) {
        Slot& slot = st.slots[i];
        if (slot.used) continue;
        st.slotsUsed = std::max(st.slotsUsed, static_cast<uint8_t>(i + 1));
        slot.used = true;
        slot.pitch = note.pitch;
        slot.velocity = note.velocity;
        slot.channel = channel;
        // Every note ends by the tick before the end, where the song stops.
        slot.end = std::min(note.end, endTick_ - 1);
        // An inaudible note still takes a slot, so ResyncAudibility can sound it if the track
        // becomes audible.
        slot.sent = Audible(track);
        if (slot.sent) host_->SendTrackMessage(track, static_cast<uint8_t>(0x90 | channel), note.pitch, note.velocity);
        st.nextOff = std::min(st.nextOff, slot.end);
        break;
    }
    // A full table: the note is not sent (its syllable still counts).
    if (firstCursor && !lyrics_.empty()) EmitLyric(track, note);
}

// Resets the accompaniment to the song's chord state at the current tick and restarts the style
// there; the remainder and the stop flag start afresh.
void CPlayData::StyleStart() {
    IAccompaniment* acc = host_->Accompaniment();
    accomp_ = snap_.StateAt(info_.tick);
    chordIndex_ = snap_.ChordIndexAfter(info_.tick);
    lastPreparedStyle_ = accomp_.Style();
    styleSongTick_ = info_.tick;
    styleRemainder_ = 0;
    accompStopped_ = false;
    if (!acc) return;
    // In the last two ticks the accompaniment is stopped instead of started, as ChordStep does.
    if (endTick_ >= 2 && info_.tick >= endTick_ - 2) {
        acc->StopNotes();
        accompStopped_ = true;
        return;
    }
    styleClock_ = acc->StartAt(*this, info_.tick, styleMode_);
}

// The style after the next chord-list change: every entry at that tick is looked at and the last
// style entry wins; with no style entry or no change left it is the current style.
int CPlayData::NextChangeStyle() const {
    const std::vector<SnapChord>& chords = snap_.Chords();
    int style = accomp_.Style();
    if (chordIndex_ >= chords.size()) return style;
    const int32_t next = chords[chordIndex_].tick;
    for (std::size_t i = chordIndex_; i < chords.size() && chords[i].tick == next; ++i)
        if (chords[i].type == AccompState::kStyle) style = chords[i].value;
    return style;
}

void CPlayData::ChordStep() {
    IAccompaniment* acc = host_->Accompaniment();
    if (!acc) return;
    const int32_t tick = info_.tick;
    // The accompaniment's notes are stopped once, two ticks before the end; the clock does not
    // advance after that.
    if (endTick_ >= 2 && tick >= endTick_ - 2) {
        // The accompaniment ends just before the song does.
        if (!accompStopped_) {
            acc->StopNotes();
            accompStopped_ = true;
        }
        return;
    }
    const std::vector<SnapChord>& chords = snap_.Chords();
    // Chord-list entries are only applied in style mode.
    if (styleMode_ && chordIndex_ < chords.size()) {
        // A change to another style coming up: its setup goes out ahead.
        const int32_t q16 = snap_.TicksPerQuarter() / 16;
        const int32_t next = chords[chordIndex_].tick;
        // Between change - q16 + 1 and the change, a style that differs from the last one prepared
        // is sent ahead once.
        if (next - tick < q16 && next > q16) {
            const int style = NextChangeStyle();
            if (style != lastPreparedStyle_) {
                acc->PrepareStyle(style);
                lastPreparedStyle_ = style;
            }
        }
        bool changed = false;
        // Every entry due at or before this tick is applied to the state, indexed by its type, and
        // the accompaniment gets the state once.
        while (chordIndex_ < chords.size() && chords[chordIndex_].tick <= tick) {
            accomp_[chords[chordIndex_].type] = chords[chordIndex_].value;
            ++chordIndex_;
            changed = true;
        }
        if (changed) acc->Apply(accomp_, false);
    }
    // The style clock follows the song at the ratio of the two resolutions;
    // the players step at most one style quarter note at a time.
    const int64_t delta = int64_t{tick} - styleSongTick_;
    styleSongTick_ = tick;
    AdvanceStyleClock(*acc, delta);
}

// The remainder counts in units of 1/(song tpq) of a style tick: each song tick adds style tpq
// units, and song tpq units make one style tick. With song 480 and style 96, five song ticks give
// 480 units, one style tick, remainder 0.
void CPlayData::AdvanceStyleClock(IAccompaniment& acc, int64_t songTicks) {
    const int styleTicksPerQuarter = acc.TicksPerQuarter();
    // With no style resolution or nothing to advance, the remainder is dropped.
    if (styleTicksPerQuarter <= 0 || songTicks <= 0) {
        styleRemainder_ = 0;
        return;
    }
    styleRemainder_ += songTicks * styleTicksPerQuarter;
    const int songTicksPerQuarter = std::max(1, snap_.TicksPerQuarter());
    // Often a single tick: at most one style tick due, no division (else one
    // in 32 bits where it fits: this runs at every step).
    int64_t due = 0;
    // Two or more style ticks due: one division. With style 1920 and song 480, one song tick adds
    // 1920 units, so 4 style ticks are due.
    if (styleRemainder_ >= 2 * int64_t{songTicksPerQuarter}) {
        if (styleRemainder_ <= std::numeric_limits<uint32_t>::max()) {
            const auto remainder = static_cast<uint32_t>(styleRemainder_);
            const auto divisor = static_cast<uint32_t>(songTicksPerQuarter);
            due = remainder / divisor;
            styleRemainder_ = remainder % divisor;
        } else {
            due = styleRemainder_ / songTicksPerQuarter;
            styleRemainder_ %= songTicksPerQuarter;
        }
    } else if (styleRemainder_ >= songTicksPerQuarter) {
        due = 1;
        styleRemainder_ -= songTicksPerQuarter;
    }
    while (due > 0) {
        // The players are stepped at most one style quarter at a time.
        const int32_t step = static_cast<int32_t>(std::min<int64_t>(due, styleTicksPerQuarter));
        acc.Step(step);
        styleClock_ += step;
        due -= step;
    }
}

// --- solo, mutes, edits ------------------------------------------------------

void CPlayData::SetSolo(int track) {
    // Any negative track means no solo.
    if (track < 0) track = -1;
    if (track == solo_) return;
    solo_ = track;
    if (running_) ResyncAudibility();
}

void CPlayData::ResyncAudibility() {
    if (!running_) return;
    for (int t = 1; t < kMaxTracks; ++t) {
        TrackState& st = tracks_[static_cast<std::size_t>(t)];
        // Tracks with no sounding note are skipped.
        if (st.nextOff == INT32_MAX) continue;
        const bool audible = Audible(t);
        for (Slot& slot : st.slots) {
            if (!slot.used || slot.sent == audible) continue;
            // A note that becomes audible is sent again with its stored velocity; one that becomes
            // inaudible is turned off.
            if (audible)
                host_->SendTrackMessage(t, static_cast<uint8_t>(0x90 | slot.channel), slot.pitch, slot.velocity);
            else
                host_->SendTrackMessage(t, static_cast<uint8_t>(0x80 | slot.channel), slot.pitch, 0);
            slot.sent = audible;
        }
    }
}

// With includeTick, events and notes at the tick itself are still to be played; without it they
// count as played.
void CPlayData::PositionCursors(int32_t tick, bool includeTick) {
    for (int t = 1; t < snap_.TrackCount(); ++t) {
        const SnapTrack& track = snap_.Track(t);
        TrackState& st = tracks_[static_cast<std::size_t>(t)];
        st.eventCursor = includeTick ? FirstAtOrAfter(track.events, tick) : FirstAfter(track.events, tick);
        for (std::size_t k = 0; k < 2; ++k)
            st.noteCursor[k] = includeTick ? FirstAtOrAfter(track.notes[k], tick) : FirstAfter(track.notes[k], tick);
    }
}

void CPlayData::SongChanged() {
    if (!running_ || !song_) return;
    // Read before the snapshot is retaken, to find the tracks the edit removed.
    const int oldCount = snap_.TrackCount();
    snapEdits_ = qk::SongEditCount();
    snap_.Take(*song_);
    endTick_ = snap_.EndTick();
    // Tracks that are gone release their notes.
    for (int t = std::max(1, snap_.TrackCount()); t < oldCount; ++t) {
        TrackState& st = tracks_[static_cast<std::size_t>(t)];
        for (Slot& slot : st.slots) {
            if (slot.used && slot.sent)
                host_->SendTrackMessage(t, static_cast<uint8_t>(0x80 | slot.channel), slot.pitch, 0);
            slot = Slot{};
        }
        st.slotsUsed = 0;
        st.nextOff = INT32_MAX;
    }
    // Everything at or before the position has been played.
    PositionCursors(info_.tick, false);
    tempoIndex_ = FirstAfter(snap_.Tempos(), info_.tick);
    chordIndex_ = snap_.ChordIndexAfter(info_.tick);
    snap_.Measures().TickToMeasure(info_.tick, info_.measure, info_.beat, info_.tickInBeat);
    LoadMeasure(info_.measure);
}

// Covers every track slot, not only the snapshot's tracks, and clears the slots even without a
// host.
void CPlayData::ReleaseNotes() {
    for (int t = 1; t < kMaxTracks; ++t) {
        TrackState& st = tracks_[static_cast<std::size_t>(t)];
        for (Slot& slot : st.slots) {
            if (slot.used && slot.sent && host_)
                host_->SendTrackMessage(t, static_cast<uint8_t>(0x80 | slot.channel), slot.pitch, 0);
            slot = Slot{};
        }
        st.slotsUsed = 0;
        st.nextOff = INT32_MAX;
    }
}

int CPlayData::CountSoundingNotes() const {
    int n = 0;
    // Counts the notes the host has been sent and not yet told to stop.
    for (const TrackState& st : tracks_)
        for (const Slot& s : st.slots) n += s.used && s.sent ? 1 : 0;
    return n;
}

// --- lyrics (rendering) ------------------------------------------------------

void CPlayData::BuildLyrics() {
    // One entry per track, indexed by track number; track 0 stays empty.
    lyrics_.assign(static_cast<std::size_t>(snap_.TrackCount()), {});
    const qk::CodePage& page = snap_.TextCodePage();
    const std::string& punctuation = snap_.Punctuation();
    bool any = false;
    for (int t = 1; t < snap_.TrackCount(); ++t) {
        const std::string& text = snap_.Track(t).lyric;
        if (text.empty()) continue;
        TrackLyrics& lyrics = lyrics_[static_cast<std::size_t>(t)];
        lyrics.text.reserve(text.size());
        const int lines = CountTextLines(text);
        // Line by line and syllable by syllable, each the first of what is
        // left: where a line or a syllable ends depends only on the text from
        // its start on, so the text is walked once.
        std::string_view unread = text;
        for (int l = 0; l < lines; ++l) {
            std::string rest = GetTextLine(unread, 0);
            // The line plus its two-byte line end is dropped; the min covers a last line without
            // one.
            unread.remove_prefix(std::min(unread.size(), rest.size() + 2));  // the line and its CR LF
            for (int n = 0; !rest.empty(); ++n) {
                std::string syllable = GetTextSyllable(rest, 0, false, punctuation, page);
                LyricItem item;
                // The first syllable of every line after the first starts a new line.
                item.lineStart = l > 0 && n == 0;
                const std::size_t cut = PunctuationCut(syllable, punctuation, page);
                // A syllable is cut before its first punctuation character and marked, so the
                // syllable after it starts a new line.
                if (cut != std::string_view::npos) {
                    syllable.resize(cut);
                    item.cut = true;
                } else if (rest.size() > syllable.size() && rest[syllable.size()] == ' ' && !syllable.empty()) {
                    syllable += ' ';  // the word ends here
                }
                // Items point into the track's joined text by offset and length.
                item.offset = static_cast<uint32_t>(lyrics.text.size());
                item.length = static_cast<uint32_t>(syllable.size());
                lyrics.text += syllable;
                lyrics.items.push_back(item);
                rest = GetTextSyllable(rest, 1, true, punctuation, page);
            }
        }
        any = any || !lyrics.items.empty();
    }
    // With no syllable in any track the list is emptied, which turns off every lyric step in
    // Prepare and StartNote.
    if (!any) lyrics_.clear();
}

// Replays EmitLyric's sharing rule over the first note list up to the target, so the syllable
// count matches what a run from the start would reach.
void CPlayData::RecountLyric(int track, int32_t target) {
    TrackState& st = tracks_[static_cast<std::size_t>(track)];
    st.syllable = 0;
    st.hasLastLyric = false;
    st.lyricResync = false;
    for (const SnapNote& n : snap_.Track(track).notes[0]) {
        if (n.tick >= target) break;
        if (n.end <= n.tick) continue;  // never started
        if (st.hasLastLyric && n.tick - st.lastLyricTick < lyricHoldOff_) continue;
        ++st.syllable;
        st.lastLyricTick = n.tick;
        st.hasLastLyric = true;
    }
}

void CPlayData::EmitLyric(int track, const SnapNote& note) {
    // Tracks beyond the lyric list have no lyrics.
    if (static_cast<std::size_t>(track) >= lyrics_.size()) return;
    const TrackLyrics& lyrics = lyrics_[static_cast<std::size_t>(track)];
    const std::vector<LyricItem>& items = lyrics.items;
    if (items.empty()) return;
    TrackState& st = tracks_[static_cast<std::size_t>(track)];
    if (st.lyricResync) RecountLyric(track, info_.tick);
    // Notes closer together (a chord) share the syllable of the first.
    if (st.hasLastLyric && note.tick - st.lastLyricTick < lyricHoldOff_) return;
    // The syllable is counted even when the track is muted or its syllables have run out, so the
    // count stays in step with the notes.
    const int index = st.syllable++;
    st.lastLyricTick = note.tick;
    st.hasLastLyric = true;
    if (index >= static_cast<int>(items.size()) || host_->IsTrackMuted(track)) return;
    const uint8_t channel = snap_.Track(track).channel;
    const LyricItem& item = items[static_cast<std::size_t>(index)];
    // A line break goes out before the first syllable of a line and after a cut syllable.
    if (index > 0 && (item.lineStart || items[static_cast<std::size_t>(index - 1)].cut))
        host_->LyricText(channel, "\r");
    // A syllable cut at its first character sends nothing but still used up its note.
    if (item.length > 0) host_->LyricText(channel, std::string_view(lyrics.text).substr(item.offset, item.length));
}

// False until a run has taken a snapshot.
bool CPlayData::EditedSinceSnapshot() const { return hasSnapshot_ && snapEdits_ != qk::SongEditCount(); }
