// The lyric rows under the notes of a note view: syllable n of each verse
// line of a track's lyric text stands under the note that opens the n-th
// syllable slot of the track, counted from the song's first note. It reads the
// note positions from the engine's hit areas, so it runs after the engine's
// paint of the same view.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/canvas/canvas.h"

class CMidiFile;
class CMeasureWindow;
class CScoreEngine;

class CLyricLayout {
public:
    static constexpr int kMaxVerses = 10;

    // A placed syllable.
    struct Placed {
        std::string text;
        int verse = 0;
        int slot = 0;     // syllable slot (from the song's first note)
        int x = 0;        // left of the drawn text
        int y = 0;        // top of the drawn text
        int width = 0;
    };

    CLyricLayout();
    ~CLyricLayout();

    int Attach(CMidiFile* song, CMeasureWindow* window, CScoreEngine* engine);
    // Draws the syllables of the track's lyric for the visible measures in
    // the canvas's current font, the first verse line at y.
    void Layout(qk::Canvas& dc, int track, int y);
    const std::vector<Placed>& GetPlaced() const { return placed_; }

private:
    CMidiFile* song_ = nullptr;
    CMeasureWindow* window_ = nullptr;
    CScoreEngine* engine_ = nullptr;
    std::vector<Placed> placed_;
    std::array<int, kMaxVerses> lastX_{};
    std::array<int, kMaxVerses> lastWidth_{};
};
