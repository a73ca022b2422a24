// The note pane of the piano roll without a display: one row per MIDI key
// under a keyboard strip, the measures and beats of the frame's measure
// window across, the notes of one melody track as bars. It lays the pane out,
// paints it through the Canvas, tests hits and edits the song.
//
// Layout: the beat lines and the note bars (which are the hit areas) are laid
// out once for the song, the measures, the rows, the size and the track as
// they are (PianoRollLayout), and laid out again only after one of them
// changed. Painting draws that layout and hit testing reads it; neither lays
// anything out of its own, so a hit test needs no paint before it.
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
// Note pointers: the layout's hit areas, the hovered note and a drag point
// into the song. Whoever learns that the song's contents were rebuilt calls
// DropNotePointers before anything else.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/canvas/canvas.h"
#include "platform/canvas/geometry.h"
#include "viewframe/core/edittool.h"
#include "viewframe/core/lanewriters.h"
#include "viewframe/core/viewsite.h"

class CMeasureWindow;
class CMidiFile;
class CNoteData;
class CNoteList;

namespace qk::piano {

// The part of a note under the pointer.
enum class NotePart { kNone = 0, kStart = 1, kLength = 2, kKey = 3 };

// One drawn note: its hit area (the bar widened one pixel to the left) and
// the note.
struct NoteHit {
    Rect rect;
    CNoteData* note = nullptr;
    bool member = false;  // a group member: its start cannot be moved
    // The bar as it is drawn.
    Rect Bar() const { return Rect{rect.left + 1, rect.top, rect.right, rect.bottom}; }
};

// Where the note pane's beat lines and note bars stand.
struct PianoRollLayout {
    // A line one pixel left of a beat's first tick, down the whole pane.
    struct BeatLine {
        int x = 0;
        bool measureStart = false;  // a measure's first beat (else another beat)
    };
    std::vector<BeatLine> beatLines;
    // The notes shown, in the song's order.
    std::vector<NoteHit> notes;
};

// The note a drag would leave behind.
struct Ghost {
    int32_t tick = 0;
    uint32_t length = 0;
    int key = 0;  // the key it sounds with
    bool operator==(const Ghost&) const = default;
};

class PianoRollController : public IViewController {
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
    PianoRollController(CMidiFile* song, CMeasureWindow* measures, IViewSite& site);

    // A change of the document: a rebuilt song drops every pointer to its
    // notes; an edit keeps the measures where the user put them (within the
    // song). False for the play position, which the view follows itself.
    bool OnUpdate(const DocChangeHint& hint) override;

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

    // ---- layout ------------------------------------------------------------
    // The pane laid out for the song, the measure window's first measure and
    // zoom, the first row, the size and the track as they are now. It is laid
    // out again (the measure window over the note area, the beat lines, the
    // note bars) only when one of these changed since the last time: by the
    // song's edit counts, or InvalidateLayout for a change they don't count.
    const PianoRollLayout& GetLayout() const;
    // The song changed in a way its edit counts may not show (a key or a
    // measure's length set, the document told of a change): the next use of
    // the layout lays the pane out again.
    void InvalidateLayout() { ++layoutStamp_; }
    // How many times the pane has been laid out.
    uint64_t GetLayoutCount() const { return layoutCount_; }

    // ---- geometry (by the layout's measure window) -------------------------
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
    // Everything but the overlays (the back buffer): background, beat lines,
    // notes, keyboard strip, drawn from the layout.
    void Paint(Canvas& dc) const;
    // The overlays over the painted buffer: the ghost of a drag, the rubber
    // band, the play cursor at an absolute tick (negative: none).
    void PaintOverlay(Canvas& dc, int32_t playTick) const;
    // The strip the play cursor covers at a tick (empty when not shown).
    Rect PlayCursorRect(int32_t playTick) const;

    // The layout's note bars.
    const std::vector<NoteHit>& GetHitAreas() const { return GetLayout().notes; }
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

    // The song's contents were rebuilt (or the track changed): the layout is
    // laid out anew, the hovered note, the selection and a drag go; a sounding
    // key is silenced.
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

    // What the layout rests on: laid out again when any of it differs.
    struct LayoutKey {
        const CNoteList* list = nullptr;
        uint64_t listChanges = 0;
        uint64_t songEdits = 0;
        uint64_t stamp = 0;
        int track = 0;
        int width = 0;
        int height = 0;
        int firstRow = 0;
        int firstMeasure = 0;
        int zoom = 0;
        bool operator==(const LayoutKey&) const = default;
    };

    static int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    CNoteList* List() const;
    int SoundingKeyOf(const CNoteData& note) const;
    LayoutKey CurrentLayoutKey() const;
    // The layout step: the measure window, the beat lines, the note bars.
    void LayOut(PianoRollLayout& layout) const;
    void LayOutNotes(std::vector<NoteHit>& notes) const;
    // The geometry by the measure window as it is laid (the layout step's own).
    std::optional<int> LaidXOfTick(int32_t tick) const;
    int LaidLengthWidth(int64_t ticks) const;
    Rect LaidNoteRect(int32_t tick, uint32_t length, int key) const;
    void PaintGrid(Canvas& dc, const PianoRollLayout& layout) const;
    void PaintNotes(Canvas& dc, const PianoRollLayout& layout) const;
    void PaintKeyboard(Canvas& dc) const;
    void UpdateHover(Point p);
    bool WriteNoteAt(Point p);
    bool ApplyDrag(const Drag& drag);
    void AfterEdit(int32_t first, int32_t last);
    void Sound(int key);
    void Silence();
    Rect BandRect() const;

    CMidiFile* song_;
    CMeasureWindow* measures_;
    IViewSite& site_;
    int track_ = 1;
    EditTool tool_ = EditTool::kWrite;
    bool snap_ = false;
    int width_ = 0;
    int height_ = 0;
    int firstRow_ = kInitialFirstRow;
    uint32_t currentLength_ = 120;

    // The layout, made on its first use after what it rests on changed.
    mutable PianoRollLayout layout_;
    mutable std::optional<LayoutKey> layoutKey_;
    mutable uint64_t layoutCount_ = 0;
    uint64_t layoutStamp_ = 0;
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
