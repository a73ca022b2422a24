// The engine's dialogs on a real display (Xvfb under the test command): each
// dialog in each of the three languages, with a screenshot of each in the test
// output folder, and the dialogs driven through their controls.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <functional>

#include "engine/wx/enginedialogviews.h"
#include "engine/core/enginemessages.h"
#include "platform/ui/resources.h"
#include "model/sysmsg.h"
#include "platform/ui/testsupport/dialogdisplaytest.h"

namespace fs = std::filesystem;
using qk::UiLanguage;
namespace ec = engine_controls;

namespace {

// Keeps every message the system-message presenter sends, so tests can count the sends; each span
// is copied into an owned vector because a span only views the caller's bytes.
class RecordingSender : public ISysMsgSender {
public:
    void SendSysMsg(std::span<const uint8_t> bytes) override { sent.emplace_back(bytes.begin(), bytes.end()); }
    std::vector<std::vector<uint8_t>> sent;
};

// Gives qk::ScopedCodePage the id of a test language.
uint16_t LanguageIdOf(UiLanguage l) { return qk::LanguageId(l); }

// Base of the dialog tests: before any dialog is built, SetUp checks that the engine's resource
// module loaded without problems and holds the device dialog's layout.
class EngineDialogDisplay : public qk::testsupport::DialogDisplayTest {
protected:
    void SetUp() override {
        DialogDisplayTest::SetUp();
        // When the base class has skipped the test, the resource checks are skipped too.
        if (IsSkipped()) return;
        ASSERT_TRUE(qk::GetResourceModule(kVantorelResources).Problems().empty());
        ASSERT_NE(qk::GetResourceModule(kVantorelResources).FindDialog(IDD_SET_MIDI_DRIVER), nullptr);
    }

    // Depth-first search of all descendants of `root` for the first static text whose label is
    // exactly `text` in UTF-8; returns null when none matches.
    static wxStaticText* FindLabel(wxWindow* root, const std::string& text) {
        for (wxWindow* child : root->GetChildren()) {
            if (auto* t = dynamic_cast<wxStaticText*>(child); t && t->GetLabel().utf8_string() == text) return t;
            if (wxStaticText* inner = FindLabel(child, text)) return inner;
        }
        return nullptr;
    }

    // Shows the dialog, saves what the display shows and checks that the text
    // of `marker` was drawn.
    static void ShootAndCheck(qk::QkDialog& dlg, const std::string& name, UiLanguage language, wxWindow* marker) {
        dlg.Show();
        SaveScreenshot(dlg, "vantorel_" + name + "_" + std::string(qk::LanguageCode(language)), marker);
        dlg.Hide();
        // Settle runs after the dialog is hidden, so it is gone before the next dialog is shown
        // and shot.
        Settle();
    }

    // Runs `steps` once the dialog's modal loop is running.
    static int RunModal(qk::QkDialog& dlg, std::function<void()> steps) {
        // CallAfter queues the steps, so they run only once DoModal's loop dispatches events.
        // Called directly, they would run before the dialog is modal, and DoModal would then wait
        // for input that never comes. The result is the code the steps end the dialog with.
        dlg.CallAfter([steps] { steps(); });
        return dlg.DoModal();
    }
    // The standard buttons are pressed the same way, with qk::IDOK and qk::IDCANCEL as their
    // control ids.
    static void Click(qk::QkDialog& dlg, int controlId) { qk::testsupport::PressButton(dlg.Control(controlId)); }

};

}  // namespace

// For each language, builds each of the six dialogs from its layout with a sample presenter,
// checks the translated title and labels and the values the presenter put into the controls, and
// saves a screenshot.
TEST_F(EngineDialogDisplay, EveryDialogInEveryLanguage) {
    struct Case {
        UiLanguage language;
        const char* deviceTitle;
        const char* closeCheck;
        const char* styleTitle;
        const char* styleLabel;
        const char* messagesTitle;
        const char* exitButton;
        const char* empty;
        const char* editTitle;
        const char* autoCheck;
        const char* routingTitle;
        const char* melody1;
        const char* metronomeTitle;
        const char* mainLabel;
    };
    // Expected texts for each language, in the order of the Case fields.
    const Case cases[] = {
        {UiLanguage::English, "SetMidiDriver", "Close the driver when inactive", "Set Style resource file",
         "Style data file:", "Send System Message", "Exit", "Empty", "System Message",
         "Auto to send when load the file", "SetTrackDriver", "Melody1:", "SetBeatTicks", "Main"},
        {UiLanguage::SimplifiedChinese, "设置 MIDI 设备", "程序不活动时关闭设备", "设置风格资源文件", "风格数据文件：",
         "发送系统信息", "退出", "空", "系统信息", "载入文件时自动发送", "设置音轨输出", "旋律1：", "设置节拍器", "强拍"},
        {UiLanguage::TraditionalChinese, "設定 MIDI 裝置", "程式不在使用中時關閉裝置", "設定風格資源檔", "風格資料檔：",
         "傳送系統訊息", "結束", "空", "系統訊息", "載入檔案時自動傳送", "設定音軌輸出", "旋律1：", "設定節拍器", "強拍"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(qk::LanguageCode(c.language)));
        // The code page and the resource scope last for one pass of the loop, so each pass builds
        // its dialogs from that language's strings.
        qk::ScopedCodePage page(LanguageIdOf(c.language));
        qk::ResourceScope scope(kVantorelResources);

        {
            // Three outputs, one input, selected outputs {-1, 2}, input 0 and the close option on.
            // The input list has one row more than there are inputs, and input 0 appears at row 1.
            CDeviceDialogPresenter p({"Built-in GM Synthesizer", "Port A", "Port B"}, {"Keyboard"}, {-1, 2}, 0, true);
            CSetMidiDriverDlg dlg(nullptr, p);
            EXPECT_EQ(dlg.GetTitle().utf8_string(), c.deviceTitle);
            auto* check = dlg.Get<wxCheckBox>(ec::kCloseCheck);
            ASSERT_NE(check, nullptr);
            EXPECT_EQ(check->GetLabel().utf8_string(), c.closeCheck);
            EXPECT_TRUE(check->GetValue());
            auto* inputs = dlg.Get<wxListBox>(ec::kInputList);
            ASSERT_NE(inputs, nullptr);
            EXPECT_EQ(inputs->GetCount(), 2u);
            EXPECT_EQ(inputs->GetSelection(), 1);
            ShootAndCheck(dlg, "937_devices", c.language, check);
        }
        {
            // The loader is null: this case only checks the path shown, and nothing is loaded.
            CStyleFileDialogPresenter p("/usr/share/quintalark/StyleRes.dat", nullptr);
            CSetStyleFileDlg dlg(nullptr, p);
            EXPECT_EQ(dlg.GetTitle().utf8_string(), c.styleTitle);
            EXPECT_EQ(dlg.Get<wxTextCtrl>(ec::kStylePath)->GetValue().utf8_string(), p.Path());
            ShootAndCheck(dlg, "938_stylefile", c.language, FindLabel(&dlg, c.styleLabel));
        }
        CSystemMsgData table;
        // Slot 0 gets a name, six bytes and auto-send on; every other slot stays empty.
        ASSERT_TRUE(table.SetMessage(0, "GM System On", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, true));
        {
            RecordingSender sender;
            // The three labels are loaded under the current scope, so the empty and auto texts
            // come out in the pass's language.
            CSystemMsgDialogPresenter p(table, sender, "/tmp",
                                        {qk::LoadString(IDS_SLOT_EMPTY), qk::LoadString(IDS_AUTO_YES),
                                         qk::LoadString(IDS_AUTO_NO)});
            CSystemMsgDlg dlg(nullptr, p);
            EXPECT_EQ(dlg.GetTitle().utf8_string(), c.messagesTitle);
            auto* list = dlg.Get<wxListCtrl>(ec::kMessageList);
            ASSERT_NE(list, nullptr);
            // All 255 slots are listed, filled or not. Column 2 shows the bytes as lowercase
            // two-digit hex separated by spaces, and an empty slot shows the empty label in column
            // 0.
            EXPECT_EQ(list->GetItemCount(), 255);
            EXPECT_EQ(list->GetColumnCount(), 3);
            EXPECT_EQ(list->GetItemText(0, 2).utf8_string(), "f0 7e 7f 09 01 f7");
            EXPECT_EQ(list->GetItemText(1, 0).utf8_string(), c.empty);
            EXPECT_EQ(dlg.Get<wxButton>(ec::kExit)->GetLabel().utf8_string(), c.exitButton);
            ShootAndCheck(dlg, "939_sysmessages", c.language, dlg.Control(ec::kExit));
        }
        {
            // Edits slot 0 of the table filled above, so the hex field and the auto check start
            // from the message stored there.
            CSystemMsgEditPresenter p(table, 0);
            CEditSystemMsgDlg dlg(nullptr, p);
            EXPECT_EQ(dlg.GetTitle().utf8_string(), c.editTitle);
            EXPECT_EQ(dlg.Get<wxTextCtrl>(ec::kMessageData)->GetValue().utf8_string(), "f0 7e 7f 09 01 f7");
            auto* check = dlg.Get<wxCheckBox>(ec::kMessageAuto);
            EXPECT_EQ(check->GetLabel().utf8_string(), c.autoCheck);
            EXPECT_TRUE(check->GetValue());
            ShootAndCheck(dlg, "940_editmessage", c.language, check);
        }
        {
            // Only map entry 1 is 1 and the rest are 0. With two ports, each list has two entries:
            // row 1 shows index 1 and every other row shows index 0.
            std::array<int, 16> map{};
            map[1] = 1;
            CRoutingDialogPresenter p(2, map);
            CSetTrackDriverDlg dlg(nullptr, p, {"1: Built-in GM Synthesizer", "2: Port A"});
            EXPECT_EQ(dlg.GetTitle().utf8_string(), c.routingTitle);
            for (int row = 0; row < CRoutingDialogPresenter::kRows; ++row) {
                auto* choice = dlg.Get<wxChoice>(ec::kFirstRouting + row);
                ASSERT_NE(choice, nullptr);
                EXPECT_EQ(choice->GetCount(), 2u);
                EXPECT_EQ(choice->GetSelection(), row == 1 ? 1 : 0);
            }
            ShootAndCheck(dlg, "942_routing", c.language, FindLabel(&dlg, c.melody1));
        }
        {
            // Velocities 80 and 100 are expected at slider positions 37 and 21; the presenter does
            // the mapping.
            CMetronomeDialogPresenter p(80, 100);
            CSetBeatTicksDlg dlg(nullptr, p);
            EXPECT_EQ(dlg.GetTitle().utf8_string(), c.metronomeTitle);
            EXPECT_EQ(dlg.Get<wxSlider>(ec::kMainSlider)->GetValue(), 37);
            EXPECT_EQ(dlg.Get<wxSlider>(ec::kBeatSlider)->GetValue(), 21);
            ShootAndCheck(dlg, "943_metronome", c.language, FindLabel(&dlg, c.mainLabel));
        }
    }
}

// OK without touching a slider leaves both velocities as given. Moving the beat slider to 0 then
// gives that velocity 127 and leaves the main velocity alone.
TEST_F(EngineDialogDisplay, MetronomeOkWithoutAMoveKeepsTheVelocities) {
    qk::ResourceScope scope(kVantorelResources);
    CMetronomeDialogPresenter p(80, 81);
    {
        CSetBeatTicksDlg dlg(nullptr, p);
        EXPECT_EQ(RunModal(dlg, [&] { Click(dlg, qk::IDOK); }), qk::IDOK);
    }
    EXPECT_EQ(p.Velocity(0), 80);
    EXPECT_EQ(p.Velocity(1), 81);
    {
        CSetBeatTicksDlg dlg(nullptr, p);
        auto* slider = dlg.Get<wxSlider>(ec::kBeatSlider);
        slider->SetValue(0);
        // SetValue sends no slider event, so the event is built and processed by hand to make the
        // dialog's handler see the move.
        wxCommandEvent moved(wxEVT_SLIDER, slider->GetId());
        moved.SetInt(0);
        moved.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(moved);
        EXPECT_EQ(RunModal(dlg, [&] { Click(dlg, qk::IDOK); }), qk::IDOK);
    }
    EXPECT_EQ(p.Velocity(1), 127) << "position 0 is the loudest";
    EXPECT_EQ(p.Velocity(0), 80);
}

TEST_F(EngineDialogDisplay, DeviceAndRoutingChoicesReachTheirPresenters) {
    qk::ResourceScope scope(kVantorelResources);
    // Starting choice: outputs {-1, 2}, no input (-1) and the close option off. Choice() returns
    // it unchanged before any control is touched.
    CDeviceDialogPresenter devices({"Built-in GM Synthesizer", "Port A", "Port B"}, {"Keyboard"}, {-1, 2}, -1, false);
    {
        CSetMidiDriverDlg dlg(nullptr, devices);
        EXPECT_EQ(dlg.Choice(), (CDeviceDialogPresenter::Result{{-1, 2}, -1, false})) << "unchanged";
        // Selecting output row 1 and clearing row 0 turns {-1, 2} into {1, 2}. Input row 1 becomes
        // input 0, one less than the row.
        dlg.Get<wxListBox>(ec::kOutputList)->SetSelection(1);
        dlg.Get<wxListBox>(ec::kOutputList)->Deselect(0);
        dlg.Get<wxListBox>(ec::kInputList)->SetSelection(1);
        EXPECT_EQ(dlg.Choice(), (CDeviceDialogPresenter::Result{{1, 2}, 0, false}));
    }
    // Entry 9 holds port 5, but the dialog gets only two port names.
    std::array<int, 16> map{};
    map[9] = 5;  // Drum2 on a port that is gone
    CRoutingDialogPresenter routing(2, map);
    {
        CSetTrackDriverDlg dlg(nullptr, routing, {"1: a", "2: b"});
        // The list at row 9 is Chord5's, and its choice lands in map entry 15, so the rows do not
        // follow map order.
        auto* chord5 = dlg.Get<wxChoice>(ec::kFirstRouting + 9);
        chord5->SetSelection(1);
        wxCommandEvent picked(wxEVT_CHOICE, chord5->GetId());
        picked.SetInt(1);
        picked.SetEventObject(chord5);
        chord5->GetEventHandler()->ProcessEvent(picked);
        EXPECT_EQ(RunModal(dlg, [&] { Click(dlg, qk::IDOK); }), qk::IDOK);
    }
    // Only entry 15 changes; entry 9 keeps 5 even though no list could show that port.
    std::array<int, 16> expected = map;
    expected[15] = 1;
    EXPECT_EQ(routing.Result(), expected) << "Drum2 keeps its stored port; Chord5 took port 2";
}

// Sending leaves the table as it was, so Exit ends with IDCANCEL. Deleting a slot changes the
// table, so Exit then ends with IDOK.
TEST_F(EngineDialogDisplay, SystemMessagesEndWithOkOnlyWhenSomethingChanged) {
    qk::ResourceScope scope(kVantorelResources);
    CSystemMsgData table;
    // Slot 3 is the only filled slot, with auto-send off.
    ASSERT_TRUE(table.SetMessage(3, "Reset", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, false));
    RecordingSender sender;
    {
        CSystemMsgDialogPresenter p(table, sender, "/tmp");
        CSystemMsgDlg dlg(nullptr, p);
        EXPECT_EQ(RunModal(dlg, [&] {
                      dlg.SelectSlot(3);
                      Click(dlg, ec::kSend);
                      Click(dlg, ec::kSendAll);
                      Click(dlg, ec::kExit);
                  }),
                  qk::IDCANCEL);
    }
    // With one filled slot, Send and Send All together produce two messages.
    EXPECT_EQ(sender.sent.size(), 2u);
    {
        CSystemMsgDialogPresenter p(table, sender, "/tmp");
        CSystemMsgDlg dlg(nullptr, p);
        EXPECT_EQ(RunModal(dlg, [&] {
                      dlg.SelectSlot(3);
                      Click(dlg, ec::kDelete);
                      // The list shows the deleted slot as empty at once, while the dialog is
                      // still open.
                      EXPECT_EQ(dlg.Get<wxListCtrl>(ec::kMessageList)->GetItemText(3, 0).utf8_string(), "Empty");
                      Click(dlg, ec::kExit);
                  }),
                  qk::IDOK);
    }
    // The delete reached the caller's table.
    EXPECT_TRUE(table.GetMessage(3).data.empty());
}

// On OK, name, hex text and the auto check are stored in slot 7. Upper-case hex separated by
// spaces is parsed into nine bytes, and auto-send is stored as 1.
TEST_F(EngineDialogDisplay, EditOkStoresTheSlot) {
    qk::ResourceScope scope(kVantorelResources);
    CSystemMsgData table;
    CSystemMsgEditPresenter p(table, 7);
    CEditSystemMsgDlg dlg(nullptr, p);
    EXPECT_EQ(RunModal(dlg, [&] {
                  dlg.Get<wxTextCtrl>(ec::kMessageName)->SetValue("XG On");
                  dlg.Get<wxTextCtrl>(ec::kMessageData)->SetValue("F0 43 10 4C 00 00 7E 00 F7");
                  dlg.Get<wxCheckBox>(ec::kMessageAuto)->SetValue(true);
                  Click(dlg, qk::IDOK);
              }),
              qk::IDOK);
    EXPECT_EQ(table.GetMessage(7).name, "XG On");
    EXPECT_EQ(table.GetMessage(7).data.size(), 9u);
    EXPECT_EQ(table.GetMessage(7).autoSend, 1);
}

// A failing loader keeps the dialog open and puts the old path back in the field. The loader runs
// once, and Cancel still closes the dialog afterwards.
TEST_F(EngineDialogDisplay, StyleFileDialogStaysOpenWhenTheNewFileFails) {
    qk::ResourceScope scope(kVantorelResources);
    int loads = 0;
    CStyleFileDialogPresenter p("/opt/StyleRes.dat", [&](const std::string&) {
        ++loads;
        return false;
    });
    CSetStyleFileDlg dlg(nullptr, p);
    std::string shownAfterFailure;
    bool openAfterFailure = false;
    EXPECT_EQ(RunModal(dlg, [&] {
                  dlg.Get<wxTextCtrl>(ec::kStylePath)->SetValue("/opt/Other.dat");
                  Click(dlg, qk::IDOK);
                  shownAfterFailure = dlg.Get<wxTextCtrl>(ec::kStylePath)->GetValue().utf8_string();
                  openAfterFailure = dlg.IsModal();
                  Click(dlg, qk::IDCANCEL);
              }),
              qk::IDCANCEL);
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(openAfterFailure);
    EXPECT_EQ(shownAfterFailure, "/opt/StyleRes.dat");
}
