// The play/mix panel without its window: transport flags, the two melody
// states (play, muted, record), the eight part mutes, the ten meters and the
// position shown, driven through the engine interface. The window shows what
// this class says and forwards its buttons here.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/canvas/canvas.h"
#include "playmix/core/levelmeter.h"
#include "playmix/core/mixengine.h"
#include "playmix/core/playmixids.h"

namespace qk::playmix {

enum class MelodyState { Play = 0, Muted = 1, Record = 2 };

// What a call changed on the panel, for the window to redraw.
struct PanelChange {
    std::vector<int> muteButtons;   // buttons whose image changed
    bool playImage = false;
    bool recordImage = false;
    bool Any() const { return !muteButtons.empty() || playImage || recordImage; }
};

class PlayMixModel {
public:
    // The level meters fall by this much x 5 / 25 at each playback step.
    static constexpr int kPlayStep = 10;

    explicit PlayMixModel(IMixEngine& engine);

    // Start state: melody 1 records, melody 2 and every part play; the
    // engine's record track is melody 1; every meter cleared.
    void Init();

    // A press of a melody mute button: the melody goes play -> muted ->
    // record -> play. Entering record puts a recording other melody back to
    // play and makes this one the record track; entering play leaves no record
    // track. Other ids change nothing.
    PanelChange MuteMelody(int buttonId);
    // A press of a part mute button: the part's mute toggles.
    PanelChange MuteChord(int buttonId);
    // The Play (toggles playing; stopping also disarms recording) and Record
    // (toggles arming) buttons. A Record press while a take runs (playing and
    // armed) is ignored: the engine keeps recording the take regardless.
    PanelChange PlayButton(int commandId);
    // Playback has stopped: not playing, disarmed, meters cleared when shown.
    PanelChange Stop(bool visible);
    // One playback step: the meters decay and take the engine's levels, and
    // the position is read. Nothing (no engine call) when the panel is hidden
    // or there is no play data; returns whether it ran.
    bool OnPlay(CPlayData* play, bool visible);

    bool Playing() const { return playing_; }
    bool Recording() const { return recording_; }
    MelodyState Melody(int melody) const { return melody_[melody]; }
    bool PartMuted(int part) const;
    // The image a mute button shows (kBitmapPlay, kBitmapMuted or kBitmapRecord).
    int MuteImage(int buttonId) const;
    // The image of the Play button (its own or Stop's) and of the Record button.
    int PlayImage() const { return playing_ ? kCmdStop : kCmdPlay; }
    int RecordImage() const { return recording_ ? kImageRecordArmed : kCmdRecord; }

    std::array<LevelMeter, kMeterCount>& Meters() { return meters_; }
    const std::array<LevelMeter, kMeterCount>& Meters() const { return meters_; }
    // Meters that the last step asked to redraw.
    const std::array<bool, kMeterCount>& MetersToDraw() const { return toDraw_; }

    const MixPosition& Position() const { return position_; }
    // The position to show (the document's); whether the text changed.
    bool SetPosition(const MixPosition& p);
    std::string PositionText() const { return FormatPosition(position_); }
    // "%03d:%02d:%03d" of measure + 1, beat + 1 and tick.
    static std::string FormatPosition(const MixPosition& p);
    // The position display: black, the text centred in green.
    static void DrawPosition(Canvas& canvas, Size client, const std::string& text);
    static constexpr Color kPositionColor = Rgb(0, 255, 0);

private:
    void SetRecordImage(bool armed, PanelChange& change);

    IMixEngine& engine_;
    bool playing_ = false;
    bool recording_ = false;
    std::array<MelodyState, kMelodyCount> melody_{MelodyState::Record, MelodyState::Play};
    std::array<bool, kPartCount> partMuted_{};
    std::array<LevelMeter, kMeterCount> meters_;
    std::array<bool, kMeterCount> toDraw_{};
    MixPosition position_;
};

}  // namespace qk::playmix
