/*
 * Works out whether a text's double-byte pairs are GB or Big5, and converts them to the system's
 * Chinese code page through two lookup tables loaded from files. Each table holds a two-byte entry
 * per lead and trail pair; an entry holding '?' or a blank marks a pair with no counterpart or one
 * outside the code page. DetectTextLanguage first decides by counting pairs against both tables.
 * When the counts don't decide, or the pick isn't clean text, it falls back to counting common
 * characters. The result is kept in detectedLanguage_, which ConvertToSystem, SystemTable and
 * ConvertsWithoutLoss read, so detection must run before them; SettleTexts chains these steps for
 * a batch of texts.
 */
#include "model/textcodeconverter.h"

#include <algorithm>
#include <fstream>

#include "platform/codepage.h"
#include "platform/encoding.h"

namespace {

bool IsPairLead(uint8_t byte) { return byte >= 0x80 && byte <= 0xFE; }

// The entry of a lead and trail byte; the lead byte is 0x80-0xFE.
const uint8_t* Entry(const uint8_t* table, uint8_t lead, uint8_t trail) {
    // Rows start at lead 0x80 and hold 256 entries of two bytes, so lead 0xB0 with trail 0xA1
    // lands at ((0x30 << 8) + 0xA1) * 2 = 24898.
    return table + ((static_cast<std::size_t>(lead - 0x80) << 8) + trail) * 2;
}

bool Holds(const uint8_t* entry, uint8_t mark) { return entry[0] == mark || entry[1] == mark; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether a text reads as Windows-1252: no unassigned byte, and every run of
// bytes above 0x7F one byte long, or at most three between two letters.
bool ReadsAsWestern(std::string_view text) {
    // A run of one high byte is taken as an accented letter; longer runs pass only inside a word,
    // so "\xE9\xE9" alone fails while "a\xE9\xE9b" passes.
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && static_cast<uint8_t>(text[end]) >= 0x80) {
            const auto c = static_cast<uint8_t>(text[end]);
            // These five bytes are unassigned in Windows-1252, so any of them rules the code page
            // out.
            if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) return false;
            ++end;
        }
        const std::size_t run = end - i;
        const bool inWord = i > 0 && IsLetter(text[i - 1]) && end < text.size() && IsLetter(text[end]);
        if (run > 1 && !(run <= 3 && inWord)) return false;
        i = end;
    }
    return true;
}

bool GbCommon(uint8_t lead, uint8_t trail) {
    return trail >= 0xA1 && trail <= 0xFE && ((lead >= 0xB0 && lead <= 0xD7) || lead == 0xA1 || lead == 0xA3);
}

// How many characters of a text, read in a Chinese code page, are commonly
// used ones: read in GB2312, its first-level hanzi (lead 0xB0-0xD7) and its
// punctuation (rows 0xA1 and 0xA3); read in Big5, its punctuation (rows
// 0xA1-0xA3) and the characters whose GB2312 counterpart is a common one.
// A text read in the code page it was written in has more of them.
int CommonCharacters(std::string_view text, uint16_t language, const uint8_t* big5ToGb) {
    int count = 0;
    // Stops one byte early, so a lead byte that ends the text is never read past or counted.
    for (std::size_t i = 0; i + 1 < text.size();) {
        const auto lead = static_cast<uint8_t>(text[i]);
        if (lead < 0x81 || lead == 0xFF) {
            ++i;
            continue;
        }
        const auto trail = static_cast<uint8_t>(text[i + 1]);
        if (language == qk::CodePage::kSimplifiedChinese) {
            if (GbCommon(lead, trail)) ++count;
        } else if (lead >= 0xA1 && lead <= 0xA3) {
            ++count;
        } else if (big5ToGb) {
            const uint8_t* e = Entry(big5ToGb, lead, trail);
            // A Big5 pair counts only if its GB counterpart exists (no blank or '?' in the entry)
            // and is itself a common GB character.
            if (!Holds(e, ' ') && !Holds(e, '?') && GbCommon(e[0], e[1])) ++count;
        }
        i += 2;
    }
    return count;
}

// The same test DetectLanguage applies: b=4, c=2 decides for Big5, b=0, c=1 for GB, but b=3, c=2
// leaves it open.
bool Decided(int b, int c) { return (b > 0 && c <= b / 2) || (b <= c / 2 && c >= 1); }

// Replaces each pair by its table entry; `noCounterpartAsBlanks` turns "??" into two spaces.
std::string Convert(std::string_view text, const uint8_t* table, bool noCounterpartAsBlanks) {
    std::string out(text);
    if (!table)
        return out;
    // Works in place on the copy; the ++i at the end skips the trail byte just written, so it is
    // never read as a lead.
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto lead = static_cast<uint8_t>(out[i]);
        // A lead byte that ends the text has no trail byte: it is copied.
        if (!IsPairLead(lead) || i + 1 >= out.size())
            continue;
        const uint8_t* e = Entry(table, lead, static_cast<uint8_t>(out[i + 1]));
        if (noCounterpartAsBlanks && e[0] == '?' && e[1] == '?') {
            out[i] = ' ';
            out[i + 1] = ' ';
        } else {
            out[i] = static_cast<char>(e[0]);
            out[i + 1] = static_cast<char>(e[1]);
        }
        ++i;
    }
    return out;
}

}  // namespace

bool LoadCodeTable(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // The file must be exactly kCodeTableSize bytes: a short read or a further byte fails, and out
    // is left untouched on any failure.
    std::vector<uint8_t> data(kCodeTableSize);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (static_cast<std::size_t>(in.gcount()) != kCodeTableSize)
        return false;
    // One byte more means the file is not a table.
    if (in.peek() != std::ifstream::traits_type::eof())
        return false;
    out = std::move(data);
    return true;
}

CTextCodeConverter::CTextCodeConverter(const uint8_t* big5ToGb, const uint8_t* gbToBig5)
    : CTextCodeConverter(big5ToGb, gbToBig5, qk::CodePage::Active().SystemLanguage()) {}

// The converter keeps the table pointers, not copies of the tables, so both tables must outlive
// it; detection starts at the system language.
CTextCodeConverter::CTextCodeConverter(const uint8_t* big5ToGb, const uint8_t* gbToBig5, uint16_t systemLanguage)
    : systemLanguage_(systemLanguage),
      detectedLanguage_(systemLanguage_),
      big5ToGb_(big5ToGb),
      gbToBig5_(gbToBig5) {}

// a counts pairs valid in both directions, c pairs whose Big5-to-GB entry holds a blank, b pairs
// whose GB-to-Big5 entry holds '?'; pairs with both marks go uncounted. Without both tables all
// counts stay zero.
void CTextCodeConverter::CountCodePairs(std::string_view text, int& a, int& b, int& c) const {
    a = b = c = 0;
    if (!big5ToGb_ || !gbToBig5_)
        return;
    for (std::size_t i = 0; i + 1 < text.size();) {
        const auto lead = static_cast<uint8_t>(text[i]);
        if (!IsPairLead(lead)) {
            ++i;
            continue;
        }
        const auto trail = static_cast<uint8_t>(text[i + 1]);
        const bool gbMissing = Holds(Entry(gbToBig5_, lead, trail), '?');
        const bool notBig5 = Holds(Entry(big5ToGb_, lead, trail), ' ');
        if (!gbMissing && !notBig5)
            ++a;
        else if (!gbMissing && notBig5)
            ++c;
        else if (gbMissing && !notBig5)
            ++b;
        i += 2;
    }
}

uint16_t CTextCodeConverter::DetectLanguage(std::string_view text) {
    int a = 0, b = 0, c = 0;
    CountCodePairs(text, a, b, c);
    // Reset on each call, so a text with no deciding pairs (b = c = 0) falls back to the system
    // language instead of a previous text's result.
    detectedLanguage_ = systemLanguage_;
    if (b > 0 && c <= b / 2)
        detectedLanguage_ = qk::CodePage::kTraditionalChinese;
    else if (b <= c / 2 && c >= 1)
        detectedLanguage_ = qk::CodePage::kSimplifiedChinese;
    return detectedLanguage_;
}

std::string CTextCodeConverter::ConvertToSystem(std::string_view text) const {
    using qk::CodePage;
    if (detectedLanguage_ == CodePage::kTraditionalChinese && systemLanguage_ == CodePage::kSimplifiedChinese)
        return Big5ToGb(text);
    if (detectedLanguage_ == CodePage::kSimplifiedChinese && systemLanguage_ == CodePage::kTraditionalChinese)
        return GbToBig5(text);
    return std::string(text);
}

// Recounts the pairs, so it is true exactly when DetectLanguage moved away from the system
// language by the counts.
bool CTextCodeConverter::Decides(std::string_view text) const {
    int a = 0, b = 0, c = 0;
    CountCodePairs(text, a, b, c);
    return Decided(b, c);
}

uint16_t CTextCodeConverter::ResolveUndecided(std::string_view text) const {
    using qk::CodePage;
    // Pure ASCII needs no conversion, so the system language is kept.
    const bool high = std::any_of(text.begin(), text.end(), [](char ch) { return static_cast<uint8_t>(ch) >= 0x80; });
    if (!high) return systemLanguage_;
    const bool validGb = qk::IsCleanText(text, CodePage(CodePage::kSimplifiedChinese));
    const bool validBig5 = qk::IsCleanText(text, CodePage(CodePage::kTraditionalChinese));
    // -1 marks a code page the text is not clean in, so any valid reading, even with zero common
    // characters, beats it.
    const int gb = validGb ? CommonCharacters(text, CodePage::kSimplifiedChinese, big5ToGb_) : -1;
    const int big5 = validBig5 ? CommonCharacters(text, CodePage::kTraditionalChinese, big5ToGb_) : -1;
    if (systemLanguage_ == CodePage::kSimplifiedChinese || systemLanguage_ == CodePage::kTraditionalChinese) {
        const bool simplified = systemLanguage_ == CodePage::kSimplifiedChinese;
        const int own = simplified ? gb : big5;
        const int other = simplified ? big5 : gb;
        // A Chinese system keeps its own page on a tie: with the GB system, gb=3 and big5=5 gives
        // Big5, but gb=5 and big5=5 stays GB.
        if (own >= 0 && own >= other) return systemLanguage_;
        if (other >= 0) return simplified ? CodePage::kTraditionalChinese : CodePage::kSimplifiedChinese;
        return systemLanguage_;
    }
    if (ReadsAsWestern(text)) return systemLanguage_;
    if (gb < 0 && big5 < 0) return systemLanguage_;
    // On a non-Chinese system a tie goes to GB; with gb=-1 and big5=0, Big5 wins because 0 > -1.
    return big5 > gb ? CodePage::kTraditionalChinese : CodePage::kSimplifiedChinese;
}

uint16_t CTextCodeConverter::DetectTextLanguage(std::string_view text) {
    DetectLanguage(text);
    // A decision for a code page the text is no valid text of (its counts
    // take pairs that are characters of neither) is no decision.
    if (!Decides(text) || !qk::IsCleanText(text, qk::CodePage(detectedLanguage_)))
        detectedLanguage_ = ResolveUndecided(text);
    return detectedLanguage_;
}

// Null means no conversion is needed: the detected page equals the system one, or one of them is
// not Chinese.
const uint8_t* CTextCodeConverter::SystemTable() const {
    using qk::CodePage;
    if (detectedLanguage_ == CodePage::kTraditionalChinese && systemLanguage_ == CodePage::kSimplifiedChinese)
        return big5ToGb_;
    if (detectedLanguage_ == CodePage::kSimplifiedChinese && systemLanguage_ == CodePage::kTraditionalChinese)
        return gbToBig5_;
    return nullptr;
}

bool CTextCodeConverter::ConvertsWithoutLoss(std::string_view text) const {
    const uint8_t* table = SystemTable();
    if (!table) return true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<uint8_t>(text[i]);
        if (!IsPairLead(lead) || i + 1 >= text.size()) continue;
        const uint8_t* e = Entry(table, lead, static_cast<uint8_t>(text[i + 1]));
        // A blank or '?' in the entry means the pair would be lost or replaced, so one such pair
        // makes the whole text lossy.
        if (Holds(e, '?') || Holds(e, ' ')) return false;
        ++i;
    }
    return true;
}

// Every text is checked before any is converted, so the texts are either all converted or all left
// as they were. A false return leaves detectedLanguage_ at the detected page.
bool CTextCodeConverter::SettleTexts(std::string_view detectOver, const std::vector<std::string*>& texts) {
    DetectTextLanguage(detectOver);
    if (!SystemTable()) return false;
    for (const std::string* t : texts)
        if (!ConvertsWithoutLoss(*t)) return false;
    for (std::string* t : texts) *t = ConvertToSystem(*t);
    // The texts now hold the system page, so a later ConvertToSystem call must leave them as they
    // are instead of converting them twice.
    detectedLanguage_ = systemLanguage_;
    return true;
}

std::string CTextCodeConverter::Big5ToGb(std::string_view text) const {
    return Convert(text, big5ToGb_, true);
}

std::string CTextCodeConverter::GbToBig5(std::string_view text) const {
    return Convert(text, gbToBig5_, false);
}
