// Hostile bytes through the compressed-soundfont converter. A conversion
// either fails and leaves no file, or writes a whole plain soundfont (its
// header's size is the file's size and it no longer says it is compressed).
#include "platform/midi/sf3convert.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

// libsndfile's Ogg reader loses the Vorbis setup of a stream whose headers do
// not decode (sf_open_virtual fails and leaves nothing to close): its leak, not
// ours. libsndfile has no frame pointers, so the full unwinder is needed to
// see whose it is.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

const fs::path& Folder() {
    static const fs::path folder = [] {
        // The fuzzer may end without running exit handlers: a run clears the
        // scratch folders of earlier runs whose process is gone.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("qk-sf3fuzz-", 0) != 0) continue;
            const long pid = std::atol(name.c_str() + 11);
            if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ec);
        }
        const fs::path f = fs::temp_directory_path() / ("qk-sf3fuzz-" + std::to_string(::getpid()));
        fs::create_directories(f / "out");
        return f;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path input = Folder() / "in.sf3";
    const fs::path output = Folder() / "out" / "in.sf2";
    std::ofstream(input, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
    std::string error;
    if (qk::midi::ConvertCompressedSoundFont(input.string(), output.string(), &error)) {
        Check(error.empty());
        Check(!qk::midi::IsCompressedSoundFont(output.string()));
        std::ifstream in(output, std::ios::binary);
        uint8_t head[8] = {};
        in.read(reinterpret_cast<char*>(head), 8);
        const uint64_t riff = head[4] | head[5] << 8 | head[6] << 16 | static_cast<uint64_t>(head[7]) << 24;
        Check(riff + 8 == fs::file_size(output));
        fs::remove(output);
    } else {
        Check(!error.empty());
    }
    Check(fs::is_empty(Folder() / "out"));
    return 0;
}
