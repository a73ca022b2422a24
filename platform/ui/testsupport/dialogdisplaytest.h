// A GoogleTest fixture for dialogs on a real display (Xvfb under the test
// command): wx runs once for the suite, the resources are the shipped ones of
// resources/ui, and a shown window can be saved as a screenshot in the test
// output folder with a check that a given control's text was drawn.
#pragma once

#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/window.h>

#include <filesystem>
#include <string>

#include "platform/ui/resources.h"
#include "platform/ui/testsupport/wxdisplaytest.h"

namespace qk::testsupport {

class DialogDisplayTest : public testing::Test {
protected:
    static void SetUpTestSuite() { started_ = StartWxApp("dialog_display_tests"); }
    static void TearDownTestSuite() {
        StopWxApp(started_);
        started_ = false;
    }
    void SetUp() override {
        if (!started_) GTEST_SKIP() << "no display";
        savedRoot_ = ResourceRoot();
        SetResourceRoot(std::filesystem::path(QK_SOURCE_DIR) / "resources/ui");
    }
    void TearDown() override {
        if (started_) SetResourceRoot(savedRoot_);
    }

    static void Settle() { SettleEvents(20); }

    // Saves what the display shows of `shown` as <test output>/<name>.png and
    // expects ink where `marker` is.
    static void SaveScreenshot(wxWindow& shown, const std::string& name, wxWindow* marker) {
        shown.Raise();
        shown.Update();
        Settle();
        const wxImage shot = Screenshot(shown);
        ASSERT_TRUE(shot.IsOk());
        std::filesystem::create_directories(QK_TEST_OUTPUT);
        const std::filesystem::path file = std::filesystem::path(QK_TEST_OUTPUT) / (name + ".png");
        ASSERT_TRUE(shot.SaveFile(wxString(file.string()), wxBITMAP_TYPE_PNG));
        ASSERT_NE(marker, nullptr);
        wxRect where = marker->GetScreenRect();
        where.Offset(-shown.GetScreenPosition());
        EXPECT_GT(InkPixels(shot, where), 20) << "no text drawn in " << file;
    }

    static inline bool started_ = false;

private:
    std::filesystem::path savedRoot_;
};

}  // namespace qk::testsupport
