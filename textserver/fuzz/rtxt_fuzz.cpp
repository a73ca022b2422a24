// The ".rtxt" reader and the shared record's checks over any bytes: a file
// reads or is refused with FormatError and the document stays as it was;
// what is read, written and read again is written the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/archive.h"
#include "textserver/core/zindreldoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    qk::CZindrelDoc doc;
    const std::vector<uint8_t> before = doc.Store();
    try {
        doc.Load(bytes);
        const std::vector<uint8_t> stored = doc.Store();
        qk::CZindrelDoc again;
        again.Load(stored);
        if (again.Store() != stored) std::abort();
    } catch (const FormatError&) {
        if (doc.Store() != before) std::abort();
    }
    if (size >= sizeof(qk::TextItemRecord)) {
        qk::TextItemRecord raw;
        std::memcpy(static_cast<void*>(&raw), data, sizeof raw);
        if (auto r = qk::CheckedRecord(raw)) {
            if (r->text[qk::kTextItemTextSize - 1] != 0 || r->kind > qk::kKeyKind) std::abort();
        }
    }
    return 0;
}
