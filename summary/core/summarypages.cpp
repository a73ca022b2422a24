/*
 * Builds the texts of both property pages from a CDocSummary once, in the constructor, and keeps
 * them in a map keyed by control id. Stored texts are converted to UTF-8 with the code page chosen
 * by PageOf, and times, dates and counts become display strings. SetText changes only the six
 * entries of kEditable. Ok converts those six back and stores them, so the summary changes only
 * when Ok is called.
 */
#include "summary/core/summarypages.h"

#include <ctime>

#include "platform/codepage.h"
#include "platform/encoding.h"

namespace {

// The code page of the summary's texts; the active one when the summary names none we know.
qk::CodePage PageOf(const CDocSummary& summary) {
    // A summary that names no code page falls back to the active page's system code page. It takes
    // the matching case when that page is one of the three known ones, and otherwise gets the
    // active page.
    switch (summary.CodePageNumber().value_or(qk::CodePage::Active().SystemCodePage())) {
    case qk::CodePage::kGbk: return qk::CodePage(qk::CodePage::kSimplifiedChinese);
    case qk::CodePage::kBig5: return qk::CodePage(qk::CodePage::kTraditionalChinese);
    case qk::CodePage::kWestern: return qk::CodePage(qk::CodePage::kEnglish);
    default: return qk::CodePage::Active();
    }
}

// kEditable uses these pairs to fill the page's texts, to answer IsEditable and to write the texts
// back in Ok.
struct TextField {
    int control;
    uint32_t property;
};

// The texts of the summary page; comments may hold several lines.
constexpr TextField kEditable[] = {
    {summ_controls::kAuthor, summ::kAuthor},     {summ_controls::kKeywords, summ::kKeywords},
    {summ_controls::kComments, summ::kComments}, {summ_controls::kTitle, summ::kTitle},
    {summ_controls::kSubject, summ::kSubject},   {summ_controls::kTemplate, summ::kTemplate},
};

}  // namespace

std::string CSummaryPagesPresenter::DefaultDateText(int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    // A time that cannot be shown as local time gives empty text. strftime also returns 0, and so
    // an empty string, if the text does not fit the buffer.
    if (localtime_r(&t, &local) == nullptr) return {};
    char buf[64];
    const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &local);
    return std::string(buf, n);
}

CSummaryPagesPresenter::CSummaryPagesPresenter(CDocSummary& summary, std::chrono::system_clock::time_point now,
                                               DateFormatter dateText)
    : summary_(summary), page_(PageOf(summary)) {
    using namespace summ_controls;
    auto text = [&](uint32_t id) { return qk::SongTextToUi(summary_.Text(id).value_or(""), page_); };
    for (const auto& f : kEditable) texts_[f.control] = text(f.property);
    texts_[kAppName] = text(summ::kAppName);
    texts_[kLastSavedBy] = text(summ::kLastAuthor);
    texts_[kRevision] = text(summ::kRevision);

    // The time edited so far: the stored total and this session's.
    const uint64_t nowFt = summ::ToFileTime(now);
    // A clock earlier than the editing start counts as no session time, so the unsigned difference
    // never wraps.
    const uint64_t session = nowFt > summary_.EditingStart() ? nowFt - summary_.EditingStart() : 0;
    const uint64_t total = session + summary_.FileTime(summ::kEditTime).value_or(0);
    // File times count 100-nanosecond ticks, so 600000000 ticks make one minute. A 600-second
    // session is 6000000000 ticks and shows "10 min"; part minutes are dropped.
    texts_[kEditingTime] = std::to_string(total / 600000000u) + " min";

    auto date = [&](uint32_t id) -> std::string {
        const auto ft = summary_.FileTime(id);
        // A missing or zero file time shows as empty text rather than as the file-time epoch.
        if (!ft || *ft == 0) return {};
        return dateText(summ::FileTimeToUnixSeconds(*ft));
    };
    texts_[kLastPrinted] = date(summ::kLastPrinted);
    texts_[kCreated] = date(summ::kCreated);
    texts_[kLastSaved] = date(summ::kLastSaved);

    auto count = [&](uint32_t id) -> std::string {
        const auto v = summary_.Number(id);
        // A negative number shows in its unsigned 32-bit form, so -1 shows as 4294967295.
        return v ? std::to_string(static_cast<uint32_t>(*v)) : std::string();
    };
    texts_[kPageCount] = count(summ::kPageCount);
    texts_[kWordCount] = count(summ::kWordCount);
    texts_[kCharCount] = count(summ::kCharCount);
    texts_[kSecurity] = count(summ::kSecurity);
}

const std::vector<int>& CSummaryPagesPresenter::SummaryControls() {
    using namespace summ_controls;
    static const std::vector<int> ids = {kTitle, kSubject, kAuthor, kKeywords, kComments, kTemplate, kAppName};
    return ids;
}

const std::vector<int>& CSummaryPagesPresenter::StatisticsControls() {
    using namespace summ_controls;
    static const std::vector<int> ids = {kLastSavedBy, kRevision,  kEditingTime, kLastPrinted, kCreated,
                                         kLastSaved,   kPageCount, kWordCount,   kCharCount,   kSecurity};
    return ids;
}

bool CSummaryPagesPresenter::IsEditable(int controlId) {
    for (const auto& f : kEditable) {
        if (f.control == controlId) return true;
    }
    return false;
}

std::string CSummaryPagesPresenter::Text(int controlId) const {
    const auto it = texts_.find(controlId);
    // find, rather than operator[], leaves the map unchanged and gives empty text for an unknown
    // id.
    return it == texts_.end() ? std::string() : it->second;
}

bool CSummaryPagesPresenter::SetText(int controlId, std::string utf8) {
    if (!IsEditable(controlId)) return false;
    texts_[controlId] = std::move(utf8);
    return true;
}

void CSummaryPagesPresenter::Ok() {
    // All six editable texts are written back, changed or not, each converted with the code page
    // chosen at construction.
    for (const auto& f : kEditable) summary_.SetText(f.property, qk::UiTextToSong(texts_[f.control], page_));
}
