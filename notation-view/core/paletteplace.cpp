/*
 * Loads, saves and applies the palette's kept place. Load reads the four settings and resets a
 * half-kept point and an out-of-range page. Save writes them back. Where chooses the top-left
 * point on the current screen.
 */
#include "notation-view/core/paletteplace.h"

#include <algorithm>

#include "notation-view/core/noteframestate.h"

namespace qk::gallidor {

PalettePlace PalettePlace::Load(const Settings& settings) {
    PalettePlace place;
    place.x = settings.GetProfileInt(kSection, "PaletteX", -1);
    place.y = settings.GetProfileInt(kSection, "PaletteY", -1);
    // A point with only one negative coordinate is not a place, so both become -1 and IsPlaced,
    // Save and Where agree on it.
    if (!place.IsPlaced()) place.x = place.y = -1;
    place.visible = settings.GetProfileInt(kSection, "PaletteVisible", 1) != 0;
    place.page = settings.GetProfileInt(kSection, "PalettePage", 0);
    if (place.page < 0 || place.page >= NoteFrameState::kPages) place.page = 0;
    return place;
}

bool PalettePlace::Save(Settings& settings) const {
    bool ok = settings.WriteProfileInt(kSection, "PaletteX", IsPlaced() ? x : -1);
    ok = settings.WriteProfileInt(kSection, "PaletteY", IsPlaced() ? y : -1) && ok;
    ok = settings.WriteProfileInt(kSection, "PaletteVisible", visible ? 1 : 0) && ok;
    // Every write is tried even after one fails, and the result is true only when all four
    // succeeded.
    return settings.WriteProfileInt(kSection, "PalettePage", page) && ok;
}

Point PalettePlace::Where(const Rect& screen, int width, int height) const {
    if (IsPlaced() && x >= screen.left && y >= screen.top && x + width <= screen.right && y + height <= screen.bottom)
        return {x, y};
    // The fallback stands 100 pixels in from the right edge, or further in when the palette is
    // wider; e.g. right 1920 and width 150 give 1770, and the max keeps a very wide palette from
    // starting left of the screen.
    const int left = std::min(screen.right - kRightMargin, screen.right - width);
    return {std::max(screen.left, left), screen.top + screen.Height() / 3};
}

}  // namespace qk::gallidor
