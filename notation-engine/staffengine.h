// The staff-notation engine: one five-line staff (treble or bass) or the
// grand staff with the notes split at the split key, clefs, key signatures
// with cancelling naturals, note heads by displayed length and stem
// direction, accidentals where the measure's accidental memory needs them,
// augmentation dots, ledger lines, beams, tuplet numbers, rests and ties.
//
// Notes stand at their sounding key (qk::notation::DisplayKey honours the
// song's absolute-key flag); a black key is drawn as the white key below
// with a sharp, flats come only from the key signature.
#pragma once

#include <vector>

#include "notation-engine/scoreengine.h"

class CStaffEngine : public CScoreEngine {
public:
    CStaffEngine();
    ~CStaffEngine() override;

    void BeginMeasure(int measure) override;
    void DrawStaffLines(qk::Canvas& dc) override;
    int DrawKeySignature(qk::Canvas& dc, int x, int y, int key, int previousKey) override;
    void LayoutNote(qk::Canvas& dc, std::size_t position, int32_t tick, int x) override;
    void EndLayout(qk::Canvas& dc) override;
    int DrawClef(qk::Canvas& dc, int x) override;
    void DrawBarLine(qk::Canvas& dc, int x, int y, int kind, int value) override;
    void DrawTimeSignature(qk::Canvas& dc, int x, int y, int beats, int beatUnit) override;
    // The track's symbols, placed as in numbered notation from the upper
    // staff's middle line.
    void DrawSymbols(qk::Canvas& dc) override;
    void DrawSymbol(qk::Canvas& dc, CSymbolData& symbol, const qk::Point* dragPoint) override;
    qk::Rect GetSymbolRect(qk::Canvas& dc, const CSymbolData& symbol, int32_t fromTick, int32_t toTick, int y,
                           bool draw) override;

    int GetLineSpacing() const { return spacing_; }
    // The y of a displayed key on the staff of the current pass.
    int NoteY(int displayKey) const;
    // The y of the middle line of the staff of the current pass.
    int MiddleLineY() const;
    // The head glyph of a displayed length (32nds) for a style: 0 bare head,
    // 1 stem up, 2 stem down.
    static uint8_t HeadGlyph(int len32, int style);
    // Beams a displayed length needs: 3 for a 32nd, 2 for a 16th, 1 for an
    // eighth, 0 for a quarter or longer.
    static int BeamCount(int len32);
    // The pass draws the treble staff (row mode 0, or the upper voice).
    bool OnTrebleStaff() const;

protected:
    int EndingTop() const override;
    // Grace notes as small notes on the staff at their pitch, with their
    // accidentals, stems, beams (or flag and slash) and ledger lines.
    qk::Rect DrawGrace(qk::Canvas& dc, const CSymbolData& symbol, qk::Point at, bool draw) override;

private:
    struct Head {
        int y = 0;
        int white = 0;      // the white key drawn
        int accidental = 0; // 0 or +1 after spelling
        int storedKey = 0;  // display key used for the stem rule
        CNoteData* source = nullptr;
        bool selected = false;
    };
    struct Chord {
        int x = 0;
        int32_t tick = 0;
        int len32 = 0;
        int beams = 0;
        bool tied = false;
        int tiedFromX = -1;
        bool fromLeft = false;
        std::vector<Head> heads;
    };

    void FlushChord(qk::Canvas& dc);
    // Presets the accidental memory from the key signature of a measure.
    void StartMeasureMemory(int measure);
    void AddChordPieces(qk::Canvas& dc, const std::vector<const CDisplayNote*>& items);
    void AddTuplet(qk::Canvas& dc, const CDisplayNote& head);
    void DrawRest(qk::Canvas& dc, int x, int len32, int32_t tick = -1);
    void EndGroup(qk::Canvas& dc, int tupletSlots = 0);
    void DrawHeads(qk::Canvas& dc, Chord& chord, bool stemUp, bool beamed);
    // A tuplet's bracket with its number over (stems up) or under the chords
    // of the group drawn without beams.
    void DrawTupletBracket(qk::Canvas& dc, bool stemUp, int slots);
    Head MakeHead(const CDisplayNote& n);
    void DrawLedgers(qk::Canvas& dc, const Chord& chord, bool stemUp);
    qk::Color HeadColor(const Head& h) const;
    int HeadCentreX(int x) const;
    int HeadInkWidth() const;

    int spacing_ = 5;
    int keySig_ = 0;
    int nextMeasure_ = -1;  // a measure begun whose memory is not yet in force
    std::vector<std::size_t> pending_;      // layout items of the chord being gathered
    std::vector<Chord> group_;              // the beam group being gathered
    int groups_ = 0;                        // beam groups drawn in this paint
};
