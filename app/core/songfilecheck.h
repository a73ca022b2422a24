// Why a file named for opening cannot be opened as a song, found before the
// song on screen is let go: the file is missing, a folder (or another thing
// that is not a file), unreadable, a Standard MIDI File, or not a song file.
// The file is read through the document's own reader, without an engine, so
// every fault the real load would meet is met here first.
#pragma once

#include <filesystem>
#include <string>

namespace qk::app {

enum class SongFileProblem {
    None,        // it opens
    NotFound,    // no such file
    NotAFile,    // a folder, a named pipe, a device
    Unreadable,  // no permission, a read error, far too large
    MidiFile,    // a Standard MIDI File: it can be imported
    NotASong,    // not a song file of ours, or a damaged one
};

struct SongFileCheck {
    SongFileProblem problem = SongFileProblem::None;
    std::string detail;  // what the reader said (for the log)
    bool Ok() const { return problem == SongFileProblem::None; }
};

SongFileCheck CheckSongFile(const std::filesystem::path& path);

// The string id (the program's table) of the reason shown for a problem; 0 for None.
int SongFileProblemText(SongFileProblem problem);

}  // namespace qk::app
