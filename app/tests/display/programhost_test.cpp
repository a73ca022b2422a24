// The main frame and the song document without the application object: each
// asks the program only through its host (app/programhost.h), so a stand-in
// host sees every request, and the calls into the modules' points go through
// the host's guard.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <wx/docview.h>

#include "app/mainframe.h"
#include "app/programhost.h"
#include "app/quintalarkdoc.h"
#include "app/songview.h"
#include "platform/ui/qkmessage.h"
#include "platform/ui/testsupport/wxdisplaytest.h"
#include "viewframe/wx/qkframe.h"
// Last: it brings the X headers, which define short macro names.
#include "app/tests/display/mainframefixture.h"

namespace {

// Answers as a program without modules would, and keeps what it was asked.
class StandInProgram : public IMainFrameHost, public ISongDocumentHost, public IModuleCallGuard {
public:
    const std::filesystem::path& AppFolder() const override { return folder_; }
    const qk::app::Binding& GetBinding() const override { return binding_; }
    CQkFrame* StylePoint() const override { return nullptr; }
    CQkFrame* NotationPoint() const override { return nullptr; }
    CQkFrame* PianoRollPoint() const override { return nullptr; }
    CQkFrame* HtmlPoint() const override { return nullptr; }
    CQkFrame* PrintPoint() const override { return nullptr; }
    std::vector<CQkFrame*> ViewPoints() const override { return points; }
    std::vector<QkOutlookEntry> OutlookEntries() override {
        asked.push_back("OutlookEntries");
        return {};
    }
    void CreateModuleBars() override { asked.push_back("CreateModuleBars"); }
    bool EnsureModuleBars(CQkFrame*, int) override { return true; }
    void ShutDownModules() override { asked.push_back("ShutDownModules"); }
    wxDocument* OpenDocumentFile(const wxString& path) override {
        asked.push_back("OpenDocumentFile " + path.utf8_string());
        return nullptr;
    }
    wxDocument* NewDocument() override {
        asked.push_back("NewDocument");
        return nullptr;
    }
    void OpenHandedOverFile(const wxString& path) override { asked.push_back("OpenHandedOverFile " + path.utf8_string()); }
    void RaiseMainWindow() override { asked.push_back("RaiseMainWindow"); }
    void DevicesReady(bool stylesLoaded) override { asked.push_back(stylesLoaded ? "DevicesReady 1" : "DevicesReady 0"); }

    const std::vector<CQkFrame*>& FramePoints() const override { return points; }
    CPlayMix* PlayMixPanel() const override { return nullptr; }
    void DocumentOpened(wxDocument* doc) override { opened.push_back(doc); }
    void ForgetLastPath() override { asked.push_back("ForgetLastPath"); }

    bool GuardModuleCall(CQkFrame* point, const char* what, const std::function<void()>& call) override {
        guarded.push_back(what);
        EXPECT_TRUE(std::find(points.begin(), points.end(), point) != points.end()) << what;
        call();
        return true;
    }

    std::vector<CQkFrame*> points;
    std::vector<std::string> asked;
    std::vector<std::string> guarded;
    std::vector<wxDocument*> opened;

private:
    std::filesystem::path folder_ = std::filesystem::temp_directory_path();
    qk::app::Binding binding_;
};

class ProgramHosts : public MainFrameTest {
protected:
    void SetUp() override {
        MainFrameTest::SetUp();
        if (IsSkipped())
            return;
        SetProgramHosts({&program_, &program_, &program_});
    }
    void TearDown() override {
        MainFrameTest::TearDown();
        SetProgramHosts({});
    }
    StandInProgram program_;
};

TEST_F(ProgramHosts, TheFrameAsksTheProgramThroughItsHost) {
    EXPECT_EQ(MainFrameHost(), &program_);
    MakeFrame();
    // Made: the modules' bars once, then the outlook bar's items.
    EXPECT_EQ(program_.asked, (std::vector<std::string>{"CreateModuleBars", "OutlookEntries"}));
    program_.asked.clear();

    // The messages of the program's other parts reach the host.
    frame_->HandleMessage(qk::WM_NEW_DOCUMENT, 0, 0, {});
    frame_->HandleMessage(kWmRaiseMainWindow, 0, 0, "/songs/handed over.qkn");
    frame_->HandleMessage(kWmDevicesReady, 1, 0, {});
    EXPECT_EQ(program_.asked, (std::vector<std::string>{"NewDocument", "RaiseMainWindow",
                                                        "OpenHandedOverFile /songs/handed over.qkn", "DevicesReady 1"}));
    program_.asked.clear();

    // Its end shuts the modules down once.
    frame_->Destroy();
    frame_ = nullptr;
    qk::testsupport::SettleEvents(5);
    EXPECT_EQ(program_.asked, std::vector<std::string>{"ShutDownModules"});
}

TEST_F(ProgramHosts, TheSongDocumentTellsTheProgramThroughItsHost) {
    std::unique_ptr<CQkFrame> point = MakeSongOverviewPoint();
    program_.points = {point.get()};
    CQuintalarkDoc* doc = NewSongDocument(*point);
    ASSERT_NE(doc, nullptr);

    // A new name: the program follows the song.
    program_.opened.clear();
    doc->SetFilename("/songs/renamed.qkn", true);
    EXPECT_EQ(program_.opened, std::vector<wxDocument*>{doc});

    // Play and stop reach every frame point, each call through the guard.
    doc->OnPlay();
    doc->OnStop();
    EXPECT_EQ(program_.guarded, (std::vector<std::string>{"PrepareToPlay", "SetPlayButton"}));

    // Closed: the next open starts afresh.
    program_.asked.clear();
    EXPECT_TRUE(manager_->CloseDocument(doc));
    EXPECT_EQ(program_.asked, std::vector<std::string>{"ForgetLastPath"});
}

}  // namespace
