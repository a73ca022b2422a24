// The program's start-up rules without a window system: the command line, the
// binding of view modules by kind, plug-in folders, the main frame's message
// tables (views to open for a track, outlook-bar items), the driver retry and
// the confinement of help pages and links to the application folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewframe/core/moduleloader.h"

namespace qk::app {

// ---- command line --------------------------------------------------------------
// Switches are whole arguments, exactly as written; everything else is a path.
struct CommandLine {
    bool noSymbol = false;     // "/NoSymbol"
    bool embedding = false;    // "/Embedding" or "-Embedding"
    bool automation = false;   // "/Automation"
    std::vector<std::string> paths;
    // Another program started us as its server: no splash, no song, and the
    // window stays hidden until a start of the user's asks for it.
    bool StartsHidden() const { return embedding || automation; }
    // The splash shows on an ordinary start, not when another program starts us.
    bool ShowSplash() const { return !StartsHidden(); }
};
CommandLine ParseCommandLine(const std::vector<std::string>& args);  // without argv[0]

// ---- the text-item server --------------------------------------------------------
// The text-item server of the application folder, started without arguments,
// registers itself in the folder's server list and ends. The program starts it
// so on every start of its own (a new song or a file to open), not when
// another program started it as a server: the argument vector to run, or
// nothing (such a start, or no program there that can run).
inline constexpr const char* kTextServerProgram = "zindrel";
std::optional<std::vector<std::string>> TextServerStart(const CommandLine& cl,
                                                        const std::filesystem::path& appFolder);

// ---- the program as the server of its songs ------------------------------------
// The program registers itself as the server of its songs embedded in other
// documents (the application folder's registration, else the user's in
// `userFolder`; nothing is written when it is there already). A failure is
// said in one line on stderr; false then.
bool RegisterSongServer(const std::filesystem::path& appFolder, const std::filesystem::path& userFolder);

// ---- module binding -------------------------------------------------------------
struct RefusedModule {
    std::filesystem::path file;
    ModuleRefusal reason;
    std::string detail;  // the loader's message when there is one
};

// A module that is bound: its file, its handle (it stays loaded), its frame
// point and the scope its command ids were registered under (empty: none).
struct BoundModule {
    std::filesystem::path file;
    void* handle = nullptr;
    void* point = nullptr;
    std::string commandScope;
};

struct PlugInFolder {
    std::string caption;
    std::vector<void*> points;
};

struct Binding {
    std::vector<void*> points;  // the frame-point list, style point at the head
    void* stylePoint = nullptr;
    void* notationPoint = nullptr;
    void* pianoRollPoint = nullptr;
    void* htmlPoint = nullptr;
    bool printFlag = false;     // the print point is offered as a view
    std::vector<void*> handles; // System modules that stay loaded
    std::vector<PlugInFolder> plugIns;
    bool tooManyFolders = false;  // an eleventh plug-in folder was reached
    std::vector<RefusedModule> refused;
    std::vector<BoundModule> modules;  // every bound module (System and plug-ins), binding order
};

// Runs a call into a module's code: the text of what it threw, or nothing when
// it returned.
std::optional<std::string> CatchModuleFault(const std::function<void()>& call);

// The program's calls into a module while it binds it. Each runs under
// CatchModuleFault: a module whose call throws is refused (and stays loaded,
// since its code may already be referenced: objects it made, classes it
// registered).
struct ModuleCalls {
    std::function<int(void* point)> kindOf;  // GetFrameFlag
    // Registers the table of the module's optional command-id export; returns
    // what clashes (the module is refused), empty when the ids were taken.
    // Not set: the tables are not read.
    std::function<std::string(const ModuleCommandTable& table)> registerIds;
};

inline constexpr int kMaxPlugInFolders = 10;

// Loads and binds every System/*.dle module of the application folder. `kindOf`
// asks a point for its kind (GetFrameFlag). A module that does not load, lacks
// the entry point, gives no point or is a print point (kind 2) is freed exactly
// once; the print flag is then set for kind 2. One whose call throws or whose
// command ids clash is refused and stays loaded.
void BindSystemModules(ModuleLoader& loader, const std::filesystem::path& appFolder, const ModuleCalls& calls,
                       Binding& out);
inline void BindSystemModules(ModuleLoader& loader, const std::filesystem::path& appFolder,
                              const std::function<int(void*)>& kindOf, Binding& out) {
    BindSystemModules(loader, appFolder, ModuleCalls{kindOf, {}}, out);
}
// Every other subfolder (not System, Help, Samples, Introduce, Resources,
// SysMessage) with modules: up to ten folders that bind at least one module;
// the eleventh stops the scan (tooManyFolders). `plugInsCaption` is the caption
// of a folder named "PlugIns" in any letter case. Handles are kept for the
// life of the process.
void BindPlugInFolders(ModuleLoader& loader, const std::filesystem::path& appFolder, const ModuleCalls& calls,
                       const std::string& plugInsCaption, Binding& out);
inline void BindPlugInFolders(ModuleLoader& loader, const std::filesystem::path& appFolder,
                              const std::function<int(void*)>& kindOf, const std::string& plugInsCaption,
                              Binding& out) {
    BindPlugInFolders(loader, appFolder, ModuleCalls{kindOf, {}}, plugInsCaption, out);
}
// Drops a bound module whose call failed after binding: it leaves the frame-point
// list, its slot and its plug-in folder (a folder left without modules goes
// too) and is named among the refused. Its record (with the handle, which is
// never freed, and the scope of its command ids), or nothing when `point` is
// no bound module's.
std::optional<BoundModule> DropModule(Binding& b, void* point, ModuleRefusal reason, std::string detail);
// Calls the optional shutdown export of every bound module, in binding order,
// each under CatchModuleFault; the modules that have one leave the binding
// (their points may be gone). The texts of the shutdowns that threw, by file.
std::vector<std::string> ShutDownModules(ModuleLoader& loader, Binding& b);
// After binding: with no style, notation or piano-roll point the print point is offered.
inline void SettlePrintFlag(Binding& b) {
    if (!b.stylePoint && !b.notationPoint && !b.pianoRollPoint)
        b.printFlag = true;
}

// ---- main frame tables -----------------------------------------------------------
enum class PointSlot { Style, Notation, PianoRoll, Html, Print };

struct ViewRequest {
    PointSlot point;
    int index;          // frame-object index
    bool setTrackView;  // call SetTrackView(track, mode, param)
    int mode;
    int param;
};
// WM_OPEN_TRACK_VIEW: 1 notes, 3 piano roll, 4 lyrics, 5/6/7 piano-roll lanes.
std::optional<ViewRequest> TrackViewRequest(int kind);
// WM_OPEN_VIEW: 1-4 piano-roll lane modes 1-4, 5 controller lane (param =
// controller), 6 a style part (on the style point, no SetTrackView).
std::optional<ViewRequest> OpenViewRequest(int kind, int param);

// WM_DRIVER_RETRY: post again with count + 1 below 5, else open the driver.
struct DriverRetry {
    bool repost;
    int nextCount;
};
inline DriverRetry NextDriverRetry(int count) { return count < 5 ? DriverRetry{true, count + 1} : DriverRetry{false, count}; }

// The outlook bar's items: folder 0 holds the style point's object 0, the
// notation point's objects 0 and 1, the piano-roll point's object 0 and, when
// offered, the print point's object 0; each plug-in folder i is folder i + 1
// with `frameCount(point)` items per point.
struct OutlookItem {
    int folder;
    void* point;
    int index;
};
std::vector<OutlookItem> OutlookItems(const Binding& b, void* printPoint, const std::function<int(void*)>& frameCount);

// ---- links and help ----------------------------------------------------------------
enum class LinkKind { Search, Song, Page, Refused };
struct LinkTarget {
    LinkKind kind = LinkKind::Refused;
    std::filesystem::path path;  // canonical, inside the application folder (Song, Page)
};
// A link of the HTML view: "QKC_SEARCH" as the last component asks for the song
// search; a local file inside the application folder ending in ".qkn" is a
// song; another local file inside the folder is a page; anything else (remote
// addresses, paths leaving the folder) is refused. The extension is compared
// without case; a "file:" address is decoded ("%20") first. A relative link is
// taken from `baseFolder` of the application folder.
LinkTarget ClassifyLink(std::string_view link, const std::filesystem::path& appFolder,
                        std::string_view baseFolder = "Help");
// A path inside the application folder after resolving "..", links and a
// "file://" prefix; none when it leaves the folder or does not exist.
std::optional<std::filesystem::path> ConfinePath(std::string_view path, const std::filesystem::path& base,
                                                 const std::filesystem::path& appFolder);

}  // namespace qk::app
