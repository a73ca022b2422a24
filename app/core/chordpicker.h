// The chord pickers without a window system: the table of root names and root
// bytes (both ways), the chord-edit message read and clamped to the tables,
// the pickers' sizes, rows and places on a monitor, and the choice the keys
// and the mouse make in them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "viewframe/core/chordedit.h"

namespace qk::app {

// ---- the root table --------------------------------------------------------------
// A root byte: the low four bits are the pitch class from C, bit 4 marks the
// flat spelling. The root menu shows 17 rows, C to B, sharps before flats.
inline constexpr int kRootRowCount = 17;
inline constexpr uint8_t kFlatSpelling = 16;
std::string_view RootRowName(int row);  // "" outside 0..16
uint8_t RootByteOfRow(int row);         // row clamped to 0..16
// The row of a root byte: the sharp row of a black key without the flat bit,
// the flat row with it; a pitch class of 12 to 15 gives the row of that number.
int RowOfRootByte(uint8_t root);

// ---- the chord edit and its message ----------------------------------------------
// What the pickers open on: the edit's root byte and its type clamped to the
// type table (a type at or past the type count is the last type).
struct ChordRequest {
    uint8_t root = 0;
    int type = 0;
    int row = 0;  // the root's row
};
ChordRequest ChordRequestOf(const ChordEdit& edit, int typeCount);
// The chord-edit message of a module: its first value carries the root byte
// in its low word (a root beyond a byte keeps its low byte) and the chord type
// in its high word (past the last byte: 255, which the type table clamps), its
// second the tick.
ChordEdit ReadChordEditMessage(uintptr_t value, intptr_t tick);
inline ChordRequest ReadChordRequest(uintptr_t value, int typeCount) {
    return ChordRequestOf(ReadChordEditMessage(value, 0), typeCount);
}

// ---- places on the screen -------------------------------------------------------
struct PickRect {
    int x = 0, y = 0, w = 0, h = 0;
    int Right() const { return x + w; }
    int Bottom() const { return y + h; }
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
    bool operator==(const PickRect&) const = default;
};

// The root menu's rows: the first starts at y = 5, each is one text line high.
inline constexpr int kRootRowTop = 5;
// The menu's outer size: the widest name plus twice the frame plus 10, by the
// rows plus 5 above and below plus twice the frame.
PickRect RootMenuSize(int widestName, int rowHeight, int frameWidth, int frameHeight);
// The row under a client y, or -1 outside every row.
int RootRowAt(int y, int rowHeight);
// A rectangle moved as little as it must to lie on the monitor (its top-left
// kept when it fits; a rectangle larger than the monitor keeps its top-left on it).
PickRect KeepOnMonitor(PickRect r, const PickRect& monitor);
// The root menu with its top-left at the cursor, kept on the cursor's monitor.
PickRect PlaceRootMenu(int cursorX, int cursorY, int w, int h, const PickRect& monitor);
// The type list beside the menu at its top: right of it, or left of it when its
// right edge would pass the monitor's; kept on the monitor.
PickRect PlaceTypeList(const PickRect& menu, int w, int h, const PickRect& monitor);

// ---- the choice --------------------------------------------------------------------
// What the two pickers hold while open: the root row, the type, and which of
// the two lists the arrow keys move.
class ChordChoice {
public:
    enum class Key { kUp, kDown, kHome, kEnd, kLeft, kRight, kReturn, kEscape, kOther };
    enum class Outcome { kNone, kMoved, kChosen, kCancelled };

    explicit ChordChoice(int typeCount) : typeCount_(typeCount > 0 ? typeCount : 1) {}
    void Open(const ChordRequest& request);
    int Row() const { return row_; }
    int Type() const { return type_; }
    bool InTypes() const { return inTypes_; }
    int TypeCount() const { return typeCount_; }
    // The mouse over a row (-1: outside every row, nothing changes).
    bool HoverRow(int row);
    Outcome PressKey(Key key);
    // The root byte and the type now chosen.
    uint8_t RootByte() const { return RootByteOfRow(row_); }

private:
    int typeCount_;
    int row_ = 0;
    int type_ = 0;
    bool inTypes_ = false;
};

}  // namespace qk::app
