// The whole document reader over any bytes. The first byte chooses what the
// rest is: 0 a compound file, 1 the contents stream alone, 2 a symbol stream
// read after a small valid contents stream. Whatever the input, a load either
// succeeds or throws DocumentError, and a document that failed to load is
// still whole (it stores again).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "viewframe/core/docdata.h"

namespace {

qk::DocumentEnvironment Environment() {
    qk::DocumentEnvironment env;
    env.userName = "fuzz";
    env.punctuation = ",.;";
    return env;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const qk::DocumentEnvironment env = Environment();
    static const std::vector<uint8_t> contents = [] {
        qk::CQkDocumentData doc(nullptr, env);
        doc.NewDocument();
        return doc.StoreContents();
    }();
    qk::CQkDocumentData doc(nullptr, env);
    const std::vector<uint8_t> rest(data + 1, data + size);
    try {
        switch (data[0]) {
            case 0: doc.LoadBytes(rest.data(), rest.size()); break;
            case 1: doc.LoadStreams(&rest, nullptr, nullptr); break;
            case 2: doc.LoadStreams(&contents, nullptr, &rest); break;
            default: return 0;
        }
    } catch (const qk::DocumentError&) {
    }
    (void)doc.StoreContents();
    (void)doc.StoreSymbolData();
    return 0;
}
