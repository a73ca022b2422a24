// Loading the view modules ("*.dle" shared objects) of the application folder.
//
// Only a module inside the application folder is loaded, by its absolute path
// (no search path): a regular file owned by the user or by root, neither it nor
// its folder writable by the group or by others. dlopen with RTLD_NOW |
// RTLD_LOCAL: a module whose symbols do not resolve is refused at once, and no
// module's symbols leak into another's. Refusals are reported, never fatal.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace qk {

enum class ModuleRefusal {
    Accepted,
    OutsideFolder,      // not inside the application folder (after resolving links)
    NotRegular,         // missing, a folder, a device...
    BadOwner,           // owned by someone other than the user or root
    WritableByOthers,   // the file is group- or world-writable
    FolderWritable,     // a folder on its way is group- or world-writable, or not ours
    LoadFailed,         // dlopen refused it
    NoExport,           // the module lacks the entry point
    NullPoint,          // the entry point gave nothing
    Threw,              // a call into it at start-up threw
    FailedInUse,        // a call into it threw once the program ran
    CommandIdClash,     // its command ids clash with ids held under other names
};

// The names a view module exports (declared for modules in viewframe/wx/qkframe.h):
// the frame point (required), its command-id table and its shutdown (optional).
inline constexpr const char* kFramePointSymbol = "GetQkFramePoint";
inline constexpr const char* kCommandIdsSymbol = "QkModuleCommandIds";
inline constexpr const char* kShutdownSymbol = "QkModuleShutdown";

// A module's command-id table as its export hands it over: the module's name
// (the scope of its ids) and its ids with their names. The memory is the
// module's and stays valid while it is loaded.
struct ModuleCommandId {
    int id;
    const char* name;
};
struct ModuleCommandTable {
    const char* scope;
    const ModuleCommandId* ids;
    std::size_t count;
};
using ModuleCommandIdsFn = const ModuleCommandTable* (*)();
using ModuleShutdownFn = void (*)();

// An English text for the log and the user's message.
const char* ModuleRefusalText(ModuleRefusal refusal);

// Checks a module file against the application folder (both may be relative;
// they are resolved first).
ModuleRefusal CheckModuleFile(const std::filesystem::path& file, const std::filesystem::path& appFolder);

// Whether `path` lies inside `folder` (strictly below it) once both are
// resolved (links, ".."); false when either does not exist. The resolved path
// is left in `resolved`.
bool ResolveInside(const std::filesystem::path& path, const std::filesystem::path& folder,
                   std::filesystem::path* resolved = nullptr);

// The "*.dle" files of a folder (exact extension, regular files), sorted by name.
std::vector<std::filesystem::path> FindModuleFiles(const std::filesystem::path& folder);

// How modules are loaded; the program uses DlopenModuleLoader, tests may inject
// their own.
class ModuleLoader {
public:
    virtual ~ModuleLoader() = default;
    // Null on failure, with the reason in `error`.
    virtual void* Load(const std::filesystem::path& file, std::string& error) = 0;
    virtual void* Symbol(void* handle, const char* name) = 0;
    virtual void Free(void* handle) = 0;
};

class DlopenModuleLoader final : public ModuleLoader {
public:
    void* Load(const std::filesystem::path& file, std::string& error) override;
    void* Symbol(void* handle, const char* name) override;
    void Free(void* handle) override;
};

// The folder of the running program, from /proc/self/exe (never the current
// folder); empty when it cannot be read.
std::filesystem::path ExecutableFolder();

}  // namespace qk
