/*
 * Windowless logic of the page-number, note-print and margin dialogs and of the about box. Each
 * settings presenter holds its own copy of the record; setters change that copy directly, while
 * Accept checks every field first and writes only when all pass, returning 0 or the id of the
 * refusing message. The number readers here accept only plain digits, so the result does not
 * depend on the locale.
 */
#include "dialogs/core/printdialogs.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>

namespace drennic {

namespace {

std::string_view Trim(std::string_view s) {
    // The cast to unsigned char keeps bytes above 127 valid for isspace.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<long> ParseWholeNumber(std::string_view text) {
    text = Trim(text);
    // Nine characters at most, sign included, keeps the value within 999999999, inside any long.
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    // A sign with no digits is refused.
    if (i == text.size())
        return std::nullopt;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// ---------------------------------------------------------------------------

void PageNumberPresenter::ChooseFont(const DrennicLogFont& font, uint32_t colour) {
    settings_.font = font;
    settings_.colour = colour;
}

// ---------------------------------------------------------------------------

std::string NotePrintPresenter::SizeText() const {
    // Scale is stored as size/24: scale 1.5 shows "36".
    return std::to_string(std::lround(double(settings_.scale) * 24.0));
}

std::string NotePrintPresenter::RowSplitText() const { return std::to_string(std::lround(settings_.rowSplit)); }

int NotePrintPresenter::Accept(std::string_view size, std::string_view rowSplit, bool printChord, bool printText) {
    const auto n = ParseWholeNumber(size);
    // The size is checked before the row split, so only the first bad field is reported.
    if (!n || *n < kMinSize || *n > kMaxSize)
        return IDS_NOTE_SIZE_RANGE;
    const auto split = ParseWholeNumber(rowSplit);
    if (!split || *split < 0 || *split > kMaxRowSplit)
        return IDS_ROW_SPLIT_RANGE;
    // The reverse of SizeText: "36" stores 1.5.
    settings_.scale = float(*n) / 24.0f;
    settings_.rowSplit = float(*split);
    settings_.printChord = printChord ? 1 : 0;
    settings_.printText = printText ? 1 : 0;
    return 0;
}

// ---------------------------------------------------------------------------

PageSidePresenter::PageSidePresenter(const DrennicPageMargins& margins)
    : values_{margins.top, margins.left, margins.bottom, margins.right}, result_(margins) {}

std::string PageSidePresenter::Format(double mm) {
    char text[64];
    // One decimal: 7 shows "7.0mm".
    std::snprintf(text, sizeof text, "%2.1fmm", mm);
    return text;
}

int PageSidePresenter::SpinPosition(int side) const {
    const double v = values_[size_t(side)];
    // The negated test also sends NaN to kMin.
    if (!(v > kMin))
        return kMin;
    if (v >= kMax)
        return kMax;
    // Truncates: 12.7 gives position 12.
    return int(v);
}

std::string PageSidePresenter::OnSpin(int side, int position) {
    if (position < kMin)
        position = kMin;
    if (position > kMax)
        position = kMax;
    // The spin drops any fraction, replacing the exact value with a whole number.
    values_[size_t(side)] = position;
    return Text(side);
}

std::optional<double> PageSidePresenter::ParseMillimetres(std::string_view text) {
    text = Trim(text);
    // One "mm" or "MM" suffix is removed, with any spaces before it; "Mm" is refused.
    if (text.size() >= 2 && (text.substr(text.size() - 2) == "mm" || text.substr(text.size() - 2) == "MM"))
        text = Trim(text.substr(0, text.size() - 2));
    if (text.empty() || text.size() > 32)
        return std::nullopt;
    bool digits = false, point = false;
    // Digits and at most one separator, '.' or ','; "12,5" reads as 12.5, "." alone fails the
    // digit check.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c)))
            digits = true;
        else if ((c == '.' || c == ',') && !point)
            point = true;
        else
            return std::nullopt;
    }
    if (!digits)
        return std::nullopt;
    std::string s(text);
    for (char& c : s)
        if (c == ',')
            c = '.';
    // Plain digits and one point: the C locale's reading is the only one.
    double value = 0, scale = 1;
    bool after = false;
    for (char c : s) {
        if (c == '.') {
            after = true;
            continue;
        }
        // Each digit after the point is worth a tenth of the last: "12.5" gives 12 then adds 5 x
        // 0.1.
        if (after) {
            scale /= 10;
            value += (c - '0') * scale;
        } else {
            value = value * 10 + (c - '0');
        }
    }
    return value;
}

int PageSidePresenter::Accept(const std::array<std::string, 4>& texts, int* badSide) {
    // Works on a copy so a refusal at a later side leaves every margin unchanged.
    std::array<double, 4> values = values_;
    for (int side = 0; side < 4; ++side) {
        // An untouched text is skipped, so 12.34 shown as "12.3mm" keeps 12.34.
        if (texts[size_t(side)] == Text(side))
            continue;
        const auto mm = ParseMillimetres(texts[size_t(side)]);
        if (!mm || *mm < kMin || *mm > kMax) {
            if (badSide)
                *badSide = side;
            return IDS_MARGIN_RANGE;
        }
        values[size_t(side)] = *mm;
    }
    values_ = values;
    result_.top = values_[kTop];
    result_.left = values_[kLeft];
    result_.bottom = values_[kBottom];
    result_.right = values_[kRight];
    return 0;
}

// ---------------------------------------------------------------------------

bool AboutPresenter::OnKeyDown(int code) {
    if (code == kEscape)
        buffer_.clear();
    // Once longer than the word the buffer can never equal it again.
    if (buffer_.size() <= kWord.size())
        buffer_.push_back(static_cast<char>(code & 0xFF));
    // Needs the buffer to equal the word exactly, and expanded_ lets this return true at most
    // once.
    if (!expanded_ && buffer_ == kWord) {
        expanded_ = true;
        return true;
    }
    return false;
}

AboutPresenter::Layout AboutPresenter::ExpandedLayout(int boundaryTop, const qk::Rect& frame, qk::Size picture,
                                                      const qk::Rect& note) {
    Layout l;
    // Example: boundaryTop 100, frame.left 10, picture 64x48 give picture {10,110,74,158}, note
    // left 79 and expandedHeight 178.
    const int top = boundaryTop + 10;
    l.picture = {frame.left, top, frame.left + picture.cx, top + picture.cy};
    // The max stops the note's right edge falling left of its new left edge.
    l.note = {l.picture.right + 5, top, std::max(note.right, l.picture.right + 5), top + picture.cy};
    l.expandedHeight = l.picture.bottom + 20;
    return l;
}

}  // namespace drennic
