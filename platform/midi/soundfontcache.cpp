/*
 * Keeps plain copies of compressed soundfonts in a per-user cache folder. A copy's name is made
 * from the font's stem, size and modification second. ReadySoundFontCache accepts a copy only when
 * the font is still compressed and the copy's RIFF header size matches the file's size.
 * BuildSoundFontCache converts the font into that name and then deletes copies left by the font's
 * earlier states. SoundFontCacheBuilder runs one build on a background thread at the lowest
 * priority, with an atomic flag that its destructor sets to cancel.
 */
#include "platform/midi/soundfontcache.h"

#include "platform/midi/sf3convert.h"

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <pthread.h>
#include <regex>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qk::midi {

namespace fs = std::filesystem;

namespace {

// Example: "/a/b/Piano.sf3" gives "Piano".
std::string Stem(const std::string& font) { return fs::path(font).stem().string(); }

// Copies of `font` in `folder` other than `keep` (earlier states of the same
// soundfont, which share its name).
void RemoveStaleCopies(const std::string& font, const std::string& folder, const std::string& keep) {
    std::error_code ec;
    const std::string stem = Stem(font);
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // Cheap prefix test before the regex. Example: for stem "Piano", "Piano-12-34.sf2"
        // matches, but "Piano2-12-34.sf2" fails the regex because what follows the stem must begin
        // with "-".
        if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) continue;
        static const std::regex kKey(R"(-[0-9]+-[0-9]+\.sf2)");
        if (!std::regex_match(name.substr(stem.size()), kKey)) continue;
        if (entry.path().string() == keep) continue;
        // A file that cannot be read or removed is skipped silently through `ec`.
        fs::remove(entry.path(), ec);
    }
}

void LowestPriority() {
    // Idle scheduling where the system allows it, the highest nice value anyway.
    sched_param param{};
    // Both calls may fail without privileges or support; the failures are ignored and the build
    // runs anyway.
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
}

}  // namespace

std::string SoundFontCacheFolder() {
    fs::path base;
    // XDG_CACHE_HOME counts only when it holds an absolute path; otherwise $HOME/.cache is used,
    // and with neither the result is empty.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = fs::path(home) / ".cache";
    } else {
        return {};
    }
    return (base / "Quintalark" / "soundfonts").string();
}

std::string SoundFontCachePath(const std::string& font, const std::string& folder) {
    struct stat st;
    if (folder.empty() || stat(font.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    // A font whose size or modification second changes gets a new name. Example: a 1234-byte font
    // modified at second 5678 gives "Piano-1234-5678.sf2".
    return (fs::path(folder) /
            (Stem(font) + "-" + std::to_string(st.st_size) + "-" + std::to_string(st.st_mtim.tv_sec) + ".sf2"))
        .string();
}

std::string ReadySoundFontCache(const std::string& font, const std::string& folder) {
    const std::string path = SoundFontCachePath(font, folder);
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    // Even a present copy is ignored if the font is not compressed.
    if (!IsCompressedSoundFont(font)) return {};
    // A copy appears whole (it is renamed into place); one cut short since
    // (a full disk, a damaged file) no longer matches its header's size.
    uint8_t head[8] = {};
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        const size_t got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
        // The RIFF size is little-endian and counts everything after the first 8 bytes. Example: a
        // whole 1000-byte copy says 992; a copy cut short says more than its length minus 8.
        const uint64_t riff = head[4] | head[5] << 8 | head[6] << 16 | static_cast<uint64_t>(head[7]) << 24;
        if (got == sizeof head && std::memcmp(head, "RIFF", 4) == 0 && riff + 8 == static_cast<uint64_t>(st.st_size))
            return path;
    }
    return {};
}

bool BuildSoundFontCache(const std::string& font, const std::string& folder, std::string* error,
                         const std::atomic<bool>* cancel) {
    const std::string path = SoundFontCachePath(font, folder);
    if (path.empty()) {
        if (error) *error = "no cache folder or no soundfont " + font;
        return false;
    }
    std::error_code ec;
    // Creates missing parent folders too; an already existing folder is not an error.
    fs::create_directories(folder, ec);
    if (ec) {
        if (error) *error = "the cache folder " + folder + " cannot be made: " + ec.message();
        return false;
    }
    if (!ConvertCompressedSoundFont(font, path, error, cancel)) return false;
    // Runs only after a successful conversion, so a failed build never deletes the last good copy.
    RemoveStaleCopies(font, folder, path);
    return true;
}

SoundFontCacheBuilder::~SoundFontCacheBuilder() {
    // Set before the join so the conversion can stop early. According to the converter's contract,
    // it then leaves no file behind.
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
}

bool SoundFontCacheBuilder::Start(const std::string& font, const std::string& folder) {
    // Refuses while a thread has not been joined, for a non-compressed font, or when a valid copy
    // already exists. After Wait has joined, Start may run again.
    if (thread_.joinable() || folder.empty() || !IsCompressedSoundFont(font) ||
        !ReadySoundFontCache(font, folder).empty())
        return false;
    ok_ = false;
    // font and folder are captured by value, so the caller's strings need not outlive the build.
    thread_ = std::thread([this, font, folder] {
        LowestPriority();
        std::string error;
        // ok_ is written only on this thread and read by Wait after the join, which orders the
        // two.
        ok_ = BuildSoundFontCache(font, folder, &error, &cancel_);
        // A cancelled build logs nothing.
        if (ok_)
            std::fprintf(stderr, "Decoded copy of the soundfont %s kept in %s\n", font.c_str(), folder.c_str());
        else if (!cancel_)
            std::fprintf(stderr, "The soundfont %s plays without a decoded copy: %s\n", font.c_str(), error.c_str());
        // The decoders' buffers stay in this thread's arena once freed: they
        // go back to the system.
#ifdef __GLIBC__
        malloc_trim(0);
#endif
    });
    return true;
}

// Returns false if no build was ever started, because ok_ starts false.
bool SoundFontCacheBuilder::Wait() {
    if (thread_.joinable()) thread_.join();
    return ok_;
}

}  // namespace qk::midi
