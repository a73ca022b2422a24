// Harnoval, the play/mix panel: the floating transport and mix bar of the main
// window with ten level meters (the two melody tracks and the eight
// accompaniment parts), a mute button under each meter, the play position and
// the transport toolbar.
//
// The library exports these three classes and nothing else. The main program
// makes the panel at start-up (CHarnoval::CreatePlayMix), forwards the Play
// and Record commands (33344, 33346) to CPlayMix::PlayButton before it acts on
// them, forwards the mute buttons' commands (337-346) through CHarnoval while
// the document is not busy, and calls CPlayMix::OnPlay at every playback step
// and CPlayMix::OnStop when playback stops. The panel's toolbar and mute
// buttons post their command ids (wxEVT_MENU, ids through the program's
// command table) to the panel's owner; the panel itself only talks to the
// playback engine.
#pragma once

#include <array>
#include <map>
#include <memory>

#include <wx/minifram.h>
#include <wx/window.h>

#define HARNOVAL_API __attribute__((visibility("default")))

class CPlayData;
class wxBitmapButton;
class wxFrame;
class wxPaintEvent;
class wxToolBar;

namespace qk::playmix {
class IMixEngine;
class LevelMeter;
class PlayMixModel;
}  // namespace qk::playmix

// One level meter: twelve segments lit from the bottom up by the level of one
// engine channel, falling back between notes.
class HARNOVAL_API CVolumeCtrl : public wxWindow {
public:
    // A meter of its own for engine channel 0-15 (engine null: the playback
    // engine of the process).
    CVolumeCtrl(wxWindow* parent, int id, int channel, qk::playmix::IMixEngine* engine = nullptr);
    // A view of a meter that the panel keeps.
    CVolumeCtrl(wxWindow* parent, int id, qk::playmix::LevelMeter& meter, qk::playmix::IMixEngine& engine);
    ~CVolumeCtrl() override;

    // The scale velocities are taken at (128: as they are).
    void SetVolume(int volume);
    // A note of this velocity: the level rises to it, never falls.
    void SetVolicity(int velocity);
    // One playback step of `step` (the panel uses 10): the engine's level is
    // taken, the meter drawn and its level let fall.
    void OnTimer(int step);
    // Level 0, redrawn dark.
    void ClearVolume();

    const qk::playmix::LevelMeter& Meter() const { return *meter_; }

private:
    void OnPaint(wxPaintEvent& event);

    std::unique_ptr<qk::playmix::LevelMeter> own_;
    qk::playmix::LevelMeter* meter_;
    qk::playmix::IMixEngine* engine_;
};

// The bar: a small floating frame owned by the main window.
class HARNOVAL_API CPlayMix : public wxMiniFrame {
public:
    // A hidden panel over `parent`; engine null: the playback engine of the
    // process. Call InitPlayMix before showing it.
    explicit CPlayMix(wxWindow* parent, qk::playmix::IMixEngine* engine = nullptr);
    ~CPlayMix() override;

    // Builds the toolbar (its commands go to `owner`, or to the parent when
    // null), sets the start images (melody 1 records), makes melody 1 the
    // engine's record track and clears the meters.
    void InitPlayMix(wxWindow* owner);
    // One playback step of the play data: meters and position. Nothing while
    // hidden or for null.
    void OnPlay(CPlayData* play);
    // Playback stopped: Play and Record up, recording disarmed, meters cleared.
    void OnStop();
    // The document's position (measure and beat from 0, tick in the beat):
    // shown whenever it moves (playback, Go to, a ruler click, a new song).
    void ShowPosition(int measure, int beat, int tick);
    // 33344 Play and 33346 Record, before the document acts on them; other ids
    // are ignored.
    void PlayButton(int id);
    // Mute buttons 337-338 (melody: play, muted, record) and 339-346 (parts).
    void MuteMelody(int id);
    void MuteChord(int id);
    // The image of mute button `id`: 0 play, 1 muted, 2 record.
    void SetMuteBitmap(int id, int state);

    const qk::playmix::PlayMixModel& Model() const { return *model_; }
    // A control by its item id: meters 327-336, position display 322, mute
    // buttons 337-346, the toolbar 323; null for any other.
    wxWindow* Item(int id) const;
    // The id of the bitmap a toolbar button shows now (the Play and Record
    // buttons change theirs).
    int ToolImage(int commandId) const;

private:
    class PositionDisplay;
    void BuildControls();
    void ApplyImages();
    void SetPlayImage(bool playing);
    void SetRecordImage(bool armed);
    void SendToOwner(int commandId);
    void RefreshMeters(bool all);

    std::unique_ptr<qk::playmix::IMixEngine> ownEngine_;
    qk::playmix::IMixEngine* engine_;
    std::unique_ptr<qk::playmix::PlayMixModel> model_;
    wxWindow* owner_ = nullptr;
    wxToolBar* toolbar_ = nullptr;
    PositionDisplay* display_ = nullptr;
    std::array<CVolumeCtrl*, 10> meters_{};
    std::map<int, wxBitmapButton*> muteButtons_;
    std::map<int, int> toolImages_;
};

// The calls of the main program; each works with the library's own resources.
class HARNOVAL_API CHarnoval {
public:
    // A hidden panel floated at the middle of the screen's width and a third
    // of its height, with the frame as its owner; null when it cannot be made.
    static CPlayMix* CreatePlayMix(wxFrame* frame);
    // Destroys the panel (null is ignored).
    static void ReleasePlayMix(CPlayMix* panel);
    // Shows a hidden panel, hides a shown one.
    static void OnMixShow(CPlayMix* panel, wxFrame* frame);
    static bool IsPlayMixVisible(CPlayMix* panel);
    static void MuteMelody(CPlayMix* panel, int id);
    static void MuteChord(CPlayMix* panel, int id);
};
