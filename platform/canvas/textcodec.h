// The one place where drawn texts turn from the song's 8-bit bytes into the
// UTF-8 that Pango draws.
#pragma once

#include <string>
#include <string_view>

#include "platform/canvas/canvas.h"

namespace qk {

// The text of bytes drawn in a font of the character set, as UTF-8 for one
// line: in the symbol character set byte b becomes U+F000 + b; in the Chinese
// character sets the bytes are GBK or Big5; otherwise they are in the active
// code page. A byte sequence that the code page does not define becomes
// U+FFFD; control characters (below 0x20, and 0x7F) are left out.
std::string DecodeCanvasText(std::string_view bytes, CharSet charSet);

// The iconv name of the code page in which the bytes of a character set are read.
const char* CanvasTextEncoding(CharSet charSet);

}  // namespace qk
