#include "model/versetext.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::string_view kCrLf = "\r\n";

// The separator set, split into its single-byte and double-byte characters by
// walking it character by character, so that the trail byte of a double-byte
// separator never counts as a single-byte one.
class Separators {
public:
    Separators(std::string_view text, const qk::CodePage& page) {
        for (std::size_t i = 0; i < text.size();) {
            const auto b = static_cast<uint8_t>(text[i]);
            if (page.IsLeadByte(b)) {
                if (i + 1 < text.size())
                    doubles_.emplace_back(text.substr(i, 2));
                i += 2;  // a lead byte that ends the set is no character
            } else {
                singles_.push_back(text[i]);
                i += 1;
            }
        }
    }
    bool IsSingle(char c) const { return singles_.find(c) != std::string::npos; }
    bool IsDouble(std::string_view pair) const {
        return std::find(doubles_.begin(), doubles_.end(), pair) != doubles_.end();
    }

private:
    std::string singles_;
    std::vector<std::string_view> doubles_;
};

// Where the syllable that starts at `start` ends (one past its last byte).
std::size_t SyllableEnd(std::string_view text, std::size_t start, const Separators& seps,
                        const qk::CodePage& page) {
    std::size_t i = start;
    bool holdsDouble = false;
    while (i < text.size()) {
        const char c = text[i];
        if (page.IsLeadByte(static_cast<uint8_t>(c)) && i + 1 < text.size()) {
            if (seps.IsDouble(text.substr(i, 2))) {
                i += 2;
                continue;
            }
            if (holdsDouble)
                break;
            holdsDouble = true;
            i += 2;
            continue;
        }
        // A single-byte character (a lead byte that ends the text counts as one).
        if (seps.IsSingle(c)) {
            ++i;
            continue;
        }
        if (holdsDouble)
            break;
        ++i;
        if (c == ' ')
            break;
    }
    return i > start ? i : std::min(start + 1, text.size());
}

// The syllable at `start` as returned: without its trailing blank.
std::string_view Trimmed(std::string_view syllable) {
    if (!syllable.empty() && syllable.back() == ' ')
        syllable.remove_suffix(1);
    return syllable;
}

// Start of the verse that holds byte `pos`: just after the last CR LF that ends
// at or before it.
std::size_t VerseStartBefore(std::string_view text, std::size_t pos) {
    std::size_t start = 0;
    for (std::size_t at = text.find(kCrLf); at != std::string_view::npos && at + 2 <= pos;
         at = text.find(kCrLf, at + 2))
        start = at + 2;
    return start;
}

std::size_t FirstDifference(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// The index of the syllable of `verse` that holds byte `pos`, or -1 when the
// verse ends before it.
int SyllableAt(std::string_view verse, std::size_t pos, const Separators& seps, const qk::CodePage& page,
               int& count) {
    count = 0;
    for (std::size_t start = 0; start < verse.size(); ++count) {
        const std::size_t end = SyllableEnd(verse, start, seps, page);
        if (pos < end)
            return count;
        start = end;
    }
    return -1;
}

}  // namespace

int CountTextLines(std::string_view text) {
    int lines = 1;
    for (std::size_t at = text.find(kCrLf); at != std::string_view::npos; at = text.find(kCrLf, at + 2))
        ++lines;
    return lines;
}

std::string GetTextLine(std::string_view text, int n) {
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t at = text.find(kCrLf, start);
        if (at == std::string_view::npos)
            break;
        start = at + 2;
    }
    const std::size_t end = text.find(kCrLf, start);
    return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string GetTextSyllable(std::string_view text, int n, bool rest, std::string_view separators,
                            const qk::CodePage& page) {
    if (n < 0)
        return {};
    const Separators seps(separators, page);
    std::size_t start = 0;
    for (int i = 0; i < n && start < text.size(); ++i)
        start = SyllableEnd(text, start, seps, page);
    if (start >= text.size())
        return {};
    if (rest)
        return std::string(text.substr(start));
    const std::size_t end = SyllableEnd(text, start, seps, page);
    return std::string(Trimmed(text.substr(start, end - start)));
}

void TrimToChangedVerse(std::string& oldText, std::string& newText) {
    const std::size_t diff = FirstDifference(oldText, newText);
    if (diff == oldText.size() && diff == newText.size())
        return;
    // The bytes before the difference are the same in both texts.
    const std::size_t start = VerseStartBefore(std::string_view(newText).substr(0, diff), diff);
    oldText.erase(0, start);
    newText.erase(0, start);
}

int FindChangedSyllable(std::string_view oldText, std::string_view newText, std::string_view separators,
                        const qk::CodePage& page) {
    std::string oldVerses(oldText), newVerses(newText);
    TrimToChangedVerse(oldVerses, newVerses);
    const std::size_t diff = FirstDifference(oldVerses, newVerses);
    if (diff == oldVerses.size() && diff == newVerses.size())
        return 0;
    const Separators seps(separators, page);
    int count = 0;
    const std::string newVerse = GetTextLine(newVerses, 0);
    if (const int at = SyllableAt(newVerse, diff, seps, page, count); at >= 0)
        return at;
    const int newCount = count;
    // The new verse ends before the difference (bytes were removed at its end):
    // the changed syllable is the old one there.
    if (const int at = SyllableAt(GetTextLine(oldVerses, 0), diff, seps, page, count); at >= 0)
        return at;
    // Both verses end at the difference (a verse was begun or removed after it):
    // the place after the verse's last syllable.
    return newCount;
}

std::string PunctuationText(int codePage) {
    switch (codePage) {
    case qk::CodePage::kGbk:
        return "\xA3\xAC\xA1\xA3\xA3\xBB\xA3\xBA\xA3\xBF,.;";
    case qk::CodePage::kBig5:
        return "\xA1\x41\xA1\x43\xA1\x46\xA1\x47\xA1\x48,.;";
    default:
        return ",.;";
    }
}

std::string LineEndsToCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

std::string LineEndsToLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out.push_back(text[i]);
    }
    return out;
}
