/*
 * Loads one deliverable's resource folder into a ResourceModule and records each badly named,
 * unreadable or malformed file as a problem while keeping everything that could be read. The
 * folder holds string tables per language, dialog layouts, and bitmap and icon file lists. The
 * validators load a fresh module and add checks across files: unknown entries, topics lacking a
 * language, ids missing on one side of a translation, and dialog references to absent strings or
 * bitmaps. Loaded modules live in a list that nothing erases, indexed by folder path under one
 * mutex, so returned references stay valid. Lookups search the thread's ResourceScope module, then
 * the application module, then Common.
 */
#include "platform/ui/resources.h"

#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/encoding.h"

namespace qk {

namespace fs = std::filesystem;

namespace {

// Only a failed open or a bad input stream counts as failure, so an empty file gives true with
// empty content.
bool ReadFile(const fs::path& file, std::string& content) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    content = s.str();
    return !in.bad();
}

// Accepts 1 to 5 decimal digits with no leading zero, so "0", "007" and "123456" are rejected and
// the value cannot overflow before the kMaxResourceId check; "42" gives 42.
bool ParseId(std::string_view s, int& id) {
    if (s.empty() || s.size() > 5 || s[0] == '0')
        return false;
    id = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        id = id * 10 + (c - '0');
    }
    return id >= 1 && id <= kMaxResourceId;
}

// An iteration error just ends the listing, and a missing folder gives an empty list. Sorting
// makes the problem order fixed and makes the first file by name win duplicate ids.
std::vector<fs::path> SortedEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Compares the first 8 bytes with the PNG file signature; a shorter or unopenable file reads fewer
// bytes and gives false.
bool IsPng(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char head[8] = {};
    in.read(head, 8);
    return in.gcount() == 8 && std::string_view(head, 8) == "\x89PNG\r\n\x1A\n";
}

}  // namespace

// ---------------------------------------------------------------------------
// One module

ResourceModule ResourceModule::Load(const fs::path& folder, std::string name) {
    ResourceModule m;
    m.name_ = std::move(name);
    m.folder_ = folder;
    // Problem paths are shown relative to the root, starting with the module name.
    const std::string prefix = m.name_ + "/";
    std::error_code ec;

    // String tables: strings/<topic>.<lang>.txt
    for (const auto& file : SortedEntries(folder / "strings")) {
        const std::string fileName = file.filename().string();
        const std::string shown = prefix + "strings/" + fileName;
        if (!fs::is_regular_file(file, ec) || file.extension() != ".txt") {
            m.problems_.push_back({shown, 0, "not a string table (<topic>.<lang>.txt)"});
            continue;
        }
        const std::string stem = file.stem().string();
        // The language follows the last dot, so topics may contain dots: for
        // "menu.main.zh_CN.txt", 'dot' is 9, the topic is "menu.main" and the language is "zh_CN".
        // A dot at 0 means an empty topic.
        const size_t dot = stem.rfind('.');
        const auto language = dot == std::string::npos ? std::nullopt : LanguageFromCode(stem.substr(dot + 1));
        if (!language || dot == 0) {
            m.problems_.push_back({shown, 0, "name must be <topic>.<lang>.txt with lang en, zh_CN or zh_TW"});
            continue;
        }
        std::string content;
        if (!ReadFile(file, content)) {
            m.problems_.push_back({shown, 0, "cannot be read"});
            continue;
        }
        // All topics of one language share one table. On a repeated id the entry from the earlier
        // file by name stays, and the later one is reported.
        auto& table = m.strings_[static_cast<int>(*language)];
        for (auto& entry : ParseStringTable(content, shown, m.problems_)) {
            if (!table.emplace(entry.id, std::move(entry.text)).second)
                m.problems_.push_back(
                    {shown, entry.line, "string " + std::to_string(entry.id) + " is also in another topic"});
        }
    }

    // Dialog layouts: dialogs/*.dlg
    for (const auto& file : SortedEntries(folder / "dialogs")) {
        const std::string shown = prefix + "dialogs/" + file.filename().string();
        if (!fs::is_regular_file(file, ec) || file.extension() != ".dlg") {
            m.problems_.push_back({shown, 0, "not a dialog layout (*.dlg)"});
            continue;
        }
        std::string content;
        if (!ReadFile(file, content)) {
            m.problems_.push_back({shown, 0, "cannot be read"});
            continue;
        }
        for (auto& dialog : ParseDialogFile(content, shown, m.problems_)) {
            // The id and line are copied first because the dialog is moved into the map; on a
            // duplicate the first definition is kept.
            const int id = dialog.id;
            const int line = dialog.line;
            if (!m.dialogs_.emplace(id, std::move(dialog)).second)
                m.problems_.push_back({shown, line, "dialog " + std::to_string(id) + " is defined twice"});
        }
    }

    // Bitmaps: bitmaps/<id>.png, bitmaps/<id>.<lang>.png
    for (const auto& file : SortedEntries(folder / "bitmaps")) {
        const std::string shown = prefix + "bitmaps/" + file.filename().string();
        const std::string stem = file.stem().string();
        // The id runs up to the first dot: "12.zh_TW.png" gives id 12 and language zh_TW, "12.png"
        // gives no dot and the whole stem as id, and "12.x.png" fails on the language.
        const size_t dot = stem.find('.');
        int id = 0;
        const bool named = file.extension() == ".png" && ParseId(stem.substr(0, dot), id) &&
                           (dot == std::string::npos || LanguageFromCode(stem.substr(dot + 1)));
        // The name is judged first, so a folder called "3.png" gets the naming message too.
        if (!named || !fs::is_regular_file(file, ec)) {
            m.problems_.push_back({shown, 0, "name must be <id>.png or <id>.<lang>.png"});
            continue;
        }
        if (!IsPng(file)) {
            m.problems_.push_back({shown, 0, "not a PNG image"});
            continue;
        }
        // Plain and per-language files of one id share a list in sorted-name order; BitmapFile
        // picks among them.
        m.bitmaps_[id].push_back(file);
    }

    // Icons: icons/<id>.png, icons/<id>-<size>.png
    for (const auto& file : SortedEntries(folder / "icons")) {
        const std::string shown = prefix + "icons/" + file.filename().string();
        const std::string stem = file.stem().string();
        const size_t dash = stem.find('-');
        int id = 0, size = 0;
        // A plain file gets size 0. A sized one needs a size of 1..1024 with the same digit rules
        // as ids, so "5-32.png" is id 5 at size 32, and "5-032.png" is rejected.
        const bool named = file.extension() == ".png" && ParseId(stem.substr(0, dash), id) &&
                           (dash == std::string::npos || (ParseId(stem.substr(dash + 1), size) && size <= 1024));
        if (!named || !fs::is_regular_file(file, ec)) {
            m.problems_.push_back({shown, 0, "name must be <id>.png or <id>-<size>.png"});
            continue;
        }
        if (!IsPng(file)) {
            m.problems_.push_back({shown, 0, "not a PNG image"});
            continue;
        }
        auto& list = m.icons_[id];
        list.emplace_back(size, file);
        // Sorting the pairs after each insert keeps each list ordered by size, with the plain file
        // (0) first.
        std::sort(list.begin(), list.end());
    }
    return m;
}

const std::string* ResourceModule::FindString(int id, UiLanguage language) const {
    const auto& table = strings_[static_cast<int>(language)];
    auto it = table.find(id);
    // The pointer refers into the module's map and lives as long as the module.
    return it == table.end() ? nullptr : &it->second;
}

// For English both lookups look in the same table.
const std::string* ResourceModule::String(int id, UiLanguage language) const {
    if (const std::string* s = FindString(id, language))
        return s;
    return FindString(id, UiLanguage::English);
}

const DialogLayout* ResourceModule::FindDialog(int id) const {
    auto it = dialogs_.find(id);
    return it == dialogs_.end() ? nullptr : &it->second;
}

std::string ResourceModule::Text(const LocalText& text, UiLanguage language) const {
    // A string reference takes precedence: a missing string gives empty text, not the inline text.
    // With inline texts, an empty entry for the language falls back to the first entry.
    if (text.stringId > 0) {
        const std::string* s = String(text.stringId, language);
        return s ? *s : std::string();
    }
    if (text.count == 0)
        return {};
    const std::string& t = text.text[static_cast<int>(language)];
    return t.empty() ? text.text[0] : t;
}

fs::path ResourceModule::BitmapFile(int id, UiLanguage language) const {
    auto it = bitmaps_.find(id);
    if (it == bitmaps_.end())
        return {};
    const std::string localName = std::to_string(id) + "." + std::string(LanguageCode(language)) + ".png";
    const std::string plainName = std::to_string(id) + ".png";
    fs::path plain;
    // The loop keeps going after the plain file, because the per-language file may sort after it:
    // for id 7 in zh_TW, "7.png" is remembered, then "7.zh_TW.png" is returned.
    for (const auto& f : it->second) {
        if (f.filename() == localName)
            return f;
        if (f.filename() == plainName)
            plain = f;
    }
    return plain;
}

std::vector<fs::path> ResourceModule::IconFiles(int id) const {
    std::vector<fs::path> files;
    auto it = icons_.find(id);
    if (it != icons_.end())
        for (const auto& [size, f] : it->second)
            files.push_back(f);
    return files;
}

// ---------------------------------------------------------------------------
// Checks over a module folder

ResourceProblems ValidateResourceModule(const fs::path& folder) {
    const std::string name = folder.filename().string();
    // Reads the folder afresh rather than through the process cache, and starts from the load
    // problems.
    const ResourceModule m = ResourceModule::Load(folder, name);
    ResourceProblems problems = m.Problems();
    std::error_code ec;

    for (const auto& entry : SortedEntries(folder)) {
        const std::string n = entry.filename().string();
        // Any regular file whose name begins with "README" is allowed; other folders and files are
        // reported.
        const bool known = (fs::is_directory(entry, ec) &&
                            (n == "strings" || n == "dialogs" || n == "bitmaps" || n == "icons")) ||
                           (fs::is_regular_file(entry, ec) && n.rfind("README", 0) == 0);
        if (!known)
            problems.push_back({name + "/" + n, 0, "unknown entry (strings/, dialogs/, bitmaps/, icons/, README)"});
    }

    // Each topic in all three languages, and the same ids in each.
    std::map<std::string, std::set<UiLanguage>> topics;
    std::map<int, std::string> topicOfId;  // from the English files
    for (const auto& file : SortedEntries(folder / "strings")) {
        const std::string stem = file.stem().string();
        const size_t dot = stem.rfind('.');
        // The name rules of Load are repeated silently, since Load already reported bad names;
        // each topic with at least one valid language is collected.
        if (dot == std::string::npos || dot == 0 || file.extension() != ".txt")
            continue;
        if (auto language = LanguageFromCode(stem.substr(dot + 1)))
            topics[stem.substr(0, dot)].insert(*language);
    }
    // Each topic gets one problem for each language it lacks, naming the file expected.
    for (const auto& [topic, languages] : topics)
        for (int l = 0; l < kUiLanguageCount; ++l)
            if (!languages.count(static_cast<UiLanguage>(l)))
                problems.push_back({name + "/strings/" + topic + "." +
                                        std::string(LanguageCode(static_cast<UiLanguage>(l))) + ".txt",
                                    0, "missing: every topic needs en, zh_CN and zh_TW"});

    const auto& english = m.Strings(UiLanguage::English);
    // Language 0 is skipped. Each other language's table is compared both ways with the English
    // table.
    for (int l = 1; l < kUiLanguageCount; ++l) {
        const auto language = static_cast<UiLanguage>(l);
        const auto& table = m.Strings(language);
        const std::string code(LanguageCode(language));
        for (const auto& [id, text] : english)
            if (!table.count(id))
                problems.push_back({name + "/strings", 0,
                                    "string " + std::to_string(id) + " has no " + code + " translation"});
        for (const auto& [id, text] : table)
            if (!english.count(id))
                problems.push_back(
                    {name + "/strings", 0, "string " + std::to_string(id) + " is in " + code + " but not in en"});
    }

    // References from dialogs.
    for (const auto& entry : m.Dialogs()) {
        const DialogLayout& dialog = entry.second;
        auto checkText = [&](const LocalText& text, int line) {
            // References are checked against English only, because String falls back to English
            // when a translation is missing.
            if (text.stringId > 0 && !english.count(text.stringId))
                problems.push_back({dialog.file, line, "string @" + std::to_string(text.stringId) + " does not exist"});
        };
        checkText(dialog.title, dialog.line);
        // Held in a std::function so the lambda can call itself for child items.
        std::function<void(const DialogItem&)> walk = [&](const DialogItem& item) {
            checkText(item.text, item.line);
            if (item.kind == DialogItemKind::Bitmap) {
                // A missing option gives 0, which never exists since ids start at 1. BitmapFile's
                // fallback means a plain file covers every language. The loop stops after the
                // first missing language, so an item gets at most one problem.
                const int bitmap = item.IntOption("bitmap", 0);
                for (int l = 0; l < kUiLanguageCount; ++l)
                    if (m.BitmapFile(bitmap, static_cast<UiLanguage>(l)).empty()) {
                        problems.push_back({dialog.file, item.line,
                                            "bitmap " + std::to_string(bitmap) + " does not exist for " +
                                                std::string(LanguageCode(static_cast<UiLanguage>(l)))});
                        break;
                    }
            }
            for (const auto& c : item.children)
                walk(c);
        };
        walk(dialog.body);
    }
    return problems;
}

ResourceProblems ValidateResourceTree(const fs::path& root) {
    ResourceProblems problems;
    std::error_code ec;
    // A root that is missing or not a folder gives one problem; stray files under the root are
    // ignored.
    if (!fs::is_directory(root, ec)) {
        problems.push_back({root.string(), 0, "not a folder"});
        return problems;
    }
    for (const auto& entry : SortedEntries(root)) {
        if (fs::is_directory(entry, ec)) {
            auto p = ValidateResourceModule(entry);
            problems.insert(problems.end(), p.begin(), p.end());
        }
    }
    return problems;
}

// ---------------------------------------------------------------------------
// The modules of the process

namespace {

// Guards the root, the module list and index, and the application module; tCurrent is per thread
// and needs no lock.
std::mutex gModulesMutex;
fs::path gRoot;
bool gRootSet = false;
std::list<ResourceModule> gModules;  // never erased: references stay valid
// Keyed by the full folder path, so the same name under another root loads a separate module.
std::map<std::string, const ResourceModule*> gByFolder;
const ResourceModule* gApplication = nullptr;
thread_local const ResourceModule* tCurrent = nullptr;

fs::path DefaultRoot() {
    Dl_info info{};
    // dladdr on a function of this code finds the file that contains it. canonical resolves links
    // so the parent is the real folder. Failing that, the working folder is used.
    if (dladdr(reinterpret_cast<const void*>(&DefaultRoot), &info) && info.dli_fname) {
        std::error_code ec;
        fs::path lib = fs::canonical(info.dli_fname, ec);
        if (!ec)
            return lib.parent_path() / "Resources";
    }
    return fs::current_path() / "Resources";
}

}  // namespace

fs::path ResourceRoot() {
    std::lock_guard lock(gModulesMutex);
    // The default root is fixed on the first call and kept until SetResourceRoot.
    if (!gRootSet) {
        gRoot = DefaultRoot();
        gRootSet = true;
    }
    return gRoot;
}

void SetResourceRoot(const fs::path& root) {
    std::lock_guard lock(gModulesMutex);
    gRoot = root;
    gRootSet = true;
}

const ResourceModule& GetResourceModule(std::string_view name) {
    // ResourceRoot takes the non-recursive mutex itself, so it is called before locking here. A
    // first load happens under the lock, so other threads wait for it.
    const fs::path folder = ResourceRoot() / std::string(name);
    std::lock_guard lock(gModulesMutex);
    auto it = gByFolder.find(folder.string());
    if (it != gByFolder.end())
        return *it->second;
    gModules.push_back(ResourceModule::Load(folder, std::string(name)));
    gByFolder.emplace(folder.string(), &gModules.back());
    return gModules.back();
}

void SetApplicationResources(std::string_view name) {
    // Resolved before locking for the same reason; an empty name clears the application module.
    const ResourceModule* m = name.empty() ? nullptr : &GetResourceModule(name);
    std::lock_guard lock(gModulesMutex);
    gApplication = m;
}

const ResourceModule* ApplicationResources() {
    std::lock_guard lock(gModulesMutex);
    return gApplication;
}

// The previous module is restored by the destructor, so scopes must end in reverse order on the
// thread that made them.
ResourceScope::ResourceScope(std::string_view moduleName) : saved_(tCurrent) {
    tCurrent = &GetResourceModule(moduleName);
}

ResourceScope::ResourceScope(const ResourceModule& module) : saved_(tCurrent) { tCurrent = &module; }

ResourceScope::~ResourceScope() { tCurrent = saved_; }

const ResourceModule* CurrentResources() { return tCurrent ? tCurrent : ApplicationResources(); }

std::vector<const ResourceModule*> ResourceSearchOrder() {
    std::vector<const ResourceModule*> order;
    auto add = [&](const ResourceModule* m) {
        // Skips null and repeats, so a module that is both current and application is searched
        // once.
        if (m && std::find(order.begin(), order.end(), m) == order.end())
            order.push_back(m);
    };
    add(tCurrent);
    add(ApplicationResources());
    // Common is loaded on the first search; a missing folder gives an empty module.
    add(&GetResourceModule(kCommonResources));
    return order;
}

std::optional<std::string> TryLoadString(int id) {
    const UiLanguage language = ActiveLanguage();
    for (const ResourceModule* m : ResourceSearchOrder())
        if (const std::string* s = m->String(id, language))
            return *s;
    return std::nullopt;
}

std::string LoadString(int id) { return TryLoadString(id).value_or(std::string()); }

std::string MessageText(const Message& message) {
    if (message.Empty()) return {};
    // Only the message's own module is tried, not the search order. The English text is used when
    // there is no id or the module has the string in neither language.
    if (message.Id() != 0)
        if (const std::string* s = GetResourceModule(message.Module()).String(message.Id(), ActiveLanguage()))
            return FormatResourceText(*s, message.Args());
    return message.English();
}

// Converts the UTF-8 string through FromUtf8; a missing string gives empty text.
std::string LoadSongText(int id) { return FromUtf8(LoadString(id)); }

FoundDialog FindDialog(int id) {
    for (const ResourceModule* m : ResourceSearchOrder())
        if (const DialogLayout* d = m->FindDialog(id))
            return {m, d};
    return {};
}

fs::path FindBitmapFile(int id) {
    const UiLanguage language = ActiveLanguage();
    // The first module with any file for the id wins, even a plain one, over a later module's
    // per-language file.
    for (const ResourceModule* m : ResourceSearchOrder()) {
        fs::path f = m->BitmapFile(id, language);
        if (!f.empty())
            return f;
    }
    return {};
}

std::vector<fs::path> FindIconFiles(int id) {
    // Returns the whole icon set of the first module that has any icon for the id.
    for (const ResourceModule* m : ResourceSearchOrder()) {
        auto files = m->IconFiles(id);
        if (!files.empty())
            return files;
    }
    return {};
}

}  // namespace qk
