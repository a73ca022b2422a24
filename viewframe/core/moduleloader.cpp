/*
 * Decides whether a module file may be loaded, then loads it with dlopen. CheckModuleFile first
 * resolves the file through ResolveInside, so every later test looks at the real target of any
 * links. It then checks the file's type, owner and write bits, and walks its folders with
 * FolderOk. FindModuleFiles supplies the candidates in sorted order, and DlopenModuleLoader opens
 * a checked file and looks up its exports.
 */
#include "viewframe/core/moduleloader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace qk {

const char* ModuleRefusalText(ModuleRefusal refusal) {
    switch (refusal) {
    case ModuleRefusal::Accepted: return "loaded";
    case ModuleRefusal::OutsideFolder: return "not inside the application folder";
    case ModuleRefusal::NotRegular: return "not a regular file";
    case ModuleRefusal::BadOwner: return "not owned by the user or by root";
    case ModuleRefusal::WritableByOthers: return "writable by other users";
    case ModuleRefusal::FolderWritable: return "its folder is writable by other users or not ours";
    case ModuleRefusal::LoadFailed: return "it could not be loaded";
    case ModuleRefusal::NoExport: return "it is not a view module (no entry point)";
    case ModuleRefusal::NullPoint: return "it gave no frame point";
    case ModuleRefusal::Threw: return "it failed while the program started";
    case ModuleRefusal::FailedInUse: return "it failed while in use and was turned off";
    case ModuleRefusal::CommandIdClash: return "its command ids clash with ids held under other names";
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an int.
    return "refused";
}

namespace {

bool OwnerOk(uid_t uid) { return uid == 0 || uid == geteuid(); }

// Fails on a path that cannot be read or is not a directory, one owned by anyone but root or the
// effective user, or one carrying a group or other write bit.
bool FolderOk(const fs::path& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return OwnerOk(st.st_uid) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool ResolveInside(const fs::path& path, const fs::path& folder, fs::path* resolved) {
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    if (ec)
        return false;
    const fs::path base = fs::canonical(folder, ec);
    if (ec)
        return false;
    if (resolved)
        *resolved = real;
    // Inside: the folder is a proper prefix of the resolved path.
    auto [a, r] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
    // Compared component by component. With base /opt/app, /opt/app/m.dle is inside, while
    // /opt/application/m.dle is not, because "application" differs from "app". /opt/app itself is
    // not inside either, since r reaches the end.
    return a == base.end() && r != real.end();
}

ModuleRefusal CheckModuleFile(const fs::path& file, const fs::path& appFolder) {
    std::error_code ec;
    // A missing file reports NotRegular here; otherwise canonical would fail inside ResolveInside
    // and report OutsideFolder.
    if (!fs::exists(file, ec))
        return ModuleRefusal::NotRegular;
    fs::path real;
    if (!ResolveInside(file, appFolder, &real))
        return ModuleRefusal::OutsideFolder;
    const fs::path app = fs::canonical(appFolder, ec);
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return ModuleRefusal::NotRegular;
    if (!OwnerOk(st.st_uid))
        return ModuleRefusal::BadOwner;
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return ModuleRefusal::WritableByOthers;
    // Every folder from the application folder down to the module's.
    for (fs::path dir = real.parent_path();; dir = dir.parent_path()) {
        if (!FolderOk(dir))
            return ModuleRefusal::FolderWritable;
        if (dir == app || dir == dir.parent_path())
            break;
    }
    return ModuleRefusal::Accepted;
}

std::vector<fs::path> FindModuleFiles(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    // An error in opening or advancing the listing ends the loop with the files found so far; the
    // sort then fixes the order whatever order the listing gives.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".dle" && it->is_regular_file(ec))
            out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

void* DlopenModuleLoader::Load(const fs::path& file, std::string& error) {
    // A name without a slash would make dlopen search the library paths, so only an absolute path
    // is opened, exactly as given.
    if (!file.is_absolute()) {
        error = "not an absolute path";
        return nullptr;
    }
    // Clears any earlier error, so the message read below belongs to this dlopen.
    dlerror();
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* e = dlerror();
        error = e ? e : "dlopen failed";
    }
    return handle;
}

void* DlopenModuleLoader::Symbol(void* handle, const char* name) {
    return handle ? ::dlsym(handle, name) : nullptr;
}

void DlopenModuleLoader::Free(void* handle) {
    if (handle)
        ::dlclose(handle);
}

fs::path ExecutableFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return exe.parent_path();
}

}  // namespace qk
