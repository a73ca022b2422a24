// The measure window of a note view: where the measures of the song stand
// across the view, the conversions between x positions and ticks, and the
// selected tick range with the paste point.
//
// Every note view keeps exactly one measure window (the measure ruler bar of
// the view's frame owns it); every engine that draws into the view, the ruler
// bar itself, the piano roll and the chord grid read its tables.
//
// Two layouts exist. The notation layout (LayoutInWindow) leaves dpi-scaled
// margins and room for repeat bar lines, meter and key signatures and knows
// three grid modes; the zoomed layout (LayoutZoomed) has no margins and one grid
// mode. Both lay out at most 40 measures: the first `visible count` of them are
// the visible measures, the one behind them is the end sentinel (it starts past
// the right edge and closes the last visible measure). Every conversion reads
// only the entries that the last layout filled.
//
// All x positions are client x coordinates of the view whose client rectangle
// was laid out last; ticks are absolute song ticks; measures and beats count
// from 0. The class draws nothing and needs no window: the views hand it their
// client edges and the screen's horizontal dots per inch.
#pragma once

#include <array>
#include <cstdint>
#include <map>

class CMidiFile;
class CMeasureData;
class CNoteData;
class CNoteList;
class NoteStreamWriter;
class NoteStreamReader;

class CMeasureWindow {
public:
    // At most this many measures are laid (visible measures plus the sentinel).
    static constexpr int kMaxLaidMeasures = 40;

    // Grid modes.
    static constexpr int kGridNormal = 0;   // a 16th per grid unit
    static constexpr int kGridFine = 1;     // a 32nd per grid unit
    static constexpr int kGridTriplet = 2;  // 16ths, clicks snap to triplet 16ths

    // Key-signature room of the notation layout.
    static constexpr int kKeyNumbered = 0;
    static constexpr int kKeyStaff = 1;
    static constexpr int kKeyLarger = 2;  // the larger of both (two panes that differ)

    // The zoom steps that the views offer.
    static constexpr int kMinZoom = 4;
    static constexpr int kMaxZoom = 24;
    static constexpr int kDefaultZoom = 8;

    // The song is read, never owned; it must outlive the window. screenDpiX is
    // the horizontal logical pixels per inch of the screen (96 = scale 1).
    explicit CMeasureWindow(CMidiFile* song, int screenDpiX = 96);
    virtual ~CMeasureWindow();

    CMeasureWindow(const CMeasureWindow&) = delete;
    CMeasureWindow& operator=(const CMeasureWindow&) = delete;

    // First visible measure 0, nothing laid, grid mode 0, zoom 8, 24 ticks per
    // grid unit, no selection; the dpi scale becomes screenDpiX / 96 (a value
    // of 0 or less leaves the scale as it was). The paste point is kept.
    void Reset(int screenDpiX);

    CMidiFile* GetSong() const { return song_; }

    // ---- layout ---------------------------------------------------------

    // The notation layout over the client edges of a window. keyMode is one of
    // kKeyNumbered, kKeyStaff, kKeyLarger (anything else counts as staff).
    void LayoutInWindow(int clientLeft, int clientRight, int keyMode);
    // The zoomed layout over a client width.
    void LayoutZoomed(int clientWidth);

    // ---- room for what the notes carry ---------------------------------
    // A view may give a measure more room than its length alone gives it, so
    // that what its notes carry (accidentals, grace notes, dots, syllables)
    // stands clear of the notes beside them: its units are widened to
    // `pixelsPerUnit` (at least the plain ones), and `lead` pixels more stand
    // between its bar line and its first tick. Kept by song measure until
    // changed; each layout uses the room of the measures it lays. A room of
    // 0, 0 is the plain layout.
    struct Room {
        int pixelsPerUnit = 0;  // 0: the plain width
        int lead = 0;
        friend bool operator==(const Room&, const Room&) = default;
    };
    // True when the room of the measure changed (a new layout is due).
    bool SetMeasureRoom(int measure, Room room);
    Room GetMeasureRoom(int measure) const;
    void ClearMeasureRooms();

    int GetFirstVisibleMeasure() const { return firstVisible_; }
    // A negative measure counts as 0.
    void SetFirstVisibleMeasure(int measure);
    int GetZoom() const { return zoom_; }
    // Clamped to kMinZoom..kMaxZoom.
    void SetZoom(int zoom);
    int GetGridMode() const { return gridMode_; }
    // 0, 1 or 2; anything else is ignored.
    void SetGridMode(int mode);
    float GetDpiScale() const { return scale_; }

    // Number of visible measures of the last layout (laid measures - 1).
    int GetVisibleCount() const { return visibleCount_; }
    int GetTicksPerUnit() const { return ticksPerUnit_; }
    int GetPixelsPerUnit() const { return pixelsPerUnit_; }
    int GetTripletTicksPerUnit() const { return tripletTicksPerUnit_; }

    // Entries of the last layout for laid measure i (0..visible count; the
    // entry at the visible count is the sentinel). Outside that range: 0.
    int GetLaidBeats(int i) const;
    int GetLaidShownBeats(int i) const;
    int GetLaidBeatUnit(int i) const;
    int GetLaidKey(int i) const;
    int32_t GetLaidStartTick(int i) const;
    // 16 / beat unit (32 / beat unit in fine mode); 0 for a beat shorter than
    // one grid unit.
    int GetLaidUnitsPerBeat(int i) const;
    int GetLaidFirstTickX(int i) const;
    int GetLaidEndX(int i) const;
    // Pixels per grid unit in laid measure i (the view's own, or more where
    // the measure was given room).
    int GetLaidPixelsPerUnit(int i) const;
    // The x of a laid measure's bar line: the end of the measure before it
    // (the view's left for the first).
    int GetLaidBarX(int i) const;

    // ---- conversions ----------------------------------------------------

    // The tick at x, or -1 when x lies outside the laid measures.
    int32_t XToTick(int x, bool snap) const;
    // The tick at x with its measure, beat and tick within the beat (all from
    // 0). An x left of the first measure counts as its first tick. -1 only
    // when nothing is laid out.
    int32_t XToMeasureBeat(int x, int& measure, int& beat, int& tickInBeat, bool snap) const;
    // -1 for a tick before the first visible measure, -2 after the end of the
    // last one.
    int TickToX(int32_t tick) const;
    // -1 before the visible range, -2 after it. A beat beyond the beat count
    // of the measure carries into the following measures.
    int MeasureBeatToX(int measure, int beat, int tickInBeat) const;
    int32_t MeasureBeatToTick(int measure, int beat, int tickInBeat) const;
    // Start tick of measure (first visible + i).
    int32_t GetVisibleMeasureTick(int i) const;
    // Start tick of a measure (a negative measure counts as 0).
    int32_t GetMeasureStartTick(int measure) const;

    // The meter and key in force at a measure (defaults 4, 4, 32, 0).
    // GetBeatsInMeasure also records the measure's shown beat count when the
    // measure is one of the laid ones.
    int GetBeatsInMeasure(int measure);
    int GetBeatUnit(int measure) const;
    int GetMeasureLength(int measure) const;  // in 32nd notes
    int GetKeySignature(int measure) const;

    // Width in pixels of one quarter note (in the measure of a tick: the
    // plain width where the tick lies outside the laid measures).
    int GetQuarterWidth() const;
    int GetQuarterWidthAt(int32_t tick) const;

    // ---- selection and paste point ---------------------------------------

    int32_t GetSelectionStart() const { return selStart_; }
    int32_t GetSelectionEnd() const { return selEnd_; }
    bool HasSelection() const { return selStart_ >= 0; }
    // The range between two ticks, in either order; equal ticks clear it.
    void SetSelection(int32_t tickA, int32_t tickB);
    void ClearSelection() { selStart_ = selEnd_ = -1; }
    int32_t GetPastePoint() const { return pastePoint_; }
    void SetPastePoint(int32_t tick) { pastePoint_ = tick; }

    // The note flag bits that the selection operations read and write are
    // CNoteData's (model/notes.h).

    // The selection operations below walk the list's live notes in order and
    // stop at the first one that starts at or after the selection end. A plain
    // note counts when it starts at or after the selection start; a group head
    // is opened when it reaches into the selection, and its live members count
    // when they start within it. Heads never count themselves. Without a
    // selection each of them does nothing.

    // 1 when a live note (plain or group member) starts within the selection.
    int SelectionHasNotes(CNoteList& list) const;
    // Writes the selection start and the counted notes onto the stream (see
    // notestream.h); with cut they are deleted from the song as one undo step.
    // 1 when a note was written; without a selection nothing is written.
    int CopySelection(CNoteList& list, NoteStreamWriter& out, bool cut) const;
    // Inserts the notes of a stream at the paste point, moved by (paste point -
    // stored start tick), as one undo step. A note that cannot be placed is
    // left out; a stream that ends inside a note ends the paste with the notes
    // read before it. 1 when a note was inserted. Nothing is read while the
    // paste point is negative.
    int PasteNotes(CNoteList& list, NoteStreamReader& in) const;
    // The dry run of PasteNotes over the same stream: 1 when every note of the
    // stream can be placed at the paste point (an empty stream counts), 0 at
    // the first one that cannot or when the stream ends inside a note. It
    // changes nothing in the song: a group head that the paste would create is
    // only assumed.
    int CanPasteNotes(CNoteList& list, NoteStreamReader& in) const;
    // Flips the draw-as-X flag of every counted note; records no undo.
    void ToggleShowAsX(CNoteList& list) const;
    // Sets the layout-selected flag of a note (the engine's layout copy) whose
    // tick lies within the selection.
    void MarkIfSelected(CNoteData& note) const;


private:
    struct Laid {
        int beats = 0;
        int shownBeats = 0;
        int beatUnit = 0;
        int key = 0;
        int32_t startTick = 0;
        int unitsPerBeat = 0;
        int firstTickX = 0;
        int endX = 0;
        int pixelsPerUnit = 0;
        int barX = 0;
    };
    // Pixels per unit of laid measure i (never below 1).
    int64_t UnitPixels(int i) const;
    // Where the laid measure holding a tick is (-1 when none).
    int LaidIndexOfTick(int32_t tick) const;

    int TicksPerQuarter() const;
    const CMeasureData* EntryInForce(int measure) const;
    // First measure of the first meter entry after the measure (int64 max: none).
    int64_t NextEntryMeasure(int measure) const;
    int Scaled(float n) const;  // n x s truncated
    int KeyWidth(int i, int keyMode) const;
    void FillEntry(int i);
    // Units of the conversions from x (two thirds in triplet mode).
    void XUnits(int i, int64_t& ticks, int64_t& pixels) const;
    bool ValidLaid(int i) const { return i >= 0 && i < laidCount_; }

    // Notes that a dry run of a paste would have inserted (see selection.cpp).
    struct PasteState;
    template <class Fn>
    void WalkSelection(CNoteList& list, Fn&& fn) const;
    bool PlainMayBePlaced(CNoteList& list, int64_t tick, int pitch, const PasteState& state) const;
    bool FindGroupHead(CNoteList& list, int64_t tick, uint32_t length, uint8_t flags, int pitch, PasteState& state,
                       CNoteData*& head, int64_t& headTick) const;
    int ReadAndPlace(CNoteList& list, NoteStreamReader& in, bool dryRun) const;

    CMidiFile* song_;
    int firstVisible_ = 0;
    int zoom_ = kDefaultZoom;
    int visibleCount_ = 0;
    int laidCount_ = 0;
    int gridMode_ = kGridNormal;
    int ticksPerUnit_ = 24;
    int pixelsPerUnit_ = 16;
    int tripletTicksPerUnit_ = 16;
    int32_t selStart_ = -1;
    int32_t selEnd_ = -1;
    int32_t pastePoint_ = 0;
    float scale_ = 1.0f;
    std::array<Laid, kMaxLaidMeasures> laid_{};
    std::map<int, Room> rooms_;
};
