#include "platform/ui/commandids.h"

#include <wx/defs.h>

namespace qk {

namespace {

bool InWxRange(int wxId) { return wxId >= wxID_LOWEST && wxId <= wxID_HIGHEST; }

const CommandIdEntry kFramework[] = {
    {57600, "ID_FILE_NEW", wxID_NEW},
    {57601, "ID_FILE_OPEN", wxID_OPEN},
    {57606, "ID_FILE_PRINT_SETUP", wxID_PRINT_SETUP},
    {57607, "ID_FILE_PRINT", wxID_PRINT},
    {57608, "ID_FILE_PRINT_DIRECT"},
    {57609, "ID_FILE_PRINT_PREVIEW", wxID_PREVIEW},
    {57612, "ID_FILE_SEND_MAIL"},
    {57616, "ID_FILE_MRU_FILE1", wxID_FILE1},
    {57617, "ID_FILE_MRU_FILE2", wxID_FILE2},
    {57618, "ID_FILE_MRU_FILE3", wxID_FILE3},
    {57619, "ID_FILE_MRU_FILE4", wxID_FILE4},
    {57620, "ID_FILE_MRU_FILE5", wxID_FILE5},
    {57621, "ID_FILE_MRU_FILE6", wxID_FILE6},
    {57622, "ID_FILE_MRU_FILE7", wxID_FILE7},
    {57623, "ID_FILE_MRU_FILE8", wxID_FILE8},
    {57624, "ID_FILE_MRU_FILE9", wxID_FILE9},
    {57634, "ID_EDIT_COPY", wxID_COPY},
    {57635, "ID_EDIT_CUT", wxID_CUT},
    {57637, "ID_EDIT_PASTE", wxID_PASTE},
    {57643, "ID_EDIT_UNDO", wxID_UNDO},
    {57644, "ID_EDIT_REDO", wxID_REDO},
    {57664, "ID_APP_ABOUT", wxID_ABOUT},
    {57665, "ID_APP_EXIT", wxID_EXIT},
    {57669, "ID_CONTEXT_HELP", wxID_CONTEXT_HELP},
    {57856, "ID_OLE_INSERT_NEW"},
    {59392, "ID_VIEW_TOOLBAR"},
    {59393, "ID_VIEW_STATUS_BAR"},
};

}  // namespace

std::span<const CommandIdEntry> FrameworkCommandIds() { return kFramework; }

CommandIdTable::CommandIdTable() { Register(kFramework); }

int CommandIdTable::Register(int id, std::string_view name, int wxId) {
    std::lock_guard lock(mutex_);
    std::vector<int> added;
    return RegisterLocked(id, name, wxId, added);
}

void CommandIdTable::Register(std::span<const CommandIdEntry> entries) {
    std::lock_guard lock(mutex_);
    std::vector<int> added;
    try {
        for (const auto& e : entries)
            RegisterLocked(e.id, e.name ? e.name : "", e.wxId, added);
    } catch (...) {
        Undo(added);
        throw;
    }
}

int CommandIdTable::RegisterLocked(int id, std::string_view name, int wxId, std::vector<int>& added) {
    const std::string what = std::to_string(id) + " " + std::string(name);
    if (id < 1 || id > 65535)
        throw CommandIdError("command id out of range 1..65535: " + what);
    if (name.empty())
        throw CommandIdError("command " + std::to_string(id) + " has no name");
    if (auto it = byId_.find(id); it != byId_.end()) {
        if (it->second.name == name && (wxId == 0 || wxId == it->second.wxId))
            return it->second.wxId;
        throw CommandIdError("command " + std::to_string(id) + " is already " + it->second.name + ": " + what);
    }
    if (auto it = byName_.find(std::string(name)); it != byName_.end())
        throw CommandIdError("the name " + std::string(name) + " already belongs to " + std::to_string(it->second));

    if (wxId != 0) {
        // An explicit wx id: a stock id, or a plain one outside the allocated range.
        if (wxId < 1 || wxId > kLastAllocated || (wxId >= kFirstAllocated && !InWxRange(wxId)))
            throw CommandIdError("wx id " + std::to_string(wxId) + " cannot be asked for: " + what);
    } else if (id < kFirstAllocated && !InWxRange(id)) {
        wxId = id;
    } else {
        while (nextAllocated_ <= kLastAllocated && byWx_.count(nextAllocated_))
            ++nextAllocated_;
        if (nextAllocated_ > kLastAllocated)
            throw CommandIdError("no wx id left for " + what);
        wxId = nextAllocated_++;
    }
    if (auto it = byWx_.find(wxId); it != byWx_.end())
        throw CommandIdError("wx id " + std::to_string(wxId) + " already stands for " + std::to_string(it->second) +
                             ": " + what);

    byId_.emplace(id, Entry{id, std::string(name), wxId});
    byWx_.emplace(wxId, id);
    byName_.emplace(std::string(name), id);
    added.push_back(id);
    return wxId;
}

void CommandIdTable::Undo(const std::vector<int>& added) {
    for (int id : added) {
        auto it = byId_.find(id);
        if (it == byId_.end())
            continue;
        byWx_.erase(it->second.wxId);
        byName_.erase(it->second.name);
        byId_.erase(it);
    }
}

std::optional<int> CommandIdTable::ToWx(int id) const {
    std::lock_guard lock(mutex_);
    auto it = byId_.find(id);
    if (it == byId_.end())
        return std::nullopt;
    return it->second.wxId;
}

int CommandIdTable::WxId(int id) const {
    if (auto wx = ToWx(id))
        return *wx;
    throw CommandIdError("command " + std::to_string(id) + " is not registered");
}

std::optional<int> CommandIdTable::FromWx(int wxId) const {
    std::lock_guard lock(mutex_);
    auto it = byWx_.find(wxId);
    if (it == byWx_.end())
        return std::nullopt;
    return it->second;
}

std::optional<int> CommandIdTable::IdByName(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = byName_.find(std::string(name));
    if (it == byName_.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> CommandIdTable::Name(int id) const {
    std::lock_guard lock(mutex_);
    auto it = byId_.find(id);
    if (it == byId_.end())
        return std::nullopt;
    return it->second.name;
}

CommandIdTable& CommandIds() {
    static CommandIdTable table;
    return table;
}

}  // namespace qk
