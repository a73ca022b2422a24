// One program per user and desktop: the first start holds a lock in a private
// folder (0700, ours) and listens on a local socket there; a later start finds
// the lock taken, sends the fixed word "RAISE" (or "OPEN " and the absolute
// path of the file it was started on) over the socket and ends. The first
// start checks the peer's user (SO_PEERCRED) and ignores anything else.
// "SYNC" asks the first start to answer "OK" on the same connection once it
// has handled what it was given before and stands idle: what a program that
// drives it (a test) waits on instead of a fixed time. Only "SYNC" is also
// taken from the administrator (it changes nothing).
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace qk::app {

// $XDG_RUNTIME_DIR/quintalark when that is an absolute folder of ours, else
// /tmp/quintalark-<uid>. Made 0700 when missing; empty when the folder exists
// but is not ours or is open to others.
std::filesystem::path InstanceFolder();

class InstanceGuard {
public:
    InstanceGuard() = default;
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // True when this process is the first: it then listens, and `onRequest`
    // runs (on the listening thread) for every valid request from the same
    // user, with the file to open (empty: only come to the front). False when
    // another instance holds the lock (or the folder is unusable).
    // `onSync` runs (on the listening thread) for every "SYNC", with the
    // answer to call once idle (from any thread; dropping it unanswered
    // closes the connection).
    bool Acquire(const std::filesystem::path& folder, std::function<void(const std::string& file)> onRequest,
                 std::function<void(std::function<void()> answer)> onSync = {});
    bool Acquire(const std::filesystem::path& folder, std::function<void()> onRaise) {
        return Acquire(folder, [onRaise = std::move(onRaise)](const std::string&) {
            if (onRaise)
                onRaise();
        });
    }
    // Stops listening and releases the lock.
    void Release();
    bool IsPrimary() const { return lockFd_ >= 0; }

private:
    void Listen();
    int lockFd_ = -1;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::function<void(const std::string&)> onRequest_;
    std::function<void(std::function<void()>)> onSync_;
    std::thread thread_;
    std::filesystem::path socketPath_;
};

// Asks the running instance to come to the front; false when none answered
// within `timeoutMs`.
bool SendRaise(const std::filesystem::path& folder, int timeoutMs = 2000);
// Asks the running instance to open `file` (an absolute path) and come to the
// front; false when none answered within `timeoutMs` or the path is not one
// that can be handed over (relative, too long).
bool SendOpen(const std::filesystem::path& folder, const std::filesystem::path& file, int timeoutMs = 2000);

// Asks the running instance to answer once it stands idle; true when it
// answered within `timeoutMs`.
bool SendSync(const std::filesystem::path& folder, int timeoutMs = 30000);

// What a request's bytes ask for: nullopt when they are no valid request, an
// empty string for "RAISE", the absolute path for "OPEN <path>".
std::optional<std::string> ParseInstanceRequest(const std::string& bytes);

}  // namespace qk::app
