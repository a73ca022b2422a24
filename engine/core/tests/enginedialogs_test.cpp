// The logic of the engine's dialogs, without a display.
#include "engine/core/enginedialogs.h"

#include "engine/core/sysexfile.h"
#include "model/sysmsg.h"
#include "platform/codepage.h"
#include "engine/core/tests/testfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Result = CDeviceDialogPresenter::Result;

namespace {

// Row i of the output list is kOutputs[i]; the cases below show ports -1 and 0 both landing on row
// 0.
const std::vector<std::string> kOutputs = {"Built-in GM Synthesizer", "Port A", "Port B", "Port C"};
const std::vector<std::string> kInputs = {"Keyboard", "Pads"};

using enginetest::WriteBytes;

// Keeps a copy of every message handed to it, in order, so tests can compare what Send and SendAll
// passed on.
class RecordingSender : public ISysMsgSender {
public:
    void SendSysMsg(std::span<const uint8_t> bytes) override { sent.emplace_back(bytes.begin(), bytes.end()); }
    std::vector<Bytes> sent;
};

}  // namespace

// --- 937 -----------------------------------------------------------------------

TEST(DeviceDialog, PreselectsTheCurrentPortsAndInput) {
    struct Case {
        std::vector<int> ports;
        int input;
        std::vector<int> rows;
        int inputRow;
    };
    // Input rows run one past the device number because row 0 is the "None" entry that
    // InputEntries puts first, so input 1 shows as row 2 and -1 as row 0. Output port -1 shares
    // row 0 with port 0, which is why {1, 1, -1, 0} gives only two rows.
    const Case cases[] = {
        {{-1}, -1, {0}, 0},               // the default device is the synthesizer, no input
        {{2, 0}, 1, {0, 2}, 2},           // rows in list order
        {{1, 1, -1, 0}, 0, {0, 1}, 1},    // a device shows once
        {{9}, 7, {}, 0},                  // devices the machine lacks show nothing
        {{}, -1, {}, 0},
    };
    for (const auto& c : cases) {
        CDeviceDialogPresenter p(kOutputs, kInputs, c.ports, c.input, false);
        EXPECT_EQ(p.InitialOutputRows(), c.rows);
        EXPECT_EQ(p.InitialInputRow(), c.inputRow);
    }
    CDeviceDialogPresenter p(kOutputs, kInputs, {}, -1, true);
    EXPECT_EQ(p.InputEntries("None"), (std::vector<std::string>{"None", "Keyboard", "Pads"}));
    EXPECT_TRUE(p.InitialCloseWhenInactive());
}

TEST(DeviceDialog, AnUnchangedOkGivesBackThePortsAsTheyWere) {
    const std::vector<std::vector<int>> configurations = {{-1}, {0}, {-1, 2}, {0, 1, 3}, {3}};
    for (const auto& ports : configurations) {
        for (int input : {-1, 0, 1}) {
            for (bool close : {false, true}) {
                CDeviceDialogPresenter p(kOutputs, kInputs, ports, input, close);
                // Ports -1 and 0 show on the same row, yet each configuration comes back exactly.
                // For row 0, Accept therefore returns whichever of the two numbers the presenter
                // was given.
                const Result r = p.Accept(p.InitialOutputRows(), p.InitialInputRow(), p.InitialCloseWhenInactive());
                EXPECT_EQ(r, (Result{ports, input, close}));
            }
        }
    }
}

TEST(DeviceDialog, OkTakesAtMostTenOutputsInListOrder) {
    std::vector<std::string> many;
    for (int i = 0; i < 14; ++i) many.push_back("Out " + std::to_string(i));
    CDeviceDialogPresenter p(many, kInputs, {-1}, -1, false);
    // There are fourteen outputs, and rows 99 and -4 are outside the list. Dropping those and
    // sorting leaves rows 0-13, of which only the first ten, 0-9, are kept. Row 0 turns back into
    // -1 because the presenter was opened with {-1}, and input row 2 is device 1.
    const Result r = p.Accept({13, 2, 0, 5, 1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 99, -4}, 2, true);
    EXPECT_EQ(r.outDevices, (std::vector<int>{-1, 1, 2, 3, 4, 5, 6, 7, 8, 9}))
        << "the synthesizer keeps its number; rows outside the list are dropped";
    EXPECT_EQ(r.inDevice, 1);
    EXPECT_TRUE(r.closeWhenInactive);
    EXPECT_EQ(p.Accept({}, 0, false).outDevices, std::vector<int>{}) << "no output selected: no ports";
    // Input row 9 is past the three input rows (None and two devices), so no input is chosen.
    EXPECT_EQ(p.Accept({1}, 9, false).inDevice, -1) << "a row past the list is no input";
}

// --- 938 -----------------------------------------------------------------------

TEST(StyleFileDialog, OkLoadsOnlyAChangedPathAndStaysOpenWhenItFails) {
    std::vector<std::string> loads;
    bool succeed = true;
    // The loader stub records each path it is asked to load and returns `succeed`, letting the
    // test switch between a failed and a working load.
    CStyleFileDialogPresenter p("/opt/q/StyleRes.dat", [&](const std::string& path) {
        loads.push_back(path);
        return succeed;
    });

    std::string field = "/opt/q/StyleRes.dat";
    EXPECT_EQ(p.Ok(field), CStyleFileDialogPresenter::Outcome::kClose);
    EXPECT_TRUE(loads.empty()) << "an unchanged path loads nothing";
    EXPECT_FALSE(p.Changed());

    succeed = false;
    field = "/opt/q/Broken.dat";
    // A failed load keeps the dialog open, restores the field to the path in force and leaves
    // Changed false.
    EXPECT_EQ(p.Ok(field), CStyleFileDialogPresenter::Outcome::kStayOpen);
    EXPECT_EQ(field, "/opt/q/StyleRes.dat") << "the field shows the file in force again";
    EXPECT_EQ(p.Path(), "/opt/q/StyleRes.dat");
    EXPECT_FALSE(p.Changed());

    // File names tell case apart here: another case is another file.
    succeed = true;
    field = "/opt/q/styleres.dat";
    EXPECT_EQ(p.Ok(field), CStyleFileDialogPresenter::Outcome::kClose);
    EXPECT_EQ(p.Path(), "/opt/q/styleres.dat");
    EXPECT_TRUE(p.Changed());
    EXPECT_EQ(loads, (std::vector<std::string>{"/opt/q/Broken.dat", "/opt/q/styleres.dat"}));

    field.clear();
    // An empty field is refused without calling the loader, so the count of loads stays at two.
    EXPECT_EQ(p.Ok(field), CStyleFileDialogPresenter::Outcome::kStayOpen) << "an empty field loads nothing";
    EXPECT_EQ(loads.size(), 2u);
}

TEST(StyleFileDialog, BrowsingStartsInTheFolderOfThePath) {
    enginetest::TempDir dir("dlg_test_");
    // No loader is given because browsing never loads. An empty or nonexistent folder falls back
    // to the folder of the path in force; the typed path's folder is used once it exists.
    CStyleFileDialogPresenter p((dir.Path() / "StyleRes.dat").string(), nullptr);
    EXPECT_EQ(p.BrowseFolder(""), dir.Path().string());
    EXPECT_EQ(p.BrowseFolder("/no/such/folder/x.dat"), dir.Path().string());
    fs::create_directories(dir.Path() / "more");
    EXPECT_EQ(p.BrowseFolder((dir.Path() / "more" / "a.dat").string()), (dir.Path() / "more").string());
}

// --- 939 / 940 -----------------------------------------------------------------

TEST(SystemMessageDialog, RowsShowNameAutoFlagAndHexData) {
    CSystemMsgData table;
    // Slot 4 gets a name but no data, and RowAt treats it as empty.
    ASSERT_TRUE(table.SetMessage(3, "GM On", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, true));
    ASSERT_TRUE(table.SetMessage(4, "Named", {}, false));
    RecordingSender sender;
    CSystemMsgDialogPresenter p(table, sender, "/x");
    // Row fields are name, auto-send text and hex data. An unused slot shows the empty text, "not"
    // and no hex.
    EXPECT_EQ(p.RowAt(0), (CSystemMsgDialogPresenter::Row{"Empty", "not", ""}));
    EXPECT_EQ(p.RowAt(3), (CSystemMsgDialogPresenter::Row{"GM On", "yes", "f0 7e 7f 09 01 f7"}));
    EXPECT_EQ(p.RowAt(4).name, "Empty") << "a slot without data is empty";

    // Texts are given in the order empty, yes, no, as the rows below show.
    CSystemMsgDialogPresenter::Texts zh{"空", "是", "否"};
    CSystemMsgDialogPresenter chinese(table, sender, "/x", zh);
    EXPECT_EQ(chinese.RowAt(0), (CSystemMsgDialogPresenter::Row{"空", "否", ""}));
    EXPECT_EQ(chinese.RowAt(3).autoSend, "是");
}

TEST(SystemMessageDialog, NamesInTheTableAreBytesOfTheCodePage) {
    // The code page is set only for this scope. Load stores the file title as bytes of that code
    // page, while RowAt and SaveName convert them back for display.
    qk::ScopedCodePage gbk(qk::CodePage::kSimplifiedChinese);
    CSystemMsgData table;
    RecordingSender sender;
    enginetest::TempDir dir("dlg_test_");
    WriteBytes(dir.Path() / "复位.syx", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
    CSystemMsgDialogPresenter p(table, sender, dir.Path());
    qk::Message error;
    ASSERT_TRUE(p.Load(7, dir.Path() / "复位.syx", error)) << error;
    EXPECT_EQ(table.GetMessage(7).name, "\xB8\xB4\xCE\xBB") << "GBK bytes of the file title";
    EXPECT_EQ(p.RowAt(7).name, "复位");
    EXPECT_EQ(p.SaveName(7), "复位.syx");
}

TEST(SystemMessageDialog, LoadTakesAValidFileAndRefusesTooLongOrMalformedOnes) {
    enginetest::TempDir dir("dlg_test_");
    // A 255-byte message (F0, 253 data bytes, F7) is exactly at the limit. Inserting one more data
    // byte makes 256, which is refused, and bad.syx lacks its closing F7.
    Bytes longest(255, 0x22);
    longest.front() = 0xF0;
    longest.back() = 0xF7;
    Bytes tooLong = longest;
    tooLong.insert(tooLong.begin() + 1, 0x22);
    WriteBytes(dir.Path() / "XG On.syx", {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7});
    WriteBytes(dir.Path() / "longest.syx", longest);
    WriteBytes(dir.Path() / "long.syx", tooLong);
    WriteBytes(dir.Path() / "bad.syx", {0xF0, 0x43, 0x10});

    CSystemMsgData table;
    ASSERT_TRUE(table.SetMessage(1, "Keep", {0xF0, 0x01, 0xF7}, true));
    // This copy lets the test prove with == that refused loads alter no slot.
    const CSystemMsgData before = table;
    RecordingSender sender;
    CSystemMsgDialogPresenter p(table, sender, dir.Path());
    qk::Message error;
    for (const char* name : {"long.syx", "bad.syx"}) {
        SCOPED_TRACE(name);
        error = {};
        EXPECT_FALSE(p.Load(1, dir.Path() / name, error));
        EXPECT_EQ(error.English(), "Error System Message Format");
        EXPECT_EQ(table, before) << "a refused file changes nothing";
    }
    // A missing file gives a different message from a malformed one, and no failure sets Changed.
    EXPECT_FALSE(p.Load(1, dir.Path() / "missing.syx", error));
    EXPECT_EQ(error.English(), "Can't find the " + (dir.Path() / "missing.syx").string() + " file!");
    EXPECT_FALSE(p.Changed());

    ASSERT_TRUE(p.Load(1, dir.Path() / "XG On.syx", error));
    EXPECT_EQ(table.GetMessage(1).name, "XG On");
    EXPECT_EQ(table.GetMessage(1).data, (Bytes{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}));
    EXPECT_EQ(table.GetMessage(1).autoSend, 1) << "the auto flag stays";
    ASSERT_TRUE(p.Load(2, dir.Path() / "longest.syx", error));
    EXPECT_EQ(table.GetMessage(2).data, longest);
    EXPECT_TRUE(p.Changed());
    // Loading into slot 255 is refused even with a valid file.
    EXPECT_FALSE(p.Load(255, dir.Path() / "XG On.syx", error)) << "slot 255 does not exist";
}

TEST(SystemMessageDialog, SaveWritesTheSlotBytesThatLoadReadsBack) {
    enginetest::TempDir dir("dlg_test_");
    CSystemMsgData table;
    const Bytes gs = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
    ASSERT_TRUE(table.SetMessage(0, "a/b", gs, false));
    RecordingSender sender;
    CSystemMsgDialogPresenter p(table, sender, dir.Path());
    // SaveName turns the slash in the slot name into an underscore, and a slot without data gets
    // the default name.
    EXPECT_EQ(p.SaveName(0), "a_b.syx") << "a name holds no folders";
    EXPECT_EQ(p.SaveName(9), "SysMessage.syx");
    qk::Message error;
    ASSERT_TRUE(p.Save(0, dir.Path() / "gs.syx", error));
    // Saving an empty slot fails and creates no file. Saving into a missing folder fails with the
    // write message.
    EXPECT_FALSE(p.Save(9, dir.Path() / "empty.syx", error)) << "an empty slot writes nothing";
    EXPECT_FALSE(fs::exists(dir.Path() / "empty.syx"));
    EXPECT_FALSE(p.Save(0, dir.Path() / "no" / "x.syx", error));
    EXPECT_EQ(error.English(), "Can't write the " + (dir.Path() / "no" / "x.syx").string() + " file!");
    // The saved bytes load back unchanged, and the file title "gs" becomes the slot name.
    ASSERT_TRUE(p.Load(5, dir.Path() / "gs.syx", error));
    EXPECT_EQ(table.GetMessage(5).data, gs);
    EXPECT_EQ(table.GetMessage(5).name, "gs");
}

TEST(SystemMessageDialog, DeleteEmptiesAndSendGoesToTheSender) {
    CSystemMsgData table;
    const Bytes a = {0xF0, 0x01, 0xF7}, b = {0xF0, 0x02, 0xF7};
    ASSERT_TRUE(table.SetMessage(2, "a", a, false));
    ASSERT_TRUE(table.SetMessage(9, "b", b, true));
    RecordingSender sender;
    CSystemMsgDialogPresenter p(table, sender, "/x");
    p.Send(2);
    p.Send(5);  // empty: nothing
    EXPECT_EQ(sender.sent, std::vector<Bytes>{a});
    sender.sent.clear();
    // SendAll goes in slot order, 2 then 9. It sends slot 2, whose auto flag is clear, as well as
    // slot 9, whose flag is set.
    p.SendAll();
    EXPECT_EQ(sender.sent, (std::vector<Bytes>{a, b})) << "every slot with data, whatever its auto flag";
    p.Delete(5);
    EXPECT_FALSE(p.Changed()) << "deleting an empty slot changes nothing";
    p.Delete(2);
    EXPECT_TRUE(p.Changed());
    // A deleted slot compares equal to a default-constructed Message.
    EXPECT_EQ(table.GetMessage(2), CSystemMsgData::Message{});
}

TEST(SystemMessageEdit, OkStoresParsedDataAndRefusesBadText) {
    CSystemMsgData table;
    ASSERT_TRUE(table.SetMessage(4, "Old", {0xF0, 0x01, 0xF7}, false));
    CSystemMsgEditPresenter edit(table, 4);
    EXPECT_EQ(edit.Name(), "Old");
    EXPECT_EQ(edit.Data(), "f0 01 f7");
    EXPECT_FALSE(edit.AutoSend());

    const CSystemMsgData before = table;
    qk::Message error;
    std::string tooMany;
    for (int i = 0; i < 256; ++i) tooMany += "7f ";
    // Three texts are refused: "zz" is not hex, "1234" has more than two digits in one value, and
    // tooMany has 256 values, one past the limit.
    for (const std::string& bad : {std::string("f0 zz f7"), std::string("f0 1234"), tooMany}) {
        error = {};
        EXPECT_FALSE(edit.Ok("New", bad, true, error));
        EXPECT_EQ(error.English(), "Error System Message Format");
        EXPECT_EQ(table, before);
    }
    // Upper-case digits are accepted; afterwards Data shows them in lower case and the auto flag
    // is stored as 1.
    ASSERT_TRUE(edit.Ok("Reset", "F0 7E 7F 09 01 F7", true, error));
    EXPECT_EQ(table.GetMessage(4).name, "Reset");
    EXPECT_EQ(table.GetMessage(4).data, (Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
    EXPECT_EQ(table.GetMessage(4).autoSend, 1);
    EXPECT_EQ(edit.Data(), "f0 7e 7f 09 01 f7");
}

// --- 942 -----------------------------------------------------------------------

TEST(RoutingDialog, ShowsEachRowsPortAndKeepsWhatTheUserLeftAlone) {
    std::array<int, 16> map{};
    // Entry e plays on port e % 3, except entry 8, which is set to port 7 that a three-port
    // presenter lacks.
    for (int e = 0; e < 16; ++e) map[static_cast<size_t>(e)] = e % 3;
    map[8] = 7;  // a port that does not exist (only 3 ports)
    CRoutingDialogPresenter p(3, map);
    EXPECT_EQ(p.Selection(0), 0);
    EXPECT_EQ(p.Selection(1), 1);
    // Row 2 is entry 8, by kEntries.
    EXPECT_EQ(p.Selection(2), 0) << "Drum1 plays on port 0 while its port is missing";
    EXPECT_EQ(p.Selection(4), 1);  // Bass: entry 10
    // Row 10 is past the ten rows, so it has no selection.
    EXPECT_EQ(p.Selection(10), -1);
    // Result still holds 7 for entry 8, so an untouched row keeps even a port that does not exist.
    EXPECT_EQ(p.Result(), map) << "an unchanged OK stores every value as it was";

    p.Select(2, 2);    // Drum1 -> port 2
    p.Select(9, 1);    // Chord5 -> port 1
    // Row 9 is entry 15. Port 5 is out of range for three ports, so row 3 stays as it was.
    p.Select(3, 5);    // no such port: ignored
    std::array<int, 16> expected = map;
    expected[8] = 2;
    expected[15] = 1;
    EXPECT_EQ(p.Result(), expected) << "entries 2-7 and untouched rows keep their values";

    CRoutingDialogPresenter none(0, map);
    EXPECT_EQ(none.Selection(0), -1);
}

TEST(RoutingDialog, RowsMapToTheirEntries) {
    // The ten rows cover entries 0, 1 and 8-15. Entries 2-7 have no row, so Result passes them
    // through.
    EXPECT_EQ(CRoutingDialogPresenter::kEntries, (std::array<int, 10>{0, 1, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_STREQ(CRoutingDialogPresenter::kLabels[2], "Drum1:");
    EXPECT_STREQ(CRoutingDialogPresenter::kLabels[4], "Bass:");
}

// --- 943 -----------------------------------------------------------------------

TEST(MetronomeDialog, AnUnchangedOkKeepsEveryVelocity) {
    for (int v = 0; v <= 127; ++v) {
        // The two sliders get complementary velocities, so every value from 0 to 127 is checked on
        // each.
        CMetronomeDialogPresenter p(v, 127 - v);
        EXPECT_EQ(p.Velocity(0), v);
        EXPECT_EQ(p.Velocity(1), 127 - v);
        // Moving a slider away and back is still unchanged.
        const int at = p.Position(0);
        // The slider steps one position away (up when already at 0) and back. With 128 velocities
        // and only 101 positions, the original velocity can come back only if the presenter keeps
        // it rather than recomputing it.
        p.SetPosition(0, at == 0 ? 1 : at - 1);
        p.SetPosition(0, at);
        EXPECT_EQ(p.Velocity(0), v);
    }
}

TEST(MetronomeDialog, PositionsAndVelocitiesConvertWithoutDrift) {
    // These are fixed points of the conversion: 80 maps to 37 and back, position 0 is velocity 127
    // and position 100 is velocity 0.
    EXPECT_EQ(CMetronomeDialogPresenter::PositionOf(80), 37);
    EXPECT_EQ(CMetronomeDialogPresenter::VelocityOf(37), 80);
    EXPECT_EQ(CMetronomeDialogPresenter::PositionOf(127), 0) << "position 0 is the loudest";
    EXPECT_EQ(CMetronomeDialogPresenter::PositionOf(0), 100);
    EXPECT_EQ(CMetronomeDialogPresenter::VelocityOf(0), 127);
    EXPECT_EQ(CMetronomeDialogPresenter::VelocityOf(100), 0);
    // Every position from 0 to 100 survives the trip to velocity and back.
    for (int pos = 0; pos <= 100; ++pos) {
        const int v = CMetronomeDialogPresenter::VelocityOf(pos);
        EXPECT_EQ(CMetronomeDialogPresenter::PositionOf(v), pos) << "position " << pos;
        // A velocity a slider produced comes back to it after any number of OKs.
        int again = v;
        // Five reopen-and-OK rounds in a row show that no drift builds up.
        for (int i = 0; i < 5; ++i) {
            CMetronomeDialogPresenter p(again, again);
            p.SetPosition(0, p.Position(0));
            again = p.Velocity(0);
        }
        EXPECT_EQ(again, v);
    }
    CMetronomeDialogPresenter p(80, 80);
    // Moving slider 1 to position 0 gives 127 and leaves slider 0 at 80.
    p.SetPosition(1, 0);
    EXPECT_EQ(p.Velocity(1), 127);
    EXPECT_EQ(p.Velocity(0), 80);
    // Position 250 is clamped to 100, which is velocity 0.
    p.SetPosition(0, 250);
    EXPECT_EQ(p.Position(0), 100) << "positions stay in 0-100";
    EXPECT_EQ(p.Velocity(0), 0);
}
