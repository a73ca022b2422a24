/*
 * Checks cross-thread delivery of posted messages under a console wx with no display. A worker
 * thread posts 500 messages to the receiver registered as main frame, while an event loop on the
 * test thread receives them. The test checks order, payload and the handling thread. A guard
 * thread posts the 0xDEAD message so the loop ends even if delivery stalls.
 */
#include "platform/ui/qkmessage.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// wx without a display: the console application object and its event loop.
class WxConsole : public testing::Environment {
public:
    // wxInitialize sets up the console application and traits that CreateEventLoop needs; the
    // assertion stops the tests if that fails.
    void SetUp() override { ASSERT_TRUE(wxInitialize()); }
    void TearDown() override { wxUninitialize(); }
};
testing::Environment* const gWx = testing::AddGlobalTestEnvironment(new WxConsole);

struct Received {
    unsigned message;
    uintptr_t wParam;
    intptr_t lParam;
    std::string text;
    std::thread::id thread;
};

// Records each message on the loop thread. count is atomic because the guard thread polls it,
// while got is only touched by the handler.
class Receiver : public wxEvtHandler {
public:
    explicit Receiver(size_t expected, wxEventLoopBase* loop) : expected_(expected), loop_(loop) {
        Bind(qk::EVT_QK_MESSAGE, &Receiver::OnMessage, this);
    }
    std::vector<Received> got;
    std::atomic<size_t> count = 0;

private:
    void OnMessage(qk::QkMessageEvent& e) {
        got.push_back({e.Message(), e.WParam(), e.LParam(), e.Text(), std::this_thread::get_id()});
        count = got.size();
        // The loop ends on the guard's sentinel or once all expected messages are in. IsRunning
        // keeps a late sentinel from exiting a loop that has already stopped.
        if ((e.Message() == 0xDEAD || got.size() == expected_) && loop_->IsRunning())
            loop_->Exit();
    }
    size_t expected_;
    wxEventLoopBase* loop_;
};

}  // namespace

TEST(QkMessage, PostedFromAnotherThreadArrivesOnTheLoopInOrder) {
    constexpr int kCount = 500;
    std::unique_ptr<wxEventLoopBase> loop(wxAppConsole::GetInstance()->GetTraits()->CreateEventLoop());
    Receiver receiver(kCount, loop.get());
    qk::SetMainFrameReceiver(&receiver);

    std::atomic<bool> allPosted = false;
    std::thread engine([&] {
        // Message i carries wParam 3 | (5 << 16) = 327683, lParam i*120, and a text only when i is
        // a multiple of 50 (0, 50, 100, …). An empty string stands for no text.
        for (int i = 0; i < kCount; ++i)
            ASSERT_TRUE(qk::PostToMainFrame(qk::WM_EDIT_CHORD, 3 | (5u << 16), i * 120,
                                            i % 50 == 0 ? "text " + std::to_string(i) : std::string()));
        allPosted = true;
    });
    // A guard against a hang: if the messages never arrive, the loop still ends.
    std::thread guard([&] {
        // The guard waits at most 600 × 100 ms, that is 60 s, before sending the sentinel.
        for (int i = 0; i < 600 && receiver.count < kCount; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        qk::PostToWindow(&receiver, 0xDEAD);
    });
    loop->Run();
    engine.join();
    guard.join();
    qk::SetMainFrameReceiver(nullptr);
    // Handles a sentinel that was queued after the loop ended, so it cannot reach the next test's
    // handlers.
    wxAppConsole::GetInstance()->ProcessPendingEvents();  // the guard's message, if it came late

    ASSERT_TRUE(allPosted);
    // At least kCount entries, because the guard's sentinel may have been recorded after the real
    // messages.
    ASSERT_GE(receiver.got.size(), size_t{kCount});
    for (int i = 0; i < kCount; ++i) {
        const Received& r = receiver.got[i];
        // WM_EDIT_CHORD arrives as WM_USER + 206.
        EXPECT_EQ(r.message, qk::WM_USER + 206);
        EXPECT_EQ(r.wParam, 3u | (5u << 16));
        EXPECT_EQ(r.lParam, i * 120) << "message " << i << " out of order";
        EXPECT_EQ(r.text, i % 50 == 0 ? "text " + std::to_string(i) : "");
        EXPECT_EQ(r.thread, std::this_thread::get_id()) << "handled on the loop's thread";
    }
}

TEST(QkMessage, WithoutAMainFrameTheMessageIsDropped) {
    qk::SetMainFrameReceiver(nullptr);
    // With no main frame registered, the post reports false instead of queuing the message.
    EXPECT_FALSE(qk::PostToMainFrame(qk::WM_NEW_DOCUMENT));
    qk::PostToWindow(nullptr, qk::WM_NEW_DOCUMENT);  // nothing to post to: no crash
}

TEST(QkMessage, NumbersOfTheMessages) {
    EXPECT_EQ(qk::WM_OUTBAR_NOTIFY, 0x464u);
    EXPECT_EQ(qk::WM_DRIVER_RETRY, 0x465u);
    EXPECT_EQ(qk::WM_TOGGLE_CHORD_MODE, 1224u);
    EXPECT_EQ(qk::WM_NEW_DOCUMENT, 0x4CBu);
    EXPECT_EQ(qk::WM_NAVIGATE_LINK, 0x4D0u);
}
