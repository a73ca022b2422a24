#include "platform/ui/qkmessage.h"

#include <atomic>
#include <mutex>

namespace qk {

wxDEFINE_EVENT(EVT_QK_MESSAGE, QkMessageEvent);

namespace {
std::mutex gMainFrameMutex;
wxEvtHandler* gMainFrame = nullptr;
}  // namespace

void PostToWindow(wxEvtHandler* receiver, unsigned message, uintptr_t wParam, intptr_t lParam, std::string text) {
    if (!receiver)
        return;
    // wxQueueEvent takes ownership and is safe from any thread.
    wxQueueEvent(receiver, new QkMessageEvent(message, wParam, lParam, std::move(text)));
}

wxEvtHandler* SetMainFrameReceiver(wxEvtHandler* receiver) {
    std::lock_guard lock(gMainFrameMutex);
    wxEvtHandler* old = gMainFrame;
    gMainFrame = receiver;
    return old;
}

bool PostToMainFrame(unsigned message, uintptr_t wParam, intptr_t lParam, std::string text) {
    // The lock is held while queueing so that the frame cannot go away in between;
    // the frame's destructor clears itself under the same lock.
    std::lock_guard lock(gMainFrameMutex);
    if (!gMainFrame)
        return false;
    wxQueueEvent(gMainFrame, new QkMessageEvent(message, wParam, lParam, std::move(text)));
    return true;
}

namespace {
std::atomic<int> gBusy{0};
}  // namespace

ProgramBusy::ProgramBusy() { ++gBusy; }
ProgramBusy::~ProgramBusy() { --gBusy; }
bool IsProgramBusy() { return gBusy.load() > 0; }

bool CallOnMainFrame(std::function<void()> f) {
    std::lock_guard lock(gMainFrameMutex);
    if (!gMainFrame)
        return false;
    gMainFrame->CallAfter(std::move(f));
    return true;
}

}  // namespace qk
