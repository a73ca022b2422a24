// The "Document Properties" sheet without its windows: what its two pages show
// and what OK writes back.
//
// The summary page (dialog 104) edits title, subject, author, keywords,
// comments and template and shows the application name; the statistics page
// (dialog 105) only shows. Texts are UTF-8 here and bytes of the summary's code
// page in the summary; comments keep CRLF between lines in the summary.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "summary/core/docsummary.h"

// Dialog and control ids of the two pages.
namespace summ_controls {
inline constexpr int kSummaryPage = 104;
inline constexpr int kStatisticsPage = 105;
// summary page
inline constexpr int kAuthor = 105;
inline constexpr int kKeywords = 106;
inline constexpr int kComments = 107;
inline constexpr int kTitle = 108;
inline constexpr int kSubject = 109;
inline constexpr int kTemplate = 110;
inline constexpr int kAppName = 120;  // read only
// statistics page (all read only)
inline constexpr int kLastSavedBy = 111;
inline constexpr int kRevision = 112;
inline constexpr int kEditingTime = 113;
inline constexpr int kLastPrinted = 114;
inline constexpr int kCreated = 115;
inline constexpr int kLastSaved = 116;
inline constexpr int kPageCount = 117;
inline constexpr int kWordCount = 118;
inline constexpr int kCharCount = 119;
inline constexpr int kSecurity = 122;
}  // namespace summ_controls

class CSummaryPagesPresenter {
public:
    // A date as text (seconds since 1970 UTC, shown in local time).
    using DateFormatter = std::function<std::string(int64_t unixSeconds)>;
    // "2026-12-13 14:05" in local time.
    static std::string DefaultDateText(int64_t unixSeconds);

    // The texts of both pages for `summary` as it is at `now`.
    CSummaryPagesPresenter(CDocSummary& summary, std::chrono::system_clock::time_point now,
                           DateFormatter dateText = DefaultDateText);

    // The controls of each page, in the order they are filled.
    static const std::vector<int>& SummaryControls();
    static const std::vector<int>& StatisticsControls();
    static bool IsEditable(int controlId);

    // A control's text (UTF-8); empty for an unknown id.
    std::string Text(int controlId) const;
    // Changes an editable control's text; false (nothing changed) for any other.
    bool SetText(int controlId, std::string utf8);

    // OK: the six editable texts go back into the summary; nothing else changes.
    void Ok();

private:
    CDocSummary& summary_;
    qk::CodePage page_;
    std::map<int, std::string> texts_;
};
