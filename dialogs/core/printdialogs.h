// The logic of the print-setting dialogs (page number, note printing, page
// margins) and of the about box, without windows: what the controls show,
// what a user's input does, and what OK writes back.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "dialogs/drennic.h"
#include "platform/canvas/geometry.h"

namespace drennic {

// Control ids of the dialogs' layouts.
namespace print_controls {
inline constexpr int kPageNumberDialog = 130;
inline constexpr int kPosition = 2010;
inline constexpr int kAlignment = 2011;
inline constexpr int kFont = 2012;
inline constexpr int kFontSample = 2013;

inline constexpr int kNotePrintDialog = 679;
inline constexpr int kSize = 610;
inline constexpr int kRowSplit = 611;
inline constexpr int kSetColor = 2007;
inline constexpr int kPrintChord = 2010;
inline constexpr int kPrintText = 2011;
inline constexpr int kColorSample = 2012;

inline constexpr int kPageSideDialog = 683;
// Edit and spin of top, left, bottom, right.
inline constexpr std::array<int, 4> kMarginEdits = {24320, 24322, 24324, 24326};
inline constexpr std::array<int, 4> kMarginSpins = {24321, 24323, 24325, 24327};

inline constexpr int kAboutDialog = 121;
inline constexpr int kAnimation = 1019;
inline constexpr int kAboutText = 1022;
inline constexpr int kAboutNote = 631;
inline constexpr int kPictureFrame = 2018;
inline constexpr int kBoundary = 2143;
inline constexpr int kPicture = 2144;
}  // namespace print_controls

// String ids of the messages these dialogs show.
inline constexpr int IDS_NOTE_SIZE_RANGE = 61620;   // %d from, %d to
inline constexpr int IDS_ROW_SPLIT_RANGE = 61621;   // %d from, %d to
inline constexpr int IDS_MARGIN_RANGE = 61622;      // %d from, %d to
inline constexpr int IDS_ABOUT_PRODUCT = 61623;
inline constexpr int IDS_ABOUT_TEXT = 61624;
inline constexpr int IDS_ABOUT_NOTE = 61625;
inline constexpr int IDS_FONT_SAMPLE = 61626;
inline constexpr int IDS_IMAGE_FILTER = 61627;
inline constexpr int IDS_OPEN_FAILED = 61628;
inline constexpr int IDS_SAVE_FAILED = 61629;

// A whole number with nothing else but spaces around it; nullopt otherwise.
std::optional<long> ParseWholeNumber(std::string_view text);

// ---------------------------------------------------------------------------

class PageNumberPresenter {
public:
    explicit PageNumberPresenter(const DrennicPageNumber& settings) : settings_(settings) {}

    // Selections of the two lists (a stored value outside 0-2 shows as the
    // last entry, as it is drawn).
    int Position() const { return Clamp(settings_.position); }
    int Alignment() const { return Clamp(settings_.alignment); }
    void SetPosition(int index) { settings_.position = uint32_t(Clamp(uint32_t(index))); }
    void SetAlignment(int index) { settings_.alignment = uint32_t(Clamp(uint32_t(index))); }

    const DrennicLogFont& Font() const { return settings_.font; }
    uint32_t Colour() const { return settings_.colour; }
    // The font dialog's OK: kept for this dialog's OK.
    void ChooseFont(const DrennicLogFont& font, uint32_t colour);

    // What OK writes.
    const DrennicPageNumber& Result() const { return settings_; }

private:
    static int Clamp(uint32_t v) { return v > 2 ? 2 : int(v); }
    DrennicPageNumber settings_;
};

class NotePrintPresenter {
public:
    static constexpr int kMinSize = 4;
    static constexpr int kMaxSize = 144;
    static constexpr int kMaxRowSplit = 500;

    explicit NotePrintPresenter(const DrennicNotePrint& settings) : settings_(settings) {}

    // "%d" of the scale x 24 and of the row split.
    std::string SizeText() const;
    std::string RowSplitText() const;
    uint32_t Colour() const { return settings_.colour; }
    void SetColour(uint32_t colour) { settings_.colour = colour; }
    bool PrintChord() const { return settings_.printChord != 0; }
    bool PrintText() const { return settings_.printText != 0; }

    // OK with the texts of the two lists and the checks: 0 and the record to
    // write, or the id of the message that refuses the input (the record is
    // not changed then).
    int Accept(std::string_view size, std::string_view rowSplit, bool printChord, bool printText);
    const DrennicNotePrint& Result() const { return settings_; }

private:
    DrennicNotePrint settings_;
};

class PageSidePresenter {
public:
    static constexpr int kMin = 0;
    static constexpr int kMax = 50;
    enum Side { kTop = 0, kLeft = 1, kBottom = 2, kRight = 3 };

    explicit PageSidePresenter(const DrennicPageMargins& margins);

    double Margin(int side) const { return values_[size_t(side)]; }
    // "%2.1f" followed by "mm".
    std::string Text(int side) const { return Format(values_[size_t(side)]); }
    static std::string Format(double mm);
    // The spin control's position: the whole part, within 0-50.
    int SpinPosition(int side) const;
    // The spin moved: the margin becomes that many millimetres; the text to show.
    std::string OnSpin(int side, int position);

    // OK with the four edits' texts (top, left, bottom, right). A text that is
    // still the one shown keeps its exact value; another is read as
    // millimetres ("12.5", "12.5mm", "12.5 mm") from 0 to 50. Returns 0, or the
    // message id and the side that refused.
    int Accept(const std::array<std::string, 4>& texts, int* badSide = nullptr);
    const DrennicPageMargins& Result() const { return result_; }

    // Parses a typed margin; nullopt when it is not a number of millimetres.
    static std::optional<double> ParseMillimetres(std::string_view text);

private:
    std::array<double, 4> values_;  // top, left, bottom, right
    DrennicPageMargins result_;
};

// ---------------------------------------------------------------------------
// About box

class AboutPresenter {
public:
    static constexpr std::string_view kWord = "QWMZTRPK";
    static constexpr int kEscape = 27;

    // A key went down (its virtual-key code: capital letters are their ASCII
    // codes). Escape empties the buffer first. Returns true when this key
    // completed the word and the box is to expand.
    bool OnKeyDown(int code);
    const std::string& Buffer() const { return buffer_; }
    bool Expanded() const { return expanded_; }

    struct Layout {
        qk::Rect picture;   // the picture frame, in dialog coordinates
        qk::Rect note;      // the static beside it
        int expandedHeight = 0;
    };
    // Where the picture frame and the static go when the box opens up: the
    // frame (at its left) 10 pixels below the boundary with the picture's
    // size, the static 5 pixels right of it with the same top and height and
    // its own right edge; the box ends 20 pixels below the picture.
    static Layout ExpandedLayout(int boundaryTop, const qk::Rect& frame, qk::Size picture, const qk::Rect& note);
    // Whether a child is enabled: exactly when it meets the visible part.
    static bool ChildEnabled(const qk::Rect& child, const qk::Rect& visible) {
        return !child.Intersect(visible).IsEmpty();
    }

private:
    std::string buffer_;
    bool expanded_ = false;
};

}  // namespace drennic
