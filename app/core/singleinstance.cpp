/*
 * Keeps one running instance per user: the first process takes an exclusive flock on a lock file
 * in a user-owned folder and listens on a Unix socket beside it, and later processes send it
 * requests. Requests are "RAISE", "OPEN " followed by an absolute path, or "SYNC", which is
 * answered with "OK". A listener thread accepts them and calls the callbacks given to Acquire from
 * that thread; Release wakes it through a pipe, joins it and removes the socket.
 */
#include "app/core/singleinstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace qk::app {

namespace {

constexpr char kRaise[] = "RAISE";
constexpr char kOpen[] = "OPEN ";
constexpr char kSync[] = "SYNC";
// sizeof kOpen counts the terminator, so a request may be 4096 + 6 = 4102 bytes.
constexpr size_t kMaxRequest = 4096 + sizeof kOpen;

// Creates the folder with mode 0700 if lstat finds nothing, then accepts it only as a directory,
// not a symlink to one, owned by the effective user, with no group or other bits.
bool PrivateFolder(const fs::path& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        if (::mkdir(dir.c_str(), 0700) != 0)
            return false;
        if (::lstat(dir.c_str(), &st) != 0)
            return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool FillAddress(const fs::path& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string s = path.string();
    // The path needs room for its terminator in sun_path, so one of exactly that size is refused.
    if (s.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    return true;
}

}  // namespace

fs::path InstanceFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') {
        struct stat st {};
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
            const fs::path dir = fs::path(runtime) / "quintalark";
            // An empty path means no usable folder; Acquire and the senders then fail at once.
            return PrivateFolder(dir) ? dir : fs::path();
        }
    }
    const fs::path dir = fs::path("/tmp") / ("quintalark-" + std::to_string(::geteuid()));
    return PrivateFolder(dir) ? dir : fs::path();
}

InstanceGuard::~InstanceGuard() { Release(); }

std::optional<std::string> ParseInstanceRequest(const std::string& bytes) {
    // "RAISE" gives an empty string, distinct from nullopt for a refused request.
    if (bytes == kRaise)
        return std::string();
    // At least one byte must follow "OPEN "; e.g. "OPEN /a" gives "/a", while "OPEN " alone, "OPEN
    // a" or an unknown word gives nothing.
    if (bytes.size() <= sizeof kOpen - 1 || bytes.size() > kMaxRequest || bytes.compare(0, sizeof kOpen - 1, kOpen) != 0)
        return std::nullopt;
    std::string path = bytes.substr(sizeof kOpen - 1);
    if (path.front() != '/' || path.find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

bool InstanceGuard::Acquire(const fs::path& folder, std::function<void(const std::string&)> onRequest,
                            std::function<void(std::function<void()>)> onSync) {
    // Fails when the folder is unusable or this guard already holds the lock.
    if (folder.empty() || lockFd_ >= 0)
        return false;
    const fs::path lock = folder / "lock";
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // Non-blocking, so this fails at once while another process holds the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    lockFd_ = fd;
    onRequest_ = std::move(onRequest);
    onSync_ = std::move(onSync);
    socketPath_ = folder / "ipc";
    ::unlink(socketPath_.c_str());  // a stale socket of an ended instance
    sockaddr_un addr;
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ >= 0 && FillAddress(socketPath_, addr) &&
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(listenFd_, 4) == 0 &&
        ::pipe2(wakeFds_, O_CLOEXEC) == 0) {
        thread_ = std::thread([this] { Listen(); });
    } else if (listenFd_ >= 0) {
        // Still the first instance; it just cannot be raised.
        ::close(listenFd_);
        listenFd_ = -1;
    }
    return true;
}

void InstanceGuard::Listen() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        // A failed poll, e.g. one interrupted by a signal, is retried.
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Any event on the wake pipe ends the thread; Release writes the byte.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        ucred cred {};
        socklen_t len = sizeof cred;
        // Requests come from the same user; "SYNC", which only answers, from
        // the administrator too (a test driving the program as another user).
        const bool credentials = ::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0;
        const bool sameUser = credentials && cred.uid == ::geteuid();
        // Root passes here, but further down only for a SYNC request.
        bool ok = credentials && (sameUser || cred.uid == 0);
        // The request is read to its end (the sender closes), at most a
        // path's length, within a second.
        std::string request;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (ok) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd in{c, POLLIN, 0};
            // One deadline covers the whole read, so a silent or slow sender loses the connection
            // after a second.
            if (left.count() <= 0 || ::poll(&in, 1, static_cast<int>(left.count())) <= 0) {
                ok = false;
                break;
            }
            char buf[512];
            const ssize_t n = ::read(c, buf, sizeof buf);
            if (n == 0)
                break;
            // A request longer than kMaxRequest is refused, not cut short.
            if (n < 0 || request.size() + static_cast<size_t>(n) > kMaxRequest) {
                ok = false;
                break;
            }
            request.append(buf, static_cast<size_t>(n));
        }
        ok = ok && (sameUser || request == kSync);
        if (ok && request == kSync && onSync_) {
            // The connection stays open for the answer; it closes with the
            // last copy of the answer, answered or not.
            const auto conn = std::shared_ptr<int>(new int(c), [](int* fd) {
                ::close(*fd);
                delete fd;
            });
            // onSync_ may run the answer later or on another thread; the listener goes on to the
            // next connection meanwhile.
            onSync_([conn] {
                static constexpr char kOk[] = "OK\n";
                (void)!::send(*conn, kOk, sizeof kOk - 1, MSG_NOSIGNAL);
            });
            continue;
        }
        ::close(c);
        // onRequest_ runs on the listener thread, and another connection waits until it returns.
        const std::optional<std::string> file = ok ? ParseInstanceRequest(request) : std::nullopt;
        if (file && onRequest_)
            onRequest_(*file);
    }
}

void InstanceGuard::Release() {
    // The wake byte goes out before the join and the descriptors close after it, so the thread
    // never polls a closed descriptor.
    if (thread_.joinable()) {
        const char b = 1;
        (void)!::write(wakeFds_[1], &b, 1);
        thread_.join();
    }
    for (int* fd : {&wakeFds_[0], &wakeFds_[1], &listenFd_})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    // The socket file is removed only when this guard held the lock, so a guard that failed to get
    // it leaves the owner's socket alone.
    if (lockFd_ >= 0) {
        ::unlink(socketPath_.c_str());
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

namespace {
// Retries the connect every 50 ms until the timeout; the do loop makes one attempt even for a
// timeout of 0. True only when every byte went out; no answer is awaited.
bool Send(const fs::path& folder, const std::string& request, int timeoutMs) {
    sockaddr_un addr;
    if (folder.empty() || !FillAddress(folder / "ipc", addr))
        return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0)
            return false;
        if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            size_t done = 0;
            while (done < request.size()) {
                const ssize_t n = ::send(s, request.data() + done, request.size() - done, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
            ::close(s);
            return done == request.size();
        }
        ::close(s);
        // The first instance may not listen yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

}  // namespace

// One connect attempt, no retry. Shutting the write side gives the listener's read its end, then
// up to timeoutMs are spent waiting for the first bytes to be "OK".
bool SendSync(const fs::path& folder, int timeoutMs) {
    sockaddr_un addr;
    if (folder.empty() || !FillAddress(folder / "ipc", addr))
        return false;
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    bool answered = false;
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(s, kSync, sizeof kSync - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kSync - 1) &&
        ::shutdown(s, SHUT_WR) == 0) {
        pollfd in{s, POLLIN, 0};
        char buf[8];
        answered = ::poll(&in, 1, timeoutMs) > 0 && ::recv(s, buf, sizeof buf, 0) >= 2 && buf[0] == 'O' && buf[1] == 'K';
    }
    ::close(s);
    return answered;
}

bool SendRaise(const fs::path& folder, int timeoutMs) { return Send(folder, kRaise, timeoutMs); }

bool SendOpen(const fs::path& folder, const fs::path& file, int timeoutMs) {
    const std::string request = kOpen + file.string();
    // Checked with the listener's own parser, so a relative path or one too long fails here
    // without connecting.
    if (!ParseInstanceRequest(request))
        return false;
    return Send(folder, request, timeoutMs);
}

}  // namespace qk::app
