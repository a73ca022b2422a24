/*
 * Keeps a cached layout of beat lines and note bars for one track, paints from it, hit-tests
 * against it and turns mouse gestures into song edits. GetLayout compares a LayoutKey of
 * everything the layout depends on and lays the pane out again only when something differs. The
 * public geometry helpers call GetLayout first, so the measure window is laid for the current
 * width and zoom before they read it. A press starts a Drag, moves change only its ghost, and a
 * release applies at most one edit through WriteNoteAt or ApplyDrag, each ending in AfterEdit,
 * which invalidates the layout and commits one track step. One sounding key is tracked at a time;
 * every release, cancel and pointer drop silences it.
 */
#include "pianoroll/core/pianoroll.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "model/actions.h"
#include "model/measure.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "notation-engine/measurewindow.h"

namespace qk::piano {

namespace {

// Pitch classes count from C = 0, so 1, 3, 6, 8 and 10 are C#, D#, F#, G# and A#.
bool IsBlackKey(int pitchClass) {
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

// Keeps a dragged key within MIDI's 0..127.
int ClampKey(int key) { return std::clamp(key, 0, 127); }

}  // namespace

// The default length for new notes becomes one quarter note when the song reports a positive
// resolution; otherwise it stays at 120 ticks.
PianoRollController::PianoRollController(CMidiFile* song, CMeasureWindow* measures, IViewSite& site)
    : song_(song), measures_(measures), site_(site) {
    if (song_ && song_->GetTicksPerQuarter() > 0)
        currentLength_ = song_->GetTicksPerQuarter();
}

// Returns early on the same track so hover, selection and drag survive; any other track drops
// them, because they point into the old track's list.
void PianoRollController::SetTrack(int track) {
    if (track == track_)
        return;
    DropNotePointers();
    track_ = track;
}

// A first row at or past the range is pulled back to range - 1. Example: height 300 shows 20 rows,
// so the range is 108 and a first row of 110 becomes 107.
void PianoRollController::SetClientSize(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    const int range = GetRowRange();
    if (firstRow_ >= range)
        firstRow_ = std::max(0, range - 1);
}

// Example: height 300 / 15 = 20 visible rows, giving 108; a pane taller than 128 rows gives 0.
int PianoRollController::GetRowRange() const { return std::max(0, 128 - height_ / kRowHeight); }

void PianoRollController::SetFirstRow(int row) { firstRow_ = std::clamp(row, 0, GetRowRange()); }

CNoteList* PianoRollController::List() const { return song_ ? song_->GetNoteList(track_) : nullptr; }

int PianoRollController::SoundingKeyOf(const CNoteData& note) const { return song_->NoteToMidiKey(note); }

// Is never below 1, even with no song or no measure list.
int PianoRollController::MeasureCount() const {
    const CMeasurePtrArray* list = song_ ? song_->GetMeasures() : nullptr;
    return std::max(1, list ? static_cast<int>(list->GetMeasureCount()) : 1);
}

// Returns false without a measure window or when the clamped measure is already first, so the
// caller can skip a repaint.
bool PianoRollController::SetFirstMeasure(int measure) {
    if (!measures_)
        return false;
    const int first = std::clamp(measure, 0, MeasureCount() - 1);
    if (first == measures_->GetFirstVisibleMeasure())
        return false;
    measures_->SetFirstVisibleMeasure(first);
    return true;
}

// ---- layout ---------------------------------------------------------------------

PianoRollController::LayoutKey PianoRollController::CurrentLayoutKey() const {
    // The list pointer and its change count catch edits to this track, the song edit count catches
    // other edits, and the stamp catches InvalidateLayout; the rest are view settings.
    LayoutKey key;
    const CNoteList* list = List();
    key.list = list;
    key.listChanges = list ? list->GetChangeCount() : 0;
    key.songEdits = qk::SongEditCount();
    key.stamp = layoutStamp_;
    key.track = track_;
    key.width = width_;
    key.height = height_;
    key.firstRow = firstRow_;
    key.firstMeasure = measures_ ? measures_->GetFirstVisibleMeasure() : 0;
    key.zoom = measures_ ? measures_->GetZoom() : 0;
    return key;
}

// The method is const but fills the mutable cache. layoutKey_ starts empty, and an empty optional
// never equals a key, so the first call always lays out.
const PianoRollLayout& PianoRollController::GetLayout() const {
    LayoutKey key = CurrentLayoutKey();
    if (layoutKey_ != key) {
        LayOut(layout_);
        layoutKey_ = key;
        ++layoutCount_;
    }
    return layout_;
}

void PianoRollController::LayOut(PianoRollLayout& layout) const {
    // Both lists are cleared before the early return, so a pane without a measure window has an
    // empty layout.
    layout.beatLines.clear();
    layout.notes.clear();
    if (!measures_)
        return;
    // The measure window over the note area (client width - keyboard).
    measures_->LayoutZoomed(std::max(1, width_ - kKeyboardWidth));
    const int first = measures_->GetFirstVisibleMeasure();
    for (int i = 0; i < measures_->GetVisibleCount(); ++i) {
        const int beats = std::max(1, measures_->GetLaidBeats(i));
        for (int b = 0; b < beats; ++b) {
            // A negative x means the beat is not shown; drawn lines sit one pixel left of the
            // beat's first tick.
            const int x = measures_->MeasureBeatToX(first + i, b, 0);
            if (x >= 0)
                layout.beatLines.push_back({PaneX(x) - 1, b == 0});
        }
    }
    LayOutNotes(layout.notes);
}

void PianoRollController::LayOutNotes(std::vector<NoteHit>& notes) const {
    CNoteList* list = List();
    // measures_ is non-null here, because LayOut returns before calling this when it is null. The
    // walk ends at the start tick just past the last visible measure.
    if (!list || measures_->GetVisibleCount() == 0)
        return;
    const int32_t firstTick = measures_->GetLaidStartTick(0);
    const int32_t endTick = measures_->GetLaidStartTick(measures_->GetVisibleCount());
    CMidiFile::KeyRun run;
    // FindNoteFrom places the walk so that the next note it yields is the first shown.
    list->FindNoteFrom(firstTick);
    for (CNoteData* note = list->GetNextVisibleNote(); note; note = list->GetNextVisibleNote()) {
        if (note->GetTick() >= endTick)
            break;
        // A note counts as a group member when the walk reports a head for it; such notes can only
        // change key.
        const bool member = list->GetWalkHead() != nullptr;
        const int key = song_->NoteToMidiKey(*note, run);
        const int row = RowOfKey(key);
        // Skips rows above the top and rows whose top lies below the pane; a row cut off at the
        // bottom is still laid.
        if (row < 0 || row * kRowHeight > height_)
            continue;
        // A note that began before the first visible measure starts at its left edge.
        int32_t tick = note->GetTick();
        int64_t length = note->length;
        // The clipping is done in 64 bits. Example: a note at 400 of length 480 with the first
        // visible tick at 480 is laid from 480 with length 400.
        if (tick < firstTick) {
            length -= firstTick - tick;
            tick = firstTick;
        }
        if (length <= 0)
            continue;
        const Rect r = LaidNoteRect(tick, static_cast<uint32_t>(std::min<int64_t>(length, UINT32_MAX)), key);
        // A negative left means the tick is not in the visible measures.
        if (r.left < 0)
            continue;
        // The hit area is widened one pixel left to meet the beat line drawn there; NoteHit::Bar
        // takes that pixel off again.
        notes.push_back({Rect{r.left - 1, r.top, r.right, r.bottom}, note, member});
    }
}

int32_t PianoRollController::TickAtX(int x, bool snap) const {
    // Lays out first so XToTick reads a measure window laid for the present width and zoom;
    // returns -1 when no measure is visible.
    GetLayout();
    if (!measures_ || measures_->GetVisibleCount() == 0)
        return -1;
    return measures_->XToTick(LayoutX(x), snap);
}

std::optional<int> PianoRollController::XOfTick(int32_t tick) const {
    GetLayout();
    return LaidXOfTick(tick);
}

// Does not call GetLayout: LayOut uses it, and GetLayout only records the new key after LayOut
// returns, so calling it from inside would recurse.
std::optional<int> PianoRollController::LaidXOfTick(int32_t tick) const {
    if (!measures_)
        return std::nullopt;
    const int x = measures_->TickToX(tick);
    if (x < 0)
        return std::nullopt;
    return PaneX(x);
}

int PianoRollController::LengthWidth(int64_t ticks) const {
    GetLayout();
    return LaidLengthWidth(ticks);
}

int PianoRollController::LaidLengthWidth(int64_t ticks) const {
    if (!measures_)
        return 0;
    const int64_t tpu = std::max(1, measures_->GetTicksPerUnit());
    // Pixels = ticks * pixels per unit / ticks per unit, with the divisor at least 1 and the
    // result capped at 2^24. Example: 480 ticks at 120 ticks and 8 pixels per unit gives 32.
    return static_cast<int>(std::min<int64_t>(ticks * measures_->GetPixelsPerUnit() / tpu, 1 << 24));
}

uint32_t PianoRollController::UnitTicks() const {
    GetLayout();
    // Is at least one tick, even without a measure window.
    return static_cast<uint32_t>(std::max(1, measures_ ? measures_->GetTicksPerUnit() : 1));
}

Rect PianoRollController::NoteRect(int32_t tick, uint32_t length, int key) const {
    GetLayout();
    return LaidNoteRect(tick, length, key);
}

Rect PianoRollController::LaidNoteRect(int32_t tick, uint32_t length, int key) const {
    // An unshown tick gives x = -1, which callers test. The bar is inset one pixel at top and
    // bottom. Example: first row 60, key 60 is row 8, so top 121 and bottom 134.
    const int x = LaidXOfTick(tick).value_or(-1);
    const int top = RowOfKey(key) * kRowHeight + 1;
    return Rect{x, top, x + std::max(1, LaidLengthWidth(length)), top + kRowHeight - 2};
}

// ---- painting -------------------------------------------------------------------

void PianoRollController::Paint(Canvas& dc) const {
    // The keyboard is painted last, so the strip covers anything drawn into its columns.
    const PianoRollLayout& layout = GetLayout();
    dc.FillSolidRect(Rect{0, 0, width_, height_}, kButtonFace);
    PaintGrid(dc, layout);
    PaintNotes(dc, layout);
    PaintKeyboard(dc);
}

void PianoRollController::PaintGrid(Canvas& dc, const PianoRollLayout& layout) const {
    for (const PianoRollLayout::BeatLine& line : layout.beatLines) {
        dc.SetPen(Pen::Solid(line.measureStart ? kMeasureLine : kBeatLine));
        dc.MoveTo(line.x, 0);
        dc.LineTo(line.x, height_);
    }
}

void PianoRollController::PaintNotes(Canvas& dc, const PianoRollLayout& layout) const {
    for (const NoteHit& h : layout.notes) {
        const Rect bar = h.Bar();
        const bool selected = std::find(selection_.begin(), selection_.end(), h.note) != selection_.end();
        dc.FillSolidRect(bar, selected ? kSelectedColour : h.member ? kMemberColour : kNoteColour);
        dc.Draw3dRect(bar, kWhite, kBlack);
    }
}

void PianoRollController::PaintKeyboard(Canvas& dc) const {
    const int k = kKeyboardWidth;
    // The ivory strip leaves its last two columns for a black border against the note area.
    dc.FillSolidRect(Rect{0, 0, k - 2, height_}, kKeyIvory);
    dc.FillSolidRect(Rect{k - 2, 0, k, height_}, kBlack);
    dc.SelectFont(FontSpec{"Sans", -9});
    dc.SetTextAlign(TextAlign::Left | TextAlign::Top);
    // Keys fall by one per row, so a key below 0 ends the loop; rows above key 127 (row 0 at first
    // row 0 is key 128) are skipped but the loop goes on.
    for (int row = 0; row * kRowHeight < height_; ++row) {
        const int key = KeyOfRow(row);
        if (key < 0)
            break;
        if (key > 127)
            continue;
        const int top = row * kRowHeight;
        const int pc = key % 12;
        dc.SetPen(Pen::Solid(kBlack));
        // C and F get a line along their bottom edge, black keys a block two thirds of the strip
        // wide, and the other white keys a line one and a half rows down.
        if (pc == 0 || pc == 5) {
            dc.MoveTo(0, top + kRowHeight - 1);
            dc.LineTo(k - 2, top + kRowHeight - 1);
        } else if (IsBlackKey(pc)) {
            dc.FillSolidRect(Rect{0, top, (k - 2) * 2 / 3, top + kRowHeight}, kBlack);
        } else {
            dc.MoveTo(0, top + kRowHeight * 3 / 2);
            dc.LineTo(k - 2, top + kRowHeight * 3 / 2);
        }
        // The row's upper edge across the note area: the octave border above B.
        dc.SetPen(Pen::Solid(pc == 11 ? kMeasureLine : kBeatLine));
        dc.MoveTo(k, top);
        dc.LineTo(width_, top);
        if (pc == 0) {
            char label[16];
            // Octave number is key / 12, so key 60 is labelled "C5 ". The text is centred on the
            // row's bottom edge.
            std::snprintf(label, sizeof label, "C%d ", key / 12);
            dc.SetTextColor(kBlack);
            dc.SetBkColor(kKeyIvory);
            dc.SetBkMode(BkMode::Opaque);
            const Size ext = dc.GetTextExtent(label);
            dc.TextOut(0, top + kRowHeight - ext.cy / 2, label);
        }
    }
}

Rect PianoRollController::PlayCursorRect(int32_t playTick) const {
    // Is empty for a negative tick, for a tick outside the visible measures and under the keyboard
    // strip; otherwise it is a strip two pixels wide centred on the tick's x.
    if (playTick < 0)
        return {};
    const std::optional<int> x = XOfTick(playTick);
    if (!x || *x < kKeyboardWidth)
        return {};
    return Rect{*x - 1, 0, *x + 1, height_};
}

Rect PianoRollController::BandRect() const {
    if (!drag_ || !drag_->band)
        return {};
    // Normalised so a band dragged up or left still has positive size.
    return Rect{drag_->press.x, drag_->press.y, drag_->now.x, drag_->now.y}.Normalized();
}

void PianoRollController::PaintOverlay(Canvas& dc, int32_t playTick) const {
    if (const std::optional<Ghost> g = GetGhost()) {
        const Rect r = NoteRect(g->tick, g->length, g->key);
        // The ghost is drawn as a hollow 2-pixel frame only when its tick is in the visible
        // measures.
        if (r.left >= 0) {
            dc.SetPen(Pen::Solid(kBlack, 2));
            dc.SetBrush(Brush::Null());
            dc.Rectangle(r);
        }
    }
    const Rect band = BandRect();
    if (!band.IsEmpty())
        dc.FrameRect(band, Brush::Solid(kBlack));
    const Rect cursor = PlayCursorRect(playTick);
    if (!cursor.IsEmpty())
        dc.FillSolidRect(cursor, kPlayCursor);
}

// ---- hits and hover ------------------------------------------------------------

const NoteHit* PianoRollController::HitTest(Point p, NotePart* part) const {
    // Bars are in the song's order, so the first of overlapping bars wins.
    for (const NoteHit& h : GetLayout().notes) {
        if (!h.rect.Contains(p))
            continue;
        if (part) {
            const int w = h.rect.Width();
            // Group members always report the key part. Otherwise, for a bar 40 pixels wide, the
            // first 10 pixels are the start, the last 10 the length and the middle the key.
            if (h.member)
                *part = NotePart::kKey;
            else if (p.x < h.rect.left + w / 4)
                *part = NotePart::kStart;
            else if (p.x >= h.rect.right - w / 4)
                *part = NotePart::kLength;
            else
                *part = NotePart::kKey;
        }
        return &h;
    }
    return nullptr;
}

void PianoRollController::UpdateHover(Point p) {
    NotePart part = NotePart::kNone;
    const NoteHit* hit = p.x >= kKeyboardWidth ? HitTest(p, &part) : nullptr;
    hovered_ = hit ? hit->note : nullptr;
    hoveredMember_ = hit && hit->member;
    hoverPart_ = hit ? part : NotePart::kNone;
    canWrite_ = false;
    // Writing is allowed only over empty note area at an unsnapped tick inside the measures that
    // no group covers.
    if (!hit && p.x >= kKeyboardWidth) {
        const int32_t tick = TickAtX(p.x, false);
        CNoteList* list = List();
        canWrite_ = tick >= 0 && list && !list->IsInGroupAt(tick);
    }
}

std::optional<Ghost> PianoRollController::GetGhost() const {
    // Band and keyboard drags carry no note, so they have no ghost.
    if (!drag_ || !drag_->note)
        return std::nullopt;
    return drag_->ghost;
}

// ---- mouse ---------------------------------------------------------------------

bool PianoRollController::OnMouseMove(Point p, bool leftDown) {
    // Without a drag a move only updates hover and asks for no buffer repaint.
    if (!drag_) {
        UpdateHover(p);
        return false;
    }
    // now is kept even with the button up, so the band follows the pointer.
    drag_->now = p;
    if (!leftDown)
        return false;
    if (!drag_->note)
        return false;
    // Outside the note area the ghost stays where the pointer last had it.
    if (p.x < kKeyboardWidth || p.x >= width_ || p.y < 0 || p.y >= height_)
        return false;
    Ghost g = drag_->ghost;
    switch (drag_->part) {
    // The edge moves by the pointer's travel from the press, not to the pointer, so grabbing
    // inside the left quarter does not make the note jump; an unshown original tick falls back to
    // the press x.
    case NotePart::kStart: {
        // Where the note's left edge goes, as far as the pointer moved.
        const std::optional<int> x0 = XOfTick(drag_->original.tick);
        const int edge = (x0 ? *x0 : drag_->press.x) + (p.x - drag_->press.x);
        const int32_t tick = TickAtX(edge, snap_);
        if (tick >= 0)
            g.tick = tick;
        break;
    }
    case NotePart::kLength: {
        const int32_t end = TickAtX(p.x, snap_);
        if (end >= 0)
            g.length = static_cast<uint32_t>(std::max<int64_t>(UnitTicks(), int64_t{end} - g.tick));
        break;
    }
    case NotePart::kKey:
        g.key = ClampKey(KeyAtY(p.y));
        break;
    case NotePart::kNone:
        break;
    }
    // The new key sounds as soon as it changes; the last key stays sounding until the release.
    if (g.key != drag_->ghost.key)
        Sound(g.key);
    drag_->ghost = g;
    return false;
}

bool PianoRollController::OnLeftDown(Point p) {
    // Ends any earlier drag and silences its key before a new gesture starts.
    CancelDrag();
    if (p.x < kKeyboardWidth) {
        // The keyboard sounds its key until the button is released.
        const int key = KeyAtY(p.y);
        if (key >= 0 && key <= 127)
            Sound(key);
        // A keyboard press starts a drag without a note, so the release only silences the key.
        drag_ = Drag{p, NotePart::kNone, nullptr, {}, {}, true, false, p};
        return false;
    }
    UpdateHover(p);
    switch (tool_) {
    case EditTool::kWrite:
        if (hovered_) {
            const Ghost original{hovered_->GetTick(), hovered_->length, SoundingKeyOf(*hovered_)};
            // The drag's original and ghost start equal; a release with an unchanged ghost writes
            // nothing.
            drag_ = Drag{p, hoverPart_, hovered_, original, original, false, false, p};
            if (hoverPart_ == NotePart::kKey)
                Sound(original.key);
            return false;
        }
        return WriteNoteAt(p);
    case EditTool::kDelete:
        if (hovered_) {
            CNoteList* list = List();
            CNoteData* note = hovered_;
            const int32_t first = note->GetTick();
            const int32_t last = static_cast<int32_t>(std::min<int64_t>(note->GetEnd(), INT32_MAX));
            // The hovered note and the selection drop the pointer before DeleteNote, so nothing
            // holds it afterwards.
            hovered_ = nullptr;
            hoverPart_ = NotePart::kNone;
            std::erase(selection_, note);
            if (list && list->DeleteNote(note, true)) {
                AfterEdit(first, last);
                return true;
            }
            return false;
        }
        // On empty space the Delete tool starts a drag that is neither band nor note, which the
        // release ignores.
        drag_ = Drag{p, NotePart::kNone, nullptr, {}, {}, false, false, p};
        return false;
    case EditTool::kSelect:
        drag_ = Drag{p, NotePart::kNone, nullptr, {}, {}, false, true, p};
        return false;
    default:
        return false;
    }
}

bool PianoRollController::OnLeftUp(Point p) {
    if (!drag_) {
        Silence();
        return false;
    }
    // The drag is copied and reset before anything is applied, so ApplyDrag and the site see no
    // drag in progress.
    Drag drag = *drag_;
    drag.now = p;
    drag_.reset();
    Silence();
    if (drag.band) {
        const Rect band = Rect{drag.press.x, drag.press.y, p.x, p.y}.Normalized();
        // The band replaces the selection with every bar it touches, and asks for a repaint so the
        // selected colour shows.
        selection_.clear();
        for (const NoteHit& h : GetLayout().notes)
            if (!h.rect.Intersect(band).IsEmpty())
                selection_.push_back(h.note);
        return true;
    }
    if (!drag.note || drag.ghost == drag.original)
        return false;
    return ApplyDrag(drag);
}

bool PianoRollController::CancelDrag() {
    Silence();
    if (!drag_)
        return false;
    drag_.reset();
    return false;
}

// Writes a note at the point (one undo step); the written note sounds until
// the button is released.
bool PianoRollController::WriteNoteAt(Point p) {
    CNoteList* list = List();
    const int32_t tick = TickAtX(p.x, snap_);
    const int key = KeyAtY(p.y);
    // Refuses when there is no list, the tick is outside the measures, the key is outside 0..127
    // or the tick lies inside a group.
    if (!list || tick < 0 || key < 0 || key > 127 || list->IsInGroupAt(tick))
        return false;
    int stored = key;
    // The row's sounding key is turned into the stored key at that tick. The length is the current
    // length, but at least one unit.
    song_->ApplyKeyOffset(stored, tick);
    auto note = CNoteData::FromMidiKey(stored, kNewNoteVelocity, std::max(currentLength_, UnitTicks()));
    note->SetTick(tick);
    note->flags = 0;
    CNoteData* written = list->InsertNewNote(std::move(note));
    if (!written)
        return false;
    Sound(key);
    AfterEdit(tick, static_cast<int32_t>(std::min<int64_t>(written->GetEnd(), INT32_MAX)));
    hovered_ = written;
    hoverPart_ = NotePart::kStart;
    return true;
}

// The one change a drag makes: the note is deleted and a copy with the
// ghost's values inserted, as one step; a refused insertion puts the note back.
bool PianoRollController::ApplyDrag(const Drag& drag) {
    CNoteList* list = List();
    CNoteData* note = drag.note;
    // A note already deleted is not moved.
    if (!list || !note || note->IsDeleted())
        return false;
    auto copy = std::make_unique<CNoteData>();
    copy->CopyFrom(*note);
    copy->SetTick(drag.ghost.tick);
    copy->length = std::max(drag.ghost.length, 1u);
    // The key is split again only when it changed, so an unchanged note keeps its stored key and
    // accidental.
    if (drag.ghost.key != drag.original.key) {
        int stored = drag.ghost.key;
        song_->ApplyKeyOffset(stored, drag.ghost.tick);
        CNoteData::SplitMidiKey(stored, copy->key, copy->accidental);
    }
    // The group test comes before the deletion, so a refused move leaves the list untouched.
    if (drag.ghost.tick != drag.original.tick && list->IsInGroupAt(drag.ghost.tick))
        return false;
    // The deletion is left pending; the insertion with commit set makes both one step, and
    // RevertPending undoes the pending deletion when the insertion fails.
    if (!list->DeleteNote(note, false))
        return false;
    CNoteData* raw = copy.get();
    if (!list->InsertNote(copy, true)) {
        list->RevertPending();
        return false;
    }
    // A length drag sets the length that new notes get.
    if (drag.part == NotePart::kLength)
        currentLength_ = raw->length;
    // The selection and hover move to the copy, since the old note is deleted.
    std::replace(selection_.begin(), selection_.end(), note, raw);
    hovered_ = raw;
    // The step covers the old and the new extent. Example: a note of 240 moved from 480 to 960
    // gives 480 .. 1200.
    const int64_t first = std::min<int64_t>(drag.original.tick, drag.ghost.tick);
    const int64_t last = std::max<int64_t>(int64_t{drag.original.tick} + drag.original.length,
                                           int64_t{drag.ghost.tick} + drag.ghost.length);
    AfterEdit(static_cast<int32_t>(first), static_cast<int32_t>(std::min<int64_t>(last, INT32_MAX)));
    return true;
}

bool PianoRollController::DeleteSelection() {
    CNoteList* list = List();
    if (!list || selection_.empty())
        return false;
    // Notes already deleted are skipped; each deletion stays pending until one CommitPending, so
    // all of them are one step.
    int64_t first = INT32_MAX, last = 0;
    bool any = false;
    for (CNoteData* note : selection_) {
        if (note->IsDeleted())
            continue;
        first = std::min<int64_t>(first, note->GetTick());
        last = std::max<int64_t>(last, note->GetEnd());
        // DeleteNote comes first in the expression, so it runs for every note even after one
        // succeeded.
        any = list->DeleteNote(note, false) || any;
    }
    selection_.clear();
    hovered_ = nullptr;
    hoverPart_ = NotePart::kNone;
    if (!any)
        return false;
    list->CommitPending();
    AfterEdit(static_cast<int32_t>(first), static_cast<int32_t>(std::min<int64_t>(last, INT32_MAX)));
    return true;
}

bool PianoRollController::OnUpdate(const DocChangeHint& hint) {
    // Pointers are dropped before the play-position return, so a rebuild is never missed.
    if (hint.rebuildsNotes) DropNotePointers();
    if (hint.kind == DocChangeHint::Kind::kPlayPosition) return false;
    // Whatever else the document tells of may move the notes' bars.
    InvalidateLayout();
    // Re-clamps the first measure to the song's possibly changed measure count.
    if (measures_) SetFirstMeasure(measures_->GetFirstVisibleMeasure());
    return true;
}

void PianoRollController::AfterEdit(int32_t first, int32_t last) {
    InvalidateLayout();
    // Makes sure the track exists in the song and the measure count covers the edit before the
    // site records the step.
    if (song_->GetTrackCount() <= track_)
        song_->SetTrackCount(track_ + 1);
    song_->UpdateMeasureCount();
    site_.CommitTrackStep(track_, first, last);
}

void PianoRollController::Sound(int key) {
    // The same key on the same track keeps sounding; any other key silences the previous one
    // first.
    if (soundingKey_ == key && soundingTrack_ == track_)
        return;
    Silence();
    soundingKey_ = key;
    soundingTrack_ = track_;
    site_.NoteOn(track_, key, kNewNoteVelocity);
}

void PianoRollController::Silence() {
    // -1 means nothing sounds. NoteOff goes to the stored track, so a key started before SetTrack
    // is stopped on its own track.
    if (soundingKey_ < 0)
        return;
    site_.NoteOff(soundingTrack_, soundingKey_);
    soundingKey_ = -1;
}

void PianoRollController::DropNotePointers() {
    // Silenced first, so no key keeps sounding once the drag that started it is gone.
    Silence();
    // The bars point into the contents that went: nothing may read them again.
    layout_.notes.clear();
    InvalidateLayout();
    hovered_ = nullptr;
    hoverPart_ = NotePart::kNone;
    selection_.clear();
    drag_.reset();
}

}  // namespace qk::piano
