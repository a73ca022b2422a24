// Lyrics under a printed staff line: one syllable under each note onset, one
// text line per verse (up to ten), and the lyric text exchange with a text
// control that a song may carry.
//
// No rich-text control exists here: a control is any LyricSource, which hands
// over plain text with CR LF between verses (the verse markers) and a caret.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas/canvas.h"
#include "platform/codepage.h"

class CMidiFile;
class CShowNote;
class CStaffLineInfo;

// A lyric text control: plain text, verses separated by CR LF.
class LyricSource {
public:
    virtual ~LyricSource() = default;
    virtual std::string GetText() const = 0;
    virtual void SetText(const std::string& text) = 0;
    // Byte offset of the caret in the text.
    virtual int GetCaret() const = 0;
};

// A syllable of a control's text.
struct RichSyllable {
    bool doubleByte = false;
    int start = 0;  // byte offsets in the text
    int end = 0;
    std::string text;
};

// The syllables of a control's text: lines joined when they do not end in CR;
// a double-byte character followed by another or by the end is a syllable of
// its own; a blank ends a syllable (and is an empty syllable after a
// double-byte one).
std::vector<RichSyllable> BuildRichSyllables(const std::string& text, const qk::CodePage& page);

class CScoreLyric {
public:
    static constexpr int kMaxVerses = 10;

    CScoreLyric(CMidiFile* song, CStaffLineInfo* line, CShowNote* painter);

    // Draws the track's syllables of the painter's current line at y.
    void DrawLyrics(qk::Canvas& dc, int track, int y);
    // The verse count the page pass reserves (1 with the single-line switch).
    int CountVerses(int track) const;

    // The syllables of a track measured in the canvas's current font: the
    // tick of each one's onset, its verse line and its width.
    struct Measured {
        int32_t tick = 0;
        int verse = 0;
        int width = 0;
    };
    std::vector<Measured> Measure(qk::Canvas& dc, int track);

    // Note onsets of a track (ticks), counted as the syllables are.
    const std::vector<int32_t>& Onsets(int track);
    void Invalidate();

    // The control and the exchange with it.
    void SetSource(LyricSource* source) { source_ = source; }
    LyricSource* GetSource() const { return source_; }
    int GetCurrentTrack() const { return currentTrack_; }
    // Takes the control's text into the song for the current track, makes the
    // track current and puts its text into the control.
    void ExchangeText(int track);
    // The tick of the onset that carries the syllable at the control's caret;
    // -1 when there is none.
    int32_t GetLyricChangedTicks();

    static bool singleLine;

private:
    CMidiFile* song_;
    CStaffLineInfo* line_;
    CShowNote* painter_;
    LyricSource* source_ = nullptr;
    int currentTrack_ = 1;
    std::array<std::vector<int32_t>, 100> onsets_;
    std::array<bool, 100> built_{};
    // The syllables of each verse of the text last drawn for a track.
    struct Syllables {
        bool built = false;
        std::string text;
        std::vector<std::vector<std::string>> verses;
    };
    const std::vector<std::vector<std::string>>& VerseSyllables(int track, const std::string& text);
    // The text the track's syllables come from (the control's for the
    // control's track).
    std::string LyricText(int track) const;
    std::array<Syllables, 100> syllables_;
    std::array<int, kMaxVerses> lastX_{};
};

// A clip scope on the score rectangle: clips to it (intersected with the clip
// in force) and moves the origin to its top-left corner until the scope ends.
// Scopes nest.
class ScoreClipScope {
public:
    ScoreClipScope(qk::Canvas& dc, const qk::Rect& rect);
    ~ScoreClipScope();
    ScoreClipScope(const ScoreClipScope&) = delete;
    ScoreClipScope& operator=(const ScoreClipScope&) = delete;

private:
    qk::Canvas& dc_;
    int depth_;
};

// The whole-device scope of symbol drawing: keeps the clip in force (so the
// page's clip still limits what shows) and restores the state afterwards.
class DeviceClipScope {
public:
    explicit DeviceClipScope(qk::Canvas& dc) : dc_(dc), depth_(dc.Save()) {}
    ~DeviceClipScope() { dc_.Restore(depth_); }
    DeviceClipScope(const DeviceClipScope&) = delete;
    DeviceClipScope& operator=(const DeviceClipScope&) = delete;

private:
    qk::Canvas& dc_;
    int depth_;
};
