/*
 * Turns the bytes of a drawn text into UTF-8 for one line. Symbol-set bytes map straight into the
 * U+F000 private-use block, and pure ASCII text needs no converter. Any other text goes through an
 * iconv converter to UTF-8, which is cached per thread and encoding; each byte it cannot read
 * becomes U+FFFD. Every path that is not symbol text ends by dropping control characters from the
 * UTF-8 result.
 */
#include "platform/canvas/textcodec.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "platform/codepage.h"

namespace qk {

namespace {

// Writes the code point as one to four UTF-8 bytes by range; for example 0xF071 (below 0x10000)
// gives EF 81 B1.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// One converter per source encoding and thread, kept for the thread's life.
class Converters {
public:
    // Closes only the descriptors that opened; failed opens are stored as iconv_t(-1).
    ~Converters() {
        for (auto& [name, cd] : cds_)
            if (cd != iconv_t(-1))
                iconv_close(cd);
    }
    // Opens a converter on the first request for an encoding name and keeps it, even a failed
    // open, so a missing encoding is looked up only once per thread.
    iconv_t Get(const char* name) {
        auto it = cds_.find(name);
        if (it == cds_.end())
            it = cds_.emplace(name, iconv_open("UTF-8", name)).first;
        return it->second;
    }

private:
    std::map<std::string, iconv_t> cds_;
};

// Each thread has its own converters because an iconv descriptor carries conversion state between
// calls.
thread_local Converters gConverters;

// Drops control characters from UTF-8 text.
std::string StripControls(std::string s) {
    std::string out;
    out.reserve(s.size());
    // Filters byte by byte: UTF-8 lead and continuation bytes are all 0x80 or more, so multi-byte
    // characters pass whole.
    for (unsigned char c : s)
        if (c >= 0x20 && c != 0x7F)
            out += char(c);
    return out;
}

}  // namespace

// GBK and Big5 are fixed for the Chinese sets whatever page is active; every other set, Ansi and
// Default included, reads CodePage::Active().
const char* CanvasTextEncoding(CharSet charSet) {
    switch (charSet) {
    case CharSet::Gb2312: return "GBK";
    case CharSet::ChineseBig5: return "BIG5";
    default: return CodePage::Active().IconvName();
    }
}

std::string DecodeCanvasText(std::string_view bytes, CharSet charSet) {
    std::string out;
    if (charSet == CharSet::Symbol) {
        // Each byte becomes U+F000..U+F0FF, three UTF-8 bytes, with no control stripping.
        out.reserve(bytes.size() * 3);
        for (unsigned char b : bytes)
            AppendUtf8(out, 0xF000u + b);
        return out;
    }
    // ASCII bytes mean the same in GBK, Big5 and CP1252, so such text skips iconv.
    bool ascii = true;
    for (unsigned char b : bytes)
        if (b >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return StripControls(std::string(bytes));

    iconv_t cd = gConverters.Get(CanvasTextEncoding(charSet));
    if (cd == iconv_t(-1)) {   // no converter: keep ASCII, mark the rest
        for (unsigned char b : bytes)
            if (b < 0x80)
                out += char(b);
            else
                AppendUtf8(out, 0xFFFD);
        return StripControls(out);
    }
    // Clears state left in the cached converter by an earlier call.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // The input is copied because iconv takes a non-const input pointer.
    std::string in(bytes);
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char buf[1024];
    while (inLeft > 0) {
        char* outPtr = buf;
        size_t outLeft = sizeof buf;
        size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // Output produced before an error is kept.
        out.append(buf, size_t(outPtr - buf));
        if (r == size_t(-1)) {
            // E2BIG only means the 1024-byte buffer filled; the loop continues with an empty one.
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (a truncated double-byte character): one byte is
            // not a character of the code page.
            AppendUtf8(out, 0xFFFD);
            // Skips one byte and resets the state; for GBK "ab\xC4", iconv stops at the lone lead
            // byte and the result is "ab" followed by U+FFFD.
            ++inPtr;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return StripControls(out);
}

}  // namespace qk
