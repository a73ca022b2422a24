// The score engine: draws one voice of one track of a song into a note view
// and edits it. The base class holds what both notations share: the fonts of
// a paint, the layout list (the visible notes as display items, with rests
// filling the gaps and tuplets cut into their slots), the measure furniture
// (bar lines, repeat bar lines, ending brackets, clef, key and time
// signatures), the hit areas through which the views find what lies under
// the mouse, and note entry from the keyboard and the mouse with undo.
// CStaffEngine and CNumberedEngine draw the notation itself.
//
// Nothing derived from the song is kept between paints: each paint rebuilds
// the layout list, the hit areas and the symbol areas; the hit tests answer
// for the last paint. The layout list is plain data (BuildLayoutList) that can
// be checked without drawing.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "notation-engine/draw/notationdraw.h"
#include "platform/canvas/canvas.h"

class CMidiFile;
class CMeasureWindow;
class CNoteData;
class CNoteList;
class CSymbolData;
struct CGraceRecord;

// What lies under a point of a view: a note (kind 0, item = the song's note)
// or a bar line (kind 1-5 or another bar-line kind, extra = the measure).
struct CHitArea {
    static constexpr int kHalfSize = 12;
    int x = 0;
    int y = 0;
    CNoteData* item = nullptr;
    int kind = 0;
    int extra = 0;
    int voice = 0;  // index of the note list in the track's chain

    bool HitTest(int px, int py) const {
        return px - x >= -kHalfSize && px - x <= kHalfSize && py - y >= -kHalfSize && py - y <= kHalfSize;
    }
};

// A drawn symbol's rectangle.
struct CSymbolArea {
    qk::Rect rect;
    CSymbolData* symbol = nullptr;
};

// One display item of the layout list: a shown note, a rest (no source, key
// 0), or a group head whose members stand in its slots (members, with rests in
// the empty slots). Ticks and lengths are on the display grid.
struct CDisplayNote {
    int32_t tick = 0;
    uint32_t length = 0;
    uint8_t key = 0;
    int8_t accidental = 0;
    uint8_t velocity = 0;
    uint8_t flags = 0;             // the note's flags; 0x40 when selected
    CNoteData* source = nullptr;   // null for a rest
    int groupSlots = 0;            // 3, 5 or 7 on a group head, else 0
    bool fromLeft = false;         // began before the visible range (tied in)
    std::vector<CDisplayNote> members;

    bool IsRest() const { return source == nullptr && groupSlots == 0; }
    bool IsHead() const { return groupSlots != 0; }
    int Pitch() const { return int{key} + accidental; }
};

// One piece of a display item as it is drawn: the item cut at beat and
// measure ends into lengths that a single glyph shows (ties join the pieces).
struct CNotePiece {
    int32_t tick = 0;
    int len32 = 0;        // displayed length in 32nds
    int32_t ticks = 0;    // the ticks the piece covers
    bool tied = false;    // continues the piece before it
};

class CScoreEngine {
public:
    static constexpr int kNoKey = INT_MIN;
    static constexpr int kMaxBeamGroups = 64;
    static constexpr int kMaxBeamChords = 64;

    CScoreEngine();
    virtual ~CScoreEngine();
    CScoreEngine(const CScoreEngine&) = delete;
    CScoreEngine& operator=(const CScoreEngine&) = delete;

    // ---- virtual operations -----------------------------------------------
    virtual void Init(CMidiFile* song, CMeasureWindow* window, bool fixedSize);
    virtual void BeginMeasure(int measure);
    virtual void DrawStaffLines(qk::Canvas& dc);
    // Draws the key signature at x; the width it takes, with the space that
    // keeps what follows it clear.
    virtual int DrawKeySignature(qk::Canvas& dc, int x, int y, int key, int previousKey);
    virtual void DrawGhostNote(qk::Canvas& dc, int x, int y);
    virtual void SetPitchFromY(int y);
    // Draws the display item at a position of the layout list at x.
    virtual void LayoutNote(qk::Canvas& dc, std::size_t position, int32_t tick, int x);
    virtual void EndLayout(qk::Canvas& dc);
    virtual int DrawClef(qk::Canvas& dc, int x);
    virtual void DrawBarLine(qk::Canvas& dc, int x, int y, int kind, int value);
    virtual void DrawTimeSignature(qk::Canvas& dc, int x, int y, int beats, int beatUnit);
    // The width of a time signature as DrawTimeSignature draws it (centred on its x).
    int TimeSignatureWidth(qk::Canvas& dc, int beats, int beatUnit);
    virtual void DrawSymbols(qk::Canvas& dc);
    virtual void DrawSymbol(qk::Canvas& dc, CSymbolData& symbol, const qk::Point* dragPoint);
    virtual void DrawPaletteCursor(qk::Canvas& dc, int x, int y);
    virtual qk::Rect GetSymbolRect(qk::Canvas& dc, const CSymbolData& symbol, int32_t fromTick, int32_t toTick, int y,
                                   bool draw);
    virtual CSymbolData* AddGraceNotesAt(const CGraceRecord& notes, qk::Point at, bool snap);
    virtual CSymbolData* HitTestSymbol(int x, int y, qk::Rect* rect);
    // Adds a copy of the symbol at the place it was dragged to; with move
    // set the original is deleted after the copy is in, both as one undo
    // step. Null (nothing changed) when the place is outside the measures.
    virtual CSymbolData* DropSymbol(CSymbolData* symbol, qk::Point press, qk::Point release, bool snap,
                                    bool move = true);
    // Adds a symbol of a palette index (0-118) from the press point (to the
    // release point for spans). Null when nothing was added.
    virtual CSymbolData* AddPaletteSymbol(int paletteIndex, qk::Point press, const qk::Point* release, bool snap);

    // ---- paint ------------------------------------------------------------
    // The paint entry point: makes track and voice current, builds the
    // layout list and lays it out, draws symbols (voice 0) and furniture.
    // A measure count below 1 means the window's visible count.
    void PrepareLayout(qk::Canvas& dc, int track, int voice, int measureCount = 0, bool highlight = false);
    // The layout list of the current track and voice over the visible
    // measures, for the voice selector (two-voice mode) given.
    std::vector<CDisplayNote> BuildLayoutList(int voiceSelector) const;
    const std::vector<CDisplayNote>& GetLayoutList() const { return layout_; }
    // The pieces in which a display item of a length at a tick is drawn.
    std::vector<CNotePiece> Pieces(int32_t tick, int64_t length, bool rest) const;
    // The displayed length in 32nds of a note (or rest) at a tick.
    int DisplayedLength(int32_t tick, int64_t length, bool rest) const;
    // Whether a tick starts a beat group of its measure.
    bool IsBeatGroupStart(int32_t tick) const;

    // ---- ink of the last paint ------------------------------------------------
    // How far what a paint drew for a note position (note glyphs and digits,
    // accidentals, dots, flags, grace notes) reaches left and right of the
    // position's x, in pixels; a view widens measures by it (FitMeasureRooms).
    struct ColumnInk {
        int32_t tick = 0;
        int left = 0;   // pixels left of the tick's x (positive)
        int right = 0;  // pixels right of it
    };
    const std::vector<ColumnInk>& GetColumnInk() const { return columnInk_; }
    // The ending brackets the last paint drew (their lines and numbers).
    const std::vector<qk::Rect>& GetEndingRects() const { return endingRects_; }
    // The right end of the header (clef, key and time signature) drawn in a
    // laid measure; -1 when it has none.
    int GetHeaderRight(int laid) const;

    // ---- state --------------------------------------------------------------
    CMidiFile* GetSong() const { return song_; }
    CMeasureWindow* GetMeasureWindow() const { return window_; }
    int GetTrack() const { return track_; }
    int GetVoice() const { return voice_; }
    void SetTrack(int track) { track_ = track; }
    void SetVoice(int voice) { voice_ = voice; }
    int GetRowMode() const { return rowMode_; }
    void SetRowMode(int mode) { rowMode_ = mode < 0 || mode > 2 ? 0 : mode; }
    int GetSplitKey() const { return splitKey_; }
    void SetSplitKey(int key) { splitKey_ = key; }
    int GetTopY() const { return topY_; }
    void SetTopY(int y) { topY_ = y; }
    bool GetRaised() const { return raised_; }
    void SetRaised(bool raised) { raised_ = raised; }
    qk::Color GetColor() const { return color_; }
    void SetColor(qk::Color c) { color_ = c; }
    qk::Color GetHighlightColor() const { return highlight_; }
    int GetBaseKey() const { return baseKey_; }
    void SetBaseKey(int key) { baseKey_ = key < 0 ? 0 : key > 127 ? 127 : key; }
    int GetCurrentPitch() const { return pitch_; }
    int GetCurrentAccidental() const { return accidental_; }
    void SetCurrentAccidental(int a) { accidental_ = a < -2 ? -2 : a > 2 ? 2 : a; }
    const qk::notation::NotationFonts& GetFonts() const { return fonts_; }
    bool IsFixedSize() const { return fixedSize_; }
    // dpi scale of the last paint.
    double GetScale() const { return scale_; }

    // The n-th note list of the current track's chain (n < 0: current voice).
    CNoteList* GetNoteList(int n = -1) const;

    // ---- note entry ------------------------------------------------------------
    void SetNoteValue(int code, int dots);
    int GetInputCode() const { return inputCode_; }
    int GetInputDots() const { return inputDots_; }
    int32_t GetInputTicks() const;
    // Both entries follow one rule: a plain note ends the notes of its list
    // that are held over its tick at that tick, in the note's undo step;
    // `touchedFrom` (when given) gets the first tick the step changed.
    CNoteData* EnterScaleNote(int track, int32_t tick, int degree, int accidental, int32_t* outLength,
                              int flag = 0, int32_t* touchedFrom = nullptr);
    // The pitch comes from SetPitchFromY: an engine without it (the staff
    // engine) enters nothing, so a view enters notes with the mouse through
    // the numbered engine only.
    CNoteData* EnterNoteAtPoint(int track, int x, int y, int32_t length = -1, int32_t* touchedFrom = nullptr);
    int DeleteNote(CNoteData* note, bool commit);
    int InsertNote(std::unique_ptr<CNoteData> note, bool commit);
    // Deletes the current voice's notes at the x of a tick (with previous:
    // the last ones left of it) as one undo step; the tick where the input
    // cursor goes.
    int32_t BackspaceNote(int32_t tick, bool previous);
    bool DeleteSymbol(CSymbolData* symbol, bool commit);

    // ---- hit tests ------------------------------------------------------------
    const std::vector<CHitArea>& GetHitAreas() const { return hits_; }
    const std::vector<CSymbolArea>& GetSymbolAreas() const { return symbolAreas_; }
    int HitTestItem(int x, int y, int* extra) const;
    CNoteData* HitTestNote(int x, int y) const;
    int GetNoteX(const CNoteData* note) const;

    void BeginPitchDrag(CNoteData* note, int y);
    void EndPitchDrag();
    CNoteData* GetDraggedNote() const { return dragNote_; }

    void DrawCursorNote(qk::Canvas& dc, int x, int y, int yOffset);
    // Puts back the rectangle saved last and saves the new one (while a
    // symbol is dragged).
    void SaveUnder(qk::Canvas& dc, const qk::Rect& rect);
    void FreeBackBuffer();

    // The text a text symbol (palette index 4) gets.
    void SetSymbolText(std::string text) { symbolText_ = std::move(text); }

protected:
    // Drawing helpers of the subclasses.
    void AddHitArea(int x, int y, CNoteData* item, int kind, int extra);
    // Ink drawn for the note position at a tick from x left to x right.
    void AddInk(int32_t tick, int left, int right);
    // The top of what a note drew above itself (head, accidental, stem or
    // beam, octave dots, a tuplet bracket) from x left to x right: an ending
    // bracket over it stands higher.
    void AddInkTop(int left, int right, int top);
    // Text (in the selected font) with the raised shadow when set.
    void RaisedText(qk::Canvas& dc, int x, int y, std::string_view bytes, qk::Color color);
    void RaisedLine(qk::Canvas& dc, int x0, int y0, int x1, int y1, qk::Color color, int width = 1);
    bool SelectMusic(qk::Canvas& dc) { return dc.SelectFont(fonts_.Music()); }
    // The track's symbols as both notations draw them (hairpins, slurs,
    // texts, tempo marks, grace notes, glyphs and text spans): each at the x
    // of its tick plus its x offset and at the top y plus its y offset in
    // glyph heights, registering its symbol area.
    void DrawTrackSymbols(qk::Canvas& dc);
    void DrawTrackSymbol(qk::Canvas& dc, CSymbolData& symbol, const qk::Point* dragPoint);
    // Grace notes of a symbol with their point at `at` (their right end,
    // beside their note), drawn (or with draw false only measured) in the
    // selected music font; the rectangle they take. The base draws the small
    // digits of numbered notation.
    virtual qk::Rect DrawGrace(qk::Canvas& dc, const CSymbolData& symbol, qk::Point at, bool draw);
    // Where grace notes of a symbol stand: at their point, moved clear of the
    // ink of their note (a dragged symbol stands where it is dragged).
    qk::Point GracePoint(qk::Canvas& dc, const CSymbolData& symbol, qk::Point at, bool dragged);
    // The span line of a text span from one tick to another, centred on y.
    qk::Rect SpanLineRect(qk::Canvas& dc, int32_t fromTick, int32_t toTick, int y, bool draw);
    void AddSymbolArea(const qk::Rect& r, CSymbolData* s);
    qk::Point SymbolPoint(const CSymbolData& s) const;
    int GlyphHeight() const { return headHeight_ > 0 ? headHeight_ : fonts_.musicPx; }
    int TicksPerQuarter() const;
    int32_t VisibleStart() const { return visibleStart_; }
    int32_t VisibleEnd() const { return visibleEnd_; }
    int32_t LastLaidTick() const;
    // The key signature in force at a tick.
    int KeyAt(int32_t tick) const;
    // The sounding (display) pitch of a display item.
    int DisplayPitch(const CDisplayNote& n) const;
    bool BelongsToVoice(const CNoteData& note, int selector) const;
    int Scaled(double v) const { return int(v * scale_); }
    // x of a tick in the view (the visible range's right edge for a tick
    // past it, -1 before it).
    int XOfTick(int32_t tick) const;
    float Offset(int32_t bits) const;
    static int32_t OffsetBits(float v);
    void DrawFurniture(qk::Canvas& dc, int measureCount);
    // The y on which bar lines and time signatures are centred, and the top
    // of ending brackets.
    virtual int FurnitureAxis() const { return topY_; }
    virtual int EndingTop() const { return topY_ - fonts_.musicPx; }
    CSymbolData* InsertSymbolCopy(const CSymbolData& symbol, bool commit);

    CMidiFile* song_ = nullptr;
    CMeasureWindow* window_ = nullptr;
    bool fixedSize_ = false;
    qk::Color color_ = qk::kBlack;
    qk::Color highlight_ = qk::Rgb(0, 255, 0);
    int velocity_ = 120;
    int baseKey_ = 60;
    int staffDistance_ = 10;
    int rowMode_ = 0;
    int voiceSelector_ = 1;
    bool raised_ = true;
    int track_ = 1;
    int voice_ = 0;
    int firstMeasure_ = 0;
    int32_t visibleStart_ = 0;
    int32_t visibleEnd_ = 0;
    int visibleCount_ = 0;
    int topY_ = 10;
    int splitKey_ = 0;
    bool highlightSelection_ = false;
    std::vector<CDisplayNote> layout_;
    std::vector<CHitArea> hits_;
    std::vector<CSymbolArea> symbolAreas_;
    qk::notation::NotationFonts fonts_;
    int digitOffset_ = 0;
    double scale_ = 1.0;
    int dpiX_ = 96;
    int dpiY_ = 96;
    int headWidth_ = 0;   // width of " { " in the music font
    int headHeight_ = 0;
    int sharpWidth_ = 0;  // width of "#"
    int digitWidth_ = 0;  // width of "2"
    int digitHeight_ = 0;
    std::array<int8_t, 128> accidentalMemory_{};
    int inputCode_ = 3;
    int inputDots_ = 0;
    int pitch_ = 60;
    int accidental_ = 0;
    CNoteData* dragNote_ = nullptr;
    int dragY_ = 0;
    std::string symbolText_;
    std::unique_ptr<qk::Canvas> backBuffer_;
    qk::Rect saved_;
    std::vector<ColumnInk> columnInk_;
    struct InkTop {
        int left = 0, right = 0, top = 0;
    };
    std::vector<InkTop> inkTops_;
    std::vector<qk::Rect> endingRects_;
    std::vector<int> headerRight_;
};
