/*
 * Keeps a notes frame's entry settings: the edit tool, snap, dynamic or fixed lengths, octave
 * shift, grid mode (normal, fine or triplet), length index, dots, palette symbol, page and zoom.
 * Most changes go through Execute, SetLength or SetGridMode, which finish with Normalize to pull
 * the length and dots back into what the grid mode allows. IsEnabled gates commands by the same
 * rules, and IsConsistent checks them. Page and zoom changes bypass Normalize.
 */
#include "notation-view/core/noteframestate.h"

#include <algorithm>
#include <string_view>

namespace qk::gallidor {

bool NoteFrameState::Handles(int id) {
    using namespace cmd;
    // One contiguous id range, from the first octave id up to the last palette symbol, covers the
    // button commands, as in IsButtonCommand.
    return id == kDynamicNote || id == kFixedNote || id == kSelect || id == kWrite || id == kDelete || id == kLine ||
           id == kSnap || (id >= kFirstOctave && id < kFirstPaletteSymbol + kPaletteSize) ||
           (id >= kFirstPage && id < kFirstPage + kPages) || id == kZoomIn || id == kZoomOut;
}

bool NoteFrameState::IsButtonCommand(int id) {
    return id >= cmd::kFirstOctave && id < cmd::kFirstPaletteSymbol + kPaletteSize;
}

bool NoteFrameState::IsEnabled(int id) const {
    using namespace cmd;
    if (!Handles(id)) return false;
    // Length buttons work in fixed-length mode, or in triplet mode even with dynamic notes.
    const bool lengthsFree = !dynamic_ || triplet_;
    // There are six lengths, index 0 to 5. Triplets allow only 1 to 4, and index 5 needs the fine
    // grid.
    if (id >= kFirstLength && id <= kFirstLength + 5) {
        if (!lengthsFree) return false;
        const int index = id - kFirstLength;
        if (triplet_) return index >= 1 && index <= 4;
        return index < 5 || fine_;
    }
    if (id == kDot || id == kDoubleDot) {
        if (dynamic_ || triplet_) return false;
        // A double dot needs one length step more room than a single dot. With a limit of 4, a
        // single dot is allowed up to index 3 and a double dot up to 2.
        const int limit = MaxLengthForDots() - (id == kDoubleDot ? 1 : 0);
        return lengthIndex_ < limit;
    }
    if (id == kTriplet) return lengthIndex_ >= 1 && lengthIndex_ <= 4;
    if (id == kZoomIn) return zoom_ < kMaxZoom;
    if (id == kZoomOut) return zoom_ > kMinZoom;
    return true;
}

bool NoteFrameState::IsChecked(int id) const {
    using namespace cmd;
    if (id >= kSelect && id <= kLine) return EditToolOfCommand(id) == tool_;
    if (id == kSnap) return snap_;
    if (id == kDynamicNote) return dynamic_;
    if (id == kFixedNote) return !dynamic_;
    // Seven octave ids map to shifts -3 to +3; the fourth id is shift 0.
    if (id >= kFirstOctave && id < kFirstOctave + 7) return octave_ == id - (kFirstOctave + 3);
    if (id == kTriplet) return triplet_;
    if (id == kFineGrid) return fine_;
    if (id == kNormalGrid) return !fine_ && !triplet_;
    if (id >= kFirstLength && id <= kFirstLength + 5) return lengthIndex_ == id - kFirstLength;
    if (id == kDot) return dots_ == 1;
    if (id == kDoubleDot) return dots_ == 2;
    if (id >= kFirstPaletteSymbol && id < kFirstPaletteSymbol + kPaletteSize)
        return paletteIndex_ == id - kFirstPaletteSymbol;
    if (id >= kFirstPage && id < kFirstPage + kPages) return page_ == id - kFirstPage;
    return false;
}

bool NoteFrameState::Execute(int id) {
    using namespace cmd;
    if (!IsEnabled(id)) return false;
    if (const std::optional<EditTool> tool = EditToolOfCommand(id)) {
        tool_ = *tool;
    } else if (id == kSnap) {
        snap_ = !snap_;
    } else if (id == kDynamicNote || id == kFixedNote) {
        dynamic_ = id == kDynamicNote;
    } else if (id >= kFirstOctave && id < kFirstOctave + 7) {
        octave_ = id - (kFirstOctave + 3);
    } else if (id == kTriplet) {
        // Toggles triplet mode and always leaves the fine grid. Turning triplets on drops the
        // dots, and Normalize then pulls the length into 1 to 4.
        fine_ = false;
        triplet_ = !triplet_;
        if (triplet_) dots_ = 0;
    } else if (id == kFineGrid) {
        fine_ = true;
        triplet_ = false;
    } else if (id == kNormalGrid) {
        // The normal grid ends triplet mode too: the grid and the entry
        // lengths always agree.
        fine_ = false;
        triplet_ = false;
        if (lengthIndex_ == 5) lengthIndex_ = 4;
    } else if (id >= kFirstLength && id <= kFirstLength + 5) {
        lengthIndex_ = id - kFirstLength;
        dots_ = 0;
    } else if (id == kDot || id == kDoubleDot) {
        // kDot asks for one dot. Asking again for the count already set removes the dots.
        const int n = id - (kDot - 1);
        dots_ = dots_ == n ? 0 : n;
    } else if (id >= kFirstPaletteSymbol && id < kFirstPaletteSymbol + kPaletteSize) {
        paletteIndex_ = id - kFirstPaletteSymbol;
    } else if (id >= kFirstPage && id < kFirstPage + kPages) {
        // A page change returns at once, skipping Normalize, and reports false for the page
        // already shown.
        return SetPage(id - kFirstPage);
    } else if (id == kZoomIn || id == kZoomOut) {
        // Zoom steps by one either way, clamped to the zoom range.
        SetZoom(zoom_ + (id == kZoomIn ? 1 : -1));
    } else {
        return false;
    }
    Normalize();
    return true;
}

void NoteFrameState::Normalize() {
    // Leaving the fine grid takes the 32nd back to the 16th; a length change
    // drops dots it can't carry.
    if (!fine_ && lengthIndex_ == 5) lengthIndex_ = 4;
    if (triplet_) lengthIndex_ = std::clamp(lengthIndex_, 1, 4);
    // Dots the length can't carry are dropped; in triplet mode every dot is dropped.
    if (dots_ > 0 && (triplet_ || lengthIndex_ >= MaxLengthForDots() - (dots_ - 1))) dots_ = 0;
}

void NoteFrameState::SetLength(int index, int dots) {
    lengthIndex_ = std::clamp(index, 0, 5);
    dots_ = std::clamp(dots, 0, 2);
    Normalize();
}

void NoteFrameState::CycleDots() {
    if (triplet_) return;
    const int limit = MaxLengthForDots();
    // Below limit - 1, dots cycle 0, 1, 2, 0; at limit - 1 they cycle 0, 1, 0; at or past the
    // limit they drop to 0. With a limit of 4, index 2 cycles up to two dots, index 3 up to one,
    // and index 4 takes none. Triplet mode leaves dots alone.
    dots_ = lengthIndex_ < limit ? (dots_ + 1) % (lengthIndex_ < limit - 1 ? 3 : 2) : 0;
}

void NoteFrameState::SetOctave(int shift) { octave_ = std::clamp(shift, -3, 3); }

void NoteFrameState::SetGridMode(int mode) {
    // Mode 1 is the fine grid and 2 is triplets; any other value gives the normal grid.
    fine_ = mode == 1;
    triplet_ = mode == 2;
    Normalize();
}

bool NoteFrameState::OnKey(int key) {
    // Lowercase letters fold to uppercase, so both cases act alike.
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    switch (key) {
        case 'A': case 'S': case 'D': case 'F': case 'G': {
            static constexpr const char* kKeys = "ASDFG";
            // A, S, D, F and G pick length indices 0 to 4 in that order and clear the dots.
            SetLength(static_cast<int>(std::string_view(kKeys).find(static_cast<char>(key))), 0);
            return true;
        }
        case 'H':
            // The 32nd only with the fine grid.
            if (fine_) SetLength(5, 0);
            return true;
        case 'Q': case 'W': case 'E': case 'R': case 'T': case 'Y': case 'U': {
            static constexpr const char* kKeys = "QWERTYU";
            // Q to U give octave shifts -3 to +3.
            SetOctave(static_cast<int>(std::string_view(kKeys).find(static_cast<char>(key))) - 3);
            return true;
        }
        case '.': CycleDots(); return true;
        // Other keys return false, so the caller can pass them on.
        default: return false;
    }
}

bool NoteFrameState::SetPage(int page) {
    // Refuses pages out of range and the page already shown; false tells the caller nothing
    // changed.
    if (page < 0 || page >= kPages || page == page_) return false;
    page_ = page;
    return true;
}

void NoteFrameState::SetZoom(int zoom) { zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom); }

// Checks the rules this class keeps: fine and triplet never together, triplet lengths 1 to 4
// without dots, index 5 only on the fine grid, dots within the length's limit, and octave, zoom,
// page and palette within their ranges.
bool NoteFrameState::IsConsistent() const {
    if (fine_ && triplet_) return false;
    if (triplet_ && (lengthIndex_ < 1 || lengthIndex_ > 4 || dots_ != 0)) return false;
    if (lengthIndex_ < 0 || lengthIndex_ > 5 || (lengthIndex_ == 5 && !fine_)) return false;
    if (dots_ < 0 || dots_ > 2) return false;
    if (dots_ > 0 && lengthIndex_ >= MaxLengthForDots() - (dots_ - 1)) return false;
    if (octave_ < -3 || octave_ > 3 || zoom_ < kMinZoom || zoom_ > kMaxZoom) return false;
    return page_ >= 0 && page_ < kPages && paletteIndex_ >= 0 && paletteIndex_ < kPaletteSize;
}

}  // namespace qk::gallidor
