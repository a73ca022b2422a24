// Private messages between the parts of the program, and from the engine's
// threads to the user interface: a wx event that carries the message number
// with its two parameters, posted into the receiver's event queue.
//
//     // receiver (a frame or view), on the user-interface thread:
//     Bind(qk::EVT_QK_MESSAGE, &CMainFrame::OnQkMessage, this);
//     void OnQkMessage(qk::QkMessageEvent& e) { if (e.Message() == qk::WM_EDIT_CHORD) ... }
//     // sender, on any thread:
//     qk::PostToMainFrame(qk::WM_EDIT_CHORD, root | (type << 16), tick);
//
// Posting never waits and never runs the handler in the sender's thread; the
// handler runs later on the user-interface thread, in the order of posting.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <wx/event.h>

namespace qk {

// Message numbers.
inline constexpr unsigned WM_USER = 0x0400;
inline constexpr unsigned WM_OUTBAR_NOTIFY = WM_USER + 100;
inline constexpr unsigned WM_DRIVER_RETRY = WM_USER + 101;
inline constexpr unsigned WM_TOGGLE_CHORD_MODE = WM_USER + 200;
inline constexpr unsigned WM_NEW_DOCUMENT = WM_USER + 203;
inline constexpr unsigned WM_QUERY_BAR = WM_USER + 204;
inline constexpr unsigned WM_OPEN_VIEW = WM_USER + 205;
inline constexpr unsigned WM_EDIT_CHORD = WM_USER + 206;
inline constexpr unsigned WM_OPEN_TRACK_VIEW = WM_USER + 207;
inline constexpr unsigned WM_NAVIGATE_LINK = WM_USER + 208;

class QkMessageEvent;
wxDECLARE_EVENT(EVT_QK_MESSAGE, QkMessageEvent);

class QkMessageEvent : public wxEvent {
public:
    QkMessageEvent(unsigned message = 0, uintptr_t wParam = 0, intptr_t lParam = 0, std::string text = {})
        : wxEvent(0, EVT_QK_MESSAGE), message_(message), wParam_(wParam), lParam_(lParam), text_(std::move(text)) {}

    unsigned Message() const { return message_; }
    uintptr_t WParam() const { return wParam_; }
    intptr_t LParam() const { return lParam_; }
    // A text that travels with the message (a page name, a link), UTF-8. Where a
    // message's parameter is a text, it travels here rather than as a pointer in
    // lParam, so that the sender need not keep it alive.
    const std::string& Text() const { return text_; }

    wxEvent* Clone() const override { return new QkMessageEvent(*this); }

private:
    unsigned message_;
    uintptr_t wParam_;
    intptr_t lParam_;
    std::string text_;
};

// Posts to a receiver. From the user-interface thread any live receiver will do;
// from another thread the caller must know that the receiver outlives the post
// (use PostToMainFrame, which checks under a lock).
void PostToWindow(wxEvtHandler* receiver, unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0,
                  std::string text = {});

// The main frame as the receiver of PostToMainFrame.
// Owner: the main frame sets itself when it is made and clears itself (nullptr)
// in its destructor, both on the user-interface thread; a test sets any
// wxEvtHandler. Threads: setting and posting are safe from any thread (one
// lock), so a post never reaches a frame that is gone. Returns the one it
// replaces.
wxEvtHandler* SetMainFrameReceiver(wxEvtHandler* receiver);

// Posts to the main frame from any thread. False when there is none (the message
// is dropped).
bool PostToMainFrame(unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0, std::string text = {});

// While one lives, the program waits inside an event loop of its own for
// something outside it (a server's answer): its loop runs, but it is not idle
// (what an idle-time answer such as "SYNC" waits on). User-interface thread.
class ProgramBusy {
public:
    ProgramBusy();
    ~ProgramBusy();
    ProgramBusy(const ProgramBusy&) = delete;
    ProgramBusy& operator=(const ProgramBusy&) = delete;
};
bool IsProgramBusy();

// Runs `f` on the user-interface thread, after what the main frame was sent
// before; from any thread. False when there is no main frame (nothing runs).
bool CallOnMainFrame(std::function<void()> f);

}  // namespace qk
