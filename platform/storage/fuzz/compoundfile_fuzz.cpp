// Hostile bytes through the compound-file reader. A read either succeeds or
// throws StorageError; a tree that was read writes again, and what it writes
// reads back as the same tree.
#include <glib.h>

#include <cstdlib>

#include "platform/storage/storage.h"

// libgsf's OLE2 reader loses a directory entry when the root entry of a damaged
// file is not marked as the root; that is its leak, not ours. libgsf and glib
// have no frame pointers, so the full unwinder is needed to see whose it is.
extern "C" const char* __lsan_default_suppressions() { return "leak:gsf_infile_msole_new\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace {

void Quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void Check(bool ok) {
    if (!ok) std::abort();
}

bool Writable(const qk::Storage& tree) {
    try {
        (void)qk::WriteCompoundBytes(tree);
        return true;
    } catch (const qk::StorageError&) {
        return false;  // a name this format allows to be read but not written (e.g. with ':')
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        g_log_set_default_handler(Quiet, nullptr);  // libgsf complains about every damaged file
        return true;
    }();
    (void)quiet;
    qk::Storage tree;
    try {
        // Limits small enough for inputs of a few kilobytes to pass them, so
        // that the checks behind each limit are reached.
        tree = qk::ReadCompoundBytes({data, size},
                                     {.maxFileBytes = 1u << 20, .maxEntries = 64, .maxDepth = 4, .maxLinkDepth = 16});
    } catch (const qk::StorageError&) {
        return 0;
    }
    if (!Writable(tree)) return 0;
    const std::vector<uint8_t> again = qk::WriteCompoundBytes(tree);
    const qk::Storage back = qk::ReadCompoundBytes(again);
    // Entries come back in the file's order, so compare by a second write.
    Check(qk::WriteCompoundBytes(back) == again);
    return 0;
}
