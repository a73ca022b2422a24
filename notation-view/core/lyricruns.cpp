#include "notation-view/core/lyricruns.h"

#include <cstdint>
#include <unordered_set>

namespace qk::gallidor {

namespace {

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }
bool EndsWord(char c) { return c == ' ' || c == '\t' || c == '-' || c == '*'; }
// The lead byte of a character of three bytes or more.
bool IsWide(char c) { return static_cast<uint8_t>(c) >= 0xE0; }
bool IsContinuation(char c) { return (static_cast<uint8_t>(c) & 0xC0) == 0x80; }

// Calls piece(start, length, style) for each word of the text; line ends
// are in none (their style is 0).
template <typename Piece>
void ForEachWord(std::string_view text, Piece piece) {
    std::size_t start = 0;
    char style = 0;
    bool lineStart = true;  // no word begun on this line yet
    bool afterEnd = false;  // the last character ended a word
    bool afterWide = false; // the last character was a wide one
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (IsContinuation(c)) continue;
        if (IsLineEnd(c)) {
            if (i > start) piece(start, i - start, style);
            start = i + 1;
            lineStart = true;
            continue;
        }
        const bool begins = !EndsWord(c) && (afterEnd || afterWide || IsWide(c));
        if (lineStart || begins) {
            if (i > start) piece(start, i - start, style);
            style = lineStart ? 0 : static_cast<char>(1 - style);
            start = i;
            lineStart = false;
        }
        afterEnd = EndsWord(c);
        afterWide = IsWide(c);
    }
    if (text.size() > start) piece(start, text.size() - start, style);
}

}  // namespace

std::string LyricWordStyles(std::string_view text) {
    std::string styles(text.size(), '\0');
    ForEachWord(text, [&](std::size_t start, std::size_t length, char style) {
        for (std::size_t i = start; i < start + length; ++i) styles[i] = style;
    });
    return styles;
}

bool LyricWordsRepeat(std::string_view text, std::size_t keptWidths) {
    struct Hash {
        std::size_t operator()(const std::pair<std::string_view, char>& w) const {
            return std::hash<std::string_view>()(w.first) * 31 + static_cast<std::size_t>(w.second);
        }
    };
    std::unordered_set<std::pair<std::string_view, char>, Hash> distinct;
    std::size_t words = 0;
    bool fits = true;
    ForEachWord(text, [&](std::size_t start, std::size_t length, char style) {
        ++words;
        if (!fits || length > kKeptPieceLength) return;
        distinct.insert({text.substr(start, length), style});
        fits = distinct.size() <= keptWidths / 2;
    });
    return fits && words > 0 && distinct.size() * 4 <= words;
}

}  // namespace qk::gallidor
