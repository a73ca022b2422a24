#include "app/core/startup.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "app/core/singleinstance.h"

namespace fs = std::filesystem;
using namespace qk::app;

namespace {

// A fresh private folder for one test.
struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/qkapptest-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

void Touch(const fs::path& p, mode_t mode = 0644) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    ::chmod(p.c_str(), mode);
}

TEST(CommandLine, SwitchesAreWholeArguments) {
    const CommandLine cl = ParseCommandLine(
        {"/NoSymbolX/a.qkn", "/home/u/NoSymbol/b.qkn", "-Embedding", "/Automation", "/NoSymbol", "", "/nosymbol"});
    EXPECT_TRUE(cl.noSymbol);
    EXPECT_TRUE(cl.embedding);
    EXPECT_TRUE(cl.automation);
    EXPECT_EQ(cl.paths, (std::vector<std::string>{"/NoSymbolX/a.qkn", "/home/u/NoSymbol/b.qkn", "/nosymbol"}));
    const CommandLine plain = ParseCommandLine({"/tmp/x/NoSymbol.qkn"});
    EXPECT_FALSE(plain.noSymbol);
    EXPECT_EQ(plain.paths.size(), 1u);
}

// A loader that "loads" files by name: each file names a kind (or a failure).
class FakeLoader : public qk::ModuleLoader {
public:
    std::map<std::string, int> kinds;  // file name -> kind; -1 no export, -2 null point, -3 load fails
    std::map<void*, int> freed;
    std::vector<std::unique_ptr<int>> points;
    void* Load(const fs::path& file, std::string& error) override {
        auto it = kinds.find(file.filename().string());
        if (it == kinds.end() || it->second == -3) {
            error = "cannot load";
            return nullptr;
        }
        points.push_back(std::make_unique<int>(it->second));
        return points.back().get();
    }
    void* Symbol(void* handle, const char*) override {
        const int kind = *static_cast<int*>(handle);
        if (kind == -1)
            return nullptr;
        current = handle;
        return reinterpret_cast<void*>(kind == -2 ? &NullPoint : &Point);
    }
    void Free(void* handle) override { ++freed[handle]; }
    static void* current;
    static void* Point() { return current; }
    static void* NullPoint() { return nullptr; }
};
void* FakeLoader::current = nullptr;

int KindOf(void* p) { return *static_cast<int*>(p); }

TEST(Binding, KindsGoToTheirSlotsAndRefusedModulesAreFreedOnce) {
    TempDir app;
    FakeLoader loader;
    loader.kinds = {{"a.dle", 3}, {"b.dle", 1}, {"c.dle", 2}, {"d.dle", -1}, {"e.dle", -2}, {"f.dle", 4},
                    {"g.dle", 5}, {"h.dle", -3}, {"i.dle", 9}};
    for (const auto& [name, kind] : loader.kinds)
        Touch(app.path / "System" / name);
    Touch(app.path / "System" / "notes.so");  // not a module by its name
    Binding b;
    BindSystemModules(loader, app.path, KindOf, b);
    ASSERT_EQ(b.points.size(), 5u);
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
    EXPECT_EQ(b.refused.size(), 3u);  // no export, null point, load failure
}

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
    EXPECT_EQ(b.plugIns.back().caption, "PlugIns-caption");  // "plugins" sorts last
    EXPECT_EQ(b.plugIns.front().caption, "F0");
    Touch(app.path / "Zeta" / "p.dle");  // the eleventh
    Binding more;
    BindPlugInFolders(loader, app.path, KindOf, "PlugIns-caption", more);
    EXPECT_TRUE(more.tooManyFolders);
    EXPECT_EQ(more.plugIns.size(), 10u);
}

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
    EXPECT_EQ(ClassifyLink("..\\Samples\\Song.qkn", app.path).path, real / "Samples" / "Song.qkn");
    EXPECT_EQ(ClassifyLink("file://" + (app.path / "Samples/Song.qkn").string(), app.path).kind, LinkKind::Song);
    EXPECT_EQ(ClassifyLink("../Samples/Song.xqkn", app.path).kind, LinkKind::Page);  // not ".qkn"
    EXPECT_EQ(ClassifyLink("x/QKC_SEARCH", app.path).kind, LinkKind::Search);
    EXPECT_EQ(ClassifyLink("qkc_search", app.path).kind, LinkKind::Search);
    EXPECT_EQ(ClassifyLink("../../../../../../" + (outside.path / "x.qkn").string(), app.path).kind,
              LinkKind::Refused);
    EXPECT_EQ(ClassifyLink((outside.path / "x.qkn").string(), app.path).kind, LinkKind::Refused);
    EXPECT_EQ(ClassifyLink("http://example.com/a.qkn", app.path).kind, LinkKind::Refused);
    EXPECT_EQ(ClassifyLink("missing.htm", app.path).kind, LinkKind::Refused);
}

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
    for (int i = 0; i < 100 && raised == 0; ++i)
        ::usleep(10000);
    EXPECT_EQ(raised, 1);
    first.Release();
    // After the first has gone, a new start becomes the first.
    InstanceGuard later;
    EXPECT_TRUE(later.Acquire(dir.path, [] {}));
    EXPECT_FALSE(SendRaise(TempDir().path, 100));
}

TEST(SingleInstance, FolderOpenToOthersIsNotUsed) {
    TempDir dir;
    ::chmod(dir.path.c_str(), 0777);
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
