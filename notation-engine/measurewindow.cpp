/*
 * Lays out a row of measures from firstVisible_ and converts between measures, beats, ticks and x
 * positions across it. Meter, key and length come from the song's measure table, where the last
 * entry at or before a measure is in force. LayoutInWindow or LayoutZoomed fills laid_ with each
 * measure's bar x, first tick x, end x and pixels per unit. They lay one measure more than the
 * visible count; that last one serves as a sentinel giving the end tick of the visible span. The
 * conversions read only laid_, so a layout must follow any change of first measure, zoom, grid
 * mode or measure room.
 */
#include "notation-engine/measurewindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "model/inform.h"
#include "model/measure.h"
#include "model/midifile.h"

namespace {

// Ticks are kept within 0 to the int32 maximum.
constexpr int64_t kMaxTick = std::numeric_limits<int32_t>::max();
constexpr int64_t kMaxCoord = std::numeric_limits<int32_t>::max() / 4;

int32_t ClampTick(int64_t tick) { return static_cast<int32_t>(std::clamp<int64_t>(tick, 0, kMaxTick)); }

// x positions stay far from the int limits, so callers may add to them.
int ClampX(int64_t x) { return static_cast<int>(std::clamp<int64_t>(x, -kMaxCoord, kMaxCoord)); }

// Measure marks of these kinds (low four bits) are repeat bar lines: the
// measure gets room for them.
bool IsRepeatMark(uint8_t kind) {
    const int k = kind & 0x0F;
    return k == 3 || k == 4 || k == 5;
}

}  // namespace

CMeasureWindow::CMeasureWindow(CMidiFile* song, int screenDpiX) : song_(song) { Reset(screenDpiX); }

CMeasureWindow::~CMeasureWindow() = default;

// Measure rooms are kept across a reset. A non-positive dpi leaves the previous scale in place,
// and -1 marks no selection.
void CMeasureWindow::Reset(int screenDpiX) {
    firstVisible_ = 0;
    visibleCount_ = 0;
    laidCount_ = 0;
    gridMode_ = kGridNormal;
    zoom_ = kDefaultZoom;
    ticksPerUnit_ = 24;
    tripletTicksPerUnit_ = 16;
    selStart_ = selEnd_ = -1;
    if (screenDpiX > 0) scale_ = static_cast<float>(screenDpiX) / 96.0f;
    laid_ = {};
}

// A negative first measure becomes measure 0.
void CMeasureWindow::SetFirstVisibleMeasure(int measure) { firstVisible_ = std::max(measure, 0); }

void CMeasureWindow::SetZoom(int zoom) { zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom); }

void CMeasureWindow::SetGridMode(int mode) {
    // An unknown grid mode is ignored and the current one stays.
    if (mode >= kGridNormal && mode <= kGridTriplet) gridMode_ = mode;
}

int CMeasureWindow::TicksPerQuarter() const {
    const int q = song_ != nullptr ? song_->GetTicksPerQuarter() : CMidiFile::kDefaultTicksPerQuarter;
    return q > 0 ? q : CMidiFile::kDefaultTicksPerQuarter;
}

namespace {
// The index of the first meter entry whose first measure lies after the measure
// (the entry count when there is none).
int FirstEntryAfter(const CMeasurePtrArray& measures, int measure) {
    // A binary search that needs the entries sorted by first measure. For entries starting at
    // measures 0, 8 and 16, measure 10 gives 2, and the entry in force is index 1.
    int lo = 0, hi = measures.GetCount();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (measures.GetEntry(mid)->GetFirstMeasure() <= measure)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}
}  // namespace

// The last meter entry whose measure is the measure or less; null when there
// is none (no song, an empty table, or a measure before the first entry).
const CMeasureData* CMeasureWindow::EntryInForce(int measure) const {
    if (song_ == nullptr) return nullptr;
    const CMeasurePtrArray* measures = song_->GetMeasures();
    if (measures == nullptr) return nullptr;
    const int lo = FirstEntryAfter(*measures, measure);
    return lo == 0 ? nullptr : measures->GetEntry(lo - 1);
}

int64_t CMeasureWindow::NextEntryMeasure(int measure) const {
    // The int64 maximum stands for no later entry.
    if (song_ == nullptr || song_->GetMeasures() == nullptr) return std::numeric_limits<int64_t>::max();
    const CMeasurePtrArray* measures = song_->GetMeasures();
    const int lo = FirstEntryAfter(*measures, measure);
    return lo < measures->GetCount() ? measures->GetEntry(lo)->GetFirstMeasure() : std::numeric_limits<int64_t>::max();
}

// Not const, because a measure inside the laid range also records the beat count it shows. The
// returned count is the meter's own, or 4 without an entry.
int CMeasureWindow::GetBeatsInMeasure(int measure) {
    const CMeasureData* e = EntryInForce(measure);
    const int beats = e != nullptr ? e->GetBeats() : 4;
    const int i = measure - firstVisible_;
    if (i >= 0 && i < kMaxLaidMeasures) {
        int shown = beats;
        // The first and the last measure of the song may show another count
        // (a pick-up measure and its complement).
        const bool edge = measure == 0 || (song_ != nullptr && song_->GetMeasures() != nullptr &&
                                           int64_t{measure} + 1 == int64_t{song_->GetMeasures()->GetMeasureCount()});
        // A nonzero alternative count in the low seven bits replaces the shown count, only for the
        // first or the last measure of the song.
        if (edge && e != nullptr && (e->GetAlternativeBeats() & 0x7F) != 0) shown = e->GetAlternativeBeats() & 0x7F;
        laid_[static_cast<size_t>(i)].shownBeats = shown;
    }
    return beats;
}

int CMeasureWindow::GetBeatUnit(int measure) const {
    const CMeasureData* e = EntryInForce(measure);
    return e != nullptr ? e->GetBeatUnit() : 4;
}

int CMeasureWindow::GetMeasureLength(int measure) const {
    const CMeasureData* e = EntryInForce(measure);
    // Lengths are in thirty-second notes; 32 is the length of a 4/4 measure.
    return e != nullptr ? static_cast<int>(e->GetMeasureLength()) : 32;
}

int CMeasureWindow::GetKeySignature(int measure) const {
    const CMeasureData* e = EntryInForce(measure);
    return e != nullptr ? e->GetKey() : 0;
}

// Measure starts from a running sum of 32nd notes over the meter entries.
int32_t CMeasureWindow::GetMeasureStartTick(int measure) const {
    // Each entry adds the thirty-seconds of the measures before it. With entries at measure 0
    // (length 32) and measure 4 (length 24), measure 6 gives 4*32 + 2*24 = 176 thirty-seconds; at
    // 480 ticks per quarter that is 176*480/8 = 10560 ticks.
    const int64_t m = std::max(measure, 0);
    int64_t sum = 0, length = 32, prev = 0;
    if (song_ != nullptr && song_->GetMeasures() != nullptr) {
        const CMeasurePtrArray& measures = *song_->GetMeasures();
        for (int k = 0; k < measures.GetCount(); ++k) {
            const CMeasureData* e = measures.GetEntry(k);
            // The scan is linear over the entries and relies on their order; it stops at the first
            // entry not before the measure.
            if (e->GetFirstMeasure() >= m) break;
            sum += (e->GetFirstMeasure() - prev) * length;
            prev = e->GetFirstMeasure();
            length = e->GetMeasureLength();
        }
    }
    return ClampTick(((m - prev) * length + sum) * TicksPerQuarter() / 8);
}

int32_t CMeasureWindow::GetVisibleMeasureTick(int i) const {
    return GetMeasureStartTick(static_cast<int>(std::clamp<int64_t>(int64_t{firstVisible_} + i, 0, kMaxTick)));
}

int32_t CMeasureWindow::MeasureBeatToTick(int measure, int beat, int tickInBeat) const {
    const int m = std::max(measure, 0);
    const int64_t q = TicksPerQuarter();
    // A beat lasts q*4/unit ticks: 240 ticks for an eighth-note beat at 480 ticks per quarter.
    return ClampTick(int64_t{GetMeasureStartTick(m)} + q * 4 * beat / GetBeatUnit(m) + tickInBeat);
}

int CMeasureWindow::GetQuarterWidth() const {
    // With the normal grid a unit is a sixteenth, so a quarter is four units: 4 * pixelsPerUnit_.
    return static_cast<int>(int64_t{TicksPerQuarter()} * pixelsPerUnit_ / std::max(ticksPerUnit_, 1));
}

// Inside a laid measure the quarter width uses that measure's own units, which a room may have
// widened.
int CMeasureWindow::GetQuarterWidthAt(int32_t tick) const {
    const int i = LaidIndexOfTick(tick);
    if (i < 0) return GetQuarterWidth();
    return static_cast<int>(int64_t{TicksPerQuarter()} * UnitPixels(i) / std::max(ticksPerUnit_, 1));
}

// Equal ends mean an empty selection, which clears it.
void CMeasureWindow::SetSelection(int32_t tickA, int32_t tickB) {
    if (tickA == tickB) {
        ClearSelection();
        return;
    }
    selStart_ = std::min(tickA, tickB);
    selEnd_ = std::max(tickA, tickB);
}

// ---- layout ------------------------------------------------------------

int CMeasureWindow::Scaled(float n) const { return static_cast<int>(n * scale_); }

// Fills the meter, key and tick entries of laid measure i.
void CMeasureWindow::FillEntry(int i) {
    const int m = static_cast<int>(std::min<int64_t>(int64_t{firstVisible_} + i, kMaxTick));
    Laid& e = laid_[static_cast<size_t>(i)];
    e.beats = GetBeatsInMeasure(m);  // records the shown beats too
    e.beatUnit = GetBeatUnit(m);
    e.key = GetKeySignature(m);
    e.startTick = GetMeasureStartTick(m);
    // Units per beat: a quarter-note beat is 4 units on the normal grid and 8 on the fine grid,
    // where units are thirty-seconds.
    e.unitsPerBeat = (gridMode_ == kGridFine ? 32 : 16) / e.beatUnit;
}

// The staff width allows 8 scaled pixels per accidental, and the numbered width is fixed. From 3
// sharps to 2 flats the signs are opposite, so the count is 2 and the width is 16*scale.
int CMeasureWindow::KeyWidth(int i, int keyMode) const {
    const int k = laid_[static_cast<size_t>(i)].key;
    const int p = i > 0 ? laid_[static_cast<size_t>(i - 1)].key : 0;
    int numbered = 0, staff = 0;
    // The first laid measure always gets room for its key, even when the key has no accidentals.
    if (i == 0) {
        numbered = Scaled(23);
        staff = static_cast<int>(static_cast<float>(std::abs(k)) * scale_ * 8);
    } else if (k != p) {
        numbered = Scaled(33);
        // Opposite signs: the old accidentals are cancelled by the new key's
        // own; otherwise the longer of the two rows is drawn.
        const bool opposite = (k > 0 && p < 0) || (k < 0 && p > 0);
        const int count = opposite ? std::abs(k) : std::max(std::abs(k), std::abs(p));
        staff = static_cast<int>(static_cast<float>(count) * scale_ * 8);
    }
    if (keyMode == kKeyNumbered) return numbered;
    if (keyMode == kKeyLarger) return std::max(numbered, staff);
    return staff;
}

void CMeasureWindow::LayoutInWindow(int clientLeft, int clientRight, int keyMode) {
    const int64_t q = TicksPerQuarter();
    // At 480 ticks per quarter and zoom 10, the normal grid has 120 ticks and 20 pixels per unit,
    // fine has 60 and 15, and triplet has 120 and 30.
    switch (gridMode_) {
        case kGridFine:
            ticksPerUnit_ = static_cast<int>(q / 8);
            pixelsPerUnit_ = zoom_ * 3 / 2;
            break;
        case kGridTriplet:
            ticksPerUnit_ = static_cast<int>(q / 4);
            pixelsPerUnit_ = zoom_ * 3;
            break;
        default:
            ticksPerUnit_ = static_cast<int>(q / 4);
            pixelsPerUnit_ = zoom_ * 2;
            break;
    }
    // A song with fewer than 8 ticks per quarter still gets a tick per unit.
    ticksPerUnit_ = std::max(ticksPerUnit_, 1);
    pixelsPerUnit_ = std::max(pixelsPerUnit_, 1);
    // A triplet step is two thirds of a unit: 80 ticks for a 120-tick unit.
    tripletTicksPerUnit_ = std::max(ticksPerUnit_ * 2 / 3, 1);

    int64_t x = static_cast<int64_t>(static_cast<double>(clientLeft) + static_cast<double>(40.0f * scale_));

    // The measure marks, in measure order; those before the first visible
    // measure are passed over.
    const CInformList* marks = song_ != nullptr ? song_->GetInformList() : nullptr;
    CInformList::ConstIterator mark, marksEnd;
    if (marks != nullptr) {
        mark = marks->begin();
        marksEnd = marks->end();
        while (mark != marksEnd && mark->GetTick() < firstVisible_) ++mark;
    }

    laid_ = {};
    int laid = 0;
    for (int i = 0; i < kMaxLaidMeasures; ++i) {
        const int64_t m = int64_t{firstVisible_} + i;
        bool repeat = false;
        // Marks up to and including this measure are consumed; a repeat mark among them adds 15
        // scaled pixels before the measure.
        while (marks != nullptr && mark != marksEnd && mark->GetTick() <= m) {
            if (IsRepeatMark(mark->kind)) repeat = true;
            ++mark;
        }
        if (repeat) x += Scaled(15);
        const int64_t start = x;

        FillEntry(i);
        Laid& e = laid_[static_cast<size_t>(i)];
        // Room for a meter is given to the first laid measure and to any measure whose shown beats
        // or beat unit differ from the one before it.
        if (i == 0) {
            x += Scaled(10);
        } else {
            const Laid& prev = laid_[static_cast<size_t>(i - 1)];
            if (e.shownBeats != prev.shownBeats || e.beatUnit != prev.beatUnit) x += Scaled(10);
        }
        const Room room = GetMeasureRoom(static_cast<int>(std::min<int64_t>(m, kMaxTick)));
        // A room widens the measure's units but never narrows them below the window's base.
        e.pixelsPerUnit = std::max(pixelsPerUnit_, room.pixelsPerUnit);
        e.barX = i == 0 ? ClampX(int64_t{clientLeft} + 11) : laid_[static_cast<size_t>(i - 1)].endX;
        const int64_t content = x + KeyWidth(i, keyMode) + Scaled(5) + std::max(0, room.lead);
        const int64_t length = GetMeasureLength(static_cast<int>(std::min<int64_t>(m, kMaxTick)));
        // Lengths are in thirty-seconds. On the fine grid a unit is one thirty-second; on the
        // other grids a unit is a sixteenth, so the length is halved.
        const int64_t width = gridMode_ == kGridFine ? length * e.pixelsPerUnit : length * e.pixelsPerUnit / 2;
        e.firstTickX = ClampX(content - 2);
        e.endX = ClampX(content + width);
        laid = i + 1;
        if (laid == kMaxLaidMeasures) break;
        x = e.endX + Scaled(20);
        // The measure that starts more than 20 scaled pixels past the right edge is still laid and
        // ends the loop; it becomes the sentinel.
        if (!(static_cast<double>(clientRight) >= static_cast<double>(start) - static_cast<double>(20.0f * scale_)))
            break;
    }
    laidCount_ = laid;
    // The last laid measure is the sentinel, so it is not counted as visible.
    visibleCount_ = laid - 1;
}

void CMeasureWindow::LayoutZoomed(int clientWidth) {
    const int64_t q = TicksPerQuarter();
    // The zoomed layout uses sixteenth-note units at zoom*10/8 pixels and leaves no space for
    // keys, meters or repeats.
    pixelsPerUnit_ = std::max(zoom_ * 10 / 8, 1);
    ticksPerUnit_ = std::max(static_cast<int>(q / 4), 1);
    tripletTicksPerUnit_ = std::max(ticksPerUnit_ * 2 / 3, 1);

    laid_ = {};
    int laid = 0;
    int64_t prevEnd = 0;
    // The first measure is always laid, so that the tables are never empty;
    // in a view of some width it shows (with the sentinel after it) even when
    // it is wider than the view.
    while (laid < kMaxLaidMeasures && (laid == 0 || prevEnd <= clientWidth || (laid == 1 && clientWidth > 0))) {
        const int i = laid;
        FillEntry(i);
        Laid& e = laid_[static_cast<size_t>(i)];
        // Overrides FillEntry's value, so the units per beat follow the sixteenth grid whatever
        // the grid mode.
        e.unitsPerBeat = 16 / e.beatUnit;
        const int64_t start = prevEnd + 1;
        const int64_t m = int64_t{firstVisible_} + i;
        const Room room = GetMeasureRoom(static_cast<int>(std::min<int64_t>(m, kMaxTick)));
        e.pixelsPerUnit = std::max(pixelsPerUnit_, room.pixelsPerUnit);
        e.barX = ClampX(prevEnd);
        const int64_t lead = std::max(0, room.lead);
        const int64_t length = GetMeasureLength(static_cast<int>(std::min<int64_t>(m, kMaxTick)));
        e.firstTickX = ClampX(start + 4 + lead);
        // The end sits lead plus the measure's width past start, 4 pixels short of firstTickX plus
        // that width.
        e.endX = ClampX(start + lead + length * e.pixelsPerUnit / 2);
        prevEnd = e.endX;
        ++laid;
    }
    laidCount_ = laid;
    visibleCount_ = laid - 1;
}

// ---- laid entries ------------------------------------------------------

int CMeasureWindow::GetLaidBeats(int i) const { return ValidLaid(i) ? laid_[static_cast<size_t>(i)].beats : 0; }
// Every laid getter returns 0 for an index outside the laid measures.
int CMeasureWindow::GetLaidShownBeats(int i) const {
    return ValidLaid(i) ? laid_[static_cast<size_t>(i)].shownBeats : 0;
}
int CMeasureWindow::GetLaidBeatUnit(int i) const { return ValidLaid(i) ? laid_[static_cast<size_t>(i)].beatUnit : 0; }
int CMeasureWindow::GetLaidKey(int i) const { return ValidLaid(i) ? laid_[static_cast<size_t>(i)].key : 0; }
int32_t CMeasureWindow::GetLaidStartTick(int i) const {
    return ValidLaid(i) ? laid_[static_cast<size_t>(i)].startTick : 0;
}
int CMeasureWindow::GetLaidUnitsPerBeat(int i) const {
    return ValidLaid(i) ? laid_[static_cast<size_t>(i)].unitsPerBeat : 0;
}
int CMeasureWindow::GetLaidFirstTickX(int i) const {
    return ValidLaid(i) ? laid_[static_cast<size_t>(i)].firstTickX : 0;
}
int CMeasureWindow::GetLaidEndX(int i) const { return ValidLaid(i) ? laid_[static_cast<size_t>(i)].endX : 0; }
int CMeasureWindow::GetLaidPixelsPerUnit(int i) const { return ValidLaid(i) ? static_cast<int>(UnitPixels(i)) : 0; }
int CMeasureWindow::GetLaidBarX(int i) const { return ValidLaid(i) ? laid_[static_cast<size_t>(i)].barX : 0; }

// At least 1, so the divisions by pixels in the conversions cannot divide by zero.
int64_t CMeasureWindow::UnitPixels(int i) const {
    const int own = ValidLaid(i) ? laid_[static_cast<size_t>(i)].pixelsPerUnit : 0;
    return std::max({own, pixelsPerUnit_, 1});
}

// Returns -1 outside the span from the first laid start up to the sentinel's start; otherwise the
// last measure starting at or before the tick.
int CMeasureWindow::LaidIndexOfTick(int32_t tick) const {
    if (laidCount_ <= 0 || visibleCount_ <= 0 || tick < laid_[0].startTick) return -1;
    if (tick >= laid_[static_cast<size_t>(visibleCount_)].startTick) return -1;
    int m = 0;
    for (int i = 0; i < visibleCount_; ++i)
        if (laid_[static_cast<size_t>(i)].startTick <= tick) m = i;
    return m;
}

// ---- room ----------------------------------------------------------------

bool CMeasureWindow::SetMeasureRoom(int measure, Room room) {
    if (measure < 0) return false;
    room.pixelsPerUnit = std::clamp(room.pixelsPerUnit, 0, 1 << 16);
    room.lead = std::clamp(room.lead, 0, 1 << 16);
    // Units not above the current base are stored as 0, meaning no widening.
    if (room.pixelsPerUnit <= pixelsPerUnit_) room.pixelsPerUnit = 0;
    const Room old = GetMeasureRoom(measure);
    // Returns false for an unchanged room, so a caller repeating the fit can tell when the rooms
    // have settled. An empty room erases the entry, so the map holds only real rooms.
    if (old == room) return false;
    if (room == Room{})
        rooms_.erase(measure);
    else
        rooms_[measure] = room;
    return true;
}

CMeasureWindow::Room CMeasureWindow::GetMeasureRoom(int measure) const {
    const auto it = rooms_.find(measure);
    return it == rooms_.end() ? Room{} : it->second;
}

void CMeasureWindow::ClearMeasureRooms() { rooms_.clear(); }

// ---- conversions -------------------------------------------------------

void CMeasureWindow::XUnits(int i, int64_t& ticks, int64_t& pixels) const {
    ticks = std::max(ticksPerUnit_, 1);
    pixels = UnitPixels(i);
    if (gridMode_ == kGridTriplet) {
        // One step is a triplet 16th.
        ticks = std::max<int64_t>(ticks * 2 / 3, 1);
        // At 120 ticks and 30 pixels per unit, a triplet step is 80 ticks and 20 pixels.
        pixels = std::max<int64_t>(pixels * 2 / 3, 1);
    }
}

// Returns -1 without a layout, more than 10 pixels left of the first measure, or past the last
// visible measure when not snapping.
int32_t CMeasureWindow::XToTick(int xIn, bool snap) const {
    if (visibleCount_ <= 0) return -1;
    int64_t u, p;
    int64_t x = xIn;
    int m = -1;
    for (int i = 0; i < visibleCount_; ++i) {
        XUnits(i, u, p);
        // A click a third of a unit before a grid line counts for that line.
        if (laid_[static_cast<size_t>(i)].firstTickX <= x + (snap ? p / 3 : 0)) m = i;
    }
    XUnits(std::max(m, 0), u, p);
    if (snap) x += p / 3;
    if (m < 0) {
        if (x < int64_t{laid_[0].firstTickX} - 10) return -1;
        m = 0;
    }
    // Past a measure's end, snapping holds x at that end. Otherwise x moves to the next measure's
    // first tick, so the gap between measures maps to the next measure's start.
    if (x >= laid_[static_cast<size_t>(m)].endX) {
        if (snap) {
            x = laid_[static_cast<size_t>(m)].endX;
        } else {
            if (m == visibleCount_ - 1) return -1;
            ++m;
            x = laid_[static_cast<size_t>(m)].firstTickX;
            XUnits(m, u, p);
        }
    }
    const Laid& e = laid_[static_cast<size_t>(m)];
    // Up to 10 pixels left of the first measure count as its first tick.
    const int64_t d = std::max<int64_t>(x - e.firstTickX, 0);
    // With d 70, 30 pixels and 120 ticks per unit, snapping gives (70/30)*120 = 240 ticks, while
    // the plain conversion gives 70*120/30 = 280.
    const int64_t tick = snap ? e.startTick + (d / p) * u : e.startTick + d * u / p;
    return ClampTick(tick);
}

// Returns -1 only when nothing is laid. An x left of the row clamps to the first measure, and one
// past a measure's end moves to the next measure, at most the sentinel.
int32_t CMeasureWindow::XToMeasureBeat(int xIn, int& measure, int& beat, int& tickInBeat, bool snap) const {
    measure = firstVisible_;
    beat = 0;
    tickInBeat = 0;
    if (visibleCount_ <= 0) return -1;
    int64_t u, p;
    int64_t x = xIn;
    int m = 0;
    for (int i = 0; i < visibleCount_; ++i) {
        XUnits(i, u, p);
        if (laid_[static_cast<size_t>(i)].firstTickX <= x + (snap ? p / 3 : 0)) m = i;
    }
    XUnits(m, u, p);
    if (snap) x += p / 3;
    if (x < laid_[0].firstTickX) x = laid_[0].firstTickX;
    if (x >= laid_[static_cast<size_t>(m)].endX) {
        ++m;  // at most the sentinel
        x = laid_[static_cast<size_t>(m)].firstTickX;
        XUnits(m, u, p);
    }
    const Laid& e = laid_[static_cast<size_t>(m)];
    const int64_t d = std::max<int64_t>(x - e.firstTickX, 0);
    const int64_t offset = snap ? (d / p) * u : d * u / p;
    const int32_t tick = ClampTick(e.startTick + offset);
    // At 480 ticks per quarter with an eighth-note beat, a beat is 240 ticks, so 600 ticks into
    // the measure gives beat 2 and tick 120.
    const int64_t beatTicks = std::max<int64_t>(int64_t{TicksPerQuarter()} * 4 / std::max(e.beatUnit, 1), 1);
    const int64_t inMeasure = int64_t{tick} - e.startTick;
    measure = static_cast<int>(std::min<int64_t>(int64_t{firstVisible_} + m, kMaxTick));
    beat = static_cast<int>(inMeasure / beatTicks);
    tickInBeat = static_cast<int>(inMeasure % beatTicks);
    return tick;
}

int CMeasureWindow::TickToX(int32_t tick) const {
    if (laidCount_ <= 0 || tick < laid_[0].startTick) return -1;
    // Returns -2 past the sentinel's start. A tick equal to it is converted with the last visible
    // measure's scale.
    if (tick > laid_[static_cast<size_t>(visibleCount_)].startTick || visibleCount_ <= 0) return -2;
    int m = 0;
    for (int i = 0; i < visibleCount_; ++i)
        if (laid_[static_cast<size_t>(i)].startTick <= tick) m = i;
    const Laid& e = laid_[static_cast<size_t>(m)];
    // At 20 pixels and 120 ticks per unit, a tick 240 past the measure start lies 40 pixels right
    // of firstTickX.
    const int64_t x = (int64_t{tick} - e.startTick) * UnitPixels(m) / std::max(ticksPerUnit_, 1) + e.firstTickX;
    return ClampX(x);
}

int CMeasureWindow::MeasureBeatToX(int measureIn, int beatIn, int tickInBeat) const {
    if (laidCount_ <= 0) return -1;
    int64_t m = measureIn;
    int64_t beat = beatIn;
    // Returns -2 for a measure past the sentinel.
    if (m - firstVisible_ > visibleCount_) return -2;
    // A beat beyond the measure's beat count carries into the next measures;
    // a stretch of equal meter is crossed in one step.
    while (beat > 0) {
        const int lookup = static_cast<int>(std::clamp<int64_t>(m, std::numeric_limits<int32_t>::min(), kMaxTick));
        const CMeasureData* e = EntryInForce(lookup);
        const int64_t n = e != nullptr ? std::max<int>(e->GetBeats(), 1) : 4;
        // A beat equal to the beat count still counts in this measure, at its end.
        if (beat <= n) break;
        // In 4-beat measures, beat 10 skips (10-1)/4 = 2 measures and leaves beat 2. A meter
        // change at the next measure limits the skip to 1, leaving beat 6 for the next round under
        // the new meter.
        int64_t skip = (beat - 1) / n;
        skip = std::min(skip, NextEntryMeasure(lookup) - m);
        skip = std::min(skip, int64_t{firstVisible_} + visibleCount_ + 1 - m);  // then it is past the view
        m += skip;
        beat -= skip * n;
        if (m - firstVisible_ > visibleCount_) return -2;
    }
    const int64_t i = m - firstVisible_;
    if (i < 0) return -1;
    if (i > visibleCount_) return -2;
    const Laid& e = laid_[static_cast<size_t>(i)];
    const int64_t q = TicksPerQuarter();
    // The beat is converted with the laid measure's beat unit, q*4/unit ticks per beat, and then
    // with that measure's own pixels per unit.
    const int64_t ticks = q * 4 * beat / std::max(e.beatUnit, 1) + tickInBeat;
    return ClampX(ticks * UnitPixels(static_cast<int>(i)) / std::max(ticksPerUnit_, 1) + e.firstTickX);
}
