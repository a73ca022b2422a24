// The decoded copy of a compressed soundfont, kept in the user's cache folder.
//
// Decoding a compressed soundfont's preset takes FluidSynth long (a second or
// two for a big piano) and happens when a channel first selects it. The plain
// copy loads in milliseconds. The copy of "<folder>/<name>.sf3" is
// "<cache>/<name>-<size>-<mtime>.sf2": a changed soundfont gets a new copy,
// and building it removes the copies of the soundfont's earlier states.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace qk::midi {

// $XDG_CACHE_HOME/Quintalark/soundfonts (or ~/.cache/Quintalark/soundfonts);
// empty when neither variable is set.
std::string SoundFontCacheFolder();

// The name of `font`'s copy in `folder`; empty when `font` cannot be read.
std::string SoundFontCachePath(const std::string& font, const std::string& folder);

// The copy of `font` in `folder` when one is there; empty otherwise (also
// when `font` is not compressed).
std::string ReadySoundFontCache(const std::string& font, const std::string& folder);

// Writes the copy of the compressed `font` into `folder` (made when missing)
// and removes its stale copies. False with `error` set when it cannot.
bool BuildSoundFontCache(const std::string& font, const std::string& folder, std::string* error,
                         const std::atomic<bool>* cancel = nullptr);

// Builds a copy on a thread of its own at the lowest priority. The destructor
// cancels a build that still runs and waits for it (no file is left then).
class SoundFontCacheBuilder {
public:
    SoundFontCacheBuilder() = default;
    ~SoundFontCacheBuilder();
    SoundFontCacheBuilder(const SoundFontCacheBuilder&) = delete;
    SoundFontCacheBuilder& operator=(const SoundFontCacheBuilder&) = delete;

    // Starts building when `font` is compressed, has no copy yet and no build
    // runs; true when a build started. The outcome goes to the log (stderr).
    bool Start(const std::string& font, const std::string& folder = SoundFontCacheFolder());
    // Waits for the build that was started; its success.
    bool Wait();

private:
    std::thread thread_;
    std::atomic<bool> cancel_{false};
    bool ok_ = false;
};

}  // namespace qk::midi
