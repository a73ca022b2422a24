/*
 * Keeps one channel's meter level: notes and engine levels raise it, each timer step lowers it,
 * and Draw paints the level last recorded by OnTimer.
 */
#include "playmix/core/levelmeter.h"

namespace qk::playmix {

void LevelMeter::SetVolicity(int velocity) {
    // Example: velocity 100 at volume 64 gives 100 * 64 / 128 = 50.
    const int level = velocity * volume_ / 128;
    if (level >= level_)
        level_ = level;
}

bool LevelMeter::OnTimer(int step, IMixEngine& engine) {
    const int engineLevel = engine.TakeLevel(channel_);
    if (engineLevel > 0 && engineLevel > level_)
        level_ = engineLevel;
    // Only kIdle is negative, so an idle meter is not redrawn; a level of 0 is drawn once more,
    // dark, and then goes idle.
    const bool draw = level_ >= 0;
    if (draw)
        shown_ = level_;
    if (level_ <= 0) {
        level_ = kIdle;
    } else {
        // With step 10 the level falls 10 * 5 / 25 = 2 per step, so 100 takes 50 steps to reach 0.
        level_ -= step * 5 / 25;
        if (level_ < 0)
            level_ = 0;
    }
    return draw;
}

void LevelMeter::Clear() {
    level_ = 0;
    shown_ = 0;
}

Color LevelMeter::SegmentColor(int k) {
    // Segments 0-5 are green, 6-8 yellow and 9-11 red.
    const int threshold = 10 * k;
    if (threshold <= 50)
        return kGreen;
    if (threshold <= 80)
        return kYellow;
    return kRed;
}

Rect LevelMeter::SegmentRect(int k, Size client) {
    // Segment k spans from k/12 to (k+1)/12 of the height, counted from the bottom.
    const int bottom = client.cy - k * client.cy / kSegments;
    // Example: in a 120-pixel-high control segment 0 gets bottom 120 and top 110, shrunk by 1
    // pixel at each end.
    const int top = client.cy - (k + 1) * client.cy / kSegments;
    return {2, top + 1, client.cx - 2, bottom - 1};
}

void LevelMeter::Draw(Canvas& canvas, Size client, bool erase) const {
    if (erase)
        canvas.FillSolidRect({0, 0, client.cx, client.cy}, kBlack);
    for (int k = 0; k < kSegments; ++k) {
        const Rect r = SegmentRect(k, client);
        // In a very low control the integer division can give a segment no height; it is then not
        // drawn.
        if (r.IsEmpty())
            continue;
        if (SegmentLit(k, shown_)) {
            canvas.FillSolidRect(r, SegmentColor(k));
            canvas.Draw3dRect(r, kEdgeLight, kEdgeDark);
        } else {
            canvas.FillSolidRect(r, kUnlit);
        }
    }
}

}  // namespace qk::playmix
