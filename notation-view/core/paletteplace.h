// Where the floating "Numbered" palette stands, whether it is wanted and the
// page it shows, kept in the program's settings between starts (section
// "Gallidor"). A palette never moved has no kept point; it first shows near the
// right edge of the screen, a third down. A kept point is used only while the
// whole palette lies on the screen there (the screen may have changed since).
#pragma once

#include <string_view>

#include "platform/canvas/geometry.h"
#include "platform/settings.h"

namespace qk::gallidor {

struct PalettePlace {
    static constexpr std::string_view kSection = "Gallidor";
    static constexpr int kRightMargin = 100;

    int x = -1;  // -1: never placed
    int y = -1;
    bool visible = true;
    int page = 0;

    // What the settings keep; a value out of range reads as the first start's.
    static PalettePlace Load(const Settings& settings);
    bool Save(Settings& settings) const;

    bool IsPlaced() const { return x >= 0 && y >= 0; }
    // The palette's top-left point on a screen (its work area) for the
    // palette's outer size.
    Point Where(const Rect& screen, int width, int height) const;
};

}  // namespace qk::gallidor
