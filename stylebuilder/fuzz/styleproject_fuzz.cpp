// Feeds arbitrary bytes to the style builder's project reader; what it accepts
// must read back as the same entries once written again.
#include "stylebuilder/styleproject.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<StyleProjectEntry> entries;
    qk::Message error;
    if (!DecodeStyleProject(std::span<const uint8_t>(data, size), entries, error))
        return 0;
    const std::vector<uint8_t> again = EncodeStyleProject(entries);
    std::vector<StyleProjectEntry> reread;
    if (!DecodeStyleProject(again, reread, error) || reread != entries)
        __builtin_trap();
    return 0;
}
