/*
 * Maps file-name bytes to UTF-8 and back without loss. Well-formed UTF-8 characters pass through
 * unchanged. Any other byte becomes the character kFileNameByteBase plus that byte. A character
 * already inside that range is itself escaped byte by byte, so Utf8ToFileName can turn every such
 * character back into exactly one byte.
 */
#include "platform/filename.h"

#include "platform/encoding.h"

namespace qk {

namespace {

// These are the 256 characters kFileNameByteBase through kFileNameByteBase + 0xFF, one for each
// byte value.
bool IsByteCharacter(char32_t cp) { return cp >= kFileNameByteBase && cp <= kFileNameByteBase + 0xFF; }

}  // namespace

std::string FileNameToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t cp = 0;
        const int n = DecodeUtf8Char(bytes, cp);
        if (n > 0 && !IsByteCharacter(cp)) {
            out.append(bytes.substr(0, static_cast<size_t>(n)));
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        // A byte of no character, or the first of a character that stands
        // for bytes itself: each byte on its own.
        const int count = n > 0 ? n : 1;
        // For a byte character of three bytes, each byte gets its own escape. Utf8ToFileName then
        // restores those three bytes rather than decoding the character itself.
        for (int i = 0; i < count; ++i)
            out += Utf8OfCharacter(kFileNameByteBase + static_cast<unsigned char>(bytes[static_cast<size_t>(i)]));
        bytes.remove_prefix(static_cast<size_t>(count));
    }
    return out;
}

std::string Utf8ToFileName(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        char32_t cp = 0;
        const int n = DecodeUtf8Char(utf8, cp);
        if (n > 0 && IsByteCharacter(cp)) {
            out += static_cast<char>(cp - kFileNameByteBase);
            utf8.remove_prefix(static_cast<size_t>(n));
        } else {
            // A byte that starts no well-formed character is copied alone, and decoding resumes at
            // the next byte.
            const size_t take = n > 0 ? static_cast<size_t>(n) : 1;
            out.append(utf8.substr(0, take));
            utf8.remove_prefix(take);
        }
    }
    return out;
}

}  // namespace qk
