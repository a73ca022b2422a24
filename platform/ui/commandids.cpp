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
    std::vector<Key> added;
    return RegisterLocked({}, id, name, wxId, added);
}

void CommandIdTable::Register(std::span<const CommandIdEntry> entries) {
    std::lock_guard lock(mutex_);
    std::vector<Key> added;
    try {
        for (const auto& e : entries)
            RegisterLocked({}, e.id, e.name ? e.name : "", e.wxId, added);
    } catch (...) {
        Undo(added);
        throw;
    }
}

void CommandIdTable::RegisterScope(std::string_view scope, std::span<const CommandIdEntry> entries) {
    if (scope.empty())
        throw CommandIdError("a module's command ids need the module's name");
    std::lock_guard lock(mutex_);
    const std::string s(scope);
    if (scopes_.count(s))
        throw CommandIdError("the command ids of " + s + " are registered already");
    std::vector<Key> added;
    try {
        for (const auto& e : entries)
            RegisterLocked(s, e.id, e.name ? e.name : "", e.wxId, added);
    } catch (...) {
        Undo(added);
        throw;
    }
    scopes_.insert(s);
}

void CommandIdTable::UnregisterScope(std::string_view scope) {
    if (scope.empty())
        return;  // the shared part stays
    std::lock_guard lock(mutex_);
    std::vector<Key> keys;
    for (auto it = byId_.lower_bound({std::string(scope), 0}); it != byId_.end() && it->first.first == scope; ++it)
        keys.push_back(it->first);
    Undo(keys);
    if (auto it = scopes_.find(scope); it != scopes_.end())
        scopes_.erase(it);
}

bool CommandIdTable::HasScope(std::string_view scope) const {
    std::lock_guard lock(mutex_);
    return scopes_.find(scope) != scopes_.end();
}

int CommandIdTable::AllocateLocked(const std::string& what) {
    while (nextAllocated_ <= kLastAllocated && byWx_.count(nextAllocated_))
        ++nextAllocated_;
    if (nextAllocated_ > kLastAllocated)
        throw CommandIdError("no wx id left for " + what);
    return nextAllocated_++;
}

int CommandIdTable::RegisterLocked(const std::string& scope, int id, std::string_view name, int wxId,
                                   std::vector<Key>& added) {
    const std::string what = std::to_string(id) + " " + std::string(name) + (scope.empty() ? "" : " of " + scope);
    if (id < 1 || id > 65535)
        throw CommandIdError("command id out of range 1..65535: " + what);
    if (name.empty())
        throw CommandIdError("command " + std::to_string(id) + " has no name");
    const std::string nameText(name);
    if (!scope.empty()) {
        // A module's id that the shared part holds: the same command under the
        // same name, refused under any other.
        if (const Entry* shared = FindLocked({}, id)) {
            if (shared->name == name && (wxId == 0 || wxId == shared->wxId))
                return shared->wxId;
            throw CommandIdError("command " + std::to_string(id) + " is " + shared->name + " for all: " + what);
        }
        if (auto it = byName_.find({std::string(), nameText}); it != byName_.end())
            throw CommandIdError("the name " + nameText + " belongs to the shared command " +
                                 std::to_string(it->second) + ": " + what);
        if (wxId != 0)
            throw CommandIdError("a module's own command takes the wx id the table gives: " + what);
    }
    if (const Entry* e = FindLocked(scope, id)) {
        if (e->name == name && (wxId == 0 || wxId == e->wxId))
            return e->wxId;
        throw CommandIdError("command " + std::to_string(id) + " is already " + e->name + ": " + what);
    }
    if (auto it = byName_.find({scope, nameText}); it != byName_.end())
        throw CommandIdError("the name " + nameText + " already belongs to " + std::to_string(it->second));

    if (wxId != 0) {
        // An explicit wx id: a stock id, or a plain one outside the allocated range.
        if (wxId < 1 || wxId > kLastAllocated || (wxId >= kFirstAllocated && !InWxRange(wxId)))
            throw CommandIdError("wx id " + std::to_string(wxId) + " cannot be asked for: " + what);
    } else if (scope.empty() && id < kFirstAllocated && !InWxRange(id)) {
        wxId = id;
    } else {
        wxId = AllocateLocked(what);
    }
    if (auto it = byWx_.find(wxId); it != byWx_.end())
        throw CommandIdError("wx id " + std::to_string(wxId) + " already stands for " +
                             std::to_string(it->second.second) + ": " + what);

    byId_.emplace(Key{scope, id}, Entry{id, nameText, wxId});
    byWx_.emplace(wxId, Key{scope, id});
    byName_.emplace(std::pair{scope, nameText}, id);
    added.push_back({scope, id});
    return wxId;
}

void CommandIdTable::Undo(const std::vector<Key>& added) {
    for (const Key& key : added) {
        auto it = byId_.find(key);
        if (it == byId_.end())
            continue;
        const int wxId = it->second.wxId;
        byWx_.erase(wxId);
        byName_.erase({key.first, it->second.name});
        byId_.erase(it);
        // A freed wx id of the table's range is given out again.
        if (wxId >= kFirstAllocated && wxId < nextAllocated_)
            nextAllocated_ = wxId;
    }
}

const CommandIdTable::Entry* CommandIdTable::FindLocked(const std::string& scope, int id) const {
    auto it = byId_.find({scope, id});
    return it == byId_.end() ? nullptr : &it->second;
}

std::optional<int> CommandIdTable::ToWx(int id) const {
    std::lock_guard lock(mutex_);
    const Entry* e = FindLocked({}, id);
    return e ? std::optional<int>(e->wxId) : std::nullopt;
}

std::optional<int> CommandIdTable::ToWx(std::string_view scope, int id) const {
    std::lock_guard lock(mutex_);
    const Entry* e = FindLocked(std::string(scope), id);
    if (!e)
        e = FindLocked({}, id);
    return e ? std::optional<int>(e->wxId) : std::nullopt;
}

int CommandIdTable::WxId(int id) const {
    if (auto wx = ToWx(id))
        return *wx;
    throw CommandIdError("command " + std::to_string(id) + " is not registered");
}

int CommandIdTable::WxId(std::string_view scope, int id) const {
    if (auto wx = ToWx(scope, id))
        return *wx;
    throw CommandIdError("command " + std::to_string(id) + " of " + std::string(scope) + " is not registered");
}

std::optional<int> CommandIdTable::FromWx(int wxId) const {
    std::lock_guard lock(mutex_);
    auto it = byWx_.find(wxId);
    if (it == byWx_.end())
        return std::nullopt;
    return it->second.second;
}

std::optional<CommandIdTable::ScopedId> CommandIdTable::FromWxScoped(int wxId) const {
    std::lock_guard lock(mutex_);
    auto it = byWx_.find(wxId);
    if (it == byWx_.end())
        return std::nullopt;
    return ScopedId{it->second.first, it->second.second};
}

std::optional<int> CommandIdTable::IdByName(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = byName_.find({std::string(), std::string(name)});
    if (it == byName_.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> CommandIdTable::Name(int id) const {
    std::lock_guard lock(mutex_);
    const Entry* e = FindLocked({}, id);
    return e ? std::optional<std::string>(e->name) : std::nullopt;
}

CommandIdTable& CommandIds() {
    static CommandIdTable table;
    return table;
}

}  // namespace qk
