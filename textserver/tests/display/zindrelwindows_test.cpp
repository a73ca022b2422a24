// The text-item server's windows in each interface language: every menu,
// command and button text is the server's string table's in that language
// (none left in English in the Chinese interfaces), the item's text shows as
// typed whatever the language, "Copy as Item" puts the item on the clipboard
// as the print layout pastes it, and the colour dialog and the about box say
// their texts and stay above the program that waits for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>

#include "platform/codepage.h"
#include "platform/ui/resources.h"
#include "platform/ui/testsupport/wxdisplaytest.h"
#include "printview/objects/pageobject.h"
#include "printview/objects/textobjects.h"
#include "textserver/wx/zindrelwindows.h"

namespace {

using namespace zindrel;

// Every dialog the code under test shows modally, seen and closed at once.
class DialogSpy : public wxModalDialogHook {
public:
    struct Seen {
        std::string title;
        bool above = false;
    };
    std::vector<Seen> seen;
    DialogSpy() { Register(); }
    ~DialogSpy() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override {
        seen.push_back({dialog->GetTitle().utf8_string(), (dialog->GetWindowStyleFlag() & wxSTAY_ON_TOP) != 0});
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// A text of the string table as a control shows it (without its mnemonic),
// and as a menu title shows it (without a bracketed one either).
std::string Label(int id) { return wxStripMenuCodes(wxString::FromUTF8(qk::LoadString(id))).utf8_string(); }
std::string MenuLabel(int id) {
    std::string text = Label(id);
    if (text.size() > 3 && text.back() == ')' && text[text.size() - 3] == '(') text.resize(text.size() - 3);
    return text;
}

struct Language {
    uint16_t id;
    const char* name;
};
const Language kLanguages[] = {{qk::CodePage::kEnglish, "en"},
                               {qk::CodePage::kSimplifiedChinese, "zh_CN"},
                               {qk::CodePage::kTraditionalChinese, "zh_TW"}};

class ZindrelWindows : public qk::testsupport::WxDisplayTest {
protected:
    void SetUp() override {
        qk::testsupport::WxDisplayTest::SetUp();
        if (IsSkipped()) return;
        qk::SetResourceRoot(std::filesystem::path(QK_APP_DIR) / "Resources");
        qk::SetApplicationResources(kResources);
    }
};

TEST_F(ZindrelWindows, EveryTextOfTheItemsWindowIsTheStringTablesInTheLanguage) {
    for (const Language& language : kLanguages) {
        qk::ScopedCodePage page(language.id);
        qk::CZindrelDoc doc;
        doc.SetTextFromUi("\u665A\u98CE Evening");
        auto* window = new EditWindow(doc);
        window->Show();
        qk::testsupport::SettleEvents(10);
        qk::testsupport::ShootWindow(*window, std::string("zindrel_window_") + language.name + ".png");
        // The menus and their commands.
        wxMenuBar* bar = window->GetMenuBar();
        ASSERT_NE(bar, nullptr);
        std::vector<std::string> menus;
        for (size_t i = 0; i < bar->GetMenuCount(); ++i) menus.push_back(bar->GetMenuLabelText(i).utf8_string());
        EXPECT_EQ(menus,
                  (std::vector<std::string>{MenuLabel(kStrFileMenu), MenuLabel(kStrEditMenu), MenuLabel(kStrHelpMenu)}))
            << language.name;
        for (int command : {kCmdPrintSetup, kCmdSetFont, kCmdCopyAsItem, kCmdAbout}) {
            wxMenuItem* item = bar->FindItem(MenuId(command));
            ASSERT_NE(item, nullptr) << command;
            EXPECT_EQ(item->GetItemLabelText().utf8_string(), Label(command)) << language.name;
        }
        // The buttons.
        std::vector<std::string> buttons;
        for (wxWindow* panel : window->GetChildren())
            for (wxWindow* child : panel->GetChildren())
                if (auto* b = dynamic_cast<wxButton*>(child)) buttons.push_back(b->GetLabelText().utf8_string());
        EXPECT_EQ(buttons, (std::vector<std::string>{Label(kCmdSetFont), Label(kStrOk), Label(kStrCancel)}))
            << language.name;
        if (language.id != qk::CodePage::kEnglish) {
            for (const std::string& text : buttons)
                for (const char* english : {"SetFont", "OK", "Cancel", "Copy as Item"}) EXPECT_NE(text, english);
            for (const std::string& text : menus) EXPECT_EQ(text.find("File"), std::string::npos) << text;
        }
        // The item's text as it was typed.
        wxTextCtrl* text = nullptr;
        for (wxWindow* panel : window->GetChildren())
            for (wxWindow* child : panel->GetChildren())
                if (auto* t = dynamic_cast<wxTextCtrl*>(child)) text = t;
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetValue().utf8_string(), "\u665A\u98CE Evening") << language.name;
        window->Destroy();
        qk::testsupport::SettleEvents(5);
    }
}

TEST_F(ZindrelWindows, CopyAsItemPutsTheEditedItemOnTheClipboardAsAPageObject) {
    qk::CZindrelDoc doc;
    doc.SetTextFromUi("Spring");
    auto* window = new EditWindow(doc);
    window->Show();
    qk::testsupport::SettleEvents(10);
    for (wxWindow* panel : window->GetChildren())
        for (wxWindow* child : panel->GetChildren())
            if (auto* t = dynamic_cast<wxTextCtrl*>(child)) t->SetValue(wxString::FromUTF8("\u6625 Spring"));
    EXPECT_EQ(window->Edited().TextForUi(), "\u6625 Spring");
    wxCommandEvent copy(wxEVT_MENU, MenuId(kCmdCopyAsItem));
    window->GetEventHandler()->ProcessEvent(copy);
    std::vector<uint8_t> bytes;
    {
        wxClipboardLocker lock;
        ASSERT_TRUE(!!lock);
        wxCustomDataObject data(wxDataFormat(qk::kPageObjectClipboardFormat));
        ASSERT_TRUE(wxTheClipboard->IsSupported(data.GetFormat()));
        ASSERT_TRUE(wxTheClipboard->GetData(data));
        const auto* p = static_cast<const uint8_t*>(data.GetData());
        bytes.assign(p, p + data.GetSize());
    }
    const std::unique_ptr<qk::CQkCntrItem> object = qk::ReadQkObject(bytes);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->item.classId, qk::kZindrelClassId);
    qk::CZindrelDoc copied;
    copied.Load(object->item.storage);
    EXPECT_EQ(copied.TextForUi(), "\u6625 Spring");
    EXPECT_FALSE(object->item.presentation.IsEmpty());
    // The item's own document is changed only by OK.
    EXPECT_EQ(doc.TextForUi(), "Spring");
    window->Destroy();
    qk::testsupport::SettleEvents(5);
}

TEST_F(ZindrelWindows, TheColourDialogAndTheAboutBoxSayTheirTextsAndStayAbove) {
    for (const Language& language : kLanguages) {
        qk::ScopedCodePage page(language.id);
        DialogSpy spy;
        WindowsUi ui;
        EXPECT_FALSE(ui.ChooseColour(0x0000FF));
        qk::CZindrelDoc doc;
        auto* window = new EditWindow(doc);
        wxCommandEvent aboutCommand(wxEVT_MENU, MenuId(kCmdAbout));
        window->GetEventHandler()->ProcessEvent(aboutCommand);
        window->Destroy();
        qk::testsupport::SettleEvents(5);
        ASSERT_EQ(spy.seen.size(), 2u) << language.name;
        EXPECT_EQ(spy.seen[0].title, qk::LoadString(kStrKeyColour)) << language.name;
        EXPECT_TRUE(spy.seen[0].above);
        EXPECT_TRUE(spy.seen[1].above);
        const char* about = language.id == qk::CodePage::kEnglish             ? "About Zindrel"
                            : language.id == qk::CodePage::kSimplifiedChinese ? "\u5173\u4E8E Zindrel"
                                                                              : "\u95DC\u65BC Zindrel";
        EXPECT_EQ(spy.seen[1].title, about) << language.name;
    }
}

}  // namespace
