/*
 * Grows the back buffer on demand and routes each paint of the melody view through it.
 * PaintThroughBuffer first fits the view to the window size, then asks Ensure for a buffer,
 * repaints the buffer only when it is stale and copies it to the screen. When there is no buffer
 * or no buffer canvas, it paints the view straight onto the screen instead. The overlays go on the
 * screen canvas last, over whichever picture it got.
 */
#include "notation-view/core/backbuffer.h"

#include <algorithm>

#include "notation-view/core/numberedview.h"

namespace qk::gallidor {

bool BackBuffer::Ensure(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    if (width_ >= width && height_ >= height) return true;
    // The buffer never shrinks: a 1920x1080 buffer asked for 1280x1200 is made again as 1920x1200.
    const int w = std::max(width, width_), h = std::max(height, height_);
    if (!make_ || !make_(w, h)) {
        // The old buffer is gone with the failed attempt.
        width_ = height_ = 0;
        // reported_ is set even without a report_ callback, so a failure is reported at most once
        // for each BackBuffer.
        if (!reported_ && report_) report_(w, h);
        reported_ = true;
        return false;
    }
    width_ = w;
    height_ = h;
    // A newly made buffer holds no picture yet, so it must be painted before anything is copied
    // from it.
    stale_ = true;
    return true;
}

void PaintThroughBuffer(CNumberedViewLogic& view, BackBuffer& buffer, IPaintSurface& surface, int width, int height) {
    if (width <= 0 || height <= 0) return;
    if (view.GetWidth() != width || view.GetHeight() != height) view.SetClientSize(width, height);
    // painted stays false when Ensure failed, or when the buffer is stale and no buffer canvas can
    // be had; the view is then painted on the screen itself.
    bool painted = false;
    if (buffer.Ensure(width, height)) {
        if (!buffer.IsStale()) {
            painted = true;
        } else if (qk::Canvas* canvas = surface.BufferCanvas()) {
            view.Paint(*canvas);
            buffer.SetFresh();
            painted = true;
        }
        if (painted) surface.CopyBufferToScreen(width, height);
    }
    qk::Canvas* screen = surface.ScreenCanvas();
    if (screen == nullptr) return;
    if (!painted) view.Paint(*screen);
    view.PaintOverlays(*screen);
}

}  // namespace qk::gallidor
