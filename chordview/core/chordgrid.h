// The chord and style grid without a display: a stack of rows over the
// measures of the frame's measure window (the ruler bar lays it out):
//
//   Root        the chord in force per beat, written where it changes; a click
//               on a beat asks the main frame for the chord pickers
//   Melody1/2   the two melody tracks in numbered notation with their lyrics
//   Section     the style section per beat, a click chooses another for the
//   StyleName   measure; the style row likewise chooses the style (and puts
//               the style's tempo at the measure, or takes it away when the
//               measure goes back to the style before it)
//   Chord1..Bass  mode 0: per beat a switch of each accompaniment part that the
//               style in force has; a click switches it off or on again
//   curve       mode 2: one level curve (master or a part's volume) drawn with
//               the Write, Line and Delete tools
//
// Mode 1 shows the melody rows tall and neither the part rows nor the curve.
//
// Every edit is one step of the document's history: the controller changes
// the song, then hands the edit (the chord list's stored form before and
// after, and the tempo list's when the tempo changed) to the commit function.
// An edit that changes nothing commits nothing. Choosing a section or style
// happens in a list the window shows; leaving that list without choosing
// changes nothing. The items at tick 0 (one per value type) stay.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "notation-engine/lyriclayout.h"
#include "notation-engine/measurewindow.h"
#include "notation-engine/numberedengine.h"
#include "platform/canvas/canvas.h"
#include "viewframe/core/changehint.h"
#include "viewframe/core/chordedit.h"
#include "viewframe/core/docedit.h"
#include "viewframe/core/edittool.h"
#include "viewframe/core/lanewriters.h"
#include "viewframe/core/viewsite.h"

class CMidiFile;

namespace qk::chordgrid {

// What the grid reads of the style library (the engine's style queries).
class IStyleLibrary {
public:
    virtual ~IStyleLibrary() = default;
    // Styles 0..count-1; style 0 is "no style".
    virtual int StyleCount() const = 0;
    virtual std::string StyleName(int style) const = 0;
    // The sections (directory entries) a style offers.
    virtual int SectionCount(int style) const = 0;
    // Empty for an entry the style does not have.
    virtual std::string SectionName(int style, int section) const = 0;
    // Bit c: the style's section plays on channel c (parts on channels 8..15).
    virtual uint32_t TrackFlags(int style, int section) const = 0;
    virtual int Tempo(int style) const = 0;
};

enum class RowKind { kNone, kRoot, kMelody, kSection, kStyle, kPart, kCurve };

// A laid-out row in client coordinates (after the vertical scroll).
struct GridRow {
    RowKind kind = RowKind::kNone;
    int index = 0;  // melody 1 or 2, part 0..7
    Rect rect;
    int tooltip = 0;  // string id of its tooltip
};

// One beat of a visible measure.
struct GridBeat {
    int measure = 0;   // song measure
    int visible = 0;   // index among the visible measures
    int beat = 0;      // within the measure
    int32_t tick = 0;  // its first tick
    int x = 0;         // its x
    int width = 0;     // to the next beat's x
    int measureX = 0;  // the x of its measure
};

// A section or style list to show over a measure's cell.
struct GridChoice {
    RowKind kind = RowKind::kNone;  // kSection or kStyle
    int measure = 0;
    int32_t tick = 0;               // the measure's first tick
    Rect cell;                      // the measure's cell, grown by 1 on every side
    std::vector<std::string> items; // index = section or style number
    int current = 0;
};

// The part rows: tooltip string, channel (the bit of the style's track flags)
// and on/off value type, top to bottom.
struct GridPart {
    int tooltip;
    int channel;
    int type;
};
inline constexpr GridPart kGridParts[8] = {
    {4001, 11, 4}, {4002, 12, 5}, {4003, 13, 6}, {4004, 14, 7},
    {4005, 15, 8}, {4006, 8, 9},  {4007, 9, 10}, {4008, 10, 11},
};

// Tooltip string ids of the other rows.
inline constexpr int kStrRoot = 4010;
inline constexpr int kStrMelody1 = 4011;
inline constexpr int kStrMelody2 = 4012;
inline constexpr int kStrSection = 4013;
inline constexpr int kStrStyleName = 4014;

class ChordGridController : public IViewController {
public:
    static constexpr int kMelodyHeight = 35;
    static constexpr int kTallMelodyHeight = 150;
    static constexpr int kPartRowHeight = 20;
    static constexpr int kCurveUnit = 32;
    static constexpr int kCurveHeight = 8 * kCurveUnit;
    static constexpr int kGroupGap = 20;
    static constexpr int kScrollStepPixels = 20;
    // The curve's strokes take client x as it is: the lane writers' value
    // area starts this far right of layout x 0.
    static constexpr int kCurveLeft = qk::lanes::kPointShift;

    // Colours as the grid's palette gives them (0x00BBGGRR).
    static constexpr Color kChordText = Color::FromColorref(0x00C6C6);
    static constexpr Color kSectionText = Color::FromColorref(0x00C6C6);
    static constexpr Color kStyleText = Color::FromColorref(0x0000FF);
    static constexpr Color kMelodyBack = Color::FromColorref(0x608030);
    static constexpr Color kMelodyInk = Color::FromColorref(0x00FF00);
    static constexpr Color kPartOn = Color::FromColorref(0x80C000);
    static constexpr Color kPartOff = Color::FromColorref(0x0000C0);
    static constexpr Color kCurveMeasureLine = Color::FromColorref(0xFF0000);
    static constexpr Color kCurveGrid = Color::FromColorref(0x008000);
    static constexpr Color kCurveInk = Color::FromColorref(0x0000FF);
    static constexpr Color kCurveWriteFill = Color::FromColorref(0x0000C6);
    static constexpr Color kCurveDeleteFill = Color::FromColorref(0x00C600);
    static constexpr Color kButtonFace{239, 239, 239};

    // The song, the measure window and the site are borrowed and outlive the
    // grid; without a site the grid only lays out and draws (its edits are
    // recorded nowhere).
    ChordGridController(CMidiFile* song, CMeasureWindow* measures, const IStyleLibrary& styles,
                        IViewSite* site = nullptr);
    ~ChordGridController() override;

    // A change of the document: a rebuilt song drops the capture, the grid
    // keeps the measure window's first measure (the song may have fewer
    // now). False for the play position, which the frame follows itself.
    bool OnUpdate(const DocChangeHint& hint) override;

    // ---- display ----------------------------------------------------------
    int GetMode() const { return mode_; }
    int GetCurve() const { return curve_; }
    // Mode 0 part switches, 1 tall melodies, 2 the level curve `curve`
    // (0 master volume, 1..8 the parts' volumes); other values are ignored.
    void SetDisplayMode(int mode, int curve = 0);
    // 0 becomes 1, 1 and 2 become 0; the vertical scroll returns to the top.
    void ToggleMode();
    // The value type of the shown curve: curve + 14.
    int CurveType() const { return curve_ + 14; }

    EditTool GetTool() const { return tool_; }
    void SetTool(EditTool tool);

    // The character set of the lyrics when the song's texts do not tell
    // (the document's).
    void SetTextCharSet(CharSet charSet) { textCharSet_ = charSet; }

    // ---- layout -----------------------------------------------------------
    // The client size and the screen's vertical dots per inch.
    void SetClientSize(int width, int height, int dpiY = 96);
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int RowHeight() const { return rowHeight_; }
    // The vertical scroll position in steps (from 0).
    int GetScroll() const { return scroll_; }
    void SetScroll(int steps);
    // The total height of the rows (for the scroll range).
    int ContentHeight() const { return contentHeight_; }
    // The greatest vertical scroll position (0 while the rows fit).
    int ScrollLimit() const;
    // The song's measures (at least 1); the horizontal scroll range is this + 10.
    int MeasureCount() const;
    // Makes a measure the first visible one, within 0 .. measure count - 1;
    // true when the measures moved.
    bool SetFirstMeasure(int measure);
    // A turn of the wheel by `notches` (positive: down, or right): the plain
    // wheel scrolls the rows while they are taller than the window and the
    // measures otherwise, the horizontal wheel (shift and the wheel) the
    // measures, one a notch. True when something moved.
    bool OnWheel(int notches, bool horizontal);
    const std::vector<GridRow>& Rows() const { return rows_; }
    const GridRow* RowAt(Point p) const;
    const GridRow* FindRow(RowKind kind, int index = 0) const;
    // Lays the measure window out over the width when nothing is laid (the
    // ruler bar normally does this).
    void EnsureMeasureLayout();
    std::vector<GridBeat> VisibleBeats() const;
    // The first tick past the song's last measure.
    int32_t SongEndTick() const;

    // ---- reading ----------------------------------------------------------
    // Root and chord type in force at a tick (0 and 0 when none).
    void ChordAt(int32_t tick, int& root, int& chordType) const;
    // The name a chord shows: the root's name and the chord type's, which
    // "maj" leaves out.
    static std::string ChordName(int root, int chordType);
    // The part's on/off value in force (127 when none), signed.
    int PartValueAt(int part, int32_t tick) const;
    // Whether the style in force at the measure of a beat has the part.
    bool PartExists(int part, const GridBeat& beat) const;
    // The shown curve's value in force (127 when none), modulo 128.
    int CurveValueAt(int32_t tick) const;
    // The curve's value for a row y and the y of a value.
    static int CurveValueOfY(int y);
    static int CurveYOfValue(int value);

    // ---- painting ---------------------------------------------------------
    void Paint(Canvas& dc);
    // Whether a paint since the last call widened or narrowed measures of
    // the shared layout for the melodies (the ruler then draws again).
    bool TakeLayoutChanged();
    // Over the painted buffer: the Line tool's rubber line.
    void PaintOverlay(Canvas& dc) const;

    // ---- mouse ------------------------------------------------------------
    struct MouseResult {
        bool repaint = false;    // the buffer must be repainted
        bool capture = false;    // the window captures the mouse
        std::optional<GridChoice> choice;  // show this list
        int openTrackView = 0;   // a double-click: the melody row's track
    };
    MouseResult OnLeftDown(Point p);
    MouseResult OnMouseMove(Point p);
    MouseResult OnLeftUp(Point p);
    MouseResult OnLeftDoubleClick(Point p);
    // A lost capture or Escape: the stroke goes, nothing is written.
    void CancelCapture();
    bool IsCapturing() const { return stroke_.IsActive(); }
    // The pointer is over a beat whose part switch can be clicked.
    bool IsHoveringPart() const { return hoverPart_; }
    // The melody track (1 or 2) of the row at a point; 0 elsewhere.
    int MelodyTrackAt(Point p) const;
    // The stroke being drawn on the curve row (row coordinates; x is the
    // client x).
    const qk::lanes::LaneStroke& CurveStroke() const { return stroke_; }

    // ---- edits ------------------------------------------------------------
    // A chosen item of a list the grid asked for; false when nothing changed.
    bool ApplyChoice(const GridChoice& choice, int index);
    // Switches a part at the beat holding the tick; false when nothing changed.
    bool TogglePart(int part, int32_t tick);

private:
    void Relayout();
    void PaintSeparators(Canvas& dc, const Rect& row) const;
    void PaintChordRow(Canvas& dc, const Rect& row);
    void PaintMelodyRow(Canvas& dc, const Rect& row, int track);
    // Widens the shared layout's measures where the melody rows' notes and
    // syllables need room.
    void FitMelodyRooms();
    FontSpec MelodyLyricFont() const;
    // The line the digits of a melody row stand on.
    int MelodyLineY(const Rect& row) const;
    void PaintStyleRow(Canvas& dc, const Rect& row, bool section);
    void PaintPartRow(Canvas& dc, const Rect& row, int part);
    void PaintCurveRow(Canvas& dc, const Rect& row);
    // The tick of the last beat of the measure before the first visible one
    // (-1 when the first measure is visible).
    int32_t TickBeforeFirstVisible() const;
    // The beat at an x, when there is one.
    std::optional<GridBeat> BeatAtX(int x, bool strictlyInside) const;
    // Writes the finished stroke on the shown curve (one step); false when
    // nothing changed.
    bool WriteStroke();
    // Runs an edit of the chord list (and the tempo list when `tempo`) and
    // commits it when it changed something.
    bool CommitChange(const std::function<void()>& change, bool tempo, int32_t firstTick);

    CMidiFile* song_;
    CMeasureWindow* measures_;
    const IStyleLibrary& styles_;
    IViewSite* site_;
    CMeasureWindow melodyWindow_;
    CNumberedEngine numbered_;
    CLyricLayout lyrics_;

    int mode_ = 0;
    int curve_ = 0;
    CharSet textCharSet_ = CharSet::Default;
    EditTool tool_ = EditTool::kWrite;
    int width_ = 0;
    int height_ = 0;
    bool layoutChanged_ = false;
    // What the rooms of the last fit came from.
    struct RoomKey {
        int first = 0, zoom = 0, width = 0, height = 0, mode = 0, dpi = 0;
        uint64_t songEdits = 0;
        int charSet = 0;
        struct Track {
            int track = 0;
            uint64_t changes = 0;
            std::size_t notes = 0;
            std::string lyric;
            int rowHeight = 0;
            std::size_t symbols = 0;
            friend bool operator==(const Track&, const Track&) = default;
        };
        std::vector<Track> tracks;
        std::vector<int64_t> meter;
        friend bool operator==(const RoomKey&, const RoomKey&) = default;
    };
    std::optional<RoomKey> roomKey_;
    int dpiY_ = 96;
    int rowHeight_ = 20;
    int scroll_ = 0;
    int contentHeight_ = 0;
    std::vector<GridRow> rows_;

    qk::lanes::LaneStroke stroke_;
    bool hoverPart_ = false;
};

}  // namespace qk::chordgrid
