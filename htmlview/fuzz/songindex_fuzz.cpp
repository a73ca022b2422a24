// The song library's index and the link rules on any bytes: a search ends,
// its progress only grows and stays within 0..1000, every song found has a
// name holding the searched text and a location; a "file:" address made of
// a path gives that path back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "htmlview/core/browserlogic.h"
#include "htmlview/core/songindex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The first bytes up to a '<' are the searched text.
    const std::string needle = qk::html::LowerAscii(text.substr(0, std::min(text.find('<'), size_t{8})));
    qk::html::SongSearch search(text, needle);
    int last = 0;
    size_t steps = 0;
    while (search.Step(3)) {
        const int now = search.Permille();
        if (now < last || now > 1000 || ++steps > size + 1)
            __builtin_trap();
        last = now;
    }
    if (search.Permille() != 1000)
        __builtin_trap();
    for (const auto& hit : search.Results())
        if (hit.location.empty() || hit.name.find(needle) == std::string::npos)
            __builtin_trap();

    (void)qk::html::ActionFor(text);
    (void)qk::html::LocalPathOfUrl(text);
    (void)qk::html::AddressToUrl(text);
    if (!text.empty() && text[0] == '/' && text.find('\0') == std::string::npos &&
        qk::html::LocalPathOfUrl(qk::html::FileUrl(text)) != text)
        __builtin_trap();
    return 0;
}
