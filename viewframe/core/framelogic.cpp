/*
 * Implements the frame rules the header declares without any window calls. Each function takes
 * plain numbers or strings and returns the value a wx class then applies. The only shared state is
 * one static menu table.
 */
#include "viewframe/core/framelogic.h"

#include <algorithm>

#include "platform/message.h"

namespace qk::frame {

std::optional<int> MelodyTrackStringId(int track) {
    switch (track) {
    case 0: return kStrBothMelody;
    case 1: return kStrMelody1;
    case 2: return kStrMelody2;
    default: return std::nullopt;
    }
}

const std::vector<MenuEntry>& MelodyMenuEntries() {
    static const std::vector<MenuEntry> entries = {
        {33029, kStrMelody1}, {33030, kStrMelody2}, {0, 0}, {33231, kStrMelodyOne}, {33031, kStrMelodyTwo}};
    return entries;
}

// A menu with five or fewer items contributes nothing. Example: seven items give the last two,
// followed by the five melody entries.
std::vector<MenuEntry> BuildMelodyMenu(const std::vector<MenuEntry>& menuItems) {
    std::vector<MenuEntry> out;
    if (menuItems.size() > static_cast<size_t>(kMelodyMenuDropped))
        out.assign(menuItems.begin() + kMelodyMenuDropped, menuItems.end());
    const auto& add = MelodyMenuEntries();
    out.insert(out.end(), add.begin(), add.end());
    return out;
}

// Example: 7 buttons in 3 columns wrap after buttons 2 and 5. A negative button count gives an
// empty vector.
std::vector<bool> PaletteWraps(int buttons, int columns) {
    columns = std::max(1, columns);
    std::vector<bool> wraps(static_cast<size_t>(std::max(0, buttons)), false);
    for (int i = 0; i < buttons; ++i)
        wraps[static_cast<size_t>(i)] = (i + 1) % columns == 0;
    return wraps;
}

int PaletteColumnsFor(Dock dock, int floatingColumns, int buttons) {
    switch (dock) {
    case Dock::Floating: return std::max(1, floatingColumns);
    case Dock::Left:
    case Dock::Right: return 1;
    case Dock::Top:
    case Dock::Bottom: return std::max(1, buttons);
    }
    // Reached only for a value outside the enumerators.
    return 1;
}

bool VersionAtLeast(int major, int minor, int wantMajor, int wantMinor) {
    return major > wantMajor || (major == wantMajor && minor >= wantMinor);
}

std::string ChildTitle(std::string_view documentTitle, std::string_view viewKind, bool maximised) {
    std::string kind = FirstLine(viewKind);
    if (!maximised)
        return kind;
    return std::string(documentTitle) + ":" + kind;
}

RulerFollow DecideRulerFollow(int playMeasure, int firstVisible, int visibleCount) {
    // Example: with first 10 and 5 visible, the span is 4, so measures 10 to 13 stay and measure
    // 14 scrolls to become the first. A negative play measure scrolls to 0.
    const int span = std::max(1, visibleCount - 1);
    if (playMeasure < firstVisible || playMeasure >= firstVisible + span)
        return {true, std::max(0, playMeasure)};
    return {false, firstVisible};
}

MeasureBeat ClampRulerClick(MeasureBeat clicked, int measureCount) {
    if (clicked.measure >= measureCount)
        return {std::max(0, measureCount), 0, 0};
    return clicked;
}

int ChannelValueType(int channel) {
    if (channel < 8 || channel > 15)
        return -1;
    // Example: channel 10 reads entry 2 of kChannelValueTypes and gives 6.
    return kChannelValueTypes[channel - 8];
}

}  // namespace qk::frame
