// Display data of a printed score: one record per measure with its meter, key,
// marks, first tick and beat weights; per track and voice the notes quantized
// to 32nd notes with rests filled in and tuplets spread (display notes); and
// the beat pieces the painter draws: the display notes cut at beats and bar
// lines (CScoreLayout). CStaffLineInfo turns the records into x positions
// along one line of a page and decides how many measures a line holds.
//
// The layout is pure arithmetic over the song and a resolution (logical pixels
// per inch), so every device lays the same song out alike. Every loop advances
// by at least one tick and every divisor is at least 1, whatever the song's
// resolution or contents.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class CMidiFile;
class CInformation;
class CNoteData;

// Tracks and voices laid out: 100 tracks of two voices each.
inline constexpr int kScoreTracks = 100;
inline constexpr int kScoreVoices = 2;
// A song longer than this many measures is laid out up to here.
inline constexpr int kMaxLayoutMeasures = 20000;

// One measure of the layout.
class CMeasureInfo {
public:
    int8_t key = 0;
    uint8_t beats = 4;
    uint8_t beatUnit = 4;
    // The alternative beat count shown (bit 7 removed); the alternative flag
    // says whether it is in force.
    uint8_t displayedBeats = 4;
    int alternative = 0;
    const CInformation* mark1 = nullptr;
    const CInformation* mark2 = nullptr;
    int x = -1;
    int y = -1;
    float scale = 0.0f;
    // Rows of note digits per track t and voice v at 2t + v.
    std::array<float, kScoreTracks * kScoreVoices> rows{};
    int index = 0;
    int32_t firstTick = 0;
    // Length in ticks (up to the next measure's first tick).
    int32_t ticks = 0;
    std::vector<float> beatFactors;
    int ticksPerQuarter = 120;

    // Ticks per quarter x 4 / beat unit, at least 1.
    int BeatTicks() const;
    // The beat holding a tick of the measure (the last beat takes the rest).
    int BeatOf(int tickInMeasure) const;
    // First tick and end of a beat within the measure.
    int BeatStart(int beat) const;
    int BeatEnd(int beat) const;
    // Beat position of a tick of the measure: the tick itself without
    // widening, else each beat weighted by its factor.
    double BeatPosition(int tickInMeasure, bool widen) const;
    double WidthTicks(bool widen) const { return BeatPosition(ticks, widen); }
    // The tick of a beat position (clamped into the measure) and its beat.
    int TickAtPosition(double position, bool widen, int& beat) const;
    // 0.0 for a voice other than 0 or 1 or a track outside 0..99.
    float GetRows(int track, int voice) const;
    // One beat for beat units 2 and 4, else half the beats rounded up.
    int BeatGroupSize() const;
};

// A note of the layout, a rest (no source), or a tuplet head whose members
// (notes and rests on the tuplet's slots) it holds.
struct DisplayNote {
    int32_t tick = 0;
    int32_t length = 0;
    uint8_t key = 0;
    int8_t accidental = 0;
    uint8_t flags = 0;
    const CNoteData* source = nullptr;
    int tuplet = 0;  // 3, 5 or 7 for a tuplet head
    int slot = 0;    // a member's slot in its tuplet
    std::vector<DisplayNote> members;

    bool IsRest() const { return source == nullptr && tuplet == 0; }
};

// Piece kinds.
inline constexpr int kPiecePlain = 0;
inline constexpr int kPieceTupletFirst = 1;
inline constexpr int kPieceTupletLast = 2;
inline constexpr int kPieceTupletMiddle = 3;

// One piece of a display note within a beat (or a syncopation, or a measure).
struct BeatPiece {
    int measure = 0;
    int32_t tick = 0;
    int32_t length = 0;
    int index = 0;  // among the pieces at the same tick, 0 first
    int kind = kPiecePlain;
    int32_t noteTick = 0;  // where the display note starts (later pieces are tied)
    int32_t noteEnd = 0;
    uint8_t key = 0;
    int8_t accidental = 0;
    uint8_t flags = 0;  // of the source note (members take the head's group bits)
    int tuplet = 1;     // 3, 5 or 7 for a tuplet member
    bool rest = true;
    const CNoteData* source = nullptr;
};

class CScoreLayout {
public:
    explicit CScoreLayout(CMidiFile* song);

    // Rebuilds the measure records and every track's display notes and beat
    // pieces. Returns 1.
    int Update();

    // The (track, voice) pieces; with build set and voice 0 the track is built
    // again first. Null for a track outside 0..99 or a voice other than 0, 1.
    const std::vector<BeatPiece>* GetBeatPieces(int track, int voice, bool build = false);
    const std::vector<DisplayNote>* GetDisplayNotes(int track, int voice) const;

    void ResetBeatFactors();
    // Widens the beats and rows of both voices of a track.
    void WidenBeats(int track);

    CMidiFile* GetSong() const { return song_; }
    int GetTicksPerQuarter() const { return tpq_; }
    // Ticks of a 32nd note, at least 1.
    int GetQuantum() const { return quantum_; }
    // Measures of the song that are laid out; the records hold one more.
    int GetSongMeasures() const { return static_cast<int>(measures_.size()) - 1; }
    int GetRecordCount() const { return static_cast<int>(measures_.size()); }
    CMeasureInfo* GetMeasure(int index);
    const CMeasureInfo* GetMeasure(int index) const;
    // The first tick of the record after the song's last measure.
    int32_t GetEndTick() const;
    // The last record whose first tick is at or before the tick (0 for a
    // negative tick).
    int FindMeasure(int32_t tick) const;
    // The same, looking forward from a measure found before (a tick-ordered walk).
    int FindMeasureFrom(int hint, int32_t tick) const;

    float scale = 1.0f;
    int dpi = 96;

private:
    void BuildMeasures();
    void BuildTrack(int track);
    void BuildVoice(int track, int voice);
    void CutPieces(int track, int voice);
    void AddRests(std::vector<DisplayNote>& out, int32_t from, int32_t to) const;

    CMidiFile* song_;
    int tpq_ = 120;
    int quantum_ = 15;
    std::vector<CMeasureInfo> measures_;
    std::array<std::array<std::vector<DisplayNote>, kScoreVoices>, kScoreTracks> notes_;
    std::array<std::vector<BeatPiece>, kScoreTracks * kScoreVoices> pieces_;
};

// The line geometry: x positions of measures and ticks along one staff line.
class CStaffLineInfo {
public:
    CStaffLineInfo() = default;

    // Pixels per tick = factor / (ticks per quarter / 8).
    void Bind(CScoreLayout* layout, int factor);
    CScoreLayout* GetLayout() const { return layout_; }
    // unit = logical pixels per inch x size / 18; small unit = unit / 96.
    void SetUnit(int logPixelsY, int size);
    void SetStart(int left, int startMeasure, int startTick);
    int GetLeft() const { return left_; }
    int GetStartMeasure() const { return startMeasure_; }
    int GetStartTick() const { return startTick_; }

    // Measures on a line from `first` (at least 1); justifies the line to
    // `width` unless it is the song's last line and fits.
    int FitLine(int width, int first, float scale);
    int GetFirstMeasure() const { return first_; }

    // x of a measure (relative to the line's origin); with the lead flag,
    // after the measure's leading widths at the tick of the measure.
    int GetMeasureX(int measure, int withLead, int tick);
    // x within the measure last found by GetMeasureX, after its leading widths.
    int GetLeadX(int tick);
    // x of an absolute tick.
    int GetTickX(int32_t tick);
    // The tick under x with its measure, beat and offset in the beat; -1 past
    // the last measure (and when nothing is laid out).
    int32_t GetTickAtX(int x, int& measure, int& beat, int& offset);
    int32_t GetTick(int measure, int beat, int tickInBeat) const;
    float GetLineRows(int track, int first, int count, int voice) const;

    // Leading width of a measure (bar marks or key header, key and time
    // changes).
    int LeadWidth(int measure) const;
    // The parts of it: marks (or the key header's lead), key change, time change.
    void LeadParts(int measure, int& marks, int& key, int& time) const;
    void SetKeyHeader(int on);
    int GetKeyHeader() const { return keyHeader_; }
    void SetWiden(int on);
    int GetWiden() const { return widen_; }
    double GetPixelsPerTick() const { return ppt_; }
    void SetPixelsPerTick(double ppt);
    double GetUnit() const { return unit_; }
    // Notes stand half a quarter note's width right of their tick's x, so
    // that evenly spaced notes have the bar lines midway between them.
    int NoteOffset() const;
    // Room between a measure's bar line (and lead) and its first note.
    void SetNotePad(int pixels);
    int GetNotePad() const { return notePad_; }
    double GetSmallUnit() const { return smallUnit_; }

    int tripletMode = 1;

private:
    int MarkWidth(const CInformation* mark) const;
    int KeyChangeWidth(int measure) const;
    int TimeChangeWidth(int measure) const;
    double Width(int measure) const;
    int OriginAdjust() const;
    // x of a measure's start relative to the line's first measure.
    int64_t RelX(int measure);
    void Invalidate();

    CScoreLayout* layout_ = nullptr;
    int startMeasure_ = 0;
    int startTick_ = 0;
    int left_ = 0;
    int keyHeader_ = 0;
    int widen_ = 1;
    int notePad_ = 0;
    double ppt_ = 0.25;
    double unit_ = 96.0;
    double smallUnit_ = 1.0;
    int first_ = 0;
    int lastMeasure_ = 0;
    int tickCacheMeasure_ = -1;
    // Caches of RelX: forward from first_ and backward before it.
    std::vector<int64_t> fwdX_, backX_;
    int64_t fwdLead_ = 0, backLead_ = 0;
    double fwdTicks_ = 0, backTicks_ = 0;
};
