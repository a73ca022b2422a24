// The print-track dialog on a real display (Xvfb under the test command): in
// each language, an OK with nothing selected keeps it open with its message,
// and a row chosen and OK pressed sets the print flags.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/listbox.h>

#include <filesystem>

#include "platform/codepage.h"
#include "platform/ui/resources.h"
#include "platform/ui/testsupport/wxdisplaytest.h"
#include "score/core/shownote.h"
#include "score/tests/scoretestsong.h"
#include "score/wx/printtrackdlg.h"

namespace fs = std::filesystem;

namespace {

class PrintTrackDisplay : public testing::Test {
protected:
    static void SetUpTestSuite() { started_ = qk::testsupport::StartWxApp("lucimber_display_tests"); }
    static void TearDownTestSuite() {
        qk::testsupport::StopWxApp(started_);
        started_ = false;
    }
    void SetUp() override {
        if (!started_) GTEST_SKIP() << "no display";
        saved_ = qk::ResourceRoot();
        qk::SetResourceRoot(fs::path(QK_SOURCE_DIR) / "resources/ui");
        ASSERT_TRUE(qk::GetResourceModule("Lucimber").Problems().empty());
    }
    void TearDown() override {
        if (started_) qk::SetResourceRoot(saved_);
    }
    static inline bool started_ = false;
    fs::path saved_;
};

}  // namespace

TEST_F(PrintTrackDisplay, EmptyOkStaysOpenAndAChosenRowPrints) {
    struct Case {
        uint16_t language;
        const char* code;
        const char* title;
        const char* message;
    };
    const Case cases[] = {
        {qk::CodePage::kEnglish, "en", "SetPrintTrack", "Please Select one or more tracks"},
        {qk::CodePage::kSimplifiedChinese, "zh_CN", "设置打印音轨", "请选择一个或多个音轨"},
        {qk::CodePage::kTraditionalChinese, "zh_TW", "設定列印音軌", "請選擇一個或多個音軌"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        qk::ScopedCodePage page(c.language);
        qk::ResourceScope scope("Lucimber");
        auto song = scoretest::MakeSong(120, 4, 4, 4, 4);
        song->SetTrackName(1, "Melody");
        song->SetTrackName(2, "Bass");
        std::array<int, 100> flags{};
        flags[1] = 1;
        CPrintTrackDlg dlg(nullptr, *song, flags);
        EXPECT_EQ(dlg.GetTitle().utf8_string(), c.title);
        wxListBox* list = dlg.List();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetCount(), 3u);
        EXPECT_TRUE(list->IsSelected(0));
        std::string said;
        dlg.showMessage = [&](const wxString& text) { said = text.utf8_string(); };
        bool stayedOpen = false;
        dlg.CallAfter([&] {
            dlg.Raise();
            qk::testsupport::SettleEvents(10);
            const wxImage shot = qk::testsupport::Screenshot(dlg);
            if (shot.IsOk())
                shot.SaveFile(wxString((fs::path(QK_TEST_OUTPUT) / (std::string("lucimber_printtrack_") + c.code + ".png")).string()),
                              wxBITMAP_TYPE_PNG);
            // The OK button pressed (its click event: other display tests may
            // share the screen, so the pointer is not used).
            wxWindow* ok = dlg.FindWindow(wxID_OK);
            auto pressOk = [&] {
                wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
                click.SetEventObject(ok);
                ok->GetEventHandler()->ProcessEvent(click);
                qk::testsupport::SettleEvents(5);
            };
            // Nothing selected, OK: the message, the dialog stays.
            list->DeselectAll();
            pressOk();
            stayedOpen = dlg.IsModal();
            // The second row (track 2), then OK.
            list->SetSelection(1);
            pressOk();
            if (dlg.IsModal()) dlg.EndModal(wxID_CANCEL);
        });
        const int result = dlg.DoModal();
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(said, c.message);
        EXPECT_EQ(result, qk::IDOK);
        EXPECT_EQ(flags[1], 0);
        EXPECT_EQ(flags[2], 1);
    }
}
