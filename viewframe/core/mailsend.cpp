/*
 * Starts the user's mail client through xdg-email with the document attached. SendDocumentByMail
 * attaches the document's own file or, for an unsaved or modified document, asks saveCopy to write
 * a copy into a folder from MailFolders. It then runs the argument vector through an
 * IProcessRunner and maps the exit status to a MailResult. SpawnProcessRunner spawns the program
 * and waits for it, and SanitizeFileName and AttachmentDisplayName build the copy's file name.
 */
#include "viewframe/core/mailsend.h"

#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

#include "platform/encoding.h"
#include "viewframe/core/docinfo.h"

extern char** environ;

namespace qk {

int SpawnProcessRunner::Run(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // posix_spawnp takes non-const char pointers and needs a list ending in a null pointer; the
    // strings in argv outlive the call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    // Retries when a signal interrupts the wait; any other failure gives -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A child killed by a signal has no exit status and counts as -1.
    if (!WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::filesystem::path MailFolders::Make() {
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used only when it holds an absolute path.
    std::filesystem::path base = (tmp != nullptr && *tmp == '/') ? tmp : "/tmp";
    std::string pattern = (base / "quintalark-mail-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then names the new folder.
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    ::chmod(pattern.c_str(), 0700);
    folders_.emplace_back(pattern);
    return folders_.back();
}

void MailFolders::RemoveAll() {
    for (const auto& folder : folders_) {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing; the list is cleared
        // anyway.
        std::filesystem::remove_all(folder, ec);
    }
    folders_.clear();
}

std::string SanitizeFileName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        out.push_back((c == '/' || c == '\\' || u < 0x20 || u == 0x7F) ? '_' : c);
    }
    // Example: "..-report/1" becomes "..-report_1" and then "report_1".
    const std::size_t start = out.find_first_not_of(".- ");
    out = start == std::string::npos ? std::string() : out.substr(start);
    if (out.empty()) out = "Document";
    return out;
}

std::string AttachmentDisplayName(const std::string& path, const std::string& title, const std::string& extension) {
    if (!path.empty()) return std::filesystem::path(path).filename().string();
    std::string name = title;
    if (name.find('.') == std::string::npos) name += extension;
    return name;
}

MailRequest MailRequestFor(const DocInfoRecord& info) {
    MailRequest request;
    request.subject = ToUtf8(info.title);
    request.body = ToUtf8(info.description) + "\n\n\n    " + ToUtf8(info.author);
    return request;
}

MailResult SendDocumentByMail(const MailRequest& request, IProcessRunner& runner, MailFolders& folders,
                              const std::function<bool(const std::string& path)>& saveCopy,
                              std::vector<std::string>* argvOut) {
    std::string attachment;
    std::filesystem::path folder;
    // A saved, unchanged file is attached where it lies, and no folder is made.
    if (!request.path.empty() && !request.modified) {
        attachment = request.path;
    } else {
        folder = folders.Make();
        if (folder.empty()) return MailResult::kSaveFailed;
        const std::string name =
            SanitizeFileName(AttachmentDisplayName(request.path, request.title, request.extension));
        attachment = (folder / name).string();
        if (!saveCopy(attachment)) {
            std::error_code ec;
            // The folder of the failed copy is removed at once, though it stays in the folder
            // list.
            std::filesystem::remove_all(folder, ec);
            return MailResult::kSaveFailed;
        }
    }
    const std::vector<std::string> argv = {"xdg-email", "--utf8",  "--subject", request.subject,
                                           "--body",    request.body, "--attach", attachment};
    if (argvOut != nullptr) *argvOut = argv;
    const int status = runner.Run(argv);
    // On success the folder is kept so the mail client can still read the copy.
    if (status == 0) return MailResult::kStarted;
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    // 3: no mail client; 127 or -1: xdg-email itself is missing.
    if (status < 0 || status == 3 || status == 127) return MailResult::kNoClient;
    return MailResult::kFailed;
}

}  // namespace qk
