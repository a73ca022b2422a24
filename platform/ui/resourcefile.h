// Readers of the resource files of a deliverable: string tables and dialog
// layouts. Both are UTF-8 text, one statement per line; resources/ui/README.md
// describes them for the people who write them.
//
// String table (strings/<topic>.<lang>.txt):
//     # comment
//     62606 "the maximum folders is: "
//
// Dialog layout (dialogs/<name>.dlg):
//     dialog 943 "Metronome" "节拍器" "節拍器" {
//       grid cols=2 {
//         label "Main" "重拍" "重拍"
//         slider 1001 min=0 max=100 w=200 grow
//       }
//       buttons ok cancel
//     }
//
// The readers never throw on bad content: they collect every problem with its
// file and line and return what they could read.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qk {

struct ResourceProblem {
    std::string file;
    int line = 0;  // 0: the file as a whole
    std::string message;

    std::string ToString() const;  // "file:line: message"
};
using ResourceProblems = std::vector<ResourceProblem>;

// ---------------------------------------------------------------------------
// String tables

inline constexpr int kMaxResourceId = 65535;

struct StringEntry {
    int id = 0;
    std::string text;  // UTF-8
    int line = 0;
};

std::vector<StringEntry> ParseStringTable(std::string_view content, const std::string& fileName,
                                          ResourceProblems& problems);

// ---------------------------------------------------------------------------
// Dialog layouts

// A text in the three languages (English, Simplified Chinese, Traditional
// Chinese), the same text for all of them, or a reference to a string of the
// module ("@62607").
struct LocalText {
    std::array<std::string, 3> text;
    int count = 0;     // 0 none, 1 the same in every language, 3 one per language
    int stringId = 0;  // > 0: the text is that string of the module

    bool Present() const { return count > 0 || stringId > 0; }
};

enum class DialogItemKind {
    // containers
    HBox, VBox, Grid, Group,
    // controls
    Label, Edit, Combo, Choice, List, Report, Check, Radio, Button, Slider, Spin, Bitmap, Line, Space, Custom,
    // parts of controls
    Column,  // a column of a report
    Item,    // an entry of a combo, choice or list
    // the standard button row
    Buttons,
};

std::string_view DialogItemKindName(DialogItemKind kind);

// Control ids a layout may use: -1 (none) or 1..32767 outside wx's own range
// 4999..5999. 1..9 are the standard buttons (1 OK, 2 Cancel, 3 Abort, 4 Retry,
// 5 Ignore, 6 Yes, 7 No, 8 Close, 9 Help).
bool IsValidControlId(int id);

struct DialogItem {
    DialogItemKind kind = DialogItemKind::Label;
    int id = -1;
    LocalText text;
    // Options as written: "w=200" gives {"w", "200"}, a flag "grow" gives {"grow", ""}.
    std::map<std::string, std::string, std::less<>> options;
    std::vector<DialogItem> children;
    int line = 0;

    bool Has(std::string_view option) const { return options.find(option) != options.end(); }
    int IntOption(std::string_view option, int defaultValue) const;
};

struct DialogLayout {
    int id = 0;
    LocalText title;
    DialogItem body;  // a VBox holding the dialog's items
    std::string file;
    int line = 0;

    // Every control id, with the item (containers and standard rows left out).
    std::vector<const DialogItem*> Controls() const;
};

std::vector<DialogLayout> ParseDialogFile(std::string_view content, const std::string& fileName,
                                          ResourceProblems& problems);

// True when `content` is valid UTF-8.
bool IsValidUtf8(std::string_view content);

}  // namespace qk
