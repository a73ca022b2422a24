// The style builder's project file (".sty"): its numbered list of style MIDI
// files, kept in the archive form of stored data (platform/archive.h):
//   u32     count
//   count x string: the path of the style's MIDI file,
//           string: the style name
// in list order. Loading a project imports every file again from its path
// under its stored name (a track name in the file still names the style first,
// as at every import).
#pragma once

#include "stylebuilder/buildermessages.h"

#include "stylebuilder/stylelist.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

struct StyleProjectEntry {
    std::string path;  // the MIDI file's path as the file system spells it
    std::string name;  // the style name
    bool operator==(const StyleProjectEntry&) const = default;
};

// The bytes of a project holding these entries.
std::vector<uint8_t> EncodeStyleProject(const std::vector<StyleProjectEntry>& entries);

// Reads a project's bytes. False, with `error` saying why and `entries` left as
// they were, for bytes that are not one whole project: cut short, a count the
// bytes cannot hold, or bytes left after the last entry.
bool DecodeStyleProject(std::span<const uint8_t> bytes, std::vector<StyleProjectEntry>& entries,
                        qk::Message& error);

// The entries of a list, in list order.
std::vector<StyleProjectEntry> StyleProjectEntries(const CStyleList& list);

// Writes the list as a project through a temporary file that replaces `path`
// only once it is complete; on failure the old file stays as it was.
bool SaveStyleProject(const std::filesystem::path& path, const CStyleList& list, qk::Message& message);

// Reads a project and imports its files again into a new list, which replaces
// `list` once the project file has been read; a project file that cannot be
// read leaves `list` as it was and sets `message`. An entry whose file does not
// import stays in the list, not loaded, under its stored path and name, so that
// saving the project keeps it and exporting names it ("the ... file is not
// loaded!"); `problems` gets one line for each such entry.
bool LoadStyleProject(const std::filesystem::path& path, CStyleList& list, std::vector<std::string>& problems,
                      qk::Message& message);
