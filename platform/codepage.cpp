#include "platform/codepage.h"

#include <mutex>

namespace qk {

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
std::mutex gActiveMutex;
CodePage gActive;
}  // namespace

const CodePage& CodePage::Active() {
    // The active page changes only at start-up and in tests; readers get a
    // stable reference to the one object.
    return gActive;
}

void CodePage::SetActive(const CodePage& page) {
    std::lock_guard<std::mutex> lock(gActiveMutex);
    gActive = page;
}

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
