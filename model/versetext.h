// Verses and syllables of a lyric text.
//
// A track's lyric text is one byte string in the song's code page; CR LF
// separates its verses, and each verse is sung syllable by syllable to the
// track's notes. The separators are the song's punctuation text: single-byte
// and double-byte punctuation characters that stay with the syllable they
// follow. Double-byte characters are recognised by the lead bytes of the code
// page given (the active one unless stated).
#pragma once

#include <string>
#include <string_view>

#include "platform/codepage.h"

// The number of verses: the number of CR LF pairs + 1 (1 for an empty text).
int CountTextLines(std::string_view text);

// Verse n (from 0) without its CR LF. Past the last verse: the text after the
// last CR LF. A lone LF or CR is part of the verse.
std::string GetTextLine(std::string_view text, int n);

// Syllable n (from 0) of a verse, without a trailing blank; with `rest`,
// everything from the start of syllable n to the end of the text. Past the
// last syllable (or for n < 0): empty.
//
// A syllable runs over single-byte characters up to and including a blank;
// the first double-byte character that is not a separator joins it and a
// second one ends it; a single-byte character that is not a separator (a blank
// too) ends it once it holds a double-byte character; separators of either
// width stay with it. So a blank after a Chinese character is a syllable of
// its own, which is empty: it leaves a note without a syllable.
std::string GetTextSyllable(std::string_view text, int n, bool rest, std::string_view separators,
                            const qk::CodePage& page = qk::CodePage::Active());

// Both texts lose the verses that precede the first byte in which they differ,
// so that both start at the beginning of the changed verse. Equal texts stay.
void TrimToChangedVerse(std::string& oldText, std::string& newText);

// The 0-based index, within the changed verse, of the syllable that holds the
// first byte in which the texts differ (looked for in the new text, or in the
// old one when the new verse ends before it); 0 for equal texts.
int FindChangedSyllable(std::string_view oldText, std::string_view newText, std::string_view separators,
                        const qk::CodePage& page = qk::CodePage::Active());

// The song's punctuation text for a code page (936, 950 or 1252): full-width
// comma, ideographic full stop, full-width semicolon, colon and question mark,
// then ",.;" (1252: ",.;" only).
std::string PunctuationText(int codePage);

// Line ends at the text-control boundary: controls hand back LF, the song keeps
// CR LF. LF (alone or after CR) becomes CR LF; the reverse drops the CR of each
// CR LF.
std::string LineEndsToCrLf(std::string_view text);
std::string LineEndsToLf(std::string_view text);
