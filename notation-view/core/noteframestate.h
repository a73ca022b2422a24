// The input settings of a notes frame and its commands: the editing tool, the
// length, octave and dots of entered notes, the grid (normal, fine, triplet),
// Snap, dynamic length, the symbol chosen on the palette, the palette page and
// the zoom. The frame's windows bind these commands and ask the state what to
// enable and check; the state never gets into a combination the engines can't
// enter with:
// - the fine grid and triplet mode exclude each other, and the normal grid
//   ends both;
// - triplet mode takes only the half to the 16th and no dots;
// - the 32nd needs the fine grid (leaving it falls back to the 16th);
// - the dots stay within what the length allows.
// A command that is disabled in the current state changes nothing.
#pragma once

#include <string>

#include "viewframe/core/edittool.h"

namespace qk::gallidor {

namespace cmd {
inline constexpr int kDynamicNote = 33009;
inline constexpr int kFixedNote = 33010;
inline constexpr int kSelect = 33015;  // the tool commands (EditToolOfCommand)
inline constexpr int kWrite = 33016;
inline constexpr int kDelete = 33017;
inline constexpr int kLine = 33019;
inline constexpr int kSnap = 33020;
inline constexpr int kFirstOctave = 33063;  // 33063..33069: -3..+3
inline constexpr int kTriplet = 33070;
inline constexpr int kFineGrid = 33071;
inline constexpr int kNormalGrid = 33072;
inline constexpr int kFirstLength = 33073;  // 33073..33078: whole..32nd
inline constexpr int kDot = 33079;
inline constexpr int kDoubleDot = 33080;
inline constexpr int kFirstPaletteSymbol = 33081;  // + palette index 0..118
inline constexpr int kFirstPage = 62616;           // 62616..62623: pages 0..7
// The frame's melody choice (the view's context menu has its own, kMelody1
// and kMelody2).
inline constexpr int kShowMelody1 = 33029;
inline constexpr int kShowMelody2 = 33030;
inline constexpr int kZoomIn = 33225;
inline constexpr int kZoomOut = 33226;
// The tool bar's play button (the program's Play).
inline constexpr int kPlay = 33344;
}  // namespace cmd

class NoteFrameState {
public:
    static constexpr int kPages = 8;
    static constexpr int kButtonsPerPage = 18;
    static constexpr int kPaletteSize = 119;
    static constexpr int kMinZoom = 4;
    static constexpr int kMaxZoom = 24;

    // Runs a command; false when the id is not one of the state's or the
    // command is disabled (nothing changes then).
    bool Execute(int id);
    bool IsEnabled(int id) const;
    bool IsChecked(int id) const;
    // Whether the id is one of the state's commands.
    static bool Handles(int id);

    EditTool GetTool() const { return tool_; }
    int GetLengthIndex() const { return lengthIndex_; }  // 0 whole .. 5 32nd
    int GetLengthCode() const { return lengthIndex_ + 1; }
    int GetDots() const { return dots_; }
    int GetOctave() const { return octave_; }
    int GetBaseKey() const { return (octave_ + 5) * 12; }
    bool IsFineGrid() const { return fine_; }
    bool IsTriplet() const { return triplet_; }
    // The measure window's grid mode: 0 normal, 1 fine, 2 triplet.
    int GetGridMode() const { return triplet_ ? 2 : fine_ ? 1 : 0; }
    bool IsSnap() const { return snap_; }
    bool IsDynamicLength() const { return dynamic_; }
    int GetPaletteIndex() const { return paletteIndex_; }
    int GetPage() const { return page_; }
    // Choosing the page shown; false (nothing changes) for the page shown or
    // a page outside 0..7.
    bool SetPage(int page);
    int GetZoom() const { return zoom_; }
    void SetZoom(int zoom);
    // Whether the mouse places the palette's symbol (Write tool on a symbol
    // page) instead of entering notes.
    bool IsPlacingSymbols() const { return tool_ == EditTool::kWrite && page_ > 0; }
    // The command of button i (0..17) of a page, and whether a command is one
    // of the palette's buttons with a meaning (page 7 ends at the last symbol).
    static int ButtonCommand(int page, int button) { return cmd::kFirstOctave + kButtonsPerPage * page + button; }
    static bool IsButtonCommand(int id);
    // Whether the settings are a combination entry can work with (the rules
    // above); every command keeps it so.
    bool IsConsistent() const;

    // ---- direct settings (the views' keys and the views themselves); each
    // keeps the state consistent as the commands do ----
    // The length of entered notes (0 whole .. 5 32nd) with its dots, whatever
    // the buttons' enabling: triplet mode takes the half to the 16th without
    // dots, the 32nd needs the fine grid, the dots what the length allows.
    void SetLength(int index, int dots);
    // The dot key: outside triplet mode the dots step 0, 1, 2 (0, 1 for the
    // shortest length that takes dots) and wrap; a length that takes none
    // keeps none.
    void CycleDots();
    void SetOctave(int shift);
    // 0 normal, 1 fine, 2 triplet (as GetGridMode).
    void SetGridMode(int mode);
    void SetTool(EditTool tool) { tool_ = tool; }
    void SetSnap(bool snap) { snap_ = snap; }
    void SetDynamicLength(bool on) { dynamic_ = on; }
    // The melody view's letter keys: A-G the whole to the 16th, H the 32nd
    // (fine grid only), Q-U the octave -3..+3, '.' the dots. False for any
    // other key.
    bool OnKey(int key);

    // The melody track a frame shows for a requested track: the second
    // melody for 2, else the first.
    static int MelodyTrack(int requested) { return requested == 2 ? 2 : 1; }

    // A frame leaving the active state goes back to Select.
    void Deactivate() { tool_ = EditTool::kSelect; }

private:
    int MaxLengthForDots() const { return fine_ ? 5 : 4; }
    // Brings length and dots back within what the grid and the length allow.
    void Normalize();

    EditTool tool_ = EditTool::kSelect;
    int paletteIndex_ = 0;
    bool snap_ = false;
    bool dynamic_ = false;
    int lengthIndex_ = 2;
    int octave_ = 0;
    int dots_ = 0;
    bool fine_ = false;
    bool triplet_ = false;
    int page_ = 0;
    int zoom_ = 8;
};

}  // namespace qk::gallidor
