// The HTML view module carries no web engine until its first page: once the
// module is loaded and its template, bars and address box are made, the
// process maps neither the engine nor WebKit; the first page loads both and
// is shown. This program links no web engine of its own.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <wx/combobox.h>

#include "htmlview/core/browserlogic.h"
#include "htmlview/tests/display/moduleload.h"
#include "platform/ui/resources.h"
#include "platform/ui/testsupport/wxdisplaytest.h"
#include "viewframe/wx/qkchildwnd.h"
#include "viewframe/wx/qkhost.h"

// The web engine keeps process-long state that the leak checker reports.
extern "C" int __lsan_is_turned_off() { return 1; }

namespace {

namespace fs = std::filesystem;
using qk::testsupport::SettleEvents;

// Whether a file whose name holds `name` is mapped into this process.
bool Mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos)
            return true;
    return false;
}

TEST(HtmlModuleEngine, IsLoadedWithTheFirstPageOnly) {
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    ::unsetenv("QK_WEBVIEW_BACKEND");
    qk::SetApplicationResources("Quintalark");
    const bool started = qk::testsupport::StartWxApp("engineload_test");
    if (!started)
        GTEST_SKIP() << "no display";
    ASSERT_FALSE(Mapped("libwebkit2gtk")) << "this program links no web engine";
    auto* manager = new wxDocManager;
    qk::html::testing::LoadedModule module;
    qk::html::testing::LoadHtmlModule(module);
    ASSERT_NE(module.point, nullptr);
    CQkFrame* point = module.point;

    // What the program does with a module at start-up.
    EXPECT_EQ(point->GetFrameCount(), 1);
    ASSERT_NE(point->AddDocTemplate(nullptr), nullptr);
    auto* host = new CQkHostFrame(manager, nullptr, wxID_ANY, "engineload", wxDefaultPosition, wxSize(800, 500));
    host->Show();
    SettleEvents(5);
    ASSERT_TRUE(point->CreateToolBar(134, 0));
    ASSERT_NE(point->GetAddressCombo(), nullptr);
    SettleEvents(5);
    EXPECT_FALSE(Mapped("PellowayWeb.so"));
    EXPECT_FALSE(Mapped("libwebkit2gtk")) << "no page shown, no web engine";

    // The first page: the engine comes, and the page is shown through it.
    char tmpl[] = "/tmp/qkengineload-XXXXXX";
    const fs::path root = ::mkdtemp(tmpl);
    const fs::path page = root / "page.htm";
    std::ofstream(page) << "<html><body>first page</body></html>";
    wxDocument* doc = point->OpenDocument(wxString::FromUTF8(page.string()), nullptr, 1);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(Mapped("PellowayWeb.so"));
    EXPECT_TRUE(Mapped("libwebkit2gtk"));
    const std::string url = qk::html::FileUrl(page);
    bool shown = false;
    for (int i = 0; i < 2000 && !shown; ++i) {
        SettleEvents(1);
        shown = point->GetAddressCombo()->GetValue().utf8_string() == url;
    }
    EXPECT_TRUE(shown) << point->GetAddressCombo()->GetValue();

    manager->CloseDocuments(true);
    point->DestroyBars(0);
    host->Destroy();
    SettleEvents(5);
    if (module.shutdown)
        module.shutdown();
    delete manager;
    qk::testsupport::StopWxApp(started);
    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace
