// Calls from a container to an item server: a separate program started with
// "--embedding <fd>", talking over one end of a socket pair. Each call is a
// request and its reply, framed as a u32 length and the archive bytes, and
// has a timeout: a server that hangs or dies is ended and the call fails with
// a message, while the item keeps its storage and cached presentation.
//
// Update: the server loads the item's storage, draws it and hands back its
// storage, extent (HIMETRIC) and presentation. DoVerb: the same after the
// server ran the verb (it may open its own window; there is no in-place
// activation).
//
// Registration: "Servers.reg" in the application folder maps class ids to
// server programs, one "<class id>=<program>" a line, the program a file
// name in the application folder.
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

// The registration file of an application folder.
class ServerRegistry {
public:
    explicit ServerRegistry(std::filesystem::path appDir) : appDir_(std::move(appDir)) {}
    std::filesystem::path File() const { return appDir_ / kServerRegistryFile; }
    // Adds or replaces the class id's line (the file is written whole and
    // renamed into place). Throws SaveError.
    void Register(const std::string& classId, const std::string& program) const;
    // The server program of a class id: a plain file name of the application
    // folder that exists; nothing otherwise.
    std::optional<std::filesystem::path> Find(const std::string& classId) const;
    // Every (class id, program) line, in file order.
    std::vector<std::pair<std::string, std::string>> Entries() const;

private:
    std::filesystem::path appDir_;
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
    Result Call(const EmbedRequest& request, std::chrono::milliseconds timeout);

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
                   bool* changed = nullptr);
Message DoItemVerb(ServerLink& link, EmbeddedItem& item, int verb, int dpi, std::chrono::milliseconds timeout,
                   bool* changed = nullptr);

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
