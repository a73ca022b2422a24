/*
 * Builds the menu bar that every document view shares, from a fixed table of six shared menus
 * whose texts come from the framework's resources. After each of the first five shared menus, the
 * builder appends the module menus given for that place, in the order they were given. The
 * recent-files submenu made during the build is handed to the bar. The bar registers it with the
 * document manager's file history and, on destruction, unregisters it only if that manager is
 * still the process's one. The shared command ids are registered before each build, and two
 * helpers fill a MIDI view's own edit-tool and melody menus.
 */
#include "viewframe/wx/docmenu.h"

#include <wx/docview.h>

#include "platform/ui/commandids.h"
#include "platform/ui/resources.h"
#include "platform/ui/uitext.h"
#include "viewframe/core/doccommandids.h"
#include "viewframe/core/framelogic.h"
#include "viewframe/wx/qkframe.h"

namespace {

// One entry of a shared menu: a command with its text and accelerator, a
// separator (command 0) or the recent-files submenu (kRecentFiles).
constexpr int kRecentFiles = -1;
// An entry's `command` is 0 for a separator, kRecentFiles for the recent-files submenu, and
// otherwise a command id; `text` is a resource string id, and a non-empty `accel` is added after a
// tab so wx shows it as the shortcut.
struct Entry {
    int command;
    int text;
    const char* accel = "";
    wxItemKind kind = wxITEM_NORMAL;
};
struct SharedMenu {
    int title;
    std::vector<Entry> entries;
};

// Menu texts (Common/strings/menus).
enum : int {
    // Resource string ids that Text looks up while the bar is built under the framework's resource
    // scope.
    kFile = 62700, kNew = 62701, kOpen = 62702, kSave = 62703, kSaveAs = 62704, kExit = 62705, kSetup = 62709,
    kSysEx = 62710, kStyleData = 62711, kMidiDriver = 62712, kTicks = 62713, kHelp = 62714, kHelpItem = 62715,
    kAbout = 62716, kPlay = 62717, kGoStart = 62718, kBack = 62719, kPlayStop = 62720, kStop = 62721,
    kRecord = 62722, kForward = 62723, kEnd = 62724, kBeatTicks = 62726, kEdit = 62728, kUndo = 62729,
    kRedo = 62730, kSong = 62731, kSendMail = 62732, kProperties = 62733, kRecent = 62734, kMeasures = 62735,
    kKeyTime = 62736, kMeasureEnd = 62737, kRepeat = 62738, kTempo = 62739, kInsert = 62740, kDelete = 62741,
    kGoto = 62742, kImport = 62743, kExport = 62744, kTrackDriver = 62745,
};

// Built once on first call; the position of each menu matters, because kPlaceAfter is indexed by
// the same position to decide which module menus follow it.
const std::vector<SharedMenu>& SharedMenus() {
    static const std::vector<SharedMenu> menus = {
        {kFile,
         {{qk::ID_FILE_NEW, kNew, "Ctrl+N"},
          {qk::ID_FILE_OPEN, kOpen, "Ctrl+O"},
          {qk::ID_FILE_SAVE, kSave, "Ctrl+S"},
          {qk::ID_FILE_SAVE_AS, kSaveAs, "Ctrl+Shift+S"},
          {0, 0},
          {qk::ID_FILE_SEND_MAIL, kSendMail},
          {qk::ID_FILE_PROPERTIES, kProperties},
          {0, 0},
          {kRecentFiles, kRecent},
          {0, 0},
          {qk::ID_APP_EXIT, kExit, "Ctrl+Q"}}},
        {kEdit, {{qk::ID_EDIT_UNDO, kUndo, "Ctrl+Z"}, {qk::ID_EDIT_REDO, kRedo, "Ctrl+Y"}}},
        {kSong,
         {{qk::ID_SET_FILE_MEASURES, kMeasures},
          {qk::ID_SET_MEASURE_KEY, kKeyTime},
          {qk::ID_SET_MEASURE_END, kMeasureEnd},
          {qk::ID_SET_MEASURE_REPEAT, kRepeat},
          {qk::ID_SET_TEMPO, kTempo},
          {0, 0},
          {qk::ID_INSERT_MEASURES, kInsert},
          {qk::ID_DELETE_MEASURES, kDelete},
          {0, 0},
          {qk::ID_GOTO_MEASURE, kGoto, "Ctrl+G"},
          {0, 0},
          {qk::ID_MIDI_IMPORT, kImport},
          {qk::ID_MIDI_EXPORT, kExport}}},
        {kPlay,
         {{qk::ID_PLAY_GOSTART, kGoStart},
          {qk::ID_PLAY_BACK, kBack},
          {qk::ID_PLAY_PLAY, kPlayStop, "F5", wxITEM_CHECK},
          {qk::ID_PLAY_STOP, kStop, "F6"},
          {qk::ID_PLAY_RECORD, kRecord},
          {qk::ID_PLAY_FORWARD, kForward},
          {qk::ID_PLAY_END, kEnd},
          {0, 0},
          {qk::ID_BEAT_TICKS, kBeatTicks, "", wxITEM_CHECK}}},
        {kSetup,
         {{qk::ID_SYSTEM_EXCLUSIVE, kSysEx},
          {qk::ID_STYLE_DATA, kStyleData},
          {qk::ID_MIDI_DRIVER, kMidiDriver},
          {qk::ID_TICKS_SETUP, kTicks},
          {qk::ID_TRACK_DRIVER, kTrackDriver}}},
        {kHelp, {{qk::ID_HELP_INDEX, kHelpItem, "F1"}, {qk::ID_APP_ABOUT, kAbout}}},
    };
    return menus;
}

// The module menus that follow each shared menu, in the order of SharedMenus().
constexpr QkMenuPlace kPlaceAfter[] = {QkMenuPlace::AfterFile, QkMenuPlace::AfterEdit, QkMenuPlace::AfterSong,
                                       QkMenuPlace::AfterPlay, QkMenuPlace::AfterSetup};

// The framework's texts, or the module's in scope.
constexpr qk::UiTexts Text;

}  // namespace

// Walks the edit tool buttons in order and skips the toolbar's separators. The Snap button is the
// one that yields menu separators: with `withSnap` it gives separator, Snap check item, separator;
// without it, a single separator, so the zoom items still stand apart. Buttons of kind Check
// become check items and the rest normal items, each with the wx id from `idOf`.
void QkAppendEditTools(wxMenu* menu, const std::function<int(int)>& idOf, bool withSnap) {
    for (const QkToolButton& b : QkEditToolButtons()) {
        if (b.kind == QkToolButton::Separator)
            continue;
        if (b.command == CMidiFrameObject::kSnapCommand) {
            if (withSnap) {
                menu->AppendSeparator();
                menu->AppendCheckItem(idOf(b.command), Text.CommandName(b.command));
            }
            menu->AppendSeparator();
        } else if (b.kind == QkToolButton::Check) {
            menu->AppendCheckItem(idOf(b.command), Text.CommandName(b.command));
        } else {
            menu->Append(idOf(b.command), Text.CommandName(b.command));
        }
    }
}

// Appends the two single-melody entries, a separator, then the two combined entries, all as check
// items named from the framework's texts.
void QkAppendMelodyItems(wxMenu* menu, const std::function<int(int)>& idOf) {
    using namespace qk::frame;
    menu->AppendCheckItem(idOf(CMidiFrameObject::kMelody1Command), Text(kStrMelody1));
    menu->AppendCheckItem(idOf(CMidiFrameObject::kMelody2Command), Text(kStrMelody2));
    menu->AppendSeparator();
    menu->AppendCheckItem(idOf(CMidiFrameObject::kMelodyTwoCommand), Text(kStrMelodyTwo));
    menu->AppendCheckItem(idOf(CMidiFrameObject::kMelodyOneCommand), Text(kStrMelodyOne));
}

namespace qk {

// The save commands are registered with the wx stock ids wxID_SAVE and wxID_SAVEAS, the others by
// name alone; every document command in kDocCommandNames is then added. The builder calls this on
// every bar it makes.
void RegisterSharedMenuIds() {
    static const CommandIdEntry kIds[] = {
        {ID_FILE_SAVE, "ID_FILE_SAVE", wxID_SAVE}, {ID_FILE_SAVE_AS, "ID_FILE_SAVE_AS", wxID_SAVEAS},
        {ID_STYLE_DATA, "ID_STYLE_DATA"},          {ID_HELP_INDEX, "ID_HELP_INDEX"},
        {ID_BEAT_TICKS, "ID_BEAT_TICKS"},          {ID_MIDI_DRIVER, "ID_MIDI_DRIVER"},
        {ID_TRACK_DRIVER, "ID_TRACK_DRIVER"},      {ID_TICKS_SETUP, "ID_TICKS_SETUP"},
    };
    RegisterCommandIds(kIds);
    for (const DocCommandName& entry : kDocCommandNames)
        CommandIds().Register(entry.id, entry.name);
}

}  // namespace qk

CQkDocMenuBar::CQkDocMenuBar(wxDocManager* manager) : manager_(manager) {}

// Skipped when the bar built no recent-files menu; the comparison with the current document
// manager keeps a manager that has already ended from being touched.
CQkDocMenuBar::~CQkDocMenuBar() {
    // The history must not keep a menu that goes with this bar. A manager that
    // has ended took its history along.
    if (recent_ && manager_ && manager_ == wxDocManager::GetDocumentManager())
        manager_->FileHistoryRemoveMenu(recent_);
}

// FileHistoryUseMenu makes later history changes update this menu, and FileHistoryAddFilesToMenu
// fills it with the current list at once. Without a file history the menu is kept but stays empty.
void CQkDocMenuBar::AttachRecentFiles(wxMenu* recent) {
    recent_ = recent;
    if (manager_ && manager_->GetFileHistory()) {
        manager_->FileHistoryUseMenu(recent_);
        manager_->FileHistoryAddFilesToMenu(recent_);
    }
}

// Example: two module menus both placed AfterEdit appear right after Edit, in the given order, and
// before Song; a module menu with a null `menu` is left out. A null `manager` means the process's
// document manager.
CQkDocMenuBar* QkBuildDocumentMenuBar(std::vector<QkModuleMenu> moduleMenus, wxDocManager* manager) {
    qk::RegisterSharedMenuIds();
    if (!manager)
        manager = wxDocManager::GetDocumentManager();
    auto* bar = new CQkDocMenuBar(manager);
    wxMenu* recent = nullptr;
    {
        // The framework's texts, whichever module builds its bar.
        qk::ResourceScope scope(qk::kCommonResources);
        const auto& menus = SharedMenus();
        for (size_t m = 0; m < menus.size(); ++m) {
            auto* menu = new wxMenu;
            for (const Entry& e : menus[m].entries) {
                if (e.command == 0) {
                    menu->AppendSeparator();
                } else if (e.command == kRecentFiles) {
                    recent = new wxMenu;
                    menu->AppendSubMenu(recent, Text(e.text));
                } else {
                    wxString text = Text(e.text);
                    if (*e.accel)
                        text += wxString("\t") + e.accel;
                    menu->Append(qk::CommandToWx(e.command), text, wxEmptyString, e.kind);
                }
            }
            bar->Append(menu, Text(menus[m].title));
            // Help is the sixth menu and kPlaceAfter has five places, so nothing is put after
            // Help.
            if (m < std::size(kPlaceAfter))
                for (const QkModuleMenu& own : moduleMenus)
                    if (own.place == kPlaceAfter[m] && own.menu)
                        bar->Append(own.menu, own.title);
        }
    }
    // Done after the resource scope ends; `recent` stays null if the table has no kRecentFiles
    // entry.
    bar->AttachRecentFiles(recent);
    return bar;
}
