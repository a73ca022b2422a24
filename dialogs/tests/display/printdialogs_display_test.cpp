// The print-setting dialogs and the about box on a display (Xvfb under the
// test command): each in each language with a screenshot in the test output
// folder, and driven through their controls.
#include <gtest/gtest.h>

#include "dialogs/tests/printtestutil.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/image.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <functional>

#include "dialogs/core/aboutpicture.h"
#include "dialogs/wx/drennicapp.h"
#include "dialogs/wx/printdialogviews.h"
#include "platform/codepage.h"
#include "platform/ui/resources.h"
#include "platform/ui/testsupport/wxdisplaytest.h"

namespace fs = std::filesystem;
namespace pc = drennic::print_controls;
using namespace drennic;
using qk::UiLanguage;
using qk::testsupport::InkPixels;

namespace {

// Each test points the resource root at the source tree's UI resources and puts the old root back
// after, so dialogs load their text from that folder.
class PrintDialogDisplay : public qk::testsupport::WxDisplayTest {
protected:
    void SetUp() override {
        WxDisplayTest::SetUp();
        // Without a display the base class marks the test skipped and nothing here may run.
        if (IsSkipped()) return;
        savedRoot_ = qk::ResourceRoot();
        qk::SetResourceRoot(fs::path(QK_SOURCE_DIR) / "resources/ui");
        const auto& problems = qk::GetResourceModule(kDrennicResources).Problems();
        // Prints the first problem found, so a broken resource file is named in the failure.
        ASSERT_TRUE(problems.empty()) << problems.front().ToString();
    }
    void TearDown() override {
        // Only restored when SetUp got past the skip and saved a root.
        if (Started()) qk::SetResourceRoot(savedRoot_);
    }
    static void Settle(int rounds = 20) { qk::testsupport::SettleEvents(rounds); }

    // Saves a picture of the dialog and returns it, so a test can count drawn pixels in the area
    // of one control.
    static wxImage Shoot(wxDialog& dlg, const std::string& name, UiLanguage language) {
        const wxImage shot =
            qk::testsupport::ShootWindow(dlg, "drennic_" + name + "_" + std::string(qk::LanguageCode(language)) + ".png");
        EXPECT_TRUE(shot.IsOk());
        dlg.Hide();
        Settle(3);
        return shot;
    }
    // Moves a control's screen rectangle so it is measured from the dialog's top-left corner, the
    // form the InkPixels checks below pair with the dialog's screenshot.
    static wxRect Where(wxDialog& dlg, wxWindow* w) {
        wxRect r = w->GetScreenRect();
        r.Offset(-dlg.GetScreenPosition());
        return r;
    }
    // The queued steps run inside the modal loop and must close the dialog, as DoModal returns
    // only then.
    static int RunModal(qk::QkDialog& dlg, std::function<void()> steps) {
        dlg.CallAfter([steps] { steps(); });
        return dlg.DoModal();
    }
    static void Click(qk::QkDialog& dlg, int controlId) { qk::testsupport::PressButton(dlg.Control(controlId)); }
    // Sends a char-hook event straight to the window's handler, so keys reach the dialog without
    // the X server or keyboard focus.
    static void Key(wxWindow& w, int code) {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = code;
        key.SetEventObject(&w);
        w.GetEventHandler()->ProcessEvent(key);
    }

    fs::path savedRoot_;
};

struct LanguageCase {
    UiLanguage language;
    const char* pageNumberTitle;
    const char* pageHead;
    const char* notePrintTitle;
    const char* printChord;
    const char* pageSideTitle;
    const char* aboutTitle;
};
const LanguageCase kLanguages[] = {
    {UiLanguage::English, "SetPageNumber", "Page Head", "Note Print Info", "Print Chord", "Page Side",
     "About Quintalark"},
    {UiLanguage::SimplifiedChinese, "设置页码", "页首", "音符打印设置", "打印和弦", "页边距", "关于 Quintalark"},
    {UiLanguage::TraditionalChinese, "設定頁碼", "頁首", "音符列印設定", "列印和弦", "頁邊距", "關於 Quintalark"},
};

}  // namespace

TEST_F(PrintDialogDisplay, EveryDialogInEveryLanguage) {
    for (const LanguageCase& c : kLanguages) {
        SCOPED_TRACE(std::string(qk::LanguageCode(c.language)));
        qk::ScopedCodePage page(qk::LanguageId(c.language));
        qk::ResourceScope scope(kDrennicResources);
        {
            // Position 1 comes up as the page-head entry, and alignment 1 is checked as the
            // choice's selection.
            PageNumberPresenter p(DrennicPageNumber{1, 1, printtest::LogFont("DejaVu Serif", -20), 0x0000C0});
            CPageNumberDlg dlg(nullptr, p);
            EXPECT_EQ(dlg.GetTitle().utf8_string(), c.pageNumberTitle);
            auto* position = dlg.Get<wxChoice>(pc::kPosition);
            ASSERT_NE(position, nullptr);
            EXPECT_EQ(position->GetStringSelection().utf8_string(), c.pageHead);
            EXPECT_EQ(dlg.Get<wxChoice>(pc::kAlignment)->GetSelection(), 1);
            const wxImage shot = Shoot(dlg, "130_pagenumber", c.language);
            // More than 20 pixels of ink where the position choice sits means its text is drawn.
            EXPECT_GT(InkPixels(shot, Where(dlg, position)), 20);
        }
        {
            // A scale of 0.5 shows as size 12, and 30 as the row split; the fourth value turns
            // chord printing on and the fifth leaves text printing off.
            NotePrintPresenter p(DrennicNotePrint{0.5f, 30.0f, 0x00A000, 1, 0});
            CNotePrintDlg dlg(nullptr, p);
            EXPECT_EQ(dlg.GetTitle().utf8_string(), c.notePrintTitle);
            EXPECT_EQ(dlg.Get<wxComboBox>(pc::kSize)->GetValue(), "12");
            EXPECT_EQ(dlg.Get<wxComboBox>(pc::kRowSplit)->GetValue(), "30");
            auto* chord = dlg.Get<wxCheckBox>(pc::kPrintChord);
            EXPECT_EQ(chord->GetLabel().utf8_string(), c.printChord);
            EXPECT_TRUE(chord->GetValue());
            EXPECT_FALSE(dlg.Get<wxCheckBox>(pc::kPrintText)->GetValue());
            const wxImage shot = Shoot(dlg, "679_noteprint", c.language);
            EXPECT_GT(InkPixels(shot, Where(dlg, chord)), 20);
        }
        {
            PageSidePresenter p({10.0, 10.0, 12.5, 10.0});
            CPageSideDlg dlg(nullptr, p);
            EXPECT_EQ(dlg.GetTitle().utf8_string(), c.pageSideTitle);
            EXPECT_EQ(dlg.Edit(PageSidePresenter::kTop)->GetValue(), "12.5mm");
            const wxImage shot = Shoot(dlg, "683_pageside", c.language);
            EXPECT_GT(InkPixels(shot, Where(dlg, dlg.Edit(PageSidePresenter::kTop))), 20);
        }
        {
            CAboutDlg dlg(nullptr);
            EXPECT_EQ(dlg.GetTitle().utf8_string(), c.aboutTitle);
            Shoot(dlg, "121_about", c.language);
            // Typing the key sequence opens the lower part with the picture.
            for (char k : std::string("QWMZTRPK")) Key(dlg, k);
            ASSERT_TRUE(dlg.Expanded());
            const wxImage shot = Shoot(dlg, "121_about_expanded", c.language);
            // The picture's sky and notes are on the screen.
            const wxRect picture = Where(dlg, dlg.Control(pc::kPictureFrame));
            // The picture frame is 240 pixels wide, and more than 5000 pixels of ink show the
            // picture drawn inside it.
            EXPECT_EQ(picture.width, 240);
            EXPECT_GT(InkPixels(shot, picture), 5000);
        }
    }
}

TEST_F(PrintDialogDisplay, NotePrintRefusesASizeOfZeroOrText) {
    qk::ResourceScope scope(kDrennicResources);
    // Colour 0 and text printing on, so the checks can see both changed by the end.
    NotePrintPresenter p(DrennicNotePrint{0.5f, 30.0f, 0, 1, 1});
    std::vector<wxString> errors;
    uint32_t offered = 0xFFFFFFFF;
    CNotePrintDlg dlg(
        nullptr, p,
        [&](wxWindow*, uint32_t current) -> std::optional<uint32_t> {
            offered = current;
            return 0x0000FF;
        },
        [&](wxWindow*, const wxString& message) { errors.push_back(message); });
    bool stayedOpen = false;
    const int result = RunModal(dlg, [&] {
        dlg.Get<wxComboBox>(pc::kSize)->SetValue("0");
        Click(dlg, qk::IDOK);
        dlg.Get<wxComboBox>(pc::kSize)->SetValue("big");
        Click(dlg, qk::IDOK);
        // Read while modal: neither a size of 0 nor "big" closed the dialog.
        stayedOpen = dlg.IsModal();
        Click(dlg, pc::kSetColor);
        dlg.Get<wxComboBox>(pc::kSize)->SetValue("18");
        dlg.Get<wxCheckBox>(pc::kPrintText)->SetValue(false);
        Click(dlg, qk::IDOK);
    });
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(errors.size(), 2u);
    // The first refusal's message holds a "4".
    EXPECT_NE(errors[0].Find("4"), wxNOT_FOUND);
    EXPECT_EQ(offered, 0u) << "the colour dialog opens on the current colour";
    EXPECT_EQ(result, qk::IDOK);
    // Size 18 gives a scale of 0.75, as 12 gave 0.5: the size is 24 times the scale.
    EXPECT_FLOAT_EQ(p.Result().scale, 0.75f);
    EXPECT_EQ(p.Result().colour, 0x0000FFu);
    EXPECT_EQ(p.Result().printText, 0);
}

TEST_F(PrintDialogDisplay, PageSideSpinsAndParsesTypedMargins) {
    qk::ResourceScope scope(kDrennicResources);
    // The third value, 12.5, is the top margin, shown as "12.5mm".
    PageSidePresenter p({10.0, 10.0, 12.5, 10.0});
    std::vector<wxString> errors;
    CPageSideDlg dlg(nullptr, p, [&](wxWindow*, const wxString& m) { errors.push_back(m); });
    const int result = RunModal(dlg, [&] {
        // Spinning the top to 13 writes the value back with one decimal and the unit.
        dlg.Spin(PageSidePresenter::kTop, 13);
        EXPECT_EQ(dlg.Edit(PageSidePresenter::kTop)->GetValue(), "13.0mm");
        // ChangeValue sets the text without a change event, so the bad margin is only met when OK
        // reads it.
        dlg.Edit(PageSidePresenter::kLeft)->ChangeValue("abc");
        Click(dlg, qk::IDOK);
        EXPECT_EQ(errors.size(), 1u) << "typed text is refused, not ignored";
        // A space between number and unit is accepted.
        dlg.Edit(PageSidePresenter::kLeft)->ChangeValue("7.5 mm");
        Click(dlg, qk::IDOK);
    });
    EXPECT_EQ(result, qk::IDOK);
    EXPECT_EQ(p.Result().top, 13.0);
    EXPECT_EQ(p.Result().left, 7.5);
    // The bottom margin was never touched and keeps its 10.0.
    EXPECT_EQ(p.Result().bottom, 10.0);
}

TEST_F(PrintDialogDisplay, CancelUndoesAFontChoice) {
    qk::ResourceScope scope(kDrennicResources);
    const DrennicPageNumber settings{2, 0, printtest::LogFont("DejaVu Sans", -16), 0};
    // Runs the same steps twice, once closed with Cancel and once with OK, each time with a new
    // presenter and dialog.
    for (int closeWith : {qk::IDCANCEL, qk::IDOK}) {
        PageNumberPresenter p(settings);
        // The font picker is replaced by one that always returns DejaVu Serif at height -24 in
        // green.
        CPageNumberDlg dlg(nullptr, p, [](wxWindow*, const DrennicLogFont&, uint32_t) -> std::optional<ChosenFont> {
            return ChosenFont{printtest::LogFont("DejaVu Serif", -24), 0x00FF00};
        });
        DrennicPageNumber caller = settings;
        const int result = RunModal(dlg, [&] {
            Click(dlg, pc::kFont);
            dlg.Get<wxChoice>(pc::kPosition)->SetSelection(1);
            Click(dlg, closeWith);
        });
        ASSERT_EQ(result, closeWith);
        // The caller's settings are replaced only on OK, so after Cancel they keep the font,
        // colour and position chosen in the dialog.
        if (result == qk::IDOK) caller = p.Result();  // what the export writes back on OK only
        if (closeWith == qk::IDCANCEL) {
            EXPECT_STREQ(caller.font.faceName, "DejaVu Sans");
            EXPECT_EQ(caller.colour, 0u);
            EXPECT_EQ(caller.position, 2u);
        } else {
            EXPECT_STREQ(caller.font.faceName, "DejaVu Serif");
            EXPECT_EQ(caller.font.height, -24);
            EXPECT_EQ(caller.colour, 0x00FF00u);
            EXPECT_EQ(caller.position, 1u);
        }
    }
}

TEST_F(PrintDialogDisplay, AboutBoxOpensOnlyForTheWord) {
    qk::ResourceScope scope(kDrennicResources);
    CAboutDlg dlg(nullptr);
    dlg.Show();
    Settle();
    // The client height with the lower part closed must equal the height the dialog reports as
    // collapsed.
    const int collapsed = dlg.GetClientSize().y;
    EXPECT_EQ(collapsed, dlg.CollapsedHeight());
    EXPECT_FALSE(dlg.Control(pc::kPictureFrame)->IsEnabled()) << "below the cut: disabled";
    EXPECT_TRUE(dlg.Control(qk::IDOK)->IsEnabled());
    const int firstFrame = dlg.AnimationFrame();
    Settle(30);
    // Thirty rounds of events are enough for the animation to move off its first frame.
    EXPECT_NE(dlg.AnimationFrame(), firstFrame) << "the animation runs";
    Key(dlg, 'A');
    for (char k : std::string("QWMZTRPK")) Key(dlg, k);
    // The key sequence only counts when it comes first; the stray A before it kept the dialog
    // closed.
    EXPECT_FALSE(dlg.Expanded()) << "a key before the word spoils it";
    Key(dlg, WXK_F1);  // a key code above 255 is no letter
    EXPECT_FALSE(dlg.Expanded());
    dlg.Hide();
    Settle(3);

    // A fresh dialog, so no keys typed above count toward the sequence.
    CAboutDlg fresh(nullptr);
    fresh.Show();
    for (char k : std::string("QWMZTRP")) Key(fresh, k);
    // Seven of the eight keys are not enough; the last one opens it.
    EXPECT_FALSE(fresh.Expanded());
    Key(fresh, 'K');
    ASSERT_TRUE(fresh.Expanded());
    Settle();
    // Opening grows the dialog by more than 120 pixels over its collapsed height.
    EXPECT_GT(fresh.GetClientSize().y, fresh.CollapsedHeight() + 120);
    EXPECT_TRUE(fresh.Control(pc::kPictureFrame)->IsEnabled());
    const wxRect frame = fresh.Control(pc::kPictureFrame)->GetRect();
    // The frame starts 10 pixels below the collapsed height.
    EXPECT_EQ(frame.y, fresh.CollapsedHeight() + 10);
    // GetRight is the frame's last column, so adding 1 gives the first column past it, then a
    // 5-pixel gap before the note.
    EXPECT_EQ(fresh.Control(pc::kAboutNote)->GetRect().x, frame.GetRight() + 1 + 5);
    // GetBottom is the frame's last row; the dialog ends 20 pixels below the row after it.
    EXPECT_EQ(fresh.GetClientSize().y, frame.GetBottom() + 1 + 20);
    fresh.Hide();
}

TEST_F(PrintDialogDisplay, ImagesThroughTheFileDialogs) {
    qk::ResourceScope scope(kDrennicResources);
    // A folder per process id, so test runs at the same time do not share files.
    const fs::path dir = fs::temp_directory_path() / ("drennic_dib_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<wxString> errors;
    auto sink = [&](wxWindow*, const wxString& m) { errors.push_back(m); };
    // Builds a file chooser that returns the given path without showing a dialog.
    auto choose = [](fs::path p) { return [p](wxWindow*, bool) -> std::optional<fs::path> { return p; }; };
    const CDIB picture = MakeAboutPicture();

    EXPECT_TRUE(SaveDibWithDialog(picture, nullptr, choose(dir / "about.bmp"), sink));
    CDIB loaded;
    EXPECT_TRUE(LoadDibWithDialog(loaded, nullptr, choose(dir / "about.bmp"), sink));
    // Saving and loading back gives an image equal to the one saved.
    EXPECT_EQ(loaded, picture);
    EXPECT_TRUE(errors.empty());

    // A cut file is refused and the image stays.
    std::vector<uint8_t> bytes = picture.FileBytes();
    // Half the bytes of a saved picture: a file cut short.
    bytes.resize(bytes.size() / 2);
    std::FILE* f = std::fopen((dir / "cut.bmp").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    EXPECT_FALSE(LoadDibWithDialog(loaded, nullptr, choose(dir / "cut.bmp"), sink));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].StartsWith("Failed to open file"));
    // The failed load left the image loaded before it as it was.
    EXPECT_EQ(loaded, picture);

    // Saving into a folder that does not exist fails with a message.
    EXPECT_FALSE(SaveDibWithDialog(picture, nullptr, choose(dir / "no" / "such.bmp"), sink));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(errors[1].StartsWith("Failed to save file"));
    // Cancelled: nothing happens.
    EXPECT_FALSE(LoadDibWithDialog(loaded, nullptr, [](wxWindow*, bool) { return std::optional<fs::path>(); }, sink));
    EXPECT_EQ(errors.size(), 2u);
    fs::remove_all(dir);
}
