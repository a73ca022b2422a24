// The HTML view module loaded as the program loads it: its kind and frame
// count (none without a web engine), its template, bars and browser document;
// a page's link to a song, in capitals, is handed to the program and the page
// stays; the font commands zoom the page.
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "viewframe/wx/busyindicator.h"
#include <wx/combobox.h>
#include <wx/webview.h>

#include "htmlview/core/browserlogic.h"
#include "htmlview/tests/display/moduleload.h"
#include "platform/ui/commandids.h"
#include "platform/ui/qkmessage.h"
#include "platform/ui/resources.h"
#include "platform/ui/testsupport/wxdisplaytest.h"
#include "viewframe/core/moduleloader.h"
#include "viewframe/wx/qkchildwnd.h"
#include "viewframe/wx/qkframe.h"
#include "viewframe/wx/qkhost.h"

// The web engine and the GL library under it keep process-long state that the
// leak checker reports (unreachable once the engine's threads hold it only):
// leaks are not checked in this test program.
extern "C" int __lsan_is_turned_off() { return 1; }

namespace {

namespace fs = std::filesystem;
using qk::testsupport::SettleEvents;

// What the module posts to the main frame.
class Receiver : public wxEvtHandler {
public:
    Receiver() { Bind(qk::EVT_QK_MESSAGE, [this](qk::QkMessageEvent& e) { messages.push_back(e); }); }
    std::vector<qk::QkMessageEvent> messages;
};

wxWebView* FindWeb(wxWindow* w) {
    if (auto* web = dynamic_cast<wxWebView*>(w))
        return web;
    for (wxWindow* child : w->GetChildren())
        if (wxWebView* web = FindWeb(child))
            return web;
    return nullptr;
}

class Pelloway : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Pages drawn without the GL compositor (none under Xvfb).
        ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
        qk::SetApplicationResources("Quintalark");
        started_ = qk::testsupport::StartWxApp("pelloway_test");
        if (!started_)
            return;
        manager_ = new wxDocManager;
        // Loaded once, as the program does, with its command ids registered.
        qk::html::testing::LoadedModule module;
        qk::html::testing::LoadHtmlModule(module);
        point_ = module.point;
        shutdown_ = module.shutdown;
    }
    static void TearDownTestSuite() {
        if (shutdown_)
            shutdown_();
        delete manager_;
        qk::testsupport::StopWxApp(started_);
    }
    void SetUp() override {
        if (!started_)
            GTEST_SKIP() << "no display";
        ASSERT_NE(point_, nullptr);
        char tmpl[] = "/tmp/qkpelloway-XXXXXX";
        root_ = ::mkdtemp(tmpl);
        previous_ = qk::SetMainFrameReceiver(&receiver_);
    }
    void TearDown() override {
        if (!started_)
            return;
        qk::SetMainFrameReceiver(previous_);
        manager_->CloseDocuments(true);
        if (host_) {
            point_->DestroyBars(0);
            host_->Destroy();
            SettleEvents(5);
        }
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // Runs events until `done` or about 20 s.
    template <class Done>
    static bool Until(Done done) {
        for (int i = 0; i < 2000 && !done(); ++i)
            SettleEvents(1);
        return done();
    }
    static inline bool started_ = false;
    static inline wxDocManager* manager_ = nullptr;
    static inline CQkFrame* point_ = nullptr;
    static inline QkModuleShutdownFn shutdown_ = nullptr;
    static inline wxDocTemplate* template_ = nullptr;
    CQkHostFrame* host_ = nullptr;
    Receiver receiver_;
    wxEvtHandler* previous_ = nullptr;
    fs::path root_;
};

TEST_F(Pelloway, ShowsAPageAndHandsSongLinksToTheProgram) {
    EXPECT_EQ(point_->GetFrameFlag(), 5);
    ASSERT_EQ(point_->GetFrameCount(), 1) << "the web engine is there";
    template_ = point_->AddDocTemplate(nullptr);
    ASSERT_NE(template_, nullptr);
    EXPECT_TRUE(template_->FileMatchesTemplate("page.htm"));
    host_ = new CQkHostFrame(manager_, nullptr, wxID_ANY, "pelloway", wxDefaultPosition, wxSize(900, 600));
    host_->Show();
    SettleEvents(5);
    ASSERT_TRUE(point_->CreateToolBar(134, 0));
    ASSERT_NE(point_->GetAddressCombo(), nullptr);
    EXPECT_NE(point_->GetAnimateCtrl(), nullptr);

    const fs::path page = root_ / "page.htm";
    std::ofstream(page) << "<html><body><h1>Songs</h1><a href=\"Loud Song.QKN\">song</a></body></html>";
    wxDocument* doc = point_->OpenDocument(wxString::FromUTF8(page.string()), nullptr, 1);
    ASSERT_NE(doc, nullptr);
    CQkChildWnd* frame = point_->GetFrameObject(0)->FindFrame(doc);
    ASSERT_NE(frame, nullptr);
    wxWebView* web = FindWeb(frame);
    ASSERT_NE(web, nullptr);
    const std::string url = qk::html::FileUrl(page);
    // Loaded: the address box shows the page.
    ASSERT_TRUE(Until([&] { return point_->GetAddressCombo()->GetValue().utf8_string() == url; }))
        << point_->GetAddressCombo()->GetValue();
    EXPECT_FALSE(web->CanGoBack()) << "the first page is the first of the history";
    EXPECT_FALSE(point_->GetAnimateCtrl()->IsRunning()) << "the busy animation stops once the page is there";

    // A link to a song, in capitals: the program gets the decoded path, the page stays.
    web->LoadURL(wxString::FromUTF8(qk::html::FileUrl(root_ / "Loud Song.QKN")));
    ASSERT_TRUE(Until([&] { return !receiver_.messages.empty(); }));
    EXPECT_EQ(receiver_.messages[0].Message(), qk::WM_NAVIGATE_LINK);
    EXPECT_EQ(receiver_.messages[0].Text(), (root_ / "Loud Song.QKN").string());
    SettleEvents(20);
    EXPECT_EQ(web->GetCurrentURL().utf8_string(), url);

    // The font commands zoom the page.
    for (int command = 32782; command <= 32786; ++command) {
        wxCommandEvent zoom(wxEVT_MENU, qk::CommandToWx("Pelloway", command));
        frame->GetEventHandler()->ProcessEvent(zoom);
        EXPECT_EQ(static_cast<int>(web->GetZoom()), 32786 - command) << command;
    }
    // The second open of a page keeps the one browser document.
    const fs::path second = root_ / "second.htm";
    std::ofstream(second) << "<html><body>second</body></html>";
    EXPECT_EQ(point_->OpenDocument(wxString::FromUTF8(second.string()), nullptr, 1), doc);
    ASSERT_TRUE(Until([&] { return web->GetCurrentURL().utf8_string() == qk::html::FileUrl(second); }))
        << web->GetCurrentURL();
    EXPECT_TRUE(Until([&] { return web->CanGoBack(); })) << "the first page is one back";

    // The help in Traditional Chinese, as the application folder holds it.
    const fs::path help = fs::path(QK_APP_DIR) / "Help" / "zh_TW" / "notation.htm";
    ASSERT_EQ(point_->OpenDocument(wxString::FromUTF8(help.string()), nullptr, 1), doc);
    EXPECT_TRUE(Until([&] { return web->GetCurrentTitle() == wxString::FromUTF8("記譜檢視"); }))
        << web->GetCurrentTitle();
    SettleEvents(50);
    qk::testsupport::ShootWindow(*host_, "pelloway_help_zh_TW.png");
}

TEST_F(Pelloway, WithoutAWebEngineItOffersNothing) {
    ::setenv("QK_WEBVIEW_BACKEND", "none", 1);
    EXPECT_EQ(point_->GetFrameCount(), 0);
    const fs::path page = root_ / "page.htm";
    std::ofstream(page) << "<html><body>x</body></html>";
    EXPECT_EQ(point_->OpenDocument(wxString::FromUTF8(page.string()), nullptr, 1), nullptr);
    EXPECT_TRUE(manager_->GetDocumentsVector().empty());
    ::unsetenv("QK_WEBVIEW_BACKEND");
    EXPECT_EQ(point_->GetFrameCount(), 1);
}

}  // namespace
