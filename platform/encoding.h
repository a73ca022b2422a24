// The one boundary between the song's 8-bit texts and the user interface's UTF-8.
//
// Songs keep lyrics, titles and names as bytes in a code page (GBK, Big5 or
// Windows-1252, see codepage.h). Windows, dialogs and Pango want UTF-8. Every
// conversion between the two goes through these functions (iconv underneath).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"

namespace qk {

// Bytes of `page` to UTF-8. A byte sequence that is not a character of the code
// page becomes U+FFFD and decoding goes on with the next byte; nothing is lost
// silently beyond that one character. In Windows-1252 the five unassigned bytes
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+0081.. so that they survive a round trip.
std::string ToUtf8(std::string_view bytes, const CodePage& page = CodePage::Active());

// UTF-8 to bytes of `page`. A character the code page cannot hold becomes '?';
// an invalid UTF-8 byte becomes '?' as well.
std::string FromUtf8(std::string_view utf8, const CodePage& page = CodePage::Active());

// UTF-8 to bytes of `page` when the page holds every character of the text.
// Otherwise nothing: the first character it can't hold goes to `unfit`
// (U+FFFD for a broken UTF-8 sequence). Nothing becomes '?'.
// `unfitAt` takes its byte offset in `utf8`.
std::optional<std::string> FromUtf8Exact(std::string_view utf8, const CodePage& page, char32_t* unfit = nullptr,
                                         std::size_t* unfitAt = nullptr);

// FromUtf8Exact with the characters of the code page's base set only: those
// of GB2312 for code page 936 (not the additions of GBK, which stores them
// in the same bytes); Big5 and Windows-1252 as they are.
std::optional<std::string> FromUtf8BaseSet(std::string_view utf8, const CodePage& page, char32_t* unfit = nullptr,
                                           std::size_t* unfitAt = nullptr);

// Whether every byte is part of a character of `page`: ToUtf8 gives no
// replacement for it (in the Chinese code pages a private-use character
// counts as none either).
bool IsCleanText(std::string_view bytes, const CodePage& page);

// A multi-line song text (CRLF between lines) for a text control: ToUtf8 with
// CRLF turned into LF.
std::string SongTextToUi(std::string_view bytes, const CodePage& page = CodePage::Active());

// SongTextToUi with the way back: for each byte of `utf8`, and one past its
// end, the offset of the song byte whose character it shows (an LF shown
// for CR LF stands at the CR). `clean` as IsCleanText.
struct MappedText {
    std::string utf8;
    std::vector<uint32_t> source;
    bool clean = true;
};
MappedText SongTextToUiMapped(std::string_view bytes, const CodePage& page);

// A text control's text (LF, CRLF or a lone CR between lines) for the song:
// lines joined with CRLF, then FromUtf8.
std::string UiTextToSong(std::string_view utf8, const CodePage& page = CodePage::Active());
// The same when `page` holds every character; else nothing (see FromUtf8Exact).
std::optional<std::string> UiTextToSongExact(std::string_view utf8, const CodePage& page, char32_t* unfit = nullptr);

// A character as UTF-8 (nothing for a value that is no character).
std::string Utf8OfCharacter(char32_t c);

// The length (1 to 4) of the well-formed UTF-8 character at the start of
// `text`, with its code point in `cp`; 0 when the bytes there are no
// well-formed character (a stray continuation byte, an overlong form, a
// surrogate, a value past U+10FFFF or a cut sequence) or `text` is empty.
int DecodeUtf8Char(std::string_view text, char32_t& cp);

}  // namespace qk
