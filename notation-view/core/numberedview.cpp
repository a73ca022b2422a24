#include "notation-view/core/numberedview.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/chordtables.h"
#include "model/chords.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "model/symbols.h"
#include "notation-engine/chordname.h"
#include "notation-engine/draw/notationdraw.h"
#include "notation-engine/measureroom.h"
#include "viewframe/core/docdata.h"
#include "viewframe/core/docedit.h"

namespace qk::gallidor {

// ---- SoundingNotes ---------------------------------------------------------------------

void SoundingNotes::Start(int slot, int track, int key, int velocity) {
    if (slot < 0 || slot >= kSlots || key < 0 || key > 127) return;
    Stop(slot);
    if (site_) site_->NoteOn(track, key, velocity);
    slots_[static_cast<std::size_t>(slot)] = Slot{track, key};
}

void SoundingNotes::Stop(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    if (s.key >= 0 && site_) site_->NoteOff(s.track, s.key);
    s = Slot{};
}

void SoundingNotes::StopAll() {
    for (int i = 0; i < kSlots; ++i) Stop(i);
}

bool SoundingNotes::IsSounding(int slot) const {
    return slot >= 0 && slot < kSlots && slots_[static_cast<std::size_t>(slot)].key >= 0;
}

int SoundingNotes::CountSounding() const {
    return static_cast<int>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.key >= 0; }));
}

// ---- CNumberedViewLogic ----------------------------------------------------------------

CNumberedViewLogic::CNumberedViewLogic(CQkDocumentData& doc, IViewSite* site)
    : doc_(doc),
      song_(doc.GetSong()),
      site_(site),
      commit_(site ? CommitFn([site](std::unique_ptr<DocEdit> edit, const DocChangeHint& hint) {
                  return site->CommitEdit(std::move(edit), hint);
              })
                   : CommitFn()),
      sounding_(site),
      window_(doc.GetSong()),
      generation_(doc.GetGeneration()) {
    staff_.Init(song_, &window_, false);
    numbered_.Init(song_, &window_, false);
    lyrics_.Attach(song_, &window_, &numbered_);
    staff_.SetRowMode(clef_);
    // Alone the view enters with the Write tool.
    ownState_.SetTool(EditTool::kWrite);
    ApplyEntrySettings();
}

CNumberedViewLogic::~CNumberedViewLogic() { sounding_.StopAll(); }

CScoreEngine& CNumberedViewLogic::GetEngine() {
    if (notation_ == Notation::kStaff) return staff_;
    return numbered_;
}

void CNumberedViewLogic::SetNotation(Notation n) {
    if (n == notation_) return;
    CancelDrag();
    notation_ = n;
    lyrics_.Attach(song_, &window_, &GetEngine());
    Relayout();
}

void CNumberedViewLogic::SetTrack(int track) {
    if (track < 0 || track >= CMidiFile::kMaxTracks || track == track_) return;
    CancelDrag();
    track_ = track;
    current_ = nullptr;
    // The new track may have one voice only.
    voice_ = 0;
    staff_.SetVoice(0);
    numbered_.SetVoice(0);
    // Its notes and syllables need rooms of their own.
    Relayout();
}

void CNumberedViewLogic::AttachFrameState(NoteFrameState* state) {
    state_ = state != nullptr ? state : &ownState_;
    ApplyFrameState();
}

void CNumberedViewLogic::ApplyFrameState() {
    const NoteFrameState& s = *state_;
    const EditTool tool = s.GetTool() == EditTool::kLine ? EditTool::kSelect : s.GetTool();
    if (tool != tool_) {
        CancelDrag();
        tool_ = tool;
    }
    // Snap is the palette symbols' (the panel places them); notes always
    // land on the grid.
    dynamicLength_ = s.IsDynamicLength();
    // While the palette's symbols are placed, the mouse enters no note: no
    // ghost of one.
    placingSymbols_ = s.IsPlacingSymbols();
    if (placingSymbols_) hover_.reset();
    ApplyEntrySettings();
    if (window_.GetGridMode() != s.GetGridMode() || window_.GetZoom() != s.GetZoom()) {
        window_.SetGridMode(s.GetGridMode());
        window_.SetZoom(s.GetZoom());
        Relayout();
    }
}

void CNumberedViewLogic::ApplyEntrySettings() {
    const NoteFrameState& s = *state_;
    staff_.SetNoteValue(s.GetLengthCode(), s.GetDots());
    numbered_.SetNoteValue(s.GetLengthCode(), s.GetDots());
    stepTicks_ = numbered_.GetInputTicks();
    // Both engines: the numbered one enters whichever notation is shown.
    octave_ = s.GetOctave();
    staff_.SetBaseKey(s.GetBaseKey());
    numbered_.SetBaseKey(s.GetBaseKey());
}

void CNumberedViewLogic::SetTool(EditTool tool) {
    CancelDrag();
    state_->SetTool(tool);
    tool_ = tool;
}

void CNumberedViewLogic::SetSnap(bool snap) {
    state_->SetSnap(snap);
    snap_ = snap;
}

void CNumberedViewLogic::SetDynamicLength(bool on) {
    state_->SetDynamicLength(on);
    dynamicLength_ = on;
}

void CNumberedViewLogic::SetNoteValue(int code, int dots) {
    if (code < 1 || code > 6) return;
    state_->SetLength(code - 1, dots);
    ApplyEntrySettings();
}

void CNumberedViewLogic::SetOctave(int shift) {
    state_->SetOctave(shift);
    ApplyEntrySettings();
}

void CNumberedViewLogic::SetGridMode(int mode) {
    // The 32nd is entered with the fine grid only (the state falls back to
    // the 16th).
    state_->SetGridMode(mode);
    window_.SetGridMode(state_->GetGridMode());
    ApplyEntrySettings();
    Relayout();
}

void CNumberedViewLogic::SetPitchStep(int pixels) {
    if (pixels == 1 || pixels == 2 || pixels == 4 || pixels == 8) pitchStep_ = pixels;
}

int CNumberedViewLogic::ScaledY(int y) const {
    // The numbered engine reads 2 pixels a step from its top y.
    const int top = numbered_.GetTopY();
    return top - (top - y) / pitchStep_ * 2;
}

namespace {

// A cursor line from y `from` to `to` at x: white, and black beside it.
void PaintCursorLine(qk::Canvas& dc, int x, int from, int to) {
    if (to <= from) return;
    dc.SetPen(qk::Pen::Solid(qk::kWhite));
    dc.MoveTo(x, from);
    dc.LineTo(x, to);
    dc.SetPen(qk::Pen::Solid(qk::kBlack));
    dc.MoveTo(x + 1, from);
    dc.LineTo(x + 1, to);
}

}  // namespace

qk::Rect CNumberedViewLogic::DigitBox(int x, int lineY, int octave) const {
    // The digit stands in the upper part of its text cell, which starts at
    // DigitTop and reaches the line; octave dots go above or below. A few
    // pixels stay clear above it.
    constexpr int k = CHitArea::kHalfSize;
    const int dot = MulDiv(dpi_, 5, 96);
    return {x - k, numbered_.DigitTop(lineY) - MulDiv(dpi_, 4, 96) - std::max(0, octave) * dot, x + k + 1,
            lineY + 1 + std::max(0, -octave) * dot};
}

std::vector<qk::Rect> CNumberedViewLogic::NoteBoxes() const {
    constexpr int k = CHitArea::kHalfSize;
    std::vector<qk::Rect> boxes;
    for (const CHitArea& a : numbered_.GetHitAreas()) {
        if (a.kind != 0 || a.item == nullptr) continue;
        // The digit with its dots, and the hit area (the length marks under it).
        const qk::Rect digit = DigitBox(a.x, a.y, qk::notation::NumberedOctave(a.item->key));
        boxes.push_back({digit.left, std::min(digit.top, a.y - k), digit.right, std::max(digit.bottom, a.y + k + 1)});
    }
    return boxes;
}

void CNumberedViewLogic::PaintHoverLine(qk::Canvas& dc, int x) {
    // The stretches of the notes the two pixel columns cross, top first.
    std::vector<std::pair<int, int>> gaps;
    for (const qk::Rect& box : NoteBoxes())
        if (box.left <= x + 1 && x < box.right) gaps.emplace_back(box.top, box.bottom);
    std::sort(gaps.begin(), gaps.end());
    int from = kChordRowHeight;
    for (const auto& [top, bottom] : gaps) {
        PaintCursorLine(dc, x, from, top);
        from = std::max(from, bottom);
    }
    PaintCursorLine(dc, x, from, height_);
}

std::optional<qk::Point> CNumberedViewLogic::HoverNotePlace() {
    if (!hover_ || !laidOut_) return std::nullopt;
    const qk::Point mouse = *hover_;
    // The ghost note takes a digit's box, with its octave dots above or below.
    numbered_.SetPitchFromY(ScaledY(mouse.y));
    const int octave = qk::notation::NumberedOctave(numbered_.GetCurrentPitch());
    const int x = mouse.x + 3;
    const qk::Rect atMouse = DigitBox(x, mouse.y, octave);
    const int up = mouse.y - atMouse.top, down = atMouse.bottom - mouse.y;
    const std::vector<qk::Rect> notes = NoteBoxes();
    auto covered = [&](int y) -> const qk::Rect* {
        const qk::Rect ghost{atMouse.left, y - up, atMouse.right, y + down};
        for (const qk::Rect& n : notes)
            if (n.left < ghost.right && ghost.left < n.right && n.top < ghost.bottom && ghost.top < n.bottom) return &n;
        return nullptr;
    };
    // Stepped over the notes it would cover, upwards first; each step passes
    // one note, so a column of notes takes as many steps as it has notes.
    for (const bool upwards : {true, false}) {
        int y = mouse.y;
        for (std::size_t step = 0; step <= notes.size(); ++step) {
            const qk::Rect* note = covered(y);
            if (note == nullptr) {
                // At the mouse it stands where it is; moved, it stays in the notation.
                if (step == 0 || (y - up >= kChordRowHeight && y + down <= height_)) return qk::Point{x, y};
                break;
            }
            y = upwards ? note->top - down : note->bottom + up;
        }
    }
    return std::nullopt;
}

int CNumberedViewLogic::CountVoices() const {
    const CNoteList* list = song_->GetNoteList(track_);
    return list ? list->CountVoices() : 0;
}

bool CNumberedViewLogic::SetVoice(int voice) {
    if (voice < 0 || voice >= CountVoices()) return false;
    if (voice == voice_) return true;
    CancelDrag();
    voice_ = voice;
    staff_.SetVoice(voice);
    numbered_.SetVoice(voice);
    Relayout();
    return true;
}

void CNumberedViewLogic::SetClef(int clef) {
    if (clef < 0 || clef > 2) return;
    clef_ = clef;
    staff_.SetRowMode(clef);
    Relayout();
}

int CNumberedViewLogic::HeldAccidental() const {
    if (modifiers_ & 0x40) return 1;
    if (modifiers_ & 0x20) return -1;
    if (modifiers_ & 0x80) return 2;
    if (modifiers_ & 0x10) return -2;
    return 0;
}

CNoteList* CNumberedViewLogic::VoiceList() const {
    CNoteList* list = song_->GetNoteList(track_);
    return list ? list->GetListAt(voice_) : nullptr;
}

CNoteData* CNumberedViewLogic::GetCurrentNote() const {
    if (current_ == nullptr || currentGeneration_ != doc_.GetGeneration() || current_->IsDeleted()) return nullptr;
    return current_;
}

void CNumberedViewLogic::SetClientSize(int width, int height, int dpi) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    if (dpi > 0 && dpi != dpi_) {
        dpi_ = dpi;
        const int first = window_.GetFirstVisibleMeasure();
        window_.Reset(dpi);
        window_.SetFirstVisibleMeasure(first);
    }
    const bool first = !laidOut_;
    Relayout();
    // A view opened while the song is elsewhere shows where it is.
    if (first && laidOut_) FollowPlayPosition();
    scrollY_ = std::clamp(scrollY_, 0, GetVerticalRange());
}

int CNumberedViewLogic::GetFirstMeasure() const { return window_.GetFirstVisibleMeasure(); }

bool CNumberedViewLogic::FollowPlayPosition() {
    if (!laidOut_) return false;
    const int measure = doc_.GetPosition().measure;
    const int first = GetFirstMeasure();
    // While the song plays, the last shown measure is left for the next one
    // to come in at the left.
    const int shown = std::max(1, GetVisibleCount() - (doc_.IsBusy() ? 1 : 0));
    if (measure >= first && measure < first + shown) return false;
    SetFirstMeasure(measure);
    return GetFirstMeasure() != first;
}

int CNumberedViewLogic::GetScrollRange() const {
    const int count = song_->GetMeasures() ? static_cast<int>(song_->GetMeasures()->GetMeasureCount()) : 1;
    return std::max(1, count) - 1 + std::max(1, window_.GetVisibleCount());
}

int CNumberedViewLogic::GetVerticalRange() const { return std::max(0, contentBottom_ - height_); }

void CNumberedViewLogic::SetVerticalScroll(int y) {
    y = std::clamp(y, 0, GetVerticalRange());
    if (y == scrollY_) return;
    CancelDrag();
    scrollY_ = y;
}

void CNumberedViewLogic::SetFirstMeasure(int measure) {
    const int count = song_->GetMeasures() ? static_cast<int>(song_->GetMeasures()->GetMeasureCount()) : 1;
    measure = std::clamp(measure, 0, std::max(0, count - 1));
    if (measure == window_.GetFirstVisibleMeasure() && laidOut_) return;
    CancelDrag();
    window_.SetFirstVisibleMeasure(measure);
    Relayout();
}

void CNumberedViewLogic::Relayout() {
    if (width_ <= 0) return;
    const int keyMode = notation_ == Notation::kStaff ? CMeasureWindow::kKeyStaff : CMeasureWindow::kKeyNumbered;
    // The measures get the room their notes and syllables need.
    lyrics_.Attach(song_, &window_, &GetEngine());
    qk::notation::FitMeasureRooms(dpi_, GetEngine(), track_, voice_, &lyrics_, LyricFont(),
                                  [&] { window_.LayoutInWindow(0, width_, keyMode); });
    laidOut_ = true;
}

qk::FontSpec CNumberedViewLogic::LyricFont() const {
    qk::FontSpec lyricFont{"DejaVu Sans", -13};
    lyricFont.charSet = LyricCharSet();
    return lyricFont;
}

int CNumberedViewLogic::LyricY() const { return notation_ == Notation::kStaff ? TopY() + 130 : TopY() + 45; }

std::string CNumberedViewLogic::ChordName(int root, int chordType) {
    // A major triad shows the root and a blank.
    return qk::notation::ChordName(root, qk::chords::ChordTypeName(chordType), " ");
}

void CNumberedViewLogic::PaintChordRow(qk::Canvas& dc) {
    CChordPtrArray* chords = song_->GetChordArray();
    if (chords == nullptr) return;
    dc.SelectFont(qk::FontSpec{"DejaVu Sans", -13, 0, 0, 700});
    dc.SetBkMode(qk::BkMode::Transparent);
    const int tpq = std::max(1, static_cast<int>(song_->GetTicksPerQuarter()));
    std::vector<int32_t> beats;
    for (int i = 0; i < window_.GetVisibleCount(); ++i) {
        const int32_t start = window_.GetLaidStartTick(i);
        const int count = std::max(1, window_.GetLaidBeats(i));
        const int32_t beatTicks = std::max(1, tpq * 4 / std::max(1, window_.GetLaidBeatUnit(i)));
        for (int b = 0; b < count; ++b) beats.push_back(start + b * beatTicks);
    }
    // The chord grid's rule: a name where the chord changes, none at the left
    // edge for a chord that goes on from before.
    const auto named = qk::notation::NamedChords(*chords, qk::notation::BeatBeforeFirstShown(window_), beats);
    int shown = 0;
    for (std::size_t i = 0; i < beats.size(); ++i) {
        if (!named[i]) continue;
        const int x = window_.TickToX(beats[i]);
        if (x < 0) continue;
        dc.SetTextColor(shown % 2 == 0 ? qk::Rgb(198, 198, 0) : qk::Rgb(198, 0, 198));
        dc.TextOut(x + 1, 1, ChordName(named[i]->root, named[i]->type));
        ++shown;
    }
}

void CNumberedViewLogic::Paint(qk::Canvas& dc) {
    if (!laidOut_) Relayout();
    dc.FillSolidRect(qk::Rect{0, 0, width_, height_}, kBackground);
    dc.SetBkMode(qk::BkMode::Transparent);
    if (!laidOut_) {
        if (active_) dc.FillSolidRect(qk::Rect{0, 0, width_, kChordRowHeight}, qk::Rgb(224, 224, 224));
        return;
    }
    CScoreEngine& engine = GetEngine();
    engine.SetTopY(TopY());
    engine.PrepareLayout(dc, track_, voice_);
    int bottom = LyricY();
    // The lyrics under the notes, in the character set of the song's texts;
    // they are the first voice's.
    lyrics_.Attach(song_, &window_, &engine);
    if (voice_ == 0) {
        dc.SelectFont(LyricFont());
        dc.SetTextColor(qk::kBlack);
        lyrics_.Layout(dc, track_, LyricY());
        const int row = dc.GetTextExtent("A").cy;
        for (const CLyricLayout::Placed& p : lyrics_.GetPlaced()) bottom = std::max(bottom, p.y + row);
    }
    // How tall the picture is, unscrolled (a little room below).
    contentBottom_ = bottom + scrollY_ + 12;
    // The chord row and the focus mark show in the active pane, over the
    // notation scrolled under them.
    if (active_) {
        dc.FillSolidRect(qk::Rect{0, 0, width_, kChordRowHeight}, qk::Rgb(224, 224, 224));
        PaintChordRow(dc);
        // The focus mark: red over a black shadow.
        dc.SelectFont(qk::FontSpec{"DejaVu Sans", -13, 0, 0, 700});
        dc.SetTextColor(qk::kBlack);
        dc.TextOut(5, kChordRowHeight + 3, "*");
        dc.SetTextColor(qk::Rgb(255, 0, 0));
        dc.TextOut(4, kChordRowHeight + 2, "*");
    }
}

qk::CharSet CNumberedViewLogic::LyricCharSet() const {
    return qk::notation::SongTextCharSet(*song_, static_cast<qk::CharSet>(doc_.GetEnvironment().guiFont.charSet));
}

int CNumberedViewLogic::PlayCursorX() const {
    if (!laidOut_) return -1;
    const int x = window_.TickToX(doc_.GetPosition().tick);
    return x < 0 ? -1 : x;
}

qk::Rect CNumberedViewLogic::PlayCursorStrip(int32_t tick) const {
    if (!laidOut_) return {};
    const int x = window_.TickToX(tick);
    if (x < 0) return {};
    return qk::Rect{x - 1, kChordRowHeight, x + 3, height_};
}

std::optional<qk::Point> CNumberedViewLogic::GhostPoint() const {
    if (drag_) return drag_->at;
    return std::nullopt;
}

void CNumberedViewLogic::PaintOverlays(qk::Canvas& dc) {
    const int x = PlayCursorX();
    if (x >= 0) PaintCursorLine(dc, x, kChordRowHeight, height_);
    if (hover_ && !drag_ && !writing_) {
        // The Write tool's ghost: a line where the note would go and the
        // note the pitch under the mouse makes, neither over a shown note.
        const qk::Point p = *hover_;
        PaintHoverLine(dc, p.x);
        numbered_.SetCurrentAccidental(HeldAccidental());
        if (const std::optional<qk::Point> at = HoverNotePlace())
            numbered_.DrawCursorNote(dc, at->x, at->y, at->y - ScaledY(p.y));
    }
    if (writing_ && dynamicLength_ && writeAt_.x > writePress_.x) {
        // The length being drawn: a band over the chord row from the press.
        dc.FillSolidRect(qk::Rect{writePress_.x, kChordRowHeight - 6, writeAt_.x, kChordRowHeight}, qk::Rgb(0, 0, 160));
    }
    if (drag_ && drag_->note != nullptr && notation_ == Notation::kNumbered && drag_->generation == doc_.GetGeneration() &&
        laidOut_) {
        // The pitch the note would take, drawn on its line at the mouse.
        int key = 0;
        int8_t accidental = 0;
        DragPitch(*drag_, drag_->at.y, key, accidental);
        // The numbered engine reads a pitch step per two pixels from its top.
        numbered_.SetPitchFromY(numbered_.GetTopY() - (key - numbered_.GetBaseKey()) * 2);
        numbered_.SetCurrentAccidental(accidental);
        numbered_.DrawGhostNote(dc, drag_->at.x, drag_->press.y);
    }
    if (drag_) {
        // The ghost: a frame where the note would go.
        const qk::Point p = drag_->at;
        dc.SetPen(qk::Pen::Solid(qk::Rgb(0, 0, 255), 2));
        dc.SetBrush(qk::Brush::Null());
        dc.Rectangle(qk::Rect{p.x - 7, p.y - 9, p.x + 8, p.y + 9});
    }
}

bool CNumberedViewLogic::OnUpdate(const DocChangeHint& hint) {
    if (doc_.GetGeneration() != generation_) {
        // The notes were rebuilt: no pointer into them stays.
        generation_ = doc_.GetGeneration();
        drag_.reset();
        current_ = nullptr;
        sounding_.StopAll();
        held_.fill(false);
    }
    // The song's chain may have fewer voices now (new notes, a voice taken
    // back by Undo).
    if (voice_ >= std::max(1, CountVoices())) {
        CancelDrag();
        voice_ = 0;
        staff_.SetVoice(0);
        numbered_.SetVoice(0);
    }
    // The view follows the play position wherever it goes (playback, the
    // transport, another view).
    if (hint.kind == DocChangeHint::Kind::kPlayPosition) return FollowPlayPosition();
    Relayout();
    return true;
}

void CNumberedViewLogic::OnLeftDown(int x, int y) {
    CancelDrag();
    if (!laidOut_) return;
    // A click on the chord row (of the active pane: the others show none)
    // asks the main frame to edit the chord there.
    if (active_ && y <= kChordRowHeight) {
        // The beat under the click.
        int measure = 0, beat = 0, tickInBeat = 0;
        if (window_.XToTick(x, false) < 0 || window_.XToMeasureBeat(x, measure, beat, tickInBeat, false) < 0) return;
        const int32_t tick = window_.MeasureBeatToTick(measure, beat, 0);
        if (tick < 0 || site_ == nullptr) return;
        CChordPtrArray* chords = song_->GetChordArray();
        CChordData* root = chords ? chords->FindLastBefore(tick, ChordValue::kRoot) : nullptr;
        CChordData* type = chords ? chords->FindLastBefore(tick, ChordValue::kChordType) : nullptr;
        site_->EditChord({tick, static_cast<uint8_t>(root ? root->value : 0), static_cast<uint8_t>(type ? type->value : 0)});
        return;
    }
    CScoreEngine& engine = GetEngine();
    if (tool_ == EditTool::kSelect) {
        if (CNoteData* note = engine.HitTestNote(x, y)) {
            CNoteList* list = VoiceList();
            // Group members keep their place in their group: they are not dragged.
            if (list == nullptr || list->FindHead(note) != nullptr) return;
            drag_ = Drag{note, nullptr, {x, y}, {x, y}, doc_.GetGeneration()};
            return;
        }
        CSymbolData* symbol = engine.HitTestSymbol(x, y, nullptr);
        if (symbol != nullptr && symbol->type >= kFirstDraggedSymbol && !symbol->IsDeleted())
            drag_ = Drag{nullptr, symbol, {x, y}, {x, y}, doc_.GetGeneration()};
        return;
    }
    if (tool_ == EditTool::kDelete) {
        DeleteAt(x, y);
        return;
    }
    if (tool_ == EditTool::kWrite && IsWriteEnabled()) {
        writing_ = true;
        writePress_ = {x, y};
        writeAt_ = {x, y};
        numbered_.SetCurrentAccidental(HeldAccidental());
        const int key = numbered_.KeyFromY(ScaledY(y));
        if (key > 0 && key < 128) sounding_.Start(SoundingNotes::kMouseSlot, track_, key, kEntryVelocity);
    }
}

bool CNumberedViewLogic::OnMouseMove(int x, int y) {
    mouseX_ = x;
    if (drag_) drag_->at = {x, y};
    if (writing_) writeAt_ = {x, y};
    if (drag_ || writing_) return true;
    const std::optional<qk::Point> was = hover_;
    hover_.reset();
    if (tool_ == EditTool::kWrite && !placingSymbols_ && IsWriteEnabled() && laidOut_ && y > kChordRowHeight) {
        const int32_t tick = window_.XToTick(x, snap_);
        const CNoteList* list = VoiceList();
        const bool triplet = window_.GetGridMode() == CMeasureWindow::kGridTriplet;
        if (tick >= 0 && list != nullptr && (triplet || !list->IsInGroupAt(tick))) hover_ = qk::Point{x, y};
    }
    return hover_.has_value() || was.has_value();
}

void CNumberedViewLogic::OnLeftUp(int x, int y) {
    sounding_.StopAll();
    if (drag_) {
        const Drag drag = *drag_;
        drag_.reset();
        if (drag.generation != doc_.GetGeneration()) return;
        if (drag.symbol != nullptr)
            DropSymbol(drag, x, y);
        else
            DropNote(drag, x, y);
        return;
    }
    if (!writing_) return;
    writing_ = false;
    if (VoiceList() == nullptr) return;
    // With the dynamic length (not in triplet mode) the drag gives the
    // length: from the press to the release, at least one grid unit.
    int32_t length = -1;
    if (dynamicLength_ && window_.GetGridMode() != CMeasureWindow::kGridTriplet) {
        // The length goes from the press to the release, at least one grid
        // unit; the band stays right of the press.
        const int32_t from = window_.XToTick(writePress_.x, snap_);
        const int32_t to = window_.XToTick(x, snap_);
        const int32_t unit = std::max(1, window_.GetTicksPerUnit());
        length = from >= 0 && to > from ? std::max(unit, to - from) : unit;
    }
    numbered_.SetVoice(voice_);
    numbered_.SetCurrentAccidental(HeldAccidental());
    // The keys' rule: the note ends the notes held over its tick.
    int32_t touched = 0;
    CNoteData* note = numbered_.EnterNoteAtPoint(track_, writePress_.x, ScaledY(writePress_.y), length, &touched);
    if (note == nullptr) return;
    current_ = note;
    currentGeneration_ = doc_.GetGeneration();
    CommitStep(voice_, std::min<int64_t>(touched, note->GetTick()), note->GetEnd());
}

int CNumberedViewLogic::CursorAt(int x, int y) {
    if (drag_ && drag_->note != nullptr) {
        // A dragged note goes where the tick is valid and outside a tuplet group.
        const CNoteList* list = VoiceList();
        const int32_t tick = laidOut_ ? window_.XToTick(x, snap_) : -1;
        return tick >= 0 && list != nullptr && !list->IsInGroupAt(tick) ? cursor::kDrag : cursor::kRefuse;
    }
    if (drag_) return cursor::kDrag;
    CNoteData* note = nullptr;
    CSymbolData* symbol = nullptr;
    if (laidOut_ && y > (active_ ? kChordRowHeight : 0)) {
        CScoreEngine& engine = GetEngine();
        note = engine.HitTestNote(x, y);
        if (note == nullptr) symbol = engine.HitTestSymbol(x, y, nullptr);
    }
    const bool hit = note != nullptr || symbol != nullptr;
    if (tool_ == EditTool::kDelete) return hit ? cursor::kDeleteOn : cursor::kDeleteOff;
    if (placingSymbols_ && !hit) return cursor::kCross;
    if (tool_ == EditTool::kSelect) {
        if (!hit) return cursor::kArrow;
        // Group members keep their place; spans (wedges, slurs) are not dragged.
        const CNoteList* list = VoiceList();
        const bool draggable = note != nullptr ? list != nullptr && list->FindHead(note) == nullptr
                                               : symbol->type >= kFirstDraggedSymbol;
        return draggable ? cursor::kDrag : cursor::kObject;
    }
    return hit ? cursor::kDrag : cursor::kObject;
}

void CNumberedViewLogic::CommitStep(int chainIndex, int64_t first, int64_t last) {
    const auto clamp = [](int64_t t) { return static_cast<int32_t>(std::clamp<int64_t>(t, 0, INT32_MAX)); };
    if (commit_)
        commit_(MakeTrackStepEdit(track_, clamp(first), clamp(last), chainIndex),
                DocChangeHint::Range(DocChangeHint::Kind::kNotes, track_, clamp(first), clamp(last)));
}

void CNumberedViewLogic::DragPitch(const Drag& drag, int y, int& key, int8_t& accidental) const {
    const CNoteData& note = *drag.note;
    key = note.key;
    accidental = note.accidental;
    const int travel = drag.press.y - y;  // upwards raises
    int moved = key;
    if (notation_ == Notation::kStaff) {
        // A white key a half line spacing.
        const int half = std::max(1, staff_.GetLineSpacing() / 2);
        static constexpr int kWhite[7] = {0, 2, 4, 5, 7, 9, 11};
        int octave = key / 12, step = 0;
        while (step < 6 && kWhite[step + 1] <= key % 12) ++step;
        int steps = octave * 7 + step + travel / half;
        if (steps < 0) steps = 0;
        moved = steps / 7 * 12 + kWhite[steps % 7];
    } else {
        // The numbered engine's rule: a pitch step per pitchStep_ pixels, a
        // black key taken as the white key below.
        moved = key + travel / pitchStep_;
        const int pc = ((moved % 12) + 12) % 12;
        if (pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10) --moved;
    }
    if (moved >= 1 && moved <= 127 && moved != key) {
        key = moved;
        accidental = static_cast<int8_t>(HeldAccidental());
    } else if (modifiers_ != 0) {
        accidental = static_cast<int8_t>(HeldAccidental());
    }
}

bool CNumberedViewLogic::DropNote(const Drag& drag, int x, int y) {
    CNoteList* list = VoiceList();
    CNoteData* note = drag.note;
    if (list == nullptr || note == nullptr || note->IsDeleted()) return false;
    int32_t tick = window_.XToTick(x, snap_);
    if (tick < 0) return false;
    // A drag moves the note in time and in pitch; dropped inside a tuplet
    // group it keeps its tick and takes the pitch only.
    if (list->IsInGroupAt(tick)) tick = note->GetTick();
    int key = note->key;
    int8_t accidental = note->accidental;
    DragPitch(drag, y, key, accidental);
    if (tick == note->GetTick() && key == note->key && accidental == note->accidental) return false;
    auto moved = std::make_unique<CNoteData>();
    moved->CopyFrom(*note);
    moved->SetTick(tick);
    moved->key = static_cast<uint8_t>(key);
    moved->accidental = accidental;
    moved->flags = static_cast<uint8_t>(moved->flags & ~(CNoteData::kDeleted | CNoteData::kLayoutSelected));
    const int32_t from = note->GetTick();
    if (!list->DeleteNote(note, false)) {
        list->RevertPending();
        return false;
    }
    if (!list->InsertNote(moved, false)) {
        // Refused where it would go: the note stays where it was.
        list->RevertPending();
        return false;
    }
    list->CommitPending();
    const int32_t first = std::min(from, tick);
    const int32_t last = std::max(from, tick) + static_cast<int32_t>(std::min<uint32_t>(note->length, INT32_MAX / 2));
    CommitStep(voice_, first, last);
    return true;
}

bool CNumberedViewLogic::DropSymbol(const Drag& drag, int x, int y) {
    if (x == drag.press.x && y == drag.press.y) return false;
    const int32_t from = drag.symbol->startTick;
    const int32_t fromEnd = drag.symbol->endTick;
    CSymbolData* added = GetEngine().DropSymbol(drag.symbol, drag.press, {x, y}, snap_, true);
    if (added == nullptr) return false;
    const int32_t first = std::min(from, added->startTick);
    const int32_t last = std::max({fromEnd, added->endTick, added->startTick, from});
    // Symbols record in the track's first list.
    CommitStep(0, first, last);
    return true;
}

bool CNumberedViewLogic::DeleteAt(int x, int y) {
    CScoreEngine& engine = GetEngine();
    int32_t first = 0, last = 0;
    int chainIndex = voice_;
    if (CNoteData* note = engine.HitTestNote(x, y)) {
        CNoteList* list = VoiceList();
        first = note->GetTick();
        last = static_cast<int32_t>(std::min<int64_t>(note->GetEnd(), INT32_MAX));
        if (list == nullptr || !list->DeleteNote(note, true)) return false;
    } else if (CSymbolData* symbol = engine.HitTestSymbol(x, y, nullptr)) {
        first = symbol->startTick;
        last = std::max(symbol->startTick, symbol->endTick);
        if (!engine.DeleteSymbol(symbol, true)) return false;
        chainIndex = 0;
    } else {
        return false;
    }
    CommitStep(chainIndex, first, last);
    return true;
}

void CNumberedViewLogic::CancelDrag() {
    drag_.reset();
    hover_.reset();
    writing_ = false;
    sounding_.StopAll();
    held_.fill(false);
}

void CNumberedViewLogic::OnCaptureLost() { CancelDrag(); }
void CNumberedViewLogic::OnKillFocus() { CancelDrag(); }
void CNumberedViewLogic::OnClose() { CancelDrag(); }

}  // namespace qk::gallidor
