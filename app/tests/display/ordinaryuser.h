// Program tests as an ordinary user: the test (run as root) starts the
// program as "nobody" through setpriv, in folders the user owns, so that
// file permissions hold as they do for a user (root passes them all).
#pragma once

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/tests/display/programharness.h"

namespace qk::programtest {

class OrdinaryUserTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        if (IsSkipped())
            return;
        if (::getuid() != 0 || Shell("command -v setpriv").empty() || !::getpwnam("nobody"))
            GTEST_SKIP() << "acting as an ordinary user needs root, setpriv and the user nobody";
        const passwd* pw = ::getpwnam("nobody");
        uid_ = pw->pw_uid;
        gid_ = pw->pw_gid;
        // The user reaches the test's folder, owns its home, settings and
        // private folders, and may show windows on the display.
        ::chmod(root_.c_str(), 0755);
        for (const char* d : {"home", "config", "runtime", "songs", "cache"}) {
            fs::create_directories(root_ / d);
            Own(root_ / d);
        }
        Own(root_ / "home" / ".asoundrc");
        userEnv_ = env_;
        for (std::string& e : userEnv_)
            if (e.rfind("XDG_CACHE_HOME=", 0) == 0)
                e = "XDG_CACHE_HOME=" + (root_ / "cache").string();
        // The display's key, for the user.
        if (const char* auth = std::getenv("XAUTHORITY"); auth && *auth) {
            const fs::path own = root_ / "home" / ".Xauthority";
            fs::copy_file(auth, own);
            Own(own);
            userEnv_.push_back("XAUTHORITY=" + own.string());
        }
    }
    void Own(const fs::path& p) {
        if (::lchown(p.c_str(), uid_, gid_) != 0)
            ADD_FAILURE() << "cannot give " << p << " to the user";
    }
    // Starts a program as the user.
    bool StartAsUser(Program& p, const fs::path& program, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                                         program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return p.StartProgram(Shell("command -v setpriv"), argv, userEnv_, log_);
    }

    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::vector<std::string> userEnv_;
};

}  // namespace qk::programtest
