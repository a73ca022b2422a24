// What the style builder's project window does to its list, without a window:
// importing several files at once, replacing an entry, the texts of its rows.
#pragma once

#include "stylebuilder/buildermessages.h"
#include "stylebuilder/stylelist.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

// Column headers and widths of the list.
struct StyleListColumn {
    const char* header;
    int width;
};
inline constexpr std::array<StyleListColumn, 3> kStyleListColumns{{
    {"Index", 50}, {"StyleName", 150}, {"Midi File Name", 350}}};

struct StyleImportOutcome {
    int added = 0;
    // One message for each file not added: a missing section names it, a file
    // that is no style MIDI file says so.
    std::vector<qk::Message> messages;
};

// Imports the files in the order given and appends each one that imports.
StyleImportOutcome ImportStyleFiles(CStyleList& list, const std::vector<std::filesystem::path>& paths);

// Imports `path` in place of the entry at `position`, which keeps its index
// number. False, with the list unchanged, when the file does not import.
bool ReplaceStyleFile(CStyleList& list, int position, const std::filesystem::path& path, qk::Message& message);

// The texts of a row: "%d" index, style name, the MIDI file's path.
std::array<std::string, 3> StyleRowTexts(const CStyleList& list, int position);

// The lines of the problems a project load reported, as one message.
qk::Message EntriesNotLoadedMessage(const std::vector<std::string>& problems);
