// The measure ruler above a MIDI view: beat lines and measure numbers drawn
// through the Canvas into a back buffer, the play mark painted over it (an
// overlay: it is only ever drawn inside the paint event), a click that seeks,
// and the chord-mode button at its right end.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/bmpbuttn.h>
#include <wx/window.h>

#include "engine/playcurrentinfo.h"

class CMidiFile;
class CPlayData;
class CMeasureWindow;

// The bitmap button that switches the chord grid's display: it posts
// WM_TOGGLE_CHORD_MODE to the active view of its frame.
class CChordModeButton : public wxBitmapButton {
public:
    static constexpr int kBitmapId = 308;
    explicit CChordModeButton(wxWindow* parent);
    void OnClicked(wxCommandEvent&);
};

class CMidiRulerBar : public wxWindow {
public:
    CMidiRulerBar(wxWindow* parent, bool inset);
    ~CMidiRulerBar() override;

    // The song and play data of the document the ruler belongs to (not owned).
    void Attach(CMidiFile* song, CPlayData* play);
    // Made on first use for the attached song; null without a song.
    CMeasureWindow* GetMeasureWindow();

    // Lays the visible measures out and redraws the back buffer.
    void DrawRuler();
    // From the engine's play position: scrolls and redraws (true) or moves the mark (false).
    bool UpdatePlayPosition();
    bool UpdatePlayPosition(int measure, int beat, int tick);
    // The view scrolled or the song changed: redraws the measures where they
    // are and marks the play position there (no mark when it is not among them).
    void MarkPlayPosition(int measure, int beat, int tick);
    // Redraw and mark the current play position.
    void OnUpdateRuler();

    // The mark at x (the overlay); -1 removes it.
    void SetPlayMark(int x);
    int GetPlayMark() const { return markX_; }
    int GetLeftOffset() const { return leftOffset_; }
    void SetLeftOffset(int x) { leftOffset_ = x; }
    CChordModeButton* GetChordModeButton() const { return chordButton_; }

    // What the last redraw recorded: each visible beat's x and, per beat and
    // channel 8..15, the part value in force (127 unset; channels outside the
    // style's mask keep 127 too).
    const std::vector<int>& BeatXs() const { return beatX_; }
    int PartValue(size_t beat, int channel) const;

    // A click at client x: the clamped position it seeks to (also given to the
    // engine when there is play data). False when nothing is laid out.
    bool SeekToX(int x, PlayCurrentInfo& out);
    // Who else hears a seek (the document's position display).
    std::function<void(const PlayCurrentInfo&)> onSeek;

    const wxBitmap& BackBuffer() const { return back_; }

private:
    void OnPaint(wxPaintEvent&);
    void OnSize(wxSizeEvent&);
    void OnLeftDown(wxMouseEvent&);
    void EnsureBuffer();
    int InsetWidth() const;

    CMidiFile* song_ = nullptr;
    CPlayData* play_ = nullptr;
    std::unique_ptr<CMeasureWindow> measures_;
    wxBitmap back_;
    int markX_ = -1;
    int leftOffset_ = 0;
    bool inset_;
    CChordModeButton* chordButton_ = nullptr;
    std::vector<int> beatX_;
    std::vector<std::array<uint8_t, 8>> partValues_;
};
