// Hostile bytes as a document's summary stream. A read either succeeds or
// leaves the summary exactly as it was; what was read writes, and what it
// writes reads back to the same bytes.
#include <cstdlib>
#include <vector>

#include "platform/storage/storage.h"
#include "summary/core/docsummary.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

std::vector<uint8_t> Stream(CDocSummary& s) {
    qk::Storage root;
    if (!s.Write(root)) return {};
    return *root.Stream(summ::kStreamName);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto made = std::chrono::system_clock::from_time_t(1800000000);
    CDocSummary summary("fuzz", [] { return made; });
    const std::vector<uint8_t> before = Stream(summary);
    if (!summary.ReadStream({data, size})) {
        Check(Stream(summary) == before);
        return 0;
    }
    // Reading the summary's texts and numbers never goes past what was read.
    for (uint32_t id : {summ::kTitle, summ::kAuthor, summ::kComments, summ::kAppName}) (void)summary.Text(id);
    for (uint32_t id : {summ::kPageCount, summ::kSecurity}) (void)summary.Number(id);
    for (uint32_t id : {summ::kCreated, summ::kEditTime}) (void)summary.FileTime(id);
    const std::vector<uint8_t> written = Stream(summary);
    Check(!written.empty());
    CDocSummary again("fuzz", [] { return made; });
    Check(again.ReadStream(written));
    Check(Stream(again) == written);
    return 0;
}
