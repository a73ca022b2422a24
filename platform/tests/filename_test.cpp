/*
 * Checks that FileNameToUtf8 turns any byte string into well-formed UTF-8 and that Utf8ToFileName
 * gives back the exact bytes. Well-formed UTF-8 passes unchanged, while any other byte becomes a
 * character at U+10FC00 plus the byte. WellFormed checks the result by decoding one character at a
 * time with DecodeUtf8Char.
 */
#include "platform/filename.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/encoding.h"

namespace {

bool WellFormed(std::string_view s) {
    while (!s.empty()) {
        char32_t cp = 0;
        const int n = qk::DecodeUtf8Char(s, cp);
        // A result of 0 means no valid character starts here, so the whole string is ill-formed.
        if (n == 0) return false;
        s.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

TEST(FileName, AnyBytesCrossAsUtf8AndComeBack) {
    // The last case is valid UTF-8 but lies where escaped bytes are placed, so it must still
    // change to come back as itself.
    const struct {
        const char* what;
        std::string bytes;
        bool unchanged;  // already well-formed UTF-8 that stays as it is
    } cases[] = {
        {"plain", "/home/u/My Song.qkn", true},
        {"Chinese", "/home/u/\xE6\xAD\x8C\xE6\x9B\xB2.qkn", true},
        {"Latin-1", "/home/u/Lied-\xE4.qkn", false},
        {"GBK", "/home/u/\xB8\xE8\xC7\xFA.qkn", false},
        {"a lone continuation byte", "a\x80z", false},
        {"a sequence cut at the end", "song\xE6\xAD", false},
        {"an overlong slash", "a\xC0\xAFz", false},
        {"a surrogate", "a\xED\xA0\x80z", false},
        {"past U+10FFFF", "a\xF4\x90\x80\x80z", false},
        {"a character that stands for a byte", "a\xF4\x8F\xB1\x81z", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string utf8 = qk::FileNameToUtf8(c.bytes);
        EXPECT_TRUE(WellFormed(utf8));
        EXPECT_EQ(utf8 == c.bytes, c.unchanged);
        EXPECT_EQ(qk::Utf8ToFileName(utf8), c.bytes);
    }
    // Every byte on its own and after every other.
    for (int a = 1; a < 256; ++a) {
        // Stepping b by 17 samples 15 second bytes for each first byte. The trailing 'x' means a
        // sequence is not always cut by the end of the string.
        for (int b = 1; b < 256; b += 17) {
            const std::string bytes = {static_cast<char>(a), static_cast<char>(b), 'x'};
            const std::string utf8 = qk::FileNameToUtf8(bytes);
            ASSERT_TRUE(WellFormed(utf8)) << a << " " << b;
            ASSERT_EQ(qk::Utf8ToFileName(utf8), bytes) << a << " " << b;
        }
    }
    // A byte becomes U+10FC00 plus the byte.
    EXPECT_EQ(qk::FileNameToUtf8("\xE4"), "\xF4\x8F\xB3\xA4");
}

}  // namespace
