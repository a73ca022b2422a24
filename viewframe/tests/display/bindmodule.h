// Binds a view module of the application folder in a test as the program
// does: the file dlopen'ed, its command ids registered under its scope, its
// frame point taken.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/commandids.h"
#include "viewframe/core/moduleloader.h"
#include "viewframe/wx/qkframe.h"

namespace qk::test {

// The frame point of System/<file> (such as "Ferroskel.dle"); null, with the
// running test failed, when the module does not bind.
inline CQkFrame* BindViewModule(const std::string& file) {
    const std::filesystem::path path = std::filesystem::path(QK_APP_DIR) / "System" / file;
    qk::DlopenModuleLoader loader;
    std::string error;
    void* handle = loader.Load(path, error);
    EXPECT_NE(handle, nullptr) << error;
    if (!handle)
        return nullptr;
    auto ids = reinterpret_cast<QkModuleCommandIdsFn>(loader.Symbol(handle, kQkCommandIdsSymbol));
    auto get = reinterpret_cast<QkFramePointFn>(loader.Symbol(handle, kQkFramePointSymbol));
    EXPECT_NE(ids, nullptr);
    EXPECT_NE(get, nullptr);
    if (!ids || !get)
        return nullptr;
    const qk::ModuleCommandTable* table = ids();
    std::vector<qk::CommandIdEntry> entries;
    for (size_t i = 0; i < table->count; ++i)
        entries.push_back({table->ids[i].id, table->ids[i].name});
    qk::CommandIds().RegisterScope(table->scope, entries);
    return get();
}

}  // namespace qk::test
