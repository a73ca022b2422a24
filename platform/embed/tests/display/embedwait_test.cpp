// Waiting for an item server in a program with windows: an answer that
// comes at once shows nothing; while a server keeps the program waiting, the
// wait's window says whom it waits for (in the interface language), the
// program's own window goes on painting and its timers run, and the user's
// click on "Stop Waiting" ends the wait and the server at once; a wait that
// runs out of time ends the same way with its own message.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "platform/codepage.h"
#include "platform/embed/wx/embedwait.h"
#include "platform/ui/resources.h"
#include "platform/ui/testsupport/wxdisplaytest.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Shown {
    std::string title;
    std::string text;
    std::string button;
};

// What the wait's window says, and a click on its button as the user makes it.
Shown ReadWindow(wxDialog& dialog) {
    Shown shown;
    shown.title = dialog.GetTitle().utf8_string();
    for (wxWindow* child : dialog.GetChildren()) {
        if (auto* label = dynamic_cast<wxStaticText*>(child)) shown.text = label->GetLabel().utf8_string();
        if (auto* button = dynamic_cast<wxButton*>(child)) shown.button = button->GetLabelText().utf8_string();
    }
    return shown;
}

void ClickStop(wxDialog& dialog) {
    for (wxWindow* child : dialog.GetChildren())
        if (auto* button = dynamic_cast<wxButton*>(child)) {
            wxUIActionSimulator sim;
            sim.MouseMove(button->GetScreenRect().GetPosition() + wxPoint(button->GetSize().x / 2, button->GetSize().y / 2));
            sim.MouseClick();
        }
}

class EmbedWaitDisplay : public qk::testsupport::WxDisplayTest {
protected:
    void SetUp() override {
        qk::testsupport::WxDisplayTest::SetUp();
        if (IsSkipped()) return;
        qk::SetResourceRoot(std::filesystem::path(QK_APP_DIR) / "Resources");
        frame = new wxFrame(nullptr, wxID_ANY, "Program", wxPoint(40, 40), wxSize(500, 300));
        panel = new wxPanel(frame);
        panel->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(panel);
            ++paints;
        });
        frame->Show();
        qk::testsupport::SettleEvents(20);
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        qk::testsupport::SettleEvents(5);
    }
    // A server that draws its first item and then never answers.
    qk::EmbeddedItem DrawnOnce(qk::ServerLink& link) {
        qk::EmbeddedItem item;
        item.classId = "{TEST}";
        item.storage = {'h', 'i'};
        EXPECT_FALSE(qk::UpdateItem(link, item, 96, 10s));
        return item;
    }

    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    int paints = 0;
};

TEST_F(EmbedWaitDisplay, AnAnswerThatComesAtOnceShowsNothing) {
    qk::ServerLink link(QK_EMBED_TESTSERVER, {"draw"});
    qk::WxEmbedWait wait([this] { return frame; });
    int shown = 0;
    wait.onShown = [&](wxDialog&) { ++shown; };
    qk::EmbeddedItem item;
    item.classId = "{TEST}";
    item.storage = {'o', 'k'};
    // The server's start comes before the first wait.
    ASSERT_FALSE(qk::UpdateItem(link, item, 96, 10s));
    ASSERT_FALSE(qk::UpdateItem(link, item, 96, 10s, nullptr, &wait));
    EXPECT_EQ(item.presentation.Ops().at(0).text, "ok");
    EXPECT_EQ(shown, 0);
}

TEST_F(EmbedWaitDisplay, TheUserStopsAWaitWhileTheProgramGoesOnPainting) {
    const struct {
        uint16_t language;
        const char* title;
        const char* button;
    } languages[] = {
        {qk::CodePage::kEnglish, "Waiting for Embed_testserver", "Stop Waiting"},
        {qk::CodePage::kSimplifiedChinese, "正在等待 Embed_testserver", "停止等待(S)"},
        {qk::CodePage::kTraditionalChinese, "正在等待 Embed_testserver", "停止等待(S)"},
    };
    for (const auto& language : languages) {
        qk::ScopedCodePage page(language.language);
        qk::ServerLink link(QK_EMBED_TESTSERVER, {"hang"});
        qk::EmbeddedItem item = DrawnOnce(link);
        const qk::EmbeddedItem before = item;
        item.storage.push_back('!');
        qk::WxEmbedWait wait([this] { return frame; });
        wait.SetQuietTime(100ms, 100ms);
        // Meanwhile the program's timer runs and its window is asked to paint.
        int ticks = 0;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            ++ticks;
            panel->Refresh();
        });
        timer.Start(50);
        Shown shown;
        int paintsWhileWaiting = 0;
        bool clicked = false;
        wxDialog* window = nullptr;
        wait.onShown = [&](wxDialog& dialog) { window = &dialog; };
        // The user reads the window once the program has painted a few times
        // under it, keeps a shot and clicks "Stop Waiting".
        wxTimer user;
        const int paintsBefore = paints;
        user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (!window || clicked || paints < paintsBefore + 3) return;
            paintsWhileWaiting = paints - paintsBefore;
            shown = ReadWindow(*window);
            window->Update();
            const wxImage shot = qk::testsupport::ScreenshotRect(
                frame->GetScreenRect().Union(window->GetScreenRect()));
            shot.SaveFile(wxString::Format("%s/embed_wait_%u.png", QK_TEST_OUTPUT, unsigned(language.language)),
                          wxBITMAP_TYPE_PNG);
            clicked = true;
            ClickStop(*window);
        });
        user.Start(50);
        const auto start = Clock::now();
        const qk::Message m = qk::UpdateItem(link, item, 96, qk::kNoTimeout, nullptr, &wait);
        const auto took = Clock::now() - start;
        timer.Stop();
        user.Stop();
        EXPECT_TRUE(m.Is(qk::kEmbedCancelled)) << m;
        EXPECT_TRUE(clicked);
        EXPECT_LT(took, 20s);
        EXPECT_GE(paintsWhileWaiting, 3);
        EXPECT_GT(ticks, 2);
        EXPECT_FALSE(link.Running());
        EXPECT_EQ(item.presentation, before.presentation);
        EXPECT_EQ(shown.title, language.title);
        EXPECT_EQ(shown.button, language.button);
        EXPECT_NE(shown.text.find("Embed_testserver"), std::string::npos) << shown.text;
        EXPECT_EQ(shown.text, [&] {
            std::string text = qk::LoadString(qk::IDS_EMBED_WAIT_TEXT);
            text.replace(text.find("%s"), 2, "Embed_testserver");
            return text;
        }());
        // The next call starts the server again.
        EXPECT_FALSE(qk::UpdateItem(link, item, 96, 10s, nullptr, &wait));
        EXPECT_EQ(item.presentation.Ops().at(0).text, "hi!");
    }
}

TEST_F(EmbedWaitDisplay, AWaitThatRunsOutOfTimeEndsTheServer) {
    qk::ServerLink link(QK_EMBED_TESTSERVER, {"hang"});
    qk::EmbeddedItem item = DrawnOnce(link);
    qk::WxEmbedWait wait([this] { return frame; });
    wait.SetQuietTime(50ms, 50ms);
    int shown = 0;
    wait.onShown = [&](wxDialog&) { ++shown; };
    const qk::Message m = qk::UpdateItem(link, item, 96, 600ms, nullptr, &wait);
    EXPECT_TRUE(m.Is(qk::kEmbedTimeout)) << m;
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(link.Running());
}

}  // namespace
