#pragma once
// A small turning ring of dots that tells the user a view is busy (a page
// loading, a song opening). It is drawn here rather than taken from the icon
// theme, so showing it reads no icon files and loads no image decoders.
#include <wx/control.h>
#include <wx/timer.h>

class wxDC;

class QkBusyIndicator : public wxControl {
public:
    static constexpr int kDots = 8;
    static constexpr int kStepMs = 100;

    QkBusyIndicator(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxSize(16, 16));
    ~QkBusyIndicator() override;

    void Start();
    void Stop();
    bool IsRunning() const { return running_; }
    // The dot drawn brightest: it moves one place on each step while running.
    int Step() const { return step_; }
    // Moves the ring one place on, as the timer does.
    void Advance();

    // The picture for `step` in `rect`: nothing while stopped, else kDots dots
    // on a circle, the dot at `step` in `ink` and those behind it fading
    // towards `back`.
    static void Draw(wxDC& dc, const wxRect& rect, int step, bool running, const wxColour& ink,
                     const wxColour& back);

protected:
    wxSize DoGetBestSize() const override { return FromDIP(wxSize(16, 16)); }

private:
    void OnPaint(wxPaintEvent& event);
    void OnTimer(wxTimerEvent& event);

    wxTimer timer_;
    int step_ = 0;
    bool running_ = false;
};
