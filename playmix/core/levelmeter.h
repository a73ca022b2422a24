// One level meter of the play/mix panel: the level of one engine channel,
// drawn as twelve segments from the bottom up that light green, yellow and red
// and fall back slowly between notes.
#pragma once

#include "platform/canvas/canvas.h"
#include "playmix/core/mixengine.h"

namespace qk::playmix {

class LevelMeter {
public:
    static constexpr int kIdle = -1;
    static constexpr int kSegments = 12;
    static constexpr int kDefaultVolume = 128;

    static constexpr Color kGreen = Rgb(64, 198, 0);
    static constexpr Color kYellow = Rgb(198, 198, 0);
    static constexpr Color kRed = Rgb(255, 0, 0);
    static constexpr Color kUnlit = Rgb(0, 96, 0);
    static constexpr Color kEdgeLight = Rgb(198, 198, 198);
    static constexpr Color kEdgeDark = kBlack;

    explicit LevelMeter(int channel = 0) : channel_(channel) {}

    int Channel() const { return channel_; }
    int Level() const { return level_; }
    // The level the meter was last drawn at (what a paint shows).
    int ShownLevel() const { return shown_; }
    int Volume() const { return volume_; }

    // The scale that velocities are taken at (128: as they are).
    void SetVolume(int volume) { volume_ = volume; }
    // A note of this velocity: the level rises to velocity x volume / 128,
    // never falls.
    void SetVolicity(int velocity);
    // One playback step: takes the engine's level of the channel when it is
    // above the meter's, then (when the meter is not idle) shows the level and
    // lets it fall by step x 5 / 25, going idle once it has reached 0. Returns
    // whether the meter is to be drawn again.
    bool OnTimer(int step, IMixEngine& engine);
    // Level 0, every segment dark.
    void Clear();

    // Whether segment k (0 at the bottom) is lit at a level.
    static bool SegmentLit(int k, int level) { return 10 * k < level; }
    // The colour of a lit segment k.
    static Color SegmentColor(int k);
    // Segment k's rectangle in a control of this size.
    static Rect SegmentRect(int k, Size client);

    // Draws the shown level; with erase the control is first filled black.
    void Draw(Canvas& canvas, Size client, bool erase) const;

private:
    int channel_;
    int level_ = kIdle;
    int shown_ = 0;
    int volume_ = kDefaultVolume;
};

}  // namespace qk::playmix
