// The melody view's controller: one track of the song in staff or numbered
// notation with its lyrics and the chord row above, painted through a Canvas
// (into the window's back buffer), with the play cursor and the ghost note as
// overlays, mouse entry and note drags. The wx window only forwards events.
//
// Mouse editing: the Delete tool deletes the note (else the symbol) under the
// mouse as one undo step. The Write tool enters a note where the numbered notation has
// it (the pitch from y); while the mouse moves it shows a ghost there (a line
// at the tick and the note of the pitch), which leaves every shown note in
// sight: the line breaks over the notes it crosses and the ghost note stands
// above (or below) a note it would cover. In staff notation the Write tool enters nothing: the
// staff engine gives no key for a y, so the view offers entry in numbered
// notation only (IsWriteEnabled).
//
// Drags: a press on a note (not a group member) or on a symbol of kind 4 and
// up (texts, tempo marks, grace notes, spans, glyphs) with the Select tool
// starts a drag of a ghost; the song is not touched until the release, which
// moves the note to the tick under the release point and to the pitch of the
// vertical travel (one undo step of the document's history). In numbered
// notation the travel counts a pitch step per GetPitchStep() pixels (a black
// key taken as the white key below, as the numbered notation enters them); in
// staff notation a white key per half line spacing. A changed pitch takes the
// accidental of the keys held (none when none is); an unchanged one keeps the
// note's unless a key is held. A note dropped inside a tuplet group keeps its
// tick and takes the pitch only. A release outside the measures, before tick
// 0, on the place the note came from, a lost capture, a lost focus or a
// closed window leave the song as it was.
//
// Keyboard entry (OnKeyDown) enters at the play position and moves it on by
// the note's length; a rest ('0') moves it on by the input length.
//
// Sounding notes: every note the view sounds goes through one tracker whose
// slots are silenced together when the mouse is released, the capture or the
// focus is lost, or the view closes; a digit key's note sounds in the key's
// own slot until the key goes up, the mouse's in a slot of its own.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "notation-engine/lyriclayout.h"
#include "notation-engine/measurewindow.h"
#include "notation-engine/numberedengine.h"
#include "notation-engine/staffengine.h"
#include "notation-view/core/baredit.h"
#include "notation-view/core/noteframestate.h"
#include "platform/canvas/canvas.h"
#include "viewframe/core/chordedit.h"
#include "viewframe/core/viewsite.h"

class CMidiFile;
class CNoteData;
class CSymbolData;

namespace qk {
class CQkDocumentData;
}

namespace qk::gallidor {

// The view's command ids (the module's own id scope).
namespace cmd {
inline constexpr int kBarNormal = 32771;  // bar-line styles 1, 3, 4, 5 and 16
inline constexpr int kBarStart = 32772;
inline constexpr int kBarEnd = 32773;
inline constexpr int kBarStartEnd = 32774;
inline constexpr int kBarStyle5 = 32775;
inline constexpr int kMeasureEnd = 32776;
inline constexpr int kNoteInfo = 32777;
inline constexpr int kDoubleSharp = 32778;  // accidentals +2 .. -2
inline constexpr int kSharp = 32779;
inline constexpr int kNatural = 32780;
inline constexpr int kFlat = 32781;
inline constexpr int kDoubleFlat = 32782;
inline constexpr int kDeleteNote = 32783;
inline constexpr int kNumbered = 32784;
inline constexpr int kStaff = 32785;
inline constexpr int kMelody1 = 32786;
inline constexpr int kMelody2 = 32787;
inline constexpr int kTreble = 32788;  // clefs 0, 1, 2 (staff notation)
inline constexpr int kBass = 32789;
inline constexpr int kGrandStaff = 32790;
inline constexpr int kAddVoice = 32791;
inline constexpr int kShowAsX = 32792;
inline constexpr int kVoice0 = 32900;  // voice n: kVoice0 + n
inline constexpr int kPitchStep1 = 62541;  // 1, 2, 4, 8 pixels per pitch step
inline constexpr int kPitchStep8 = 62544;
// Strings: the voice items ("Voice %d") and the refusal of a third voice.
inline constexpr int kVoiceText = 64567;
inline constexpr int kTwoVoicesText = 64568;
}  // namespace cmd

// The mouse pointers of the view: the program's cursors by their resource id,
// and the system's arrow and cross.
namespace cursor {
inline constexpr int kArrow = 0;
inline constexpr int kCross = 1;
inline constexpr int kObject = 311;     // over what the tool works on
inline constexpr int kDrag = 312;       // over what can be dragged, or a drop that goes
inline constexpr int kDeleteOn = 315;   // the Delete tool over a note or symbol
inline constexpr int kDeleteOff = 316;  // the Delete tool elsewhere
inline constexpr int kRefuse = 347;     // a drop that can't go there
}  // namespace cursor

// Keys the view takes besides letters (their upper-case code), digits and '.'.
enum ViewKey : int { kKeyLeft = 0x10000, kKeyRight, kKeyBack, kKeyDelete };

// The notes the view sounds, by slot; each way out silences every slot.
class SoundingNotes {
public:
    // Keys '1'-'7' sound in slots 0-6, '0' in slot 7; the mouse has its own.
    static constexpr int kSlots = 9;
    static constexpr int kMouseSlot = 8;

    explicit SoundingNotes(IViewSite* site) : site_(site) {}
    // Sounds a key in a slot, silencing what the slot sounded.
    void Start(int slot, int track, int key, int velocity);
    void Stop(int slot);
    void StopAll();
    bool IsSounding(int slot) const;
    int CountSounding() const;

private:
    struct Slot {
        int track = -1;
        int key = -1;
    };
    IViewSite* site_;  // sounds the notes
    std::array<Slot, kSlots> slots_{};
};

class CNumberedViewLogic : public IViewController {
public:
    enum class Notation { kStaff, kNumbered };

    static constexpr qk::Color kBackground{192, 192, 192};
    static constexpr int kChordRowHeight = 22;
    static constexpr int kStaffTop = 140;
    static constexpr int kNumberedTop = 120;
    static constexpr int kEntryVelocity = 120;
    // Symbols of this kind and up are dragged (wedges and slurs are not).
    static constexpr int32_t kFirstDraggedSymbol = 4;

    // The document and the site are borrowed and outlive the view; without a
    // site the view only lays out and draws (its edits are recorded nowhere,
    // nothing sounds).
    explicit CNumberedViewLogic(CQkDocumentData& doc, IViewSite* site = nullptr);
    ~CNumberedViewLogic() override;

    // ---- settings ----------------------------------------------------------
    // The input settings the view enters with: the tool, the length, dots and
    // octave of entered notes, the grid and zoom, Snap, dynamic length and
    // whether the palette's symbols are placed. A notes frame attaches its
    // one state, which its palette, menus and the views' keys all change;
    // alone the view keeps its own. The setters below change the attached
    // state; ApplyFrameState takes it in after it changed elsewhere.
    void AttachFrameState(NoteFrameState* state);
    const NoteFrameState& GetFrameState() const { return *state_; }
    void ApplyFrameState();
    Notation GetNotation() const { return notation_; }
    void SetNotation(Notation n);
    int GetTrack() const { return track_; }
    void SetTrack(int track);
    // Select, Write or Delete (the Line tool of the frame selects here).
    EditTool GetTool() const { return tool_; }
    void SetTool(EditTool tool);
    // The Write tool enters notes in numbered notation only.
    bool IsWriteEnabled() const { return notation_ == Notation::kNumbered; }
    // The length code (1 whole ... 6 32nd) and dots of entered notes.
    void SetNoteValue(int code, int dots);
    int GetLengthCode() const { return numbered_.GetInputCode(); }
    int GetDots() const { return numbered_.GetInputDots(); }
    // Ticks of the input length: the cursor keys' step and the advance.
    int32_t GetStepTicks() const { return stepTicks_; }
    // The octave of entered notes, -3 .. +3 (0: the scale from middle C).
    void SetOctave(int shift);
    int GetOctave() const { return octave_; }
    // Grid: CMeasureWindow::kGridNormal, kGridFine or kGridTriplet.
    void SetGridMode(int mode);
    void SetSnap(bool snap);
    // The Write tool takes a note's length from the drag (press to release).
    void SetDynamicLength(bool on);
    bool GetDynamicLength() const { return dynamicLength_; }
    // Pixels of vertical mouse travel per pitch step (1, 2, 4 or 8).
    void SetPitchStep(int pixels);
    int GetPitchStep() const { return pitchStep_; }
    // The voice (list of the track's chain) edited and drawn, 0 = first.
    int GetVoice() const { return voice_; }
    bool SetVoice(int voice);
    int CountVoices() const;
    // Clef of the staff notation: 0 treble, 1 bass, 2 treble and bass.
    int GetClef() const { return clef_; }
    void SetClef(int clef);
    // The accidental keys held (Z 0x10, X 0x20, V 0x40, B 0x80).
    uint32_t GetModifiers() const { return modifiers_; }
    // The accidental the held keys give: V +1, else X -1, else B +2, else Z -2.
    int HeldAccidental() const;
    // The note entered or right-clicked last (the note commands' target);
    // null when there is none or it was deleted.
    CNoteData* GetCurrentNote() const;
    // The active pane of a frame (a view alone is): it shows the focus mark
    // and the chord row and takes the chord clicks.
    void SetActive(bool active) { active_ = active; }
    bool IsActive() const { return active_; }
    // The mouse pointer at a point (cursor::): the Delete tool's over an
    // object or not, the cross where a palette symbol would be placed, the
    // drop or refusal while a note is dragged, else the object pointer (drag
    // pointer over what can be dragged or written at), the arrow where the
    // Select tool finds nothing.
    int CursorAt(int x, int y);

    // ---- layout ------------------------------------------------------------
    void SetClientSize(int width, int height, int dpi = 96);
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetFirstMeasure() const;
    // Scrolls to a measure (clamped to the song) and lays the view out again.
    void SetFirstMeasure(int measure);
    // Brings the measure of the play position into view when it is not
    // shown (while the song plays, when it is in the last shown measure
    // too): it becomes the first shown. True when the view scrolled.
    bool FollowPlayPosition();
    // The horizontal scroll bar: the first shown measure of the song's
    // measures, the shown ones as the thumb.
    int GetScrollRange() const;
    // Vertical scrolling: the notation (with its lyrics) is taller than a low
    // pane; the chord row stays where it is. 0 .. GetVerticalRange().
    int GetVerticalScroll() const { return scrollY_; }
    void SetVerticalScroll(int y);
    int GetVerticalRange() const;
    int GetVisibleCount() const { return window_.GetVisibleCount(); }
    CMeasureWindow& GetMeasureWindow() { return window_; }
    CScoreEngine& GetEngine();
    // The syllables the last paint placed under the notes.
    const CLyricLayout& GetLyricLayout() const { return lyrics_; }

    // ---- painting ----------------------------------------------------------
    // The buffer content: background, chord row, notation, lyrics, focus mark.
    void Paint(qk::Canvas& dc);
    // Over the buffer: the play cursor and the ghost of a drag or of entry.
    void PaintOverlays(qk::Canvas& dc);
    // The x of the play cursor (-1 when it is outside the shown measures).
    int PlayCursorX() const;
    // The strip a play cursor at a tick covers (empty when not shown).
    qk::Rect PlayCursorStrip(int32_t tick) const;

    // ---- the document ------------------------------------------------------
    // Another view or the history changed the song: lays out again and drops
    // note pointers when the song's notes were rebuilt. True when the whole
    // view must be repainted (false for a play-position step).
    bool OnUpdate(const DocChangeHint& hint) override;

    // ---- mouse -------------------------------------------------------------
    void OnLeftDown(int x, int y);
    // True when the overlays changed (a drag, a length, the Write tool's
    // hover ghost).
    bool OnMouseMove(int x, int y);
    // The mouse left the window: the hover ghost and the ruler's marker go.
    void OnMouseLeave() {
        hover_.reset();
        mouseX_ = -1;
    }
    void OnLeftUp(int x, int y);
    // Each ends a drag without changing the song and silences the view.
    void OnCaptureLost();
    void OnKillFocus();
    void OnClose();
    bool IsDragging() const { return drag_.has_value(); }
    // The x of the mouse over the notes (the ruler's marker), -1 when it is
    // not over them.
    int GetMouseX() const { return mouseX_; }
    // A drag or a length drawn with the Write tool follows the mouse.
    bool WantsMouseMoves() const { return drag_.has_value() || writing_; }
    // The ghost (drag or entry) position, when one is shown.
    std::optional<qk::Point> GhostPoint() const;
    // Where the Write tool's hover ghost stands: at a tick of the measures,
    // not over a tuplet group (anywhere in triplet mode).
    std::optional<qk::Point> HoverPoint() const { return hover_; }
    // Where the hover ghost's note is drawn (the middle of its digit): at the
    // mouse, or, where it would cover a shown note, just above the notes it
    // would cover (below them when there is no room above); none when it has
    // room nowhere. The note it shows is the pitch under the mouse all the same.
    std::optional<qk::Point> HoverNotePlace();

    // ---- keyboard -------------------------------------------------------------
    // Keys: kKeyLeft/Right/Back/Delete, 'A'-'Z', '0'-'9', '.'. A digit key
    // held down (its repeats) enters one note, which sounds until the key
    // goes up. True when the view used the key.
    bool OnKeyDown(int key);
    bool OnKeyUp(int key);

    // ---- commands and the context menu ---------------------------------------
    struct CommandState {
        bool enabled = false;
        bool checked = false;
    };
    // Runs a command of the view (cmd::); false when it is not the view's or
    // did nothing.
    bool OnCommand(int id);
    CommandState QueryCommand(int id) const;
    enum class ContextMenu { kMeasureSplit, kNoteFlag, kMelodyEdit };
    // What the context menu at a point offers: a bar line's styles, a note's
    // commands (the note becomes current) or the view's own.
    ContextMenu OnContextMenu(int x, int y);
    int GetHitMeasure() const { return hitMeasure_; }
    int GetHitBarStyle() const { return hitStyle_; }

    SoundingNotes& Sounding() { return sounding_; }
    // The chord name of a root and chord type as the chord row shows it.
    static std::string ChordName(int root, int chordType);

private:
    struct Drag {
        CNoteData* note = nullptr;
        CSymbolData* symbol = nullptr;  // a symbol (kinds 4 and up) instead of a note
        qk::Point press;
        qk::Point at;
        uint64_t generation = 0;
    };
    void Relayout();
    qk::FontSpec LyricFont() const;
    void PaintChordRow(qk::Canvas& dc);
    // The length, dots and octave of the attached state into the engines.
    void ApplyEntrySettings();
    // Moves the dragged note to the tick and key of the release point, as
    // one undo step; false (song unchanged) when the place is refused.
    bool DropNote(const Drag& drag, int x, int y);
    // Moves the dragged symbol by the drag (a copy goes in, the original goes,
    // one undo step); false (song unchanged) when the place is refused.
    bool DropSymbol(const Drag& drag, int x, int y);
    void CancelDrag();
    // The list of the voice edited.
    CNoteList* VoiceList() const;
    // Takes the play position to a tick (at least 0) and scrolls its measure
    // into view when it is not shown.
    void MoveTo(int64_t tick);
    int32_t PlayTick() const;
    // A digit key: enters the scale note (or a rest) at the play position.
    void EnterDigit(int slot, int degree);
    // The list of the track's chain that holds the note (item or group
    // member), with its chain index; null when none does.
    CNoteList* ListHolding(const CNoteData* note, int* chainIndex, CNoteData** head) const;
    // Replaces the current note by a copy with the accidental, one step.
    bool SetCurrentAccidental(int accidental);
    bool DeleteCurrentNote();
    // The note information and ending-marks dialogs, each one step.
    bool EditCurrentNote();
    bool EditMeasureEnd();
    bool AddVoice();
    // Turns the show-as-x mark of the notes selected in the ruler over, as one
    // step of the voice's list.
    bool ToggleShowAsX();
    // Records a step of the voice's list over the ticks.
    void CommitStep(int chainIndex, int64_t first, int64_t last);
    // Deletes at the play position (Backspace: the notes before it) as one step.
    void BackspaceAt(bool previous);
    // The key a drag carries for a vertical travel from the press point.
    void DragPitch(const Drag& drag, int y, int& key, int8_t& accidental) const;
    // y as the numbered engine reads it for the pitch step in use.
    int ScaledY(int y) const;
    // The box a digit of the numbered notation on line y takes, with the
    // dots of its octave.
    qk::Rect DigitBox(int x, int lineY, int octave) const;
    // The boxes the shown notes of the numbered notation take: their digits
    // and their hit areas.
    std::vector<qk::Rect> NoteBoxes() const;
    // The hover ghost's line at x, from the chord row down, broken where it
    // crosses a shown note.
    void PaintHoverLine(qk::Canvas& dc, int x);
    // The Delete tool: the note under the point, else the symbol there, as
    // one undo step; false when nothing is there.
    bool DeleteAt(int x, int y);
    // The character set the song's lyrics are drawn in: that of the language
    // detected in the song's texts, else the document's.
    qk::CharSet LyricCharSet() const;
    int TopY() const { return (notation_ == Notation::kStaff ? kStaffTop : kNumberedTop) - scrollY_; }
    int LyricY() const;

    CQkDocumentData& doc_;
    CMidiFile* song_;
    IViewSite* site_;
    CommitFn commit_;  // the site's CommitEdit, for the editing helpers
    SoundingNotes sounding_;
    CMeasureWindow window_;
    CStaffEngine staff_;
    CNumberedEngine numbered_;
    CLyricLayout lyrics_;
    Notation notation_ = Notation::kNumbered;
    NoteFrameState ownState_;
    NoteFrameState* state_ = &ownState_;
    EditTool tool_ = EditTool::kWrite;
    bool placingSymbols_ = false;
    bool active_ = true;
    int scrollY_ = 0;
    // The bottom of the last painted picture without scrolling.
    int contentBottom_ = 0;
    int mouseX_ = -1;
    int track_ = 1;
    int width_ = 0;
    int height_ = 0;
    int dpi_ = 96;
    bool snap_ = true;
    bool laidOut_ = false;
    uint64_t generation_ = 0;
    std::optional<Drag> drag_;
    std::optional<qk::Point> hover_;
    bool writing_ = false;
    qk::Point writePress_{};
    qk::Point writeAt_{};
    bool dynamicLength_ = false;
    int pitchStep_ = 2;
    int octave_ = 0;
    int voice_ = 0;
    int clef_ = 2;
    int32_t stepTicks_ = 0;
    uint32_t modifiers_ = 0;
    std::array<bool, SoundingNotes::kSlots> held_{};
    CNoteData* current_ = nullptr;
    uint64_t currentGeneration_ = 0;
    int hitMeasure_ = -1;
    int hitStyle_ = 0;
};

}  // namespace qk::gallidor
