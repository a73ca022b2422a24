#pragma once
// A small turning ring of dots on a toolbar that tells the user a view is busy
// (a page loading). It is one tool of the bar whose picture changes on a
// timer, drawn here with its own transparency over the bar's background, so
// showing it reads no icon theme and loads no image decoders. The ring goes
// with its bar.
#include <wx/event.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/weakref.h>

class wxAuiToolBar;

class QkBusyIndicator : public wxEvtHandler {
public:
    static constexpr int kDots = 8;
    static constexpr int kStepMs = 100;

    // Adds the ring to `bar` as the tool `toolId`, `size` pixels square.
    QkBusyIndicator(wxAuiToolBar* bar, int toolId, int size = 16);
    ~QkBusyIndicator() override;

    void Start();
    void Stop();
    bool IsRunning() const { return running_; }
    // The dot drawn brightest: it moves one place on each step while running.
    int Step() const { return step_; }
    // Moves the ring one place on, as the timer does.
    void Advance();

    // The picture for `step`, `size` pixels square: nothing (all transparent)
    // while stopped, else kDots dots on a circle in `ink`, the dot at `step`
    // opaque and those behind it fading.
    static wxImage Picture(int step, bool running, int size, const wxColour& ink);

private:
    void Show();

    wxWeakRef<wxAuiToolBar> bar_;
    int toolId_;
    int size_;
    wxTimer timer_;
    int step_ = 0;
    bool running_ = false;
};
