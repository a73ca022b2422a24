/*
 * Decides whether a path can be opened as a song in three stages. The file is read once under the
 * storage size limit, and each read status maps to a problem. Bytes that carry a MIDI header are
 * named as such. Any other bytes are loaded into a throwaway document, and whatever it throws
 * marks them as no song. SongFileProblemText then turns a problem into the string id shown to the
 * user.
 */
#include "app/core/songfilecheck.h"

#include <cstring>

#include "platform/readfile.h"
#include "platform/storage/storage.h"
#include "viewframe/core/docdata.h"

namespace qk::app {

namespace {
// The program's string ids of the reasons (resources/ui/Quintalark/strings/app.*).
constexpr int kStrNotFound = 62463;
constexpr int kStrNotAFile = 62464;
constexpr int kStrUnreadable = 62465;
constexpr int kStrMidiFile = 62466;

// The lambda `at` is true only when four bytes exist at `offset` and match `tag`. A file starting
// "RIFF" but shorter than 12 bytes therefore never counts as MIDI.
bool IsMidiFile(const std::vector<uint8_t>& bytes) {
    // A Standard MIDI File, bare or in a RIFF "RMID" wrapper.
    const auto at = [&](size_t offset, const char* tag) {
        return bytes.size() >= offset + 4 && std::memcmp(bytes.data() + offset, tag, 4) == 0;
    };
    return at(0, "MThd") || (at(0, "RIFF") && at(8, "RMID"));
}
}  // namespace

SongFileCheck CheckSongFile(const std::filesystem::path& path) {
    // The limit is the default StorageLimits value; a larger file comes back as kTooLarge without
    // its bytes being kept for the checks below.
    const FileBytes file = ReadRegularFile(path, StorageLimits{}.maxFileBytes);
    switch (file.status) {
    case ReadFileStatus::kOk:
        break;
    case ReadFileStatus::kMissing:
        return {SongFileProblem::NotFound, file.message};
    case ReadFileStatus::kNotAFile:
        return {SongFileProblem::NotAFile, file.message};
    case ReadFileStatus::kTooLarge:
        // Far larger than any song file.
        return {SongFileProblem::NotASong, file.message};
    // Every other status, including one added to ReadFileStatus later, is reported as Unreadable
    // with the reader's message.
    default:
        return {SongFileProblem::Unreadable, file.message};
    }
    // MIDI is tested before the document load, so such a file gets its own problem (it can be
    // imported) instead of the loader's NotASong.
    if (IsMidiFile(file.bytes))
        return {SongFileProblem::MidiFile, "a Standard MIDI File"};
    try {
        // The probe is built without an engine and discarded; only whether LoadBytes throws a
        // std::exception matters.
        CQkDocumentData probe(nullptr);
        probe.LoadBytes(file.bytes.data(), file.bytes.size());
    } catch (const std::exception& e) {
        return {SongFileProblem::NotASong, e.what()};
    }
    return {};
}

int SongFileProblemText(SongFileProblem problem) {
    switch (problem) {
    case SongFileProblem::None:
        return 0;
    case SongFileProblem::NotFound:
        return kStrNotFound;
    case SongFileProblem::NotAFile:
        return kStrNotAFile;
    case SongFileProblem::Unreadable:
        return kStrUnreadable;
    case SongFileProblem::MidiFile:
        return kStrMidiFile;
    case SongFileProblem::NotASong:
        break;
    }
    // NotASong, and any value outside the enum's listed cases, falls through to the generic "not a
    // document" string.
    return IDS_NOT_A_DOCUMENT;
}

}  // namespace qk::app
