/*
 * Holds the root table, converts between menu rows and root bytes, reads a chord-edit message, and
 * does the size, hit-test and placement arithmetic for the pickers. ChordChoice is the state both
 * pickers share: Open seeds it from a ChordRequest, then HoverRow and PressKey move the row, the
 * type and which list has the keys.
 */
#include "app/core/chordpicker.h"

#include <algorithm>
#include <array>

namespace qk::app {

namespace {

struct RootRow {
    std::string_view name;
    uint8_t root;
};
// A sharp and its flat share a pitch class and differ only in the flat bit; e.g. "#C" is 1 and
// "bD" is 16 + 1 = 17.
constexpr std::array<RootRow, kRootRowCount> kRootRows{{
    {"C", 0}, {"#C", 1}, {"bD", 17}, {"D", 2}, {"#D", 3}, {"bE", 19}, {"E", 4}, {"F", 5}, {"#F", 6},
    {"bG", 22}, {"G", 7}, {"#G", 8}, {"bA", 24}, {"A", 9}, {"#A", 10}, {"bB", 26}, {"B", 11},
}};

}  // namespace

std::string_view RootRowName(int row) {
    return row >= 0 && row < kRootRowCount ? kRootRows[static_cast<size_t>(row)].name : std::string_view();
}

uint8_t RootByteOfRow(int row) { return kRootRows[static_cast<size_t>(std::clamp(row, 0, kRootRowCount - 1))].root; }

int RowOfRootByte(uint8_t root) {
    const int pitch = root & 0x0F;
    // A pitch class of 12 to 15 has no name; its number is returned as a row, which
    // ChordChoice::Open clamps.
    if (pitch >= 12)
        return pitch;
    // With the flat bit kept, 19 finds "bE" while 3 finds "#D"; 20, an E spelt flat, misses here
    // and falls to the loop below.
    const uint8_t wanted = static_cast<uint8_t>(pitch | (root & kFlatSpelling));
    for (int row = 0; row < kRootRowCount; ++row)
        if (kRootRows[static_cast<size_t>(row)].root == wanted)
            return row;
    // A white key spelt flat: its one row.
    for (int row = 0; row < kRootRowCount; ++row)
        if (kRootRows[static_cast<size_t>(row)].root == pitch)
            return row;
    // Not reached for pitch classes 0 to 11, since each has a row without the flat bit.
    return 0;
}

ChordRequest ChordRequestOf(const ChordEdit& edit, int typeCount) {
    ChordRequest r;
    r.root = edit.root;
    // A type count of 0 or less is treated as 1, so the upper bound is never below 0.
    r.type = std::clamp(static_cast<int>(edit.type), 0, std::max(typeCount, 1) - 1);
    r.row = RowOfRootByte(r.root);
    return r;
}

ChordEdit ReadChordEditMessage(uintptr_t value, intptr_t tick) {
    ChordEdit edit;
    edit.tick = static_cast<int32_t>(tick);
    edit.root = static_cast<uint8_t>(value & 0xFF);
    // e.g. 0x00050011 gives root 17 and type 5; a high word of 0x0100 gives type 255.
    edit.type = static_cast<uint8_t>(std::min<uintptr_t>((value >> 16) & 0xFFFF, 0xFF));
    return edit;
}

PickRect RootMenuSize(int widestName, int rowHeight, int frameWidth, int frameHeight) {
    // e.g. a widest name of 20, row height 15 and frame 1 give 32 by 5 + 255 + 2 + 5 = 267.
    return {0, 0, widestName + 2 * frameWidth + 10, kRootRowTop + kRootRowCount * rowHeight + 2 * frameHeight + 5};
}

int RootRowAt(int y, int rowHeight) {
    if (rowHeight <= 0 || y < kRootRowTop)
        return -1;
    // e.g. with row height 15, y 35 gives row 2 and y 260 is past row 16, giving -1.
    const int row = (y - kRootRowTop) / rowHeight;
    return row < kRootRowCount ? row : -1;
}

PickRect KeepOnMonitor(PickRect r, const PickRect& monitor) {
    // Far edges are pulled in first and near edges clamped last, so a rectangle wider than the
    // monitor ends with its left edge on the monitor's; e.g. x 1900, width 100 on a monitor 1920
    // wide at 0 moves to 1820.
    if (r.Right() > monitor.Right())
        r.x = monitor.Right() - r.w;
    if (r.Bottom() > monitor.Bottom())
        r.y = monitor.Bottom() - r.h;
    r.x = std::max(r.x, monitor.x);
    r.y = std::max(r.y, monitor.y);
    return r;
}

PickRect PlaceRootMenu(int cursorX, int cursorY, int w, int h, const PickRect& monitor) {
    return KeepOnMonitor({cursorX, cursorY, w, h}, monitor);
}

PickRect PlaceTypeList(const PickRect& menu, int w, int h, const PickRect& monitor) {
    PickRect r{menu.Right(), menu.y, w, h};
    // The flip to the menu's left comes before KeepOnMonitor, which then pulls the list in only if
    // that side does not fit either.
    if (r.Right() > monitor.Right())
        r.x = menu.x - w;
    return KeepOnMonitor(r, monitor);
}

void ChordChoice::Open(const ChordRequest& request) {
    row_ = std::clamp(request.row, 0, kRootRowCount - 1);
    type_ = std::clamp(request.type, 0, typeCount_ - 1);
    inTypes_ = false;
}

bool ChordChoice::HoverRow(int row) {
    if (row < 0 || row >= kRootRowCount || row == row_)
        return false;
    row_ = row;
    return true;
}

ChordChoice::Outcome ChordChoice::PressKey(Key key) {
    // A reference to whichever value the keys move, so the cases below edit the root row or the
    // type in place.
    int& value = inTypes_ ? type_ : row_;
    const int last = inTypes_ ? typeCount_ - 1 : kRootRowCount - 1;
    const int before = value;
    switch (key) {
    case Key::kUp: value = std::max(value - 1, 0); break;
    case Key::kDown: value = std::min(value + 1, last); break;
    case Key::kHome: value = 0; break;
    case Key::kEnd: value = last; break;
    case Key::kLeft:
        if (!inTypes_)
            return Outcome::kNone;
        inTypes_ = false;
        // Switching lists counts as moved so the window redraws the current root's colour.
        return Outcome::kMoved;
    case Key::kRight:
        if (inTypes_)
            return Outcome::kNone;
        inTypes_ = true;
        return Outcome::kMoved;
    case Key::kReturn: return Outcome::kChosen;
    case Key::kEscape: return Outcome::kCancelled;
    case Key::kOther: return Outcome::kNone;
    }
    return value != before ? Outcome::kMoved : Outcome::kNone;
}

}  // namespace qk::app
