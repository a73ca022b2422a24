#include "platform/embed/serverlink.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/archive.h"
#include "platform/readfile.h"
#include "platform/safesave.h"

extern char** environ;

namespace qk {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

int Remaining(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Waits until the descriptor is ready; 1 ready, 0 timeout, -1 error or hang-up
// with nothing to read.
int WaitFor(int fd, short events, Clock::time_point deadline, bool forever) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, forever ? -1 : Remaining(deadline));
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return -1;
        if (rc == 0) return 0;
        if (p.revents & events) return 1;
        return -1;
    }
}

bool WriteAll(int fd, const uint8_t* data, std::size_t size, Clock::time_point deadline, bool forever) {
    while (size > 0) {
        if (WaitFor(fd, POLLOUT, deadline, forever) != 1) return false;
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// 1 read, 0 timeout, -1 error or end.
int ReadAll(int fd, uint8_t* data, std::size_t size, Clock::time_point deadline, bool forever) {
    while (size > 0) {
        const int w = WaitFor(fd, POLLIN, deadline, forever);
        if (w != 1) return w;
        const ssize_t n = ::recv(fd, data, size, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return -1;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 1;
}

bool WriteFramed(int fd, const std::vector<uint8_t>& bytes, Clock::time_point deadline, bool forever) {
    if (bytes.size() > kMaxEmbedMessage) return false;
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    const uint8_t head[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    return WriteAll(fd, head, 4, deadline, forever) && WriteAll(fd, bytes.data(), bytes.size(), deadline, forever);
}

std::optional<std::vector<uint8_t>> ReadFramed(int fd, Clock::time_point deadline, bool forever, bool* timedOut) {
    if (timedOut != nullptr) *timedOut = false;
    uint8_t head[4];
    int rc = ReadAll(fd, head, 4, deadline, forever);
    if (rc == 1) {
        const uint32_t n = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
        if (n > kMaxEmbedMessage) return std::nullopt;
        std::vector<uint8_t> bytes(n);
        rc = ReadAll(fd, bytes.data(), n, deadline, forever);
        if (rc == 1) return bytes;
    }
    if (rc == 0 && timedOut != nullptr) *timedOut = true;
    return std::nullopt;
}

void WriteBytesField(ArchiveWriter& out, const std::vector<uint8_t>& bytes) {
    out.WriteU32(static_cast<uint32_t>(bytes.size()));
    out.WriteBytes(bytes);
}

std::vector<uint8_t> ReadBytesField(ArchiveReader& in, const char* what) {
    const uint32_t n = in.ReadU32();
    in.CheckCount(n, 1, what);
    return in.ReadByteVector(n);
}

bool PlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

std::vector<uint8_t> EmbedRequest::Encode() const {
    ArchiveWriter out;
    out.WriteU32(static_cast<uint32_t>(op));
    out.WriteI32(verb);
    out.WriteString(classId);
    WriteBytesField(out, storage);
    out.WriteI32(dpiX);
    out.WriteI32(dpiY);
    return out.TakeBytes();
}

EmbedRequest EmbedRequest::Decode(const std::vector<uint8_t>& bytes) {
    ArchiveReader in(bytes);
    EmbedRequest r;
    const uint32_t op = in.ReadU32();
    if (op != uint32_t(EmbedOp::Update) && op != uint32_t(EmbedOp::DoVerb)) throw FormatError("unknown request");
    r.op = static_cast<EmbedOp>(op);
    r.verb = in.ReadI32();
    r.classId = in.ReadString();
    r.storage = ReadBytesField(in, "bytes of the item's storage");
    r.dpiX = in.ReadI32();
    r.dpiY = in.ReadI32();
    if (r.dpiX < 1 || r.dpiY < 1 || r.dpiX > 10000 || r.dpiY > 10000) throw FormatError("resolution out of range");
    if (!in.AtEnd()) throw FormatError("bytes follow the request");
    return r;
}

std::vector<uint8_t> EmbedReply::Encode() const {
    ArchiveWriter out;
    out.WriteU8(ok ? 1 : 0);
    out.WriteString(error);
    WriteBytesField(out, storage);
    out.WriteI32(extent.cx);
    out.WriteI32(extent.cy);
    WriteBytesField(out, presentation.ToBytes());
    out.WriteU8(changed ? 1 : 0);
    return out.TakeBytes();
}

EmbedReply EmbedReply::Decode(const std::vector<uint8_t>& bytes) {
    ArchiveReader in(bytes);
    EmbedReply r;
    r.ok = in.ReadU8() != 0;
    r.error = in.ReadString();
    r.storage = ReadBytesField(in, "bytes of the item's storage");
    r.extent.cx = in.ReadI32();
    r.extent.cy = in.ReadI32();
    if (r.extent.cx < 0 || r.extent.cy < 0 || r.extent.cx > 1000000 || r.extent.cy > 1000000)
        throw FormatError("the extent is out of range");
    r.presentation = Presentation::FromBytes(ReadBytesField(in, "bytes of the presentation"));
    r.changed = in.ReadU8() != 0;
    if (!in.AtEnd()) throw FormatError("bytes follow the reply");
    return r;
}

bool WriteMessage(int fd, const std::vector<uint8_t>& bytes, milliseconds timeout) {
    return WriteFramed(fd, bytes, Clock::now() + timeout, timeout.count() < 0);
}

std::optional<std::vector<uint8_t>> ReadMessage(int fd, milliseconds timeout, bool* timedOut) {
    return ReadFramed(fd, Clock::now() + timeout, timeout.count() < 0, timedOut);
}

// ---- registration ---------------------------------------------------------

std::vector<std::pair<std::string, std::string>> ServerRegistry::Entries() const {
    std::vector<std::pair<std::string, std::string>> entries;
    FileBytes file = ReadRegularFile(File(), 1 << 20);
    if (!file) return entries;
    std::istringstream lines(std::string(file.bytes.begin(), file.bytes.end()));
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos || eq == 0) continue;
        entries.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return entries;
}

void ServerRegistry::Register(const std::string& classId, const std::string& program) const {
    std::string text = "# Item servers: <class id>=<program in this folder>\n";
    bool replaced = false;
    for (const auto& [id, prog] : Entries()) {
        if (id == classId) {
            if (!replaced) text += classId + "=" + program + "\n";
            replaced = true;
        } else {
            text += id + "=" + prog + "\n";
        }
    }
    if (!replaced) text += classId + "=" + program + "\n";
    SaveFileBytes(File(), std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::optional<std::filesystem::path> ServerRegistry::Find(const std::string& classId) const {
    for (const auto& [id, prog] : Entries()) {
        if (id != classId) continue;
        if (!PlainFileName(prog)) return std::nullopt;
        const std::filesystem::path path = appDir_ / prog;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0)
            return std::nullopt;
        return path;
    }
    return std::nullopt;
}

// ---- the container's link ---------------------------------------------------

ServerLink::ServerLink(std::filesystem::path program, std::vector<std::string> extraArgs)
    : program_(std::move(program)), extraArgs_(std::move(extraArgs)) {}

ServerLink::~ServerLink() { Stop(); }

bool ServerLink::Start(Message& error) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        error = Message(kEmbedCannotStart, {program_.string()});
        return false;
    }
    // The server's end becomes its descriptor 3 (dup2 clears close-on-exec).
    constexpr int kServerFd = 3;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kServerFd);
    std::vector<std::string> argv = {program_.string(), kEmbeddingSwitch, std::to_string(kServerFd)};
    argv.insert(argv.end(), extraArgs_.begin(), extraArgs_.end());
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        error = Message(kEmbedCannotStart, {program_.string()});
        return false;
    }
    pid_ = pid;
    fd_ = fds[0];
    return true;
}

void ServerLink::Stop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (pid_ <= 0) return;
    // Its socket closed, a server ends by itself; one that does not is killed.
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

ServerLink::Result ServerLink::Call(const EmbedRequest& request, milliseconds timeout) {
    Result result;
    const bool starting = pid_ <= 0;
    if (starting && !Start(result.error)) return result;
    const auto deadline = Clock::now() + timeout + (starting ? kServerStartAllowance : milliseconds(0));
    bool timedOut = false;
    std::optional<std::vector<uint8_t>> answer;
    if (WriteFramed(fd_, request.Encode(), deadline, false)) answer = ReadFramed(fd_, deadline, false, &timedOut);
    else timedOut = Remaining(deadline) == 0;
    if (!answer) {
        // A hung server is killed at once; one that went is collected.
        if (pid_ > 0) ::kill(pid_, SIGKILL);
        Stop();
        result.error = Message(timedOut ? kEmbedTimeout : kEmbedServerEnded);
        return result;
    }
    try {
        result.reply = EmbedReply::Decode(*answer);
    } catch (const FormatError& e) {
        if (pid_ > 0) ::kill(pid_, SIGKILL);
        Stop();
        result.error = Message(kEmbedServerFailed, {e.what()});
        return result;
    }
    if (!result.reply->ok) {
        result.error = Message(kEmbedServerFailed, {result.reply->error});
        result.reply.reset();
    }
    return result;
}

namespace {

Message CallOnItem(ServerLink& link, EmbeddedItem& item, EmbedOp op, int verb, int dpi, milliseconds timeout,
                   bool* changed) {
    EmbedRequest request;
    request.op = op;
    request.verb = verb;
    request.classId = item.classId;
    request.storage = item.storage;
    request.dpiX = request.dpiY = dpi;
    ServerLink::Result r = link.Call(request, timeout);
    if (!r.reply) return r.error;
    item.storage = std::move(r.reply->storage);
    item.extent = r.reply->extent;
    item.presentation = std::move(r.reply->presentation);
    if (changed != nullptr) *changed = r.reply->changed;
    return {};
}

}  // namespace

Message UpdateItem(ServerLink& link, EmbeddedItem& item, int dpi, milliseconds timeout, bool* changed) {
    return CallOnItem(link, item, EmbedOp::Update, 0, dpi, timeout, changed);
}

Message DoItemVerb(ServerLink& link, EmbeddedItem& item, int verb, int dpi, milliseconds timeout, bool* changed) {
    return CallOnItem(link, item, EmbedOp::DoVerb, verb, dpi, timeout, changed);
}

int ServeOne(int fd, const std::function<EmbedReply(const EmbedRequest&)>& handler) {
    std::optional<std::vector<uint8_t>> bytes = ReadFramed(fd, Clock::now(), true, nullptr);
    if (!bytes) return 0;
    EmbedReply reply;
    try {
        reply = handler(EmbedRequest::Decode(*bytes));
    } catch (const std::exception& e) {
        reply = EmbedReply{};
        reply.ok = false;
        reply.error = e.what();
    }
    return WriteFramed(fd, reply.Encode(), Clock::now(), true) ? 1 : -1;
}

}  // namespace qk
