/*
 * Finds the folder that holds this library and keeps one patch table per interface language,
 * loaded from that language's profile in that folder the first time it is asked for. All access
 * goes through the single instance from Get, and a mutex guards the folder and the cache.
 */
#include "dialogs/wx/drennicapp.h"

#include "dialogs/core/drennicstrings.h"
#include "platform/ui/resources.h"

#include <dlfcn.h>

#include <cstdlib>

namespace {

// A non-empty QK_DRENNIC_DIR wins. Otherwise dladdr on a function of this library gives the loaded
// file's path, whose parent is taken. If that fails, the working directory is used.
std::filesystem::path FolderOfThisLibrary() {
    if (const char* dir = std::getenv("QK_DRENNIC_DIR"); dir && *dir) return dir;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&FolderOfThisLibrary), &info) && info.dli_fname)
        return std::filesystem::path(info.dli_fname).parent_path();
    return std::filesystem::current_path();
}

}  // namespace

CDrennicApp& CDrennicApp::Get() {
    // A function-local static, built once on the first call.
    static CDrennicApp app;
    return app;
}

CDrennicApp::CDrennicApp() : folder_(FolderOfThisLibrary()) {}

void CDrennicApp::SetLibraryFolder(std::filesystem::path folder) {
    std::lock_guard lock(mutex_);
    folder_ = std::move(folder);
    // Dropping the cached tables makes the next Patches call reload them from the new folder.
    // References returned earlier do not survive this clear.
    tables_.clear();
}

std::filesystem::path CDrennicApp::ProfilePath(qk::UiLanguage language) const {
    const std::string* name = qk::GetResourceModule(kDrennicResources).String(drennic::IDS_PATCH_PROFILE, language);
    // When the resource string is absent in that language, the profile name falls back to
    // EQkPatch.ini.
    return folder_ / (name ? *name : std::string("EQkPatch.ini"));
}

const drennic::PatchTable& CDrennicApp::Patches() {
    const qk::UiLanguage language = qk::ActiveLanguage();
    std::lock_guard lock(mutex_);
    auto it = tables_.find(language);
    // A missing language is loaded once and kept. std::map nodes do not move, so references handed
    // out earlier stay valid across later loads.
    if (it == tables_.end()) it = tables_.emplace(language, drennic::PatchTable::Load(ProfilePath(language))).first;
    return it->second;
}
