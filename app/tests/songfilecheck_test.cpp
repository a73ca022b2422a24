/*
 * Checks CheckSongFile against one real saved song and against files that are wrong in each way it
 * can report. A document is saved through CQkDocumentData, then copied, cut in half, overwritten
 * byte by byte, or replaced by other content. Every case must give the expected SongFileProblem, a
 * detail text exactly when there is a problem, and leave the good file untouched. A second test
 * checks that each problem maps to its own message id.
 */
#include "app/core/songfilecheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "app/tests/tempdir.h"

#include "viewframe/core/docdata.h"

namespace fs = std::filesystem;
using namespace qk::app;

namespace {

using qk::apptest::TempDir;

// Written in binary so the bytes land exactly as given, NULs included.
void WriteBytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Reads the whole file in binary, as the byte-for-byte compare at the end needs.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SongFileCheck, EveryReasonAFileCannotBeOpenedIsFoundBeforeTheSongIsLetGo) {
    TempDir dir;
    const fs::path song = dir.path / "song.qkn";
    {
        // The block ends the document data before the saved file is read back.
        qk::CQkDocumentData data(nullptr);
        data.NewDocument();
        data.GetDocInfo().title = "Checked";
        data.SaveFile(song.string());
    }
    const std::string good = ReadBytes(song);
    ASSERT_GT(good.size(), 512u);
    // A song file cut short, and one whose contents stream is damaged: the
    // compound file is sound, the song in it is not.
    WriteBytes(dir.path / "short.qkn", good.substr(0, good.size() / 2));
    {
        qk::CQkDocumentData data(nullptr);
        data.NewDocument();
        std::string bytes = ReadBytes(song);
        // The contents stream starts with the file version; a song whose every
        // stream byte is garbage is no song.
        const std::vector<uint8_t> contents = data.StoreContents();
        // The head of a fresh document's contents stream is used as a marker to find where that
        // stream sits inside the saved file.
        const std::string head(contents.begin(), contents.begin() + 64);
        const size_t at = bytes.find(head);
        ASSERT_NE(at, std::string::npos);
        // Keeps the first four bytes after the marker (the version) and sets the rest of the
        // stream to 0xFF, stopping at the stream's length or at the end of the file.
        for (size_t i = at + 4; i < at + contents.size() && i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(0xFF);
        WriteBytes(dir.path / "damaged.qkn", bytes);
    }
    // The explicit lengths keep the embedded NUL bytes in these two files; the case table expects
    // both to be found as MIDI files despite the .qkn name.
    WriteBytes(dir.path / "tune.qkn", std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xFF\x2F\0", 26));
    WriteBytes(dir.path / "rmid.qkn", std::string("RIFF\x20\0\0\0RMIDdata", 16));
    WriteBytes(dir.path / "notes.qkn", "just some text\n");
    WriteBytes(dir.path / "empty.qkn", "");
    fs::create_directory(dir.path / "folder.qkn");
    ::mkfifo((dir.path / "pipe.qkn").c_str(), 0600);
    WriteBytes(dir.path / "locked.qkn", good);
    ::chmod((dir.path / "locked.qkn").c_str(), 0);
    const bool root = ::geteuid() == 0;

    const struct {
        const char* name;
        SongFileProblem problem;
    } cases[] = {
        {"song.qkn", SongFileProblem::None},        {"gone.qkn", SongFileProblem::NotFound},
        {"folder.qkn", SongFileProblem::NotAFile},  {"pipe.qkn", SongFileProblem::NotAFile},
        {"tune.qkn", SongFileProblem::MidiFile},    {"rmid.qkn", SongFileProblem::MidiFile},
        {"short.qkn", SongFileProblem::NotASong},   {"damaged.qkn", SongFileProblem::NotASong},
        {"notes.qkn", SongFileProblem::NotASong},   {"empty.qkn", SongFileProblem::NotASong},
        {"locked.qkn", root ? SongFileProblem::None : SongFileProblem::Unreadable},
    };
    // For each case the problem must match, Ok must agree with it, and the detail must be empty
    // only when there is no problem.
    for (const auto& c : cases) {
        const SongFileCheck check = CheckSongFile(dir.path / c.name);
        EXPECT_EQ(check.problem, c.problem) << c.name << ": " << check.detail;
        EXPECT_EQ(check.Ok(), c.problem == SongFileProblem::None) << c.name;
        EXPECT_EQ(check.detail.empty(), c.problem == SongFileProblem::None) << c.name;
    }
    // Checking reads and changes nothing.
    EXPECT_EQ(ReadBytes(song), good);
}

// None maps to 0 and NotASong to IDS_NOT_A_DOCUMENT, and every pair of real problems gives
// different ids.
TEST(SongFileCheck, EachReasonHasItsOwnText) {
    EXPECT_EQ(SongFileProblemText(SongFileProblem::None), 0);
    EXPECT_EQ(SongFileProblemText(SongFileProblem::NotASong), qk::IDS_NOT_A_DOCUMENT);
    const SongFileProblem all[] = {SongFileProblem::NotFound, SongFileProblem::NotAFile, SongFileProblem::Unreadable,
                                   SongFileProblem::MidiFile, SongFileProblem::NotASong};
    for (size_t i = 0; i < std::size(all); ++i)
        for (size_t j = i + 1; j < std::size(all); ++j)
            EXPECT_NE(SongFileProblemText(all[i]), SongFileProblemText(all[j]));
}

}  // namespace
