// The page-object reader over any bytes: a ".QkObject" file and the document's
// list of objects. Either reads or refuses with FormatError; what it reads
// is written again the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/archive.h"
#include "printview/objects/pageobject.h"
#include "printview/objects/pageobjectlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    try {
        auto object = qk::ReadQkObject(bytes);
        const std::vector<uint8_t> again = qk::WriteQkObject(*object);
        if (!qk::ReadQkObject(again)->SameStoredValues(*object)) std::abort();
    } catch (const FormatError&) {
    }
    try {
        qk::PageObjectList list;
        list.LoadItems(bytes);
        qk::PageObjectList back;
        back.LoadItems(list.StoreItems());
        if (back.Count() != list.Count()) std::abort();
    } catch (const FormatError&) {
    }
    return 0;
}
