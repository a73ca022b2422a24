// Test helper: UTF-8 text to a code page's bytes with the system's iconv, so
// that tests can write lyric lines readably.
#pragma once

#include <iconv.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace testing_support {

inline std::string Iconv(std::string_view text, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv cannot convert to ") + to);
    std::string in(text);
    std::string out(in.size() * 4 + 16, '\0');
    char* inP = in.data();
    size_t inLeft = in.size();
    char* outP = out.data();
    size_t outLeft = out.size();
    const size_t r = iconv(cd, &inP, &inLeft, &outP, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || inLeft != 0)
        throw std::runtime_error(std::string("text is not convertible to ") + to);
    out.resize(out.size() - outLeft);
    return out;
}

inline std::string Gb(std::string_view utf8) { return Iconv(utf8, "GB2312", "UTF-8"); }
inline std::string Gbk(std::string_view utf8) { return Iconv(utf8, "GBK", "UTF-8"); }
inline std::string Big5(std::string_view utf8) { return Iconv(utf8, "BIG5", "UTF-8"); }

}  // namespace testing_support
