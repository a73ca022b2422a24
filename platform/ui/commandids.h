// The one table between the program's command ids (33049, 57600, ...) and the
// ids that wx menus, toolbars and events carry.
//
// Code and tests speak the program's ids and names; only the wx side of a menu,
// toolbar or event binding converts. Most command ids lie above 0x7FFF, which a
// wx menu id cannot hold, and the framework's own commands map to wx's stock ids
// (57600 ID_FILE_NEW is wxID_NEW) so that wx's document manager handles them.
//
// The table has one shared part and one scope per view module. The shared part
// holds the framework's, the program's and the document's ids, one name each;
// the program and its libraries register there once, when they start:
//     static const qk::CommandIdEntry kIds[] = {{33049, "ID_EDIT_CHORD_APPLY"}, ...};
//     qk::RegisterCommandIds(kIds);
// An id below 20000 that is not in wx's own range 4999..5999 keeps its number;
// any other id gets a wx id from the table's own range 20000..32767.
//
// A view module's own ids live in its scope (the program registers them from
// the module's table, see viewframe/wx/qkframe.h): two modules may each give
// 32778 a meaning of their own, and each gets its own wx id for it. A module's
// id that the shared part holds under the same name is that shared command (one
// wx id for all); under another name it is refused. A module's view binds
//     qk::CommandToWx("Gallidor", 32778)
// and FromWxScoped gives back the module and the id.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qk {

struct CommandIdEntry {
    int id;            // the program's id, 1..65535
    const char* name;  // its name, unique ("ID_FILE_NEW", "ID_PLAY_START", ...)
    int wxId = 0;      // 0: chosen by the table; else this wx id (a stock id such as wxID_NEW)
};

// A registration that would give one id two meanings: a program id, a name or a
// wx id that is already taken by something else.
class CommandIdError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CommandIdTable {
public:
    static constexpr int kFirstAllocated = 20000;
    static constexpr int kLastAllocated = 32767;

    CommandIdTable();  // holds the framework's ids (see FrameworkCommandIds)

    // Registers one id and returns its wx id. Registering the same id with the
    // same name again returns the same wx id; any other clash throws CommandIdError
    // and leaves the table as it was.
    int Register(int id, std::string_view name, int wxId = 0);
    // Registers a whole table in the shared part, all or nothing.
    void Register(std::span<const CommandIdEntry> entries);

    // Registers a module's table in its own scope, all or nothing. Throws
    // CommandIdError (and leaves the table as it was) when the scope is taken,
    // when an entry claims a shared id or a shared name under another meaning,
    // or when the table gives one id two names or one name two ids. Entries
    // that agree with the shared part stay shared; the others get wx ids of
    // their own from the table's range (never their own number, so the shared
    // part keeps every small id).
    void RegisterScope(std::string_view scope, std::span<const CommandIdEntry> entries);
    // Forgets a module's scope and frees its wx ids (a refused module).
    void UnregisterScope(std::string_view scope);
    bool HasScope(std::string_view scope) const;

    // Shared ids only.
    std::optional<int> ToWx(int id) const;
    // The module's own id, else the shared one.
    std::optional<int> ToWx(std::string_view scope, int id) const;
    // The program's id of a wx id, shared or of any module's scope.
    std::optional<int> FromWx(int wxId) const;
    struct ScopedId {
        std::string scope;  // empty: shared
        int id;
        bool operator==(const ScopedId&) const = default;
    };
    std::optional<ScopedId> FromWxScoped(int wxId) const;
    std::optional<int> IdByName(std::string_view name) const;
    std::optional<std::string> Name(int id) const;

    // The wx id of a registered command; throws CommandIdError for any other id
    // (a binding to a made-up id such as wxID_ANY would catch every command).
    int WxId(int id) const;
    int WxId(std::string_view scope, int id) const;

private:
    using Key = std::pair<std::string, int>;  // (scope, id); scope empty: shared
    struct Entry {
        int id;
        std::string name;
        int wxId;
    };
    int RegisterLocked(const std::string& scope, int id, std::string_view name, int wxId, std::vector<Key>& added);
    int AllocateLocked(const std::string& what);
    void Undo(const std::vector<Key>& added);
    const Entry* FindLocked(const std::string& scope, int id) const;

    mutable std::mutex mutex_;
    std::map<Key, Entry> byId_;
    std::unordered_map<int, Key> byWx_;
    std::map<std::pair<std::string, std::string>, int> byName_;  // (scope, name) -> id
    std::set<std::string, std::less<>> scopes_;
    int nextAllocated_ = kFirstAllocated;
};

// The table of the process.
CommandIdTable& CommandIds();
inline void RegisterCommandIds(std::span<const CommandIdEntry> entries) { CommandIds().Register(entries); }
// For menus, toolbars and bindings:
//     menu->Append(qk::CommandToWx(33049), text);
//     Bind(wxEVT_MENU, &CChordView::OnApply, this, qk::CommandToWx(33049));
inline int CommandToWx(int id) { return CommandIds().WxId(id); }
inline int CommandToWx(std::string_view scope, int id) { return CommandIds().WxId(scope, id); }
inline std::optional<int> CommandFromWx(int wxId) { return CommandIds().FromWx(wxId); }

// The framework's commands (platform/frameworkcommands.h), already in every
// table: File New, Open, Print Setup, Print, Print Direct, Print Preview, Send
// Mail, the recent files 1..9, Edit Copy, Cut, Paste, Undo, Redo, About, Exit,
// Context Help, Insert New Object, View Toolbar and Status Bar.
std::span<const CommandIdEntry> FrameworkCommandIds();

}  // namespace qk
