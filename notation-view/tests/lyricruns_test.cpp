// How the lyric editor cuts its text for measuring: a style per word, taken
// in turn, the same whether styled whole or line by line; and whether the
// words repeat enough for it.
#include "notation-view/core/lyricruns.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace qk::gallidor {
namespace {

// The styles as digits, one per byte.
std::string Digits(std::string_view text) {
    std::string out;
    for (char s : LyricWordStyles(text)) out += static_cast<char>('0' + s);
    return out;
}

struct StyleCase {
    const char* name;
    const char* text;
    const char* styles;
};

const StyleCase kStyles[] = {
    {"empty", "", ""},
    {"one word", "sing", "0000"},
    {"blanks go with the word before", "sing  la la", "00000011100"},
    {"leading blanks are a word", "  la", "0011"},
    {"hyphen ends a syllable", "to-ge-ther", "0001110000"},
    {"asterisk ends a syllable", "a*b", "001"},
    {"each line starts again", "la la\nla", "00011\n00"},
    {"empty lines", "la la\n\nla", "00011\n\n00"},
    {"crlf", "la\r\nla la", "00\r\n00011"},
    // Three bytes each: every character a word of its own, a blank with it.
    {"chinese characters", "春眠 不", "0001111000"},
    {"latin word after chinese", "春ab", "00011"},
    {"two-byte letters stay in their word", "caf\xC3\xA9 au", "00000011"},
};

class LyricStyles : public ::testing::TestWithParam<StyleCase> {};

TEST_P(LyricStyles, AlternateByWord) {
    const StyleCase& c = GetParam();
    std::string want = c.styles;
    // Line ends, written as themselves in the table, take style 0.
    for (char& s : want)
        if (s == '\n' || s == '\r') s = '0';
    EXPECT_EQ(Digits(c.text), want);
}

INSTANTIATE_TEST_SUITE_P(Table, LyricStyles, ::testing::ValuesIn(kStyles), [](const auto& info) {
    std::string name;
    for (char ch : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// The editor styles what it is about to show from a line start on: any
// range of whole lines gets the bytes the whole text gets there.
TEST(LyricStyleRanges, LineByLineGivesTheWholeTextsStyles) {
    const std::string texts[] = {
        "sing la sing la\nla sing*la to-ge-ther\n\n  春眠 不觉晓 ab\r\nlast",
        "one\ntwo three\nfour five six\n",
        "\n\nla",
    };
    for (const std::string& text : texts) {
        const std::string whole = LyricWordStyles(text);
        // Every split of the text into ranges that begin at line starts.
        std::vector<std::size_t> starts = {0};
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') starts.push_back(i + 1);
        for (std::size_t a = 0; a < starts.size(); ++a)
            for (std::size_t b = a + 1; b <= starts.size(); ++b) {
                const std::size_t from = starts[a];
                const std::size_t to = b < starts.size() ? starts[b] : text.size();
                const std::string part = LyricWordStyles(std::string_view(text).substr(from, to - from));
                EXPECT_EQ(part, whole.substr(from, to - from)) << text << " [" << from << ", " << to << ")";
            }
    }
}

std::string Repeated(const std::string& verse, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += verse;
    return out;
}

// Words made of a counter: none repeats.
std::string DistinctWords(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        for (int n = i; n; n /= 26) out += static_cast<char>('a' + n % 26);
        out += "x ";
    }
    return out;
}

TEST(LyricWordsRepeat, OnlyWhenFewDifferentWordsAreMetOftenEnough) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t kept;
        bool repeats;
    } cases[] = {
        {"a chorus sung over and over", Repeated("sing la sing la la sing la sing ", 500), 1024, true},
        {"chinese syllables over and over", Repeated("春眠不觉晓 处处闻啼鸟 ", 200), 1024, true},
        {"no word twice", DistinctWords(5000), 1024 * 1024, false},
        {"too many different words to keep", Repeated(DistinctWords(600), 10), 1024, false},
        {"the same words, room enough", Repeated(DistinctWords(600), 10), 4096, true},
        {"met only twice each", Repeated(DistinctWords(100), 2), 4096, false},
        {"empty", "", 1024, false},
        // Long words are never kept: only the short ones count.
        {"long words do not count", Repeated(std::string(40, 'a') + " " + std::string(41, 'b') + " la ", 100), 8, true},
    };
    for (const Case& c : cases) EXPECT_EQ(LyricWordsRepeat(c.text, c.kept), c.repeats) << c.name;
}

}  // namespace
}  // namespace qk::gallidor
