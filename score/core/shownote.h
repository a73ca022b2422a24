// The painters of a printed score. CShowNote holds the print settings, the
// fonts, the page passes (which staff lines of which printed tracks go on
// which page), chord names and bar lines; CShowNumber draws the notes in
// numbered notation. Positions are relative to the score rectangle's top-left
// corner: the score object's clip scope moves the canvas origin there.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas/canvas.h"
#include "score/core/printsettings.h"
#include "score/core/scorelayout.h"
#include "score/lucimber.h"

class CMidiFile;
class CScoreLyric;
class CSymbolData;

// Duration marks of a length at a resolution (ticks per quarter).
namespace ScoreRules {
// Tick and length multiples of half a quarter, at least a quarter, not a rest.
bool IsSyncopatedStart(int tick, int length, bool rest, int tpq);
// The offset from the measure start is not on a beat, or the beat is not the
// first of its beat group.
bool IsInsideBeatGroup(const CMeasureInfo& measure, int tickInMeasure);
// The chord name of a root byte (low four bits the pitch class, bit 4 the flat
// spelling) and a chord code; a plain major chord is its root followed by a
// blank. Roots 12-15 and codes of 32 and above give an empty name.
std::string ChordName(int root, int code);
}  // namespace ScoreRules

class CShowNote {
public:
    CShowNote();
    virtual ~CShowNote();
    CShowNote(const CShowNote&) = delete;
    CShowNote& operator=(const CShowNote&) = delete;

    // Binds the line geometry (with its layout and song) and makes the lyric
    // object; takes the default font as the lyric font, with its size in
    // points at the reference resolution. Returns 1.
    int Attach(CStaffLineInfo* line, int referenceLogPixelsY = 96);

    // The canvas to draw on and the score rectangles: `following` for pages 2
    // on, `first` (or null) supplies the first page's top in paged mode.
    // Rebuilds the fonts, measures "2" and "A", sets the scale and the line
    // geometry's unit.
    void SetDeviceRects(qk::Canvas* dc, const qk::Rect& following, const qk::Rect* first);
    // Rebuilds the fonts from the note sizes at the canvas's resolution.
    int BuildFonts();
    void SelectVoice(int voice);

    // Counts the pages (0 when no track is printed).
    int CountPages(qk::Canvas* dc);
    // Widens the beats of the printed tracks where what a note carries (its
    // digit, accidental and dots), a syllable under it or a chord name over
    // it would reach what stands at the next note: lines then hold fewer
    // measures instead of anything being cut, dropped or run together.
    // Beat factors only grow; the rhythm's widths (WidenBeats) stay.
    void WidenForContent();
    // Draws one page (nothing for a page that was not counted).
    void DrawPage(qk::Canvas* dc, int page);
    int GetPageCount() const { return static_cast<int>(pageFirstMeasure_.size()); }
    int GetPageFirstMeasure(int page) const;
    int GetPageTrackPosition(int page) const;

    // The n-th printed track (from 0) among tracks 1..count-1; -1 when none.
    int GetPrintedTrack(int n) const;
    qk::Rect GetPageRect(int page) const;

    // Virtual drawing operations.
    virtual void ResetMeasureState();
    virtual void DrawLine() {}
    // Lays out (and with draw set, draws) the current page; returns the staff
    // lines placed.
    virtual int PagePass(bool draw);
    virtual void DrawSymbols(qk::Canvas&) {}

    void DrawChordNames(qk::Canvas& dc, int y);
    // Each chord name written over measures from .. to (excluded): at the
    // beats where the chord changes from the one before (the last root and
    // type given), with its tick.
    void ForEachChordName(int fromMeasure, int toMeasure, int lastRoot, int lastCode,
                          const std::function<void(int32_t, const std::string&)>& fn);
    // The ending brackets of the line just drawn, above its chord names.
    void DrawEndings(qk::Canvas& dc);
    int GetTickXOnLine(int32_t tick);
    // The bar line (and marks) of a measure at x; right-aligned at a line's end.
    void DrawBarLine(qk::Canvas& dc, const CMeasureInfo& m, int x, int y, bool lineEnd);
    void DrawHLine(int x1, int x2, int y, int width);
    void DrawVLine(int y1, int y2, int x, int width);
    // x of the current line's end.
    int GetLineEndX();
    // Room at a line's right end for its closing bar line.
    int LineEndRoom() const;

    // Settings.
    PrintScoreSettings settings;
    std::array<int, 100> printFlags{};
    int firstLineHeader = 0;
    int paged = 1;
    float scale = 2.0f;
    int currentTrack = 1;
    int firstMeasure = 0;
    int endMeasure = 0;
    int trackPosition = 0;
    int currentPage = 0;

    // Measured extents.
    int letterWidth = 0, letterHeight = 0;
    int digitWidth = 0, digitHeight = 0;
    int logPixelsY = 96;
    // The notation's size against the device: the resolution the notation
    // is measured in is the device's times this.
    float noteScale = 1.0f;
    // The document's note print information (row split, note colour, chord
    // names and lyrics printed).
    NotePrintInfo notePrint;
    int lineY = 0;
    // From a digit row's top (text alignment top) down to its music axis.
    int axisOffset = 0;
    int glyphTop = 0, glyphBottom = 0;

    // Fonts of voice v: note, second and third font, their pixel heights and
    // point sizes; the current voice's are selected with SelectVoice.
    std::array<std::array<qk::FontSpec, 3>, 2> fonts;
    std::array<std::array<int, 3>, 2> fontPx{};
    std::array<std::array<int, 3>, 2> fontPt{};
    int voice = 0;
    qk::FontSpec lyricFont;

    qk::Canvas* GetCanvas() const { return dc_; }
    CMidiFile* GetSong() const { return song_; }
    CScoreLayout* GetLayout() const { return layout_; }
    CStaffLineInfo* GetLine() const { return line_; }
    CScoreLyric* GetLyric() const { return lyric_.get(); }
    const qk::Rect& GetFirstRect() const { return firstRect_; }
    const qk::Rect& GetFollowingRect() const { return followingRect_; }
    float GetRowsHeightFactor() const { return lineRows_; }

    // The layout was rebuilt (cached onsets and tick positions are stale).
    void LayoutChanged();

protected:
    int NotePx() const { return fontPx[static_cast<size_t>(voice)][0]; }
    const qk::FontSpec& Font(int i) const { return fonts[static_cast<size_t>(voice)][static_cast<size_t>(i)]; }
    // A track's melody colour; the note colour for a track without a colour
    // of its own (black).
    qk::Color TrackColor(int track) const;
    // Chord names and lyrics as they print (the settings' switch and the
    // note print information's).
    bool PrintsChords() const { return settings.showChords && notePrint.printChords; }
    bool PrintsLyrics() const { return settings.showLyrics && notePrint.printText; }
    // The room added between two staff rows (pixels; negative: less).
    int RowSplitRoom() const;
    qk::Color LyricColor(int track) const;
    // Largest symbol offset (digit heights above the line, at least 0) of the
    // current track's symbols on the line's ticks.
    float LineSymbolOffset() const;
    void Grow(int top, int bottom);
    // How far the chord names reach above the line's glyphs, in pixels, and
    // the gap between them and the glyphs.
    int ChordRowHeight() const;
    int ChordGap() const;
    // The hook of an ending bracket and the room above a line that its
    // bracket takes.
    int EndingHook() const;
    int EndingRoom() const;
    // How far the glyphs of the current line of a track reach above the
    // line's y (digits, accidentals, octave dots, tuplet brackets), in pixels.
    double LineInkAbove(int track) const;
    // The tick range of the current line: first tick of its first measure up
    // to (not including) the first tick of its end measure.
    int32_t LineStartTick() const;
    int32_t LineEndTick() const;

    qk::Canvas* dc_ = nullptr;
    qk::Rect firstRect_, followingRect_;
    std::array<int, 128> accidentals_{};
    std::vector<int> pageFirstMeasure_, pageTrackPosition_, pageLines_;
    qk::Color color_ = qk::kBlack;
    CMidiFile* song_ = nullptr;
    CScoreLayout* layout_ = nullptr;
    CStaffLineInfo* line_ = nullptr;
    std::unique_ptr<CScoreLyric> lyric_;
    int32_t tickCache_ = -1;
    int tickCacheX_ = -1;
    float lineRows_ = 1.0f;
    // The chord values in force, walked forward line by line.
    struct ChordCursor {
        int index = 0;
        int32_t tick = -1;
        std::array<uint8_t, 25> values{};
    };
    ChordCursor chordCursor_;
    bool chordsDrawn_ = false;
    struct Ending {
        int x;
        int width;
        uint32_t mask;
    };
    std::vector<Ending> endings_;
    const std::array<uint8_t, 25>& ChordValuesAt(int32_t tick);
};

class CShowNumber : public CShowNote {
public:
    void DrawLine() override;
    void DrawSymbols(qk::Canvas& dc) override;

    void DrawVoice(int v);
    void DrawPiece(const BeatPiece& piece, const std::vector<BeatPiece>& pieces, size_t index);
    void DrawNoteGlyph(qk::Canvas& dc, int x, int top, int digit, int octave, int accidentalCode, int length,
                       bool showAsX);
    void DrawMeasureStart(const CMeasureInfo& m, int x);

    // Digit 0-7 and octave of a key (a rest is 0, 0).
    static void DegreeOf(int key, bool rest, int& digit, int& octave);

private:
    struct VoiceState {
        int measure = -1;
        int measureX = 0;
        int32_t measureTick = 0;
        int32_t prevTick = -100;
        int prevX = -100;
        int prevUnderlines = 0;
        int prevMeasure = -1;
        int32_t tupletTick = 0;
        int tupletX = 0;
        int tupletRow = 0;
        int tupletOctave = 0;
        bool drawMeasure = true;
        int y = 0;
    };
    VoiceState vs_;
    // The left end of each note's ink on the line being drawn, by tick.
    std::map<int32_t, int> inkLeft_;
};
