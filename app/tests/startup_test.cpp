/*
 * Tests the start-up logic: the command line and its switches, whether to run the text-item
 * server, registering the song server once, and binding view and plug-in modules into a Binding
 * through a ModuleLoader. The fake loaders hand out ints or ScriptedModule objects as module
 * handles. That way each test decides a point's kind, which export is missing, null or throws, and
 * counts frees and shutdowns. A loader over the real dlopen one runs built fixture modules. The
 * last tests cover the main frame's outlook and view-request tables, confined links, and the
 * single-instance lock and its folder.
 */
#include "app/core/startup.h"
#include "platform/embed/serverlink.h"
#include "printview/core/songitem.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/tests/tempdir.h"

#include "app/core/singleinstance.h"

namespace fs = std::filesystem;
using namespace qk::app;

namespace {

using qk::apptest::TempDir;

// Writes one byte and then sets the mode, so a test can make a file group- or world-writable, or
// not executable; the default is 0644.
void Touch(const fs::path& p, mode_t mode = 0644) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    ::chmod(p.c_str(), mode);
}

// A switch counts only as a whole argument and in its exact case. "/NoSymbolX/a.qkn" and
// "/nosymbol" stay paths, the empty argument is dropped, and "-Embedding" works like a slash form.
TEST(CommandLine, SwitchesAreWholeArguments) {
    const CommandLine cl = ParseCommandLine(
        {"/NoSymbolX/a.qkn", "/home/u/NoSymbol/b.qkn", "-Embedding", "/Automation", "/NoSymbol", "", "/nosymbol"});
    EXPECT_TRUE(cl.noSymbol);
    EXPECT_TRUE(cl.embedding);
    EXPECT_TRUE(cl.automation);
    // Paths keep their order on the command line.
    EXPECT_EQ(cl.paths, (std::vector<std::string>{"/NoSymbolX/a.qkn", "/home/u/NoSymbol/b.qkn", "/nosymbol"}));
    const CommandLine plain = ParseCommandLine({"/tmp/x/NoSymbol.qkn"});
    EXPECT_FALSE(plain.noSymbol);
    EXPECT_EQ(plain.paths.size(), 1u);
}

// Embedding or Automation anywhere in the arguments means no splash and a hidden start, while the
// lower-case "/embedding" is no switch. In every case ShowSplash and StartsHidden are opposites.
TEST(CommandLine, TheSplashShowsOnlyOnAnOrdinaryStart) {
    const struct {
        std::vector<std::string> args;
        bool splash;
    } cases[] = {{{}, true}, {{"a.qkn", "/NoSymbol"}, true}, {{"/Embedding"}, false}, {{"-Embedding"}, false},
                 {{"/Automation", "a.qkn"}, false}, {{"/embedding"}, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(ParseCommandLine(c.args).ShowSplash(), c.splash) << c.args.size();
        EXPECT_EQ(ParseCommandLine(c.args).StartsHidden(), !c.splash) << c.args.size();
    }
}

// Every start of the user's runs the folder's text-item server (which
// registers itself and ends), by its absolute path and with no arguments; a
// start as another program's server does not, nor does a folder whose server
// is missing, not a file, or not executable.
TEST(CommandLine, TheTextServerIsStartedOnTheUsersStartsOnly) {
    TempDir dir;
    const fs::path server = dir.path / kTextServerProgram;
    const struct {
        const char* name;
        std::vector<std::string> args;
        int serverMode;  // 0 no file, -1 a folder, else the file's mode
        bool started;
    } cases[] = {
        {"a new song", {}, 0755, true},
        {"a file to open", {"/songs/a.qkn", "/NoSymbol"}, 0700, true},
        {"embedded", {"/Embedding"}, 0755, false},
        {"embedded (dash)", {"-Embedding", "a.qkn"}, 0755, false},
        {"automation", {"/Automation"}, 0755, false},
        {"no server", {}, 0, false},
        {"a folder of that name", {}, -1, false},
        {"not executable", {}, 0644, false},
    };
    // The server path is cleared and rebuilt for each case, so no case sees the file left by the
    // one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(server);
        if (c.serverMode == -1)
            fs::create_directories(server);
        else if (c.serverMode != 0)
            Touch(server, static_cast<mode_t>(c.serverMode));
        // TextServerStart returns the argv to run, or nothing when no server should start.
        const auto argv = TextServerStart(ParseCommandLine(c.args), dir.path);
        ASSERT_EQ(argv.has_value(), c.started);
        if (argv)
            EXPECT_EQ(*argv, std::vector<std::string>{server.string()});
    }
}

TEST(SongServer, TheProgramRegistersItselfOnceForItsSongs) {
    TempDir dir;
    const fs::path program = dir.path / orvedal::kSongItemProgram;
    Touch(program, 0755);
    // The registry reads from the same folder and settings; before registering, the class id is
    // not found.
    const qk::ServerRegistry registry(dir.path, dir.path / "settings");
    EXPECT_FALSE(registry.Find(orvedal::kSongItemClassId));
    ASSERT_TRUE(RegisterSongServer(dir.path, dir.path / "settings"));
    EXPECT_EQ(registry.Find(orvedal::kSongItemClassId), program);
    struct stat first {};
    ASSERT_EQ(::stat(registry.File().c_str(), &first), 0);
    // A later start finds it there and writes nothing.
    ASSERT_TRUE(RegisterSongServer(dir.path, dir.path / "settings"));
    struct stat again {};
    ASSERT_EQ(::stat(registry.File().c_str(), &again), 0);
    // The same inode shows the registry file was not replaced by the second call.
    EXPECT_EQ(again.st_ino, first.st_ino);
    // Registering writes no per-user file.
    EXPECT_FALSE(fs::exists(registry.UserFile()));
}

// A loader that "loads" files by name: each file names a kind (or a failure).
class FakeLoader : public qk::ModuleLoader {
public:
    std::map<std::string, int> kinds;  // file name -> kind; -1 no export, -2 null point, -3 load fails
    // Counts Free calls per handle, so a double free shows as a count of 2.
    std::map<void*, int> freed;
    // Owns the ints whose addresses serve as handles, so each handle's kind can be read back
    // through it.
    std::vector<std::unique_ptr<int>> points;
    // Returns a new int holding the file's kind. An unknown name or kind -3 fails with an error
    // text.
    void* Load(const fs::path& file, std::string& error) override {
        auto it = kinds.find(file.filename().string());
        if (it == kinds.end() || it->second == -3) {
            error = "cannot load";
            return nullptr;
        }
        points.push_back(std::make_unique<int>(it->second));
        return points.back().get();
    }
    // The symbol name is ignored. Kind -1 has no export, and kind -2 exports a function returning
    // null. Otherwise Point returns the handle saved in current, so the module's point is its own
    // handle.
    void* Symbol(void* handle, const char*) override {
        const int kind = *static_cast<int*>(handle);
        if (kind == -1)
            return nullptr;
        current = handle;
        return reinterpret_cast<void*>(kind == -2 ? &NullPoint : &Point);
    }
    void Free(void* handle) override { ++freed[handle]; }
    // Static, because the exported functions are plain functions with no object to reach the
    // loader through.
    static void* current;
    static void* Point() { return current; }
    static void* NullPoint() { return nullptr; }
};
void* FakeLoader::current = nullptr;

// Reads the kind behind a point; with FakeLoader a point is the handle itself.
int KindOf(void* p) { return *static_cast<int*>(p); }

// Here b=1, a=3, f=4, g=5 and i=9 bind, which makes 5 points and 5 handles. c (kind 2) only sets
// the print flag and is freed. d (no export) and e (null point) are refused and freed. h fails to
// load, so it is refused with nothing to free.
TEST(Binding, KindsGoToTheirSlotsAndRefusedModulesAreFreedOnce) {
    TempDir app;
    FakeLoader loader;
    loader.kinds = {{"a.dle", 3}, {"b.dle", 1}, {"c.dle", 2}, {"d.dle", -1}, {"e.dle", -2}, {"f.dle", 4},
                    {"g.dle", 5}, {"h.dle", -3}, {"i.dle", 9}};
    for (const auto& [name, kind] : loader.kinds)
        Touch(app.path / "System" / name);
    // Not a .dle file, so it is never handed to the loader.
    Touch(app.path / "System" / "notes.so");  // not a module by its name
    Binding b;
    BindSystemModules(loader, app.path, KindOf, b);
    ASSERT_EQ(b.points.size(), 5u);
    // b.dle's style point is put first even though a.dle is bound before it.
    EXPECT_EQ(KindOf(b.points[0]), 1);  // the style point at the head
    EXPECT_EQ(KindOf(b.stylePoint), 1);
    EXPECT_EQ(KindOf(b.notationPoint), 3);
    EXPECT_EQ(KindOf(b.pianoRollPoint), 4);
    EXPECT_EQ(KindOf(b.htmlPoint), 5);
    EXPECT_TRUE(b.printFlag);  // kind 2 was there
    EXPECT_EQ(b.handles.size(), 5u);
    // The print module, the one without the export and the one with a null
    // point were freed, each exactly once; bound ones never.
    EXPECT_EQ(loader.freed.size(), 3u);
    for (const auto& [h, n] : loader.freed)
        EXPECT_EQ(n, 1);
    for (void* h : b.handles)
        EXPECT_EQ(loader.freed.count(h), 0u);
    // The print module is freed but does not count as refused.
    EXPECT_EQ(b.refused.size(), 3u);  // no export, null point, load failure
}

// Every file here would load if asked (kind 3 or 4). Refusals with a reason therefore show the
// checks ran before loading: 0664 and 0646 are writable by others, and the symlink leads outside
// the folder.
TEST(Binding, FilesThatAreNotOursAreRefusedBeforeLoading) {
    TempDir app;
    FakeLoader loader;
    loader.kinds = {{"ok.dle", 3}, {"groupw.dle", 4}, {"worldw.dle", 4}, {"link.dle", 4}};
    Touch(app.path / "System" / "ok.dle");
    Touch(app.path / "System" / "groupw.dle", 0664);
    Touch(app.path / "System" / "worldw.dle", 0646);
    TempDir outside;
    Touch(outside.path / "evil.dle");
    fs::create_symlink(outside.path / "evil.dle", app.path / "System" / "link.dle");
    Binding b;
    BindSystemModules(loader, app.path, KindOf, b);
    EXPECT_EQ(b.points.size(), 1u);
    std::map<std::string, qk::ModuleRefusal> why;
    for (const auto& r : b.refused)
        why[r.file.filename().string()] = r.reason;
    EXPECT_EQ(why["groupw.dle"], qk::ModuleRefusal::WritableByOthers);
    EXPECT_EQ(why["worldw.dle"], qk::ModuleRefusal::WritableByOthers);
    EXPECT_EQ(why["link.dle"], qk::ModuleRefusal::OutsideFolder);
    // A System folder open to others refuses everything in it.
    ::chmod((app.path / "System").c_str(), 0777);
    Binding open;
    BindSystemModules(loader, app.path, KindOf, open);
    EXPECT_TRUE(open.points.empty());
    ::chmod((app.path / "System").c_str(), 0755);
}

// System, Help and Samples are not plug-in folders. A folder whose only module fails (Empty) or is
// a print module (Printers) gets no entry. plugins plus F0 to F8 make 10 folders, the most kept,
// and an eleventh only sets tooManyFolders.
TEST(Binding, PlugInFolders) {
    TempDir app;
    FakeLoader loader;
    for (const char* skip : {"System", "Help", "Samples"})
        Touch(app.path / skip / "x.dle");
    loader.kinds["x.dle"] = 3;
    loader.kinds["p.dle"] = 3;
    loader.kinds["bad.dle"] = -1;
    loader.kinds["print.dle"] = 2;
    Touch(app.path / "plugins" / "p.dle");
    Touch(app.path / "Empty" / "bad.dle");       // nothing binds: no slot
    Touch(app.path / "Printers" / "print.dle");  // kind 2: no slot
    for (int i = 0; i < 9; ++i)
        Touch(app.path / ("F" + std::to_string(i)) / "p.dle");
    Binding b;
    BindPlugInFolders(loader, app.path, KindOf, "PlugIns-caption", b);
    ASSERT_EQ(b.plugIns.size(), 10u);
    EXPECT_FALSE(b.tooManyFolders);
    // The "plugins" folder takes the given caption and sorts after F0 to F8.
    EXPECT_EQ(b.plugIns.back().caption, "PlugIns-caption");  // "plugins" sorts last
    EXPECT_EQ(b.plugIns.front().caption, "F0");
    Touch(app.path / "Zeta" / "p.dle");  // the eleventh
    Binding more;
    BindPlugInFolders(loader, app.path, KindOf, "PlugIns-caption", more);
    EXPECT_TRUE(more.tooManyFolders);
    EXPECT_EQ(more.plugIns.size(), 10u);
}

// With no view module bound the print flag is set; a notation point clears it.
TEST(Binding, PrintFlagWithoutViewModules) {
    Binding b;
    SettlePrintFlag(b);
    EXPECT_TRUE(b.printFlag);
    Binding withNotes;
    int kind = 3;
    withNotes.notationPoint = &kind;
    SettlePrintFlag(withNotes);
    EXPECT_FALSE(withNotes.printFlag);
}

// A loader of made-up modules, each doing at start-up what its script says.
struct ScriptedModule {
    // Both the handle and the point of a scripted module are the ScriptedModule itself.
    int kind = 3;
    bool nullPoint = false;
    bool throwsEntry = false;      // GetQkFramePoint throws
    bool throwsKind = false;       // GetFrameFlag throws
    bool throwsIds = false;        // the command-id export throws
    bool throwsShutdown = false;
    bool hasShutdown = true;
    std::vector<qk::ModuleCommandId> ids;  // empty: no command-id export
    std::string scope;
    // Kept in the module so the pointer Ids returns stays valid after the call.
    qk::ModuleCommandTable table{};
    // Counts shutdown calls, so a test can see each one ran exactly once.
    int shutdowns = 0;
};

class ScriptedLoader : public qk::ModuleLoader {
public:
    // Map nodes never move, so each module's address serves as a stable handle for the whole test.
    std::map<std::string, ScriptedModule> modules;  // by file name
    std::map<void*, int> freed;
    std::vector<std::string> shutdownOrder;
    void* Load(const fs::path& file, std::string& error) override {
        auto it = modules.find(file.filename().string());
        if (it == modules.end()) {
            error = "cannot load";
            return nullptr;
        }
        return &it->second;
    }
    // Records the module in the static current before handing out a plain function, since the
    // exports take no module argument; this relies on each export being called for the handle last
    // looked up. The command-id export is absent when ids is empty, and the shutdown export when
    // hasShutdown is false.
    void* Symbol(void* handle, const char* name) override {
        current = static_cast<ScriptedModule*>(handle);
        self = this;
        const std::string n = name;
        if (n == qk::kFramePointSymbol)
            return reinterpret_cast<void*>(&Entry);
        if (n == qk::kCommandIdsSymbol && !current->ids.empty())
            return reinterpret_cast<void*>(&Ids);
        if (n == qk::kShutdownSymbol && current->hasShutdown)
            return reinterpret_cast<void*>(&Shutdown);
        return nullptr;
    }
    void Free(void* handle) override { ++freed[handle]; }
    // Reverse lookup by address, used to log the shutdown order by file name.
    std::string NameOf(const void* m) const {
        for (const auto& [name, module] : modules)
            if (&module == m)
                return name;
        return {};
    }

    static inline ScriptedModule* current = nullptr;
    static inline ScriptedLoader* self = nullptr;
    static void* Entry() {
        if (current->throwsEntry)
            throw std::runtime_error("no point today");
        return current->nullPoint ? nullptr : current;
    }
    static const qk::ModuleCommandTable* Ids() {
        if (current->throwsIds)
            throw std::runtime_error("no ids today");
        // Rebuilt on each call from the scope and ids, pointing into the module's own storage.
        current->table = {current->scope.c_str(), current->ids.data(), current->ids.size()};
        return &current->table;
    }
    static void Shutdown() {
        ++current->shutdowns;
        // Counted and logged before throwing, so a throwing shutdown still shows in the order.
        self->shutdownOrder.push_back(self->NameOf(current));
        if (current->throwsShutdown)
            throw std::runtime_error("no end today");
    }
};

// The program's shared commands as a module meets them: an id held under
// another name is a clash.
std::string RegisterAgainstHeld(const qk::ModuleCommandTable& table) {
    // An id found here under a different name is a clash. Ids not in this map, or held under the
    // same name, pass.
    static const std::map<int, std::string> held = {{33344, "ID_PLAY_PLAY"}, {33011, "ID_OUTBAR_ICONS"}};
    for (size_t i = 0; i < table.count; ++i)
        if (auto it = held.find(table.ids[i].id); it != held.end() && it->second != table.ids[i].name)
            return "command " + std::to_string(table.ids[i].id) + " is " + it->second;
    // An empty string means no clash.
    return {};
}

int ScriptedKind(void* p) {
    auto* m = static_cast<ScriptedModule*>(p);
    // An int, not an exception class, so binding has to catch anything; its refusal detail reads
    // "unknown type".
    if (m->throwsKind)
        throw 42;  // not even an exception class
    return m->kind;
}

// Pairs the kind function with the command-id check for BindSystemModules and BindPlugInFolders.
const ModuleCalls kScriptedCalls{ScriptedKind, RegisterAgainstHeld};

// notes.dle repeats a held id under its own name, so it binds; clash.dle gives 33344 another name.
// kind.dle would be the piano roll but throws, which leaves that slot empty.
TEST(Binding, ModulesThatFailAtStartUpAreRefusedAndNamed) {
    TempDir app;
    ScriptedLoader loader;
    loader.modules["notes.dle"].ids = {{32778, "ID_SHARP"}, {33344, "ID_PLAY_PLAY"}};
    loader.modules["notes.dle"].scope = "Notes";
    loader.modules["style.dle"].kind = 1;
    loader.modules["entry.dle"].throwsEntry = true;
    loader.modules["kind.dle"].throwsKind = true;
    loader.modules["kind.dle"].kind = 4;
    loader.modules["clash.dle"].ids = {{32778, "ID_SHARP"}, {33344, "ID_MY_PLAY"}};
    loader.modules["clash.dle"].scope = "Clash";
    loader.modules["clash.dle"].kind = 4;
    loader.modules["ids.dle"].ids = {{32778, "ID_SHARP"}};
    loader.modules["ids.dle"].throwsIds = true;
    loader.modules["null.dle"].nullPoint = true;
    for (const auto& [name, m] : loader.modules)
        Touch(app.path / "System" / name);
    Binding b;
    BindSystemModules(loader, app.path, kScriptedCalls, b);

    // The others bind, each in its slot.
    ASSERT_EQ(b.points.size(), 2u);
    EXPECT_EQ(b.stylePoint, &loader.modules["style.dle"]);
    EXPECT_EQ(b.notationPoint, &loader.modules["notes.dle"]);
    EXPECT_EQ(b.pianoRollPoint, nullptr);
    ASSERT_EQ(b.modules.size(), 2u);
    // Only the notation module exported ids, so only it has a command scope.
    for (const BoundModule& m : b.modules)
        EXPECT_EQ(m.commandScope, m.point == b.notationPoint ? "Notes" : "") << m.file;

    struct Expected {
        const char* file;
        qk::ModuleRefusal reason;
        const char* detail;  // a part of the detail
        int freed;
    };
    const Expected expected[] = {
        {"clash.dle", qk::ModuleRefusal::CommandIdClash, "33344", 0},
        {"entry.dle", qk::ModuleRefusal::Threw, "no point today", 0},
        {"ids.dle", qk::ModuleRefusal::Threw, "no ids today", 0},
        {"kind.dle", qk::ModuleRefusal::Threw, "unknown type", 0},
        {"null.dle", qk::ModuleRefusal::NullPoint, "", 1},
    };
    // Refusals follow the files' name order.
    ASSERT_EQ(b.refused.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Expected& e = expected[i];
        // Only null.dle is expected to be freed once.
        EXPECT_EQ(b.refused[i].file.filename(), e.file);
        EXPECT_EQ(b.refused[i].reason, e.reason) << e.file;
        EXPECT_NE(b.refused[i].detail.find(e.detail), std::string::npos) << e.file << ": " << b.refused[i].detail;
        // Only a module none of whose code is left behind is freed.
        EXPECT_EQ(loader.freed[&loader.modules[e.file]], e.freed) << e.file;
    }
    EXPECT_NE(std::string(qk::ModuleRefusalText(qk::ModuleRefusal::Threw)),
              qk::ModuleRefusalText(qk::ModuleRefusal::CommandIdClash));
}

// good.dle binds in the Mine folder. Both modules in Broken fail, so Broken gets no folder entry,
// and its refusals come in name order, bad.dle then clash.dle.
TEST(Binding, APlugInThatFailsTakesNoFolder) {
    TempDir app;
    ScriptedLoader loader;
    loader.modules["good.dle"].kind = 7;
    loader.modules["bad.dle"].throwsEntry = true;
    loader.modules["clash.dle"].ids = {{33011, "ID_MINE"}};
    Touch(app.path / "Mine" / "good.dle");
    Touch(app.path / "Broken" / "bad.dle");
    Touch(app.path / "Broken" / "clash.dle");
    Binding b;
    BindPlugInFolders(loader, app.path, kScriptedCalls, "PlugIns", b);
    ASSERT_EQ(b.plugIns.size(), 1u);
    EXPECT_EQ(b.plugIns[0].caption, "Mine");
    EXPECT_EQ(b.points, std::vector<void*>{&loader.modules["good.dle"]});
    ASSERT_EQ(b.refused.size(), 2u);
    EXPECT_EQ(b.refused[0].reason, qk::ModuleRefusal::Threw);
    EXPECT_EQ(b.refused[1].reason, qk::ModuleRefusal::CommandIdClash);
}

TEST(Binding, ADroppedModuleLeavesEveryListAndSlot) {
    TempDir app;
    ScriptedLoader loader;
    loader.modules["notes.dle"].scope = "Notes";
    loader.modules["notes.dle"].ids = {{32778, "ID_SHARP"}};
    loader.modules["piano.dle"].kind = 4;
    loader.modules["plug.dle"].kind = 7;
    Touch(app.path / "System" / "notes.dle");
    Touch(app.path / "System" / "piano.dle");
    Touch(app.path / "Extra" / "plug.dle");
    Binding b;
    BindSystemModules(loader, app.path, kScriptedCalls, b);
    BindPlugInFolders(loader, app.path, kScriptedCalls, "PlugIns", b);
    ASSERT_EQ(b.points.size(), 3u);
    void* notes = &loader.modules["notes.dle"];
    void* plug = &loader.modules["plug.dle"];

    // DropModule takes a module out after binding. It clears its slot and removes it from points,
    // handles and modules, records a refusal with the given detail, and returns the module without
    // freeing it.
    const std::optional<BoundModule> dropped = DropModule(b, notes, qk::ModuleRefusal::Threw, "AddDocTemplate: x");
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->handle, notes);
    EXPECT_EQ(dropped->commandScope, "Notes");  // for the program to forget its ids
    EXPECT_EQ(b.notationPoint, nullptr);
    EXPECT_EQ(b.pianoRollPoint, &loader.modules["piano.dle"]);
    EXPECT_EQ(b.points.size(), 2u);
    // The plug-in module is not among handles; only the piano roll is left there.
    EXPECT_EQ(b.handles, std::vector<void*>{&loader.modules["piano.dle"]});
    EXPECT_EQ(b.modules.size(), 2u);
    ASSERT_EQ(b.refused.size(), 1u);
    EXPECT_EQ(b.refused[0].file.filename(), "notes.dle");
    EXPECT_EQ(b.refused[0].detail, "AddDocTemplate: x");
    EXPECT_TRUE(loader.freed.empty());

    // A plug-in folder left without modules goes with its last one.
    ASSERT_TRUE(DropModule(b, plug, qk::ModuleRefusal::Threw, "GetItemText: y"));
    EXPECT_TRUE(b.plugIns.empty());
    // With no print point and one item per point, only the piano roll remains in the outlook.
    EXPECT_EQ(OutlookItems(b, nullptr, [](void*) { return 1; }).size(), 1u);  // the piano roll alone
    // A point that is no bound module's changes nothing.
    int other = 0;
    // An unknown point, or one already dropped, returns nothing and leaves refusals and points as
    // they were.
    EXPECT_FALSE(DropModule(b, &other, qk::ModuleRefusal::Threw, ""));
    EXPECT_FALSE(DropModule(b, notes, qk::ModuleRefusal::Threw, ""));
    EXPECT_EQ(b.refused.size(), 2u);
    EXPECT_EQ(b.points.size(), 1u);
}

// Binding order is name order, a to e. d has no shutdown export, and b's shutdown throws.
TEST(Binding, ShutdownExportsAreCalledOnceInBindingOrder) {
    TempDir app;
    ScriptedLoader loader;
    loader.modules["a.dle"].kind = 3;
    loader.modules["b.dle"].kind = 4;
    loader.modules["b.dle"].throwsShutdown = true;
    loader.modules["c.dle"].kind = 5;
    loader.modules["d.dle"].kind = 7;
    loader.modules["d.dle"].hasShutdown = false;
    loader.modules["e.dle"].kind = 1;
    for (const char* f : {"a.dle", "b.dle", "c.dle", "d.dle", "e.dle"})
        Touch(app.path / "System" / f);
    Binding b;
    BindSystemModules(loader, app.path, kScriptedCalls, b);
    ASSERT_EQ(b.modules.size(), 5u);
    const std::vector<std::string> faults = ShutDownModules(loader, b);
    // One that throws does not keep the others from ending.
    EXPECT_EQ(loader.shutdownOrder, (std::vector<std::string>{"a.dle", "b.dle", "c.dle", "e.dle"}));
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("b.dle"), std::string::npos);
    EXPECT_NE(faults[0].find("no end today"), std::string::npos);
    // Their points are not to be called again: only the one without the export is left.
    EXPECT_EQ(b.points, std::vector<void*>{&loader.modules["d.dle"]});
    EXPECT_EQ(b.stylePoint, nullptr);
    EXPECT_TRUE(ShutDownModules(loader, b).empty());
    for (const char* f : {"a.dle", "b.dle", "c.dle", "e.dle"})
        EXPECT_EQ(loader.modules[f].shutdowns, 1) << f;
    // Shutdown neither frees modules nor records refusals.
    EXPECT_TRUE(loader.freed.empty());
    EXPECT_TRUE(b.refused.empty());
}

// The fixture view modules, loaded for real.
class RecordingLoader : public qk::ModuleLoader {
public:
    // The handles loaded so far, so KindOf can ask each fixture about a point.
    std::vector<void*> handles;
    void* Load(const fs::path& file, std::string& error) override {
        void* h = dl.Load(file, error);
        if (h)
            handles.push_back(h);
        return h;
    }
    void* Symbol(void* handle, const char* name) override { return dl.Symbol(handle, name); }
    void Free(void* handle) override {
        // Removed from the list before freeing, so KindOf never calls into an unloaded module.
        handles.erase(std::remove(handles.begin(), handles.end(), handle), handles.end());
        dl.Free(handle);
    }
    qk::DlopenModuleLoader dl;
    // The fixtures answer their point's kind through an export of their own.
    int KindOf(void* point) {
        // The first non-negative answer from any loaded fixture wins; 0 when none knows the point.
        for (void* h : handles)
            if (auto fn = reinterpret_cast<int (*)(const void*)>(Symbol(h, "QkFixtureKindOf")))
                if (const int kind = fn(point); kind >= 0)
                    return kind;
        return 0;
    }
};

// The fixture modules come from the build's QK_FIXTURE_MODULES folder. Four go into System and
// FixtureStyle into PlugIns, so both binding paths run real code.
TEST(Binding, RealModulesThatFailAreRefusedAndTheOthersBind) {
    TempDir app;
    const fs::path fixtures = QK_FIXTURE_MODULES;
    const char* files[] = {"FixtureNotes.dle", "FixtureThrowsPoint.dle", "FixtureIdClash.dle",
                           "FixtureNullPoint.dle"};
    fs::create_directories(app.path / "System");
    fs::create_directories(app.path / "PlugIns");
    for (const char* f : files)
        fs::copy_file(fixtures / f, app.path / "System" / f);
    fs::copy_file(fixtures / "FixtureStyle.dle", app.path / "PlugIns" / "FixtureStyle.dle");
    RecordingLoader loader;
    // The kind function captures loader by reference, so calls must not outlive it.
    const ModuleCalls calls{[&](void* p) { return loader.KindOf(p); }, RegisterAgainstHeld};
    Binding b;
    BindSystemModules(loader, app.path, calls, b);
    BindPlugInFolders(loader, app.path, calls, "PlugIns", b);

    std::map<std::string, qk::ModuleRefusal> why;
    for (const auto& r : b.refused)
        why[r.file.filename().string()] = r.reason;
    EXPECT_EQ(why, (std::map<std::string, qk::ModuleRefusal>{
                       {"FixtureThrowsPoint.dle", qk::ModuleRefusal::Threw},
                       {"FixtureIdClash.dle", qk::ModuleRefusal::CommandIdClash},
                       {"FixtureNullPoint.dle", qk::ModuleRefusal::NullPoint}}));
    ASSERT_EQ(b.modules.size(), 2u);
    EXPECT_EQ(b.modules[0].file.filename(), "FixtureNotes.dle");
    // The scope comes from the fixture's own command-id export.
    EXPECT_EQ(b.modules[0].commandScope, "FixtureNotes");
    EXPECT_EQ(b.modules[1].commandScope, "FixtureStyle");
    EXPECT_EQ(loader.KindOf(b.notationPoint), 3);
    ASSERT_EQ(b.plugIns.size(), 1u);
    EXPECT_EQ(loader.KindOf(b.plugIns[0].points[0]), 1);

    // Their shutdown exports run as the program ends.
    const fs::path log = app.path / "fixture.log";
    ::setenv("QK_FIXTURE_LOG", log.c_str(), 1);
    EXPECT_TRUE(ShutDownModules(loader, b).empty());
    ::unsetenv("QK_FIXTURE_LOG");
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"FixtureNotes shutdown", "FixtureStyle shutdown"}));
    // After shutdown no bound point is left to call.
    EXPECT_TRUE(b.points.empty());
}

// The count function says how many items each point gives, indexed from 0. A plug-in folder's
// items carry its folder number, and with printFlag set and no style point the print point appears
// fourth.
TEST(MainFrameTables, OutlookItems) {
    int style = 1, notes = 3, piano = 4, print = 2, plug = 7;
    Binding b;
    b.stylePoint = &style;
    b.notationPoint = &notes;
    b.pianoRollPoint = &piano;
    b.plugIns.push_back({"Mine", {&plug}});
    auto items = OutlookItems(b, &print, [](void*) { return 2; });
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].point, &style);
    EXPECT_EQ(items[2].index, 1);
    EXPECT_EQ(items[3].point, &piano);
    EXPECT_EQ(items[4].folder, 1);
    EXPECT_EQ(items[5].index, 1);
    b.printFlag = true;
    b.stylePoint = nullptr;
    items = OutlookItems(b, &print, [](void*) { return 1; });
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[3].point, &print);
}

// TrackViewRequest maps track-view numbers to a slot, index, mode and param, with none for 2 or 8.
// OpenViewRequest does the same for a kind and a param, with none for kind 0.
TEST(MainFrameTables, ViewRequestsAndRetry) {
    EXPECT_EQ(TrackViewRequest(1)->point, PointSlot::Notation);
    EXPECT_EQ(TrackViewRequest(4)->index, 1);
    EXPECT_EQ(TrackViewRequest(7)->mode, 5);
    EXPECT_EQ(TrackViewRequest(7)->param, 4);
    EXPECT_EQ(TrackViewRequest(5)->mode, 1);
    EXPECT_FALSE(TrackViewRequest(2));
    EXPECT_FALSE(TrackViewRequest(8));
    EXPECT_EQ(OpenViewRequest(3, 0)->mode, 3);
    EXPECT_EQ(OpenViewRequest(5, 7)->param, 7);
    EXPECT_EQ(OpenViewRequest(6, 2)->point, PointSlot::Style);
    EXPECT_FALSE(OpenViewRequest(0, 0));
    int count = 0, opens = 0;
    // NextDriverRetry reposts with a growing count until it says to open. From 0 it stops at 5
    // with one open, and the guard of 20 ends the loop should it never stop.
    for (int guard = 0; guard < 20; ++guard) {
        const DriverRetry r = NextDriverRetry(count);
        if (!r.repost) {
            ++opens;
            break;
        }
        count = r.nextCount;
    }
    EXPECT_EQ(count, 5);
    EXPECT_EQ(opens, 1);
}

// Two-argument ClassifyLink resolves against the application folder itself.
TEST(Links, ConfinedToTheApplicationFolder) {
    TempDir app;
    Touch(app.path / "Help" / "index.htm");
    Touch(app.path / "Samples" / "Song.qkn");
    Touch(app.path / "Samples" / "Song.xqkn");
    TempDir outside;
    Touch(outside.path / "x.qkn");
    const fs::path real = fs::canonical(app.path);
    EXPECT_EQ(ClassifyLink("index.htm", app.path).kind, LinkKind::Page);
    EXPECT_EQ(ClassifyLink("../Samples/Song.qkn", app.path).kind, LinkKind::Song);
    // Backslash separators resolve like slashes to the canonical file.
    EXPECT_EQ(ClassifyLink("..\\Samples\\Song.qkn", app.path).path, real / "Samples" / "Song.qkn");
    EXPECT_EQ(ClassifyLink("file://" + (app.path / "Samples/Song.qkn").string(), app.path).kind, LinkKind::Song);
    // A name only ending in "qkn" falls back to a page.
    EXPECT_EQ(ClassifyLink("../Samples/Song.xqkn", app.path).kind, LinkKind::Page);  // not ".qkn"
    EXPECT_EQ(ClassifyLink("x/QKC_SEARCH", app.path).kind, LinkKind::Search);
    EXPECT_EQ(ClassifyLink("qkc_search", app.path).kind, LinkKind::Search);
    // Enough "../" to climb out, followed by an outside path, is still refused.
    EXPECT_EQ(ClassifyLink("../../../../../../" + (outside.path / "x.qkn").string(), app.path).kind,
              LinkKind::Refused);
    EXPECT_EQ(ClassifyLink((outside.path / "x.qkn").string(), app.path).kind, LinkKind::Refused);
    EXPECT_EQ(ClassifyLink("http://example.com/a.qkn", app.path).kind, LinkKind::Refused);
    EXPECT_EQ(ClassifyLink("missing.htm", app.path).kind, LinkKind::Refused);
}

// The folder is made 0700 before the lock is taken in it. The raise callback runs on another
// thread, hence the atomic counter.
TEST(SingleInstance, TheSecondStartRaisesTheFirst) {
    TempDir dir;
    ::chmod(dir.path.c_str(), 0700);
    std::atomic<int> raised{0};
    InstanceGuard first;
    ASSERT_TRUE(first.Acquire(dir.path, [&] { ++raised; }));
    // Another process cannot take the lock and asks the first to come forward.
    const pid_t child = ::fork();
    if (child == 0) {
        InstanceGuard second;
        const bool took = second.Acquire(dir.path, [] {});
        const bool sent = SendRaise(dir.path);
        ::_exit(!took && sent ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Poll up to 100 × 10 ms = 1 s for the raise to arrive.
    for (int i = 0; i < 100 && raised == 0; ++i)
        ::usleep(10000);
    EXPECT_EQ(raised, 1);
    first.Release();
    // After the first has gone, a new start becomes the first.
    InstanceGuard later;
    EXPECT_TRUE(later.Acquire(dir.path, [] {}));
    // A fresh temporary folder has no listener, so the raise fails.
    EXPECT_FALSE(SendRaise(TempDir().path, 100));
}

// InstanceFolder uses the quintalark folder under XDG_RUNTIME_DIR. It gives an empty path while
// that folder is open to all (0777) and the folder itself once it is 0700.
TEST(SingleInstance, FolderOpenToOthersIsNotUsed) {
    TempDir dir;
    ::chmod(dir.path.c_str(), 0777);
    // The old value is saved so the environment can be put back for later tests.
    const std::string old = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    ::setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
    fs::create_directory(dir.path / "quintalark");
    ::chmod((dir.path / "quintalark").c_str(), 0777);
    EXPECT_TRUE(InstanceFolder().empty());
    ::chmod((dir.path / "quintalark").c_str(), 0700);
    EXPECT_EQ(InstanceFolder(), dir.path / "quintalark");
    if (old.empty())
        ::unsetenv("XDG_RUNTIME_DIR");
    else
        ::setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
}

}  // namespace
