// Loads the HTML view module of the application folder as the program does:
// checked, dlopen'ed, its command ids registered, its frame point taken.
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/commandids.h"
#include "viewframe/core/moduleloader.h"
#include "viewframe/wx/qkframe.h"

namespace qk::html::testing {

struct LoadedModule {
    CQkFrame* point = nullptr;
    QkModuleShutdownFn shutdown = nullptr;
};

// Fails the running test (and returns no point) when the module does not load.
inline void LoadHtmlModule(LoadedModule& out) {
    const std::filesystem::path file = std::filesystem::path(QK_APP_DIR) / "System" / "Pelloway.dle";
    ASSERT_EQ(qk::CheckModuleFile(file, QK_APP_DIR), qk::ModuleRefusal::Accepted);
    qk::DlopenModuleLoader loader;
    std::string error;
    void* handle = loader.Load(file, error);
    ASSERT_NE(handle, nullptr) << error;
    auto ids = reinterpret_cast<qk::ModuleCommandIdsFn>(::dlsym(handle, qk::kCommandIdsSymbol));
    ASSERT_NE(ids, nullptr);
    const qk::ModuleCommandTable* table = ids();
    std::vector<qk::CommandIdEntry> entries;
    for (size_t i = 0; i < table->count; ++i)
        entries.push_back({table->ids[i].id, table->ids[i].name});
    qk::CommandIds().RegisterScope(table->scope, entries);
    auto get = reinterpret_cast<QkFramePointFn>(::dlsym(handle, kQkFramePointSymbol));
    ASSERT_NE(get, nullptr);
    out.point = get();
    out.shutdown = reinterpret_cast<QkModuleShutdownFn>(::dlsym(handle, kQkModuleShutdownSymbol));
}

}  // namespace qk::html::testing
