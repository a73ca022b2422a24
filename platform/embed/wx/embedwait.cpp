/*
 * Waits for an item server's descriptor without freezing the program. Wait first polls the
 * descriptor for a quiet time, which is longer while the server is starting and never runs past
 * the deadline; only if nothing comes by then does it build a WaitWindow and run it. The window
 * runs its own event loop. A 30 ms timer and one check made right after showing end that loop when
 * the descriptor is ready, when the deadline passes (unless `forever`), or when the user stops
 * waiting. ServerDisplayName gives the name used in the window's texts.
 */
#include "platform/embed/wx/embedwait.h"

#include <poll.h>

#include <cctype>
#include <cerrno>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "platform/ui/qkmessage.h"
#include "platform/ui/resources.h"
#include "platform/ui/uitext.h"

namespace qk {

namespace {

using Clock = std::chrono::steady_clock;

// Zero timeout, so this never blocks. It is true when poll reports anything for the descriptor,
// which includes error and hang-up states as well as `events`.
bool Ready(int fd, short events) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Replace swaps every "%s", so a text with the placeholder twice gets the name twice.
wxString Text(int id, const std::string& name) {
    wxString text = Wx(LoadString(id));
    text.Replace("%s", Wx(name));
    return text;
}

// The wait's window: its own event loop runs until the descriptor is ready,
// the time is up or the user stops waiting.
class WaitWindow : public wxDialog {
public:
    WaitWindow(wxWindow* parent, const std::string& name, int fd, short events, Clock::time_point deadline,
               bool forever)
        : wxDialog(parent, wxID_ANY, Text(IDS_EMBED_WAIT_TITLE, name), wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxCLOSE_BOX | wxFRAME_NO_TASKBAR),
          fd_(fd), events_(events), deadline_(deadline), forever_(forever) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(this, wxID_ANY, Text(IDS_EMBED_WAIT_TEXT, name)), 0, wxALL, 12);
        auto* stop = new wxButton(this, wxID_CANCEL, Text(IDS_EMBED_STOP_WAITING, name));
        sizer->Add(stop, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 12);
        SetSizerAndFit(sizer);
        if (parent) CentreOnParent();
        stop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(Outcome::Cancelled); });
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Finish(Outcome::Cancelled); });
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Check(); });
    }

    EmbedWait::Outcome Run(const std::function<void(wxDialog&)>& onShown) {
        // Modal as any dialog of the program (its hooks see it), but shown
        // without the focus.
        wxModalDialogHook::CallEnter(this);
        {
            // The scope ends the busy state and re-enables the other windows before CallExit, so
            // the modal hooks see the dialog leave only after the program is usable again.
            const ProgramBusy busy;
            wxWindowDisabler others(this);
            ShowWithoutActivating();
            timer_.Start(30);
            if (onShown) onShown(*this);
            // Checking before the loop means a descriptor that is already ready, or became ready
            // during onShown, ends the wait without entering the loop. Finish cannot exit a loop
            // that is not yet running, and done_ keeps the loop from starting.
            Check();
            if (!done_) loop_.Run();
            timer_.Stop();
            Hide();
        }
        wxModalDialogHook::CallExit(this);
        return outcome_;
    }

private:
    using Outcome = EmbedWait::Outcome;

    void Check() {
        if (Ready(fd_, events_)) Finish(Outcome::Ready);
        else if (!forever_ && Clock::now() >= deadline_) Finish(Outcome::TimedOut);
    }
    // The first outcome wins. A timer tick or a close arriving after Ready is ignored, and the
    // loop is exited only once.
    void Finish(Outcome outcome) {
        if (done_) return;
        done_ = true;
        outcome_ = outcome;
        if (loop_.IsRunning()) loop_.Exit();
    }

    int fd_;
    short events_;
    Clock::time_point deadline_;
    bool forever_;
    wxTimer timer_;
    wxGUIEventLoop loop_;
    bool done_ = false;
    // A dialog ended without a recorded outcome reads as Cancelled.
    Outcome outcome_ = Outcome::Cancelled;
};

}  // namespace

WxEmbedWait::WxEmbedWait(std::function<wxWindow*()> parent) : parent_(std::move(parent)) {}

EmbedWait::Outcome WxEmbedWait::Wait(int fd, short events, Clock::time_point deadline, bool forever) {
    // An answer that comes at once shows nothing.
    auto quietEnd = Clock::now() + (starting_ ? startQuiet_ : quiet_);
    // With the defaults, a starting server and a deadline 500 ms away give a 500 ms poll instead
    // of 2000 ms. If nothing comes, the next check returns TimedOut without ever showing the
    // window.
    if (!forever && deadline < quietEnd) quietEnd = deadline;
    const auto quietMs = std::chrono::duration_cast<std::chrono::milliseconds>(quietEnd - Clock::now()).count();
    pollfd p{fd, events, 0};
    int rc;
    do {
        // A quiet end already past gives a zero-timeout poll. After EINTR, the poll waits the same
        // quietMs again.
        rc = ::poll(&p, 1, quietMs > 0 ? static_cast<int>(quietMs) : 0);
    } while (rc < 0 && errno == EINTR);
    // Any result but a timeout counts as ready, including a poll error other than EINTR.
    if (rc != 0) return Outcome::Ready;
    if (!forever && Clock::now() >= deadline) return Outcome::TimedOut;
    // The parent is asked at each wait, so it follows whatever window is current then.
    WaitWindow window(parent_ ? parent_() : nullptr, serverName_, fd, events, deadline, forever);
    return window.Run(onShown);
}

std::string ServerDisplayName(const std::filesystem::path& program) {
    std::string name = program.filename().string();
    // Only the first byte is capitalised, and an empty name stays empty. The cast keeps a byte
    // above 0x7F from reaching toupper as a negative value.
    if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

}  // namespace qk
