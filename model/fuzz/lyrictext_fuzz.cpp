// Hostile lyric bytes through the text converter and the verse and syllable
// functions: no read past the text, no endless loop, lengths kept.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "model/textcodeconverter.h"
#include "model/versetext.h"

namespace {

// Builds a fixed table from the seed, so every run of the fuzzer sees the same converter tables.
// Each byte pair is either one of four fixed pairs or a generated pair whose first byte lies in
// 0x81-0xFE.
std::vector<uint8_t> MakeTable(uint8_t seed) {
    std::vector<uint8_t> t(kCodeTableSize);
    for (std::size_t i = 0; i < t.size(); i += 2) {
        const unsigned k = static_cast<unsigned>(i / 2) * 2654435761u + seed;
        const char* marks[] = {"??", "  ", "?x", " x"};
        if ((k >> 28) < 4) {
            t[i] = static_cast<uint8_t>(marks[k >> 28][0]);
            t[i + 1] = static_cast<uint8_t>(marks[k >> 28][1]);
        } else {
            t[i] = static_cast<uint8_t>(0x81 + (k >> 8) % 0x7E);
            t[i + 1] = static_cast<uint8_t>(k);
        }
    }
    return t;
}

// Aborting makes the fuzzer record the input as a failure.
void Check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> big5ToGb = MakeTable(1);
    static const std::vector<uint8_t> gbToBig5 = MakeTable(2);
    // At least two bytes are needed: one picks the code page and one the separator length.
    if (size < 2)
        return 0;
    const uint16_t languages[] = {2052, 1028, 1033};
    qk::ScopedCodePage page(languages[data[0] % 3]);
    // Byte 1 splits the rest into the text and the separator set; both are
    // copied into buffers of their exact size.
    const std::size_t sepLen = std::min<std::size_t>(data[1] % 16, size - 2);
    const std::vector<char> seps(data + 2, data + 2 + sepLen);
    const std::vector<char> textBuf(data + 2 + sepLen, data + size);
    const std::string_view text(textBuf.data(), textBuf.size());
    const std::string_view sep(seps.data(), seps.size());

    CTextCodeConverter conv(big5ToGb.data(), gbToBig5.data());
    conv.DetectLanguage(text);
    // Each conversion must keep the text length.
    Check(conv.ConvertToSystem(text).size() == text.size());
    Check(conv.Big5ToGb(text).size() == text.size());
    Check(conv.GbToBig5(text).size() == text.size());

    const int lines = CountTextLines(text);
    Check(lines >= 1);
    // Asking for verse index `lines` as well tries one index past the last line. The cap of 64
    // bounds the time per input.
    for (int v = 0; v <= lines && v < 64; ++v) {
        const std::string verse = GetTextLine(text, v);
        // Syllable n starts where syllable n - 1 ended, so the rests shrink.
        std::size_t last = verse.size() + 1;
        for (int n = 0; n <= static_cast<int>(verse.size()) && n < 512; ++n) {
            const std::string rest = GetTextSyllable(verse, n, true, sep);
            const std::string one = GetTextSyllable(verse, n, false, sep);
            // Each rest must be strictly shorter than the one before, which rules out an endless
            // walk.
            Check(rest.size() < last || (rest.empty() && last == 0));
            // A single syllable must be the start of the rest beginning at the same syllable.
            Check(rest.compare(0, one.size(), one) == 0);
            if (rest.empty())
                break;
            last = rest.size();
        }
    }
    const std::size_t half = text.size() / 2;
    const int changed = FindChangedSyllable(text.substr(0, half), text.substr(half), sep);
    Check(changed >= 0);
    std::string a(text.substr(0, half)), b(text.substr(half));
    TrimToChangedVerse(a, b);
    // Converting to CRLF and back must give the same text as converting straight to LF.
    Check(LineEndsToLf(LineEndsToCrLf(text)) == LineEndsToLf(text));
    return 0;
}
