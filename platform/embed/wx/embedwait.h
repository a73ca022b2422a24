// Waiting for an item server in a program with windows. An answer that comes
// at once shows nothing; a longer wait shows a small window over the program
// that says whom it waits for and lets the user stop waiting (the server is
// then ended and the object keeps what it had). Meanwhile the program's
// windows go on painting: the wait runs the event loop (the window is modal,
// as any dialog of the program), and a timer watches the server's descriptor.
// The window shows without taking the focus, so that the server's own window
// (a colour dialog, an editor) keeps it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/embed/serverlink.h"

class wxWindow;
class wxDialog;

namespace qk {

// The texts of the wait (the "Common" string table).
inline constexpr int IDS_EMBED_WAIT_TITLE = 63538;     // "Waiting for %s"
inline constexpr int IDS_EMBED_WAIT_TEXT = 63539;      // "%s has not answered yet..."
inline constexpr int IDS_EMBED_STOP_WAITING = 63540;   // "&Stop Waiting"

// A program's display name for a server's file name ("zindrel" -> "Zindrel").
std::string ServerDisplayName(const std::filesystem::path& program);

class WxEmbedWait : public EmbedWait {
public:
    // `parent`: the window to show the wait over (null: none); asked at each wait.
    explicit WxEmbedWait(std::function<wxWindow*()> parent);

    Outcome Wait(int fd, short events, std::chrono::steady_clock::time_point deadline, bool forever) override;
    bool UserCanCancel() const override { return true; }
    // The server's name in the texts ("Zindrel"); a server that is starting
    // may take longer before the window shows.
    void ForServer(const std::filesystem::path& program, bool starting) override {
        serverName_ = ServerDisplayName(program);
        starting_ = starting;
    }
    // How long an answer may take before the window shows (for a server
    // that is starting, and for one that runs).
    void SetQuietTime(std::chrono::milliseconds quiet, std::chrono::milliseconds whileStarting) {
        quiet_ = quiet;
        startQuiet_ = whileStarting;
    }
    // Called with the window each time it has been shown (tests).
    std::function<void(wxDialog&)> onShown;

private:
    std::function<wxWindow*()> parent_;
    std::string serverName_;
    std::chrono::milliseconds quiet_{400};
    std::chrono::milliseconds startQuiet_{2000};
    bool starting_ = false;
};

}  // namespace qk
