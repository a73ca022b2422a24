// The engine's messages to the user in the three languages, from its own
// string table.
#include "engine/enginemessages.h"

#include "platform/ui/resources.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class EngineMessages : public ::testing::Test {
protected:
    // Saves the resource root, points it at the source tree's resources/ui folder, and requires
    // the module to load with no problems, so every case reads the real string table.
    void SetUp() override {
        saved_ = qk::ResourceRoot();
        qk::SetResourceRoot(std::filesystem::path(QK_SOURCE_DIR) / "resources/ui");
        ASSERT_TRUE(qk::GetResourceModule(kVantorelResources).Problems().empty());
    }
    // Puts the saved root back so that tests run later in the same process see the folder they
    // had.
    void TearDown() override { qk::SetResourceRoot(saved_); }
    std::filesystem::path saved_;
};

}  // namespace

TEST_F(EngineMessages, EachMessageIsShownInTheLanguageInForce) {
    struct Case {
        uint16_t language;
        const char* noPort;
        const char* missing;
        const char* badFormat;
    };
    const Case cases[] = {
        {qk::CodePage::kEnglish, "There is no MIDI_OUT device!", "Can't find the /a b/StyleRes.dat file!",
         "Error System Message Format"},
        {qk::CodePage::kSimplifiedChinese, "没有 MIDI 输出设备！", "找不到文件 /a b/StyleRes.dat！", "系统信息格式错误"},
        {qk::CodePage::kTraditionalChinese, "沒有 MIDI 輸出裝置！", "找不到檔案 /a b/StyleRes.dat！", "系統訊息格式錯誤"},
    };
    // Each case sets its own code page and resource scope for one pass of the loop only, so a case
    // never inherits the language of the one before it.
    for (const Case& c : cases) {
        qk::ScopedCodePage page(c.language);
        qk::ResourceScope scope(kVantorelResources);
        EXPECT_EQ(LocalizeEngineMessage("There is no MIDI_OUT device!"), c.noPort);
        EXPECT_EQ(LocalizeEngineMessage("Can't find the /a b/StyleRes.dat file!"), c.missing);
        EXPECT_EQ(LocalizeEngineMessage("Error System Message Format"), c.badFormat);
        EXPECT_EQ(LocalizeEngineMessage("Something else"), "Something else") << "an unknown text is shown as it is";
    }
}

TEST_F(EngineMessages, FormatsAndFilters) {
    EXPECT_EQ(FormatResourceText("%d: %s", {"2", "Port A"}), "2: Port A");
    // "%%" gives one percent sign, and an argument past the last %s is dropped.
    EXPECT_EQ(FormatResourceText("100%% %s", {"x", "unused"}), "100% x");
    // A %s with no argument left becomes an empty text.
    EXPECT_EQ(FormatResourceText("%s and %s", {"one"}), "one and ");
    // The closing "||" of the filter is cut off.
    EXPECT_EQ(WxFileFilter("Style Data Files(*.dat)|*.dat||"), "Style Data Files(*.dat)|*.dat");
    EXPECT_EQ(WxFileFilter("system message data(*.syx)|*.syx||"), "system message data(*.syx)|*.syx");
}
