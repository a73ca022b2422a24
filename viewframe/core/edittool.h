// The editing tools of the views (the notation view, the chord grid, the
// piano roll and its lanes): one set for all of them.
//
// A tool's number is its place after the first tool command in every view's
// command table (33015 Select, 33016 Write, 33017 Delete, 33018 no tool,
// 33019 Line); the numbers stay as they are, whatever reads them back.
#pragma once

#include <optional>

namespace qk {

enum class EditTool : int { kSelect = 0, kWrite = 1, kDelete = 2, kLine = 4 };

// The first and last of the views' tool commands.
inline constexpr int kFirstEditToolCommand = 33015;
inline constexpr int kLastEditToolCommand = 33019;

// The tool of a number; none for a number no tool has (3 among them).
constexpr std::optional<EditTool> EditToolOfNumber(int number) {
    switch (number) {
    case 0: return EditTool::kSelect;
    case 1: return EditTool::kWrite;
    case 2: return EditTool::kDelete;
    case 4: return EditTool::kLine;
    default: return std::nullopt;
    }
}
constexpr int NumberOfEditTool(EditTool tool) { return static_cast<int>(tool); }

// The tool a command chooses; none for any other command.
constexpr std::optional<EditTool> EditToolOfCommand(int command) {
    if (command < kFirstEditToolCommand || command > kLastEditToolCommand) return std::nullopt;
    return EditToolOfNumber(command - kFirstEditToolCommand);
}
constexpr int CommandOfEditTool(EditTool tool) { return kFirstEditToolCommand + NumberOfEditTool(tool); }

// Whether a tool draws a stroke over a value lane (Write, Delete, Line).
constexpr bool IsStrokeTool(EditTool tool) { return tool != EditTool::kSelect; }

}  // namespace qk
