/*
 * Maps user-interface languages to their text code pages and iconv names, and keeps the
 * process-wide active page as a single atomic language value. Active rebuilds a CodePage from that
 * value on each call, so readers get a copy. LanguageFromName turns setting or locale names into
 * one of the three languages.
 */
#include "platform/codepage.h"

#include <atomic>

namespace qk {

// Unknown identifiers collapse to English and 1252, so language_ is always one of three values;
// for example 1031 becomes 1033.
CodePage::CodePage(uint16_t language) {
    switch (language) {
    case kSimplifiedChinese:
        language_ = kSimplifiedChinese;
        codePage_ = kGbk;
        break;
    case kTraditionalChinese:
        language_ = kTraditionalChinese;
        codePage_ = kBig5;
        break;
    default:
        language_ = kEnglish;
        codePage_ = kWestern;
        break;
    }
}

const char* CodePage::IconvName() const {
    switch (codePage_) {
    case kGbk: return "GBK";
    case kBig5: return "BIG5";
    default: return "CP1252";
    }
}

namespace {
// The page follows from its language: one atomic value is the whole state.
std::atomic<uint16_t> gActiveLanguage{CodePage::kEnglish};
}  // namespace

// The acquire load pairs with the release store in SetActive.
CodePage CodePage::Active() { return CodePage(gActiveLanguage.load(std::memory_order_acquire)); }

void CodePage::SetActive(const CodePage& page) {
    gActiveLanguage.store(page.SystemLanguage(), std::memory_order_release);
}

// Matches names by prefix, so "zh_CN.UTF-8" gives 2052; the numeric forms must match exactly, and
// a bare "zh" is English.
uint16_t CodePage::LanguageFromName(std::string_view name) {
    auto starts = [&](std::string_view p) { return name.substr(0, p.size()) == p; };
    if (starts("zh_CN") || starts("zh-CN") || starts("zh_SG") || starts("zh-Hans") || name == "2052")
        return kSimplifiedChinese;
    if (starts("zh_TW") || starts("zh-TW") || starts("zh_HK") || starts("zh-HK") || starts("zh-Hant") ||
        name == "1028")
        return kTraditionalChinese;
    return kEnglish;
}

}  // namespace qk
