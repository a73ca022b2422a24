// The melody view's controller: one track of the song in staff or numbered
// notation with its lyrics and the chord row above, painted through a Canvas
// (into the window's back buffer), with the play cursor and the ghost note as
// overlays, mouse entry and note drags. The wx window only forwards events.
//
// Mouse editing: the Delete tool deletes the note (else the symbol) under the
// mouse as one undo step. The Write tool enters a note where the numbered notation has
// it (the pitch from y). In staff notation the Write tool enters nothing: the
// staff engine gives no key for a y, so the view offers entry in numbered
// notation only (IsWriteEnabled).
//
// Drags: a press on a note (not a group member) or on a symbol of kind 4 and
// up (texts, tempo marks, grace notes, spans, glyphs) with the Select tool
// starts a drag of a ghost; the
// song is not touched until the release, which moves the note in time to the
// tick under the release point (one undo step of the document's history; the
// pitch stays). A release outside the measures, before tick 0,
// on the place the note came from, a lost capture, a lost focus or a closed
// window leave the song as it was.
//
// Sounding notes: every note the view sounds goes through one tracker whose
// slots are silenced together when the mouse is released, the capture or the
// focus is lost, or the view closes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "notation-engine/lyriclayout.h"
#include "notation-engine/measurewindow.h"
#include "notation-engine/numberedengine.h"
#include "notation-engine/staffengine.h"
#include "notation-view/core/baredit.h"
#include "platform/canvas/canvas.h"

class CMidiFile;
class CNoteData;
class CSymbolData;

namespace qk {
class CQkDocumentData;
}

namespace qk::gallidor {

// What the view sounds notes with (the engine's MIDI output in the program).
class INoteSounder {
public:
    virtual ~INoteSounder() = default;
    virtual void NoteOn(int track, int key, int velocity) = 0;
    virtual void NoteOff(int track, int key) = 0;
};

// Messages the view posts to the main frame.
class IFramePoster {
public:
    virtual ~IFramePoster() = default;
    // The chord-edit message: the chord in force at the tick.
    virtual void PostEditChord(int root, int chordType, int32_t tick) = 0;
};

// The notes the view sounds, by slot; each way out silences every slot.
class SoundingNotes {
public:
    static constexpr int kSlots = 8;
    static constexpr int kMouseSlot = 1;  // key '1' keeps slot 0

    explicit SoundingNotes(INoteSounder* sounder) : sounder_(sounder) {}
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
    INoteSounder* sounder_;
    std::array<Slot, kSlots> slots_{};
};

class CNumberedViewLogic {
public:
    enum class Notation { kStaff, kNumbered };
    enum class Tool { kSelect = 0, kWrite = 1, kDelete = 2 };

    static constexpr qk::Color kBackground{192, 192, 192};
    static constexpr int kChordRowHeight = 22;
    static constexpr int kStaffTop = 140;
    static constexpr int kNumberedTop = 120;
    static constexpr int kEntryVelocity = 120;
    // Symbols of this kind and up are dragged (wedges and slurs are not).
    static constexpr int32_t kFirstDraggedSymbol = 4;

    CNumberedViewLogic(CQkDocumentData& doc, CommitFn commit, INoteSounder* sounder = nullptr,
                       IFramePoster* poster = nullptr);
    ~CNumberedViewLogic();

    // ---- settings ----------------------------------------------------------
    Notation GetNotation() const { return notation_; }
    void SetNotation(Notation n);
    int GetTrack() const { return track_; }
    void SetTrack(int track);
    Tool GetTool() const { return tool_; }
    void SetTool(Tool tool);
    // The Write tool enters notes in numbered notation only.
    bool IsWriteEnabled() const { return notation_ == Notation::kNumbered; }
    // The length code (1 whole ... 6 32nd) and dots of entered notes.
    void SetNoteValue(int code, int dots);
    void SetSnap(bool snap) { snap_ = snap; }

    // ---- layout ------------------------------------------------------------
    void SetClientSize(int width, int height, int dpi = 96);
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetFirstMeasure() const;
    // Scrolls to a measure (clamped to the song) and lays the view out again.
    void SetFirstMeasure(int measure);
    int GetVisibleCount() const { return window_.GetVisibleCount(); }
    CMeasureWindow& GetMeasureWindow() { return window_; }
    CScoreEngine& GetEngine();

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
    bool OnChange(const DocChangeHint& hint);

    // ---- mouse -------------------------------------------------------------
    void OnLeftDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnLeftUp(int x, int y);
    // Each ends a drag without changing the song and silences the view.
    void OnCaptureLost();
    void OnKillFocus();
    void OnClose();
    bool IsDragging() const { return drag_.has_value(); }
    // The ghost (drag or entry) position, when one is shown.
    std::optional<qk::Point> GhostPoint() const;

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
    void PaintChordRow(qk::Canvas& dc);
    // Moves the dragged note to the tick and key of the release point, as
    // one undo step; false (song unchanged) when the place is refused.
    bool DropNote(const Drag& drag, int x, int y);
    // Moves the dragged symbol by the drag (a copy goes in, the original goes,
    // one undo step); false (song unchanged) when the place is refused.
    bool DropSymbol(const Drag& drag, int x, int y);
    void CancelDrag();
    // The Delete tool: the note under the point, else the symbol there, as
    // one undo step; false when nothing is there.
    bool DeleteAt(int x, int y);
    // The character set the song's lyrics are drawn in: that of the language
    // detected in the song's texts, else the document's.
    qk::CharSet LyricCharSet() const;
    int TopY() const { return notation_ == Notation::kStaff ? kStaffTop : kNumberedTop; }
    int LyricY() const;

    CQkDocumentData& doc_;
    CMidiFile* song_;
    CommitFn commit_;
    IFramePoster* poster_;
    SoundingNotes sounding_;
    CMeasureWindow window_;
    CStaffEngine staff_;
    CNumberedEngine numbered_;
    CLyricLayout lyrics_;
    Notation notation_ = Notation::kNumbered;
    Tool tool_ = Tool::kWrite;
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
};

}  // namespace qk::gallidor
