#include "app/core/singleinstance.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/tempdir.h"

namespace fs = std::filesystem;
using namespace qk::app;

namespace {

using qk::apptest::TempDir;

TEST(InstanceRequest, OnlyRaiseOrAnAbsolutePathIsARequest) {
    EXPECT_EQ(ParseInstanceRequest("RAISE"), std::string());
    EXPECT_EQ(ParseInstanceRequest("OPEN /home/u/My Song.qkn"), std::string("/home/u/My Song.qkn"));
    const std::string refused[] = {"", "RAISE!", "raise", "OPEN ", "OPEN song.qkn", "OPEN ../a.qkn",
                                   std::string("OPEN /a\0b.qkn", 13), "OPEN /" + std::string(5000, 'a'), "QUIT"};
    for (const std::string& r : refused)
        EXPECT_FALSE(ParseInstanceRequest(r).has_value()) << r;
}

TEST(InstanceRequest, TheSecondStartHandsItsFileToTheFirst) {
    TempDir dir;
    std::mutex m;
    std::vector<std::string> got;
    InstanceGuard first;
    ASSERT_TRUE(first.Acquire(dir.path, [&](const std::string& file) {
        std::lock_guard<std::mutex> lock(m);
        got.push_back(file);
    }));
    const std::string longName = "/tmp/" + std::string(600, 'n') + "/song with spaces.qkn";
    const pid_t child = ::fork();
    if (child == 0) {
        InstanceGuard second;
        const bool took = second.Acquire(dir.path, [](const std::string&) {});
        const bool opened = SendOpen(dir.path, "/tmp/songs/a.qkn");
        const bool raised = SendRaise(dir.path);
        const bool longOne = SendOpen(dir.path, longName);
        const bool relative = SendOpen(dir.path, "b.qkn", 100);  // never sent: not absolute
        ::_exit(!took && opened && raised && longOne && !relative ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int i = 0; i < 200; ++i) {
        {
            std::lock_guard<std::mutex> lock(m);
            if (got.size() >= 3)
                break;
        }
        ::usleep(10000);
    }
    first.Release();
    EXPECT_EQ(got, (std::vector<std::string>{"/tmp/songs/a.qkn", "", longName}));
}

}  // namespace
