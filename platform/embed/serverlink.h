// Calls from a container to an item server: a separate program started with
// "--embedding <fd>", talking over one end of a socket pair. Each call is a
// request and its reply, framed as a u32 length and the archive bytes, and
// has a timeout: a server that hangs or dies is ended and the call fails with
// a message, while the item keeps its storage and cached presentation.
//
// How the container waits is its own (EmbedWait): a program with windows
// keeps them painting, says that it waits and lets the user stop waiting
// (the server is then ended, as after a timeout).
//
// Update: the server loads the item's storage, draws it and hands back its
// storage, extent (HIMETRIC) and presentation. DoVerb: the same after the
// server ran the verb (it may open its own window; there is no in-place
// activation).
//
// Registration: "Servers.reg" maps class ids to server programs, one
// "<class id>=<program>" a line, the program a file name in the application
// folder. The file of the application folder comes first; where that folder
// can't be written (an installation for all users), the registration is kept
// in the user's settings folder, and both are read.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/canvas/geometry.h"
#include "platform/embed/embeditem.h"
#include "platform/message.h"

namespace qk {

// The embedding layer's messages (the "Common" string table).
inline constexpr int IDS_EMBED_NO_SERVER = 63530;
inline constexpr int IDS_EMBED_CANNOT_START = 63531;
inline constexpr int IDS_EMBED_TIMEOUT = 63532;
inline constexpr int IDS_EMBED_SERVER_ENDED = 63533;
inline constexpr int IDS_EMBED_SERVER_FAILED = 63534;
inline constexpr MessageId kEmbedNoServer{"Common", IDS_EMBED_NO_SERVER,
                                          "No program is registered for this object (%s)."};
inline constexpr MessageId kEmbedCannotStart{"Common", IDS_EMBED_CANNOT_START, "The object's program %s cannot be started."};
inline constexpr MessageId kEmbedTimeout{"Common", IDS_EMBED_TIMEOUT,
                                         "The object's program did not answer in time and was ended. The page keeps the object as it was."};
inline constexpr MessageId kEmbedServerEnded{"Common", IDS_EMBED_SERVER_ENDED,
                                             "The object's program ended unexpectedly. The page keeps the object as it was."};
inline constexpr MessageId kEmbedServerFailed{"Common", IDS_EMBED_SERVER_FAILED, "The object's program could not do it: %s"};
inline constexpr int IDS_EMBED_CANCELLED = 63535;
inline constexpr int IDS_EMBED_BUSY = 63536;
inline constexpr int IDS_EMBED_NO_BLOCK = 63537;
inline constexpr MessageId kEmbedCancelled{"Common", IDS_EMBED_CANCELLED,
                                           "You stopped waiting, and the object's program was ended. The page keeps the object as it was."};
inline constexpr MessageId kEmbedBusy{"Common", IDS_EMBED_BUSY,
                                      "The object's program is still busy with another request. Try again when it has finished."};
inline constexpr MessageId kEmbedNoBlock{"Common", IDS_EMBED_NO_BLOCK,
                                         "The memory through which titles, texts and keys are filled cannot be made (%s). The objects keep what they showed."};

// The argument that starts a program as a server.
inline constexpr const char* kEmbeddingSwitch = "--embedding";
inline constexpr const char* kServerRegistryFile = "Servers.reg";
// The longest message either side sends.
inline constexpr uint32_t kMaxEmbedMessage = 64u << 20;

// How long a container waits: for a drawing, and for a verb (the user may be
// choosing in the server's window).
inline constexpr std::chrono::milliseconds kUpdateTimeout{5000};
inline constexpr std::chrono::milliseconds kVerbTimeout{10 * 60 * 1000};
// What the first call to a server that has just been started may take on
// top of its own timeout: the server's start.
inline constexpr std::chrono::milliseconds kServerStartAllowance{20000};
// A call without a time limit (one the user can stop waiting for).
inline constexpr std::chrono::milliseconds kNoTimeout{-1};

enum class EmbedOp : uint32_t { Update = 1, DoVerb = 2 };

struct EmbedRequest {
    EmbedOp op = EmbedOp::Update;
    int32_t verb = 0;
    std::string classId;
    std::vector<uint8_t> storage;   // empty: a new item
    int32_t dpiX = 96;
    int32_t dpiY = 96;

    std::vector<uint8_t> Encode() const;
    static EmbedRequest Decode(const std::vector<uint8_t>& bytes);   // FormatError
};

struct EmbedReply {
    bool ok = true;
    std::string error;               // when not ok: why, in English
    std::vector<uint8_t> storage;
    Size extent;                     // HIMETRIC
    Presentation presentation;
    bool changed = false;            // the item's content changed (the container's document is modified)

    std::vector<uint8_t> Encode() const;
    static EmbedReply Decode(const std::vector<uint8_t>& bytes);     // FormatError
};

// One framed message on a descriptor within the time left; false on a
// timeout, an error or the other end gone (`gone` tells which).
bool WriteMessage(int fd, const std::vector<uint8_t>& bytes, std::chrono::milliseconds timeout);
std::optional<std::vector<uint8_t>> ReadMessage(int fd, std::chrono::milliseconds timeout, bool* timedOut = nullptr);

// How a container waits for its server. The plain wait blocks in poll; a
// program with windows waits so that they keep painting and the user can stop
// waiting.
class EmbedWait {
public:
    enum class Outcome { Ready, TimedOut, Cancelled };
    virtual ~EmbedWait() = default;
    // Waits until the descriptor is ready for `events` (POLLIN, POLLOUT; an
    // error or hang-up counts as ready) or the deadline has passed
    // (`forever`: no deadline).
    virtual Outcome Wait(int fd, short events, std::chrono::steady_clock::time_point deadline, bool forever) = 0;
    // Whether the user can stop the wait (a verb then needs no time limit:
    // the user may be choosing in the server's window for as long as it takes).
    virtual bool UserCanCancel() const { return false; }
    // The server program of the call about to wait (before its first wait),
    // and whether it was just started for this call.
    virtual void ForServer(const std::filesystem::path& program, bool starting) {
        (void)program;
        (void)starting;
    }
};

// The registration of the servers: the file of the application folder, and
// the user's (in `userDir`, the settings folder; none when empty).
class ServerRegistry {
public:
    explicit ServerRegistry(std::filesystem::path appDir, std::filesystem::path userDir = {})
        : appDir_(std::move(appDir)), userDir_(std::move(userDir)) {}
    std::filesystem::path File() const { return appDir_ / kServerRegistryFile; }
    std::filesystem::path UserFile() const {
        return userDir_.empty() ? std::filesystem::path() : userDir_ / kServerRegistryFile;
    }
    const std::filesystem::path& AppDir() const { return appDir_; }

    enum class Written { Nothing, AppFolder, UserFolder };
    // Registers a program of the application folder for the class id, only
    // when that changes something: nothing is written when the registration
    // in force (Find) names the program already, or when the application
    // folder can't be written and the user's file names it. Otherwise the
    // class id's line is added or replaced in the application folder's file
    // (written whole and renamed into place), else in the user's. Throws
    // SaveError when neither can be written.
    Written Register(const std::string& classId, const std::string& program) const;
    // The server program of a class id: a plain file name of the application
    // folder that exists; the application folder's line first, then the
    // user's; nothing otherwise.
    std::optional<std::filesystem::path> Find(const std::string& classId) const;
    // Every (class id, program) line in force: the application folder's in
    // file order, then those of the user's whose class id it lacks.
    std::vector<std::pair<std::string, std::string>> Entries() const;

private:
    std::filesystem::path appDir_;
    std::filesystem::path userDir_;
};

// A running server for the container: started on the first call, ended when
// the link goes (its socket closes; a server that does not end is killed).
class ServerLink {
public:
    explicit ServerLink(std::filesystem::path program, std::vector<std::string> extraArgs = {});
    ~ServerLink();
    ServerLink(const ServerLink&) = delete;
    ServerLink& operator=(const ServerLink&) = delete;

    // One call; the reply, or a message saying why there is none (the server
    // is ended after a timeout or when it broke the protocol). A server
    // started by this call gets kServerStartAllowance more.
    struct Result {
        std::optional<EmbedReply> reply;
        Message error;
    };
    // `wait`: how to wait (the plain wait when none); kNoTimeout waits as
    // long as the server lives.
    Result Call(const EmbedRequest& request, std::chrono::milliseconds timeout, EmbedWait* wait = nullptr);

    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // Ends the server now.
    void Stop();

private:
    bool Start(Message& error);

    std::filesystem::path program_;
    std::vector<std::string> extraArgs_;
    pid_t pid_ = -1;
    int fd_ = -1;
};

// The container's two calls on an item. On success the item takes the
// server's storage, extent and presentation and the result is empty;
// otherwise the item is left as it was and the message says why.
Message UpdateItem(ServerLink& link, EmbeddedItem& item, int dpi, std::chrono::milliseconds timeout,
                   bool* changed = nullptr, EmbedWait* wait = nullptr);
Message DoItemVerb(ServerLink& link, EmbeddedItem& item, int verb, int dpi, std::chrono::milliseconds timeout,
                   bool* changed = nullptr, EmbedWait* wait = nullptr);

// The server's side: answers requests on the descriptor until the container
// closes it. The handler answers one request.
template <typename Handler>
void ServeEmbedding(int fd, Handler&& handler);
int ServeOne(int fd, const std::function<EmbedReply(const EmbedRequest&)>& handler);

template <typename Handler>
void ServeEmbedding(int fd, Handler&& handler) {
    while (ServeOne(fd, handler) > 0) {
    }
}

}  // namespace qk
