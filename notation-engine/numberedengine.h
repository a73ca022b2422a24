// The numbered-notation engine: scale degrees 1-7 relative to the key's
// tonic with octave dots, accidentals where the measure needs them,
// underlines for short notes (joined within a beat group), dots and dashes
// for long ones, "0" for rests, tuplet brackets and the key header "1=".
// It also draws and edits the track's symbols (hairpins, slurs, texts, tempo
// marks, grace notes, glyphs and text spans).
#pragma once

#include "notation-engine/scoreengine.h"

class CNumberedEngine : public CScoreEngine {
public:
    CNumberedEngine();
    ~CNumberedEngine() override;

    void BeginMeasure(int measure) override;
    int DrawKeySignature(qk::Canvas& dc, int x, int y, int key, int previousKey) override;
    void DrawGhostNote(qk::Canvas& dc, int x, int y) override;
    void SetPitchFromY(int y) override;
    void LayoutNote(qk::Canvas& dc, std::size_t position, int32_t tick, int x) override;
    void EndLayout(qk::Canvas& dc) override;
    void DrawSymbols(qk::Canvas& dc) override;
    void DrawSymbol(qk::Canvas& dc, CSymbolData& symbol, const qk::Point* dragPoint) override;
    void DrawPaletteCursor(qk::Canvas& dc, int x, int y) override;
    qk::Rect GetSymbolRect(qk::Canvas& dc, const CSymbolData& symbol, int32_t fromTick, int32_t toTick, int y,
                           bool draw) override;
    CSymbolData* AddGraceNotesAt(const CGraceRecord& notes, qk::Point at, bool snap) override;
    CSymbolData* DropSymbol(CSymbolData* symbol, qk::Point press, qk::Point release, bool snap,
                            bool move = true) override;
    CSymbolData* AddPaletteSymbol(int paletteIndex, qk::Point press, const qk::Point* release, bool snap) override;

    // The white key under y plus the current accidental.
    int KeyFromY(int y);
    // The palette index whose glyph DrawPaletteCursor shows.
    void SetPaletteIndex(int index) { paletteIndex_ = index; }

    // Where a digit's text cell starts for a line y, and the digits' axis.
    int DigitTop(int lineY) const { return lineY - digitHeight_ / 2; }

protected:
    int FurnitureAxis() const override;
    int EndingTop() const override;

private:
    struct Drawn {
        int x = 0;
        int y = 0;
    };
    // Draws one note or rest of a displayed length at x on the line y.
    void DrawDigit(qk::Canvas& dc, const CDisplayNote& note, int32_t tick, int x, int lineY, int len32,
                   int32_t ticks, bool tuplet, bool firstOfStack);
    void DrawUnderlines(qk::Canvas& dc, int32_t tick, int x, int count, bool tuplet);
    void DrawTie(qk::Canvas& dc, int x0, int x1, int lineY, int halves);
    CSymbolData* AddSymbol(std::unique_ptr<CSymbolData> symbol, bool commit);

    int pitchStep_ = 2;
    int stackTick_ = -1;
    int stackIndex_ = 0;
    int stackHeight_ = 0;
    int32_t prevTick_ = -1;
    int prevX_ = 0;
    bool prevValid_ = false;
    int paletteIndex_ = -1;
};
