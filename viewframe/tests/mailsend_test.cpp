// Sending the document by mail: which file is attached, under what name, and
// the private folder of a copy.
#include "viewframe/core/mailsend.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "viewframe/core/docinfo.h"

namespace {

namespace fs = std::filesystem;

// Stands in for the process launcher: it records each argv, returns the preset status, and notes
// whether the attachment, named by the last argument, exists at that moment.
class RecordingRunner : public qk::IProcessRunner {
public:
    int Run(const std::vector<std::string>& argv) override {
        calls.push_back(argv);
        // The attachment must be readable while the mail program runs.
        attachmentExisted = fs::exists(argv.back());
        return status;
    }
    std::vector<std::vector<std::string>> calls;
    int status = 0;
    bool attachmentExisted = false;
};

// The save callback's body: it writes a small file and reports the stream's state as success.
bool WriteCopy(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "document";
    return static_cast<bool>(out);
}

TEST(Mail, ANewDocumentsMailHasTheSubjectDefaultAndTheAuthorBelowTheDescription) {
    qk::DocInfoRecord info;
    info.author = "composer";
    info.description = "A song";
    const qk::MailRequest request = qk::MailRequestFor(info);
    EXPECT_EQ(request.subject, "Default");
    // The body is the description, two empty lines, then the author indented by four spaces.
    EXPECT_EQ(request.body, "A song\n\n\n    composer");
}

TEST(Mail, ASavedUnchangedDocumentIsMailedFromItsOwnFile) {
    RecordingRunner runner;
    qk::MailFolders folders;
    qk::MailRequest request;
    request.subject = "S";
    request.body = "B";
    request.path = "/home/u/My Song.qkn";
    int saves = 0;
    // The save callback counts calls and must never run: a saved, unchanged file is attached from
    // its own path, with its space kept, as one argument.
    const auto result = qk::SendDocumentByMail(request, runner, folders, [&](const std::string&) { return ++saves, true; });
    EXPECT_EQ(result, qk::MailResult::kStarted);
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(folders.Folders().empty());
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0], (std::vector<std::string>{"xdg-email", "--utf8", "--subject", "S", "--body", "B",
                                                          "--attach", "/home/u/My Song.qkn"}));
}

TEST(Mail, AnUnsavedOrChangedDocumentIsMailedAsACopyInAPrivateFolder) {
    struct Case {
        std::string path;
        bool modified;
        std::string title;
        std::string expectedName;
    };
    // Copy names come from the title. A title without a dot gets the extension, and a title with
    // one stays as it is. Slashes become underscores, and leading dots and dashes are dropped.
    const Case cases[] = {
        {"", false, "Default", "Default.qkn"},
        {"", true, "song.v2", "song.v2"},
        {"/home/u/Tune.qkn", true, "Tune.qkn", "Tune.qkn"},
        {"", false, "../../etc/passwd", "_.._etc_passwd"},
        {"", false, "-rf", "rf.qkn"},
    };
    for (const Case& c : cases) {
        RecordingRunner runner;
        qk::MailFolders folders;
        qk::MailRequest request;
        request.path = c.path;
        request.modified = c.modified;
        request.title = c.title;
        request.extension = ".qkn";
        std::string saved;
        const auto result = qk::SendDocumentByMail(request, runner, folders, [&](const std::string& p) {
            saved = p;
            return WriteCopy(p);
        });
        EXPECT_EQ(result, qk::MailResult::kStarted) << c.title;
        ASSERT_EQ(folders.Folders().size(), 1u);
        const fs::path folder = folders.Folders()[0];
        EXPECT_EQ(fs::path(saved).parent_path(), folder) << c.title;
        EXPECT_EQ(fs::path(saved).filename().string(), c.expectedName) << c.title;
        struct stat st{};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << "only the user may enter";
        EXPECT_TRUE(runner.attachmentExisted);
        EXPECT_EQ(runner.calls.at(0).back(), saved);
        EXPECT_TRUE(fs::exists(saved)) << "kept for the mail program after xdg-email returns";
        // RemoveAll deletes the folder together with the copy in it.
        folders.RemoveAll();
        EXPECT_FALSE(fs::exists(folder));
    }
}

// Exit statuses 1 and 4 count as a failed send, and 3 and -1 as no mail client; -1 is also what
// SpawnProcessRunner returns for a program that cannot start. In every case the copy's folder is
// gone afterwards.
TEST(Mail, FailuresRemoveTheCopyAndSayWhy) {
    struct Case {
        int status;
        qk::MailResult result;
    };
    for (const Case c : {Case{1, qk::MailResult::kFailed}, Case{4, qk::MailResult::kFailed},
                         Case{3, qk::MailResult::kNoClient}, Case{-1, qk::MailResult::kNoClient}}) {
        RecordingRunner runner;
        runner.status = c.status;
        qk::MailFolders folders;
        qk::MailRequest request;
        request.title = "T";
        std::string saved;
        EXPECT_EQ(qk::SendDocumentByMail(request, runner, folders,
                                         [&](const std::string& p) { return saved = p, WriteCopy(p); }),
                  c.result)
            << c.status;
        EXPECT_FALSE(fs::exists(fs::path(saved).parent_path())) << c.status;
    }
}

TEST(Mail, AFailedCopyEndsTheCommandWithoutMail) {
    RecordingRunner runner;
    qk::MailFolders folders;
    qk::MailRequest request;
    std::string saved;
    // A save callback returning false ends with kSaveFailed before any program runs, and the
    // folder made for the copy is removed.
    EXPECT_EQ(qk::SendDocumentByMail(request, runner, folders, [&](const std::string& p) { return saved = p, false; }),
              qk::MailResult::kSaveFailed);
    EXPECT_TRUE(runner.calls.empty());
    EXPECT_FALSE(fs::exists(fs::path(saved).parent_path()));
}

TEST(Mail, FileNamesAreMadeSafe) {
    // Separators, the NUL byte (kept by the length-3 constructor) and newlines become underscores;
    // leading dots and dashes go; an empty or all-dot name becomes Document; bytes outside ASCII
    // stay as they are.
    const std::pair<std::string, std::string> cases[] = {
        {"song.qkn", "song.qkn"},     {"a/b", "a_b"},         {std::string("a\0b", 3), "a_b"},
        {".hidden", "hidden"},        {"--help", "help"},     {"", "Document"},
        {"...", "Document"},          {"x\ny", "x_y"},        {"\xE6\xAD\x8C.qkn", "\xE6\xAD\x8C.qkn"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(qk::SanitizeFileName(in), out) << in;
}

TEST(Mail, TheDisplayNameIsTheFileNameOrTheTitleWithTheExtension) {
    // With a path the name is its file name and the title is ignored; without one the title is
    // used, with the extension added unless it already has a dot.
    EXPECT_EQ(qk::AttachmentDisplayName("/a/b/Song.qkn", "ignored", ".qkn"), "Song.qkn");
    EXPECT_EQ(qk::AttachmentDisplayName("", "Default", ".qkn"), "Default.qkn");
    EXPECT_EQ(qk::AttachmentDisplayName("", "v1.2", ".qkn"), "v1.2");
}

TEST(Mail, TheRunnerPassesArgumentsAsTheyAreWithoutAShell) {
    qk::SpawnProcessRunner runner;
    // test exits 0 only when its two strings are equal, so the shell characters arrived unchanged
    // as separate arguments.
    EXPECT_EQ(runner.Run({"test", "a; rm -rf ~ $(x) `y`", "=", "a; rm -rf ~ $(x) `y`"}), 0);
    // The child's exit status comes back as it is.
    EXPECT_EQ(runner.Run({"sh", "-c", "exit 3"}), 3);
    // A program that cannot be started and an empty argv both give -1.
    EXPECT_EQ(runner.Run({"/nonexistent/quintalark-no-such-program"}), -1);
    EXPECT_EQ(runner.Run({}), -1);
}

}  // namespace
