#include "model/measure.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/archive.h"

namespace {

constexpr int64_t kMaxTick = std::numeric_limits<int32_t>::max();
constexpr uint32_t kMaxTicksPerQuarter = 65535;

// A stored key outside -7..7 is kept as it stands (it sounds and is drawn as
// C major); only what a signed byte cannot hold is clamped.
int ClampKey(int key) { return std::clamp(key, -128, 127); }

int32_t ClampToTick(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, kMaxTick)); }

}  // namespace

// ---- CMeasureData ----------------------------------------------------------

bool CMeasureData::IsValidMeter(int beats, int beatUnit) {
    if (beats < 1 || beats > 255) return false;
    if (beatUnit < 1 || beatUnit > 128) return false;
    return (beatUnit & (beatUnit - 1)) == 0;
}

CMeasureData::CMeasureData(int beats, int beatUnit, int key) {
    if (!SetMeter(beats, beatUnit)) SetMeter(4, 4);
    SetKey(key);
}

CMeasureData::CMeasureData(const CMeasureData& other)
    : CMidiObject(),
      measureLength_(other.measureLength_),
      key_(other.key_),
      beats_(other.beats_),
      beatUnit_(other.beatUnit_),
      altBeats_(other.beats_) {}

bool CMeasureData::SetMeter(int beats, int beatUnit) {
    if (!IsValidMeter(beats, beatUnit)) return false;
    beats_ = static_cast<uint8_t>(beats);
    beatUnit_ = static_cast<uint8_t>(beatUnit);
    altBeats_ = beats_;
    measureLength_ = static_cast<uint32_t>(beats * 32 / beatUnit);
    return true;
}

void CMeasureData::SetKey(int key) { key_ = static_cast<int8_t>(ClampKey(key)); }

// ---- CMeasurePtrArray ------------------------------------------------------

CMeasurePtrArray::CMeasurePtrArray(uint32_t ticksPerQuarter, int beats, int beatUnit, int key) {
    if (ticksPerQuarter != 0 && ticksPerQuarter <= kMaxTicksPerQuarter) ticksPerQuarter_ = ticksPerQuarter;
    entries_.push_back(std::make_unique<CMeasureData>(beats, beatUnit, key));
    Rebuild();
}

CMeasurePtrArray::CMeasurePtrArray(const CMeasurePtrArray& other) { *this = other; }

CMeasurePtrArray& CMeasurePtrArray::operator=(const CMeasurePtrArray& other) {
    if (this == &other) return *this;
    std::vector<std::unique_ptr<CMeasureData>> copy;
    copy.reserve(other.entries_.size());
    for (const auto& e : other.entries_) {
        auto entry = std::make_unique<CMeasureData>();
        *entry = *e;  // every field, the first measure and the alternative beats included
        copy.push_back(std::move(entry));
    }
    entries_ = std::move(copy);
    measureCount_ = other.measureCount_;
    ticksPerQuarter_ = other.ticksPerQuarter_;
    segments_ = other.segments_;
    return *this;
}

CMeasurePtrArray::~CMeasurePtrArray() = default;

const CMeasureData* CMeasurePtrArray::GetEntry(int index) const {
    if (entries_.empty()) return nullptr;
    if (index < 0) return entries_.front().get();
    if (index >= GetCount()) return entries_.back().get();
    return entries_[static_cast<size_t>(index)].get();
}

void CMeasurePtrArray::SetMeasureCount(uint32_t count) {
    measureCount_ = std::min<uint32_t>(count, static_cast<uint32_t>(kMaxTick));
}

bool CMeasurePtrArray::SetTicksPerQuarter(uint32_t ticksPerQuarter) {
    if (ticksPerQuarter == 0 || ticksPerQuarter > kMaxTicksPerQuarter) return false;
    ticksPerQuarter_ = ticksPerQuarter;
    Rebuild();
    return true;
}

int CMeasurePtrArray::IndexInForce(int measure) const {
    auto it = std::upper_bound(entries_.begin(), entries_.end(), measure,
                               [](int m, const auto& e) { return m < e->GetFirstMeasure(); });
    return static_cast<int>(it - entries_.begin()) - 1;
}

int CMeasurePtrArray::GetKeySignature(int measure) const {
    const int i = IndexInForce(measure);
    return i < 0 ? 0 : entries_[static_cast<size_t>(i)]->GetKey();
}

int CMeasurePtrArray::KeySignatureRunAt(int32_t tick, int32_t& runStart, int32_t& runEnd) const {
    int measure = 0, beat = 0, tickInBeat = 0;
    TickToMeasure(tick, measure, beat, tickInBeat);
    const int i = IndexInForce(measure);
    runStart = i < 0 ? 0 : GetMeasureStartTick(entries_[static_cast<size_t>(i)]->GetFirstMeasure());
    const auto next = static_cast<size_t>(i + 1);
    runEnd = next < entries_.size() ? GetMeasureStartTick(entries_[next]->GetFirstMeasure())
                                    : std::numeric_limits<int32_t>::max();
    // The run holds the tick by construction; a clamped edge narrows it to
    // the tick itself so the caller asks again for the next one.
    if (tick < runStart || tick >= runEnd) runStart = tick, runEnd = tick + (tick < std::numeric_limits<int32_t>::max());
    return i < 0 ? 0 : entries_[static_cast<size_t>(i)]->GetKey();
}

int CMeasurePtrArray::GetBeatsPerMeasure(int measure, bool alternative) const {
    const int i = IndexInForce(measure);
    if (i < 0) return 4;
    const CMeasureData& e = *entries_[static_cast<size_t>(i)];
    if (alternative && (e.GetAlternativeBeats() & 0x7F) != 0) return e.GetAlternativeBeats() & 0x7F;
    return e.GetBeats();
}

int CMeasurePtrArray::GetBeatUnit(int measure) const {
    const int i = IndexInForce(measure);
    return i < 0 ? 4 : entries_[static_cast<size_t>(i)]->GetBeatUnit();
}

int CMeasurePtrArray::GetAlternativeBeats(int measure) const {
    const int i = IndexInForce(measure);
    return i < 0 ? 4 : entries_[static_cast<size_t>(i)]->GetAlternativeBeats() & 0x7F;
}

bool CMeasurePtrArray::IsFreeMeter(int measure) const {
    const int i = IndexInForce(measure);
    return i >= 0 && (entries_[static_cast<size_t>(i)]->GetAlternativeBeats() & 0x80) != 0;
}

int32_t CMeasurePtrArray::GetBeatTicks(int measure) const {
    return static_cast<int32_t>(std::max<int64_t>(1, int64_t{ticksPerQuarter_} * 4 / GetBeatUnit(measure)));
}

CMeasureData& CMeasurePtrArray::EntryAt(int measure) {
    const int i = IndexInForce(measure);
    if (i >= 0 && entries_[static_cast<size_t>(i)]->GetFirstMeasure() == measure) {
        return *entries_[static_cast<size_t>(i)];
    }
    auto entry = i >= 0 ? std::make_unique<CMeasureData>(*entries_[static_cast<size_t>(i)])
                        : std::make_unique<CMeasureData>();
    entry->SetFirstMeasure(measure);
    auto it = entries_.insert(entries_.begin() + (i + 1), std::move(entry));
    return **it;
}

bool CMeasurePtrArray::SetKeySignature(int measure, int key) {
    if (measure < 0) return false;
    EntryAt(measure).SetKey(key);
    Rebuild(IndexInForce(measure));
    return true;
}

bool CMeasurePtrArray::SetTimeSignature(int measure, int beats, int beatUnit) {
    if (measure < 0 || !CMeasureData::IsValidMeter(beats, beatUnit)) return false;
    EntryAt(measure).SetMeter(beats, beatUnit);
    Rebuild(IndexInForce(measure));
    return true;
}

bool CMeasurePtrArray::SetMeasureInfo(int measure, int key, int beats, int beatUnit, int altBeats) {
    if (measure < 0 || !CMeasureData::IsValidMeter(beats, beatUnit)) return false;
    CMeasureData& e = EntryAt(measure);
    e.SetMeter(beats, beatUnit);
    e.SetKey(key);
    e.SetAlternativeBeats(static_cast<uint8_t>(altBeats & 0xFF));
    Rebuild(IndexInForce(measure));
    return true;
}

// The conversions follow this walk over the entries (q ticks per quarter,
// integer division throughout): A = 0, p = 0, n = 4, u = U = the first entry's
// unit; for each entry before measure m: A += (first - p) x q x n x 4 / u, then
// p, n, u, U take the entry's values; an entry starting exactly at m gives U.
// The tick is q x b x 4 / U + A + (m - p) x q x n x 4 / u + t. The first entry
// is always for measure 0, so the segments below hold A for every entry.
void CMeasurePtrArray::Rebuild(int from) {
    // The segments before the edited entry stay as they are: an edit in order
    // (as a file is read) costs O(1), not O(entries).
    const std::size_t keep = static_cast<std::size_t>(std::clamp<int>(from, 0, static_cast<int>(segments_.size())));
    segments_.resize(keep);
    const int64_t q = ticksPerQuarter_;
    for (std::size_t i = keep; i < entries_.size(); ++i) {
        const CMeasureData& e = *entries_[i];
        const int64_t first = e.GetFirstMeasure();
        int64_t start = 0;
        if (!segments_.empty()) {
            const Segment& prev = segments_.back();
            start = prev.startTick + (first - prev.firstMeasure) * prev.measureTicksTimesUnit / prev.unit;
        }
        segments_.push_back({first, start, q * e.GetBeats() * 4, e.GetBeatUnit(), e.GetBeatUnit()});
    }
}

int CMeasurePtrArray::SegmentForMeasure(int64_t measure) const {
    auto it = std::upper_bound(segments_.begin(), segments_.end(), measure,
                               [](int64_t m, const Segment& s) { return m < s.firstMeasure; });
    return std::max(0, static_cast<int>(it - segments_.begin()) - 1);
}

int32_t CMeasurePtrArray::MeasureToTick(int measure, int beat, int tickInBeat) const {
    const int64_t q = ticksPerQuarter_;
    const int64_t m = std::max(measure, 0);
    if (segments_.empty()) return ClampToTick(q * m * 4);
    const Segment& s = segments_[static_cast<size_t>(SegmentForMeasure(m))];
    const int64_t tick = q * beat * 4 / s.beatUnit + s.startTick + (m - s.firstMeasure) * s.measureTicksTimesUnit / s.unit +
                         int64_t{tickInBeat};
    return ClampToTick(tick);
}

void CMeasurePtrArray::TickToMeasure(int32_t tick, int& measure, int& beat, int& tickInBeat) const {
    const int64_t t = std::max<int32_t>(tick, 0);
    int64_t m = 0;
    if (segments_.empty()) {
        m = t / (int64_t{ticksPerQuarter_} * 4);
    } else {
        // The last segment that starts at or before the tick; inside it the
        // greatest x with floor(x x K / u) <= r, i.e. x = ((r + 1) x u - 1) / K.
        auto it = std::upper_bound(segments_.begin(), segments_.end(), t,
                                   [](int64_t v, const Segment& s) { return v < s.startTick; });
        const Segment& s = *(it == segments_.begin() ? it : std::prev(it));
        const int64_t r = t - s.startTick;
        m = s.firstMeasure + ((r + 1) * s.unit - 1) / s.measureTicksTimesUnit;
    }
    m = std::min<int64_t>(m, kMaxTick);
    measure = static_cast<int>(m);
    const int64_t rest = t - MeasureToTick(measure, 0, 0);
    const int64_t beatTicks = GetBeatTicks(measure);
    beat = static_cast<int>(std::clamp<int64_t>(rest / beatTicks, 0, kMaxTick));
    tickInBeat = static_cast<int>(std::max<int64_t>(rest % beatTicks, 0));
}

void CMeasurePtrArray::Serialize(Archive& ar) {
    const bool withAltBeats = ar.GetVersion() >= kFileVersion1010;
    if (ar.IsStoring()) {
        ArchiveWriter& out = ar.Writer();
        out.WriteU32(static_cast<uint32_t>(entries_.size()));
        for (const auto& e : entries_) {
            out.WriteU32(static_cast<uint32_t>(e->GetFirstMeasure()));
            out.WriteI8(static_cast<int8_t>(e->GetKey()));
            out.WriteU8(static_cast<uint8_t>(e->GetBeats()));
            out.WriteU8(static_cast<uint8_t>(e->GetBeatUnit()));
            if (withAltBeats) out.WriteU8(e->GetAlternativeBeats());
        }
        return;
    }
    ArchiveReader& in = ar.Reader();
    const uint32_t count = in.ReadU32();
    in.CheckCount(count, withAltBeats ? 8 : 7, "measure entries");
    struct Stored {
        int64_t first;
        int key, beats, unit, alt;
    };
    std::vector<Stored> stored;
    stored.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        Stored s{};
        s.first = in.ReadU32();
        s.key = in.ReadI8();
        s.beats = in.ReadU8();
        s.unit = in.ReadU8();
        s.alt = withAltBeats ? in.ReadU8() : 0;
        if (s.first > kMaxTick) throw FormatError("measure entry for measure " + std::to_string(s.first));
        if (!CMeasureData::IsValidMeter(s.beats, s.unit)) {
            throw FormatError("measure entry with meter " + std::to_string(s.beats) + "/" + std::to_string(s.unit));
        }
        stored.push_back(s);
    }
    // Each entry as SetMeasureInfo sets it: it sets every field, so for a
    // measure stored twice the later entry is what remains. Merged in one pass
    // so that a long table loads in O(n log n).
    std::stable_sort(stored.begin(), stored.end(), [](const Stored& a, const Stored& b) { return a.first < b.first; });
    std::vector<std::unique_ptr<CMeasureData>> merged;
    merged.reserve(entries_.size() + stored.size());
    auto old = entries_.begin();
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (i + 1 < stored.size() && stored[i + 1].first == stored[i].first) continue;  // a later one wins
        const Stored& s = stored[i];
        while (old != entries_.end() && (*old)->GetFirstMeasure() < s.first) merged.push_back(std::move(*old++));
        if (old != entries_.end() && (*old)->GetFirstMeasure() == s.first) ++old;
        auto e = std::make_unique<CMeasureData>(s.beats, s.unit, s.key);
        e->SetFirstMeasure(static_cast<int32_t>(s.first));
        e->SetAlternativeBeats(static_cast<uint8_t>(s.alt));
        merged.push_back(std::move(e));
    }
    while (old != entries_.end()) merged.push_back(std::move(*old++));
    entries_ = std::move(merged);
    Rebuild();
}
