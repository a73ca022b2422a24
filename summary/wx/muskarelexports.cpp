// The library's exports over the summary (core/) and its sheet (wx/).
#include <unistd.h>

#include <wx/app.h>

#include <array>
#include <filesystem>
#include <memory>

#include "platform/storage/storage.h"
#include "summary/core/docsummary.h"
#include "summary/core/mimeregistration.h"
#include "summary/muskarel.h"
#include "summary/wx/summarysheet.h"

namespace {

// The running program (the main program is the library's only caller).
std::filesystem::path ThisProgram() {
    std::array<char, 4096> buf{};
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    return n > 0 ? std::filesystem::path(std::string(buf.data(), static_cast<size_t>(n))) : std::filesystem::path();
}

}  // namespace

ZN_MUSKAREL_API CDocSummary* ZnSummReadSummInfo(const qk::Storage* root) {
    auto summary = std::make_unique<CDocSummary>();
    if (root == nullptr) {
        summary->SetNewDocument();
    } else {
        summary->Read(*root);  // a missing or unreadable stream leaves the defaults
    }
    return summary.release();
}

ZN_MUSKAREL_API int ZnSummWriteSummInfo(qk::Storage* root, CDocSummary* summary) {
    if (root == nullptr || summary == nullptr) return 0;
    return summary->Write(*root) ? 1 : 0;
}

ZN_MUSKAREL_API void ZnSummShowMuskarel(CDocSummary* summary) {
    if (summary == nullptr || wxTheApp == nullptr) return;
    ShowSummarySheet(*summary);
}

ZN_MUSKAREL_API void ZnSummRelease(CDocSummary* summary) { delete summary; }

ZN_MUSKAREL_API void znSummRegKey(const char* extension) {
    if (extension == nullptr) return;
    const std::filesystem::path program = ThisProgram();
    if (program.empty()) return;
    RegisterDocumentType(extension, program);
}
