// Messages carried by id with their arguments.
#include "platform/message.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>

namespace {
// This id differs from kSameIdOtherModule only in its module.
constexpr qk::MessageId kMissing{"Test", 7, "Can't find the %s file!"};
constexpr qk::MessageId kSameIdOtherModule{"Other", 7, "Can't find the %s file!"};
}  // namespace

TEST(Message, KeepsItsIdAndArgumentsAndSaysItselfInEnglish) {
    const qk::Message m(kMissing, {"/a b/x.dat"});
    EXPECT_EQ(m.Module(), "Test");
    EXPECT_EQ(m.Id(), 7);
    EXPECT_EQ(m.Args(), std::vector<std::string>{"/a b/x.dat"});
    EXPECT_EQ(m.English(), "Can't find the /a b/x.dat file!");
    EXPECT_TRUE(m.Is(kMissing));
    EXPECT_FALSE(m.Is(kSameIdOtherModule)) << "ids are per module";
    std::ostringstream out;
    out << m;
    EXPECT_EQ(out.str(), m.English());
}

TEST(Message, TheDefaultIsNoMessage) {
    qk::Message none;
    EXPECT_TRUE(none.Empty());
    EXPECT_FALSE(none);
    EXPECT_EQ(none.English(), "");
    EXPECT_TRUE(qk::Message(kMissing));
    // Two messages with the same id differ when their arguments differ.
    EXPECT_NE(qk::Message(kMissing, {"a"}), qk::Message(kMissing, {"b"}));
}

TEST(Message, FormatFieldsTakeTheArgumentsInOrder) {
    struct Case {
        const char* format;
        std::vector<std::string> args;
        const char* text;
    };
    // Each %s or %d takes the next argument in turn, and %% gives a single percent. A missing
    // argument gives empty text and extra ones are dropped. A lone trailing % and an unknown field
    // like %x stay as written.
    const Case cases[] = {
        {"%d: %s", {"2", "Port A"}, "2: Port A"},
        {"100%% %s", {"x", "unused"}, "100% x"},
        {"%s and %s", {"one"}, "one and "},
        {"trailing %", {}, "trailing %"},
        {"%x stays", {"a"}, "%x stays"},
    };
    for (const Case& c : cases) EXPECT_EQ(qk::FormatResourceText(c.format, c.args), c.text) << c.format;
}

TEST(Message, CommandNamesFollowThePromptsFirstLine) {
    // CommandName drops the first line and keeps the rest, newlines included. A prompt of one line
    // is kept whole, and "Write\n" gives the empty second line.
    const std::pair<const char*, const char*> cases[] = {
        {"Select notes\nSelect", "Select"},
        {"Zoom in\nZoom In\nCtrl", "Zoom In\nCtrl"},
        {"Snap", "Snap"},
        {"\nLine", "Line"},
        {"Write\n", ""},
        {"", ""},
    };
    for (const auto& [prompt, name] : cases)
        EXPECT_EQ(qk::CommandName(prompt), name) << prompt;
}

TEST(Message, CaptionsAndTipsTakeTheFirstLine) {
    EXPECT_EQ(qk::FirstLine("Notes\nQkn\nQuintalark"), "Notes");
    EXPECT_EQ(qk::FirstLine("Notes"), "Notes");
    // A leading newline makes the first line empty.
    EXPECT_EQ(qk::FirstLine("\nLine"), "");
    EXPECT_EQ(qk::FirstLine(""), "");
}
