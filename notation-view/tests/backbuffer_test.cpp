// The melody view window's paint through its back buffer: the buffer grows
// with the window and is never made smaller; a buffer that cannot be made is
// reported once and the view still paints, straight to the screen.
#include "notation-view/core/backbuffer.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "notation-view/tests/viewfixture.h"

namespace {

using namespace viewtest;

// A buffer maker that fails above a size (the largest bitmap the system
// gives), and a surface of recording canvases.
struct Surface : qk::gallidor::IPaintSurface {
    qk::Canvas* BufferCanvas() override { return &buffer; }
    void CopyBufferToScreen(int w, int h) override { copies.emplace_back(w, h); }
    qk::Canvas* ScreenCanvas() override { return &screen; }
    qk::RecordingCanvas buffer;
    qk::RecordingCanvas screen;
    std::vector<std::pair<int, int>> copies;
};

bool PaintedTheView(const qk::RecordingCanvas& canvas) {
    // The background and the focus mark of the view.
    bool background = false, focus = false;
    for (const qk::RecordedOp* op : canvas.OpsOf(qk::OpKind::FillSolidRect))
        if (op->color == CNumberedViewLogic::kBackground) background = true;
    for (const qk::RecordedOp* op : canvas.Texts())
        if (op->text == "*") focus = true;
    return background && focus;
}

TEST_F(View, ABufferThatCannotBeMadeIsReportedOnceAndTheViewStillPaints) {
    int largest = 1000;
    std::vector<std::pair<int, int>> made, reported;
    qk::gallidor::BackBuffer buffer(
        [&](int w, int h) {
            if (w > largest || h > largest) return false;
            made.emplace_back(w, h);
            return true;
        },
        [&](int w, int h) { reported.emplace_back(w, h); });
    Surface surface;

    // A window that fits: painted into the buffer, copied, overlays on the screen.
    qk::gallidor::PaintThroughBuffer(view, buffer, surface, 800, 400);
    EXPECT_EQ(made, (std::vector<std::pair<int, int>>{{800, 400}}));
    EXPECT_TRUE(PaintedTheView(surface.buffer));
    EXPECT_FALSE(PaintedTheView(surface.screen));
    EXPECT_EQ(surface.copies, (std::vector<std::pair<int, int>>{{800, 400}}));
    EXPECT_FALSE(surface.screen.OpsOf(qk::OpKind::Line).empty()) << "the play cursor";

    // Smaller: the same buffer, and no new picture while it is fresh.
    surface.buffer.Clear();
    qk::gallidor::PaintThroughBuffer(view, buffer, surface, 600, 300);
    EXPECT_EQ(made.size(), 1u);
    EXPECT_TRUE(surface.buffer.Ops().empty());
    EXPECT_EQ(surface.copies.back(), std::make_pair(600, 300));

    // Wider than any buffer can be (a pane across a second screen):
    // reported once, painted straight to the screen, each time.
    surface.screen.Clear();
    qk::gallidor::PaintThroughBuffer(view, buffer, surface, 3000, 400);
    EXPECT_EQ(reported, (std::vector<std::pair<int, int>>{{3000, 400}}));
    EXPECT_TRUE(PaintedTheView(surface.screen));
    EXPECT_EQ(surface.copies.size(), 2u);
    surface.screen.Clear();
    qk::gallidor::PaintThroughBuffer(view, buffer, surface, 3000, 400);
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_TRUE(PaintedTheView(surface.screen));
    EXPECT_EQ(view.GetWidth(), 3000);

    // When the system gives the buffer again, painting goes through it.
    largest = 4000;
    surface.buffer.Clear();
    surface.screen.Clear();
    qk::gallidor::PaintThroughBuffer(view, buffer, surface, 3000, 400);
    EXPECT_TRUE(PaintedTheView(surface.buffer));
    EXPECT_FALSE(PaintedTheView(surface.screen));
    EXPECT_EQ(surface.copies.back(), std::make_pair(3000, 400));
}

TEST_F(View, AStaleBufferIsPaintedAgainBeforeItIsCopied) {
    qk::gallidor::BackBuffer buffer([](int, int) { return true; }, nullptr);
    Surface surface;
    qk::gallidor::PaintThroughBuffer(view, buffer, surface, 800, 400);
    surface.buffer.Clear();
    buffer.Invalidate();
    qk::gallidor::PaintThroughBuffer(view, buffer, surface, 800, 400);
    EXPECT_TRUE(PaintedTheView(surface.buffer));
    EXPECT_FALSE(buffer.IsStale());
}

}  // namespace
