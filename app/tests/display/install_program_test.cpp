// The program installed for all users: the application folder belongs to
// root and the user can't write it. Started by an ordinary user, the program
// and its text-item server keep their registration in the user's settings
// folder (the application folder stays as installed, and no registration
// fails), the print layout inserts a text item through it, the registration
// they read finds both servers in the application folder, and a second start
// writes nothing.
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include "app/tests/display/ordinaryuser.h"
#include "app/tests/display/printlayout.h"
#include "app/tests/display/savedobjects.h"
#include "platform/embed/serverlink.h"
#include "printview/core/songitem.h"
#include "textserver/core/zindreldoc.h"

namespace {

using namespace qk::programtest;

struct FileState {
    bool exists = false;
    ino_t inode = 0;
    timespec modified{};
    bool operator==(const FileState& o) const {
        return exists == o.exists && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};
FileState StateOf(const fs::path& file) {
    FileState s;
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0) {
        s.exists = true;
        s.inode = st.st_ino;
        s.modified = st.st_mtim;
    }
    return s;
}

// Counts how often a file is opened (inotify), from its making on.
class FileOpens {
public:
    explicit FileOpens(const fs::path& file) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0)
            // The closes too: two opens one after the other with nothing
            // between them would come as one event.
            ::inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_CLOSE_NOWRITE | IN_CLOSE_WRITE);
    }
    ~FileOpens() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Waits until the file was opened `count` times or the time is up; the opens seen.
    int WaitFor(int count, std::chrono::seconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (fd_ >= 0 && opens_ < count && std::chrono::steady_clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0)
                continue;
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                opens_ += (e->mask & IN_OPEN) != 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return opens_;
    }

private:
    int fd_;
    int opens_ = 0;
};

class InstallProgram : public OrdinaryUserTest {
protected:
    // The application folder as installed: everything the build makes, the
    // programs and the modules copies of root's, the rest linked; no
    // registration yet; nothing in it writable by the user.
    fs::path Install() {
        const fs::path built = fs::path(QK_PROGRAM).parent_path();
        const fs::path app = root_ / "install";
        fs::create_directories(app / "System");
        for (const auto& entry : fs::directory_iterator(built)) {
            const std::string name = entry.path().filename().string();
            if (name == "Servers.reg" || name == "System")
                continue;
            if (name == "quintalark" || name == "zindrel")
                fs::copy_file(entry.path(), app / name);
            else
                fs::create_symlink(entry.path(), app / name);
        }
        // The modules are loaded only from inside the folder.
        for (const auto& entry : fs::directory_iterator(built / "System"))
            fs::copy_file(entry.path(), app / "System" / entry.path().filename());
        ::chmod((app / "System").c_str(), 0555);
        ::chmod(app.c_str(), 0555);
        return app;
    }
};

TEST_F(InstallProgram, AReadOnlyInstallKeepsTheRegistrationInTheUsersSettingsAndWritesItOnce) {
    const fs::path app = Install();
    const fs::path program = app / "quintalark";
    const fs::path userRegistry = root_ / "config" / "quintalark" / qk::kServerRegistryFile;
    const fs::path song = root_ / "songs" / "Scale.qkn";
    const fs::path saved = root_ / "songs" / "Scale with text.qkn";
    WriteScale(song);
    Own(song);
    {
        Program p;
        ASSERT_TRUE(StartAsUser(p, program, {song.string()}));
        ASSERT_TRUE(p.WaitWindow("Scale.qkn")) << Log();
        // The program's line, then the text-item server's.
        const std::string lines =
            p.WaitFor("grep -c -e '^" + std::string(orvedal::kSongItemClassId) + "=quintalark$' -e '^" +
                          qk::kZindrelClassId + "=zindrel$' '" + userRegistry.string() +
                          "' 2>/dev/null | grep -x 2",
                      40s);
        EXPECT_EQ(lines, "2") << "the registration is not in the user's settings\n" << Log();
        // The print layout makes objects of the registered servers: a text
        // item, its text written in its server's window.
        ASSERT_TRUE(OpenPrintLayout(p, "install_readonly_layout").IsOk()) << Log();
        ChooseMenu(p, "i", "n");
        const std::string kinds =
            p.WaitFor("xdotool search --onlyvisible --name '^Insert Object$' 2>/dev/null | head -1", 20s);
        ASSERT_FALSE(kinds.empty()) << "no kinds to insert\n" << Log();
        const wxImage kindsShot = WindowImage(std::strtoul(kinds.c_str(), nullptr, 10));
        ASSERT_TRUE(kindsShot.IsOk());
        kindsShot.SaveFile(std::string(QK_TEST_OUTPUT) + "/install_readonly_kinds.png", wxBITMAP_TYPE_PNG);
        Shell("xdotool mousemove --window " + kinds + " " + std::to_string(kindsShot.GetWidth() - 45) + " " +
              std::to_string(kindsShot.GetHeight() - 25) + " click 1");
        const std::string editor = p.WaitFor("xdotool search --onlyvisible --name '^Zindrel$' 2>/dev/null | head -1", 40s);
        ASSERT_FALSE(editor.empty()) << "the text item's server did not open its window\n" << Log();
        Shell("xdotool windowfocus --sync " + editor + "; xdotool key --clearmodifiers ctrl+a BackSpace; "
              "xdotool type --delay 40 Installed; xdotool key --clearmodifiers alt+o");
        p.WaitFor("xdotool search --onlyvisible --name '^Zindrel$' >/dev/null 2>&1 || echo gone", 20s);
        p.ShotWhenStill("install_readonly_object");
        SaveAs(p, saved);
        ASSERT_TRUE(fs::exists(saved)) << Log();
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
    }
    // The object holds what was written in it.
    {
        std::vector<std::string> texts;
        for (const auto& o : SavedObjects(saved))
            texts.push_back(ObjectText(*o));
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Installed"), texts.end()) << "no object holds the text";
    }
    EXPECT_FALSE(fs::exists(app / qk::kServerRegistryFile)) << "the installed folder was written";
    EXPECT_EQ(Log().find("cannot register"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("ERROR: AddressSanitizer"), std::string::npos) << Log();
    // What the program and its servers read finds both in the application folder.
    const qk::ServerRegistry registry(app, userRegistry.parent_path());
    EXPECT_EQ(registry.Find(orvedal::kSongItemClassId), program);
    EXPECT_EQ(registry.Find(qk::kZindrelClassId), app / "zindrel");
    struct stat st {};
    ASSERT_EQ(::stat(userRegistry.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, uid_);

    // Another start: nothing changed, nothing written.
    const FileState kept = StateOf(userRegistry);
    FileOpens opens(userRegistry);
    {
        Program p;
        ASSERT_TRUE(StartAsUser(p, program, {song.string()}));
        ASSERT_TRUE(p.WaitWindow("Scale.qkn")) << Log();
        // Both registrations read the user's file (the text-item server's,
        // then the program's): once it has been read twice, they are done.
        EXPECT_GE(opens.WaitFor(2, 60s), 2) << "the registrations did not look at the user's file\n" << Log();
        p.ShotWhenStill("install_readonly_again");
        p.Key("ctrl+q");
        EXPECT_EQ(p.WaitExit(), 0) << Log();
    }
    EXPECT_TRUE(StateOf(userRegistry) == kept) << "the registration was written again";
    EXPECT_FALSE(fs::exists(app / qk::kServerRegistryFile));
    EXPECT_EQ(Log().find("cannot register"), std::string::npos) << Log();
}

}  // namespace
