// The views' one set of editing tools: the numbers and commands that name them.
#include "viewframe/core/edittool.h"

#include <optional>

#include <gtest/gtest.h>

namespace {

using qk::EditTool;

struct ToolCase {
    int number;   // the tool's number, as the views' command tables count it
    int command;  // the command that chooses it
    std::optional<EditTool> tool;
};

// 33018 has been "no tool" in every view's command table; numbers and commands
// outside 0..4 and 33015..33019 choose none.
const ToolCase kCases[] = {
    {-1, 33014, std::nullopt},           {0, 33015, EditTool::kSelect}, {1, 33016, EditTool::kWrite},
    {2, 33017, EditTool::kDelete},       {3, 33018, std::nullopt},      {4, 33019, EditTool::kLine},
    {5, 33020, std::nullopt},
};

TEST(EditTool, NumbersAndCommandsNameTheToolsTheViewsHaveAlwaysStored) {
    for (const ToolCase& c : kCases) {
        EXPECT_EQ(qk::EditToolOfNumber(c.number), c.tool) << "number " << c.number;
        EXPECT_EQ(qk::EditToolOfCommand(c.command), c.tool) << "command " << c.command;
        if (!c.tool) continue;
        EXPECT_EQ(qk::NumberOfEditTool(*c.tool), c.number);
        EXPECT_EQ(qk::CommandOfEditTool(*c.tool), c.command);
    }
    EXPECT_EQ(qk::EditToolOfNumber(-33015), std::nullopt);
    EXPECT_EQ(qk::EditToolOfCommand(0), std::nullopt);
}

TEST(EditTool, EveryToolButSelectDrawsAStroke) {
    EXPECT_FALSE(qk::IsStrokeTool(EditTool::kSelect));
    for (EditTool t : {EditTool::kWrite, EditTool::kDelete, EditTool::kLine}) EXPECT_TRUE(qk::IsStrokeTool(t));
}

}  // namespace
