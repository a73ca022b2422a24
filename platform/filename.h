// File names are bytes: the file system holds any byte but '/' and NUL in a
// name, in whatever encoding the user's files came with. The user interface
// (wxString, Pango, settings files) wants valid UTF-8. These two functions
// carry a name across without losing a byte:
//
//   FileNameToUtf8: a name's bytes as UTF-8. Well-formed UTF-8 stays as it
//   is; every other byte b becomes the character U+10FC00 + b (a private-use
//   character no real name needs), and so do the bytes of a name that
//   already holds a character of that range.
//   Utf8ToFileName: back to the bytes; the only inverse of the above
//   (Utf8ToFileName(FileNameToUtf8(b)) == b for every b).
//
// Shown on screen, a byte that is no UTF-8 appears as an unknown character.
#pragma once

#include <string>
#include <string_view>

namespace qk {

inline constexpr char32_t kFileNameByteBase = 0x10FC00;

std::string FileNameToUtf8(std::string_view bytes);
std::string Utf8ToFileName(std::string_view utf8);

}  // namespace qk
