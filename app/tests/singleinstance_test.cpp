/*
 * Checks the single-instance channel in a folder. ParseInstanceRequest turns a message into a
 * request: an empty string for RAISE, the path for OPEN with an absolute path, and nothing for
 * anything else. The first InstanceGuard::Acquire takes the folder and calls its callbacks for
 * each request. A second process then fails to acquire and instead hands its request over with
 * SendOpen, SendRaise or SendSync. SendSync only succeeds once the first program calls the answer
 * it was given.
 */
#include "app/core/singleinstance.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/tempdir.h"

namespace fs = std::filesystem;
using namespace qk::app;

namespace {

using qk::apptest::TempDir;

// RAISE must be the exact word, and OPEN keeps the spaces inside the path.
TEST(InstanceRequest, OnlyRaiseOrAnAbsolutePathIsARequest) {
    EXPECT_EQ(ParseInstanceRequest("RAISE"), std::string());
    EXPECT_EQ(ParseInstanceRequest("OPEN /home/u/My Song.qkn"), std::string("/home/u/My Song.qkn"));
    // Refused: the wrong case, extra characters, an empty or relative path, a path holding a NUL
    // byte (the explicit length 13 keeps the NUL in the string), a path of over 5000 characters,
    // and unknown words.
    const std::string refused[] = {"", "RAISE!", "raise", "OPEN ", "OPEN song.qkn", "OPEN ../a.qkn",
                                   std::string("OPEN /a\0b.qkn", 13), "OPEN /" + std::string(5000, 'a'), "QUIT"};
    for (const std::string& r : refused)
        EXPECT_FALSE(ParseInstanceRequest(r).has_value()) << r;
}

TEST(InstanceRequest, TheSecondStartHandsItsFileToTheFirst) {
    TempDir dir;
    // The request callback can run on another thread, so the list it fills is guarded.
    std::mutex m;
    std::vector<std::string> got;
    InstanceGuard first;
    ASSERT_TRUE(first.Acquire(dir.path, [&](const std::string& file) {
        std::lock_guard<std::mutex> lock(m);
        got.push_back(file);
    }));
    const std::string longName = "/tmp/" + std::string(600, 'n') + "/song with spaces.qkn";
    // The second start runs in a forked process, as a real second launch would. It reports through
    // its exit status, and _exit keeps the child from running the parent's test teardown.
    const pid_t child = ::fork();
    if (child == 0) {
        InstanceGuard second;
        const bool took = second.Acquire(dir.path, [](const std::string&) {});
        const bool opened = SendOpen(dir.path, "/tmp/songs/a.qkn");
        const bool raised = SendRaise(dir.path);
        const bool longOne = SendOpen(dir.path, longName);
        // A relative path must make SendOpen fail, so nothing for it reaches the first process.
        const bool relative = SendOpen(dir.path, "b.qkn", 100);  // never sent: not absolute
        ::_exit(!took && opened && raised && longOne && !relative ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Poll for up to 200 × 10 ms = 2 s for the three requests, checking under the lock and
    // sleeping outside it.
    for (int i = 0; i < 200; ++i) {
        {
            std::lock_guard<std::mutex> lock(m);
            if (got.size() >= 3)
                break;
        }
        ::usleep(10000);
    }
    first.Release();
    // Requests arrive in the order sent. RAISE shows up as the empty string, and the 600-character
    // name arrives whole.
    EXPECT_EQ(got, (std::vector<std::string>{"/tmp/songs/a.qkn", "", longName}));
}

TEST(InstanceRequest, SyncIsAnsweredOnlyWhenTheProgramSaysItIsIdle) {
    TempDir dir;
    std::mutex m;
    std::vector<std::function<void()>> waiting;
    std::vector<std::string> requests;
    InstanceGuard first;
    ASSERT_TRUE(first.Acquire(
        dir.path,
        [&](const std::string& file) {
            std::lock_guard<std::mutex> lock(m);
            requests.push_back(file);
        },
        [&](std::function<void()> answer) {
            std::lock_guard<std::mutex> lock(m);
            // The answer is stored, not called, so the test decides when the program counts as
            // idle.
            waiting.push_back(std::move(answer));
        }));
    // taken waits up to 500 × 10 ms = 5 s for a stored answer, removes it from the queue and
    // returns it. It returns an empty function if none comes.
    const auto taken = [&] {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard<std::mutex> lock(m);
                if (!waiting.empty()) {
                    auto answer = std::move(waiting.front());
                    waiting.erase(waiting.begin());
                    return answer;
                }
            }
            ::usleep(10000);
        }
        return std::function<void()>();
    };
    // Answered: the sender hears "OK".
    std::thread answered([&] {
        if (auto answer = taken())
            answer();
    });
    // The helper thread calls the answer, so SendSync returns true well within its 5000 limit.
    EXPECT_TRUE(SendSync(dir.path, 5000));
    answered.join();
    // Never answered: the sender's time runs out.
    EXPECT_FALSE(SendSync(dir.path, 200));
    // The sync that timed out had still queued an answer, which is taken here and never called.
    EXPECT_TRUE(taken());
    // Dropped unanswered: the connection closes and the sender knows at once.
    std::thread dropped([&] { taken(); });
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(SendSync(dir.path, 20000));
    // Returning well inside 10 s against a 20000 limit shows the sender saw the drop rather than
    // waiting out its time.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));
    dropped.join();
    // A "SYNC" is no file to open, and nobody listening answers nothing.
    first.Release();
    // A SYNC never reaches the open-file callback.
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(SendSync(dir.path, 200));
}

}  // namespace
