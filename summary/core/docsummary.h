// The summary information of a document: title, subject, author, keywords,
// comments, template, statistics, kept as a property set with one section
// (propertyset.h) in the document's stream "\005SummaryInformation".
//
// Texts are bytes in the code page the summary names (property 1), which is
// the code page the song's texts are written in: the active one when the
// summary is made. Conversion to UTF-8 happens only where texts are shown
// (summarypages.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "summary/core/propertyset.h"

namespace qk {
class Storage;
}

// Property ids of the summary section.
namespace summ {
inline constexpr uint32_t kCodePage = 1;
inline constexpr uint32_t kTitle = 2;
inline constexpr uint32_t kSubject = 3;
inline constexpr uint32_t kAuthor = 4;
inline constexpr uint32_t kKeywords = 5;
inline constexpr uint32_t kComments = 6;
inline constexpr uint32_t kTemplate = 7;
inline constexpr uint32_t kLastAuthor = 8;
inline constexpr uint32_t kRevision = 9;
inline constexpr uint32_t kEditTime = 10;
inline constexpr uint32_t kLastPrinted = 11;
inline constexpr uint32_t kCreated = 12;
inline constexpr uint32_t kLastSaved = 13;
inline constexpr uint32_t kPageCount = 14;
inline constexpr uint32_t kWordCount = 15;
inline constexpr uint32_t kCharCount = 16;
inline constexpr uint32_t kAppName = 18;
inline constexpr uint32_t kSecurity = 0x80000002;

// The stream's name in the document's root storage.
inline constexpr std::string_view kStreamName = "\005SummaryInformation";
inline constexpr std::string_view kTemplateText = "Quintalark Document";
inline constexpr std::string_view kApplicationName = "Quintalark";

// FILETIME: 100-nanosecond units since 1601-01-01 UTC.
uint64_t ToFileTime(std::chrono::system_clock::time_point t);
// Whole seconds since 1970-01-01 UTC.
int64_t FileTimeToUnixSeconds(uint64_t ft);

// The user's name: the login name of the account (getpwuid_r), else $USER, as
// UTF-8.
std::string UserName();
}  // namespace summ

class CDocSummary {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // A summary with the defaults, in the active code page, by the user `user`
    // (UTF-8), made at `now()`; the editing starts then.
    explicit CDocSummary(std::string_view user = summ::UserName(), const Clock& now = std::chrono::system_clock::now);

    // The defaults of a new document: created now, one page, the application's name.
    void SetNewDocument();

    // Reads the summary stream of `root`. A missing stream, or one that does not
    // hold together, leaves the summary as it was and returns false (with the
    // reason in *why when given).
    bool Read(const qk::Storage& root, std::string* why = nullptr);
    // Reads a summary stream's bytes: the set is parsed apart and replaces the
    // summary only when all of it was read.
    bool ReadStream(std::span<const uint8_t> bytes, std::string* why = nullptr);
    // Writes the summary stream into `root`. False (root unchanged) when a value
    // cannot be stored.
    bool Write(qk::Storage& root, std::string* why = nullptr);

    CSummPropertySet& PropertySet() { return set_; }
    const CSummPropertySet& PropertySet() const { return set_; }
    // The summary-information section; null when a stream read had none (every
    // property then reads as missing).
    CSummSection* Section() { return set_.FindSection(kSummaryInformationFormatId); }
    const CSummSection* Section() const { return set_.FindSection(kSummaryInformationFormatId); }

    // Typed access; nullopt when the property is missing or of another type.
    std::optional<std::string> Text(uint32_t id) const;
    std::optional<int32_t> Number(uint32_t id) const;
    std::optional<uint64_t> FileTime(uint32_t id) const;
    // The code page the texts are in (property 1 as an unsigned number); nullopt when missing.
    std::optional<int> CodePageNumber() const;
    // Sets a text property (bytes in the summary's code page); adds the section when it has none.
    void SetText(uint32_t id, std::string_view bytes);

    // When the editing started (FILETIME).
    uint64_t EditingStart() const { return editingStart_; }

private:
    CSummSection& EnsureSection();
    CSummPropertySet set_;
    uint64_t editingStart_;
    Clock now_;
};
