// The engine's messages to the user in the three languages, from its own
// string table.
#include "engine/wx/enginenotifier.h"

#include "platform/ui/resources.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Points the resource root at the source tree's UI resources for each test and restores the
// previous root afterwards, so the tests read the real string tables.
class EngineMessages : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = qk::ResourceRoot();
        qk::SetResourceRoot(std::filesystem::path(QK_SOURCE_DIR) / "resources/ui");
        ASSERT_TRUE(qk::GetResourceModule(kVantorelResources).Problems().empty());
    }
    void TearDown() override { qk::SetResourceRoot(saved_); }
    std::filesystem::path saved_;
};

}  // namespace

// Each message comes out in the language of the code page in force, and %s takes the file-name
// argument as it is.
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
    for (const Case& c : cases) {
        qk::ScopedCodePage page(c.language);
        EXPECT_EQ(qk::MessageText(qk::Message(engine_msg::kNoMidiOut)), c.noPort);
        EXPECT_EQ(qk::MessageText(qk::Message(engine_msg::kCantFindFile, {"/a b/StyleRes.dat"})), c.missing);
        EXPECT_EQ(qk::MessageText(qk::Message(engine_msg::kErrorSysMsgFormat)), c.badFormat);
        // The engine's module is found by the message itself, whatever module is current.
        qk::ResourceScope scope(qk::kCommonResources);
        EXPECT_EQ(qk::MessageText(qk::Message(engine_msg::kNoMidiOut)), c.noPort);
    }
}

// Every listed id needs a string in each UI language, and the English text kept in the id must
// equal the English table string.
TEST_F(EngineMessages, EveryMessageHasItsStringAndItsEnglishTextIsTheTables) {
    const qk::MessageId ids[] = {engine_msg::kNoMidiOut,      engine_msg::kCantOpenMidiOut,   engine_msg::kCantOpenMidiIn,
                                 engine_msg::kCantFindFile,   engine_msg::kErrorStyleFile,    engine_msg::kErrorSysMsgFormat,
                                 engine_msg::kCantWriteFile,  engine_msg::kStyleFileWhilePlaying};
    const qk::ResourceModule& module = qk::GetResourceModule(kVantorelResources);
    for (const qk::MessageId& id : ids) {
        for (int lang = 0; lang < qk::kUiLanguageCount; ++lang)
            EXPECT_NE(module.FindString(id.id, static_cast<qk::UiLanguage>(lang)), nullptr) << id.id;
        const std::string* english = module.FindString(id.id, qk::UiLanguage::English);
        ASSERT_NE(english, nullptr);
        EXPECT_EQ(*english, id.english) << "the English text kept beside the id is the table's";
    }
}

TEST_F(EngineMessages, AMessageOfAModuleWithoutTheStringIsShownInEnglish) {
    qk::ScopedCodePage page(qk::CodePage::kSimplifiedChinese);
    // No module by this name exists, so under a Chinese code page the text still comes from the
    // English kept in the id, with %s filled in.
    const qk::MessageId unknown{"NoSuchModule", 4711, "Can't find the %s file!"};
    EXPECT_EQ(qk::MessageText(qk::Message(unknown, {"x.dat"})), "Can't find the x.dat file!");
    // A default-constructed message gives an empty string.
    EXPECT_EQ(qk::MessageText(qk::Message()), "") << "no message: nothing to show";
}

TEST_F(EngineMessages, FormatsAndFilters) {
    // %d takes its argument as text, %% gives one percent sign, extra arguments are ignored and a
    // missing argument comes out empty.
    EXPECT_EQ(qk::FormatResourceText("%d: %s", {"2", "Port A"}), "2: Port A");
    EXPECT_EQ(qk::FormatResourceText("100%% %s", {"x", "unused"}), "100% x");
    EXPECT_EQ(qk::FormatResourceText("%s and %s", {"one"}), "one and ");
    // WxFileFilter only removes the trailing '|' characters, here the two that end the stored
    // form.
    EXPECT_EQ(WxFileFilter("Style Data Files(*.dat)|*.dat||"), "Style Data Files(*.dat)|*.dat");
    EXPECT_EQ(WxFileFilter("system message data(*.syx)|*.syx||"), "system message data(*.syx)|*.syx");
}
