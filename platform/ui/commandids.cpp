/*
 * Keeps a locked registry that ties each command id and name to a wx id, both for the shared
 * commands (empty scope) and for each named module's own commands. Every entry sits in three maps:
 * by (scope, id), by wx id and by (scope, name). RegisterLocked fills the three together and Undo
 * empties them together, all under one mutex. Batch and module registration roll back what they
 * added when any entry fails, so a failed call leaves the table as it was. The framework commands
 * are registered when the table is built, and lookups by id fall back from a module to the shared
 * commands.
 */
#include "platform/ui/commandids.h"

#include <wx/defs.h>

#include "platform/frameworkcommands.h"

namespace qk {

namespace {

// True for the wx stock id range. Such ids may be asked for explicitly even at or above
// kFirstAllocated, and a shared command whose own id falls here gets an allocated wx id rather
// than its own number.
bool InWxRange(int wxId) { return wxId >= wxID_LOWEST && wxId <= wxID_HIGHEST; }

// The framework's commands and the stock wx ids they map to. The recent-file entries are
// consecutive ids paired with wxID_FILE1..9. Entries with no third value ask for no stock id, so
// the table picks one for them.
const CommandIdEntry kFramework[] = {
    {ID_FILE_NEW, "ID_FILE_NEW", wxID_NEW},
    {ID_FILE_OPEN, "ID_FILE_OPEN", wxID_OPEN},
    {ID_FILE_PRINT_SETUP, "ID_FILE_PRINT_SETUP", wxID_PRINT_SETUP},
    {ID_FILE_PRINT, "ID_FILE_PRINT", wxID_PRINT},
    {ID_FILE_PRINT_DIRECT, "ID_FILE_PRINT_DIRECT"},
    {ID_FILE_PRINT_PREVIEW, "ID_FILE_PRINT_PREVIEW", wxID_PREVIEW},
    {ID_FILE_SEND_MAIL, "ID_FILE_SEND_MAIL"},
    {ID_FILE_MRU_FILE1, "ID_FILE_MRU_FILE1", wxID_FILE1},
    {ID_FILE_MRU_FILE1 + 1, "ID_FILE_MRU_FILE2", wxID_FILE2},
    {ID_FILE_MRU_FILE1 + 2, "ID_FILE_MRU_FILE3", wxID_FILE3},
    {ID_FILE_MRU_FILE1 + 3, "ID_FILE_MRU_FILE4", wxID_FILE4},
    {ID_FILE_MRU_FILE1 + 4, "ID_FILE_MRU_FILE5", wxID_FILE5},
    {ID_FILE_MRU_FILE1 + 5, "ID_FILE_MRU_FILE6", wxID_FILE6},
    {ID_FILE_MRU_FILE1 + 6, "ID_FILE_MRU_FILE7", wxID_FILE7},
    {ID_FILE_MRU_FILE1 + 7, "ID_FILE_MRU_FILE8", wxID_FILE8},
    {ID_FILE_MRU_FILE1 + 8, "ID_FILE_MRU_FILE9", wxID_FILE9},
    {ID_EDIT_COPY, "ID_EDIT_COPY", wxID_COPY},
    {ID_EDIT_CUT, "ID_EDIT_CUT", wxID_CUT},
    {ID_EDIT_PASTE, "ID_EDIT_PASTE", wxID_PASTE},
    {ID_EDIT_UNDO, "ID_EDIT_UNDO", wxID_UNDO},
    {ID_EDIT_REDO, "ID_EDIT_REDO", wxID_REDO},
    {ID_APP_ABOUT, "ID_APP_ABOUT", wxID_ABOUT},
    {ID_APP_EXIT, "ID_APP_EXIT", wxID_EXIT},
    {ID_CONTEXT_HELP, "ID_CONTEXT_HELP", wxID_CONTEXT_HELP},
    {ID_OLE_INSERT_NEW, "ID_OLE_INSERT_NEW"},
    {ID_VIEW_TOOLBAR, "ID_VIEW_TOOLBAR"},
    {ID_VIEW_STATUS_BAR, "ID_VIEW_STATUS_BAR"},
};

}  // namespace

std::span<const CommandIdEntry> FrameworkCommandIds() { return kFramework; }

// Registered as shared commands, so a module can repeat these ids only under the same names.
CommandIdTable::CommandIdTable() { Register(kFramework); }

// Nothing needs undoing here, because RegisterLocked records an entry in added only after all its
// checks pass.
int CommandIdTable::Register(int id, std::string_view name, int wxId) {
    std::lock_guard lock(mutex_);
    std::vector<Key> added;
    return RegisterLocked({}, id, name, wxId, added);
}

// All or nothing: when one entry throws, Undo removes those registered before it. An entry with a
// null name is registered as unnamed and so refused.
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

// A module registers once. Its name is recorded only after every entry succeeded, so a failed call
// can be retried. Entries that repeat a shared command are not stored under the module.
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
    // Keys are ordered by (scope, id) and ids start at 1, so {scope, 0} lands on the module's
    // first entry and the loop stops at the next scope.
    for (auto it = byId_.lower_bound({std::string(scope), 0}); it != byId_.end() && it->first.first == scope; ++it)
        keys.push_back(it->first);
    // Module entries that matched a shared command were never stored under the scope, so the
    // shared entries stay.
    Undo(keys);
    if (auto it = scopes_.find(scope); it != scopes_.end())
        scopes_.erase(it);
}

bool CommandIdTable::HasScope(std::string_view scope) const {
    std::lock_guard lock(mutex_);
    return scopes_.find(scope) != scopes_.end();
}

// Scans upward from nextAllocated_ past wx ids already taken, explicit ones included, and hands
// out the first free one. Only Undo moves the start back down.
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
            // Same name and no conflicting wx id: the module shares the existing entry and gets
            // its wx id, with nothing added.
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
    // Registering an id again under the same name returns its wx id and adds nothing. For example,
    // registering ID_FILE_NEW again without a wx id returns wxID_NEW.
    if (const Entry* e = FindLocked(scope, id)) {
        if (e->name == name && (wxId == 0 || wxId == e->wxId))
            return e->wxId;
        throw CommandIdError("command " + std::to_string(id) + " is already " + e->name + ": " + what);
    }
    if (auto it = byName_.find({scope, nameText}); it != byName_.end())
        throw CommandIdError("the name " + nameText + " already belongs to " + std::to_string(it->second));

    // Explicit wx ids below kFirstAllocated are accepted; at or above it, only stock wx ids are,
    // and never past kLastAllocated.
    if (wxId != 0) {
        // An explicit wx id: a stock id, or a plain one outside the allocated range.
        if (wxId < 1 || wxId > kLastAllocated || (wxId >= kFirstAllocated && !InWxRange(wxId)))
            throw CommandIdError("wx id " + std::to_string(wxId) + " cannot be asked for: " + what);
    } else if (scope.empty() && id < kFirstAllocated && !InWxRange(id)) {
        // A shared command below the allocated range and outside the stock range keeps its own
        // number as its wx id.
        wxId = id;
    } else {
        wxId = AllocateLocked(what);
    }
    // An explicit or identity wx id must still be free. An allocated one already is.
    if (auto it = byWx_.find(wxId); it != byWx_.end())
        throw CommandIdError("wx id " + std::to_string(wxId) + " already stands for " +
                             std::to_string(it->second.second) + ": " + what);

    // The three maps are filled together because Undo and every lookup rely on them matching.
    byId_.emplace(Key{scope, id}, Entry{id, nameText, wxId});
    byWx_.emplace(wxId, Key{scope, id});
    byName_.emplace(std::pair{scope, nameText}, id);
    added.push_back({scope, id});
    return wxId;
}

// Removes each key from all three maps and skips keys already gone. Lowering nextAllocated_ lets a
// freed id be given again. With A, A+1 and A+2 taken and next at A+3, undoing A+1 sets next to
// A+1. The next allocation then takes A+1, and the one after skips A+2 and takes A+3.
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

// The caller holds mutex_. The pointer stays valid only while the entry remains in byId_.
const CommandIdTable::Entry* CommandIdTable::FindLocked(const std::string& scope, int id) const {
    auto it = byId_.find({scope, id});
    return it == byId_.end() ? nullptr : &it->second;
}

std::optional<int> CommandIdTable::ToWx(int id) const {
    std::lock_guard lock(mutex_);
    const Entry* e = FindLocked({}, id);
    return e ? std::optional<int>(e->wxId) : std::nullopt;
}

// A module id not found under its scope falls back to the shared one. This matches RegisterLocked,
// which stores a shared command that a module repeats only once, under the shared scope.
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

// Gives only the id, without its scope. Two modules may use the same id with different wx ids, so
// FromWxScoped is what tells them apart.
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

// Searches shared commands only; module names are not searched.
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

// Built on the first call with the framework commands. C++ runs that initialization once, even
// with concurrent callers.
CommandIdTable& CommandIds() {
    static CommandIdTable table;
    return table;
}

}  // namespace qk
