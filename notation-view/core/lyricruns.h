// How the lyric editor cuts its text for measuring. The editor measures the
// text of a line in pieces and keeps the widths of short pieces it measured
// (by their bytes and style); a verse is one long line, which it must measure
// whole to wrap it. Lyrics repeat their syllables, so the editor measures a
// long lyric far faster when each syllable is a piece of its own: the words
// get two styles that look alike, taken in turn, and the editor cuts at each
// change of style. A lyric whose words hardly repeat keeps one style (pieces
// of a hundred bytes, measured once each) as that measures faster there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qk::gallidor {

// The style (0 or 1) of each byte of UTF-8 text that begins at a line start:
// a word with the blanks after it takes one style, the next word the other.
// A word ends at a blank, a hyphen or an asterisk; a character of three bytes
// or more (Chinese, Japanese, Korean) is a word of its own. Line ends and the
// first word of each line take style 0, so the styles of a line depend on
// that line alone: styling the text line by line gives the same bytes as
// styling it whole.
std::string LyricWordStyles(std::string_view text);

// Whether measuring the text word by word pays: its words (the pieces of
// LyricWordStyles with their style, those short enough to be kept) number
// at most `keptWidths` / 2 different ones, and each is met four times on
// average.
bool LyricWordsRepeat(std::string_view text, std::size_t keptWidths);

// The longest piece whose widths the editor keeps.
inline constexpr std::size_t kKeptPieceLength = 29;

}  // namespace qk::gallidor
