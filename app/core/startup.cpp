/*
 * Start-up decisions kept apart from the window system. Modules are bound in one sequence:
 * LoadModule checks the file, loads it, calls its entry point and asks the point's kind.
 * RegisterModuleIds then takes the module's optional command-id table, and the two Bind functions
 * file the survivors into the Binding's lists and slots. Unbind is the single path out of a
 * Binding, shared by DropModule and ShutDownModules. The remaining functions map message kinds to
 * view requests and confine links and paths to the application folder.
 */
#include "app/core/startup.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <exception>
#include <system_error>

#include <unistd.h>

#include "htmlview/core/browserlogic.h"
#include "platform/embed/serverlink.h"
#include "printview/core/songitem.h"
#include "viewframe/core/framelogic.h"

namespace fs = std::filesystem;

namespace qk::app {

// Each argument is compared whole and with case, so "/nosymbol" lands among the paths. Empty
// arguments are skipped, and paths keep their order.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    for (const std::string& a : args) {
        if (a == "/NoSymbol")
            cl.noSymbol = true;
        else if (a == "/Embedding" || a == "-Embedding")
            cl.embedding = true;
        else if (a == "/Automation")
            cl.automation = true;
        else if (!a.empty())
            cl.paths.push_back(a);
    }
    return cl;
}

std::optional<std::vector<std::string>> TextServerStart(const CommandLine& cl, const fs::path& appFolder) {
    if (cl.StartsHidden())
        return std::nullopt;
    const fs::path program = appFolder / kTextServerProgram;
    std::error_code ec;
    // The error_code overload turns a missing folder into "no program" rather than an exception;
    // access checks that the program can be executed.
    if (!fs::is_regular_file(program, ec) || ::access(program.c_str(), X_OK) != 0)
        return std::nullopt;
    return std::vector<std::string>{program.string()};
}

bool RegisterSongServer(const fs::path& appFolder, const fs::path& userFolder) {
    // Any std::exception from the registry becomes one stderr line and a false result; other
    // exception types are not caught here.
    try {
        ServerRegistry(appFolder, userFolder).Register(orvedal::kSongItemClassId, orvedal::kSongItemProgram);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quintalark: cannot register as the server of its songs: %s\n", e.what());
        return false;
    }
    return true;
}

std::optional<std::string> CatchModuleFault(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        return std::string("an exception of unknown type");
    }
    return std::nullopt;
}

namespace {

// A module loaded with its point and kind.
struct Loaded {
    // handle comes from the loader, point from the entry point and kind from calls.kindOf; each
    // keeps its default until its step succeeds.
    void* handle = nullptr;
    void* point = nullptr;
    int kind = 0;
};

void Refuse(Binding& out, const fs::path& file, ModuleRefusal reason, std::string detail = {}) {
    out.refused.push_back({file, reason, std::move(detail)});
}

// Loads one module and asks its point and kind, or records why not. A module
// is freed only when none of its code ran or its entry point gave nothing.
std::optional<Loaded> LoadModule(ModuleLoader& loader, const fs::path& file, const fs::path& appFolder,
                                 const ModuleCalls& calls, Binding& out) {
    // The file is checked before anything is loaded, so a refused file never reaches the loader.
    const ModuleRefusal check = CheckModuleFile(file, appFolder);
    if (check != ModuleRefusal::Accepted) {
        Refuse(out, file, check);
        return std::nullopt;
    }
    Loaded m;
    std::string error;
    m.handle = loader.Load(fs::absolute(file), error);
    if (!m.handle) {
        Refuse(out, file, ModuleRefusal::LoadFailed, error);
        return std::nullopt;
    }
    auto fn = reinterpret_cast<void* (*)()>(loader.Symbol(m.handle, kFramePointSymbol));
    if (!fn) {
        // The entry point was never called, so freeing the handle here cannot strand objects made
        // by the module.
        loader.Free(m.handle);
        Refuse(out, file, ModuleRefusal::NoExport);
        return std::nullopt;
    }
    // A throwing entry point leaves the handle loaded: its code has run and may have left objects
    // or registrations behind.
    if (auto fault = CatchModuleFault([&] { m.point = fn(); })) {
        Refuse(out, file, ModuleRefusal::Threw, std::string(kFramePointSymbol) + ": " + *fault);
        return std::nullopt;
    }
    if (!m.point) {
        // A null point means the entry point gave nothing, which is the one case after a call
        // where the handle is freed.
        loader.Free(m.handle);
        Refuse(out, file, ModuleRefusal::NullPoint);
        return std::nullopt;
    }
    // A throw from kindOf refuses the module but keeps it loaded, as with the entry point.
    if (auto fault = CatchModuleFault([&] { m.kind = calls.kindOf(m.point); })) {
        Refuse(out, file, ModuleRefusal::Threw, "GetFrameFlag: " + *fault);
        return std::nullopt;
    }
    return m;
}

// Registers the module's command ids (when it has a table); false when it is
// refused for them.
bool RegisterModuleIds(ModuleLoader& loader, const fs::path& file, const Loaded& m, const ModuleCalls& calls,
                       Binding& out, std::string& scope) {
    // Without a registerIds callback the tables are never read and the module is accepted as it
    // is.
    if (!calls.registerIds)
        return true;
    auto fn = reinterpret_cast<ModuleCommandIdsFn>(loader.Symbol(m.handle, kCommandIdsSymbol));
    if (!fn)
        return true;
    const ModuleCommandTable* table = nullptr;
    std::string clash;
    // The export call and registerIds share one guard, so a throw from either is reported under
    // the export's symbol name.
    if (auto fault = CatchModuleFault([&] {
            table = fn();
            if (table)
                clash = calls.registerIds(*table);
        })) {
        Refuse(out, file, ModuleRefusal::Threw, std::string(kCommandIdsSymbol) + ": " + *fault);
        return false;
    }
    // A non-empty clash text refuses the module; it stays loaded because its code has already run.
    if (!clash.empty()) {
        Refuse(out, file, ModuleRefusal::CommandIdClash, clash);
        return false;
    }
    // The scope is copied only when both the table and its scope pointer are non-null; otherwise
    // it stays empty.
    if (table && table->scope)
        scope = table->scope;
    return true;
}

// Sizes are compared first. Casting to unsigned char keeps tolower defined for bytes above 127;
// "plugins" equals "PlugIns".
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

template <class List>
void Erase(List& list, void* value) {
    // Erase-remove drops every entry equal to the value, not just the first.
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

// Takes a module out of every list and slot of the binding; its record.
std::optional<BoundModule> Unbind(Binding& b, void* point) {
    // Only the first record with this point is taken out; nothing is freed.
    auto it = std::find_if(b.modules.begin(), b.modules.end(), [&](const BoundModule& m) { return m.point == point; });
    if (it == b.modules.end())
        return std::nullopt;
    BoundModule m = std::move(*it);
    b.modules.erase(it);
    Erase(b.points, point);
    Erase(b.handles, m.handle);
    for (void** slot : {&b.stylePoint, &b.notationPoint, &b.pianoRollPoint, &b.htmlPoint})
        if (*slot == point)
            *slot = nullptr;
    for (PlugInFolder& f : b.plugIns)
        Erase(f.points, point);
    // Plug-in folders left with no points are removed, so every later folder moves down one index
    // and so does its outlook-bar folder number.
    b.plugIns.erase(std::remove_if(b.plugIns.begin(), b.plugIns.end(),
                                   [](const PlugInFolder& f) { return f.points.empty(); }),
                    b.plugIns.end());
    return m;
}

}  // namespace

void BindSystemModules(ModuleLoader& loader, const fs::path& appFolder, const ModuleCalls& calls, Binding& out) {
    // Files are taken in the order FindModuleFiles gives them.
    for (const fs::path& file : FindModuleFiles(appFolder / "System")) {
        std::optional<Loaded> m = LoadModule(loader, file, appFolder, calls, out);
        if (!m)
            continue;
        // A print-kind module is freed and only sets printFlag; it joins none of the lists.
        if (m->kind == frame::kKindPrint) {
            loader.Free(m->handle);
            out.printFlag = true;
            continue;
        }
        std::string scope;
        // A module refused here is kept out of handles and modules but stays loaded.
        if (!RegisterModuleIds(loader, file, *m, calls, out, scope))
            continue;
        void* point = m->point;
        switch (m->kind) {
        case frame::kKindStyle:
            // A style point goes to the head of the list. With two style modules, the last one
            // bound is both points[0] and stylePoint.
            out.points.insert(out.points.begin(), point);
            out.stylePoint = point;
            break;
        case frame::kKindNotation:
            out.points.push_back(point);
            out.notationPoint = point;
            break;
        case frame::kKindPianoRoll:
            out.points.push_back(point);
            out.pianoRollPoint = point;
            break;
        case frame::kKindHtml:
            out.points.push_back(point);
            out.htmlPoint = point;
            break;
        default:
            out.points.push_back(point);
            break;
        }
        out.handles.push_back(m->handle);
        out.modules.push_back({file, m->handle, point, std::move(scope)});
    }
}

void BindPlugInFolders(ModuleLoader& loader, const fs::path& appFolder, const ModuleCalls& calls,
                       const std::string& plugInsCaption, Binding& out) {
    // The names are compared exactly, so a folder named "system" is scanned as a plug-in folder.
    static const char* const kExcluded[] = {"System", "Help", "Samples", "Introduce", "Resources", "SysMessage"};
    std::vector<fs::path> folders;
    std::error_code ec;
    // Any iteration error ends the scan quietly, keeping the folders found so far.
    for (fs::directory_iterator it(appFolder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec))
            continue;
        const std::string name = it->path().filename().string();
        if (std::any_of(std::begin(kExcluded), std::end(kExcluded), [&](const char* x) { return name == x; }))
            continue;
        folders.push_back(it->path());
    }
    // Sorting fixes folder order by path, independent of the directory's listing order.
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
        PlugInFolder slot;
        for (const fs::path& file : FindModuleFiles(folder)) {
            // The limit is checked only while the current folder has bound nothing. With ten
            // folders already bound, the eleventh's first file stops the whole scan before it is
            // loaded.
            if (slot.points.empty() && static_cast<int>(out.plugIns.size()) >= kMaxPlugInFolders) {
                out.tooManyFolders = true;
                return;
            }
            std::optional<Loaded> m = LoadModule(loader, file, appFolder, calls, out);
            if (!m)
                continue;
            // Print modules in plug-in folders are freed without setting printFlag.
            if (m->kind == frame::kKindPrint) {
                loader.Free(m->handle);
                continue;
            }
            std::string scope;
            if (!RegisterModuleIds(loader, file, *m, calls, out, scope))
                continue;
            // The caption is set when the first module binds, so a folder whose modules all fail
            // gets none.
            if (slot.points.empty()) {
                const std::string name = folder.filename().string();
                slot.caption = EqualsNoCase(name, "PlugIns") ? plugInsCaption : name;
            }
            slot.points.push_back(m->point);
            out.points.push_back(m->point);
            out.modules.push_back({file, m->handle, m->point, std::move(scope)});
        }
        // Only a folder that bound a module takes a slot and counts toward the limit.
        if (!slot.points.empty())
            out.plugIns.push_back(std::move(slot));
    }
}

std::optional<BoundModule> DropModule(Binding& b, void* point, ModuleRefusal reason, std::string detail) {
    std::optional<BoundModule> m = Unbind(b, point);
    // The refusal is recorded only when the point belonged to a bound module.
    if (m)
        Refuse(b, m->file, reason, std::move(detail));
    return m;
}

std::vector<std::string> ShutDownModules(ModuleLoader& loader, Binding& b) {
    std::vector<std::string> faults;
    // The loop walks a copy because Unbind erases from b.modules while it runs.
    const std::vector<BoundModule> modules = b.modules;
    for (const BoundModule& m : modules) {
        auto fn = reinterpret_cast<ModuleShutdownFn>(loader.Symbol(m.handle, kShutdownSymbol));
        if (!fn)
            continue;
        // The module leaves the binding before its shutdown runs, so it is gone even when the
        // shutdown throws; modules without the export stay bound.
        Unbind(b, m.point);
        if (auto fault = CatchModuleFault(fn))
            faults.push_back(m.file.string() + ": " + *fault);
    }
    return faults;
}

std::optional<ViewRequest> TrackViewRequest(int kind) {
    // The fields are point, index, setTrackView, mode and param. Kind 4 opens the notation point's
    // object 1, and kind 7 gives mode 5 with param 4; kind 2 and unlisted kinds give nothing.
    switch (kind) {
    case 1: return ViewRequest{PointSlot::Notation, 0, true, 0, 0};
    case 3: return ViewRequest{PointSlot::PianoRoll, 0, true, 0, 0};
    case 4: return ViewRequest{PointSlot::Notation, 1, true, 0, 0};
    case 5: return ViewRequest{PointSlot::PianoRoll, 0, true, 1, 0};
    case 6: return ViewRequest{PointSlot::PianoRoll, 0, true, 0, 0};
    case 7: return ViewRequest{PointSlot::PianoRoll, 0, true, 5, 4};
    default: return std::nullopt;
    }
}

std::optional<ViewRequest> OpenViewRequest(int kind, int param) {
    // Kinds 1 to 4 pass through as the mode, so kind 3 gives PianoRoll with mode 3 and param 0.
    // Only kinds 5 and 6 carry `param`.
    if (kind >= 1 && kind <= 4)
        return ViewRequest{PointSlot::PianoRoll, 0, true, kind, 0};
    if (kind == 5)
        return ViewRequest{PointSlot::PianoRoll, 0, true, 5, param};
    if (kind == 6)
        return ViewRequest{PointSlot::Style, 0, false, 2, param};
    return std::nullopt;
}

std::vector<OutlookItem> OutlookItems(const Binding& b, void* printPoint,
                                      const std::function<int(void*)>& frameCount) {
    // Folder 0 is filled first in a fixed order. Plug-in folder f then becomes folder f + 1, with
    // frameCount(p) items per point; a count of 3 gives indexes 0, 1 and 2.
    std::vector<OutlookItem> items;
    if (b.stylePoint)
        items.push_back({0, b.stylePoint, 0});
    if (b.notationPoint) {
        items.push_back({0, b.notationPoint, 0});
        items.push_back({0, b.notationPoint, 1});
    }
    if (b.pianoRollPoint)
        items.push_back({0, b.pianoRollPoint, 0});
    if (b.printFlag && printPoint)
        items.push_back({0, printPoint, 0});
    for (size_t f = 0; f < b.plugIns.size(); ++f)
        for (void* p : b.plugIns[f].points)
            for (int k = 0; k < frameCount(p); ++k)
                items.push_back({static_cast<int>(f) + 1, p, k});
    return items;
}

std::optional<fs::path> ConfinePath(std::string_view path, const fs::path& base, const fs::path& appFolder) {
    std::string p(path);
    if (p.rfind("file://", 0) == 0)
        p = p.substr(7);
    // Empty text and embedded NUL bytes are refused before any path is built.
    if (p.empty() || p.find('\0') != std::string::npos)
        return std::nullopt;
    std::replace(p.begin(), p.end(), '\\', '/');
    // Backslashes have already become slashes. A relative text is joined to `base`, and
    // ResolveInside decides whether the result stays inside appFolder and gives the path it
    // resolves to.
    const fs::path candidate = fs::path(p).is_absolute() ? fs::path(p) : base / p;
    fs::path real;
    if (!ResolveInside(candidate, appFolder, &real))
        return std::nullopt;
    return real;
}

LinkTarget ClassifyLink(std::string_view link, const fs::path& appFolder, std::string_view baseFolder) {
    std::string text(link);
    // The last component follows the last slash or backslash, so "Help\QKC_SEARCH" and
    // "qkc_search" both ask for the search, before any URL decoding.
    const size_t cut = text.find_last_of("\\/");
    const std::string last = cut == std::string::npos ? text : text.substr(cut + 1);
    if (EqualsNoCase(last, "QKC_SEARCH"))
        return {LinkKind::Search, {}};
    // Remote addresses never leave the program; a local one is decoded.
    const std::optional<std::string> local = qk::html::LocalPathOfUrl(text);
    // When no local path can be taken from the link, it is refused with an empty path.
    if (!local)
        return {};
    const std::optional<fs::path> path = ConfinePath(*local, appFolder / std::string(baseFolder), appFolder);
    std::error_code ec;
    // Folders and other non-regular files are refused even inside the application folder.
    if (!path || !fs::is_regular_file(*path, ec))
        return {};
    // "Song.QKN" counts as a song, since the extension is compared without case.
    if (EqualsNoCase(path->extension().string(), ".qkn"))
        return {LinkKind::Song, *path};
    return {LinkKind::Page, *path};
}

}  // namespace qk::app
