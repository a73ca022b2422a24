// The shared document menu. Every view module's menu bar and the main frame's
// menu are made by this one builder, so that every document command (the file
// commands with the recent files, Undo and Redo, the song dialogs, MIDI import
// and export, the transport, the set-up dialogs, help) is reachable whichever
// view is active. A module hands over its own menus with the place each goes;
// the commands then travel the usual way: active child frame, its view, the
// document, the document manager, the main frame.
//
//     wxMenuBar* CNoteObject::CreateMenuBar() {
//         auto* tools = new wxMenu;
//         tools->Append(qk::CommandToWx(33019), text);
//         return QkBuildDocumentMenuBar({{tools, title, QkMenuPlace::AfterEdit}});
//     }
//
// The texts are the framework's resources (Common, three languages).
#pragma once

#include <functional>
#include <vector>

#include <wx/menu.h>

#include "platform/frameworkcommands.h"

class wxDocManager;

namespace qk {

// Commands of the shared menu that the main frame and the program's document
// answer (beside the document's own, viewframe/core/doccommandids.h, and the
// framework's, platform/frameworkcommands.h).
enum SharedMenuCommandId : int {
    ID_STYLE_DATA = 33057,
    ID_HELP_INDEX = 33062,
    ID_BEAT_TICKS = 33230,
    ID_MIDI_DRIVER = 33232,
    ID_TRACK_DRIVER = 62603,
    ID_TICKS_SETUP = 62605,
};

// Registers the ids of the shared menu in the command-id table (the builder
// does it itself; handlers that bind before a bar exists call it).
void RegisterSharedMenuIds();

}  // namespace qk

// Where a module's menu goes: after which shared menu. Menus with the same
// place keep the order in which they were given.
enum class QkMenuPlace { AfterFile, AfterEdit, AfterSong, AfterPlay, AfterSetup };

struct QkModuleMenu {
    wxMenu* menu;  // handed over to the bar
    wxString title;
    QkMenuPlace place;
};

// A bar made by the builder. Its recent-files menu is registered with the
// document manager's file history exactly as long as the bar lives, whether or
// not it is the frame's bar at the moment (so every bar shows the current
// list when it comes back).
class CQkDocMenuBar : public wxMenuBar {
public:
    explicit CQkDocMenuBar(wxDocManager* manager);
    ~CQkDocMenuBar() override;

    wxMenu* GetRecentFilesMenu() const { return recent_; }

private:
    friend CQkDocMenuBar* QkBuildDocumentMenuBar(std::vector<QkModuleMenu>, wxDocManager*);
    void AttachRecentFiles(wxMenu* recent);

    wxDocManager* manager_;
    wxMenu* recent_ = nullptr;
};

// Pieces of the MIDI views' own menus; `idOf` gives the wx id of a command (the
// module's scope), the caller holds the module's resource scope.
// The tools Select, Write, Delete and Line as check items, a separator, Snap
// as a check item and a separator when the view has it, zoom in and zoom out
// (the commands of QkEditToolButtons, viewframe/wx/qkframe.h).
void QkAppendEditTools(wxMenu* menu, const std::function<int(int)>& idOf, bool withSnap);
// The melody entries as check items: Melody1, Melody2, a separator,
// Melody(two), Melody(one).
void QkAppendMelodyItems(wxMenu* menu, const std::function<int(int)>& idOf);

// The shared menus (File, Edit, Song, Play, Setup, Help) with the module's
// menus put in. The manager's file history fills the recent files (null: the
// process's document manager).
CQkDocMenuBar* QkBuildDocumentMenuBar(std::vector<QkModuleMenu> moduleMenus = {}, wxDocManager* manager = nullptr);
