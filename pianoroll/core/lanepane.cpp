/*
 * Draws and edits the lane under the piano roll: note velocities, a tempo curve, stems for pitch
 * bend, pressure or controller events, or a bar for each beat in the program lane. The lane
 * borrows the roll controller's layout (measure window, beat lines, note hit areas and the
 * tick-to-x mapping) so it lines up with the note pane, and it reads its values from the song's
 * lists. A press starts a stroke with the roll's current tool, moves extend it, and the release
 * writes it and commits it through the site as one document step. The scale is kScaleHeight tall
 * and scrolls by verticalPosition_, kept in range by SetClientSize.
 */
#include "pianoroll/core/lanepane.h"

#include <algorithm>
#include <cstdio>

#include "model/actions.h"
#include "model/events.h"
#include "model/midifile.h"
#include "notation-engine/measurewindow.h"
#include "viewframe/core/docedit.h"

namespace qk::piano {

using lanes::LaneKind;

namespace {

constexpr Color kScaleLine{160, 160, 160};
constexpr Color kStrip{255, 255, 240};

}  // namespace

LanePaneController::LanePaneController(CMidiFile* song, PianoRollController& roll, IViewSite& site)
    : song_(song), roll_(roll), site_(site) {}

bool LanePaneController::OnUpdate(const DocChangeHint& hint) {
    // A hint that rebuilds the notes drops any stroke under way; every hint except a play position
    // asks for a repaint.
    if (hint.rebuildsNotes) CancelStroke();
    return hint.kind != DocChangeHint::Kind::kPlayPosition;
}

void LanePaneController::SetLane(int lane, int controllerIndex) {
    // A lane or controller index out of range is ignored and the old one stays; the stroke belongs
    // to the old lane, so it is cleared.
    if (lane >= static_cast<int>(LaneKind::kVelocity) && lane <= static_cast<int>(LaneKind::kController))
        lane_ = static_cast<LaneKind>(lane);
    if (controllerIndex >= 0 && controllerIndex < lanes::kLaneControllerCount)
        controllerIndex_ = controllerIndex;
    stroke_.Clear();
    overBar_ = false;
}

void LanePaneController::SetClientSize(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    // The scroll range is how much taller the scale is than the pane, at least 1; the old position
    // is clamped to the new range again.
    verticalRange_ = std::max(1, kScaleHeight - height_);
    SetVerticalPosition(verticalPosition_);
}

void LanePaneController::SetVerticalPosition(int position) {
    // A pane as tall as the scale shows it whole.
    const int range = height_ >= kScaleHeight ? 0 : verticalRange_;
    verticalPosition_ = std::clamp(position, 0, range);
}

lanes::LaneScale LanePaneController::Scale() const { return lanes::LaneScaleOf(lane_, kUnit, verticalPosition_); }

lanes::TickAtX LanePaneController::TickAt() const {
    // The function captures this, so it is only valid while the controller lives.
    return [this](int x) { return roll_.TickAtX(x, false); };
}

CEventList* LanePaneController::Events() const { return song_ ? song_->GetEventList(roll_.GetTrack()) : nullptr; }

// ---- painting -------------------------------------------------------------------------

void LanePaneController::Paint(Canvas& dc) {
    // The lanes stand under the note pane's measures and bars, as it lays them out.
    roll_.GetLayout();
    dc.FillSolidRect(Rect{0, 0, width_, height_}, PianoRollController::kButtonFace);
    // The program lane has bars but no grid, values or stroke; the scale goes last so its strip
    // covers whatever was drawn left of the keyboard width.
    if (lane_ == LaneKind::kProgram) {
        PaintPatches(dc);
    } else {
        PaintGrid(dc);
        dc.SetPen(Pen::Solid(kValueColour, 2));
        switch (lane_) {
        case LaneKind::kVelocity: PaintVelocities(dc); break;
        case LaneKind::kTempo: PaintTempo(dc); break;
        default: PaintEventStems(dc); break;
        }
        PaintStroke(dc);
    }
    PaintScale(dc);
}

void LanePaneController::PaintGrid(Canvas& dc) {
    const int k = PianoRollController::kKeyboardWidth;
    // The note pane's beat lines, down to the lane's base.
    for (const PianoRollLayout::BeatLine& line : roll_.GetLayout().beatLines) {
        dc.SetPen(Pen::Solid(line.measureStart ? PianoRollController::kMeasureLine : PianoRollController::kBeatLine));
        dc.MoveTo(line.x, 0);
        dc.LineTo(line.x, BaseY());
    }
    dc.SetPen(Pen::Solid(kScaleLine));
    // Five scale lines one kUnit apart, moved up by the scroll position.
    for (int i = 0; i <= 4; ++i) {
        const int y = kUnit * i - verticalPosition_;
        dc.MoveTo(k, y);
        dc.LineTo(width_, y);
    }
}

// The keyboard's strip with the scale's labels, right-aligned 3 pixels left of
// the value area: the top one below its line, the bottom one above it, the
// others centred on theirs.
void LanePaneController::PaintScale(Canvas& dc) {
    const int k = PianoRollController::kKeyboardWidth;
    // A light strip, then a black edge two pixels wide at the keyboard's right side.
    dc.FillSolidRect(Rect{0, 0, k - 2, height_}, kStrip);
    dc.FillSolidRect(Rect{k - 2, 0, k, height_}, kBlack);
    if (lane_ == LaneKind::kProgram)
        return;
    dc.SelectFont(FontSpec{"Sans", -9});
    dc.SetTextColor(kBlack);
    dc.SetBkMode(BkMode::Transparent);
    const lanes::LaneScale scale = Scale();
    for (int i = 0; i <= 4; ++i) {
        const int y = kUnit * i - verticalPosition_;
        char label[16];
        std::snprintf(label, sizeof label, "%d", scale.RawValueAtY(y));
        const int h = dc.GetTextExtent(label).cy;
        // For a line at y 40 with a text height of 12, the labels start at 41 for the top line, 28
        // for the bottom line and 34 for the others.
        const int top = i == 0 ? y + 1 : i == 4 ? y - h : y - h / 2;
        dc.SetTextAlign(TextAlign::Right | TextAlign::Top);
        dc.TextOut(k - 3, top, label);
    }
}

void LanePaneController::Stem(Canvas& dc, int x, int fromY, int toY) {
    // Stems over the keyboard strip or past the right edge are skipped.
    if (x < PianoRollController::kKeyboardWidth || x >= width_)
        return;
    // The two pixels of the pen lie over the note's first two columns.
    dc.MoveTo(x + 1, fromY);
    dc.LineTo(x + 1, toY);
}

void LanePaneController::PaintVelocities(Canvas& dc) {
    const lanes::LaneScale scale = Scale();
    for (const NoteHit& h : roll_.GetHitAreas()) {
        if (!h.note || h.note->IsDeleted())
            continue;
        // Each stem stands at the note's left + 1; WriteStroke gives the stroke the same x, so a
        // stroke meets the stems where they are drawn.
        Stem(dc, h.rect.left + 1, BaseY(), scale.YOfValue(h.note->velocity));
    }
}

void LanePaneController::PaintTempo(Canvas& dc) {
    const CMeasureWindow* mw = roll_.GetMeasures();
    // Nothing is drawn without a song or measures, or when no measure is visible.
    if (!song_ || !mw || mw->GetVisibleCount() == 0)
        return;
    const lanes::LaneScale scale = Scale();
    const int32_t firstTick = mw->GetLaidStartTick(0);
    // The ticks run from the first visible measure to the start of the measure after the last
    // visible one.
    const int32_t endTick = mw->GetLaidStartTick(mw->GetVisibleCount());
    const CTempoList& tempo = *song_->GetTempoList();
    int x = PianoRollController::kKeyboardWidth;
    // The curve starts at the keyboard edge with the tempo in force at firstTick, clamped into the
    // scale.
    int y = scale.YOfValue(std::clamp(tempo.GetTempoAt(firstTick), scale.minValue, scale.maxValue));
    dc.MoveTo(x, y);
    // The curve is a step line: across to each change's x, then up or down to its value. The break
    // depends on the list being in tick order.
    for (const CTempoData& t : tempo) {
        if (t.GetTick() <= firstTick)
            continue;
        if (t.GetTick() >= endTick)
            break;
        const std::optional<int> tx = roll_.XOfTick(t.GetTick());
        if (!tx)
            continue;
        // max keeps the line from running back left when a change maps left of the last x.
        x = std::max(x, *tx);
        dc.LineTo(x, y);
        y = scale.YOfValue(std::clamp(t.GetTempo(), scale.minValue, scale.maxValue));
        dc.LineTo(x, y);
    }
    // The last tempo runs on to the right edge.
    dc.LineTo(width_, y);
}

void LanePaneController::PaintEventStems(Canvas& dc) {
    const CMeasureWindow* mw = roll_.GetMeasures();
    CEventList* events = Events();
    if (!events || !mw || mw->GetVisibleCount() == 0)
        return;
    const lanes::LaneScale scale = Scale();
    const int32_t firstTick = mw->GetLaidStartTick(0);
    const int32_t endTick = mw->GetLaidStartTick(mw->GetVisibleCount());
    const bool bend = lane_ == LaneKind::kPitchBend;
    // Pitch bend goes both ways, so its stems start at the centre line; the other lanes start at
    // the base.
    const int from = bend ? CentreY() : BaseY();
    const int controller = GetController();
    // next moves tick to the lane's next event and returns that event's value; the loop ends when
    // tick becomes negative or reaches endTick.
    auto next = [&](int32_t& tick) {
        switch (lane_) {
        case LaneKind::kPitchBend: return events->GetNextPitchBend(tick);
        case LaneKind::kPressure: return events->GetNextChannelPressure(tick);
        default: return events->GetNextController(controller, tick);
        }
    };
    // The first stem shows the value in force at firstTick, so the lane shows a value even when no
    // event falls in view.
    int value = bend                           ? events->GetPitchBendAt(firstTick)
                : lane_ == LaneKind::kPressure ? events->GetChannelPressureAt(firstTick)
                                               : events->GetControllerAt(controller, firstTick);
    int32_t tick = firstTick;
    for (;;) {
        // A tick with no x in the pane gets no stem, but the walk goes on.
        if (const std::optional<int> x = roll_.XOfTick(tick))
            Stem(dc, *x, from, scale.YOfValue(std::clamp(value, scale.minValue, scale.maxValue)));
        value = next(tick);
        if (tick < 0 || tick >= endTick)
            break;
    }
}

Rect LanePaneController::BeatBarRect(int visibleMeasure, int beat) const {
    const CMeasureWindow* mw = roll_.GetMeasures();
    if (!mw || visibleMeasure < 0 || visibleMeasure >= mw->GetVisibleCount() || beat < 0 ||
        beat >= mw->GetLaidBeats(visibleMeasure))
        return {};
    // A negative x means the beat has no place in the pane, which gives an empty rectangle.
    const int x = mw->MeasureBeatToX(mw->GetFirstVisibleMeasure() + visibleMeasure, beat, 0);
    if (x < 0)
        return {};
    const int left = PianoRollController::PaneX(x) - 1;
    // The first beat of a measure stands taller: the others are 2/3 of it.
    const int h = beat == 0 ? kUnit : kUnit * 2 / 3;
    return Rect{left, BarLineY() - h, left + kBarWidth, BarLineY()};
}

int32_t LanePaneController::HitTestBeatBar(Point p) const {
    const CMeasureWindow* mw = roll_.GetMeasures();
    if (!mw)
        return -1;
    // The first bar that contains the point wins and gives its beat's start tick; -1 means no bar
    // was hit.
    for (int i = 0; i < mw->GetVisibleCount(); ++i)
        for (int b = 0; b < mw->GetLaidBeats(i); ++b)
            if (BeatBarRect(i, b).Contains(p))
                return mw->MeasureBeatToTick(mw->GetFirstVisibleMeasure() + i, b, 0);
    return -1;
}

void LanePaneController::PaintPatches(Canvas& dc) {
    const CMeasureWindow* mw = roll_.GetMeasures();
    CEventList* events = Events();
    if (!mw)
        return;
    dc.SelectFont(FontSpec{"Sans", -10});
    dc.SetTextColor(kPatchNameColour);
    dc.SetBkMode(BkMode::Transparent);
    dc.SetTextAlign(TextAlign::Left | TextAlign::Top);
    // first and shown track the patch of the last bar drawn, so a name appears only where the
    // patch changes.
    bool first = true;
    uint32_t shown = 0;
    for (int i = 0; i < mw->GetVisibleCount(); ++i) {
        for (int b = 0; b < mw->GetLaidBeats(i); ++b) {
            const Rect bar = BeatBarRect(i, b);
            // Beats with no place and bars past the right edge are skipped, and they do not update
            // shown.
            if (bar.IsEmpty() || bar.left >= width_)
                continue;
            dc.FillSolidRect(bar, kBarColour);
            dc.Draw3dRect(bar, kWhite, kBlack);
            // Without an event list the bars are still drawn; only the names need the list.
            if (!events)
                continue;
            const uint32_t patch = events->GetPatchAt(mw->MeasureBeatToTick(mw->GetFirstVisibleMeasure() + i, b, 0));
            // The name where the patch changes (and at the first beat shown).
            if ((first || patch != shown) && PatchProgram(patch) != static_cast<int>(kNoProgram))
                dc.TextOut(bar.left, BarLineY() + 3, site_.PatchName(patch));
            first = false;
            shown = patch;
        }
    }
}

void LanePaneController::PaintStroke(Canvas& dc) {
    if (!stroke_.IsActive())
        return;
    // The Line tool shows a line from the anchor to the end; the other tools fill the stroke's
    // outline down to the base, and fewer than three points give no area.
    if (stroke_.GetTool() == EditTool::kLine) {
        dc.SetPen(Pen::Solid(kBlack, 2));
        dc.MoveTo(stroke_.GetAnchor());
        dc.LineTo(stroke_.GetEnd());
        return;
    }
    const std::vector<Point> outline = stroke_.Outline(BaseY());
    if (outline.size() < 3)
        return;
    const Color c = stroke_.GetTool() == EditTool::kDelete ? kDeleteColour : kStrokeColour;
    dc.SetPen(Pen::Solid(c));
    dc.SetBrush(Brush::Solid(c));
    dc.Polygon(outline);
}

// ---- mouse ----------------------------------------------------------------------------

bool LanePaneController::OnLeftDown(Point p) {
    // Any press drops a stroke left over; in the program lane a press edits the patch directly,
    // with no stroke.
    stroke_.Clear();
    if (lane_ == LaneKind::kProgram)
        return EditPatch(p);
    // (In the velocity lane a note keeps a velocity: the Delete tool's stroke
    // sets the velocities it covers, as the Write tool's does.)
    if (!IsStrokeTool(roll_.GetTool())) return false;
    stroke_.Begin(roll_.GetTool(), p, PianoRollController::kKeyboardWidth);
    return true;
}

bool LanePaneController::OnMouseMove(Point p, bool leftDown) {
    if (lane_ == LaneKind::kProgram) {
        // In the program lane a move only records whether the pointer is over a bar; it asks for
        // no repaint.
        overBar_ = HitTestBeatBar(p) >= 0;
        return false;
    }
    // A move without the button down is ignored, and the stroke stays active until a release or a
    // cancel.
    if (!stroke_.IsActive() || !leftDown)
        return false;
    stroke_.Move(p);
    return true;
}

bool LanePaneController::OnLeftUp(Point p) {
    if (!stroke_.IsActive())
        return false;
    // The stroke is written and then cleared, whether the write changed anything or not.
    stroke_.Finish(p);
    WriteStroke();
    stroke_.Clear();
    return true;
}

bool LanePaneController::CancelStroke() {
    // The result tells the caller whether a stroke was dropped and the lane needs a repaint.
    const bool was = stroke_.IsActive();
    stroke_.Clear();
    return was;
}

bool LanePaneController::WriteStroke() {
    if (!song_)
        return false;
    const int track = roll_.GetTrack();
    // In the velocity lane the stroke is laid over the notes the roll shows; an empty span means
    // no velocity changed and nothing is committed.
    if (lane_ == LaneKind::kVelocity) {
        CNoteList* list = song_->GetNoteList(track);
        if (!list)
            return false;
        std::vector<lanes::LaneNote> notes;
        for (const NoteHit& h : roll_.GetHitAreas())
            notes.push_back({h.note, h.rect.left + 1});
        const std::optional<lanes::TickSpan> span = lanes::WriteVelocityStroke(*list, notes, stroke_, Scale());
        if (!span)
            return false;
        // The notes written are copies: the note pane's pointers to the old ones go.
        roll_.DropNotePointers();
        RaiseTrackCount();
        // The change is committed as one step over the changed notes' tick span.
        site_.CommitTrackStep(track, span->first, span->last);
        return true;
    }
    // In the other lanes the stroke becomes a plan of ticks and values through the scale and the
    // roll's x-to-tick mapping; an empty edit means nothing to commit.
    const lanes::LaneTarget target{lane_, track, GetController(), lanes::kFirstCurveType};
    lanes::LaneEdit edit = lanes::WriteLaneStroke(*song_, target, stroke_.Plan(Scale(), TickAt()));
    if (!edit)
        return false;
    RaiseTrackCount();
    site_.CommitEdit(std::move(edit.edit), edit.hint);
    return true;
}

// A track written to counts among the song's tracks (saved and played).
void LanePaneController::RaiseTrackCount() {
    // A song must be set. For example, writing to track 3 of a song with 2 tracks raises the count
    // to 4.
    if (song_->GetTrackCount() <= roll_.GetTrack())
        song_->SetTrackCount(roll_.GetTrack() + 1);
}

bool LanePaneController::EditPatch(Point p) {
    const int32_t tick = HitTestBeatBar(p);
    if (tick < 0 || !song_)
        return false;
    const int track = roll_.GetTrack();
    CEventList* events = Events();
    if (!events)
        return false;
    const uint32_t patch = events->GetPatchAt(tick);
    // The patch at the beat is split up and offered for editing; a cancel, or a program outside
    // 0..127, changes nothing.
    int program = PatchProgram(patch), lsb = PatchBankLsb(patch), msb = PatchBankMsb(patch);
    if (!site_.AskPatch(track, program, lsb, msb) || program < 0 || program > 127)
        return false;
    // The event list is stored before and after the change; identical copies mean nothing changed,
    // and no history step is made.
    std::vector<uint8_t> before = StoreSongList(*song_, SongList::kEvents, track);
    events->SetPatchAt(tick, program, std::clamp(lsb, 0, 127), std::clamp(msb, 0, 127));
    CountSongEdit();
    std::vector<uint8_t> after = StoreSongList(*song_, SongList::kEvents, track);
    if (after == before)
        return false;
    lanes::LaneEdit edit;
    // The patch set here holds until the next change, so the hint runs from this tick to the
    // song's end on the track.
    edit.hint = DocChangeHint::Range(DocChangeHint::Kind::kTracks, track, tick, DocChangeHint::kSongEnd);
    edit.edit = MakeListEdit(SongList::kEvents, track, std::move(before), std::move(after), edit.hint);
    RaiseTrackCount();
    site_.CommitEdit(std::move(edit.edit), edit.hint);
    return true;
}

}  // namespace qk::piano
