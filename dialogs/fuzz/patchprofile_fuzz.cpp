// The patch-profile reader and the patch-name table over any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dialogs/core/patchtable.h"
#include "dialogs/core/profilefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Any bytes are parsed as a profile and turned into the patch table. Then the name of every
    // entry's patch is asked for.
    const drennic::PatchTable table = drennic::PatchTable::FromProfile(drennic::ProfileFile::Parse(text));
    for (const drennic::PatchGroup& g : table.Groups())
        for (const drennic::PatchEntry& e : g.entries) (void)table.PatchName(e.Patch());
    (void)table.PatchName(0x7F0000);
    return 0;
}
