/*
 * Shows one splash frame at start-up and takes it down when a one-shot timer fires or at the first
 * key or mouse press seen by FilterEvent. The file-level pointer gSplash is the only record of the
 * splash on screen. ShowSplash sets it, while HideSplash and the destructor clear it. Every entry
 * point checks it first, so hiding twice, or filtering after the splash is gone, does nothing.
 */
#include "app/splash.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/utils.h>

#include "platform/ui/wxresources.h"

namespace {

constexpr int kSplashBitmap = 110;
CSplashWnd* gSplash = nullptr;

}  // namespace

CSplashWnd* CSplashWnd::ShowSplash(bool enabled) {
    // When the splash is disabled or already up, this returns whatever is current, so a second
    // call never opens a second window.
    if (!enabled || gSplash)
        return gSplash;
    const wxBitmap picture = qk::LoadResourceBitmap(kSplashBitmap);
    if (!picture.IsOk())
        return nullptr;
    gSplash = new CSplashWnd(picture);
    gSplash->Show();
    // Start-up goes on before the event loop runs: let the window come up and
    // paint its picture now (a bounded number of rounds).
    for (int i = 0; i < 100 && gSplash && !gSplash->painted_; ++i) {
        // The wait is capped at 100 rounds with a 5 ms sleep each, so start-up sleeps at most 500
        // ms waiting for the first paint.
        wxTheApp->Yield(true);
        // Yield can run FilterEvent or the timer, and either may hide the splash and null gSplash,
        // so the pointer is checked again before it is used.
        if (gSplash && !gSplash->painted_)
            wxMilliSleep(5);
    }
    return gSplash;
}

CSplashWnd* CSplashWnd::Current() { return gSplash; }

CSplashWnd::CSplashWnd(const wxBitmap& picture)
    : wxFrame(nullptr, wxID_ANY, "Quintalark splash", wxDefaultPosition, picture.GetSize(),
              wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP | wxFRAME_TOOL_WINDOW | wxBORDER_NONE | wxRESIZE_BORDER),
      picture_(picture),
      timer_(this) {
    // The client size equals the picture, and OnPaint draws it whole, so no background erase is
    // wanted.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetClientSize(picture.GetSize());
    CentreOnScreen();
    Bind(wxEVT_PAINT, &CSplashWnd::OnPaint, this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { HideSplash(); });
    // Fires once after kShowMs (2000 ms), then closes the splash through HideSplash, the same path
    // a key press takes.
    timer_.StartOnce(kShowMs);
}

CSplashWnd::~CSplashWnd() {
    // This also covers a splash destroyed without going through HideSplash.
    if (gSplash == this)
        gSplash = nullptr;
}

void CSplashWnd::HideSplash() {
    if (gSplash != this)
        return;
    // gSplash is cleared before Destroy so FilterEvent stops routing presses here at once.
    // Together with the check above, a timer that fires after a key press does nothing.
    gSplash = nullptr;
    timer_.Stop();
    Hide();
    Destroy();
    // Repaints the window the splash covered. Nothing is repainted when there is no top window or
    // when the splash is the top window.
    if (wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr; top && top != this)
        top->Refresh();
}

bool CSplashWnd::FilterEvent(wxEvent& event) {
    if (!gSplash)
        return false;
    const wxEventType type = event.GetEventType();
    if (type != wxEVT_KEY_DOWN && type != wxEVT_LEFT_DOWN && type != wxEVT_RIGHT_DOWN && type != wxEVT_MIDDLE_DOWN &&
        type != wxEVT_LEFT_DCLICK && type != wxEVT_RIGHT_DCLICK && type != wxEVT_MIDDLE_DCLICK &&
        type != wxEVT_CHAR_HOOK)
        return false;
    // Returning true swallows the press, so the click or key that closes the splash has no other
    // effect.
    gSplash->HideSplash();
    return true;
}

void CSplashWnd::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.DrawBitmap(picture_, 0, 0);
    // Setting this ends ShowSplash's wait loop.
    painted_ = true;
}
