#include "viewframe/wx/busyindicator.h"

#include <algorithm>
#include <cmath>

#include <wx/dcclient.h>
#include <wx/settings.h>

QkBusyIndicator::QkBusyIndicator(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE), timer_(this) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(size);
    Bind(wxEVT_PAINT, &QkBusyIndicator::OnPaint, this);
    Bind(wxEVT_TIMER, &QkBusyIndicator::OnTimer, this);
}

QkBusyIndicator::~QkBusyIndicator() { timer_.Stop(); }

void QkBusyIndicator::Start() {
    if (running_)
        return;
    running_ = true;
    timer_.Start(kStepMs);
    Refresh();
}

void QkBusyIndicator::Stop() {
    if (!running_)
        return;
    running_ = false;
    timer_.Stop();
    Refresh();
}

void QkBusyIndicator::Advance() {
    step_ = (step_ + 1) % kDots;
    Refresh();
}

void QkBusyIndicator::OnTimer(wxTimerEvent&) {
    if (running_)
        Advance();
}

void QkBusyIndicator::Draw(wxDC& dc, const wxRect& rect, int step, bool running, const wxColour& ink,
                           const wxColour& back) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(back));
    dc.DrawRectangle(rect);
    if (!running || rect.width < 4 || rect.height < 4)
        return;
    const double size = std::min(rect.width, rect.height);
    const double dot = std::max(1.0, size / 8.0);  // radius of one dot
    const double ring = size / 2.0 - dot;          // radius of the circle of dots
    const double cx = rect.x + rect.width / 2.0, cy = rect.y + rect.height / 2.0;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < kDots; ++i) {
        // How far behind the leading dot this one is: 0 leads, kDots-1 trails.
        const int behind = ((step - i) % kDots + kDots) % kDots;
        const double weight = 1.0 - behind / static_cast<double>(kDots);
        auto mix = [&](unsigned char a, unsigned char b) {
            return static_cast<unsigned char>(std::lround(b + (a - b) * weight));
        };
        const wxColour c(mix(ink.Red(), back.Red()), mix(ink.Green(), back.Green()), mix(ink.Blue(), back.Blue()));
        const double angle = 2 * pi * i / kDots;  // clockwise from the top
        dc.SetBrush(wxBrush(c));
        dc.DrawCircle(wxPoint(static_cast<int>(std::lround(cx + ring * std::sin(angle))),
                              static_cast<int>(std::lround(cy - ring * std::cos(angle)))),
                      static_cast<wxCoord>(std::lround(dot)));
    }
}

void QkBusyIndicator::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    wxColour back = GetParent() ? GetParent()->GetBackgroundColour() : GetBackgroundColour();
    if (!back.IsOk())
        back = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    Draw(dc, wxRect(GetClientSize()), step_, running_, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT), back);
}
