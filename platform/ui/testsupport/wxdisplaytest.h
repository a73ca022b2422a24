// Test support for programs that show wxWidgets windows on a real display
// (Xvfb under the test command): starting and stopping the wx application,
// letting pending events run, reading back what the X server shows and
// counting the pixels drawn on a plain background.
#pragma once

#include <wx/app.h>
#include <wx/event.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace qk::testsupport {

// Whether DISPLAY names a display to show windows on.
inline bool HasDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// Starts the wx application for a test program; false when there is no
// display or wx did not start.
inline bool StartWxApp(const char* programName) {
    if (!HasDisplay())
        return false;
    static int argc = 1;
    static std::string name;
    static char* argv[2] = {nullptr, nullptr};
    name = programName;
    argv[0] = name.data();
    wxApp::SetInstance(new wxApp);
    const bool started = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    // Messages logged by the code under test go to the test's output: a log
    // dialog shown at the end would wait for a click that never comes.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxInitAllImageHandlers();
    return started;
}

// Ends what StartWxApp started; `started` is what it returned.
inline void StopWxApp(bool started) {
    if (started) {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
}

// Lets pending events (paints, sizes, calls after) run for `rounds` rounds of 10 ms.
inline void SettleEvents(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// What the screen shows in a rectangle (screen coordinates), read back from
// the X server; an empty image when the display cannot be opened.
inline wxImage ScreenshotRect(const wxRect& r) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return wxImage();
    XImage* x = XGetImage(display, DefaultRootWindow(display), r.x, r.y, r.width, r.height, AllPlanes, ZPixmap);
    wxImage image;
    if (x) {
        image.Create(r.width, r.height);
        for (int y = 0; y < r.height; ++y)
            for (int xx = 0; xx < r.width; ++xx) {
                const unsigned long p = XGetPixel(x, xx, y);
                image.SetRGB(xx, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            }
        XDestroyImage(x);
    }
    XCloseDisplay(display);
    return image;
}

// What the screen shows in a window.
inline wxImage Screenshot(wxWindow& w) { return ScreenshotRect(w.GetScreenRect()); }

// Pixels of `r` that differ clearly from the background colour (the image's
// top-left pixel).
inline int InkPixels(const wxImage& image, const wxRect& r) {
    const unsigned char br = image.GetRed(0, 0), bg = image.GetGreen(0, 0), bb = image.GetBlue(0, 0);
    int ink = 0;
    for (int y = std::max(0, r.y); y < std::min(image.GetHeight(), r.GetBottom() + 1); ++y)
        for (int x = std::max(0, r.x); x < std::min(image.GetWidth(), r.GetRight() + 1); ++x)
            if (std::abs(image.GetRed(x, y) - br) + std::abs(image.GetGreen(x, y) - bg) +
                    std::abs(image.GetBlue(x, y) - bb) > 150)
                ++ink;
    return ink;
}

// Shows a window in front, lets it paint and saves what the display shows of
// it as <test output folder>/<fileName> (PNG); returns the image.
inline wxImage ShootWindow(wxWindow& w, const std::string& fileName) {
    w.Show();
    w.Raise();
    w.Update();
    SettleEvents(20);
    const wxImage shot = Screenshot(w);
#ifdef QK_TEST_OUTPUT
    std::filesystem::create_directories(QK_TEST_OUTPUT);
    const std::filesystem::path file = std::filesystem::path(QK_TEST_OUTPUT) / fileName;
    if (shot.IsOk())
        shot.SaveFile(wxString(file.string()), wxBITMAP_TYPE_PNG);
#endif
    return shot;
}

// A button press as the user makes it: the button's click event, handled
// where the window handles its own events.
inline void PressButton(wxWindow* button) {
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// A fixture whose suite runs with the wx application started; each test is
// skipped when there is no display.
class WxDisplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { started_ = StartWxApp("qk_display_tests"); }
    static void TearDownTestSuite() {
        StopWxApp(started_);
        started_ = false;
    }
    void SetUp() override {
        if (!started_)
            GTEST_SKIP() << "no display";
    }
    static bool Started() { return started_; }

private:
    static inline bool started_ = false;
};

}  // namespace qk::testsupport
