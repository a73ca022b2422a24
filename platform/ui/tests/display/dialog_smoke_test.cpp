// Dialogs built from layouts on a real display (Xvfb under the test command):
// the sample dialog in each of the three languages, with a screenshot of each in
// the test output folder.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <filesystem>

#include "platform/ui/qkdialog.h"
#include "platform/ui/resources.h"
#include "platform/ui/testsupport/wxdisplaytest.h"
#include "platform/ui/wxresources.h"

namespace fs = std::filesystem;
using qk::UiLanguage;
using qk::testsupport::InkPixels;
using qk::testsupport::Screenshot;

namespace {

// The sample module's layouts, strings and bitmaps come from the test data in the source tree;
// QK_SOURCE_DIR has to be defined when compiling.
const fs::path kFixtures = fs::path(QK_SOURCE_DIR) / "platform/ui/tests/data";
// SetUp makes this the resource root, so the standard buttons that the sample layouts use resolve
// from the shipped "Common" module.
const fs::path kShipped = fs::path(QK_SOURCE_DIR) / "resources/ui";

// One wx application serves the whole suite. Each test gets a freshly loaded Sample module and the
// shipped resource root, and TearDown puts the previous root back.
class DisplayTest : public testing::Test {
protected:
    // When StartWxApp fails, started_ stays false and every test skips with "no display" instead
    // of failing.
    static void SetUpTestSuite() { started_ = qk::testsupport::StartWxApp("qkui_display_tests"); }
    static void TearDownTestSuite() {
        qk::testsupport::StopWxApp(started_);
        started_ = false;
    }
    // The skip comes before the resource root is saved, so TearDown must check started_ before
    // restoring it.
    void SetUp() override {
        if (!started_)
            GTEST_SKIP() << "no display";
        // "Common" (the standard buttons) from the shipped resources, the sample
        // module from the fixtures.
        savedRoot_ = qk::ResourceRoot();
        qk::SetResourceRoot(kShipped);
        sample_ = std::make_unique<qk::ResourceModule>(qk::ResourceModule::Load(kFixtures / "Sample", "Sample"));
        // A module that loaded with problems would make every later expectation misleading, so the
        // test stops here.
        ASSERT_TRUE(sample_->Problems().empty());
    }
    void TearDown() override {
        if (started_)
            qk::SetResourceRoot(savedRoot_);
    }

    // Lets pending paint and layout events run, both before a screenshot and after a dialog is
    // deleted.
    static void Settle() { qk::testsupport::SettleEvents(20); }

    static inline bool started_ = false;
    fs::path savedRoot_;
    std::unique_ptr<qk::ResourceModule> sample_;
};

}  // namespace

TEST_F(DisplayTest, SampleDialogInEachLanguage) {
    struct Case { UiLanguage language; const char* title; const char* check; const char* ok; const char* label; };
    const Case cases[] = {
        {UiLanguage::English, "Sample Settings", "Show lyrics", "OK", "Velocity"},
        {UiLanguage::SimplifiedChinese, "示例设置", "显示歌词", "确定", "力度"},
        {UiLanguage::TraditionalChinese, "範例設定", "顯示歌詞", "確定", "力度"},
    };
    fs::create_directories(QK_TEST_OUTPUT);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(qk::LanguageCode(c.language)));
        // The dialog is made with new because it has to live through the screenshot and is deleted
        // explicitly at the end of each pass. The language is passed directly, so the active code
        // page does not matter here.
        auto* dlg = new qk::QkDialog(nullptr, *sample_, 900, c.language);
        EXPECT_EQ(dlg->GetTitle().utf8_string(), c.title);
        ASSERT_NE(dlg->Get<wxCheckBox>(1006), nullptr);
        EXPECT_EQ(dlg->Get<wxCheckBox>(1006)->GetLabel().utf8_string(), c.check);
        EXPECT_TRUE(dlg->Get<wxCheckBox>(1006)->GetValue());
        ASSERT_NE(dlg->Get<wxButton>(qk::IDOK), nullptr);
        EXPECT_EQ(dlg->Get<wxButton>(qk::IDOK)->GetLabel().utf8_string(), c.ok);
        // The layout's IDOK button carries wxID_OK, so the usual wx handling for OK buttons
        // applies to it.
        EXPECT_EQ(dlg->Get<wxButton>(qk::IDOK)->GetId(), wxID_OK);
        ASSERT_NE(dlg->Get<wxSlider>(1003), nullptr);
        EXPECT_EQ(dlg->Get<wxSlider>(1003)->GetValue(), 100);
        EXPECT_EQ(dlg->Get<wxSlider>(1003)->GetMax(), 127);
        ASSERT_NE(dlg->Get<wxChoice>(1002), nullptr);
        EXPECT_EQ(dlg->Get<wxChoice>(1002)->GetCount(), 2u);
        EXPECT_EQ(dlg->Get<wxChoice>(1002)->GetSelection(), 0);
        ASSERT_NE(dlg->Get<wxListCtrl>(1008), nullptr);
        EXPECT_EQ(dlg->Get<wxListCtrl>(1008)->GetColumnCount(), 2);
        ASSERT_NE(dlg->Get<wxStaticBitmap>(1007), nullptr);
        EXPECT_TRUE(dlg->Get<wxStaticBitmap>(1007)->GetBitmap().IsOk());
        EXPECT_EQ(dlg->Get<wxStaticBitmap>(1007)->GetBitmap().GetWidth(), 40);
        EXPECT_EQ(dlg->Control(4242), nullptr);
        // The label taken from the string table through "@100".
        wxStaticText* label = nullptr;
        // The label has no id of its own, so it is found by its text among the siblings of control
        // 1001; this relies on both sharing one parent.
        for (wxWindow* child : dlg->FindWindow(1001)->GetParent()->GetChildren())
            if (auto* t = dynamic_cast<wxStaticText*>(child); t && t->GetLabel().utf8_string() == c.label)
                label = t;
        ASSERT_NE(label, nullptr);

        // Show, Raise and Update, followed by Settle, make sure the screenshot captures a fully
        // drawn dialog on top.
        dlg->Show();
        dlg->Raise();
        dlg->Update();
        Settle();
        const wxImage shot = Screenshot(*dlg);
        ASSERT_TRUE(shot.IsOk());
        const fs::path file = fs::path(QK_TEST_OUTPUT) /
                              ("qkui_sample_dialog_" + std::string(qk::LanguageCode(c.language)) + ".png");
        ASSERT_TRUE(shot.SaveFile(wxString(file.string()), wxBITMAP_TYPE_PNG));
        // The label's text was drawn: in Chinese too, a font had the glyphs.
        wxRect where = label->GetScreenRect();
        where.Offset(-dlg->GetScreenPosition());
        // The label's screen rectangle is shifted into dialog coordinates before counting; more
        // than 20 ink pixels counts as text drawn.
        EXPECT_GT(InkPixels(shot, where), 20) << "no text drawn in " << file;
        // The language's own bitmap is the one shown (the Simplified Chinese note is blue).
        wxRect note = dlg->Control(1007)->GetScreenRect();
        note.Offset(-dlg->GetScreenPosition());
        // The point 20,16 lies inside bitmap 1007; only the Simplified Chinese variant has more
        // blue than red there.
        const wxPoint head(note.x + 20, note.y + 16);
        EXPECT_EQ(shot.GetBlue(head.x, head.y) > shot.GetRed(head.x, head.y), c.language == UiLanguage::SimplifiedChinese)
            << "the screenshot shows another dialog or bitmap";
        // Settle after delete lets destruction finish before the next language builds a new
        // dialog.
        delete dlg;
        Settle();
    }
}

TEST_F(DisplayTest, ButtonsEndTheDialogWithTheirLayoutIds) {
    struct Case { int button; int result; };
    const Case cases[] = {{qk::IDOK, qk::IDOK}, {qk::IDCANCEL, qk::IDCANCEL}};
    for (const auto& c : cases) {
        qk::QkDialog dlg(nullptr, *sample_, 900, UiLanguage::English);
        wxButton* button = dlg.Get<wxButton>(c.button);
        ASSERT_NE(button, nullptr);
        // CallAfter queues the click so it runs only after DoModal's loop has started; DoModal
        // then returns the button's layout id.
        dlg.CallAfter([button] {
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(click);
        });
        EXPECT_EQ(dlg.DoModal(), c.result);
    }
}

TEST_F(DisplayTest, LayoutsComeThroughTheCurrentResources) {
    // The id-only constructor looks in the current resources; with no scope in force, dialog 901
    // is not found and ResourceError is thrown.
    EXPECT_THROW(qk::QkDialog(nullptr, 901), qk::ResourceError) << "the sample is not current";
    qk::ResourceScope scope(*sample_);
    // No language is passed to the dialog below, so the active code page decides that the
    // Simplified Chinese texts are used.
    qk::ScopedCodePage language(qk::CodePage::kSimplifiedChinese);
    qk::QkDialog dlg(nullptr, 901);
    EXPECT_EQ(dlg.GetTitle().utf8_string(), "旋律1");
    ASSERT_NE(dlg.Get<wxSpinCtrl>(1011), nullptr);
    EXPECT_EQ(dlg.Get<wxSpinCtrl>(1011)->GetValue(), 4);
    ASSERT_NE(dlg.Get<wxButton>(qk::IDCLOSE), nullptr);
    EXPECT_EQ(dlg.Get<wxButton>(qk::IDCLOSE)->GetLabel().utf8_string(), "关闭");
    EXPECT_EQ(dlg.GetDefaultItem(), dlg.Control(1012));
}

TEST_F(DisplayTest, BitmapsAndIconsLoad) {
    qk::ResourceScope scope(*sample_);
    qk::ScopedCodePage language(qk::CodePage::kSimplifiedChinese);
    const wxBitmap b = qk::LoadResourceBitmap(200);
    ASSERT_TRUE(b.IsOk());
    const wxImage image = b.ConvertToImage();
    // The blue value at 20,16 tells the zh_CN bitmap apart from the plain one.
    EXPECT_EQ(image.GetBlue(20, 16), 160) << "the Simplified Chinese variant";
    const wxBitmapBundle icon = qk::LoadResourceIcon(300);
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetDefaultSize(), wxSize(16, 16));
    // An unknown id gives objects that are not OK, rather than an exception.
    EXPECT_FALSE(qk::LoadResourceBitmap(9999).IsOk());
    EXPECT_FALSE(qk::LoadResourceIcon(9999).IsOk());
}
