// The melody view window's back buffer and its paint: the view's picture is
// made in a buffer that grows with the window (never smaller than what the
// window shows, so a pane on a wider second screen is not clipped) and only
// when it is stale, then copied to the screen, with the overlays (play
// cursor, ghost) drawn on the screen over it. A buffer that cannot be made is
// reported once, and the window paints straight to the screen instead.
#pragma once

#include <functional>

#include "platform/canvas/canvas.h"

namespace qk::gallidor {

class CNumberedViewLogic;

class BackBuffer {
public:
    // Makes (or makes again, larger) the buffer; false when it could not.
    using MakeFn = std::function<bool(int width, int height)>;
    // Tells the user that a buffer of the size could not be made.
    using ReportFn = std::function<void(int width, int height)>;

    BackBuffer(MakeFn make, ReportFn report) : make_(std::move(make)), report_(std::move(report)) {}

    // Whether there is a buffer of at least the size, growing it when it is
    // smaller; false (nothing to paint into) when it could not be made.
    bool Ensure(int width, int height);
    bool IsMade() const { return width_ > 0; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    // The picture in the buffer is stale (the song or the view changed).
    void Invalidate() { stale_ = true; }
    bool IsStale() const { return stale_; }
    void SetFresh() { stale_ = false; }
    bool WasReported() const { return reported_; }

private:
    MakeFn make_;
    ReportFn report_;
    int width_ = 0;
    int height_ = 0;
    bool stale_ = true;
    bool reported_ = false;
};

// Where a paint goes: the buffer's canvas, the copy, the screen's canvas.
class IPaintSurface {
public:
    virtual ~IPaintSurface() = default;
    // A canvas on the buffer; null when none can be had.
    virtual qk::Canvas* BufferCanvas() = 0;
    virtual void CopyBufferToScreen(int width, int height) = 0;
    virtual qk::Canvas* ScreenCanvas() = 0;
};

// Paints the view's window of the size through the buffer (see above).
void PaintThroughBuffer(CNumberedViewLogic& view, BackBuffer& buffer, IPaintSurface& surface, int width, int height);

}  // namespace qk::gallidor
