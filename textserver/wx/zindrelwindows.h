// The text-item server's windows: the item's window for a verb on a text or
// a title (its text in its own font and colour, the font and colour dialog,
// the window's commands "Copy as Item", print setup and "About Zindrel..."),
// and the key object's colour dialog. Every text comes from the server's
// string tables ("Zindrel") in the interface language, and each window stays
// above the program that waits for it.
#pragma once

#include <optional>

#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/cmndata.h>

#include "textserver/core/zindrelserver.h"

class wxTextCtrl;

namespace zindrel {

// The server's resources and its window commands (their texts are the
// strings of these ids; in the window wx's own ids stand in: MenuId).
inline constexpr const char* kResources = "Zindrel";
inline constexpr int kCmdSetFont = 32771;
inline constexpr int kCmdCopyAsItem = 32772;
inline constexpr int kCmdPrintSetup = 57606;
inline constexpr int kCmdAbout = 57664;
int MenuId(int command);
inline constexpr int kAboutDialog = 100;
inline constexpr int kStrFileMenu = 101;
inline constexpr int kStrEditMenu = 102;
inline constexpr int kStrHelpMenu = 103;
inline constexpr int kStrKeyColour = 104;
inline constexpr int kStrOk = 105;
inline constexpr int kStrCancel = 106;
inline constexpr int kStrCopied = 107;
inline constexpr int kStrCopyFailed = 108;
// The window's title: the program's name in every language.
inline constexpr const char* kTitle = "Zindrel";

// Copy as Item: the item on the clipboard as a page object, for the print
// layout's Paste. False when the clipboard did not take it.
bool CopyAsItem(const qk::CZindrelDoc& doc);

// The item's window; it runs until the user closes it (Run).
class EditWindow : public wxFrame {
public:
    explicit EditWindow(qk::CZindrelDoc& doc);

    // Shows the window until the user closes it; true when OK changed the item.
    bool Run();
    // What the window holds, as the item's record would hold it.
    qk::CZindrelDoc Edited() const;

private:
    void Finish(bool keep);
    wxFont Font() const;
    void ShowFont();
    void ChooseFont();
    void CopyItem();
    void PrintSetup();
    void About();

    qk::CZindrelDoc& doc_;
    wxTextCtrl* text_;
    qk::LogFont font_;
    uint32_t colour_;
    bool changed_ = false;
    wxPageSetupDialogData pageSetup_;
    wxGUIEventLoop loop_;
};

// The windows of the verbs.
class WindowsUi : public qk::IZindrelUi {
public:
    std::optional<uint32_t> ChooseColour(uint32_t current) override;
    bool EditItem(qk::CZindrelDoc& doc) override;
};

}  // namespace zindrel
