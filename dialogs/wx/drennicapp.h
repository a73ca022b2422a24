// The library's application object: where the library lies, and the patch
// table of the language in force, read from the patch profile beside the
// library when first needed.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>

#include "dialogs/core/drennicstrings.h"
#include "dialogs/core/patchtable.h"
#include "platform/ui/language.h"

inline constexpr const char* kDrennicResources = drennic::kResourceModule;

class CDrennicApp {
public:
    static CDrennicApp& Get();

    // The folder of the library file; QK_DRENNIC_DIR in the environment, or
    // SetLibraryFolder, puts it elsewhere (tests).
    const std::filesystem::path& LibraryFolder() const { return folder_; }
    void SetLibraryFolder(std::filesystem::path folder);

    // The profile of a language: the library folder + its file name (string
    // 61540 of the library's resources in that language).
    std::filesystem::path ProfilePath(qk::UiLanguage language) const;
    // The table of the language in force.
    const drennic::PatchTable& Patches();

private:
    CDrennicApp();
    std::filesystem::path folder_;
    std::mutex mutex_;
    std::map<qk::UiLanguage, drennic::PatchTable> tables_;
};
