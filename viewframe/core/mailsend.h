// Sending the document by mail: the user's mail client opens a new message
// with the document attached (xdg-email, started with an argument vector,
// never through a shell). An unsaved or changed document is attached as a copy
// saved into a private folder (mode 0700) that lives until the program ends,
// so that the mail client can still read it after xdg-email has returned.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qk {

struct DocInfoRecord;

// Runs a program with arguments and waits for it: its exit status, or -1 when
// it could not be started.
class IProcessRunner {
public:
    virtual ~IProcessRunner() = default;
    virtual int Run(const std::vector<std::string>& argv) = 0;
};

// posix_spawnp and waitpid; the program is looked up in PATH, the arguments go
// to it as they are.
class SpawnProcessRunner : public IProcessRunner {
public:
    int Run(const std::vector<std::string>& argv) override;
};

// The private folders made for attachments, removed with their contents by
// RemoveAll (the program calls it when it ends) or when the object goes.
class MailFolders {
public:
    MailFolders() = default;
    ~MailFolders() { RemoveAll(); }
    MailFolders(const MailFolders&) = delete;
    MailFolders& operator=(const MailFolders&) = delete;

    // A new folder only this user can enter (mkdtemp under TMPDIR or /tmp);
    // empty when none could be made.
    std::filesystem::path Make();
    void RemoveAll();
    const std::vector<std::filesystem::path>& Folders() const { return folders_; }

private:
    std::vector<std::filesystem::path> folders_;
};

// A file name that is safe as the last part of a path: '/', NUL and control
// characters become '_', leading '.', '-' and blanks are dropped; never empty
// ("Document" then).
std::string SanitizeFileName(std::string_view name);

// The name the attachment is shown with: the file name of the path, else the
// title with the extension appended when the title holds no '.'.
std::string AttachmentDisplayName(const std::string& path, const std::string& title, const std::string& extension);

struct MailRequest {
    std::string subject;      // UTF-8
    std::string body;         // UTF-8
    std::string path;         // the document's file, empty when it has none
    bool modified = false;
    std::string title;        // the document's title (UTF-8), for the display name
    std::string extension;    // the document type's extension, ".qkn"
};

// Subject and body of the document's mail: the title; the description, three
// line feeds, four blanks and the author (converted from the song's code page).
MailRequest MailRequestFor(const DocInfoRecord& info);

enum class MailResult {
    kStarted,     // the mail client has the message
    kNoClient,    // xdg-email could not be started or found no mail client
    kFailed,      // xdg-email reported a failure
    kSaveFailed,  // the copy to attach could not be saved (its save reported why)
};

// Attaches the document's own file when it has one and is unchanged, else a
// copy that `saveCopy(path)` writes (without changing the document's path or
// modified flag) into a new private folder. The copy and its folder are
// removed at once when the mail could not be started.
MailResult SendDocumentByMail(const MailRequest& request, IProcessRunner& runner, MailFolders& folders,
                              const std::function<bool(const std::string& path)>& saveCopy,
                              std::vector<std::string>* argvOut = nullptr);

}  // namespace qk
