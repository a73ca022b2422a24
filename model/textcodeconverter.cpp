#include "model/textcodeconverter.h"

#include <fstream>

#include "platform/codepage.h"

namespace {

bool IsPairLead(uint8_t byte) { return byte >= 0x80 && byte <= 0xFE; }

// The entry of a lead and trail byte; the lead byte is 0x80-0xFE.
const uint8_t* Entry(const uint8_t* table, uint8_t lead, uint8_t trail) {
    return table + ((static_cast<std::size_t>(lead - 0x80) << 8) + trail) * 2;
}

bool Holds(const uint8_t* entry, uint8_t mark) { return entry[0] == mark || entry[1] == mark; }

// Replaces each pair by its table entry; `noCounterpartAsBlanks` turns "??" into two spaces.
std::string Convert(std::string_view text, const uint8_t* table, bool noCounterpartAsBlanks) {
    std::string out(text);
    if (!table)
        return out;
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
    : systemLanguage_(qk::CodePage::Active().SystemLanguage()),
      detectedLanguage_(systemLanguage_),
      big5ToGb_(big5ToGb),
      gbToBig5_(gbToBig5) {}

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

std::string CTextCodeConverter::Big5ToGb(std::string_view text) const {
    return Convert(text, big5ToGb_, true);
}

std::string CTextCodeConverter::GbToBig5(std::string_view text) const {
    return Convert(text, gbToBig5_, false);
}
