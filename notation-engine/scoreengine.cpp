/*
 * Lays out and paints one track of a score for the measures a measure window shows, and handles
 * note entry, deletion and symbol drawing for it. On each paint PrepareLayout clears the per-paint
 * lists, measures the fonts, and builds a display list of notes, tuplet groups and gap-filling
 * rests (BuildLayoutList); it passes each item to the engine's LayoutNote hook, then EndLayout.
 * For voice 0 it then draws symbols and the furniture (bar lines, endings, key and time
 * signatures). The hit areas, column ink and symbol areas gathered while painting are what the hit
 * tests, BackspaceNote, GracePoint and the ending placement read afterwards, so they reflect the
 * last paint only. Init must be called first, since every method checks the song and window
 * pointers it stores.
 */
#include "notation-engine/scoreengine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "model/events.h"
#include "model/inform.h"
#include "model/measure.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "model/symbols.h"
#include "notation-engine/measurewindow.h"
#include "platform/canvas/musicfonts.h"

using namespace qk;
using namespace qk::notation;

namespace {

// A tuplet head's slot count by group kind 1-3.
int SlotsOfKind(int kind) { return kind == 2 ? 5 : kind == 3 ? 7 : 3; }

}  // namespace

CScoreEngine::CScoreEngine() = default;

CScoreEngine::~CScoreEngine() = default;

// Stores the song and window as plain pointers and drops any previous display list; nothing is
// laid out until PrepareLayout runs.
void CScoreEngine::Init(CMidiFile* song, CMeasureWindow* window, bool fixedSize) {
    song_ = song;
    window_ = window;
    fixedSize_ = fixedSize;
    layout_.clear();
}

// ---- base behaviour of the virtual operations ---------------------------------

void CScoreEngine::BeginMeasure(int) { accidentalMemory_.fill(0); }
// Default hooks draw nothing and return 0, an empty rect or null, so an engine can override only
// the ones it needs and layout still runs.
void CScoreEngine::DrawStaffLines(Canvas&) {}
int CScoreEngine::DrawKeySignature(Canvas&, int, int, int, int) { return 0; }
void CScoreEngine::DrawGhostNote(Canvas&, int, int) {}
void CScoreEngine::SetPitchFromY(int) {}
void CScoreEngine::LayoutNote(Canvas&, std::size_t, int32_t, int) {}
void CScoreEngine::EndLayout(Canvas&) {}
int CScoreEngine::DrawClef(Canvas&, int) { return 0; }
void CScoreEngine::DrawSymbols(Canvas&) {}
void CScoreEngine::DrawSymbol(Canvas&, CSymbolData&, const Point*) {}
void CScoreEngine::DrawPaletteCursor(Canvas&, int, int) {}
Rect CScoreEngine::GetSymbolRect(Canvas&, const CSymbolData&, int32_t, int32_t, int, bool) { return {}; }
CSymbolData* CScoreEngine::AddGraceNotesAt(const CGraceRecord&, Point, bool) { return nullptr; }
CSymbolData* CScoreEngine::DropSymbol(CSymbolData*, Point, Point, bool, bool) { return nullptr; }
CSymbolData* CScoreEngine::AddPaletteSymbol(int, Point, const Point*, bool) { return nullptr; }

// Scans areas in the order they were drawn, so where symbols overlap the earliest drawn wins; the
// rects were normalized when added.
CSymbolData* CScoreEngine::HitTestSymbol(int x, int y, Rect* rect) {
    for (const CSymbolArea& a : symbolAreas_) {
        if (a.rect.Contains({x, y})) {
            if (rect != nullptr) *rect = a.rect;
            return a.symbol;
        }
    }
    return nullptr;
}

void CScoreEngine::DrawBarLine(Canvas& dc, int x, int y, int kind, int value) {
    // An ending value is a mask of ending numbers, drawn as a bracket four head widths wide at the
    // engine's ending height rather than at y.
    if (kind == kBarEndingKind) {
        DrawEndingBracket(dc, x, EndingTop(), headWidth_ * 4, uint32_t(value), fonts_.Third());
        return;
    }
    // In raised mode a shadow copy is drawn one pixel off first: white and up-left for black ink,
    // black and down-right otherwise; the real glyph then goes on top.
    if (raised_) {
        CanvasStateScope s(dc);
        dc.SetTextColor(color_ == kBlack ? kWhite : kBlack);
        const int d = color_ == kBlack ? -1 : 1;
        qk::notation::DrawBarLine(dc, x + d, y + d, kind, fonts_.Music());
    }
    CanvasStateScope s(dc);
    dc.SetTextColor(color_);
    qk::notation::DrawBarLine(dc, x, y, kind, fonts_.Music());
}

void CScoreEngine::DrawTimeSignature(Canvas& dc, int x, int y, int beats, int beatUnit) {
    CanvasStateScope s(dc);
    if (!SelectMusic(dc)) return;
    // Digits are two staff spaces high: the beat count fills the upper half
    // of the staff, the beat unit the lower half.
    const int space = int(std::lround(MusicGlyph::kStaffSpace * fonts_.musicPx));
    char top[16], bottom[16];
    std::snprintf(top, sizeof top, "%d", beats);
    std::snprintf(bottom, sizeof bottom, "%d", beatUnit);
    dc.SetTextAlign(TextAlign::Center | TextAlign::Baseline);
    auto draw = [&](int ax, int ay, const char* text) {
        RaisedText(dc, ax, BaselineForAxis(ay, fonts_.musicPx), text, color_);
    };
    // A little apart: the two numbers never touch.
    const int apart = std::max(1, fonts_.musicPx / 24);
    draw(x, y - space - apart, top);
    draw(x, y + space + apart, bottom);
}

int CScoreEngine::TimeSignatureWidth(Canvas& dc, int beats, int beatUnit) {
    CanvasStateScope s(dc);
    if (!SelectMusic(dc)) return 0;
    // The wider of the two numbers, so a caller can centre the signature and know where it ends.
    return std::max(dc.GetTextExtent(std::to_string(beats)).cx, dc.GetTextExtent(std::to_string(beatUnit)).cx);
}

// ---- helpers -------------------------------------------------------------------

int CScoreEngine::TicksPerQuarter() const {
    // Falls back to 120 without a song and never returns less than 1, since lengths are divided by
    // it.
    return song_ != nullptr ? std::max<int>(1, song_->GetTicksPerQuarter()) : 120;
}

CNoteList* CScoreEngine::GetNoteList(int n) const {
    if (song_ == nullptr) return nullptr;
    CNoteList* first = song_->GetNoteList(track_);
    if (first == nullptr) return nullptr;
    // A negative n means the current voice; the voices are lists chained from the track's first
    // list.
    return first->GetListAt(n < 0 ? voice_ : n);
}

int CScoreEngine::KeyAt(int32_t tick) const { return song_ != nullptr ? song_->KeySignatureAt(tick) : 0; }

int CScoreEngine::DisplayPitch(const CDisplayNote& n) const {
    // Notes with no source (rests made for the display) or no song show their stored pitch
    // unchanged.
    if (n.source == nullptr || song_ == nullptr) return n.Pitch();
    return DisplayKey(song_->IsAbsoluteKey(), n.key, n.accidental, KeyAt(n.source->GetTick()));
}

bool CScoreEngine::BelongsToVoice(const CNoteData& note, int selector) const {
    // Only row mode 2 splits voices by pitch: selector 1 takes pitches at or above splitKey_,
    // selector 0 those below; a negative selector takes every note.
    if (selector < 0 || rowMode_ != 2) return true;
    const int pitch = song_ != nullptr ? DisplayKey(*song_, note) : note.key + note.accidental;
    return (pitch >= splitKey_) == (selector == 1);
}

int CScoreEngine::XOfTick(int32_t tick) const {
    if (window_ == nullptr) return -1;
    const int x = window_->TickToX(tick);
    // TickToX gives -2 for a tick past the laid measures; that maps to the right end of the last
    // visible measure, or -1 when none is visible.
    if (x == -2) return visibleCount_ > 0 ? window_->GetLaidEndX(visibleCount_ - 1) : -1;
    return x;
}

// The last tick inside the laid span, never before its start even when the span is empty.
int32_t CScoreEngine::LastLaidTick() const { return std::max<int32_t>(visibleStart_, visibleEnd_ - 1); }

float CScoreEngine::Offset(int32_t bits) const {
    // Symbol offsets are stored as float bits in integer fields; a non-finite value reads as 0 and
    // others are clamped to ±1000 so pixel products stay bounded.
    const float f = std::bit_cast<float>(bits);
    return std::isfinite(f) ? std::clamp(f, -1000.0f, 1000.0f) : 0.0f;
}

int32_t CScoreEngine::OffsetBits(float v) { return std::bit_cast<int32_t>(v); }

void CScoreEngine::AddHitArea(int x, int y, CNoteData* item, int kind, int extra) {
    CHitArea a;
    a.x = x;
    a.y = y;
    a.item = item;
    a.kind = kind;
    a.extra = extra;
    // Tagged with the voice being laid out so BackspaceNote deletes only this voice's notes.
    a.voice = voice_;
    hits_.push_back(a);
}

void CScoreEngine::AddInk(int32_t tick, int left, int right) {
    // Records how far ink reaches left and right of a tick's column x, merging by maximum; for
    // x=100, left=90, right=112 it stores 10 and 12. Ticks with no column are ignored.
    const int x = XOfTick(tick);
    if (x < 0) return;
    for (ColumnInk& c : columnInk_)
        if (c.tick == tick) {
            c.left = std::max(c.left, x - left);
            c.right = std::max(c.right, right - x);
            return;
        }
    // New entries are clamped to 0 so ink entirely on one side of x cannot give a negative reach.
    columnInk_.push_back({tick, std::max(0, x - left), std::max(0, right - x)});
}

void CScoreEngine::AddInkTop(int left, int right, int top) { inkTops_.push_back({left, right, top}); }

int CScoreEngine::GetHeaderRight(int laid) const {
    // -1 for a measure index outside the last paint's header list.
    return laid >= 0 && laid < int(headerRight_.size()) ? headerRight_[std::size_t(laid)] : -1;
}

void CScoreEngine::RaisedText(Canvas& dc, int x, int y, std::string_view bytes, Color color) {
    // Same shadow scheme as the bar lines; the text colour is left at the real colour afterwards.
    if (raised_) {
        const bool black = color == kBlack;
        dc.SetTextColor(black ? kWhite : kBlack);
        const int d = black ? -1 : 1;
        dc.TextOut(x + d, y + d, bytes);
    }
    dc.SetTextColor(color);
    dc.TextOut(x, y, bytes);
}

void CScoreEngine::RaisedLine(Canvas& dc, int x0, int y0, int x1, int y1, Color color, int width) {
    // Shadow line first, then the real one; the pen is left set to the real colour and width.
    if (raised_) {
        const bool black = color == kBlack;
        const int d = black ? -1 : 1;
        dc.SetPen(Pen::Solid(black ? kWhite : kBlack, width));
        dc.MoveTo(x0 + d, y0 + d);
        dc.LineTo(x1 + d, y1 + d);
    }
    dc.SetPen(Pen::Solid(color, width));
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
}

// ---- displayed lengths -------------------------------------------------------------

namespace {

// One displayed piece: ticks it covers in the song and its shown length in thirty-seconds (8 per
// quarter).
struct Cut {
    int64_t ticks = 0;
    int len32 = 0;
};

}  // namespace

static Cut CutAt(const CMidiFile* song, int tpq, bool fine, int32_t tick, int64_t length, bool rest) {
    Cut c;
    // An empty cut (ticks 0) tells Pieces to stop.
    if (song == nullptr || length <= 0) return c;
    const CMeasurePtrArray* measures = song->GetMeasures();
    int measure = 0, beat = 0, tickInBeat = 0;
    measures->TickToMeasure(tick, measure, beat, tickInBeat);
    const int64_t measureEnd = measures->GetMeasureStartTick(measure + 1);
    // beatEnd is the end of the beat holding tick, from the beat's start plus the measure's beat
    // length.
    const int64_t beatEnd = int64_t{tick} - tickInBeat + measures->GetBeatTicks(measure);
    const int64_t half = tpq / 2;
    int64_t end = beatEnd;
    // A piece may run to the measure end when it starts on a beat, or for notes (not rests)
    // starting on a half quarter whose length is at least a quarter and a whole number of half
    // quarters; otherwise it stops at the beat end.
    if (tickInBeat == 0 ||
        (half > 0 && tickInBeat % half == 0 && length >= tpq && length % half == 0 && !rest))
        end = measureEnd;
    // Clamped so a piece covers at least one tick and never more than is left of the note.
    c.ticks = std::clamp<int64_t>(end - tick, 1, length);
    // Converts ticks to thirty-seconds, adding half a thirty-second (tpq/16) so near values round
    // up: tpq 480, 1440 ticks gives (30+1440)*8/480 = 24, a dotted half.
    int64_t m = ((tpq >> 4) + c.ticks) * 8 / tpq;
    static constexpr int kShown[] = {32, 24, 16, 14, 12, 8, 7, 6, 4, 3};
    // Snaps down to the largest shown value not above m (28 becomes 24); values below 3 are kept
    // as they are.
    for (int v : kShown) {
        if (m >= v) {
            m = v;
            break;
        }
    }
    // Without the fine grid odd values round up to even: 7 becomes 8, 3 becomes 4, 1 becomes 2.
    if (!fine) m = (m + 1) / 2 * 2;
    c.len32 = int(m);
    return c;
}

int CScoreEngine::DisplayedLength(int32_t tick, int64_t length, bool rest) const {
    const bool fine = window_ != nullptr && window_->GetGridMode() == CMeasureWindow::kGridFine;
    return CutAt(song_, TicksPerQuarter(), fine, tick, length, rest).len32;
}

// Splits a length into consecutive displayed pieces, each tied to the one before unless it is a
// rest. With tpq 480 in 4/4, a note at 0 of 2400 ticks gives a 32 piece of 1920 ticks, then an 8
// piece of 480 at the next measure start.
std::vector<CNotePiece> CScoreEngine::Pieces(int32_t tick, int64_t length, bool rest) const {
    std::vector<CNotePiece> out;
    const int tpq = TicksPerQuarter();
    const bool fine = window_ != nullptr && window_->GetGridMode() == CMeasureWindow::kGridFine;
    int64_t t = tick;
    int64_t remaining = length;
    bool tied = false;
    // A note longer than many measures is drawn in at most this many pieces
    // (the view shows at most 40 measures).
    constexpr int kMaxPieces = 256;
    while (remaining > 0 && int(out.size()) < kMaxPieces && t <= INT32_MAX) {
        const Cut c = CutAt(song_, tpq, fine, int32_t(t), remaining, rest);
        if (c.ticks <= 0) break;
        // A piece advances by its shown length, so a 1680-tick cut shown as 24 covers 1440 ticks
        // and the rest becomes a further piece.
        int64_t step = int64_t{c.len32} * tpq / 8;
        // Falls back to the cut's ticks when the shown length is zero or longer than the cut, so
        // each step still makes progress.
        if (step <= 0 || step > c.ticks) step = c.ticks;
        CNotePiece p;
        p.tick = int32_t(t);
        p.len32 = c.len32;
        p.ticks = int32_t(step);
        p.tied = tied && !rest;
        out.push_back(p);
        t += step;
        remaining -= step;
        tied = true;
    }
    return out;
}

bool CScoreEngine::IsBeatGroupStart(int32_t tick) const {
    // Without a song every tick counts as a group start.
    if (song_ == nullptr) return true;
    const CMeasurePtrArray* measures = song_->GetMeasures();
    int measure = 0, beat = 0, tickInBeat = 0;
    measures->TickToMeasure(tick, measure, beat, tickInBeat);
    if (tickInBeat != 0) return false;
    const int unit = measures->GetBeatUnit(measure);
    // Beat units 2 and 4 group every beat; other units group half the beats rounded up, so 6/8
    // starts groups on beats 0 and 3, 7/8 on beats 0 and 4.
    const int group = (unit == 2 || unit == 4) ? 1 : std::max(1, (measures->GetBeatsPerMeasure(measure) + 1) / 2);
    return beat % group == 0;
}

// ---- layout list ---------------------------------------------------------------------

std::vector<CDisplayNote> CScoreEngine::BuildLayoutList(int selector) const {
    std::vector<CDisplayNote> items;
    CNoteList* list = GetNoteList();
    if (list == nullptr || window_ == nullptr || visibleCount_ <= 0 || visibleEnd_ <= visibleStart_) return items;
    const int tpq = TicksPerQuarter();
    // u is the window's grid step; notes are snapped to it for display, at least one tick.
    const int64_t u = std::max(1, window_->GetTicksPerUnit());
    const int64_t start = visibleStart_, end = visibleEnd_;

    auto copyOf = [&](const CNoteData& n, int64_t tick, int64_t length) {
        CDisplayNote d;
        d.tick = int32_t(tick);
        d.length = uint32_t(std::min<int64_t>(length, UINT32_MAX));
        d.key = n.key;
        d.accidental = n.accidental;
        d.velocity = n.velocity;
        d.flags = n.flags;
        // The display copy keeps a pointer back to the note so hit areas and pitch edits reach the
        // real data.
        d.source = const_cast<CNoteData*>(&n);
        // Selection is tested on a probe at the display tick and only its selected bit is copied
        // over.
        if (highlightSelection_) {
            CNoteData probe;
            probe.SetTick(int32_t(tick));
            window_->MarkIfSelected(probe);
            d.flags |= probe.flags & CNoteData::kLayoutSelected;
        }
        return d;
    };
    auto restAt = [](int64_t tick, int64_t length) {
        CDisplayNote r;
        r.tick = int32_t(tick);
        r.length = uint32_t(length);
        return r;
    };

    // Positions the list's cursor at the first note from the visible start; iteration then runs
    // forward in tick order until a note starts at or past the end.
    list->FindNoteFrom(int32_t(start));
    CMidiObjectList::Position pos = list->GetCursor();
    for (CNoteData* n = list->GetNextObject(pos); n != nullptr; n = list->GetNextObject(pos)) {
        if (n->IsDeleted()) continue;
        if (n->GetTick() >= end) break;
        // Tick rounds down to the grid after adding tpq/16 of tolerance; length rounds to the
        // nearest grid step, at least one. With u=120 and tpq 480, tick 115 shows at 120 and
        // length 170 shows as 120.
        const int64_t dispTick = (tpq / 16 + int64_t{n->GetTick()}) / u * u;
        int64_t dispLen = std::max<int64_t>(u, (int64_t{n->length} + u / 2) / u * u);
        if (dispTick >= end || dispTick + dispLen <= start) continue;
        if (!n->IsGroup()) {
            if (!BelongsToVoice(*n, selector)) continue;
            CDisplayNote d = copyOf(*n, dispTick, dispLen);
            // A plain note that begins left of the view is clipped to the view start and marked as
            // coming from the left.
            if (dispTick < start) {
                d.tick = int32_t(start);
                d.length = uint32_t(dispTick + dispLen - start);
                d.fromLeft = true;
            }
            items.push_back(std::move(d));
            continue;
        }
        // A group shows all its slots when one of its live members is of the voice.
        bool any = false;
        for (CNoteData* m = n->GetFirstVisibleMember(); m != nullptr; m = CNoteData::NextVisible(m->GetNextMember()))
            if (BelongsToVoice(*m, selector)) any = true;
        // Groups are shown only when they start inside the view; one starting earlier is skipped
        // whole.
        if (!any || dispTick < start) continue;
        CDisplayNote head = copyOf(*n, dispTick, dispLen);
        head.groupSlots = SlotsOfKind(n->GetGroupKind());
        const int slots = head.groupSlots;
        // Each slot gets an equal share of the shown length, and the head's length is trimmed to a
        // whole number of slots.
        const int64_t slot = std::max<int64_t>(1, dispLen / slots);
        head.length = uint32_t(std::min<int64_t>(slot * slots, UINT32_MAX));
        std::vector<int> used(std::size_t(slots), 0);
        int s = 0;
        for (CNoteData* m = n->GetFirstVisibleMember(); m != nullptr; m = CNoteData::NextVisible(m->GetNextMember())) {
            if (!BelongsToVoice(*m, selector)) continue;
            while (s < slots - 1 && int64_t{m->GetTick()} > int64_t{n->GetTick()} + s * slot + slot / 2) ++s;
            CDisplayNote c = copyOf(*m, dispTick + s * slot, slot);
            head.members.push_back(std::move(c));
            used[std::size_t(s)] = 1;
        }
        for (int k = 0; k < slots; ++k)
            if (!used[std::size_t(k)]) head.members.push_back(restAt(dispTick + k * slot, slot));
        std::stable_sort(head.members.begin(), head.members.end(), [](const CDisplayNote& a, const CDisplayNote& b) {
            return a.tick != b.tick ? a.tick < b.tick : a.Pitch() < b.Pitch();
        });
        items.push_back(std::move(head));
    }
    // Tick order with lower pitch first on equal ticks, stable so equal items keep list order; the
    // gap filling below relies on tick order.
    std::stable_sort(items.begin(), items.end(), [](const CDisplayNote& a, const CDisplayNote& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.Pitch() < b.Pitch();
    });

    // Rests fill the gaps, one per measure, split at the end of the measure's
    // first beat group.
    const CMeasurePtrArray* measures = song_->GetMeasures();
    std::vector<CDisplayNote> out;
    out.reserve(items.size() * 2 + 4);
    auto addRests = [&](int64_t from, int64_t to) {
        int guard = 0;
        // The guard caps iterations at four per laid measure in case the measure lookup stops
        // advancing.
        while (from < to && guard++ < 4 * CMeasureWindow::kMaxLaidMeasures) {
            int measure = 0, beat = 0, tickInBeat = 0;
            measures->TickToMeasure(int32_t(from), measure, beat, tickInBeat);
            const int64_t mStart = measures->GetMeasureStartTick(measure);
            // mEnd is kept past from so each iteration moves forward even at the song's last
            // measure.
            const int64_t mEnd = std::max<int64_t>(measures->GetMeasureStartTick(measure + 1), from + 1);
            const int unit = measures->GetBeatUnit(measure);
            const int groupBeats =
                (unit == 2 || unit == 4) ? 1 : std::max(1, (measures->GetBeatsPerMeasure(measure) + 1) / 2);
            const int64_t groupEnd = mStart + int64_t{groupBeats} * measures->GetBeatTicks(measure);
            int64_t stop = std::min(to, mEnd);
            // A rest of the whole measure stays whole.
            const bool wholeMeasure = from == mStart && stop == mEnd;
            // In 4/4 a gap from 0 to 1440 gives rests 0-480 and 480-1440; a gap from 960 to 1920
            // starts after the first group and stays one rest.
            if (!wholeMeasure && from < groupEnd && stop > groupEnd) stop = groupEnd;
            out.push_back(restAt(from, stop - from));
            from = stop;
        }
    };
    int64_t cursor = start;
    for (CDisplayNote& d : items) {
        if (d.tick > cursor) addRests(cursor, d.tick);
        // The cursor moves to the furthest end seen, so notes that overlap never leave a rest
        // between them.
        cursor = std::max<int64_t>(cursor, int64_t{d.tick} + d.length);
        out.push_back(std::move(d));
    }
    if (cursor < end) addRests(cursor, end);
    return out;
}

// ---- paint -------------------------------------------------------------------------------

void CScoreEngine::PrepareLayout(Canvas& dc, int track, int voice, int measureCount, bool highlight) {
    track_ = track;
    voice_ = voice;
    highlightSelection_ = highlight;
    hits_.clear();
    symbolAreas_.clear();
    layout_.clear();
    columnInk_.clear();
    inkTops_.clear();
    endingRects_.clear();
    headerRight_.clear();
    if (song_ == nullptr || window_ == nullptr) return;

    dpiX_ = dc.LogPixelsX() > 0 ? dc.LogPixelsX() : 96;
    dpiY_ = dc.LogPixelsY() > 0 ? dc.LogPixelsY() : 96;
    // Fixed-size output uses fixed fonts at an 80/96 scale and shifts digits by 2; otherwise fonts
    // and scale follow the canvas DPI, with 96 when the canvas reports none.
    if (fixedSize_) {
        fonts_ = NotationFonts::Fixed();
        scale_ = 80.0 / 96.0;
        digitOffset_ = 2;
    } else {
        fonts_ = NotationFonts::ForDpi(dpiY_);
        scale_ = dpiX_ / 96.0;
        digitOffset_ = 0;
    }
    // Nothing is drawn unless all four fonts can be made.
    for (const FontSpec& f : {fonts_.Music(), fonts_.Second(), fonts_.Third(), fonts_.Symbols()})
        if (!dc.CanMakeFont(f)) return;

    CanvasStateScope scope(dc);
    if (!SelectMusic(dc)) return;
    dc.SetBkMode(BkMode::Transparent);
    // Head and digit metrics come from the music font and are what the engines and furniture use
    // to space glyphs.
    const Size head = dc.GetTextExtent(" { ");
    headWidth_ = head.cx;
    headHeight_ = head.cy;
    sharpWidth_ = dc.GetTextExtent("#").cx;
    const Size digit = dc.GetTextExtent("2");
    digitWidth_ = digit.cx;
    digitHeight_ = digit.cy;

    firstMeasure_ = window_->GetFirstVisibleMeasure();
    visibleCount_ = window_->GetVisibleCount();
    if (measureCount >= 1) visibleCount_ = std::min(visibleCount_, measureCount);
    const int64_t songMeasures = song_->GetMeasures()->GetMeasureCount();
    // Clamps the visible count to the measures left in the song, and to measureCount when the
    // caller gives one.
    visibleCount_ = int(std::clamp<int64_t>(songMeasures - firstMeasure_, 0, visibleCount_));
    visibleStart_ = window_->GetLaidStartTick(0);
    visibleEnd_ = window_->GetLaidStartTick(visibleCount_);

    DrawStaffLines(dc);
    // One pass per voice selector: it rebuilds layout_, calls BeginMeasure at the view start and
    // again each time an item's tick reaches the next laid measure, then lays each item at its
    // column. Items starting within 5 ticks of the view end are not laid.
    auto pass = [&](int selector) {
        voiceSelector_ = selector;
        layout_ = BuildLayoutList(selector);
        if (visibleCount_ <= 0) return;
        int laid = 0;
        BeginMeasure(firstMeasure_);
        for (std::size_t i = 0; i < layout_.size(); ++i) {
            const int32_t tick = layout_[i].tick;
            if (int64_t{tick} >= int64_t{visibleEnd_} - 5) break;
            while (laid + 1 <= visibleCount_ && tick >= window_->GetLaidStartTick(laid + 1)) {
                ++laid;
                BeginMeasure(firstMeasure_ + laid);
            }
            LayoutNote(dc, i, tick, XOfTick(tick));
        }
        EndLayout(dc);
    };
    // Row mode 2 lays the upper pitches (selector 1) first, then the lower; layout_ is left
    // holding the lower pass's list.
    if (rowMode_ == 2) {
        pass(1);
        pass(0);
    } else {
        pass(-1);
    }
    // Symbols and furniture come after the notes because grace placement reads the column ink and
    // ending placement reads the ink tops and symbol areas they leave.
    if (voice_ == 0) {
        DrawSymbols(dc);
        DrawFurniture(dc, visibleCount_);
    }
}

void CScoreEngine::DrawFurniture(Canvas& dc, int count) {
    if (count <= 0) return;
    const int64_t songMeasures = song_->GetMeasures()->GetMeasureCount();
    const CInformList* marks = song_->GetInformList();
    int prevKey = kNoKey, prevBeats = -1, prevUnit = -1;
    // Runs one past the last visible measure so the closing bar line, or the final bar past the
    // song's end, is drawn.
    for (int i = 0; i <= count; ++i) {
        const int m = firstMeasure_ + i;
        const bool pastLast = m >= songMeasures;
        if (i == count && !pastLast) {
            // The bar line closing the last visible measure.
            const int x = window_->GetLaidEndX(i - 1);
            DrawBarLine(dc, x, FurnitureAxis(), kBarPlainKind, m);
            AddHitArea(x, FurnitureAxis(), nullptr, kBarPlainKind, m);
            break;
        }
        int repeat = 0;
        uint32_t ending = 0;
        std::vector<int> extra;
        if (marks != nullptr) {
            for (const CInformation& mark : *marks) {
                if (mark.GetMeasure() != m) continue;
                // The low nibble of a mark gives repeat bar kinds 3 to 5, a full ending kind adds
                // its numbers to the mask, and any high-nibble bits are drawn as extra bar glyphs.
                const int low = mark.kind & 0x0F;
                if (low >= 3 && low <= 5) repeat = low;
                if (mark.kind == kBarEndingKind) ending |= EndingMask(mark);
                if ((mark.kind & 0xF0) != 0) extra.push_back(mark.kind & 0xF0);
            }
        }
        // The first measure's bar sits at a fixed left margin (0 fixed-size, 11 otherwise); later
        // ones at the end of the previous laid measure.
        int x = i == 0 ? (fixedSize_ ? 0 : 11) : window_->GetLaidEndX(i - 1);
        int kind = 0;
        // Past the song's last measure the bar is a repeat or the final bar; inside it a repeat or
        // a plain bar, except that the first measure gets no bar unless it repeats.
        if (pastLast)
            kind = repeat != 0 ? repeat : kBarFinalKind;
        else if (repeat != 0)
            kind = repeat;
        else if (i > 0)
            kind = kBarPlainKind;
        int barRight = -1;
        if (kind != 0) {
            int bx = x;
            if (fixedSize_ && kind >= 3 && kind <= 5) bx -= digitWidth_ * 2 / 3;
            DrawBarLine(dc, bx, FurnitureAxis(), kind, 0);
            AddHitArea(bx, FurnitureAxis(), nullptr, kind, m);
            // The glyphs are centred on the bar line between two blanks.
            CanvasStateScope bs(dc);
            if (SelectMusic(dc)) {
                const std::string text = BarLineText(kind);
                const int blank = dc.GetTextExtent(std::string(1, char(Glyph::kBlank))).cx;
                // Since the glyph is centred on the bar between two blanks, its right ink edge is
                // half the text width less one blank.
                barRight = bx + (dc.GetTextExtent(text).cx + 1) / 2 - blank;
            }
        }
        if (i < count) {
            if (int(headerRight_.size()) <= i) headerRight_.resize(std::size_t(i) + 1, -1);
            headerRight_[std::size_t(i)] = barRight;
        }
        if (pastLast) break;
        if (ending != 0) {
            const int endX = window_->GetLaidEndX(i);
            // Above the notes of the measure (a high note's ledger lines and
            // stem, octave dots, a tuplet bracket) and above the symbols
            // placed over them (a fermata).
            int top = EndingTop();
            int height = 0;
            {
                CanvasStateScope ts(dc);
                if (dc.SelectFont(fonts_.Third())) height = dc.GetTextExtent(EndingText(ending)).cy + 1;
            }
            const int gap = std::max(2, Scaled(2));
            auto clear = [&](int left, int right, int inkTop, int inkBottom) {
                // An item overlapping the measure horizontally and the bracket's band, with gap
                // around it, pushes the bracket top above the item's top.
                if (right > x && left < endX && inkBottom > top - gap && inkTop < top + height + gap) {
                    top = std::min(top, inkTop - gap - height);
                    return false;
                }
                return true;
            };
            // Repeats until a full sweep moves nothing; the top only ever rises, and each item
            // once cleared stays clear, so the loop ends. Ink tops count as reaching down without
            // limit.
            for (bool moved = true; moved;) {
                moved = false;
                for (const InkTop& t : inkTops_)
                    if (!clear(t.left, t.right, t.top, INT32_MAX)) moved = true;
                for (const CSymbolArea& a : symbolAreas_)
                    if (!clear(a.rect.left, a.rect.right, a.rect.top, a.rect.bottom)) moved = true;
            }
            const Rect r = DrawEndingBracket(dc, x + 2, top, std::max(8, endX - x - 6), ending, fonts_.Third());
            if (!r.IsEmpty()) endingRects_.push_back(r);
        }
        for (int k : extra) DrawBarLine(dc, x, FurnitureAxis(), k, 0);

        const int key = window_->GetKeySignature(m);
        const int beats = window_->GetBeatsInMeasure(m);
        const int unit = window_->GetBeatUnit(m);
        // Key and time signatures are drawn only for sized output.
        if (!fixedSize_) {
            // The time signature stands right of the key signature (or of
            // what comes before it), placed by its own width.
            auto timeAfter = [&](int left) {
                const int width = TimeSignatureWidth(dc, beats, unit);
                const int centre = left + Scaled(2) + width / 2;
                DrawTimeSignature(dc, centre, FurnitureAxis(), beats, unit);
                return centre + (width + 1) / 2;
            };
            int right = -1;
            // The first measure always shows clef, key and time, indented when it opens with a
            // repeat; later measures show a key or time only when it changed from the measure
            // before.
            if (i == 0) {
                int cx = 11 + (repeat != 0 ? Scaled(15) : 0);
                cx += DrawClef(dc, cx);
                cx += DrawKeySignature(dc, cx, topY_, key, kNoKey);
                right = timeAfter(cx);
            } else {
                int cx = x + Scaled(10);
                if (key != prevKey) right = cx += DrawKeySignature(dc, cx, topY_, key, prevKey);
                if (beats != prevBeats || unit != prevUnit) right = timeAfter(cx);
            }
            // The header's right edge is the further of the bar glyph and the signatures.
            if (i < count) headerRight_[std::size_t(i)] = std::max(headerRight_[std::size_t(i)], right);
        }
        prevKey = key;
        prevBeats = beats;
        prevUnit = unit;
    }
}

// ---- note entry ----------------------------------------------------------------------------------

void CScoreEngine::SetNoteValue(int code, int dots) {
    inputCode_ = code;
    // Dots are clamped to 0-2, the values GetInputTicks handles.
    inputDots_ = std::clamp(dots, 0, 2);
}

int32_t CScoreEngine::GetInputTicks() const {
    const int64_t q = TicksPerQuarter();
    int64_t t = q;
    // Codes 1-6 are whole down to thirty-second; any other code means a quarter.
    switch (inputCode_) {
    case 1: t = q * 4; break;
    case 2: t = q * 2; break;
    case 3: t = q; break;
    case 4: t = q / 2; break;
    case 5: t = q / 4; break;
    case 6: t = q / 8; break;
    default: t = q; break;
    }
    // One dot adds half, two add three quarters: with tpq 480 a double-dotted eighth is 240+180 =
    // 420 ticks.
    if (inputDots_ == 1) t += t / 2;
    if (inputDots_ == 2) t += t * 3 / 4;
    return int32_t(std::max<int64_t>(t, 1));
}

namespace {

// Ends the plain notes of the list that sound on over the tick (start before
// it, end after it) at the tick: each is replaced by a copy that long, in the
// pending step of the list. The earliest start of a note cut, or the tick
// when none is.
int32_t CutHeldNotes(CNoteList& list, int32_t tick) {
    std::vector<CNoteData*> held;
    // Stops at the first note at or after tick, so only notes starting earlier are checked; tuplet
    // groups are left whole.
    for (CNoteData& item : list) {
        if (item.GetTick() >= tick) break;
        if (item.IsVisible() && !item.IsGroup() && item.GetEnd() > tick) held.push_back(&item);
    }
    int32_t first = tick;
    for (CNoteData* note : held) {
        auto cut = std::make_unique<CNoteData>();
        cut->CopyFrom(*note);
        cut->length = uint32_t(tick - note->GetTick());
        // A note the list refuses to delete keeps its length and its start is not counted.
        if (!list.DeleteNote(note, false)) continue;
        list.InsertNote(cut, false);
        first = std::min(first, note->GetTick());
    }
    return first;
}

// Inserts a new plain or tuplet note; null when refused. A plain note ends
// the notes held over its tick (CutHeldNotes), in the same undo step;
// `touchedFrom` gets the first tick the step changed.
CNoteData* InsertEntered(CMidiFile& song, CNoteList& list, int track, int32_t tick, int key, int accidental,
                         int32_t length, bool triplet, int32_t* touchedFrom) {
    auto note = std::make_unique<CNoteData>(uint8_t(key), CNoteData::kDefaultVelocity, uint32_t(length),
                                            int8_t(accidental));
    note->SetTick(tick);
    note->flags = CNoteData::kUpperStaff;
    CNoteData* raw = note.get();
    int32_t first = tick;
    // A triplet entry is inserted and committed on its own as a group of kind 1, without cutting
    // held notes.
    if (triplet) {
        note->flags |= CNoteData::kGroupKind1;
        if (!list.InsertNote(note, true)) return nullptr;
    } else {
        first = CutHeldNotes(list, tick);
        raw = list.InsertNewNote(std::move(note));
        // A refused plain insert reverts the pending cuts, so the held notes keep their full
        // length.
        if (raw == nullptr) {
            list.RevertPending();
            return nullptr;
        }
    }
    if (touchedFrom != nullptr) *touchedFrom = first;
    // Grows the track count to include the track and updates the measure count so the new note's
    // measure exists.
    if (song.GetTrackCount() < track + 1) song.SetTrackCount(track + 1);
    song.UpdateMeasureCount();
    return raw;
}

}  // namespace

CNoteData* CScoreEngine::EnterScaleNote(int track, int32_t tick, int degree, int accidental, int32_t* outLength,
                                        int, int32_t* touchedFrom) {
    if (song_ == nullptr || track < 0 || track >= CMidiFile::kMaxTracks || tick < 0) return nullptr;
    track_ = track;
    CNoteList* list = GetNoteList();
    if (list == nullptr) return nullptr;
    const bool triplet = window_ != nullptr && window_->GetGridMode() == CMeasureWindow::kGridTriplet;
    // Outside triplet mode, a tick inside an existing group is refused.
    if (!triplet && list->IsInGroupAt(tick)) return nullptr;
    int32_t length = GetInputTicks();
    // Triplet mode enters two thirds of the value: a 480-tick quarter becomes 320.
    if (triplet) length = std::max(1, length * 2 / 3);
    // The cast turns a negative degree into a large value, so any degree outside 0-6 enters
    // nothing but still reports the length.
    if (uint8_t(degree) > 6) {
        if (outLength != nullptr) *outLength = length;
        return nullptr;
    }
    // Semitone offsets of the major scale from baseKey_, one per degree.
    static constexpr int kOffsets[7] = {0, 2, 4, 5, 7, 9, 11};
    const int key = baseKey_ + kOffsets[degree];
    accidental = std::clamp(accidental, -2, 2);
    if (key < 1 || key > 127) return nullptr;
    if (!triplet) {
        const int64_t q = std::max(2, window_ != nullptr ? window_->GetTicksPerUnit() : 2);
        bool duplicate = false;
        list->ForEachVisibleNote([&](CNoteData* n, CNoteData*) {
            // A note already at the same key and accidental whose tick, snapped to the grid with a
            // third of a step of tolerance, equals the entry tick counts as a duplicate: with
            // q=120, tick 118 snaps to 120.
            if ((int64_t{n->GetTick()} + q / 3) / q * q == tick && n->key == key && n->accidental == accidental)
                duplicate = true;
        });
        if (duplicate) return nullptr;
    }
    CNoteData* note = InsertEntered(*song_, *list, track, tick, key, accidental, length, triplet, touchedFrom);
    if (note != nullptr && outLength != nullptr) *outLength = length;
    return note;
}

CNoteData* CScoreEngine::EnterNoteAtPoint(int track, int x, int y, int32_t length, int32_t* touchedFrom) {
    if (song_ == nullptr || window_ == nullptr || track < 0 || track >= CMidiFile::kMaxTracks) return nullptr;
    // pitch_ is cleared first so an engine whose SetPitchFromY sets nothing makes the entry fail.
    pitch_ = 0;
    SetPitchFromY(y);
    if (pitch_ < 1 || pitch_ > 127) return nullptr;
    if (window_->XToTick(x, true) < 0) return nullptr;
    int measure = 0, beat = 0, tickInBeat = 0;
    // The tick is the grid-snapped position under x.
    const int32_t tick = window_->XToMeasureBeat(x, measure, beat, tickInBeat, true);
    if (tick < 0) return nullptr;
    track_ = track;
    CNoteList* list = GetNoteList();
    if (list == nullptr) return nullptr;
    const bool triplet = window_->GetGridMode() == CMeasureWindow::kGridTriplet;
    if (!triplet && list->IsInGroupAt(tick)) return nullptr;
    // A length of zero or less means the current input value.
    int32_t len = length > 0 ? length : GetInputTicks();
    if (triplet) len = std::max(1, len * 2 / 3);
    return InsertEntered(*song_, *list, track, tick, pitch_, accidental_, len, triplet, touchedFrom);
}

int CScoreEngine::DeleteNote(CNoteData* note, bool commit) {
    CNoteList* list = GetNoteList();
    // Returns 0 only when there is no list or no note.
    if (list == nullptr || note == nullptr) return 0;
    list->DeleteNote(note, commit);
    return 1;
}

int CScoreEngine::InsertNote(std::unique_ptr<CNoteData> note, bool commit) {
    CNoteList* list = GetNoteList();
    if (list == nullptr || !note) return 0;
    list->InsertNote(note, commit);
    return 1;
}

int32_t CScoreEngine::BackspaceNote(int32_t tick, bool previous) {
    if (window_ == nullptr) return tick;
    const int x = window_->TickToX(tick);
    if (x < 0) return tick;
    CNoteList* list = GetNoteList();
    if (list == nullptr) return tick;
    // Only note hit areas (kind 0) with an item, of the current voice, count.
    auto ours = [&](const CHitArea& a) { return a.kind == 0 && a.item != nullptr && a.voice == voice_; };
    int target = x;
    // With previous set, the target column is the first such area, scanning from the last drawn,
    // that lies left of the tick's column; none means nothing is deleted.
    if (previous) {
        target = -1;
        for (auto it = hits_.rbegin(); it != hits_.rend(); ++it)
            if (ours(*it) && it->x < x) {
                target = it->x;
                break;
            }
        if (target < 0) return tick;
    }
    int deleted = 0;
    // Every note of this voice at the target column goes, so a whole chord is deleted in one undo
    // step.
    for (auto it = hits_.rbegin(); it != hits_.rend(); ++it) {
        if (!ours(*it) || it->x != target) continue;
        // Only notes that this voice's list still holds (members included)
        // are deleted; a hit area of an older paint may name a note that is
        // gone, so it is looked up before it is read.
        if (list->Find(it->item) == list->End() && list->FindHead(it->item) == nullptr) continue;
        if (it->item->IsDeleted()) continue;
        if (list->DeleteNote(it->item, false)) ++deleted;
    }
    if (deleted == 0) return tick;
    list->CommitPending();
    // The drawn notes are gone: their hit areas with them.
    std::erase_if(hits_, [&](const CHitArea& a) { return a.kind == 0 && a.x == target && a.voice == voice_; });
    // Returns the tick of the deleted column, or the given tick when the column maps to none.
    const int32_t t = window_->XToTick(target, true);
    return t < 0 ? tick : t;
}

bool CScoreEngine::DeleteSymbol(CSymbolData* symbol, bool commit) {
    if (song_ == nullptr || symbol == nullptr) return false;
    CSymbolList* symbols = song_->GetSymbolList(track_);
    return symbols != nullptr && symbols->DeleteSymbol(symbol, commit);
}

CSymbolData* CScoreEngine::InsertSymbolCopy(const CSymbolData& symbol, bool commit) {
    if (song_ == nullptr) return nullptr;
    CSymbolList* symbols = song_->GetSymbolList(track_);
    if (symbols == nullptr) return nullptr;
    auto copy = std::make_unique<CSymbolData>(symbol);
    // The copy is always inserted live even when the source was marked deleted.
    copy->deleted = 0;
    return symbols->InsertSymbol(std::move(copy), commit);
}

// ---- hit tests ----------------------------------------------------------------------------------------

int CScoreEngine::HitTestItem(int x, int y, int* extra) const {
    // Only non-note areas (bar lines and the like) are matched; the first hit in drawing order
    // wins and its extra value is passed back.
    for (const CHitArea& a : hits_) {
        if (a.kind != 0 && a.HitTest(x, y)) {
            if (extra != nullptr) *extra = a.extra;
            return a.kind;
        }
    }
    return 0;
}

CNoteData* CScoreEngine::HitTestNote(int x, int y) const {
    for (const CHitArea& a : hits_)
        if (a.HitTest(x, y)) return a.item;
    return nullptr;
}

int CScoreEngine::GetNoteX(const CNoteData* note) const {
    if (note == nullptr) return -1;
    for (const CHitArea& a : hits_)
        if (a.kind == 0 && a.item == note) return a.x;
    return -1;
}

void CScoreEngine::BeginPitchDrag(CNoteData* note, int y) {
    dragNote_ = note;
    dragY_ = y;
}

void CScoreEngine::EndPitchDrag() {
    // On release the note takes the pitch and accidental last set by SetPitchFromY, if the pitch
    // is in MIDI range.
    if (dragNote_ != nullptr && pitch_ >= 1 && pitch_ <= 127) {
        dragNote_->key = uint8_t(pitch_);
        dragNote_->accidental = int8_t(accidental_);
    }
    dragNote_ = nullptr;
}

void CScoreEngine::DrawCursorNote(Canvas& dc, int x, int y, int yOffset) {
    CanvasStateScope scope(dc);
    if (!dc.SelectFont(fonts_.Music())) return;
    dc.SetBkMode(BkMode::Transparent);
    // The pitch follows y less the offset, so the ghost reflects the pitch an entry at this point
    // would get.
    SetPitchFromY(y - yOffset);
    const Color saved = color_;
    const bool savedRaised = raised_;
    raised_ = false;
    color_ = kBlack;
    // Drawn once in black offset by a pixel, then in the highlight colour when raised; colour and
    // raised mode are restored after.
    DrawGhostNote(dc, x + 1, y + 1);
    if (savedRaised) {
        color_ = highlight_;
        DrawGhostNote(dc, x, y);
    }
    color_ = saved;
    raised_ = savedRaised;
}

void CScoreEngine::SaveUnder(Canvas& dc, const Rect& rect) {
    // Each call first puts back the pixels saved by the previous call, then saves the new rect, so
    // calls must pair with the drawing they undo.
    if (backBuffer_ && !saved_.IsEmpty()) dc.BitBlt(saved_, *backBuffer_, {0, 0});
    saved_ = rect.Normalized();
    backBuffer_.reset();
    // Nothing is saved for an empty rect or a canvas without a backing bitmap.
    if (saved_.IsEmpty() || dc.BackingBitmap() == nullptr) return;
    backBuffer_ = dc.CreateCompatible(saved_.Width(), saved_.Height());
    if (backBuffer_) backBuffer_->BitBlt({0, 0, saved_.Width(), saved_.Height()}, dc, saved_.TopLeft());
}

void CScoreEngine::FreeBackBuffer() {
    // Drops the saved pixels without putting them back.
    backBuffer_.reset();
    saved_ = {};
}

// ---- symbols (drawn by both notations) -------------------------------------------------

void CScoreEngine::AddSymbolArea(const Rect& r, CSymbolData* s) { symbolAreas_.push_back({r.Normalized(), s}); }

Point CScoreEngine::SymbolPoint(const CSymbolData& s) const {
    // The x offset is in inches (times horizontal DPI: 0.5 at 96 DPI is 48 px) from the start
    // tick's column; the y offset is in glyph heights from the staff top.
    const int x = XOfTick(s.startTick) + int(std::lround(Offset(s.value3) * dpiX_));
    const int y = topY_ + int(std::lround(Offset(s.value1) * GlyphHeight()));
    return {x, y};
}

void CScoreEngine::DrawTrackSymbols(Canvas& dc) {
    if (song_ == nullptr) return;
    CSymbolList* symbols = song_->GetSymbolList(track_);
    if (symbols == nullptr) return;
    CSymbolList::Position pos = symbols->GetHeadPosition();
    bool started = false;
    while (CSymbolData* s = symbols->GetNext(pos)) {
        // Symbols before the view start are skipped; the first one inside ends that skipping, and
        // the loop stops at the first symbol past the view end, so the list is read in start
        // order.
        if (!started && s->startTick < visibleStart_) continue;
        started = true;
        if (s->IsDeleted()) continue;
        if (s->startTick >= visibleEnd_) break;
        DrawTrackSymbol(dc, *s, nullptr);
    }
}

void CScoreEngine::DrawTrackSymbol(Canvas& dc, CSymbolData& s, const Point* drag) {
    if (window_ == nullptr) return;
    // Symbols whose start column is not shown are not drawn unless dragged.
    if (drag == nullptr && window_->TickToX(s.startTick) < 0) return;
    CanvasStateScope scope(dc);
    dc.SetBkMode(BkMode::Transparent);
    dc.SetTextColor(color_);
    dc.SetPen(Pen::Solid(color_, 1));
    const Point at = drag != nullptr ? *drag : SymbolPoint(s);
    const int glyphH = GlyphHeight();
    // Height is the value2 offset in glyph heights, at least 4 px.
    const int height = std::max(4, int(std::lround(std::fabs(Offset(s.value2)) * glyphH)));
    int x1 = at.x;
    if (IsSpanSymbol(s.type)) {
        // A span ending past the laid measures runs to the canvas edge; other unshown ends
        // collapse to the start point.
        x1 = window_->TickToX(s.endTick);
        if (x1 == -2) x1 = dc.HorzRes();
        if (x1 < 0) x1 = at.x;
        // While dragging, the span keeps its tick width from the dragged start point.
        if (drag != nullptr) x1 = at.x + std::max(0, XOfTick(s.endTick) - XOfTick(s.startTick));
    }
    Rect area;
    switch (s.type) {
    case kSymbolWedgeOpen:
    case kSymbolWedgeClose: {
        // An opening wedge has its point at the start and opens at the end; a closing one the
        // reverse.
        const int apex = s.type == kSymbolWedgeOpen ? at.x : x1;
        const int open = s.type == kSymbolWedgeOpen ? x1 : at.x;
        dc.MoveTo(apex, at.y);
        dc.LineTo(open, at.y - height / 2);
        dc.MoveTo(apex, at.y);
        dc.LineTo(open, at.y + height / 2);
        area = {at.x, at.y - height / 2, std::max(x1, at.x + 1), at.y + height / 2 + 1};
        break;
    }
    case kSymbolSlurAbove:
    case kSymbolSlurBelow: {
        const Rect r{at.x, at.y - height, std::max(x1, at.x + 4), at.y + height};
        // The slur is the half of an ellipse above or below y, as the type says.
        if (s.type == kSymbolSlurAbove)
            dc.Arc(r, {r.right, at.y}, {r.left, at.y});
        else
            dc.Arc(r, {r.left, at.y}, {r.right, at.y});
        area = s.type == kSymbolSlurAbove ? Rect{r.left, r.top, r.right, at.y + 1} : Rect{r.left, at.y, r.right, r.bottom};
        break;
    }
    case kSymbolText: {
        if (!dc.SelectFont(fonts_.Third())) return;
        const Size sz = dc.GetTextExtent(s.text);
        dc.SetTextAlign(TextAlign::Left | TextAlign::Top);
        dc.TextOut(at.x, at.y - sz.cy / 2, s.text);
        area = {at.x, at.y - sz.cy / 2, at.x + sz.cx, at.y + sz.cy / 2};
        break;
    }
    case kSymbolTempo: {
        if (!dc.SelectFont(fonts_.Music())) return;
        const std::string note(1, char(Glyph::kTempoNote));
        const int baseline = BaselineForAxis(at.y, fonts_.musicPx);
        dc.SetTextAlign(TextAlign::Left | TextAlign::Baseline);
        dc.TextOut(at.x, baseline, note);
        const int w = dc.GetTextExtent(note).cx;
        char text[24];
        // Shows the tempo-note glyph followed by "=" and the song's tempo at the symbol's tick.
        std::snprintf(text, sizeof text, "=%d", song_->GetTempoList()->GetTempoAt(s.startTick));
        dc.SelectFont(fonts_.Third());
        dc.TextOut(at.x + w, baseline, text);
        const Size t = dc.GetTextExtent(text);
        area = {at.x, at.y - glyphH / 2, at.x + w + t.cx, at.y + glyphH / 2};
        break;
    }
    case kSymbolTextSpan:
        area = SpanLineRect(dc, s.startTick, s.endTick, at.y, true);
        // A dragged span keeps its drawn width and moves to the drag point.
        if (drag != nullptr) area = area.Offset(at.x - area.left, 0);
        break;
    case kSymbolGrace: {
        if (!dc.SelectFont(fonts_.Music())) return;
        area = DrawGrace(dc, s, GracePoint(dc, s, at, drag != nullptr), true);
        if (drag == nullptr && area.right > area.left) {
            // Grace notes add their ink to the column so later placement of this tick sees them.
            AddInk(s.startTick, area.left, area.right);
        }
        break;
    }
    case kSymbolMusicGlyph:
    case kSymbolSymbolGlyph:
    default: {
        // Other glyphs are drawn centred on the point, in the symbol font or the music font.
        const FontSpec f = s.type == kSymbolSymbolGlyph ? fonts_.Symbols() : fonts_.Music();
        if (!dc.SelectFont(f)) return;
        const Size sz = DrawSymbolData(dc, s, at, true);
        area = s.type == kSymbolGrace ? Rect{at.x - sz.cx, at.y - sz.cy / 2, at.x, at.y + sz.cy / 2}
                                      : Rect{at.x - sz.cx / 2, at.y - sz.cy / 2, at.x + sz.cx / 2, at.y + sz.cy / 2};
        break;
    }
    }
    // Drag previews are not recorded, so only placed symbols can be hit or push an ending up.
    if (drag == nullptr) AddSymbolArea(area, &s);
}

// Places grace notes beside their note's column ink with a small gap, right edge before the note
// or, for grace notes after, far enough right that their right-aligned width clears the ink. The
// point only moves further out, never nearer; a tick with no ink keeps it.
Point CScoreEngine::GracePoint(Canvas& dc, const CSymbolData& s, Point at, bool dragged) {
    if (dragged) return at;
    const CGraceRecord* r = s.GetGraceRecord();
    const bool after = r != nullptr && r->after != 0;
    const int x = XOfTick(s.startTick);
    if (x < 0) return at;
    // Grace notes stand before their note (after it for grace notes after),
    // clear of what is drawn for it; the point is the side towards the note.
    const int gap = std::max(2, Scaled(3));
    for (const ColumnInk& c : columnInk_) {
        if (c.tick != s.startTick) continue;
        if (after) {
            const int w = DrawGrace(dc, s, {0, at.y}, false).Width();
            return {std::max(at.x, x + c.right + gap + w), at.y};
        }
        return {std::min(at.x, x - c.left - gap), at.y};
    }
    return at;
}

// The returned rect ends at at.x and is centred on at.y; with draw false it only measures.
Rect CScoreEngine::DrawGrace(Canvas& dc, const CSymbolData& s, Point at, bool draw) {
    const Size sz = DrawSymbolData(dc, s, at, draw);
    return Rect{at.x - sz.cx, at.y - sz.cy / 2, at.x, at.y + sz.cy / 2};
}

// Builds one text run: a blank, the start glyph when the start is shown, then as many line glyphs
// as fit to the end. With x0 100, x1 300, 20 px already used and 8 px segments, 22 line glyphs
// follow.
Rect CScoreEngine::SpanLineRect(Canvas& dc, int32_t fromTick, int32_t toTick, int y, bool draw) {
    if (window_ == nullptr) return {};
    int x0 = window_->TickToX(fromTick);
    const bool startShown = x0 >= 0;
    // A start left of the view begins the line at 0 without its start glyph; a start past the view
    // draws nothing.
    if (x0 == -1) x0 = 0;
    if (x0 == -2) return {};
    int x1 = window_->TickToX(toTick);
    if (x1 == -2 || x1 < 0) x1 = x1 == -2 ? dc.HorzRes() : x0;
    CanvasStateScope scope(dc);
    if (!dc.SelectFont(fonts_.Music())) return {};
    std::string text(1, char(Glyph::kBlank));
    if (startShown) text += char(Glyph::kSpanStart);
    const int segment = std::max(1, dc.GetTextExtent(std::string(1, char(Glyph::kSpanLine))).cx);
    const int have = dc.GetTextExtent(text).cx;
    const int n = std::clamp((x1 - x0 - have) / segment, 0, 4096);
    text.append(std::size_t(n), char(Glyph::kSpanLine));
    const Size sz = dc.GetTextExtent(text);
    if (draw) {
        dc.SetTextAlign(TextAlign::Left | TextAlign::Top);
        dc.SetTextColor(color_);
        dc.TextOut(x0, y - sz.cy / 2, text);
    }
    // The rect reaches at least to the end x even when the glyphs fall short.
    return {x0, y - sz.cy / 2, std::max(x1, x0 + sz.cx), y + sz.cy / 2};
}
