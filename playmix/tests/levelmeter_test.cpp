/*
 * Tests the level meter without a window: drawing goes to a recording canvas, and the segments are
 * read back from the recorded operations. A fake engine supplies channel levels and counts reads.
 * The meter takes a velocity or an engine level and draws twelve segments from the bottom. It then
 * falls two per step until it goes idle and stops drawing.
 */
#include "playmix/core/levelmeter.h"

#include <gtest/gtest.h>

#include "platform/canvas/recordingcanvas.h"
#include "playmix/tests/fakemixengine.h"

using qk::playmix::LevelMeter;
using playmixtest::FakeMixEngine;

namespace {

constexpr qk::Size kClient{16, 72};

// What the meter draws: the colour of each of the 12 segments, bottom first;
// with the 3-D edges of the lit ones checked on the way.
std::vector<qk::Color> Segments(const LevelMeter& meter, bool erase = true) {
    qk::RecordingCanvas canvas;
    meter.Draw(canvas, kClient, erase);
    std::vector<qk::Color> out;
    const auto& ops = canvas.Ops();
    size_t i = 0;
    if (erase) {
        EXPECT_EQ(ops.at(0).kind, qk::OpKind::FillSolidRect);
        EXPECT_EQ(ops.at(0).rect, (qk::Rect{0, 0, 16, 72}));
        EXPECT_EQ(ops.at(0).color, qk::kBlack);
        i = 1;
    }
    for (int k = 0; i < ops.size(); ++k) {
        const qk::RecordedOp& fill = ops[i++];
        EXPECT_EQ(fill.kind, qk::OpKind::FillSolidRect);
        EXPECT_EQ(fill.rect, LevelMeter::SegmentRect(k, kClient));
        out.push_back(fill.color);
        if (fill.color != LevelMeter::kUnlit) {
            const qk::RecordedOp& edge = ops.at(i++);
            EXPECT_EQ(edge.kind, qk::OpKind::Draw3dRect);
            EXPECT_EQ(edge.rect, fill.rect);
            EXPECT_EQ(edge.color, qk::Rgb(198, 198, 198));
            EXPECT_EQ(edge.color2, qk::kBlack);
        }
    }
    return out;
}

}  // namespace

TEST(LevelMeter, SegmentsAreStackedFromTheBottomWithInsets) {
    // Each segment is 4 pixels high with 2 between, so twelve segments take 72: segment k spans
    // 67−6k to 71−6k, and segment 11 starts 1 pixel below the top.
    EXPECT_EQ(LevelMeter::SegmentRect(0, kClient), (qk::Rect{2, 67, 14, 71}));
    EXPECT_EQ(LevelMeter::SegmentRect(11, kClient), (qk::Rect{2, 1, 14, 5}));
    for (int k = 1; k < 12; ++k)
        EXPECT_EQ(LevelMeter::SegmentRect(k, kClient).bottom + 2, LevelMeter::SegmentRect(k - 1, kClient).top) << k;
}

TEST(LevelMeter, VelocityHundredLightsSixGreenThreeYellowOneRed) {
    FakeMixEngine engine;
    LevelMeter meter(0);
    meter.SetVolicity(100);
    ASSERT_TRUE(meter.OnTimer(10, engine));
    const auto g = LevelMeter::kGreen, y = LevelMeter::kYellow, r = LevelMeter::kRed, u = LevelMeter::kUnlit;
    // Level 100 lights ten segments: six green, three yellow and one red. The step draws the level
    // it took, then lets it fall to 98.
    EXPECT_EQ(Segments(meter), (std::vector<qk::Color>{g, g, g, g, g, g, y, y, y, r, u, u}));
    EXPECT_EQ(g, qk::Rgb(64, 198, 0));
    EXPECT_EQ(y, qk::Rgb(198, 198, 0));
    EXPECT_EQ(u, qk::Rgb(0, 96, 0));
    EXPECT_EQ(meter.Level(), 98);
}

TEST(LevelMeter, FallsTwoPerStepThenGoesIdleAfterTheFiftyFirst) {
    FakeMixEngine engine;
    LevelMeter meter(3);
    meter.SetVolicity(100);
    for (int step = 1; step <= 50; ++step) {
        ASSERT_TRUE(meter.OnTimer(10, engine)) << step;
        // The shown level is the one drawn before the fall, so step n shows 100 − 2(n − 1), and
        // the level reaches 0 after step 50.
        EXPECT_EQ(meter.ShownLevel(), 100 - 2 * (step - 1));
    }
    EXPECT_EQ(meter.Level(), 0);
    ASSERT_TRUE(meter.OnTimer(10, engine)) << "the 51st step draws once more";
    EXPECT_EQ(Segments(meter), std::vector<qk::Color>(12, LevelMeter::kUnlit));
    EXPECT_EQ(meter.Level(), LevelMeter::kIdle);
    EXPECT_FALSE(meter.OnTimer(10, engine)) << "an idle meter is not drawn";
    EXPECT_EQ(engine.levelReads, 52) << "each step reads the channel";
}

TEST(LevelMeter, TakesTheEngineLevelOnlyWhenItIsHigher) {
    FakeMixEngine engine;
    LevelMeter meter(11);
    engine.levels[11] = 80;
    meter.OnTimer(10, engine);
    EXPECT_EQ(meter.ShownLevel(), 80);
    // 40 is below the 78 the meter falls to, so the meter keeps falling, and the read still clears
    // the engine's value.
    engine.levels[11] = 40;  // lower than the falling level: ignored
    meter.OnTimer(10, engine);
    EXPECT_EQ(meter.ShownLevel(), 78);
    EXPECT_EQ(engine.levels[11], 0) << "the read resets the engine's level";
    engine.levels[12] = 120;  // another channel
    meter.OnTimer(10, engine);
    EXPECT_EQ(meter.ShownLevel(), 76);
}

TEST(LevelMeter, VolumeScalesVelocitiesAndLevelsNeverFallOnANote) {
    LevelMeter meter;
    // Volume 64 halves velocities: 100 becomes 50, and 60 becomes 30, which is below 50 and so
    // changes nothing.
    meter.SetVolume(64);
    meter.SetVolicity(100);
    EXPECT_EQ(meter.Level(), 50);
    meter.SetVolicity(60);
    EXPECT_EQ(meter.Level(), 50);
    meter.SetVolume(128);
    meter.SetVolicity(120);
    EXPECT_EQ(meter.Level(), 120);
}

TEST(LevelMeter, ThresholdsAndColoursOfEverySegment) {
    struct Case {
        int level;
        int lit;
    };
    // The cases fit a rule of ten per segment: segment k lights above 10·k. So 10 lights one, 11
    // lights two, 61 lights seven and 127 lights all twelve.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{10, 1}, Case{11, 2}, Case{60, 6}, Case{61, 7}, Case{127, 12}}) {
        int lit = 0;
        for (int k = 0; k < 12; ++k) lit += LevelMeter::SegmentLit(k, c.level);
        EXPECT_EQ(lit, c.lit) << c.level;
    }
    EXPECT_EQ(LevelMeter::SegmentColor(5), LevelMeter::kGreen);
    EXPECT_EQ(LevelMeter::SegmentColor(6), LevelMeter::kYellow);
    EXPECT_EQ(LevelMeter::SegmentColor(8), LevelMeter::kYellow);
    EXPECT_EQ(LevelMeter::SegmentColor(9), LevelMeter::kRed);
    EXPECT_EQ(LevelMeter::SegmentColor(11), LevelMeter::kRed);
}

TEST(LevelMeter, ClearDrawsEverySegmentDark) {
    FakeMixEngine engine;
    LevelMeter meter;
    meter.SetVolicity(127);
    meter.OnTimer(10, engine);
    meter.Clear();
    EXPECT_EQ(meter.Level(), 0);
    EXPECT_EQ(Segments(meter), std::vector<qk::Color>(12, LevelMeter::kUnlit));
}
