// Compressed soundfonts (".sf3": a RIFF "sfbk" file whose samples are Ogg
// Vorbis streams) and their plain equivalent.
//
// ConvertCompressedSoundFont writes a plain soundfont that FluidSynth plays
// exactly as it plays the compressed one: every sample decoded to the 16-bit
// PCM FluidSynth itself decodes (through libsndfile, loaded when first needed),
// laid out one after another with 46 silent words between them, start, end and
// loop points rewritten to that layout (loop points sanitized the way FluidSynth
// sanitizes those of a decoded sample), the compression flag cleared and the
// version set to 2.4. Everything else is copied byte for byte. Memory stays
// small: one sample is decoded at a time.
//
// The output is saved through qk::SaveFile (temporary file, fsync, rename): a
// failure, a cancellation or bad input leaves no file behind.
#pragma once

#include <atomic>
#include <string>

namespace qk::midi {

// True when `path` is a readable soundfont whose version says it is compressed.
bool IsCompressedSoundFont(const std::string& path);

// Converts `input` (compressed) into a plain soundfont at `output`. False with
// `error` set when the input is not a usable compressed soundfont, a sample
// cannot be decoded, the output cannot be written, or `cancel` became true.
bool ConvertCompressedSoundFont(const std::string& input, const std::string& output, std::string* error,
                                const std::atomic<bool>* cancel = nullptr);

}  // namespace qk::midi
