// The bitmap reader on any bytes: a file must be read or refused without
// reading past the bytes given; what was read draws and writes back.
#include <cstddef>
#include <cstdint>
#include <span>

#include "dialogs/core/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    drennic::CDIB dib;
    if (dib.ReadFile(bytes)) {
        const auto again = dib.FileBytes();
        drennic::CDIB back;
        if (!back.ReadFile(std::span<const uint8_t>(again)) || !(back == dib))
            __builtin_trap();
        (void)dib.PixelColor(dib.Width() - 1, 0);
    }
    drennic::CDIB resource;
    (void)resource.ReadResource(bytes);
    return 0;
}
