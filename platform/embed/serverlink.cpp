/*
 * Carries requests from a container to an item server process over a Unix socket pair and back,
 * and keeps the files that map class ids to server programs. Each message is a 4-byte
 * little-endian length followed by that many bytes, sent and received through an EmbedWait that
 * reports each descriptor as ready, timed out or cancelled. ServerLink starts the server on the
 * first Call, handing it its socket end as descriptor 3, and kills and collects it after any
 * failed transfer or undecodable reply. UpdateItem and DoItemVerb copy a successful reply into the
 * EmbeddedItem; ServeOne is the server's side, answering one request per call.
 */
#include "platform/embed/serverlink.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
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

// Milliseconds left before the deadline, as a poll timeout: 0 once it has passed, capped at 2^30
// so it fits in an int.
int Remaining(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// The plain wait: poll.
class PlainWait : public EmbedWait {
public:
    // forever passes poll's infinite timeout, -1; after EINTR the poll is retried with the time
    // then remaining.
    Outcome Wait(int fd, short events, Clock::time_point deadline, bool forever) override {
        for (;;) {
            pollfd p{fd, events, 0};
            const int rc = ::poll(&p, 1, forever ? -1 : Remaining(deadline));
            if (rc < 0 && errno == EINTR) continue;
            // An error or a hang-up is for the read or write to find.
            if (rc != 0) return Outcome::Ready;
            return Outcome::TimedOut;
        }
    }
};

// What a transfer came to.
enum Transfer { kDone = 1, kTimedOut = 0, kBroken = -1, kCancelled = -2 };

// Maps the wait's outcome onto a Transfer; only Ready lets the caller go on to send or recv.
Transfer WaitFor(int fd, short events, Clock::time_point deadline, bool forever, EmbedWait& wait) {
    switch (wait.Wait(fd, events, deadline, forever)) {
    case EmbedWait::Outcome::Ready:
        return kDone;
    case EmbedWait::Outcome::TimedOut:
        return kTimedOut;
    case EmbedWait::Outcome::Cancelled:
        break;
    }
    return kCancelled;
}

Transfer WriteAll(int fd, const uint8_t* data, std::size_t size, Clock::time_point deadline, bool forever,
                  EmbedWait& wait) {
    while (size > 0) {
        if (const Transfer w = WaitFor(fd, POLLOUT, deadline, forever, wait); w != kDone) return w;
        // MSG_NOSIGNAL makes a closed peer an error instead of SIGPIPE, and MSG_DONTWAIT keeps the
        // call from blocking if readiness went away; EAGAIN then loops back to wait.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Nothing sent, or any other error, ends the transfer as broken.
        if (n <= 0) return kBroken;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return kDone;
}

Transfer ReadAll(int fd, uint8_t* data, std::size_t size, Clock::time_point deadline, bool forever,
                 EmbedWait& wait) {
    while (size > 0) {
        if (const Transfer w = WaitFor(fd, POLLIN, deadline, forever, wait); w != kDone) return w;
        const ssize_t n = ::recv(fd, data, size, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // n == 0 is the peer closing before all the bytes came, which counts as broken.
        if (n <= 0) return kBroken;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return kDone;
}

Transfer WriteFramed(int fd, const std::vector<uint8_t>& bytes, Clock::time_point deadline, bool forever,
                     EmbedWait& wait) {
    // A message over kMaxEmbedMessage is never sent, so its length always fits the 32-bit header.
    if (bytes.size() > kMaxEmbedMessage) return kBroken;
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    // Little-endian length: a 300-byte message gives the header 0x2C 0x01 0x00 0x00.
    const uint8_t head[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    const Transfer t = WriteAll(fd, head, 4, deadline, forever, wait);
    return t != kDone ? t : WriteAll(fd, bytes.data(), bytes.size(), deadline, forever, wait);
}

Transfer ReadFramed(int fd, Clock::time_point deadline, bool forever, EmbedWait& wait, std::vector<uint8_t>& bytes) {
    uint8_t head[4];
    const Transfer t = ReadAll(fd, head, 4, deadline, forever, wait);
    if (t != kDone) return t;
    const uint32_t n = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
    // The announced length is checked before allocating, so a corrupt header cannot ask for more
    // than kMaxEmbedMessage bytes.
    if (n > kMaxEmbedMessage) return kBroken;
    bytes.assign(n, 0);
    return ReadAll(fd, bytes.data(), n, deadline, forever, wait);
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

// A registry entry must name a file directly in the application folder: not empty, not . or ..,
// with no slash and no NUL.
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
    // Only Update and DoVerb are accepted, and the check comes before the cast, so op never holds
    // another value.
    if (op != uint32_t(EmbedOp::Update) && op != uint32_t(EmbedOp::DoVerb)) throw FormatError("unknown request");
    r.op = static_cast<EmbedOp>(op);
    r.verb = in.ReadI32();
    r.classId = in.ReadString();
    r.storage = ReadBytesField(in, "bytes of the item's storage");
    r.dpiX = in.ReadI32();
    r.dpiY = in.ReadI32();
    // Resolution must lie within 1 to 10000 on both axes.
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
    // The same extent bound as an EmbeddedItem's, up to 1000000 per axis.
    if (r.extent.cx < 0 || r.extent.cy < 0 || r.extent.cx > 1000000 || r.extent.cy > 1000000)
        throw FormatError("the extent is out of range");
    // The presentation is its own length-prefixed field, so FromBytes sees exactly its bytes and
    // refuses any trailing ones.
    r.presentation = Presentation::FromBytes(ReadBytesField(in, "bytes of the presentation"));
    r.changed = in.ReadU8() != 0;
    if (!in.AtEnd()) throw FormatError("bytes follow the reply");
    return r;
}

bool WriteMessage(int fd, const std::vector<uint8_t>& bytes, milliseconds timeout) {
    PlainWait wait;
    // A negative timeout means waiting without limit.
    return WriteFramed(fd, bytes, Clock::now() + timeout, timeout.count() < 0, wait) == kDone;
}

std::optional<std::vector<uint8_t>> ReadMessage(int fd, milliseconds timeout, bool* timedOut) {
    PlainWait wait;
    std::vector<uint8_t> bytes;
    const Transfer t = ReadFramed(fd, Clock::now() + timeout, timeout.count() < 0, wait, bytes);
    // timedOut tells a missed deadline from a broken or closed socket; both give nullopt.
    if (timedOut != nullptr) *timedOut = t == kTimedOut;
    if (t != kDone) return std::nullopt;
    return bytes;
}

// ---- registration ---------------------------------------------------------

namespace {

using RegistryLines = std::vector<std::pair<std::string, std::string>>;

// Reads the file with a 1 MiB limit; an empty path or a file that cannot be read gives no entries.
// Each line splits at its first '=', so 'a=b=c' gives key 'a' and value 'b=c'.
RegistryLines ReadRegistryFile(const std::filesystem::path& file) {
    RegistryLines entries;
    if (file.empty()) return entries;
    FileBytes bytes = ReadRegularFile(file, 1 << 20);
    if (!bytes) return entries;
    std::istringstream lines(std::string(bytes.bytes.begin(), bytes.bytes.end()));
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t eq = line.find('=');
        // A trailing CR is already gone; blank lines, '#' lines and lines without a key before '='
        // are skipped.
        if (line.empty() || line[0] == '#' || eq == std::string::npos || eq == 0) continue;
        entries.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return entries;
}

// Holds the registration file's folder locked (flock on the folder itself,
// which needs no right to write it): a program and its item server start
// together and both register, and one's read-then-write must not drop the
// line the other wrote meanwhile.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // flock is retried while a signal interrupts it; a folder that cannot be opened leaves the
        // writer to go on unlocked.
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // lets the lock go
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

// The file's lines with the class id's line added or replaced, written whole.
void WriteRegistryFile(const std::filesystem::path& file, const std::string& classId, const std::string& program) {
    const FolderLock lock(file.parent_path());
    // The header is written fresh each time; '#' lines already in the file are skipped by
    // ReadRegistryFile and not kept.
    std::string text = "# Item servers: <class id>=<program in the application folder>\n";
    bool replaced = false;
    for (const auto& [id, prog] : ReadRegistryFile(file)) {
        if (id == classId) {
            // The first line for the class id is replaced in place and later lines for it are
            // dropped, so the file ends with exactly one line for it.
            if (!replaced) text += classId + "=" + program + "\n";
            replaced = true;
        } else {
            text += id + "=" + prog + "\n";
        }
    }
    if (!replaced) text += classId + "=" + program + "\n";
    SaveFileBytes(file, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::optional<std::string> ProgramOf(const RegistryLines& lines, const std::string& classId) {
    for (const auto& [id, prog] : lines)
        if (id == classId) return prog;
    return std::nullopt;
}

// Failures that say the folder is not the user's to write.
bool NotWritable(const SaveError& e) {
    return e.Errno() == EACCES || e.Errno() == EPERM || e.Errno() == EROFS;
}

}  // namespace

// Application-folder entries come first; a user-file line is added only for a class id not yet
// present, so the application file wins and the first user line wins among duplicates.
std::vector<std::pair<std::string, std::string>> ServerRegistry::Entries() const {
    RegistryLines entries = ReadRegistryFile(File());
    for (auto& line : ReadRegistryFile(UserFile()))
        if (!ProgramOf(entries, line.first)) entries.push_back(std::move(line));
    return entries;
}

ServerRegistry::Written ServerRegistry::Register(const std::string& classId, const std::string& program) const {
    const std::filesystem::path own = appDir_ / program;
    // Nothing is written when Find already resolves the class id to this program in the
    // application folder.
    if (Find(classId) == own) return Written::Nothing;
    try {
        WriteRegistryFile(File(), classId, program);
        return Written::AppFolder;
    } catch (const SaveError& e) {
        // Only a permission or read-only failure falls back to the user folder, and only when one
        // is set; any other save error is rethrown.
        if (userDir_.empty() || !NotWritable(e)) throw;
    }
    if (ProgramOf(ReadRegistryFile(UserFile()), classId) == program) return Written::Nothing;
    std::error_code ec;
    // A failure to create the folder is ignored here; it shows up when the file is written.
    std::filesystem::create_directories(userDir_, ec);
    WriteRegistryFile(UserFile(), classId, program);
    return Written::UserFolder;
}

std::optional<std::filesystem::path> ServerRegistry::Find(const std::string& classId) const {
    // The application file is tried first, then the user file. An entry is used only if it is a
    // plain name that resolves inside appDir_ to a regular file the owner may execute.
    for (const std::filesystem::path& file : {File(), UserFile()}) {
        const std::optional<std::string> prog = ProgramOf(ReadRegistryFile(file), classId);
        if (!prog || !PlainFileName(*prog)) continue;
        const std::filesystem::path path = appDir_ / *prog;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0) continue;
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
    // The server's arguments: its program path, kEmbeddingSwitch, the descriptor number 3, then
    // the extra arguments.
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
        // Checks for the exit up to 50 times, 10 ms apart, about half a second, before SIGKILL and
        // a blocking waitpid.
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

ServerLink::Result ServerLink::Call(const EmbedRequest& request, milliseconds timeout, EmbedWait* wait) {
    Result result;
    PlainWait plain;
    EmbedWait& waiting = wait != nullptr ? *wait : plain;
    // A link with no live server starts one first, and its deadline then also gets
    // kServerStartAllowance.
    const bool starting = pid_ <= 0;
    if (starting && !Start(result.error)) return result;
    waiting.ForServer(program_, starting);
    const bool forever = timeout.count() < 0;
    const auto deadline =
        forever ? Clock::time_point::max() : Clock::now() + timeout + (starting ? kServerStartAllowance : milliseconds(0));
    std::vector<uint8_t> answer;
    Transfer t = WriteFramed(fd_, request.Encode(), deadline, forever, waiting);
    if (t == kDone) t = ReadFramed(fd_, deadline, forever, waiting, answer);
    if (t != kDone) {
        // A hung server, or one the user stopped waiting for, is killed at
        // once; one that went is collected.
        if (pid_ > 0) ::kill(pid_, SIGKILL);
        Stop();
        result.error = Message(t == kTimedOut ? kEmbedTimeout : t == kCancelled ? kEmbedCancelled : kEmbedServerEnded);
        return result;
    }
    try {
        result.reply = EmbedReply::Decode(answer);
    } catch (const FormatError& e) {
        // A reply that does not decode is treated like a broken server: killed, collected, and
        // reported with the decode error.
        if (pid_ > 0) ::kill(pid_, SIGKILL);
        Stop();
        result.error = Message(kEmbedServerFailed, {e.what()});
        return result;
    }
    // A decoded reply with ok false leaves the server running; its error text becomes the message
    // and no reply is returned.
    if (!result.reply->ok) {
        result.error = Message(kEmbedServerFailed, {result.reply->error});
        result.reply.reset();
    }
    return result;
}

namespace {

// Sends the item's class id and storage with the same dpi on both axes. On success the item's
// storage, extent and presentation are replaced from the reply and an empty Message is returned;
// on failure the item is left as it was.
Message CallOnItem(ServerLink& link, EmbeddedItem& item, EmbedOp op, int verb, int dpi, milliseconds timeout,
                   bool* changed, EmbedWait* wait) {
    EmbedRequest request;
    request.op = op;
    request.verb = verb;
    request.classId = item.classId;
    request.storage = item.storage;
    request.dpiX = request.dpiY = dpi;
    ServerLink::Result r = link.Call(request, timeout, wait);
    if (!r.reply) return r.error;
    item.storage = std::move(r.reply->storage);
    item.extent = r.reply->extent;
    item.presentation = std::move(r.reply->presentation);
    if (changed != nullptr) *changed = r.reply->changed;
    return {};
}

}  // namespace

Message UpdateItem(ServerLink& link, EmbeddedItem& item, int dpi, milliseconds timeout, bool* changed,
                   EmbedWait* wait) {
    return CallOnItem(link, item, EmbedOp::Update, 0, dpi, timeout, changed, wait);
}

Message DoItemVerb(ServerLink& link, EmbeddedItem& item, int verb, int dpi, milliseconds timeout, bool* changed,
                   EmbedWait* wait) {
    return CallOnItem(link, item, EmbedOp::DoVerb, verb, dpi, timeout, changed, wait);
}

int ServeOne(int fd, const std::function<EmbedReply(const EmbedRequest&)>& handler) {
    PlainWait wait;
    std::vector<uint8_t> bytes;
    // The server waits without limit for the next request; a closed or broken socket returns 0.
    if (ReadFramed(fd, Clock::now(), true, wait, bytes) != kDone) return 0;
    EmbedReply reply;
    try {
        // A request that does not decode, or a handler that throws, is answered with ok false and
        // the exception's text instead of ending the server.
        reply = handler(EmbedRequest::Decode(bytes));
    } catch (const std::exception& e) {
        reply = EmbedReply{};
        reply.ok = false;
        reply.error = e.what();
    }
    // Returns 1 when the reply was sent and -1 when writing it failed.
    return WriteFramed(fd, reply.Encode(), Clock::now(), true, wait) == kDone ? 1 : -1;
}

}  // namespace qk
