// Measures: the song's time and key signatures, its length in measures, and the
// conversions between absolute ticks and measure positions.
//
// The signatures are a sparse table: an entry holds the meter and key that apply
// from its first measure up to the next entry. Measures and beats count from 0.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/midiobject.h"

class Archive;

// One entry of the measure table. The tick slot of the base holds the first
// measure of the entry, not a tick.
class CMeasureData : public CMidiObject {
public:
    // Beats 1-255, beat unit a power of two from 1 to 128.
    static bool IsValidMeter(int beats, int beatUnit);

    // A meter that is not valid is replaced by 4/4; the key is clamped to -7..7.
    explicit CMeasureData(int beats = 4, int beatUnit = 4, int key = 0);
    // Copies meter, key and measure length, not the first measure; the
    // alternative beats become the beats. Assignment copies every field.
    CMeasureData(const CMeasureData& other);
    CMeasureData& operator=(const CMeasureData& other) = default;

    int32_t GetFirstMeasure() const { return GetTick(); }
    void SetFirstMeasure(int32_t measure) { SetTick(measure); }

    // Length of one measure in 32nd notes: beats x 32 / beat unit.
    uint32_t GetMeasureLength() const { return measureLength_; }
    int GetKey() const { return key_; }
    int GetBeats() const { return beats_; }
    int GetBeatUnit() const { return beatUnit_; }
    // The raw alternative-beats byte: low seven bits a beat count, bit 7 a flag.
    uint8_t GetAlternativeBeats() const { return altBeats_; }

    // Refuses (returns false, nothing changed) a meter that IsValidMeter refuses.
    // Sets the alternative beats equal to the beats.
    bool SetMeter(int beats, int beatUnit);
    // Kept as given within a signed byte (-128..127): a stored key outside
    // -7..7 round-trips; it has a tonic offset of 0 (CMidiFile::KeyToTonicOffset).
    void SetKey(int key);
    void SetAlternativeBeats(uint8_t altBeats) { altBeats_ = altBeats; }

private:
    uint32_t measureLength_ = 32;
    int8_t key_ = 0;
    uint8_t beats_ = 4;
    uint8_t beatUnit_ = 4;
    uint8_t altBeats_ = 4;
};

// The measure table of a song (owning its entries, ordered by first measure,
// no two entries for one measure, never empty), the song length in measures and
// the ticks per quarter note.
//
// The conversions run from a table of segment start ticks that every edit
// rebuilds, so a conversion costs O(log entries), not O(measures). All tick
// arithmetic is done in 64 bits; results are clamped to 0..INT32_MAX.
class CMeasurePtrArray {
public:
    static constexpr uint32_t kDefaultMeasureCount = 100;

    // One entry for measure 0 with the given meter and key (an invalid meter
    // gives 4/4); ticks per quarter 0 counts as 120.
    explicit CMeasurePtrArray(uint32_t ticksPerQuarter = 120, int beats = 4, int beatUnit = 4, int key = 0);
    CMeasurePtrArray(const CMeasurePtrArray& other);
    CMeasurePtrArray& operator=(const CMeasurePtrArray& other);
    ~CMeasurePtrArray();

    // Entries.
    int GetCount() const { return static_cast<int>(entries_.size()); }
    // The entry at an index; the last entry for an index past the end, the
    // first for a negative index.
    const CMeasureData* GetEntry(int index) const;

    // Song length in measures (at most INT32_MAX).
    uint32_t GetMeasureCount() const { return measureCount_; }
    void SetMeasureCount(uint32_t count);

    uint32_t GetTicksPerQuarter() const { return ticksPerQuarter_; }
    // Refuses 0 (returns false, nothing changed).
    bool SetTicksPerQuarter(uint32_t ticksPerQuarter);

    // Queries by measure; each reads the entry with the greatest first measure
    // not greater than the measure, or the default when there is none.
    int GetKeySignature(int measure) const;                            // default 0
    int GetBeatsPerMeasure(int measure, bool alternative = false) const;  // default 4
    int GetBeatUnit(int measure) const;                                // default 4
    int GetAlternativeBeats(int measure) const;                        // low 7 bits, default 4
    bool IsFreeMeter(int measure) const;                               // bit 7, default false
    // Ticks per quarter x 4 / the beat unit in force (at least 1).
    int32_t GetBeatTicks(int measure) const;

    // Edits. Each edits the entry that starts at the measure, or inserts one
    // there: a copy of the entry in force, or 4/4 key 0 when none is in force.
    // A negative measure or an invalid meter is refused (false, nothing
    // changed); keys are clamped to -7..7.
    bool SetKeySignature(int measure, int key);
    // Sets beats, beat unit, alternative beats = beats.
    bool SetTimeSignature(int measure, int beats, int beatUnit);
    // Sets everything; the song loader uses it for every stored entry.
    bool SetMeasureInfo(int measure, int key, int beats, int beatUnit, int altBeats);

    // Loads or stores the entries: u32 count, then per entry u32 first measure,
    // i8 key, u8 beats, u8 beat unit and, from file version 0x1010 on, u8
    // alternative beats (older files have no such byte: loaded as 0). Loading sets each
    // stored entry as SetMeasureInfo does (an entry for measure 0 replaces the
    // first one), all or none: a negative first measure or a meter that
    // IsValidMeter refuses fails the load (FormatError), the table unchanged.
    // The measure count and ticks per quarter are not part of this form.
    void Serialize(Archive& ar);

    // Conversions (a negative measure counts as 0, a negative tick as 0).
    int32_t MeasureToTick(int measure, int beat, int tickInBeat) const;
    int32_t GetMeasureStartTick(int measure) const { return MeasureToTick(measure, 0, 0); }
    void TickToMeasure(int32_t tick, int& measure, int& beat, int& tickInBeat) const;
    // The key signature in force at the tick, and the ticks [runStart, runEnd)
    // over which it stays in force (the entry's measures up to the next entry;
    // runEnd INT32_MAX behind the last entry). Lets a reader of many notes in
    // tick order look the key up once per run of measures.
    int KeySignatureRunAt(int32_t tick, int32_t& runStart, int32_t& runEnd) const;

private:
    // One stretch of equal measures: from firstMeasure on, each measure is
    // ticksPerQuarter x beats x 4 / unit ticks long (the division applied to the
    // stretch as a whole, not per measure).
    struct Segment {
        int64_t firstMeasure;
        int64_t startTick;
        int64_t measureTicksTimesUnit;  // ticks per quarter x beats x 4
        int64_t unit;                   // divisor of the stretch
        int64_t beatUnit;               // unit of the beat part
    };

    int IndexInForce(int measure) const;  // -1 when no entry is in force
    CMeasureData& EntryAt(int measure);   // found or inserted
    // Recomputes the segments from the entry at index `from` on.
    void Rebuild(int from = 0);
    int SegmentForMeasure(int64_t measure) const;

    std::vector<std::unique_ptr<CMeasureData>> entries_;
    uint32_t measureCount_ = kDefaultMeasureCount;
    uint32_t ticksPerQuarter_ = 120;
    std::vector<Segment> segments_;
};
