// A sample song, loaded by the document with the real engine, exported as a
// Standard MIDI File that midicsv and timidity accept.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/vantorel.h"
#include "model/midifile.h"
#include "platform/midi/midicapture.h"
#include "platform/tests/testfiles.h"
#include "platform/ui/settings.h"
#include "viewframe/core/docdata.h"
#include "viewframe/wx/qkdocengine.h"

// Declared here for RunTool, which hands it to each spawned tool so that tool runs with this
// process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Registered once for the whole test program, so SetUp runs before the first test, including the
// recorded-take test that expects these devices. It makes a test MIDI system with output "out 0"
// and input "keyboard" the active one. It then writes the engine's MIDI settings into an in-memory
// store and installs that store.
class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        system_ = new qk::midi::TestMidiSystem;  // kept for the life of the process
        system_->AddOutput("out 0");
        system_->AddInput("keyboard");
        qk::midi::MidiSystem::SetActive(system_);
        auto provider = std::make_unique<qk::MemorySettingsProvider>();
        qk::Settings engine(provider->Store(qk::kEngineSettingsKey));
        engine.WriteProfileInt("Quintalark", "MidiOutNumber", 1);
        engine.WriteProfileInt("Quintalark", "MidiOutDriver0", 0);
        engine.WriteProfileInt("Quintalark", "MidiInDriver", 0);
        qk::InstallSettingsProvider(std::move(provider));
    }

private:
    qk::midi::TestMidiSystem* system_ = nullptr;
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// Runs a program (argument vector, no shell) with its output into a file; its exit status.
int RunTool(const std::vector<std::string>& argv, const fs::path& output) {
    // The child's stdout is opened onto the output file, created or truncated with mode 0600.
    // stderr is then duplicated from it, so both streams land in one file that failures can print.
    // The open must come first, because the dup2 needs descriptor 1 to exist.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH for args[0]. The strings are borrowed from argv, which outlives
    // the call. The const_cast only fits the API's char* signature.
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Returns -1 when a tool could not start or did not exit normally. That can never be an exit
    // status (0..255), so it fails the assertions that expect 0.
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string ReadText(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(MidiExport, TheWelcomeSampleExportsAFileThatMidicsvAndTimidityAccept) {
    const fs::path sample = fs::path(QK_APP_DIR) / "Samples" / "Welcome.qkn";
    ASSERT_TRUE(fs::exists(sample)) << sample;
    ASSERT_EQ(ZnLoadStyleData(nullptr), 1) << "the style library of the application folder";

    qktest::TempDir dir("qkmidiexport");
    const fs::path mid = dir.Path() / "Welcome.mid";
    {
        qk::CQkDocumentData doc(&qk::VantorelDocEngine::Instance());
        doc.LoadFile(sample.string());
        ASSERT_NE(doc.GetPlayData(), nullptr);
        ASSERT_EQ(qk::VantorelDocEngine::Instance().SaveAsMidi(doc.GetPlayData(), mid.string()), 1);
    }
    ASSERT_GT(fs::file_size(mid), 100u);

    const fs::path csv = dir.Path() / "Welcome.csv";
    // On failure, the message prints the captured output, because stderr went into the same file.
    ASSERT_EQ(RunTool({"midicsv", mid.string()}, csv), 0) << ReadText(csv);
    const std::string text = ReadText(csv);
    // midicsv writes the format right after "Header,", so this text only matches a format-1 file.
    EXPECT_NE(text.find("Header, 1,"), std::string::npos) << "a format-1 file";
    EXPECT_NE(text.find("Note_on_c"), std::string::npos);
    EXPECT_NE(text.find("Tempo"), std::string::npos);
    EXPECT_NE(text.find("End_of_file"), std::string::npos);
    // Note-ons by channel: the melody (24 notes, the first four bars, 12 notes,
    // played twice) on channel 0, the style's accompaniment on other channels.
    std::map<int, int> noteOns;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        int track = 0, tick = 0, channel = 0, key = 0, velocity = 0;
        char kind[32] = {};
        // Counts only lines with all six fields whose kind is Note_on_c with a velocity above 0,
        // since a zero velocity ends a note. For example, "2, 480, Note_on_c, 0, 64, 90" adds one
        // to channel 0. %31 keeps the kind inside its 32-byte buffer.
        if (std::sscanf(line.c_str(), "%d, %d, %31[A-Za-z_], %d, %d, %d", &track, &tick, kind, &channel, &key,
                        &velocity) == 6 &&
            std::string(kind) == "Note_on_c" && velocity > 0) {
            ++noteOns[channel];
        }
    }
    EXPECT_EQ(noteOns[0], 36) << "the melody with its repeat";
    int accompaniment = 0;
    // Sums every channel except 0, so the count is the accompaniment alone.
    for (const auto& [channel, count] : noteOns) accompaniment += channel != 0 ? count : 0;
    EXPECT_GT(accompaniment, 100) << "the style plays along";
    EXPECT_NE(text.find("Lyric_t, \"Wel- "), std::string::npos) << "the lyric travels with the notes";

    const fs::path wav = dir.Path() / "Welcome.wav";
    const fs::path log = dir.Path() / "timidity.log";
    // -Ow writes a WAVE file to the path after -o. The log collects both output streams for the
    // failure message.
    ASSERT_EQ(RunTool({"timidity", "-Ow", "-o", wav.string(), mid.string()}, log), 0) << ReadText(log);
    ASSERT_TRUE(fs::exists(wav)) << ReadText(log);
    // A plain WAVE header is 44 bytes. A thousand times that can only be a file with sample data.
    EXPECT_GT(fs::file_size(wav), 44u * 1000) << "seconds of sound, not an empty header";
}

}  // namespace
