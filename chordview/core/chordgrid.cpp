/*
 * Runs the chord grid view: a stack of rows laid against the shared measure window, with the chord
 * root row, two melody rows, section and style rows, and then either eight part rows (mode 0),
 * nothing more (mode 1, with taller melodies) or one curve row (mode 2). Relayout rebuilds the row
 * rectangles whenever mode, size or scroll change, and painting and every mouse handler find their
 * row and beat through them. Paint first makes sure the shared window is laid out and fits the
 * melody rooms, because that can change the layout all rows read. Edits are committed through the
 * site as before-and-after snapshots of the chord and tempo lists.
 */
#include "chordview/core/chordgrid.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "chordview/core/gridedits.h"
#include "engine/core/chordtables.h"
#include "model/actions.h"
#include "model/chords.h"
#include "model/events.h"
#include "model/measure.h"
#include "model/midifile.h"
#include "model/symbols.h"
#include "notation-engine/chordname.h"
#include "notation-engine/draw/notationdraw.h"
#include "notation-engine/measureroom.h"
#include "platform/canvas/recordingcanvas.h"

namespace qk::chordgrid {

namespace {

// The one font of the grid's text; the lyric font starts from it and changes only its character
// set.
FontSpec GridFont() { return FontSpec{"DejaVu Sans", -12}; }

// Reads a stored byte as a signed value: 255 gives -1, 129 gives -127, 127 stays 127; TogglePart
// writes its values back through the same cast.
int SignedValue(uint8_t v) { return static_cast<int8_t>(v); }

}  // namespace

ChordGridController::ChordGridController(CMidiFile* song, CMeasureWindow* measures, const IStyleLibrary& styles,
                                         IViewSite* site)
    : song_(song), measures_(measures), styles_(styles), site_(site),
      melodyWindow_(song) {
    // Fixed-size digits on the grid's own beats: the rows carry no clef, key
    // or time signature, so the first measure's notes start at its first beat
    // as every later measure's do, clear of the bar line before them.
    numbered_.Init(song_, &melodyWindow_, true);
    // The melody digits draw in the melody ink; PaintMelodyRow sets it again before each row.
    numbered_.SetColor(kMelodyInk);
    // Lyrics are placed against the grid's own melody window and digit layout, so syllables line
    // up with the digits drawn there.
    lyrics_.Attach(song_, &melodyWindow_, &numbered_);
}

ChordGridController::~ChordGridController() = default;

// ---- display ------------------------------------------------------------------

void ChordGridController::SetDisplayMode(int mode, int curve) {
    // Only modes 0 to 2 exist; any other value leaves mode, curve and layout untouched.
    if (mode < 0 || mode > 2) return;
    // A stroke in progress belongs to the curve row, which the new mode may remove.
    CancelCapture();
    mode_ = mode;
    // The curve choice is taken only in mode 2 and only from 0 to 8; otherwise the previous one is
    // kept, which is why ToggleMode passes curve_ back in.
    if (mode == 2 && curve >= 0 && curve <= 8) curve_ = curve;
    // Part rows may vanish with the mode, so no part stays marked as hovered.
    hoverPart_ = false;
    Relayout();
}

void ChordGridController::ToggleMode() {
    // Scroll is reset before SetDisplayMode, so its Relayout already places the rows from the top.
    // From mode 2 the toggle goes to mode 0.
    scroll_ = 0;
    SetDisplayMode(mode_ == 0 ? 1 : 0, curve_);
}

void ChordGridController::SetTool(EditTool tool) {
    // A stroke begun under the old tool is dropped rather than written.
    CancelCapture();
    tool_ = tool;
}

bool ChordGridController::OnUpdate(const DocChangeHint& hint) {
    // Play-position hints change nothing in the grid and report false; every other hint reports
    // true.
    if (hint.kind == DocChangeHint::Kind::kPlayPosition) return false;
    // A rebuild of the notes drops any stroke in progress.
    if (hint.rebuildsNotes) CancelCapture();
    // Passing the window's own first measure changes it only when the song has shrunk below it:
    // the clamp in SetFirstMeasure pulls it back into range.
    SetFirstMeasure(measures_ ? measures_->GetFirstVisibleMeasure() : 0);
    return true;
}

// ---- layout --------------------------------------------------------------------

void ChordGridController::SetClientSize(int width, int height, int dpiY) {
    // Negative sizes count as zero, and a dpi of zero or less keeps the previous one.
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    if (dpiY > 0) dpiY_ = dpiY;
    Relayout();
}

int ChordGridController::ScrollLimit() const {
    // Rounds the overflow up to whole steps: with 300 pixels of content, a 200-pixel client and a
    // 16-pixel step, (100 + 15) / 16 gives 7; content that fits gives 0.
    return std::max(0, (contentHeight_ - height_ + kScrollStepPixels - 1) / kScrollStepPixels);
}

void ChordGridController::SetScroll(int steps) {
    // Keeps the scroll within 0 and the limit; Relayout then shifts every row.
    scroll_ = std::clamp(steps, 0, ScrollLimit());
    Relayout();
}

int ChordGridController::MeasureCount() const {
    const CMeasurePtrArray* list = song_ ? song_->GetMeasures() : nullptr;
    // At least one measure even without a song or measure list, so MeasureCount() - 1 is never
    // negative in SetFirstMeasure's clamp.
    return std::max(1, list ? static_cast<int>(list->GetMeasureCount()) : 1);
}

bool ChordGridController::SetFirstMeasure(int measure) {
    if (!measures_) return false;
    const int first = std::clamp(measure, 0, MeasureCount() - 1);
    // Returns false when the clamped measure is already the first shown, so callers know nothing
    // moved.
    if (first == measures_->GetFirstVisibleMeasure()) return false;
    measures_->SetFirstVisibleMeasure(first);
    return true;
}

bool ChordGridController::OnWheel(int notches, bool horizontal) {
    // No notches, no change.
    if (notches == 0) return false;
    // A vertical wheel scrolls the rows only while they overflow the client; a horizontal wheel,
    // or a vertical one with nothing to scroll, moves the first measure instead. The return tells
    // whether anything moved.
    if (!horizontal && ScrollLimit() > 0) {
        const int before = scroll_;
        SetScroll(scroll_ + notches);
        return scroll_ != before;
    }
    return measures_ && SetFirstMeasure(measures_->GetFirstVisibleMeasure() + notches);
}

void ChordGridController::Relayout() {
    // Rows are 20 pixels at 96 dpi, scaled: 144 dpi gives 30.
    rowHeight_ = std::max(1, dpiY_ * 20 / 96);
    // The melody rows start one pixel below the unrounded root height: at 100 dpi the root row is
    // 20 high and the first melody row starts at int(20.83 + 1) = 21.
    const double unrounded = dpiY_ * 20.0 / 96.0;
    rows_.clear();
    // Scrolling moves every row up by whole steps, so rows may start above the client; Paint skips
    // the ones wholly outside it.
    const int top = -scroll_ * kScrollStepPixels;
    // Each row spans the full client width.
    auto add = [&](RowKind kind, int index, int y, int h, int tooltip) {
        rows_.push_back(GridRow{kind, index, Rect{0, top + y, width_, top + y + h}, tooltip});
    };
    int y = 0;
    add(RowKind::kRoot, 0, y, rowHeight_, kStrRoot);
    y = static_cast<int>(unrounded + 1);
    // Mode 1 has no part or curve rows and gives the melodies the taller height instead.
    const int melody = mode_ == 1 ? kTallMelodyHeight : kMelodyHeight;
    add(RowKind::kMelody, 1, y, melody, kStrMelody1);
    y += melody + 1;
    add(RowKind::kMelody, 2, y, melody, kStrMelody2);
    // The group gap separates melodies from the section and style rows, and those from the part or
    // curve rows below.
    y += melody + 1 + kGroupGap;
    add(RowKind::kSection, 0, y, rowHeight_, kStrSection);
    y += rowHeight_ + 1;
    add(RowKind::kStyle, 0, y, rowHeight_, kStrStyleName);
    y += rowHeight_ + kGroupGap;
    // Mode 0 adds the eight part rows; mode 2 adds one curve row; mode 1 ends after the style row.
    if (mode_ == 0) {
        for (int p = 0; p < 8; ++p) {
            add(RowKind::kPart, p, y, kPartRowHeight, kGridParts[p].tooltip);
            y += kPartRowHeight + 1;
        }
    } else if (mode_ == 2) {
        add(RowKind::kCurve, 0, y, kCurveHeight, 0);
        y += kCurveHeight;
    }
    // The unscrolled height of all rows, which ScrollLimit compares with the client height.
    contentHeight_ = y;
}

// The first row containing the point; gaps between rows give nullptr.
const GridRow* ChordGridController::RowAt(Point p) const {
    for (const GridRow& r : rows_)
        if (r.rect.Contains(p)) return &r;
    return nullptr;
}

// Returns a pointer into rows_, which stays valid only until the next Relayout.
const GridRow* ChordGridController::FindRow(RowKind kind, int index) const {
    for (const GridRow& r : rows_)
        if (r.kind == kind && r.index == index) return &r;
    return nullptr;
}

void ChordGridController::EnsureMeasureLayout() {
    // Lays out the shared window only when it has no visible measures yet and the width is known.
    if (measures_->GetVisibleCount() <= 0 && width_ > 0) measures_->LayoutZoomed(width_);
}

std::vector<GridBeat> ChordGridController::VisibleBeats() const {
    std::vector<GridBeat> beats;
    const int first = measures_->GetFirstVisibleMeasure();
    const int visible = measures_->GetVisibleCount();
    for (int i = 0; i < visible; ++i) {
        // Every measure has at least one beat, so the division below never divides by zero.
        const int count = std::max(1, measures_->GetLaidBeats(i));
        const int32_t start = measures_->GetLaidStartTick(i);
        const int32_t next = measures_->GetLaidStartTick(i + 1);
        // Ticks per beat, at least 1: a measure of 1920 ticks with 4 beats gives 480.
        const int32_t beatTicks = std::max<int32_t>(1, (next - start) / count);
        const int measureX = measures_->GetLaidFirstTickX(i);
        // Up to the next measure's first tick, short of the room a melody
        // needs before that one's first note.
        const int endX = measures_->GetLaidFirstTickX(i + 1) - measures_->GetMeasureRoom(first + i + 1).lead;
        for (int b = 0; b < count; ++b) {
            GridBeat beat;
            beat.measure = first + i;
            beat.visible = i;
            beat.beat = b;
            beat.tick = start + b * beatTicks;
            beat.measureX = measureX;
            // Each beat's edges come from b and b + 1, so widths add up exactly to the measure:
            // 100 pixels over 3 beats gives x 0, 33, 66 and widths 33, 33, 34.
            beat.x = measureX + (endX - measureX) * b / count;
            const int nextX = measureX + (endX - measureX) * (b + 1) / count;
            beat.width = nextX - beat.x;
            beats.push_back(beat);
        }
    }
    return beats;
}

// The start tick of the measure after the last, which is where the song ends; 0 without a measure
// list.
int32_t ChordGridController::SongEndTick() const {
    const CMeasurePtrArray* m = song_->GetMeasures();
    return m ? m->GetMeasureStartTick(static_cast<int>(m->GetMeasureCount())) : 0;
}

// The tick from which painting reads the chord and style state in force before the first shown
// beat; PaintStyleRow treats a negative result as no earlier state.
int32_t ChordGridController::TickBeforeFirstVisible() const { return qk::notation::BeatBeforeFirstShown(*measures_); }

// Recomputes the beats on each call. The strict test excludes both edges, so a click exactly on a
// beat's left edge picks no beat; otherwise the left edge is in and the right edge out.
std::optional<GridBeat> ChordGridController::BeatAtX(int x, bool strictlyInside) const {
    for (const GridBeat& b : VisibleBeats()) {
        const bool in = strictlyInside ? (x > b.x && x < b.x + b.width) : (x >= b.x && x < b.x + b.width);
        if (in) return b;
    }
    return std::nullopt;
}

// ---- reading -------------------------------------------------------------------

void ChordGridController::ChordAt(int32_t tick, int& root, int& chordType) const {
    CChordPtrArray* chords = song_->GetChordArray();
    // Root and chord type are looked up separately, each from the last entry of its own kind the
    // array finds before the tick; either is 0 when there is none.
    const CChordData* r = chords->FindLastBefore(tick, ChordValue::kRoot);
    const CChordData* t = chords->FindLastBefore(tick, ChordValue::kChordType);
    root = r ? r->value : 0;
    chordType = t ? t->value : 0;
}

std::string ChordGridController::ChordName(int root, int chordType) {
    // A major triad shows the root alone.
    return qk::notation::ChordName(root, qk::chords::ChordTypeName(chordType));
}

int ChordGridController::PartValueAt(int part, int32_t tick) const {
    // A part out of range, or one with no entry, reads as 127, which PaintPartRow shows as on.
    if (part < 0 || part > 7) return 127;
    const CChordData* d = song_->GetChordArray()->FindLastBefore(tick, kGridParts[part].type);
    return d ? SignedValue(d->value) : 127;
}

bool ChordGridController::PartExists(int part, const GridBeat& beat) const {
    if (part < 0 || part > 7) return false;
    // No part exists at or past the song's end.
    if (beat.tick >= SongEndTick()) return false;
    int style = 0, section = 0;
    // The style is read at the start of the beat's measure, not at the beat, so every beat of a
    // measure follows the style of its first beat; without a style (0 or less) no part exists.
    song_->GetChordArray()->GetStyleSectionAt(measures_->GetLaidStartTick(beat.visible), style, section);
    if (style <= 0) return false;
    // The part exists when its channel's bit is set in the style section's track flags.
    return (styles_.TrackFlags(style, section) >> kGridParts[part].channel) & 1u;
}

int ChordGridController::CurveValueAt(int32_t tick) const {
    const CChordData* d = song_->GetChordArray()->FindLastBefore(tick, CurveType());
    // Folds the stored value into 0 to 127; no entry reads as 127.
    return d ? d->value % 128 : 127;
}

int ChordGridController::CurveValueOfY(int y) {
    // Uses the same scale as CurveYOfValue and WriteStroke, so painting and writing a stroke agree
    // on what a y means.
    return qk::lanes::LaneScaleOf(qk::lanes::LaneKind::kPartCurve, kCurveUnit, 0).ValueAtY(y);
}

int ChordGridController::CurveYOfValue(int value) {
    return qk::lanes::LaneScaleOf(qk::lanes::LaneKind::kPartCurve, kCurveUnit, 0).YOfValue(value);
}

// ---- painting ------------------------------------------------------------------

void ChordGridController::FitMelodyRooms() {
    // Without a width nothing can be fitted.
    if (width_ <= 0) return;
    // Nothing that decides the rooms changed since the last fit: they stand.
    RoomKey key{measures_->GetFirstVisibleMeasure(), measures_->GetZoom(), width_, height_, mode_, dpiY_,
                qk::SongEditCount(), int(textCharSet_), {}, {}};
    // Each melody row adds what its rooms depend on: its track's change and note counts, lyric,
    // row height and symbol count.
    for (const GridRow& row : rows_) {
        if (row.kind != RowKind::kMelody || row.index < 0 || row.index >= CMidiFile::kMaxTracks) continue;
        const CNoteList* list = song_->GetNoteList(row.index);
        const CSymbolList* symbols = song_->GetSymbolList(row.index);
        key.tracks.push_back({row.index, list != nullptr ? list->GetChangeCount() : 0,
                              list != nullptr ? list->GetCount() : 0, song_->GetLyric(row.index),
                              row.rect.Height(), symbols != nullptr ? symbols->GetCount() : 0});
    }
    // The meter and keys of the measures.
    if (const CMeasurePtrArray* m = song_->GetMeasures()) {
        // The meter part of the key: the measure count, then one number per measure entry.
        key.meter.push_back(int64_t{m->GetMeasureCount()});
        for (int i = 0; i < m->GetCount(); ++i) {
            const CMeasureData* e = m->GetEntry(i);
            // Packs each entry; the key is shifted by 8 so a negative key stays non-negative: an
            // entry at measure 4 with key -2, 3 beats and unit 4 gives (4 << 24) | (6 << 16) | (3
            // << 8) | 4.
            key.meter.push_back((int64_t{e->GetFirstMeasure()} << 24) | (int64_t(e->GetKey() + 8) << 16) |
                                (int64_t{e->GetBeats()} << 8) | e->GetBeatUnit());
        }
    }
    // The key is stored before fitting, so a repeated paint with nothing changed returns here.
    if (roomKey_ && *roomKey_ == key) return;
    roomKey_ = key;
    // The rooms of the melody rows' measures (both melodies shown: each
    // measure the larger of the two), given to the shared layout so that
    // every row and the ruler keep one layout.
    melodyWindow_.SetZoom(measures_->GetZoom());
    // The melody window follows the shared one's zoom and first measure, so both cover the same
    // measures.
    melodyWindow_.SetFirstVisibleMeasure(measures_->GetFirstVisibleMeasure());
    std::map<int, CMeasureWindow::Room> rooms;
    // A recording canvas with real metrics only measures text here; nothing is drawn.
    RecordingCanvas measure(DeviceInfo{dpiY_, dpiY_, width_, height_, false}, RecordingCanvas::Metrics::Real);
    measure.SelectFont(MelodyLyricFont());
    // The same digit height PaintMelodyRow adds below the line for the lyrics, so the fit sees the
    // lyric line where painting puts it.
    const int lyricOffset = measure.GetTextExtent("3").cy;
    for (const GridRow& row : rows_) {
        if (row.kind != RowKind::kMelody || row.index < 0 || row.index >= CMidiFile::kMaxTracks) continue;
        // Syllables count where the row shows them (the low rows have no
        // room for them under the digits).
        const bool lyricsShown = MelodyLineY(row.rect) + lyricOffset < row.rect.bottom;
        // Each row is fitted from empty rooms, not from the previous row's.
        melodyWindow_.ClearMeasureRooms();
        qk::notation::FitMeasureRooms(dpiY_, numbered_, row.index, 0, lyricsShown ? &lyrics_ : nullptr,
                                      MelodyLyricFont(), [&] { melodyWindow_.LayoutZoomed(width_); });
        // Each measure keeps the larger value of both rows: leads of 6 and 10 give 10.
        for (int i = 0; i < melodyWindow_.GetVisibleCount(); ++i) {
            const int m = melodyWindow_.GetFirstVisibleMeasure() + i;
            const CMeasureWindow::Room r = melodyWindow_.GetMeasureRoom(m);
            CMeasureWindow::Room& room = rooms[m];
            room.pixelsPerUnit = std::max(room.pixelsPerUnit, r.pixelsPerUnit);
            room.lead = std::max(room.lead, r.lead);
        }
    }
    bool changed = false;
    for (int i = 0; i < measures_->GetVisibleCount(); ++i) {
        const int m = measures_->GetFirstVisibleMeasure() + i;
        const auto it = rooms.find(m);
        // The call stands before `|| changed` so a change found earlier never skips it; measures
        // with no fitted room get an empty one, dropping their old room.
        changed = measures_->SetMeasureRoom(m, it == rooms.end() ? CMeasureWindow::Room{} : it->second) || changed;
    }
    // Only a real change relayouts the shared window and is reported once through
    // TakeLayoutChanged.
    if (changed) {
        measures_->LayoutZoomed(width_);
        layoutChanged_ = true;
    }
}

// The line lies at 30 percent of the row in mode 1 and at 75 percent otherwise: a 40-pixel row
// gives 12 or 30 below its top.
int ChordGridController::MelodyLineY(const Rect& row) const {
    // The digits stand above their line: in the low row the line lies low
    // enough for them to show whole.
    return row.top + (mode_ == 1 ? row.Height() * 3 / 10 : row.Height() * 3 / 4);
}

bool ChordGridController::TakeLayoutChanged() {
    // Reads and clears the flag, so each change is reported once.
    const bool changed = layoutChanged_;
    layoutChanged_ = false;
    return changed;
}

FontSpec ChordGridController::MelodyLyricFont() const {
    FontSpec lyricFont = GridFont();
    // The lyric font changes only the character set, chosen from the song's texts and the set the
    // grid holds.
    lyricFont.charSet = qk::notation::SongTextCharSet(*song_, textCharSet_);
    return lyricFont;
}

void ChordGridController::Paint(Canvas& dc) {
    // Layout and room fitting come before any drawing, since fitting can relayout the shared
    // window every row reads.
    EnsureMeasureLayout();
    FitMelodyRooms();
    dc.FillSolidRect(Rect{0, 0, width_, height_}, kButtonFace);
    dc.SetBkMode(BkMode::Transparent);
    for (const GridRow& row : rows_) {
        // Rows scrolled wholly out of the client are skipped.
        if (row.rect.bottom <= 0 || row.rect.top >= height_) continue;
        dc.Save();
        // Each row is clipped to itself, so its text cannot spill into the next; clip and state
        // are undone in reverse order.
        dc.PushClipRect(row.rect);
        switch (row.kind) {
            case RowKind::kRoot: PaintChordRow(dc, row.rect); break;
            case RowKind::kMelody: PaintMelodyRow(dc, row.rect, row.index); break;
            case RowKind::kSection: PaintStyleRow(dc, row.rect, true); break;
            case RowKind::kStyle: PaintStyleRow(dc, row.rect, false); break;
            case RowKind::kPart: PaintPartRow(dc, row.rect, row.index); break;
            case RowKind::kCurve: PaintCurveRow(dc, row.rect); break;
            case RowKind::kNone: break;
        }
        dc.PopClip();
        dc.Restore();
    }
}

void ChordGridController::PaintSeparators(Canvas& dc, const Rect& row) const {
    for (int i = 0; i < measures_->GetVisibleCount(); ++i) {
        const int x = measures_->GetLaidFirstTickX(i);
        dc.SetPen(Pen::Solid(kBlack));
        dc.MoveTo(x - 4, row.top);
        dc.LineTo(x - 4, row.bottom);
        dc.SetPen(Pen::Solid(kWhite));
        dc.MoveTo(x - 5, row.top);
        dc.LineTo(x - 5, row.bottom);
    }
}

void ChordGridController::PaintChordRow(Canvas& dc, const Rect& row) {
    dc.FillSolidRect(row, kButtonFace);
    PaintSeparators(dc, row);
    dc.SelectFont(GridFont());
    // Centres the text using the height of "Ajg", which covers ascenders and descenders.
    const int y = row.top + (row.Height() - dc.GetTextExtent("Ajg").cy) / 2;
    const std::vector<GridBeat> beats = VisibleBeats();
    std::vector<int32_t> ticks;
    for (const GridBeat& b : beats) ticks.push_back(b.tick);
    // One optional entry per beat tick, read against the state before the first shown beat; beats
    // with no entry get no name.
    const auto named = qk::notation::NamedChords(*song_->GetChordArray(), TickBeforeFirstVisible(), ticks);
    for (std::size_t i = 0; i < beats.size(); ++i) {
        if (!named[i]) continue;
        const GridBeat& b = beats[i];
        const std::string name = ChordName(named[i]->root, named[i]->type);
        dc.SetTextColor(kBlack);
        // A black copy one pixel down and right under the coloured text gives it a shadow; the
        // style row does the same.
        dc.TextOut(b.x + 1, y + 1, name);
        dc.SetTextColor(kChordText);
        dc.TextOut(b.x, y, name);
    }
}

void ChordGridController::PaintMelodyRow(Canvas& dc, const Rect& row, int track) {
    dc.FillSolidRect(row, kMelodyBack);
    // An invalid track, or nothing laid out, leaves only the background.
    if (track < 0 || track >= CMidiFile::kMaxTracks || measures_->GetVisibleCount() <= 0) return;
    // The melody is laid out in a window of its own that follows the shared
    // one: drawing never changes the layout the other rows and the ruler read.
    melodyWindow_.SetZoom(measures_->GetZoom());
    melodyWindow_.SetFirstVisibleMeasure(measures_->GetFirstVisibleMeasure());
    // The melody window takes the shared rooms, so its measures line up with the other rows and
    // the ruler.
    for (int i = 0; i < measures_->GetVisibleCount(); ++i) {
        const int m = measures_->GetFirstVisibleMeasure() + i;
        melodyWindow_.SetMeasureRoom(m, measures_->GetMeasureRoom(m));
    }
    melodyWindow_.LayoutZoomed(width_);
    const int staffY = MelodyLineY(row);
    numbered_.SetColor(kMelodyInk);
    numbered_.SetTopY(staffY);
    // Lays out the track's digits on the line at staffY.
    numbered_.PrepareLayout(dc, track, 0);
    // The lyrics in the character set of the song's texts.
    dc.SelectFont(MelodyLyricFont());
    dc.SetTextColor(kMelodyInk);
    // The lyric line lies one digit height below the melody line, the offset FitMelodyRooms
    // measured.
    const int lyricY = staffY + dc.GetTextExtent("3").cy;
    // Attached again on each paint, so the lyrics follow the current song and melody window.
    lyrics_.Attach(song_, &melodyWindow_, &numbered_);
    lyrics_.Layout(dc, track, lyricY);
}

void ChordGridController::PaintStyleRow(Canvas& dc, const Rect& row, bool section) {
    dc.FillSolidRect(row, kButtonFace);
    PaintSeparators(dc, row);
    dc.SelectFont(GridFont());
    CChordPtrArray* chords = song_->GetChordArray();
    std::optional<std::pair<int, int>> previous;
    // Starts from the state before the first shown beat, so a first beat that only continues it
    // shows no name; with no earlier tick the first beat is always named.
    if (const int32_t before = TickBeforeFirstVisible(); before >= 0) {
        int style = 0, sec = 0;
        chords->GetStyleSectionAt(before, style, sec);
        previous = {style, sec};
    }
    for (const GridBeat& b : VisibleBeats()) {
        int style = 0, sec = 0;
        chords->GetStyleSectionAt(b.tick, style, sec);
        // A name is drawn only where the style and section pair changes.
        if (previous && previous->first == style && previous->second == sec) continue;
        previous = {style, sec};
        const std::string name = section ? styles_.SectionName(style, sec) : styles_.StyleName(style);
        dc.SetTextColor(kBlack);
        dc.TextOut(b.x + 1, row.top + 1, name);
        dc.SetTextColor(section ? kSectionText : kStyleText);
        dc.TextOut(b.x, row.top, name);
    }
}

void ChordGridController::PaintPartRow(Canvas& dc, const Rect& row, int part) {
    dc.FillSolidRect(row, kButtonFace);
    PaintSeparators(dc, row);
    // The box takes the middle half of the row's height.
    const int top = row.top + row.Height() / 4;
    const int bottom = row.top + row.Height() * 3 / 4;
    for (const GridBeat& b : VisibleBeats()) {
        if (!PartExists(part, b)) continue;
        const int left = b.x - 4;
        // The box runs from 10 to 80 percent of the beat's width, starting 4 pixels left of the
        // beat, where the separators stand: a 50-pixel beat gives left + 5 to left + 40.
        const Rect box{left + b.width / 10, top, left + b.width * 8 / 10, bottom};
        // Any value of 1 or more counts as on; the two edge colours swap between on and off.
        const bool on = PartValueAt(part, b.tick) >= 1;
        if (on)
            dc.Draw3dRect(box, kWhite, kBlack);
        else
            dc.Draw3dRect(box, kBlack, kWhite);
        dc.FillSolidRect(box.Inflated(-1, -1), on ? kPartOn : kPartOff);
    }
}

void ChordGridController::PaintCurveRow(Canvas& dc, const Rect& row) {
    dc.FillSolidRect(row, kButtonFace);
    const int u = kCurveUnit;
    for (int i = 0; i < measures_->GetVisibleCount(); ++i) {
        const int x = measures_->GetLaidFirstTickX(i);
        const int endX = measures_->GetLaidFirstTickX(i + 1);
        const int beats = std::max(1, measures_->GetLaidBeats(i));
        dc.SetPen(Pen::Solid(kCurveMeasureLine));
        // Measure lines stand 6 pixels left of the first tick; beat lines split the measure from
        // there: 200 pixels and 4 beats put them at 50, 100 and 150 further right.
        dc.MoveTo(x - 6, row.top);
        dc.LineTo(x - 6, row.bottom);
        dc.SetPen(Pen::Solid(kCurveGrid));
        for (int b = 1; b < beats; ++b) {
            const int bx = x - 6 + (endX - x) * b / beats;
            dc.MoveTo(bx, row.top);
            dc.LineTo(bx, row.bottom);
        }
    }
    dc.SetPen(Pen::Solid(kCurveGrid));
    dc.SelectFont(GridFont());
    dc.SetTextColor(kCurveGrid);
    dc.SetBkColor(kButtonFace);
    // An opaque background makes each label blank out the grid line behind it.
    dc.SetBkMode(BkMode::Opaque);
    // Nine lines one unit apart, labelled 128 at the top down to 0 at the bottom in steps of 16.
    for (int k = 0; k <= 8; ++k) {
        const int y = row.top + k * u;
        dc.MoveTo(0, y);
        dc.LineTo(width_, y);
        char text[8];
        std::snprintf(text, sizeof text, "%d", (8 - k) * 16);
        const int th = dc.GetTextExtent(text).cy;
        // The top label stands below its line (above it the row ends), the
        // bottom one ends on its line, the others are centred on theirs.
        const int ty = k == 0 ? y : k == 8 ? y - th : y - th / 2;
        dc.TextOut(0, ty, text);
    }
    dc.SetBkMode(BkMode::Transparent);
    // The curve: a bar from the bottom to the value at each item.
    dc.SetPen(Pen::Solid(kCurveInk, 2));
    auto bar = [&](int x, int value) {
        // Each bar rises from the row's bottom to the value's y on the curve scale.
        dc.MoveTo(x, row.top + kCurveHeight);
        dc.LineTo(x, row.top + CurveYOfValue(value));
    };
    if (measures_->GetVisibleCount() > 0) {
        const int32_t firstTick = measures_->GetLaidStartTick(0);
        // The first bar shows the value in force at the first shown measure, even with no item
        // there.
        bar(measures_->GetLaidFirstTickX(0), CurveValueAt(firstTick));
        const int32_t endTick = measures_->GetLaidStartTick(measures_->GetVisibleCount());
        CChordPtrArray* chords = song_->GetChordArray();
        for (int i = 0; i < chords->GetCount(); ++i) {
            const CChordData* d = chords->GetAt(i);
            // Other types, and items at or before the first tick already shown by the first bar,
            // are skipped; the loop ends at the first item at or past the last shown measure's
            // end.
            if (d->type != CurveType() || d->GetTick() <= firstTick) continue;
            if (d->GetTick() >= endTick) break;
            const int x = measures_->TickToX(d->GetTick());
            // Ticks the window maps to a negative x draw no bar.
            if (x >= 0) bar(x, d->value % 128);
        }
    }
    // The stroke being drawn, closed along the bottom.
    std::vector<Point> outline = stroke_.Outline(kCurveHeight);
    // The outline needs at least four points to draw; its colour follows the current tool.
    if (outline.size() >= 4) {
        for (Point& p : outline) p.y += row.top;
        const Color fill = tool_ == EditTool::kDelete ? kCurveDeleteFill : kCurveWriteFill;
        dc.SetPen(Pen::Solid(fill));
        dc.SetBrush(Brush::Solid(fill));
        dc.Polygon(outline);
    }
}

void ChordGridController::PaintOverlay(Canvas& dc) const {
    if (!stroke_.IsActive() || stroke_.GetTool() != EditTool::kLine) return;
    const GridRow* row = FindRow(RowKind::kCurve);
    if (!row) return;
    // The line tool's rubber band inverts the pixels under it, so the same line drawn twice leaves
    // the picture as it was; the normal mode returns afterwards.
    dc.SetRop2(Rop2::Not);
    dc.SetPen(Pen::Solid(kBlack, 2));
    dc.MoveTo(stroke_.GetAnchor().x, row->rect.top + stroke_.GetAnchor().y);
    dc.LineTo(stroke_.GetEnd().x, row->rect.top + stroke_.GetEnd().y);
    dc.SetRop2(Rop2::CopyPen);
}

// ---- mouse ---------------------------------------------------------------------

ChordGridController::MouseResult ChordGridController::OnLeftDown(Point p) {
    MouseResult result;
    const GridRow* row = RowAt(p);
    if (!row) return result;
    switch (row->kind) {
        case RowKind::kRoot: {
            // Only a click strictly inside a beat opens the chord editor, with the chord in force
            // at that beat.
            const std::optional<GridBeat> beat = BeatAtX(p.x, true);
            if (!beat) break;
            int r = 0, t = 0;
            ChordAt(beat->tick, r, t);
            if (site_) site_->EditChord({beat->tick, static_cast<uint8_t>(r), static_cast<uint8_t>(t)});
            break;
        }
        case RowKind::kSection:
        case RowKind::kStyle: {
            const std::optional<GridBeat> beat = BeatAtX(p.x, false);
            if (!beat) break;
            GridChoice choice;
            choice.kind = row->kind;
            choice.measure = beat->measure;
            // The choice applies at the measure's start whichever beat was clicked; its cell spans
            // the whole measure, enlarged by a pixel.
            choice.tick = measures_->GetLaidStartTick(beat->visible);
            const int endX = measures_->GetLaidFirstTickX(beat->visible + 1);
            choice.cell = Rect{beat->measureX, row->rect.top, endX, row->rect.bottom}.Inflated(1, 1);
            int style = 0, section = 0;
            song_->GetChordArray()->GetStyleSectionAt(choice.tick, style, section);
            if (row->kind == RowKind::kSection) {
                // Sections are listed for the style in force at the measure's start.
                for (int i = 0; i < styles_.SectionCount(style); ++i) choice.items.push_back(styles_.SectionName(style, i));
                choice.current = section;
            } else {
                for (int i = 0; i < styles_.StyleCount(); ++i) choice.items.push_back(styles_.StyleName(i));
                choice.current = style;
            }
            // With nothing to list, no choice is offered.
            if (!choice.items.empty()) result.choice = std::move(choice);
            break;
        }
        case RowKind::kPart: {
            const std::optional<GridBeat> beat = BeatAtX(p.x, false);
            // Only a part shown at that beat toggles; a repaint is asked only when the toggle
            // committed a change.
            if (beat && PartExists(row->index, *beat)) result.repaint = TogglePart(row->index, beat->tick);
            break;
        }
        case RowKind::kCurve:
            // The select tool draws nothing; other tools start a stroke in the curve row's own
            // coordinates and capture the mouse.
            if (tool_ == EditTool::kSelect) break;
            stroke_.Begin(tool_, Point{p.x, p.y - row->rect.top}, kCurveLeft);
            result.capture = true;
            result.repaint = true;
            break;
        default: break;
    }
    return result;
}

ChordGridController::MouseResult ChordGridController::OnMouseMove(Point p) {
    MouseResult result;
    // During a stroke the point is taken relative to the curve row; the line tool needs no repaint
    // because PaintOverlay draws its rubber band.
    if (stroke_.IsActive()) {
        const GridRow* row = FindRow(RowKind::kCurve);
        if (!row) return result;
        stroke_.Move(Point{p.x, p.y - row->rect.top});
        result.repaint = stroke_.GetTool() != EditTool::kLine;
        return result;
    }
    const GridRow* row = RowAt(p);
    bool hover = false;
    if (row && row->kind == RowKind::kPart) {
        const std::optional<GridBeat> beat = BeatAtX(p.x, false);
        hover = beat && PartExists(row->index, *beat);
    }
    // Hover only records whether the pointer is over a shown part; no repaint is asked.
    hoverPart_ = hover;
    return result;
}

ChordGridController::MouseResult ChordGridController::OnLeftUp(Point p) {
    MouseResult result;
    if (!stroke_.IsActive()) return result;
    // The end point is taken only while the curve row still exists, but the stroke is written and
    // cleared either way.
    if (const GridRow* row = FindRow(RowKind::kCurve)) stroke_.Finish(Point{p.x, p.y - row->rect.top});
    WriteStroke();
    stroke_.Clear();
    result.repaint = true;
    return result;
}

ChordGridController::MouseResult ChordGridController::OnLeftDoubleClick(Point p) {
    MouseResult result;
    // Melody rows carry their track number as index; 0 means the click was not on a melody row.
    result.openTrackView = MelodyTrackAt(p);
    if (result.openTrackView && site_) site_->OpenTrackView(1, result.openTrackView);
    return result;
}

void ChordGridController::CancelCapture() { stroke_.Clear(); }

int ChordGridController::MelodyTrackAt(Point p) const {
    const GridRow* row = RowAt(p);
    return row && row->kind == RowKind::kMelody ? row->index : 0;
}

// ---- edits ---------------------------------------------------------------------

bool ChordGridController::CommitChange(const std::function<void()>& change, bool tempo, int32_t firstTick) {
    CMidiFile& song = *song_;
    // Snapshots of the chord list, and of the tempo list when asked, before and after the change
    // decide whether anything happened; an unchanged list commits nothing and returns false.
    std::vector<uint8_t> chordsBefore = StoreSongList(song, SongList::kChords);
    std::vector<uint8_t> tempoBefore = tempo ? StoreSongList(song, SongList::kTempo) : std::vector<uint8_t>{};
    change();
    std::vector<uint8_t> chordsAfter = StoreSongList(song, SongList::kChords);
    std::vector<uint8_t> tempoAfter = tempo ? StoreSongList(song, SongList::kTempo) : std::vector<uint8_t>{};
    const bool chordsChanged = chordsBefore != chordsAfter;
    const bool tempoChanged = tempoBefore != tempoAfter;
    if (!chordsChanged && !tempoChanged) return false;
    const DocChangeHint chordHint =
        DocChangeHint::Range(DocChangeHint::Kind::kChords, DocChangeHint::kAllTracks, firstTick, DocChangeHint::kSongEnd);
    std::vector<std::unique_ptr<DocEdit>> parts;
    if (chordsChanged)
        parts.push_back(MakeListEdit(SongList::kChords, 0, std::move(chordsBefore), std::move(chordsAfter), chordHint));
    if (tempoChanged)
        parts.push_back(MakeListEdit(SongList::kTempo, 0, std::move(tempoBefore), std::move(tempoAfter), DocChangeHint::All()));
    const DocChangeHint hint = tempoChanged ? DocChangeHint::All() : chordHint;
    // Without a site the change stays applied and counts as committed.
    return site_ ? site_->CommitEdit(MakeEditGroup(std::move(parts), hint), hint) : true;
}

bool ChordGridController::ApplyChoice(const GridChoice& choice, int index) {
    // An index outside the list, or the section or style already in force, commits nothing.
    if (index < 0 || index >= static_cast<int>(choice.items.size())) return false;
    CChordPtrArray* chords = song_->GetChordArray();
    const int32_t tick = choice.tick;
    int style = 0, section = 0;
    chords->GetStyleSectionAt(tick, style, section);
    if (choice.kind == RowKind::kSection) {
        if (index == section) return false;
        return CommitChange([&] { chords->SetValueAt(ChordValue::kStyleSection, tick, static_cast<uint8_t>(index)); },
                            false, tick);
    }
    if (choice.kind != RowKind::kStyle || index == style) return false;
    int styleBefore = 0, sectionBefore = 0;
    // The style just before the measure, read only when it does not start at tick 0.
    if (tick > 0) chords->GetStyleSectionAt(tick - 1, styleBefore, sectionBefore);
    return CommitChange(
        [&] {
            chords->SetValueAt(ChordValue::kStyleNumber, tick, static_cast<uint8_t>(index));
            CTempoList* tempo = song_->GetTempoList();
            // Choosing the style that already runs before the measure removes the tempo at that
            // tick, so the earlier tempo carries on; otherwise the tick gets the chosen style's
            // tempo. At tick 0 the tempo is always set.
            if (tick != 0 && index == styleBefore)
                tempo->RemoveRange(tick, tick);
            else
                tempo->SetTempo(tick, styles_.Tempo(index));
        },
        true, tick);
}

bool ChordGridController::TogglePart(int part, int32_t tick) {
    if (part < 0 || part > 7) return false;
    // The start of the beat that holds the tick.
    int32_t beatTick = -1;
    // The last shown beat starting at or before the tick; a tick before every shown beat toggles
    // nothing.
    for (const GridBeat& b : VisibleBeats())
        if (b.tick <= tick) beatTick = b.tick;
    if (beatTick < 0) return false;
    const int type = kGridParts[part].type;
    const CChordData* d = song_->GetChordArray()->FindLastBefore(beatTick, type);
    // No entry reads as on (127), so the toggle writes -127. An entry's sign flips: 127 gives
    // -127, -127 gives 127, -128 clamps to 127, and 0 becomes 127.
    int value = -127;
    if (d) {
        const int v = SignedValue(d->value);
        value = v == 0 ? 127 : std::clamp(-v, -127, 127);
    }
    return CommitChange(
        [&] { song_->GetChordArray()->SetValueAt(type, beatTick, static_cast<uint8_t>(static_cast<int8_t>(value))); },
        false, beatTick);
}

bool ChordGridController::WriteStroke() {
    // The stroke's x positions map to ticks through the shared window, and its y through the same
    // scale the curve is painted on.
    const qk::lanes::StrokePlan plan =
        stroke_.Plan(qk::lanes::LaneScaleOf(qk::lanes::LaneKind::kPartCurve, kCurveUnit, 0),
                     [this](int x) { return measures_->XToTick(x, false); });
    qk::lanes::LaneTarget target;
    target.kind = qk::lanes::LaneKind::kPartCurve;
    target.curveType = CurveType();
    qk::lanes::LaneEdit edit = qk::lanes::WriteLaneStroke(*song_, target, plan);
    // A stroke that changes nothing commits nothing; without a site the result counts as done.
    if (!edit) return false;
    return site_ ? site_->CommitEdit(std::move(edit.edit), edit.hint) : true;
}

}  // namespace qk::chordgrid
