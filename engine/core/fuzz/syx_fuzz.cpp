// Feeds arbitrary bytes to the ".syx" reader and to the reader of the message
// editor's hexadecimal text, and checks what they accept: an accepted file
// holds complete system-exclusive messages of at most 255 bytes that split and
// join back to the same bytes, and an accepted text formats and reads back to
// the same bytes.
#include "engine/core/sysexfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<uint8_t> message;
    if (ReadSyxStream(in, message) == SyxReadResult::kOk) {
        if (message.empty() || message.size() > kMaxSysMsgBytes || message.size() != size) std::abort();
        if (message.front() != 0xF0 || message.back() != 0xF7) std::abort();
        std::vector<uint8_t> joined;
        for (auto part : SplitSysExMessages(message)) {
            if (part.front() != 0xF0 || part.back() != 0xF7) std::abort();
            joined.insert(joined.end(), part.begin(), part.end());
        }
        if (joined != message) std::abort();
    }

    std::vector<uint8_t> bytes;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (ParseSysMsgHex(text, bytes)) {
        if (bytes.size() > kMaxSysMsgBytes) std::abort();
        std::vector<uint8_t> again;
        if (!ParseSysMsgHex(FormatSysMsgHex(bytes), again) || again != bytes) std::abort();
    }
    return 0;
}
