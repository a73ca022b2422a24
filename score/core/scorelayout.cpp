/*
 * Turns a song into the data a numbered-notation score is drawn from. CScoreLayout reads the
 * measure table into one record per measure plus an end record. For each track and voice it then
 * quantizes notes into display notes (chords, rests, tuplet members on slots) and cuts those into
 * beat pieces of writable lengths that never cross a measure. WidenBeats raises per-beat width
 * factors and row counts from those pieces; ResetBeatFactors or a new Update sets them back.
 * CStaffLineInfo maps measures and ticks to x positions on one staff line and back, caching summed
 * widths from the line's first measure until a width-changing setter clears them.
 */
#include "score/core/scorelayout.h"

#include <algorithm>
#include <cmath>

#include "model/midifile.h"

namespace {

constexpr int64_t kMaxTick = INT32_MAX;

int64_t Clamp64(int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); }

// The written length of a piece in 32nd notes, reduced to a length the
// numbered notation can write.
int WrittenLength(int64_t length, int tpq) {
    // Rounds to 32nd notes after adding a 64th. With tpq 480, 300 ticks give (300 + 30) * 8 / 480
    // = 5, which is not writable, so the table walk returns 4 and the caller writes the rest as a
    // further piece. A whole note or more gives 32; 0 to 2 pass through unchanged.
    int64_t n = (length + tpq / 16) * 8 / tpq;
    static constexpr int kWritable[] = {32, 24, 16, 14, 12, 8, 7, 6, 4, 3};
    if (n >= 32) return 32;
    if (n < 3) return static_cast<int>(std::max<int64_t>(n, 0));
    for (int w : kWritable)
        if (w <= n) return w;
    return static_cast<int>(n);
}

// A piece of a display note.
BeatPiece PieceOf(const DisplayNote& note, int measure, int64_t tick, int64_t length, int index, int64_t noteEnd) {
    BeatPiece p;
    p.measure = measure;
    p.tick = static_cast<int32_t>(tick);
    p.length = static_cast<int32_t>(length);
    p.index = index;
    p.noteTick = note.tick;
    p.noteEnd = static_cast<int32_t>(std::min<int64_t>(noteEnd, INT32_MAX));
    p.key = note.key;
    p.accidental = note.accidental;
    p.flags = note.flags;
    p.rest = note.source == nullptr;
    p.source = note.source;
    return p;
}

int TupletCount(uint8_t flags) {
    if (flags & CNoteData::kGroupKind1) return 3;
    if (flags & CNoteData::kGroupKind2) return 5;
    if (flags & CNoteData::kGroupKind3) return 7;
    return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// CMeasureInfo

int CMeasureInfo::BeatTicks() const {
    // Ticks of one beat unit: tpq 480 with unit 8 gives 240. Unit 0 counts as a quarter, and the
    // result is at least 1, so divisions by it are defined.
    int unit = beatUnit == 0 ? 4 : beatUnit;
    return std::max(1, ticksPerQuarter * 4 / unit);
}

int CMeasureInfo::BeatStart(int beat) const {
    int64_t s = int64_t{beat} * BeatTicks();
    return static_cast<int>(std::min<int64_t>(s, ticks));
}

int CMeasureInfo::BeatEnd(int beat) const {
    int n = std::max<int>(1, beats);
    // The last beat runs to the measure's end and takes any ticks left over when the measure is
    // not a whole number of beats.
    if (beat >= n - 1) return ticks;
    return BeatStart(beat + 1);
}

int CMeasureInfo::BeatOf(int tickInMeasure) const {
    int n = std::max<int>(1, beats);
    if (tickInMeasure <= 0) return 0;
    // Ticks at or before the start give beat 0, and ticks past the last beat give the last beat.
    // For example, 3/4 at tpq 480 with tick 1000 gives 1000 / 480 = 2.
    return static_cast<int>(std::min<int64_t>(tickInMeasure / BeatTicks(), n - 1));
}

double CMeasureInfo::BeatPosition(int tickInMeasure, bool widen) const {
    int t = std::clamp(tickInMeasure, 0, std::max(0, ticks));
    if (!widen || beatFactors.empty()) return t;
    int b = BeatOf(t);
    double pos = 0;
    // Each earlier beat counts its ticks times its factor, and a missing factor counts as 1.
    // Factors {2, 1, 1} with 480-tick beats put tick 600 at 480 * 2 + 120 = 1080.
    for (int i = 0; i < b; ++i) {
        float f = i < static_cast<int>(beatFactors.size()) ? beatFactors[i] : 1.0f;
        pos += double(BeatEnd(i) - BeatStart(i)) * f;
    }
    float f = b < static_cast<int>(beatFactors.size()) ? beatFactors[b] : 1.0f;
    return pos + double(t - BeatStart(b)) * f;
}

int CMeasureInfo::TickAtPosition(double position, bool widen, int& beat) const {
    beat = 0;
    if (ticks <= 0) return 0;
    if (!(position > 0)) return 0;
    int n = std::max<int>(1, beats);
    if (!widen || beatFactors.empty()) {
        int t = static_cast<int>(std::min<double>(std::floor(position + 1e-9), ticks - 1));
        beat = BeatOf(t);
        return t;
    }
    for (int i = 0; i < n; ++i) {
        float f = i < static_cast<int>(beatFactors.size()) ? beatFactors[i] : 1.0f;
        if (f <= 0) f = 1.0f;
        double span = double(BeatEnd(i) - BeatStart(i)) * f;
        // The last beat absorbs any position beyond the measure, and the clamp keeps the tick
        // inside it. This inverts BeatPosition: 1080 first passes beat 0's span of 960, leaving
        // 120 in beat 1, so the result is tick 600.
        if (position < span || i == n - 1) {
            int t = BeatStart(i) + static_cast<int>(std::floor(position / f + 1e-9));
            t = std::clamp(t, 0, ticks - 1);
            beat = BeatOf(t);
            return t;
        }
        position -= span;
    }
    beat = n - 1;
    return ticks - 1;
}

float CMeasureInfo::GetRows(int track, int voice) const {
    if (voice < 0 || voice > 1 || track < 0 || track >= kScoreTracks) return 0.0f;
    return rows[static_cast<size_t>(2 * track + voice)];
}

int CMeasureInfo::BeatGroupSize() const {
    // Half and quarter units group beat by beat; other units group half the beats rounded up, so
    // 6/8 gives 3 and 7/8 gives 4.
    if (beatUnit == 2 || beatUnit == 4) return 1;
    return std::max(1, (beats + 1) / 2);
}

// ---------------------------------------------------------------------------
// CScoreLayout

CScoreLayout::CScoreLayout(CMidiFile* song) : song_(song) {}

CMeasureInfo* CScoreLayout::GetMeasure(int index) {
    if (index < 0 || index >= GetRecordCount()) return nullptr;
    return &measures_[static_cast<size_t>(index)];
}

const CMeasureInfo* CScoreLayout::GetMeasure(int index) const {
    if (index < 0 || index >= GetRecordCount()) return nullptr;
    return &measures_[static_cast<size_t>(index)];
}

// The last record follows the last laid-out measure, so its first tick is where those measures
// end.
int32_t CScoreLayout::GetEndTick() const { return measures_.empty() ? 0 : measures_.back().firstTick; }

int CScoreLayout::FindMeasure(int32_t tick) const {
    if (measures_.empty()) return 0;
    // Finds the last record whose first tick is at or before the tick, which needs first ticks in
    // ascending order. With first ticks {0, 1920, 3840}, tick 1920 gives 1 and tick 5000 gives the
    // end record, 2. Negative ticks count as 0.
    auto it = std::upper_bound(measures_.begin(), measures_.end(), std::max<int32_t>(tick, 0),
                               [](int32_t t, const CMeasureInfo& m) { return t < m.firstTick; });
    return std::max(0, static_cast<int>(it - measures_.begin()) - 1);
}

int CScoreLayout::FindMeasureFrom(int hint, int32_t tick) const {
    // Pieces are cut in tick order: the measure is mostly the hint or the next.
    const int count = static_cast<int>(measures_.size());
    if (hint < 0 || hint >= count || measures_[static_cast<size_t>(hint)].firstTick > std::max<int32_t>(tick, 0))
        return FindMeasure(tick);
    // Walks forward at most eight measures from a usable hint before falling back to the binary
    // search.
    for (int steps = 0; hint + 1 < count && measures_[static_cast<size_t>(hint + 1)].firstTick <= tick; ++hint)
        if (++steps > 8) return FindMeasure(tick);
    return hint;
}

int CScoreLayout::Update() {
    // With no song a quarter is 120 ticks. The quantum is a 32nd note, tpq / 8, and at least 1.
    tpq_ = song_ ? std::max<int>(1, song_->GetTicksPerQuarter()) : 120;
    quantum_ = std::max(1, tpq_ / 8);
    BuildMeasures();
    for (int t = 0; t < kScoreTracks; ++t) {
        for (int v = 0; v < kScoreVoices; ++v) {
            notes_[t][v].clear();
            pieces_[static_cast<size_t>(2 * t + v)].clear();
        }
    }
    int tracks = song_ ? std::clamp(song_->GetTrackCount(), 0, kScoreTracks) : 0;
    for (int t = 0; t < tracks; ++t) BuildTrack(t);
    return 1;
}

void CScoreLayout::BuildMeasures() {
    measures_.clear();
    // Without a measure table, the layout holds only an end record with four unit factors and no
    // rows.
    if (!song_ || !song_->GetMeasures()) {
        CMeasureInfo end;
        end.ticksPerQuarter = tpq_;
        end.beatFactors.assign(4, 1.0f);
        end.rows.fill(0.0f);
        measures_.push_back(end);
        return;
    }
    const CMeasurePtrArray& table = *song_->GetMeasures();
    int count = static_cast<int>(std::min<uint32_t>(table.GetMeasureCount(), kMaxLayoutMeasures));
    // Holds one record more than there are measures; the extra one describes the end and is what
    // GetEndTick reads.
    measures_.resize(static_cast<size_t>(count) + 1);
    for (int i = 0; i <= count; ++i) {
        CMeasureInfo& m = measures_[static_cast<size_t>(i)];
        m.index = i;
        m.ticksPerQuarter = tpq_;
        // Table values outside their ranges are clamped (key -7..7, beats 1..255), and a beat unit
        // outside 1..128 is replaced by a quarter. An alternative count of 0 means the displayed
        // count equals the real one.
        m.key = static_cast<int8_t>(std::clamp(table.GetKeySignature(i), -7, 7));
        m.beats = static_cast<uint8_t>(std::clamp(table.GetBeatsPerMeasure(i), 1, 255));
        int unit = table.GetBeatUnit(i);
        m.beatUnit = static_cast<uint8_t>(unit >= 1 && unit <= 128 ? unit : 4);
        int alt = table.GetAlternativeBeats(i);
        m.displayedBeats = static_cast<uint8_t>(alt == 0 ? m.beats : alt);
        m.alternative = table.IsFreeMeter(i) ? 1 : 0;
        m.firstTick = table.GetMeasureStartTick(i);
        m.beatFactors.assign(m.beats, 1.0f);
        for (int t = 0; t < kScoreTracks; ++t) {
            m.rows[static_cast<size_t>(2 * t)] = 1.0f;
            m.rows[static_cast<size_t>(2 * t + 1)] = 0.0f;
        }
    }
    for (int i = 0; i <= count; ++i) {
        CMeasureInfo& m = measures_[static_cast<size_t>(i)];
        // Each length comes from the next record's start; the end record's length comes from the
        // table's start of the measure after it. A table going backwards gives length 0 rather
        // than a negative length.
        int32_t next = i < count ? measures_[static_cast<size_t>(i + 1)].firstTick
                                 : table.GetMeasureStartTick(i + 1);
        m.ticks = std::max<int32_t>(0, next - m.firstTick);
    }
    if (const CInformList* marks = song_->GetInformList()) {
        for (const CInformation& mark : *marks) {
            int idx = mark.GetMeasure();
            if (idx < 0 || idx > count) continue;
            CMeasureInfo& m = measures_[static_cast<size_t>(idx)];
            // Only the first two marks of a measure are kept. Further marks are ignored, as are
            // marks naming no laid-out measure.
            if (!m.mark1)
                m.mark1 = &mark;
            else if (!m.mark2)
                m.mark2 = &mark;
        }
    }
}

const std::vector<BeatPiece>* CScoreLayout::GetBeatPieces(int track, int voice, bool build) {
    if (track < 0 || track >= kScoreTracks || voice < 0 || voice >= kScoreVoices) return nullptr;
    // Only a request for voice 0 with build set rebuilds, and it rebuilds both voices of the
    // track; voice 1 returns what the last build left. Measures are built first when none exist
    // yet.
    if (build && voice == 0) {
        if (measures_.empty()) Update();
        BuildTrack(track);
    }
    return &pieces_[static_cast<size_t>(2 * track + voice)];
}

const std::vector<DisplayNote>* CScoreLayout::GetDisplayNotes(int track, int voice) const {
    if (track < 0 || track >= kScoreTracks || voice < 0 || voice >= kScoreVoices) return nullptr;
    return &notes_[static_cast<size_t>(track)][static_cast<size_t>(voice)];
}

void CScoreLayout::BuildTrack(int track) {
    for (int v = 0; v < kScoreVoices; ++v) {
        pieces_[static_cast<size_t>(2 * track + v)].clear();
        notes_[static_cast<size_t>(track)][static_cast<size_t>(v)].clear();
        BuildVoice(track, v);
        CutPieces(track, v);
    }
}

void CScoreLayout::AddRests(std::vector<DisplayNote>& out, int32_t from, int32_t to) const {
    if (to <= from) return;
    const CMeasureInfo* m = GetMeasure(FindMeasure(from));
    if (m && m->ticks > 0) {
        // The end of the measure's first beat group, capped at the measure's end. For example, 6/8
        // at tpq 480 has 240-tick beats and groups of 3, so the group ends 720 ticks in.
        int64_t groupEnd = int64_t{m->firstTick} +
                           std::min<int64_t>(int64_t{m->BeatGroupSize()} * m->BeatTicks(), m->ticks);
        int64_t off = from - m->firstTick;
        // A gap starting inside that group and running past it is split at the group's end, so
        // 240..1440 becomes 240..720 and 720..1440. The later part is left whole for CutPieces to
        // split.
        if (off < groupEnd - m->firstTick && groupEnd < to) {
            DisplayNote r;
            r.tick = from;
            r.length = static_cast<int32_t>(groupEnd - from);
            out.push_back(r);
            from = static_cast<int32_t>(groupEnd);
        }
    }
    DisplayNote r;
    r.tick = from;
    r.length = to - from;
    out.push_back(r);
}

void CScoreLayout::BuildVoice(int track, int voice) {
    std::vector<DisplayNote>& out = notes_[static_cast<size_t>(track)][static_cast<size_t>(voice)];
    const int32_t end = GetEndTick();
    CNoteList* first = song_ ? song_->GetNoteList(track) : nullptr;
    CNoteList* list = first ? first->GetListAt(voice) : nullptr;
    const int64_t q = quantum_;
    // Starts round to the nearest 32nd: tpq 480 gives a quantum of 60, and tick 95 becomes (95 +
    // 30) / 60 * 60 = 120. Lengths round to the nearest quantum but never go below one, so 20
    // ticks become 60.
    auto quantStart = [&](int64_t t) { return ((t + tpq_ / 16) / q) * q; };
    auto quantLen = [&](int64_t len) { return q * std::max<int64_t>(1, (len + q / 2) / q); };

    std::vector<DisplayNote> items;
    if (list) {
        for (const CNoteData& n : *list) {
            if (n.IsDeleted()) continue;
            bool head = n.IsGroup();
            // A group head with no visible members is skipped, as is any note starting at or after
            // the song's end.
            if (head && n.CountVisibleMembers() == 0) continue;
            int64_t start = quantStart(n.GetTick());
            if (start >= end) continue;
            DisplayNote d;
            d.tick = static_cast<int32_t>(start);
            d.length = static_cast<int32_t>(Clamp64(quantLen(n.length), 1, kMaxTick));
            d.key = n.key;
            d.accidental = n.accidental;
            d.flags = n.flags;
            d.source = &n;
            if (head) d.tuplet = TupletCount(n.flags);
            items.push_back(std::move(d));
        }
    }
    if (items.empty()) {
        // A voice with no notes becomes one stretch of rest over the whole song, split only by
        // AddRests.
        AddRests(out, 0, end);
        return;
    }
    // The list holds its notes in tick order, so this is mostly a check.
    const auto byTickAndPitch = [](const DisplayNote& a, const DisplayNote& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        return a.key + a.accidental < b.key + b.accidental;
    };
    if (!std::is_sorted(items.begin(), items.end(), byTickAndPitch))
        std::stable_sort(items.begin(), items.end(), byTickAndPitch);
    // Notes at one tick form a chord of one length; an earlier note ends
    // where the next one starts, and nothing passes the song's end.
    for (size_t i = 0; i < items.size();) {
        size_t j = i;
        int32_t len = 0;
        while (j < items.size() && items[j].tick == items[i].tick) len = std::max(len, items[j++].length);
        int64_t limit = j < items.size() ? items[j].tick : end;
        // For example, notes at tick 0 with lengths 480 and 240, followed by a note at 360, all
        // get length 360. The last chord is cut at the song's end, and every length stays at least
        // 1.
        len = static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(len, limit - items[i].tick)));
        for (size_t k = i; k < j; ++k) items[k].length = len;
        i = j;
    }
    int32_t prevEnd = 0;
    for (DisplayNote& d : items) {
        if (d.tick > prevEnd) AddRests(out, prevEnd, d.tick);
        if (d.tuplet > 1) {
            // The members go on n equal slots of the group's span (fewer when
            // the span has fewer ticks than slots).
            const int n = static_cast<int>(std::min<int64_t>(d.tuplet, d.length));
            // A triplet head at tick 0 of length 480 has slots of 160; the last slot takes
            // whatever the integer division leaves.
            const int32_t slot = std::max<int32_t>(1, d.length / n);
            std::vector<std::vector<DisplayNote>> slots(static_cast<size_t>(n));
            int cur = 0;
            // The slot only moves forward. Each member goes to the first slot whose midpoint is
            // not before its tick: with slots of 160, a member at 170 passes slot 0 (midpoint 80)
            // and lands in slot 1 (midpoint 240).
            for (CNoteData* m = CNoteData::NextVisible(d.source->GetNextMember()); m;
                 m = CNoteData::NextVisible(m->GetNextMember())) {
                while (cur < n - 1 && int64_t{d.tick} + int64_t{cur} * slot + slot / 2 < m->GetTick()) ++cur;
                DisplayNote member;
                member.key = m->key;
                member.accidental = m->accidental;
                member.flags = static_cast<uint8_t>((m->flags & ~CNoteData::kGroupMask) |
                                                    (d.flags & CNoteData::kGroupMask));
                member.source = m;
                slots[static_cast<size_t>(cur)].push_back(std::move(member));
            }
            for (int s = 0; s < n; ++s) {
                auto& on = slots[static_cast<size_t>(s)];
                int32_t tick = static_cast<int32_t>(std::min<int64_t>(int64_t{d.tick} + int64_t{s} * slot, kMaxTick));
                int32_t length = s == n - 1 ? std::max<int32_t>(1, d.length - (n - 1) * slot) : slot;
                // An empty slot gets a rest carrying the group bits, so every slot holds at least
                // one entry.
                if (on.empty()) {
                    DisplayNote rest;
                    rest.flags = static_cast<uint8_t>(d.flags & CNoteData::kGroupMask);
                    on.push_back(rest);
                }
                std::stable_sort(on.begin(), on.end(), [](const DisplayNote& a, const DisplayNote& b) {
                    return a.key + a.accidental < b.key + b.accidental;
                });
                for (DisplayNote& m : on) {
                    m.tick = tick;
                    m.length = length;
                    m.slot = s;
                    d.members.push_back(std::move(m));
                }
            }
            d.tuplet = n > 1 ? d.tuplet : 0;
            if (d.tuplet == 0) {
                // A span of one tick: its first member stands alone.
                DisplayNote only = d.members.front();
                d.members.clear();
                d.key = only.key;
                d.accidental = only.accidental;
                d.source = only.source;
                d.flags = only.flags;
            }
        }
        prevEnd = std::max<int32_t>(prevEnd, static_cast<int32_t>(std::min<int64_t>(d.tick + int64_t{d.length}, kMaxTick)));
        out.push_back(std::move(d));
    }
    if (prevEnd < end) AddRests(out, prevEnd, end);
}

void CScoreLayout::CutPieces(int track, int voice) {
    std::vector<BeatPiece>& pieces = pieces_[static_cast<size_t>(2 * track + voice)];
    const std::vector<DisplayNote>& notes = notes_[static_cast<size_t>(track)][static_cast<size_t>(voice)];
    const int64_t end = GetEndTick();
    // half is an eighth note in ticks; below it decides which notes may run past a beat.
    const int half = tpq_ / 2;
    int hint = 0;
    // The measure hint follows the pieces as they are cut in tick order, so most lookups take one
    // step or none.
    auto measureOf = [&](int32_t tick) { return hint = FindMeasureFrom(hint, tick); };
    for (size_t i = 0; i < notes.size();) {
        size_t j = i;
        while (j < notes.size() && notes[j].tick == notes[i].tick) ++j;
        // Notes at one tick form a chord, cut together using the first note's length.
        const DisplayNote& lead = notes[i];
        if (lead.tuplet > 1) {
            // One piece per member, numbered within its slot; plain notes at
            // the head's tick join the first slot's chord.
            auto addPlain = [&](int startIndex) {
                int index = startIndex;
                for (size_t k = i + 1; k < j; ++k) {
                    if (notes[k].tuplet > 1) continue;
                    const int64_t length = std::max<int32_t>(1, std::min(notes[k].length, lead.members.front().length));
                    pieces.push_back(PieceOf(notes[k], measureOf(notes[k].tick), notes[k].tick, length, index++,
                                             notes[k].tick + length));
                }
            };
            const int lastSlot = lead.members.empty() ? 0 : lead.members.back().slot;
            int index = 0, currentSlot = -1;
            for (const DisplayNote& m : lead.members) {
                if (m.tick >= end) break;
                // Plain notes at the head's tick join once slot 0's members are done, numbered
                // after them, or at the loop's end if only slot 0 was seen. Their length is capped
                // at the first member's length.
                if (m.slot != currentSlot && currentSlot == 0) addPlain(index + 1);
                index = m.slot == currentSlot ? index + 1 : 0;
                currentSlot = m.slot;
                BeatPiece p = PieceOf(m, measureOf(m.tick), m.tick, m.length, index, int64_t{m.tick} + m.length);
                p.kind = m.slot == 0 ? kPieceTupletFirst : m.slot == lastSlot ? kPieceTupletLast : kPieceTupletMiddle;
                p.tuplet = lead.tuplet;
                pieces.push_back(p);
            }
            if (currentSlot == 0) addPlain(index + 1);
            i = j;
            continue;
        }
        int64_t pos = lead.tick;
        int64_t remaining = lead.length;
        const int64_t noteEnd = std::min<int64_t>(pos + remaining, kMaxTick);
        const bool rest = lead.IsRest();
        while (remaining > 0 && pos < end) {
            int mi = measureOf(static_cast<int32_t>(pos));
            const CMeasureInfo& m = measures_[static_cast<size_t>(mi)];
            int64_t ms = m.firstTick, me = ms + m.ticks;
            // This also covers the end record; the span then becomes the rest of the note, capped
            // at the song's end.
            if (me <= pos) me = std::min<int64_t>(end, pos + remaining);  // a measure of no length
            int64_t off = pos - ms;
            int b = m.BeatOf(static_cast<int>(std::min<int64_t>(off, INT32_MAX)));
            int64_t bs = ms + m.BeatStart(b), be = ms + m.BeatEnd(b);
            if (be <= pos) be = me;
            // A piece starting on a beat may run to the measure's end; one starting inside a beat
            // stops at that beat's end.
            int64_t limit = pos == bs ? me - pos : be - pos;
            // A note on an eighth grid within its beat, a whole number of eighths long and at
            // least a quarter, may also run to the measure's end. At tpq 480 in 4/4, a note at 240
            // of length 480 stays one piece, while a rest there becomes two of 240.
            if (!rest && half > 0 && (pos - bs) % half == 0 && remaining % half == 0 && remaining >= tpq_)
                limit = me - pos;
            if (limit <= 0) limit = 1;
            int64_t len = std::min(remaining, limit);
            int n = WrittenLength(len, tpq_);
            // The piece takes the written length in ticks, at least 1 and at most len. When less
            // than a 32nd would be left, it takes everything instead: 20 ticks give n = 0 and pl =
            // 1, then 20.
            int64_t pl = std::clamp<int64_t>(int64_t{n} * tpq_ / 8, 1, len);
            if (len - pl < quantum_) pl = len;
            // Every chord note gets a piece at the same position and length, indexed by its place
            // in the chord.
            for (size_t k = i; k < j; ++k)
                pieces.push_back(PieceOf(notes[k], mi, pos, pl, static_cast<int>(k - i), noteEnd));
            pos += pl;
            remaining -= pl;
        }
        i = j;
    }
}

void CScoreLayout::ResetBeatFactors() {
    for (CMeasureInfo& m : measures_) std::fill(m.beatFactors.begin(), m.beatFactors.end(), 1.0f);
}

void CScoreLayout::WidenBeats(int track) {
    if (track < 0 || track >= kScoreTracks) return;
    for (int v = 0; v < kScoreVoices; ++v) {
        const std::vector<BeatPiece>& pieces = pieces_[static_cast<size_t>(2 * track + v)];
        int cur = -1;
        float rows = 0;
        bool tuplet = false;
        auto flush = [&]() {
            if (cur < 0) return;
            // A measure holding any tuplet piece gets 1.7 rows more, and a measure's stored row
            // count only grows.
            float value = rows + (tuplet ? 1.7f : 0.0f);
            float& r = measures_[static_cast<size_t>(cur)].rows[static_cast<size_t>(2 * track + v)];
            if (value > r) r = value;
        };
        for (const BeatPiece& p : pieces) {
            if (v == 1 && p.rest) continue;
            if (p.measure < 0 || p.measure >= GetRecordCount()) continue;
            if (p.measure != cur) {
                flush();
                cur = p.measure;
                rows = 0;
                tuplet = false;
            }
            CMeasureInfo& m = measures_[static_cast<size_t>(p.measure)];
            // A tuplet member counts with the length it is written as (three
            // in the time of two, five and seven in the time of four), so that
            // it gets two thirds (four fifths, four sevenths) of that note's
            // room and a tuplet beat is as wide as a plain one.
            int64_t written = p.length;
            if (p.kind != kPiecePlain && p.tuplet > 1)
                written = p.tuplet == 3 ? written * 3 / 2 : written * p.tuplet / 4;
            // The factor doubles until the written length times it reaches a quarter, up to 32. At
            // tpq 480, a 32nd of 60 ticks gives 8, and a triplet eighth of 160, counted as 240,
            // gives 2.
            int f = 1;
            while (written * f < tpq_ && f < 32) f *= 2;
            int b = m.BeatOf(p.tick - m.firstTick);
            if (b < static_cast<int>(m.beatFactors.size()) && m.beatFactors[static_cast<size_t>(b)] < f)
                m.beatFactors[static_cast<size_t>(b)] = static_cast<float>(f);
            rows = std::max(rows, static_cast<float>(p.index + 1));
            if (p.kind != kPiecePlain) tuplet = true;
        }
        flush();
    }
}

// ---------------------------------------------------------------------------
// CStaffLineInfo

void CStaffLineInfo::Bind(CScoreLayout* layout, int factor) {
    layout_ = layout;
    int tpq = layout ? layout->GetTicksPerQuarter() : 120;
    // Pixels per tick that give factor pixels per 32nd note: factor 6 at tpq 480 gives 6 / 60 =
    // 0.1.
    ppt_ = factor / std::max(1.0, tpq / 8.0);
    Invalidate();
}

void CStaffLineInfo::SetUnit(int logPixelsY, int size) {
    // At size 18, unit_ equals the vertical dots per inch, e.g. 96; the widths below are fractions
    // of it.
    unit_ = double(logPixelsY) * size / 18.0;
    smallUnit_ = unit_ / 96.0;
    Invalidate();
}

void CStaffLineInfo::SetStart(int left, int startMeasure, int startTick) {
    left_ = left;
    startMeasure_ = std::max(0, startMeasure);
    startTick_ = std::max(0, startTick);
}

void CStaffLineInfo::SetKeyHeader(int on) {
    if (keyHeader_ != on) {
        keyHeader_ = on;
        Invalidate();
    }
}

void CStaffLineInfo::SetWiden(int on) {
    if (widen_ != on) {
        widen_ = on;
        Invalidate();
    }
}

void CStaffLineInfo::SetPixelsPerTick(double ppt) {
    // A non-positive, NaN or infinite scale becomes 1e-6, which keeps the division by ppt_ in
    // GetTickAtX finite.
    if (!(ppt > 0) || !std::isfinite(ppt)) ppt = 1e-6;
    ppt_ = ppt;
    Invalidate();
}

void CStaffLineInfo::Invalidate() {
    // Called by the setters that change widths or the scale, because RelX reuses its cached sums
    // until they are cleared.
    fwdX_.clear();
    backX_.clear();
    fwdLead_ = backLead_ = 0;
    fwdTicks_ = backTicks_ = 0;
    tickCacheMeasure_ = -1;
}

int CStaffLineInfo::MarkWidth(const CInformation* mark) const {
    if (!mark) return 0;
    int kind = mark->kind & 0x0F;
    // The low four bits give the kind, and kind 0 with high bits 1 counts as kind 1. Unknown kinds
    // take no room.
    if (kind == 0 && (mark->kind & 0xF0) == 0x10) kind = 1;
    switch (kind) {
    case 1: return static_cast<int>(unit_ * 5 / 64);
    case 2:
    case 3:
    case 4:
    case 15: return static_cast<int>(unit_ * 10 / 64);
    case 5: return static_cast<int>(unit_ * 5 / 24);
    default: return 0;
    }
}

int CStaffLineInfo::KeyChangeWidth(int measure) const {
    const CMeasureInfo* m = layout_->GetMeasure(measure);
    const CMeasureInfo* p = layout_->GetMeasure(measure - 1);
    if (!m) return 0;
    if (!p || p->key != m->key) return static_cast<int>(unit_ * 33 / 96);
    return 0;
}

int CStaffLineInfo::TimeChangeWidth(int measure) const {
    const CMeasureInfo* m = layout_->GetMeasure(measure);
    const CMeasureInfo* p = layout_->GetMeasure(measure - 1);
    if (!m) return 0;
    // Free-meter flags that differ always count as a change. Between two metered measures, the
    // displayed beats or the unit must differ. Two free-meter measures in a row never count as a
    // change.
    bool change = !p || p->alternative != m->alternative ||
                  (!m->alternative && (p->displayedBeats != m->displayedBeats || p->beatUnit != m->beatUnit));
    return change ? static_cast<int>(unit_ * 5 / 16) : 0;
}

int CStaffLineInfo::LeadWidth(int measure) const {
    const CMeasureInfo* m = layout_ ? layout_->GetMeasure(measure) : nullptr;
    if (!m) return 0;
    int w = 0;
    // The line's first measure with the key header gets a fixed header width in place of its
    // marks.
    if (measure == first_ && keyHeader_)
        w = static_cast<int>(unit_ * 10 / 96);
    else
        w = MarkWidth(m->mark1) + MarkWidth(m->mark2);
    return w + KeyChangeWidth(measure) + TimeChangeWidth(measure) + notePad_;
}

int CStaffLineInfo::NoteOffset() const {
    const int tpq = layout_ ? layout_->GetTicksPerQuarter() : 120;
    return static_cast<int>(std::llround(std::min(tpq * ppt_ / 2.0, 1.0e6)));
}

void CStaffLineInfo::SetNotePad(int pixels) {
    pixels = std::max(0, pixels);
    if (notePad_ != pixels) {
        notePad_ = pixels;
        Invalidate();
    }
}

void CStaffLineInfo::LeadParts(int measure, int& marks, int& key, int& time) const {
    marks = key = time = 0;
    const CMeasureInfo* m = layout_ ? layout_->GetMeasure(measure) : nullptr;
    if (!m) return;
    if (measure == first_ && keyHeader_)
        marks = static_cast<int>(unit_ * 10 / 96);
    else
        marks = MarkWidth(m->mark1) + MarkWidth(m->mark2);
    key = KeyChangeWidth(measure);
    time = TimeChangeWidth(measure);
}

double CStaffLineInfo::Width(int measure) const {
    const CMeasureInfo* m = layout_->GetMeasure(measure);
    return m ? m->WidthTicks(widen_ != 0) : 0.0;
}

int CStaffLineInfo::OriginAdjust() const {
    int adj = 0;
    if (first_ == 0) adj -= static_cast<int>(unit_ * 10 / 96);
    if (!keyHeader_) adj += LeadWidth(first_);
    return adj;
}

// Gives the x of a measure's left edge relative to first_. Forward sums run from first_; backward
// ones are negative and run from first_ - 1 down. Ticks are summed before a single rounding, so
// per-measure rounding errors do not add up.
int64_t CStaffLineInfo::RelX(int measure) {
    if (measure >= first_) {
        size_t i = static_cast<size_t>(measure - first_);
        if (fwdX_.empty()) fwdX_.push_back(0);
        while (fwdX_.size() <= i) {
            int k = first_ + static_cast<int>(fwdX_.size()) - 1;
            fwdLead_ += LeadWidth(k);
            fwdTicks_ += Width(k);
            fwdX_.push_back(fwdLead_ + std::llround(fwdTicks_ * ppt_));
        }
        return fwdX_[i];
    }
    size_t i = static_cast<size_t>(first_ - measure);
    if (backX_.empty()) backX_.push_back(0);
    while (backX_.size() <= i) {
        int k = first_ - static_cast<int>(backX_.size());
        backLead_ += LeadWidth(k);
        backTicks_ += Width(k);
        backX_.push_back(-(backLead_ + std::llround(backTicks_ * ppt_)));
    }
    return backX_[i];
}

int CStaffLineInfo::FitLine(int width, int first, float scale) {
    if (!layout_) return 1;
    const int measures = layout_->GetSongMeasures();
    const int tpq = layout_->GetTicksPerQuarter();
    first_ = std::clamp(first, 0, std::max(0, measures - 1));
    // Setting the scale also clears the cached positions, which a new first_ makes stale.
    SetPixelsPerTick(scale / std::max(1.0, tpq / 8.0));
    if (measures <= 0) return 1;
    const int adj = OriginAdjust();
    int n = 0;
    for (int k = first_; k < measures; ++k) {
        // A measure fits when its end, less a quarter note of slack, stays within the width. The
        // first measure always counts, so at least one is returned.
        double endX = double(RelX(k + 1) - adj) - tpq * ppt_;
        if (n > 0 && endX > width) break;
        ++n;
    }
    const int64_t lineEnd = RelX(first_ + n) - adj;
    const bool more = first_ + n < measures;
    if (more || lineEnd > width) {
        double ticks = 0;
        int64_t leads = 0;
        for (int k = first_; k < first_ + n; ++k) {
            ticks += Width(k);
            leads += LeadWidth(k);
        }
        if (ticks > 0) {
            // The scale is set so that the n measures exactly fill the width: width 1000,
            // adjustment 0, leads 100 and 3600 ticks give 0.25 pixels per tick.
            double ppt = (double(width) + adj - double(leads)) / ticks;
            SetPixelsPerTick(ppt > 0 ? ppt : 1e-6);
        }
    }
    return n;
}

int CStaffLineInfo::GetMeasureX(int measure, int withLead, int tick) {
    if (!layout_) return 0;
    measure = std::clamp(measure, 0, std::max(0, layout_->GetRecordCount() - 1));
    // Remembered for GetLeadX, which measures from this measure.
    lastMeasure_ = measure;
    int64_t x = RelX(measure) - OriginAdjust();
    if (withLead) {
        const CMeasureInfo* m = layout_->GetMeasure(measure);
        x += LeadWidth(measure);
        if (m) x += std::llround(m->BeatPosition(tick, widen_ != 0) * ppt_);
    }
    // Clamped to half the int range, so adding two results stays within int.
    return static_cast<int>(std::clamp<int64_t>(x, INT32_MIN / 2, INT32_MAX / 2));
}

int CStaffLineInfo::GetLeadX(int tick) {
    if (!layout_) return 0;
    const CMeasureInfo* m = layout_->GetMeasure(lastMeasure_);
    if (!m) return 0;
    int64_t x = LeadWidth(lastMeasure_) + std::llround(m->BeatPosition(tick, widen_ != 0) * ppt_);
    return static_cast<int>(std::clamp<int64_t>(x, INT32_MIN / 2, INT32_MAX / 2));
}

int CStaffLineInfo::GetTickX(int32_t tick) {
    if (!layout_) return 0;
    int m = tickCacheMeasure_;
    const CMeasureInfo* info = layout_->GetMeasure(m);
    if (!info || tick < info->firstTick || tick >= info->firstTick + info->ticks) {
        m = layout_->FindMeasure(tick);
        tickCacheMeasure_ = m;
        info = layout_->GetMeasure(m);
    }
    if (!info) return 0;
    return GetMeasureX(m, 1, tick - info->firstTick);
}

int32_t CStaffLineInfo::GetTickAtX(int x, int& measure, int& beat, int& offset) {
    measure = beat = offset = 0;
    if (!layout_) return -1;
    const int measures = layout_->GetSongMeasures();
    if (measures <= 0) return -1;
    int m = std::clamp(first_, 0, measures - 1);
    if (GetMeasureX(m, 0, 0) <= x) {
        while (m + 1 < measures && GetMeasureX(m + 1, 0, 0) <= x) ++m;
        // An x at or past the end of the last measure gives -1, with measure set to -1.
        if (m == measures - 1 && GetMeasureX(measures, 0, 0) <= x) {
            measure = -1;
            return -1;
        }
    } else {
        while (m > 0 && GetMeasureX(m, 0, 0) > x) --m;
    }
    const CMeasureInfo* info = layout_->GetMeasure(m);
    // Position inside the measure, excluding its lead. An x in the lead or left of measure 0 gives
    // a negative position and so tick 0.
    double pos = (double(x) - GetMeasureX(m, 0, 0) - LeadWidth(m)) / ppt_;
    int t = info->TickAtPosition(pos, widen_ != 0, beat);
    measure = m;
    offset = t - info->BeatStart(beat);
    lastMeasure_ = m;
    return info->firstTick + t;
}

int32_t CStaffLineInfo::GetTick(int measure, int beat, int tickInBeat) const {
    const CMeasureInfo* m = layout_ ? layout_->GetMeasure(measure) : nullptr;
    if (!m) return -1;
    // The beat is not checked against the measure, so a beat past its end gives a tick in a later
    // measure. The result is clamped to 0..INT32_MAX.
    int64_t t = int64_t{m->firstTick} + int64_t{m->BeatTicks()} * beat + tickInBeat;
    return static_cast<int32_t>(std::clamp<int64_t>(t, 0, kMaxTick));
}

float CStaffLineInfo::GetLineRows(int track, int first, int count, int voice) const {
    float best = 1.0f;
    if (!layout_) return best;
    for (int k = std::max(0, first); k < first + count && k < layout_->GetRecordCount(); ++k) {
        const CMeasureInfo* m = layout_->GetMeasure(k);
        // A negative voice adds both voices' rows, and the result is at least 1.
        float r = voice < 0 ? m->GetRows(track, 0) + m->GetRows(track, 1) : m->GetRows(track, voice);
        best = std::max(best, r);
    }
    return best;
}
