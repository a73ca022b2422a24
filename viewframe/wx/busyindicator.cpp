#include "viewframe/wx/busyindicator.h"

#include <algorithm>
#include <cmath>

#include <wx/aui/auibar.h>
#include <wx/settings.h>

QkBusyIndicator::QkBusyIndicator(wxAuiToolBar* bar, int toolId, int size)
    : bar_(bar), toolId_(toolId), size_(std::max(4, size)), timer_(this) {
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (running_)
            Advance();
    });
    if (!bar)
        return;
    const wxBitmap blank(Picture(0, false, size_, *wxBLACK));
    if (wxAuiToolBarItem* tool = bar->AddTool(toolId_, wxString(), blank, blank, wxITEM_NORMAL, wxString(),
                                              wxString(), nullptr))
        tool->SetActive(false);  // a picture, not a button: no hover, no click
    bar->EnableTool(toolId_, false);
    // The ring goes with its bar.
    bar->Bind(wxEVT_DESTROY, [this, bar](wxWindowDestroyEvent& e) {
        e.Skip();
        if (e.GetEventObject() == bar)
            delete this;
    });
}

QkBusyIndicator::~QkBusyIndicator() { timer_.Stop(); }

void QkBusyIndicator::Start() {
    if (running_)
        return;
    running_ = true;
    timer_.Start(kStepMs);
    Show();
}

void QkBusyIndicator::Stop() {
    if (!running_)
        return;
    running_ = false;
    timer_.Stop();
    Show();
}

void QkBusyIndicator::Advance() {
    step_ = (step_ + 1) % kDots;
    Show();
}

void QkBusyIndicator::Show() {
    wxAuiToolBar* bar = bar_.get();
    if (!bar)
        return;
    wxAuiToolBarItem* tool = bar->FindTool(toolId_);
    if (!tool)
        return;
    // A disabled tool is drawn with its disabled picture: both are the ring.
    const wxBitmap picture(Picture(step_, running_, size_, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT)));
    tool->SetBitmap(picture);
    tool->SetDisabledBitmap(picture);
    bar->RefreshRect(bar->GetToolRect(toolId_));
}

wxImage QkBusyIndicator::Picture(int step, bool running, int size, const wxColour& ink) {
    wxImage image(size, size);
    image.SetRGB(wxRect(0, 0, size, size), ink.Red(), ink.Green(), ink.Blue());
    image.InitAlpha();
    unsigned char* alpha = image.GetAlpha();
    std::fill(alpha, alpha + size * size, 0);
    if (!running)
        return image;
    const double dot = std::max(1.0, size / 8.0);  // radius of one dot
    const double ring = size / 2.0 - dot;          // radius of the circle of dots
    const double c = size / 2.0;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < kDots; ++i) {
        // How far behind the leading dot this one is: 0 leads, kDots-1 trails.
        const int behind = ((step - i) % kDots + kDots) % kDots;
        const double weight = 1.0 - behind / static_cast<double>(kDots);
        const double angle = 2 * pi * i / kDots;  // clockwise from the top
        const double dx = c + ring * std::sin(angle), dy = c - ring * std::cos(angle);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Coverage of the pixel's centre, smoothed over one pixel at the rim.
                const double d = std::hypot(x + 0.5 - dx, y + 0.5 - dy);
                const double cover = std::clamp(dot + 0.5 - d, 0.0, 1.0);
                unsigned char& a = alpha[y * size + x];
                a = std::max<unsigned char>(a, static_cast<unsigned char>(std::lround(255 * cover * weight)));
            }
    }
    return image;
}
