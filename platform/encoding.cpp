#include "platform/encoding.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace qk {

namespace {

// One iconv descriptor for the length of one conversion.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("no text conversion from ") + from + " to " + to);
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts as much as it can; returns 0 when all input was taken, else the
    // errno that stopped it (EILSEQ or EINVAL) with `in` at the offending byte.
    int Run(const char*& in, size_t& inLeft, std::string& out) {
        char buffer[1024];
        while (inLeft > 0) {
            char* o = buffer;
            size_t oLeft = sizeof buffer;
            char* i = const_cast<char*>(in);
            const size_t r = iconv(cd_, &i, &inLeft, &o, &oLeft);
            const int err = errno;
            in = i;
            out.append(buffer, o - buffer);
            if (r != static_cast<size_t>(-1))
                continue;
            if (err == E2BIG)
                continue;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
            return err;
        }
        return 0;
    }

private:
    iconv_t cd_;
};

bool IsUnassigned1252(unsigned char b) {
    return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Length of the valid UTF-8 sequence at p (0 when it is not one) and its code point.
size_t Utf8Sequence(const unsigned char* p, size_t left, char32_t& cp) {
    if (left == 0)
        return 0;
    const unsigned char b = p[0];
    size_t n;
    if (b < 0x80) {
        cp = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    if (left < n)
        return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}


// The length of the character of `page` that starts at `at`, within a run
// ending at `end` that iconv converted (one code point per character). In
// the double-byte pages only 0x81-0xFE lead a pair: 0x80 and 0xFF stand alone
// (GBK's euro sign, Big5's U+0080).
size_t CharLength(const char* at, const char* end, const CodePage& page) {
    if (at >= end)
        return 0;
    return page.IsLeadByte(static_cast<uint8_t>(*at)) && end - at >= 2 ? 2 : 1;
}

bool IsPrivateUse(char32_t cp) {
    return (cp >= 0xE000 && cp <= 0xF8FF) || (cp >= 0xF0000 && cp <= 0x10FFFF);
}

// Bytes of `page` to UTF-8; with `offsets`, for each byte of the result the
// offset of the song byte its character came from, and the length of the
// input at the end. `clean` says whether every byte was part of a character.
std::string Decode(std::string_view bytes, const CodePage& page, std::vector<uint32_t>* offsets, bool* clean) {
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    if (offsets) {
        offsets->clear();
        offsets->reserve(bytes.size() * 3 / 2 + 1);
    }
    bool allClean = true;
    Iconv cv("UTF-8", page.IconvName());
    const char* in = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const char* segment = in;
        const size_t produced = out.size();
        const int err = cv.Run(in, left, out);
        if (offsets || clean) {
            // One code point for each character of the converted run.
            const char* from = segment;
            for (size_t o = produced; o < out.size();) {
                char32_t cp = 0;
                const int n = std::max(1, DecodeUtf8Char(std::string_view(out).substr(o), cp));
                if (page.IsDoubleByte() && IsPrivateUse(cp)) allClean = false;
                if (offsets)
                    for (int k = 0; k < n; ++k)
                        offsets->push_back(static_cast<uint32_t>(from - bytes.data()));
                from += CharLength(from, in, page);
                o += static_cast<size_t>(n);
            }
        }
        if (err == 0)
            break;
        const auto b = static_cast<unsigned char>(*in);
        const size_t before = out.size();
        if (page.SystemCodePage() == CodePage::kWestern && IsUnassigned1252(b))
            AppendUtf8(out, b);
        else
            AppendUtf8(out, 0xFFFD);
        allClean = false;
        if (offsets)
            for (size_t k = before; k < out.size(); ++k)
                offsets->push_back(static_cast<uint32_t>(in - bytes.data()));
        ++in;
        --left;
    }
    if (offsets)
        offsets->push_back(static_cast<uint32_t>(bytes.size()));
    if (clean)
        *clean = allClean;
    return out;
}

// UTF-8 to bytes of `page`. Exact: stops at the first character the page
// can't hold (or a broken sequence), which goes to `unfit` (0xFFFD for a
// broken one), and returns nothing.
std::optional<std::string> Encode(std::string_view utf8, const CodePage& page, const char* set, bool exact,
                                  char32_t* unfit, size_t* unfitAt) {
    std::string out;
    out.reserve(utf8.size());
    Iconv cv(set, "UTF-8");
    const char* in = utf8.data();
    size_t left = utf8.size();
    while (left > 0) {
        if (cv.Run(in, left, out) == 0)
            break;
        char32_t cp = 0;
        size_t n = Utf8Sequence(reinterpret_cast<const unsigned char*>(in), left, cp);
        if (n == 0) {
            if (exact) {
                if (unfit)
                    *unfit = 0xFFFD;
                if (unfitAt)
                    *unfitAt = static_cast<size_t>(in - utf8.data());
                return std::nullopt;
            }
            // A broken sequence: one '?' for its lead byte and the continuation
            // bytes that belong to it.
            const auto* p = reinterpret_cast<const unsigned char*>(in);
            const size_t want = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC2 ? 2 : 1;
            n = 1;
            while (n < want && n < left && (p[n] & 0xC0) == 0x80)
                ++n;
            out += '?';
        } else if (page.SystemCodePage() == CodePage::kWestern && cp < 0x100 &&
                   IsUnassigned1252(static_cast<unsigned char>(cp))) {
            out += static_cast<char>(cp);
        } else if (exact) {
            if (unfit)
                *unfit = cp;
            if (unfitAt)
                *unfitAt = static_cast<size_t>(in - utf8.data());
            return std::nullopt;
        } else {
            out += '?';
        }
        in += n;
        left -= n;
    }
    return out;
}

// Line ends of a text control's text as the song keeps them: CR LF.
std::string SongLineEnds(std::string_view utf8) {
    std::string lines;
    lines.reserve(utf8.size() + 16);
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\r') {
            lines += "\r\n";
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            lines += "\r\n";
        } else {
            lines += c;
        }
    }
    return lines;
}

}  // namespace

std::string ToUtf8(std::string_view bytes, const CodePage& page) { return Decode(bytes, page, nullptr, nullptr); }

std::string FromUtf8(std::string_view utf8, const CodePage& page) {
    return *Encode(utf8, page, page.IconvName(), false, nullptr, nullptr);
}

std::optional<std::string> FromUtf8Exact(std::string_view utf8, const CodePage& page, char32_t* unfit,
                                         size_t* unfitAt) {
    return Encode(utf8, page, page.IconvName(), true, unfit, unfitAt);
}

std::optional<std::string> FromUtf8BaseSet(std::string_view utf8, const CodePage& page, char32_t* unfit,
                                           size_t* unfitAt) {
    const char* set = page.SystemCodePage() == CodePage::kGbk ? "GB2312" : page.IconvName();
    return Encode(utf8, page, set, true, unfit, unfitAt);
}

bool IsCleanText(std::string_view bytes, const CodePage& page) {
    bool clean = true;
    Decode(bytes, page, nullptr, &clean);
    return clean;
}

std::string SongTextToUi(std::string_view bytes, const CodePage& page) {
    const std::string text = Decode(bytes, page, nullptr, nullptr);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') out += text[i];
    return out;
}

MappedText SongTextToUiMapped(std::string_view bytes, const CodePage& page) {
    MappedText mapped;
    std::vector<uint32_t> offsets;
    const std::string text = Decode(bytes, page, &offsets, &mapped.clean);
    mapped.utf8.reserve(text.size());
    mapped.source.reserve(offsets.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // CR LF shows as the LF, standing where the CR stood.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            mapped.utf8 += '\n';
            mapped.source.push_back(offsets[i]);
            ++i;
            continue;
        }
        mapped.utf8 += text[i];
        mapped.source.push_back(offsets[i]);
    }
    mapped.source.push_back(static_cast<uint32_t>(bytes.size()));
    return mapped;
}

std::string UiTextToSong(std::string_view utf8, const CodePage& page) { return FromUtf8(SongLineEnds(utf8), page); }

std::optional<std::string> UiTextToSongExact(std::string_view utf8, const CodePage& page, char32_t* unfit) {
    return FromUtf8Exact(SongLineEnds(utf8), page, unfit);
}

std::string Utf8OfCharacter(char32_t c) {
    std::string out;
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return out;
    if (c < 0x10000) {
        AppendUtf8(out, c);
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

int DecodeUtf8Char(std::string_view text, char32_t& cp) {
    if (text.empty()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char b = p[0];
    size_t len = 0;
    char32_t value = 0;
    if (b < 0x80) {
        cp = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        value = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        value = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        value = b & 0x07;
    } else {
        return 0;
    }
    if (text.size() < len) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (p[k] & 0x3F);
    }
    if ((len == 3 && value < 0x800) || (len == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
        (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    cp = value;
    return static_cast<int>(len);
}

}  // namespace qk
