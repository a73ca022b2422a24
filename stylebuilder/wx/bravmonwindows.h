// The style builder's windows: the project document (".sty") with its list
// view in a child window of the main frame, the main frame with its menus,
// toolbar and status bar, the preview player it owns, the device dialog and the
// About box.
//
// Threads: everything here runs on the user-interface thread; the preview
// player's thread only posts (qk::PostToMainFrame) to the main frame.
#pragma once

#include "platform/frameworkcommands.h"
#include "stylebuilder/stylelist.h"
#include "stylebuilder/stylepreview.h"

#include <wx/docmdi.h>
#include <wx/docview.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxListCtrl;
class wxListEvent;

namespace qk {
class QkMessageEvent;
}

namespace bravmon {

// The program's command ids.
inline constexpr int ID_INPORT_MIDIFILE = 32771;
inline constexpr int ID_EXPORT_STYLEDATA = 32772;
inline constexpr int ID_LINE_UP = 32773;
inline constexpr int ID_LINE_DOWN = 32774;
inline constexpr int ID_REPLACE_STYLE = 32775;
inline constexpr int ID_PLAY_STYLE = 32777;
inline constexpr int ID_STOP_STYLE = 32778;
inline constexpr int ID_MIDI_DRIVER = 32779;
inline constexpr int ID_HELP_BRAVMON = 32782;
// The framework's Cut, "&Delete" here; About is the framework's
// (platform/frameworkcommands.h).
inline constexpr int ID_EDIT_DELETE = qk::ID_EDIT_CUT;

// Dialog ids.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_MIDI_DRIVER = 130;

// The settings key of the program, and where the preview device is kept.
inline constexpr const char* kSettingsKey = "Local AppWizard-Generated Applications";
inline constexpr const char* kDeviceSection = "Quintalark";
inline constexpr const char* kDeviceEntry = "MidiOutDriver0";
// The recent project files: entries "File1".."File4", the latest first.
inline constexpr const char* kRecentSection = "Recent File List";
inline constexpr int kRecentFiles = 4;

// Registers the program's command ids (once per process).
void RegisterCommands();

// The file choosers and message boxes, replaceable by tests.
struct Prompts {
    std::function<std::vector<std::filesystem::path>(wxWindow*)> importFiles;
    std::function<std::optional<std::filesystem::path>(wxWindow*)> replaceFile;
    std::function<std::optional<std::filesystem::path>(wxWindow*)> exportFile;
    std::function<void(wxWindow*, const std::string&)> message;
    std::function<void(const std::string& url)> openUrl;
};
Prompts& CurrentPrompts();
// The prompts on screen (file dialogs, message boxes, the desktop's browser).
Prompts ScreenPrompts();

// The project document: nothing but the list.
class CBravmonDoc : public wxDocument {
public:
    CStyleList& List() { return list_; }
    const CStyleList& List() const { return list_; }
    // After a change of the list: marks the document modified and shows it.
    void ListChanged();

protected:
    bool DoSaveDocument(const wxString& file) override;
    bool DoOpenDocument(const wxString& file) override;
    bool OnCloseDocument() override;

private:
    CStyleList list_;
    wxDECLARE_DYNAMIC_CLASS(CBravmonDoc);
};

// The list of a project in a child window.
class CBravmonView : public wxView {
public:
    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView* sender, wxObject* hint) override;
    bool OnClose(bool deleteWindow) override;

    CBravmonDoc* Doc() const { return wxStaticCast(GetDocument(), CBravmonDoc); }
    wxListCtrl* List() const { return list_; }
    // The first selected entry's position in the list; -1 for none.
    int Selected() const;
    void Select(int position);

    // The commands (also reached from the menus and toolbar).
    void ImportFiles(const std::vector<std::filesystem::path>& paths);
    void Replace(int position);
    void Export();
    void DeleteSelected();
    void MoveSelected(int step);
    void TogglePlay();

private:
    void Refill();
    void OnCommand(wxCommandEvent& e);
    void OnUpdateCommand(wxUpdateUIEvent& e);
    void OnActivated(wxListEvent& e);
    void OnListKey(wxListEvent& e);
    void OnListWindowKey(wxKeyEvent& e);
    void OnListDoubleClick(wxMouseEvent& e);

    wxDocMDIChildFrame* frame_ = nullptr;
    wxListCtrl* list_ = nullptr;
    wxDECLARE_DYNAMIC_CLASS(CBravmonView);
};

// The main frame. Only one preview runs in the whole program: the frame owns
// the player and its output device.
class CBravmonFrame : public wxDocMDIParentFrame {
public:
    // Message numbers of the preview's reports.
    static constexpr unsigned kMarkerMessage = 0x464;
    static constexpr unsigned kPositionMessage = 0x465;
    static constexpr unsigned kPreviewEndedMessage = 0x466;

    CBravmonFrame(wxDocManager* manager, const wxString& title);
    ~CBravmonFrame() override;

    // The frame of the process (null before it is made and after it is gone).
    static CBravmonFrame* Instance();

    CPreviewDevice& Device() { return device_; }
    CPreviewPlayer& Player() { return *player_; }
    // Plays a style on the device, opening it first. A device that does not open
    // is reported ("Error to open MidiOut Driver").
    bool Play(std::shared_ptr<const CStyleSource> style);
    void StopPreview();
    bool IsPlaying() const { return player_->IsPlaying(); }

    // Imports files into the active project (a new one when none is open), as a
    // drop of files does.
    void ImportDropped(const std::vector<std::filesystem::path>& paths);
    CBravmonView* ActiveView() const;

    void ShowDeviceDialog();
    void ShowAbout();
    void ShowHelp();
    static std::filesystem::path HelpFile();

private:
    void OnQkMessage(qk::QkMessageEvent& e);
    void OnCommand(wxCommandEvent& e);
    void OnUpdateCommand(wxUpdateUIEvent& e);
    void OnClose(wxCloseEvent& e);
    void BuildMenus();
    void BuildToolBar();

    CPreviewDevice device_;
    std::unique_ptr<CPreviewPlayer> player_;
};

// The document manager with the project's template (".sty", "Bravmon.Document").
wxDocManager* CreateDocManager();
// The recent-file list from the settings and back (the frame saves it when it closes).
void LoadRecentFiles(wxDocManager& manager);
void SaveRecentFiles(wxDocManager& manager);

}  // namespace bravmon
