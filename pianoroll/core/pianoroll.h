// The note pane of the piano roll without a display: one row per MIDI key
// under a keyboard strip, the measures and beats of the frame's measure
// window across, the notes of one melody track as bars. It lays the pane out,
// paints it through the Canvas, tests hits and edits the song.
//
// Edits: a click with the Write tool writes a note; dragging a note's left
// quarter moves it, its right quarter changes its length, its middle its key;
// a click with the Delete tool deletes it. A drag only moves a ghost; the
// release applies one change of the song (one step on the track's undo list,
// told to the site), anything else (Escape, a lost capture, a release that
// changes nothing or that the song refuses) leaves the song as it was. Outside
// the note area the ghost stays where the pointer last had it inside, and a
// release there applies that. A note is never shorter than one grid unit.
//
// Keys: a row shows the key notes sound with (CMidiFile::NoteToMidiKey, which
// honours the song's absolute-key flag); a note written on a row is stored so
// that it sounds with the row's key.
//
// Note pointers: the hit areas, the hovered note and a drag point into the
// song. Whoever learns that the song's contents were rebuilt calls
// DropNotePointers before anything else.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/canvas/canvas.h"
#include "platform/canvas/geometry.h"
#include "viewframe/core/edittool.h"
#include "viewframe/core/lanewriters.h"

class CMeasureWindow;
class CMidiFile;
class CNoteData;
class CNoteList;

namespace qk::piano {

// The part of a note under the pointer.
enum class NotePart { kNone = 0, kStart = 1, kLength = 2, kKey = 3 };

// What the pane needs from its surroundings: the document, the synthesizer.
class IPianoRollSite {
public:
    virtual ~IPianoRollSite() = default;
    // A step has just been committed on the undo list of the track's first
    // note list, touching ticks first..last: record it with the document.
    virtual void CommitTrackStep(int track, int32_t firstTick, int32_t lastTick) = 0;
    // Sounds a key on the track's channel (velocity 0: silences it).
    virtual void SoundKey(int track, int key, int velocity) = 0;
};

// One drawn note: its bar (widened one pixel to the left) and the note.
struct NoteHit {
    Rect rect;
    CNoteData* note = nullptr;
    bool member = false;  // a group member: its start cannot be moved
};

// The note a drag would leave behind.
struct Ghost {
    int32_t tick = 0;
    uint32_t length = 0;
    int key = 0;  // the key it sounds with
    bool operator==(const Ghost&) const = default;
};

class PianoRollController {
public:
    static constexpr int kRowHeight = 15;
    static constexpr int kKeyboardWidth = 60;
    static constexpr int kInitialFirstRow = 60;
    static constexpr int kNewNoteVelocity = 96;

    static constexpr Color kBeatLine{0, 128, 0};
    static constexpr Color kMeasureLine{0, 0, 255};
    static constexpr Color kNoteColour{255, 128, 0};
    static constexpr Color kMemberColour{255, 0, 128};
    static constexpr Color kSelectedColour{0, 160, 255};
    static constexpr Color kKeyIvory{255, 255, 240};
    static constexpr Color kButtonFace{239, 239, 239};
    static constexpr Color kPlayCursor{255, 0, 0};

    // The song and the measure window are borrowed; both outlive the pane.
    PianoRollController(CMidiFile* song, CMeasureWindow* measures, IPianoRollSite& site);

    // ---- state ---------------------------------------------------------------
    int GetTrack() const { return track_; }
    // Drops note pointers of the old track.
    void SetTrack(int track);
    EditTool GetTool() const { return tool_; }
    void SetTool(EditTool tool) { tool_ = tool; }
    bool GetSnap() const { return snap_; }
    void SetSnap(bool snap) { snap_ = snap; }
    uint32_t GetCurrentLength() const { return currentLength_; }

    // The client size; recomputes the vertical range and pulls the first row
    // back into it.
    void SetClientSize(int width, int height);
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    // The greatest first row: 128 - height / row height (at least 0).
    int GetRowRange() const;
    int GetFirstRow() const { return firstRow_; }
    // Clamped to 0..range.
    void SetFirstRow(int row);
    // The key a row of the client shows (from 0 at the top), and the row of a key.
    int KeyOfRow(int row) const { return 128 - firstRow_ - row; }
    int RowOfKey(int key) const { return 128 - firstRow_ - key; }
    int KeyAtY(int y) const { return KeyOfRow(FloorDiv(y, kRowHeight)); }

    // The frame's measure window (null in a pane without one).
    CMeasureWindow* GetMeasures() const { return measures_; }
    // The song's measures (at least 1); the horizontal scroll range is this + 10.
    int MeasureCount() const;
    // Makes a measure the first visible one, within 0 .. measure count - 1;
    // true when the measures moved.
    bool SetFirstMeasure(int measure);

    // ---- geometry ----------------------------------------------------------
    // Lays the measure window out for the note area (client width - keyboard).
    void Layout();
    // Pane x of a layout x, and the other way round.
    // (The lane pane places its points with the same helper.)
    static int PaneX(int layoutX) { return lanes::PaneXOfLayoutX(layoutX, kKeyboardWidth); }
    static int LayoutX(int paneX) { return lanes::LayoutXOfPaneX(paneX, kKeyboardWidth); }
    // The tick at a pane x (-1 outside the measures).
    int32_t TickAtX(int x, bool snap) const;
    // The pane x of a tick; nullopt when it is not in the visible measures.
    std::optional<int> XOfTick(int32_t tick) const;
    // Pixels of a length at the measure window's zoom.
    int LengthWidth(int64_t ticks) const;
    // The bar of a note at tick, length and sounding key.
    Rect NoteRect(int32_t tick, uint32_t length, int key) const;
    // The smallest length: one grid unit (at least a tick).
    uint32_t UnitTicks() const;

    // ---- painting ----------------------------------------------------------
    // Everything but the overlays (the back buffer): background, grid, notes,
    // keyboard strip. Rebuilds the hit areas.
    void Paint(Canvas& dc);
    // The overlays over the painted buffer: the ghost of a drag, the rubber
    // band, the play cursor at an absolute tick (negative: none).
    void PaintOverlay(Canvas& dc, int32_t playTick) const;
    // The strip the play cursor covers at a tick (empty when not shown).
    Rect PlayCursorRect(int32_t playTick) const;

    const std::vector<NoteHit>& GetHitAreas() const { return hits_; }
    // The first hit area at a point, with the part of its note there.
    const NoteHit* HitTest(Point p, NotePart* part = nullptr) const;

    // ---- mouse and keys ---------------------------------------------------
    // Each returns whether the pane must repaint its buffer (true) or only
    // its overlay (see NeedsOverlay).
    bool OnMouseMove(Point p, bool leftDown);
    bool OnLeftDown(Point p);
    bool OnLeftUp(Point p);
    // Escape or a lost capture: the drag ends, the song stays as it was.
    bool CancelDrag();
    // Deletes the selected notes as one step; false when none.
    bool DeleteSelection();

    bool IsDragging() const { return drag_.has_value(); }
    NotePart GetHoverPart() const { return hoverPart_; }
    CNoteData* GetHoveredNote() const { return hovered_; }
    bool CanWriteHere() const { return canWrite_; }
    std::optional<Ghost> GetGhost() const;
    const std::vector<CNoteData*>& GetSelection() const { return selection_; }
    // Whether a key sounds now (silenced by every release, cancel and drop).
    int GetSoundingKey() const { return soundingKey_; }

    // The song's contents were rebuilt (or the track changed): the hit areas,
    // the hovered note, the selection and a drag go; a sounding key is silenced.
    void DropNotePointers();

private:
    struct Drag {
        Point press;
        NotePart part = NotePart::kNone;
        CNoteData* note = nullptr;  // null: a rubber band or a keyboard click
        Ghost original;
        Ghost ghost;
        bool keyboard = false;
        bool band = false;
        Point now;
    };

    static int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    CNoteList* List() const;
    int SoundingKeyOf(const CNoteData& note) const;
    void PaintGrid(Canvas& dc);
    void PaintNotes(Canvas& dc);
    void PaintKeyboard(Canvas& dc);
    void UpdateHover(Point p);
    bool WriteNoteAt(Point p);
    bool ApplyDrag(const Drag& drag);
    void AfterEdit(int32_t first, int32_t last);
    void Sound(int key);
    void Silence();
    Rect BandRect() const;

    CMidiFile* song_;
    CMeasureWindow* measures_;
    IPianoRollSite& site_;
    int track_ = 1;
    EditTool tool_ = EditTool::kWrite;
    bool snap_ = false;
    int width_ = 0;
    int height_ = 0;
    int firstRow_ = kInitialFirstRow;
    uint32_t currentLength_ = 120;

    std::vector<NoteHit> hits_;
    CNoteData* hovered_ = nullptr;
    bool hoveredMember_ = false;
    NotePart hoverPart_ = NotePart::kNone;
    bool canWrite_ = true;
    std::optional<Drag> drag_;
    std::vector<CNoteData*> selection_;
    int soundingKey_ = -1;
    int soundingTrack_ = 1;
};

}  // namespace qk::piano
