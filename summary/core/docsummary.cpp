/*
 * Builds, reads and writes a document's summary information as a property set holding one summary
 * section. The constructor fills every summary property with a default, in a fixed order.
 * SetNewDocument then stamps the creation time, a page count of one and the application name. Read
 * and ReadStream replace the whole set from a storage stream, but only when parsing succeeds. The
 * typed getters look the property up in the summary section and return nullopt when the section,
 * the property or the expected type is missing. The clock given to the constructor is kept, so
 * later timestamps come from that same source.
 */
#include "summary/core/docsummary.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/codepage.h"
#include "platform/encoding.h"
#include "platform/storage/storage.h"

namespace summ {

namespace {
// From 1601-01-01 to 1970-01-01 in 100-nanosecond units.
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
// The longest user name kept, in bytes.
constexpr size_t kMaxUserName = 255;
}  // namespace

uint64_t ToFileTime(std::chrono::system_clock::time_point t) {
    // Converts to a count of 100-nanosecond ticks since 1970, the unit FILETIME uses, so only the
    // epoch offset remains to be added.
    const auto units = std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
                           t.time_since_epoch())
                           .count();
    // Times before 1601 would fall below zero, so they clamp to 0. At the Unix epoch, units is 0
    // and the result is kUnixEpochAsFileTime itself. Between 1601 and 1970 the negative units wrap
    // when cast, and the unsigned addition wraps back to the correct value.
    if (units < -static_cast<int64_t>(kUnixEpochAsFileTime)) return 0;
    return kUnixEpochAsFileTime + static_cast<uint64_t>(units);
}

int64_t FileTimeToUnixSeconds(uint64_t ft) {
    // Both terms are divided before subtracting, so sub-second ticks are dropped. For example,
    // kUnixEpochAsFileTime + 15000000 gives 11644473601 - 11644473600 = 1.
    return static_cast<int64_t>(ft / 10000000) - static_cast<int64_t>(kUnixEpochAsFileTime / 10000000);
}

std::string UserName() {
    // getpwuid_r needs caller-supplied storage for the strings it returns. A lookup that fails for
    // any reason, or that finds an empty name, falls through to $USER.
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name &&
        *found->pw_name) {
        return found->pw_name;
    }
    const char* user = std::getenv("USER");
    // With neither source available, the name is empty.
    return user ? user : "";
}

}  // namespace summ

namespace {

// The first `max` bytes of a text in a code page, not cutting a character in two.
std::string CutBytes(std::string bytes, size_t max, const qk::CodePage& page) {
    if (bytes.size() <= max) return bytes;
    // Steps one character at a time and stops before a character that would cross max. For
    // example, with max 3 and a lead byte at index 2, i stops at 2, because 2 + 2 > 3.
    size_t i = 0;
    while (i < max) {
        const size_t n = page.IsLeadByte(static_cast<uint8_t>(bytes[i])) ? 2 : 1;
        if (i + n > max) break;
        i += n;
    }
    bytes.resize(i);
    return bytes;
}

}  // namespace

CDocSummary::CDocSummary(std::string_view user, const Clock& now) : now_(now) {
    // The editing start comes from the injected clock at construction, not at SetNewDocument.
    editingStart_ = summ::ToFileTime(now_());
    const qk::CodePage& page = qk::CodePage::Active();
    // The UTF-8 name is converted to the active code page before it is cut, so the 255-byte limit
    // counts the stored bytes.
    const std::string author = CutBytes(qk::FromUtf8(user, page), summ::kMaxUserName, page);
    CSummSection& s = set_.AddSection(kSummaryInformationFormatId);
    // Stored as a two-byte signed value; code page numbers above 32767 wrap here, and
    // CodePageNumber undoes that.
    s.Set(CSummProperty::MakeI2(summ::kCodePage, static_cast<int16_t>(page.SystemCodePage())));
    // Each Set here adds a new id, so the properties are laid out in this order when the set is
    // written.
    s.Set(CSummProperty::MakeText(summ::kTitle, ""));
    s.Set(CSummProperty::MakeText(summ::kSubject, ""));
    s.Set(CSummProperty::MakeText(summ::kAuthor, author));
    s.Set(CSummProperty::MakeText(summ::kKeywords, ""));
    s.Set(CSummProperty::MakeText(summ::kComments, ""));
    s.Set(CSummProperty::MakeText(summ::kTemplate, summ::kTemplateText));
    s.Set(CSummProperty::MakeText(summ::kLastAuthor, author));
    s.Set(CSummProperty::MakeText(summ::kRevision, "0"));
    // The time fields start at 0; SetNewDocument or a caller fills the creation time later.
    s.Set(CSummProperty::MakeFileTime(summ::kEditTime, 0));
    s.Set(CSummProperty::MakeFileTime(summ::kLastPrinted, 0));
    s.Set(CSummProperty::MakeFileTime(summ::kLastSaved, 0));
    s.Set(CSummProperty::MakeFileTime(summ::kCreated, 0));
    s.Set(CSummProperty::MakeI4(summ::kPageCount, 0));
    s.Set(CSummProperty::MakeI4(summ::kWordCount, 0));
    s.Set(CSummProperty::MakeI4(summ::kCharCount, 0));
    s.Set(CSummProperty::MakeText(summ::kAppName, ""));
    s.Set(CSummProperty::MakeI4(summ::kSecurity, 0));
}

void CDocSummary::SetNewDocument() {
    // EnsureSection is used so that this also works after a read that left the set without a
    // summary section.
    CSummSection& s = EnsureSection();
    s.Set(CSummProperty::MakeFileTime(summ::kCreated, summ::ToFileTime(now_())));
    s.Set(CSummProperty::MakeI4(summ::kPageCount, 1));
    s.Set(CSummProperty::MakeText(summ::kAppName, summ::kApplicationName));
}

bool CDocSummary::Read(const qk::Storage& root, std::string* why) {
    // A missing stream is reported before any parsing, and the current set is kept.
    const std::vector<uint8_t>* stream = root.Stream(summ::kStreamName);
    if (stream == nullptr) {
        if (why) *why = "the document has no summary information";
        return false;
    }
    return ReadStream(*stream, why);
}

bool CDocSummary::ReadStream(std::span<const uint8_t> bytes, std::string* why) {
    try {
        // Parsing goes into a temporary, so an exception leaves set_ exactly as it was.
        CSummPropertySet read = CSummPropertySet::Read(bytes);
        set_ = std::move(read);
        return true;
    } catch (const PropertySetError& e) {
        if (why) *why = e.what();
        return false;
    }
}

bool CDocSummary::Write(qk::Storage& root, std::string* why) {
    try {
        // set_.Write() throws before SetStream is reached, so the root only changes when the whole
        // set could be encoded.
        root.SetStream(std::string(summ::kStreamName), set_.Write());
        return true;
    } catch (const PropertySetError& e) {
        if (why) *why = e.what();
        return false;
    }
}

std::optional<std::string> CDocSummary::Text(uint32_t id) const {
    const CSummSection* s = Section();
    const CSummProperty* p = s ? s->Find(id) : nullptr;
    // The result is nullopt at each step: no section, no such id, or a value that is not the
    // expected type.
    return p ? p->Text() : std::nullopt;
}

std::optional<int32_t> CDocSummary::Number(uint32_t id) const {
    const CSummSection* s = Section();
    const CSummProperty* p = s ? s->Find(id) : nullptr;
    return p ? p->I4() : std::nullopt;
}

std::optional<uint64_t> CDocSummary::FileTime(uint32_t id) const {
    const CSummSection* s = Section();
    const CSummProperty* p = s ? s->Find(id) : nullptr;
    return p ? p->FileTime() : std::nullopt;
}

std::optional<int> CDocSummary::CodePageNumber() const {
    const CSummSection* s = Section();
    const CSummProperty* p = s ? s->Find(summ::kCodePage) : nullptr;
    const auto v = p ? p->I2() : std::nullopt;
    if (!v) return std::nullopt;
    // The stored int16 is reinterpreted as unsigned. For example, a stored -535 reads as 65001,
    // the same number the constructor wrapped when it stored it.
    return static_cast<int>(static_cast<uint16_t>(*v));
}

void CDocSummary::SetText(uint32_t id, std::string_view bytes) {
    EnsureSection().Set(CSummProperty::MakeText(id, bytes));
}

CSummSection& CDocSummary::EnsureSection() {
    // A new summary section is appended empty; the properties already set in other sections stay
    // as they are.
    if (CSummSection* s = Section()) return *s;
    return set_.AddSection(kSummaryInformationFormatId);
}
