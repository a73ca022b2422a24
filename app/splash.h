// The splash window: the program's picture (bitmap 110) centred on the desktop
// as the program starts, gone after two seconds or at the first key or mouse
// press that reaches the program, which it swallows.
#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/timer.h>

class CSplashWnd : public wxFrame {
public:
    static constexpr int kShowMs = 2000;

    // Shows the splash when enabled and its picture is there; null otherwise
    // (start-up goes on without it).
    static CSplashWnd* ShowSplash(bool enabled);
    // The splash shown now, or null.
    static CSplashWnd* Current();
    // The application's first look at every event: a key or mouse press while
    // the splash is shown closes it and is swallowed (true).
    static bool FilterEvent(wxEvent& event);

    ~CSplashWnd() override;
    // Hides and destroys the splash; the main window is repainted.
    void HideSplash();

private:
    explicit CSplashWnd(const wxBitmap& picture);
    void OnPaint(wxPaintEvent& e);
    wxBitmap picture_;
    wxTimer timer_;
    bool painted_ = false;
};
