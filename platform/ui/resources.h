// The resources of each deliverable (the main program, the engine, the dialog
// library, the view modules, ...): string tables, dialog layouts, bitmaps and
// icons by the ids the program uses, in English, Simplified Chinese and
// Traditional Chinese.
//
// A deliverable's resources are a folder <root>/<Deliverable>/:
//     strings/<topic>.<lang>.txt   string tables (lang: en, zh_CN, zh_TW)
//     dialogs/<name>.dlg           dialog layouts
//     bitmaps/<id>.png             a bitmap; <id>.<lang>.png is used for that language
//     icons/<id>.png               an icon; <id>-<size>.png gives it in more sizes
// The build checks every folder under resources/ui/ and copies it to
// <application folder>/Resources/.
//
// Loading follows the current module: a ResourceScope makes a deliverable's
// resources the current ones (as a library switches to its own resources around
// its dialogs and message boxes); outside any scope the application's module is
// current. An id that the current module lacks is looked for in the application
// module and then in "Common" (the framework's own texts). Within a module the
// active language is tried first, then English.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message.h"
#include "platform/ui/language.h"
#include "platform/ui/resourcefile.h"

namespace qk {

class ResourceModule {
public:
    // Reads every resource file of the folder. Problems are collected, never
    // thrown: what could be read is kept.
    static ResourceModule Load(const std::filesystem::path& folder, std::string name);

    const std::string& Name() const { return name_; }
    const std::filesystem::path& Folder() const { return folder_; }
    const ResourceProblems& Problems() const { return problems_; }

    // The string in exactly this language, or null.
    const std::string* FindString(int id, UiLanguage language) const;
    // The string in `language`, else in English; null when the module has neither.
    const std::string* String(int id, UiLanguage language) const;
    const std::map<int, std::string>& Strings(UiLanguage language) const {
        return strings_[static_cast<int>(language)];
    }

    const DialogLayout* FindDialog(int id) const;
    const std::map<int, DialogLayout>& Dialogs() const { return dialogs_; }

    // A dialog text in `language`: its string, the one text, or the language's text.
    std::string Text(const LocalText& text, UiLanguage language) const;

    // bitmaps/<id>.<lang>.png, else bitmaps/<id>.png; empty when neither exists.
    std::filesystem::path BitmapFile(int id, UiLanguage language) const;
    // icons/<id>.png and icons/<id>-<size>.png, smallest first; empty when none.
    std::vector<std::filesystem::path> IconFiles(int id) const;

private:
    std::string name_;
    std::filesystem::path folder_;
    ResourceProblems problems_;
    std::map<int, std::string> strings_[kUiLanguageCount];
    std::map<int, DialogLayout> dialogs_;
    std::map<int, std::vector<std::filesystem::path>> bitmaps_;  // id -> files, by file name
    std::map<int, std::vector<std::pair<int, std::filesystem::path>>> icons_;  // id -> (size or 0, file)
};

// Every problem of one module folder: unreadable or badly formed files, a topic
// without all three languages, an id missing from a translation or only in a
// translation, an id in two topics, a dialog id twice, a string reference or a
// bitmap that does not exist, files and folders the layout does not know.
ResourceProblems ValidateResourceModule(const std::filesystem::path& folder);
// Every module folder under `root`.
ResourceProblems ValidateResourceTree(const std::filesystem::path& root);

// ---------------------------------------------------------------------------
// The modules of the process
//
// Owner: this layer. A module is read on first use and kept, unchanged, until
// the process ends (references to it stay valid); nothing is written. The
// program sets the resource root (if not the default) and its application module
// at start-up, before the libraries start. Threads: finding and reading modules
// is safe from any thread; the current module (ResourceScope) is per thread.

// The folder that holds one folder per deliverable. By default the "Resources"
// folder beside the library that holds this code (the application folder).
std::filesystem::path ResourceRoot();
void SetResourceRoot(const std::filesystem::path& root);

// The module of a deliverable, read on first use from ResourceRoot()/<name> and
// kept for the life of the process. A missing folder gives an empty module.
const ResourceModule& GetResourceModule(std::string_view name);

// The application's module, current outside any ResourceScope ("Quintalark" for
// the main program). None until it is set.
void SetApplicationResources(std::string_view name);
const ResourceModule* ApplicationResources();

inline constexpr std::string_view kCommonResources = "Common";

// Makes a deliverable's resources the current ones on this thread for the life
// of the object; scopes nest.
class ResourceScope {
public:
    explicit ResourceScope(std::string_view moduleName);
    explicit ResourceScope(const ResourceModule& module);
    ~ResourceScope();
    ResourceScope(const ResourceScope&) = delete;
    ResourceScope& operator=(const ResourceScope&) = delete;

private:
    const ResourceModule* saved_;
};

// The current module of this thread (the application's outside any scope).
const ResourceModule* CurrentResources();

// The modules an id is looked for in, in order: current, application, Common.
std::vector<const ResourceModule*> ResourceSearchOrder();

// A string by id in the active language (UTF-8), through the search order.
// Empty when no module has it; TryLoadString tells the two apart.
std::string LoadString(int id);
std::optional<std::string> TryLoadString(int id);

// A message in the active language (UTF-8): its string from its own module
// with the arguments in place; the English text when the module lacks it.
std::string MessageText(const Message& message);

// A string by id as bytes in the active code page, for texts that go into the song.
std::string LoadSongText(int id);

// A dialog layout by id through the search order, with the module it belongs to.
struct FoundDialog {
    const ResourceModule* module = nullptr;
    const DialogLayout* layout = nullptr;
};
FoundDialog FindDialog(int id);

// A bitmap file by id through the search order, for the active language.
std::filesystem::path FindBitmapFile(int id);
std::vector<std::filesystem::path> FindIconFiles(int id);

}  // namespace qk
