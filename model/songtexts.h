// The song's texts and the one code page they are kept in.
//
// A song keeps its texts (the tracks' lyrics and names, the song information
// and the texts of its text symbols) as bytes of one code page: that of its
// detected language when that is Chinese, else the code page in force. A
// text typed in the user interface (UTF-8) goes in as bytes of that code
// page. No character is lost to it: when the code page can't hold a new
// text, every text of the song moves to a Chinese code page that holds them
// all with it (GB2312, else Big5), which becomes the song's detected
// language. Of those the first is taken that the song's loader finds again
// when the song is read back under every interface language, else under the
// one in force, else the first that holds them. When none holds them all,
// nothing changes and the character that can't be kept is named.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"

class CMidiFile;

namespace qk {

// The code page of the song's texts.
CodePage SongTextCodePage(const CMidiFile& song);

// The separators of the song's syllables: its punctuation text, with that of
// its texts' code page added when that is a Chinese one (a song written in a
// Chinese code page keeps its full-width punctuation whatever the interface
// language).
std::string SongTextSeparators(const CMidiFile& song);

// Every text of the song in a fixed order, with the language of their code
// page: what moving them changes and its undo puts back.
struct SongTextState {
    uint16_t language = 0;
    std::vector<std::string> texts;
    bool operator==(const SongTextState&) const = default;
};
SongTextState CaptureSongTexts(const CMidiFile& song);
// Puts the texts and the language back (the song's symbols must be those the
// state was taken from).
void RestoreSongTexts(CMidiFile& song, const SongTextState& state);

// What keeping a text typed in the user interface takes.
struct SongTextFit {
    bool fits = false;
    // The language whose code page the song's texts are in with the new text
    // (the song's own when nothing has to move).
    uint16_t language = 0;
    // The new text in that code page (line ends as CR LF).
    std::string bytes;
    // Not fitting: the first character of the new text that can't be kept
    // with the song's other texts in any code page.
    char32_t unfit = 0;
    bool Moves(const CMidiFile& song) const;
};

// The texts that stay in the song beside a new one: the song's texts but
// `replaced` (a text of the song that the new one takes the place of, null
// for none), and `kept` (bytes in the song's code page that stay with it).
struct KeptTexts {
    const std::string* replaced = nullptr;
    std::vector<std::string_view> kept;
};

// How the song keeps `utf8` (LF, CR LF or CR between lines).
SongTextFit FitSongText(const CMidiFile& song, std::string_view utf8, const KeptTexts& others = {});

// Moves every text of the song to the code page of `language` and records
// it as the song's detected language. False, and nothing changed, when a
// text would lose a character.
bool MoveSongTexts(CMidiFile& song, uint16_t language);

// Texts read from a file, brought into the song: their language is detected
// (over the lyrics when they hold more than ASCII, else over every text) and
// recorded as the song's detected language; they are converted to the
// system's code page when that keeps every character. Returns whether they
// were converted.
bool SettleSongTexts(CMidiFile& song);

// "U+5C0F" for a character, for messages that name it.
std::string CodePointName(char32_t c);

}  // namespace qk
