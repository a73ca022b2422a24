/*
 * Registers a document extension with the desktop by writing a shared-mime-info package and a
 * hidden desktop entry under the user's XDG data folder. RegisterDocumentType validates the
 * extension and derives lowercase names from it. It then writes the MIME package through
 * WriteIfAbsent and runs the MIME cache refresh only when that file was newly written. Next it
 * checks the program path and writes the desktop entry the same way. Every step records its result
 * in one MimeRegistration. A stop leaves its reason in error, and files from earlier steps may
 * already be on disk.
 */
#include "summary/core/mimeregistration.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/safesave.h"

// Passed to posix_spawn so that the refresh tool inherits this process's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

bool ValidExtension(std::string_view ext) {
    // The length counts the dot, so 2 to 16 characters means 1 to 15 letters or digits after it.
    if (ext.size() < 2 || ext.size() > 16 || ext[0] != '.') return false;
    for (char c : ext.substr(1)) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A path as one argument of a desktop entry's Exec key: in double quotes with
// '"', '`', '$' and '\' escaped, then the string value's own escape of '\', and
// '%' doubled so that it is no field code.
std::string ExecArgument(const std::string& path) {
    // First pass, a shell-style double-quoted word. For example, /opt/q$1 becomes "/opt/q\$1".
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    // Second pass, desktop-entry string escaping. The example above becomes "/opt/q\\$1", and a
    // path /a%b becomes "/a%%b".
    for (char c : quoted) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '%') {
            out += "%%";
        } else {
            out += c;
        }
    }
    return out;
}

bool WriteIfAbsent(const fs::path& file, const std::string& text, bool& wrote, std::string& error) {
    std::error_code ec;
    // symlink_status does not follow links, so even a dangling symlink counts as present and is
    // never written through.
    if (fs::exists(fs::symlink_status(file, ec))) return true;
    // Already-existing folders give no error; only a real failure to create them stops here.
    fs::create_directories(file.parent_path(), ec);
    if (ec) {
        error = "cannot make " + file.parent_path().string() + ": " + ec.message();
        return false;
    }
    try {
        qk::SaveFileBytes(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    } catch (const qk::SaveError& e) {
        error = e.what();
        return false;
    }
    // wrote is set only when this call created the file, which is what triggers the cache refresh
    // for the MIME package.
    wrote = true;
    return true;
}

// update-mime-database <data>/mime, when the program is there; its result does not matter.
void RefreshMimeCache(const fs::path& mimeFolder) {
    const char* tool = "/usr/bin/update-mime-database";
    // Without an executable tool, the refresh is skipped silently.
    if (access(tool, X_OK) != 0) return;
    std::string arg0 = tool, arg1 = mimeFolder.string();
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tool's output and errors are sent to /dev/null so that they do not reach the program's
    // terminal.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, tool, &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        // Waits for the child so that the cache is rebuilt before returning; waits cut short by a
        // signal are retried.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

fs::path XdgDataHome() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // Only absolute values are used; a relative $XDG_DATA_HOME is ignored in favour of $HOME.
    if (data && *data == '/') return data;
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return fs::path(home) / ".local" / "share";
    return {};
}

MimeRegistration RegisterDocumentType(std::string_view extension, const fs::path& program) {
    MimeRegistration r;
    if (!ValidExtension(extension)) {
        r.error = "not a file extension: " + std::string(extension);
        return r;
    }
    const fs::path data = XdgDataHome();
    if (data.empty()) {
        r.error = "no XDG data folder";
        return r;
    }
    // The extension is lowercased for every derived name. For example, ".QKN" yields
    // application/x-quintalark-qkn and quintalark-qkn.xml.
    const std::string ext = Lower(extension.substr(1));
    r.mimeType = "application/x-quintalark-" + ext;
    r.mimePackage = data / "mime" / "packages" / ("quintalark-" + ext + ".xml");
    r.desktopEntry = data / "applications" / ("quintalark-" + ext + ".desktop");

    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"" + r.mimeType + "\">\n"
        "    <comment>Quintalark document</comment>\n"
        "    <comment xml:lang=\"zh_CN\">Quintalark 文档</comment>\n"
        "    <comment xml:lang=\"zh_TW\">Quintalark 文件</comment>\n"
        "    <sub-class-of type=\"application/x-ole-storage\"/>\n"
        "    <glob pattern=\"*." + ext + "\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    // A failure here returns before the desktop entry is attempted.
    if (!WriteIfAbsent(r.mimePackage, xml, r.wroteMimePackage, r.error)) return r;
    // The cache is refreshed only for a newly written package; an existing one is assumed to be
    // known already.
    if (r.wroteMimePackage) RefreshMimeCache(data / "mime");

    // A line break in the program's path would start new keys of the entry.
    for (unsigned char c : program.string()) {
        // Checked only after the MIME package step, so a rejected path still leaves that package
        // written.
        if (c < 0x20 || c == 0x7F) {
            r.error = "the program's path holds a control character";
            return r;
        }
    }
    const std::string desktop =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Quintalark\n"
        "Comment=Write, play and print songs\n"
        "Exec=" + ExecArgument(program.string()) + " %f\n"
        "MimeType=" + r.mimeType + ";\n"
        "Terminal=false\n"
        "NoDisplay=true\n"
        "Categories=AudioVideo;Audio;Music;\n";
    // The return value is not needed: a failure is reported through r.error, and wroteDesktopEntry
    // stays false.
    WriteIfAbsent(r.desktopEntry, desktop, r.wroteDesktopEntry, r.error);
    return r;
}
