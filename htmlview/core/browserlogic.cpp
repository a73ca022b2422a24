/*
 * Helpers for the HTML browser view that need no window: they classify links, turn typed addresses
 * into URLs, convert between file URLs and local paths, pick a translated page, keep the
 * typed-address history and map zoom commands. Favourites come from a folder tree of ".url"
 * shortcut files. ReadFavorites has FavoritesWalk read the tree within fixed limits, then Number
 * gives each favourite a command id, taking a folder's own favourites before its sub-folders, the
 * same order the walk reads them in. Prune then drops what lies past the last command id, and
 * FavoriteUrl later finds a command's URL in the finished tree.
 */
#include "htmlview/core/browserlogic.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include "htmlview/core/songindex.h"
#include "platform/readfile.h"

namespace fs = std::filesystem;

namespace qk::html {

namespace {

// Equal after LowerAscii of both sides, so "INDEX.QKN" matches "index.qkn".
bool EqualNoCase(std::string_view a, std::string_view b) {
    return LowerAscii(a) == LowerAscii(b);
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && EqualNoCase(text.substr(text.size() - tail.size()), tail);
}

// Returns -1 for anything but a hex digit, which LocalPathOfUrl takes as a malformed escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Names compared as the menu sorts them: without case, then as written.
bool NameBefore(const std::string& a, const std::string& b) {
    const std::string la = LowerAscii(a), lb = LowerAscii(b);
    // Case decides only between names that are equal once lowered. So "apple" comes before
    // "Banana", and "Apple" comes before "apple" because upper-case ASCII sorts first.
    return la != lb ? la < lb : a < b;
}

// Gives the favourites at this level the next numbers, then recurses into the folders. Within a
// folder, its own favourites come before any favourite in its sub-folders.
void Number(std::vector<FavoriteNode>& nodes, int& next) {
    for (FavoriteNode& n : nodes)
        if (!n.IsFolder())
            n.command = next++;
    for (FavoriteNode& n : nodes)
        if (n.IsFolder())
            Number(n.children, next);
}

// The walk of the favourites' folders: each folder is entered once (by its
// device and inode, so links back to a folder above or to itself add nothing),
// favourites are read in the order they are numbered, and the walk ends when
// every favourite command is taken or when it has looked at more entries
// than a favourites folder plausibly holds.
struct FavoritesWalk {
    // The number of favourite command ids; once the walk has read this many favourites, it reads
    // no more.
    static constexpr int kCommands = kLastFavoriteCommand - kFirstFavoriteCommand + 1;
    static constexpr int kMaxEntries = 16 * 1024;
    static constexpr int kMaxDepth = 16;
    std::set<std::pair<dev_t, ino_t>> entered;
    int favourites = 0;
    int entries = 0;

    // stat follows links, so a link is keyed by the folder it points to. emplace returns false for
    // a pair already present, so a folder seen before is refused.
    bool Enter(const fs::path& folder) {
        struct stat st {};
        return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && entered.emplace(st.st_dev, st.st_ino).second;
    }
    bool Full() const { return favourites >= kCommands || entries >= kMaxEntries; }

    // One folder that Enter has let in: its ".url" files sorted by name, then
    // its sub-folders in name order, each read in full before the next.
    std::vector<FavoriteNode> Read(const fs::path& folder, int depth) {
        std::vector<FavoriteNode> items;
        std::vector<std::pair<std::string, fs::path>> urls, folders;
        std::error_code ec;
        // An iterator error ends the listing quietly with what was gathered. Every entry, dot
        // entries included, counts toward kMaxEntries.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end && !Full(); it.increment(ec)) {
            ++entries;
            const std::string name = it->path().filename().string();
            if (name.empty() || name[0] == '.')
                continue;
            std::error_code kindError;
            // A failed type check leaves the entry out; kindError is not looked at.
            if (it->is_directory(kindError))
                folders.emplace_back(name, it->path());
            else if (it->is_regular_file(kindError) && EndsWithNoCase(name, ".url"))
                urls.emplace_back(name, it->path());
        }
        const auto byName = [](const auto& a, const auto& b) { return NameBefore(a.first, b.first); };
        std::sort(urls.begin(), urls.end(), byName);
        std::sort(folders.begin(), folders.end(), byName);
        for (const auto& [name, path] : urls) {
            if (favourites >= kCommands)
                break;
            // A shortcut without a readable URL is skipped and uses up no number; the shown name
            // drops the four-character ".url".
            if (std::optional<std::string> url = ReadUrlFile(path)) {
                items.push_back({name.substr(0, name.size() - 4), *url, -1, {}});
                ++favourites;
            }
        }
        for (const auto& [name, path] : folders) {
            // Sub-folders are read only down to depth 16, counted from 0 at the root, and none
            // once the walk is full.
            if (Full() || depth >= kMaxDepth)
                break;
            if (!Enter(path))
                continue;
            FavoriteNode sub{name, {}, 0, Read(path, depth + 1)};
            // A folder that yields nothing is left out of the menu.
            if (!sub.children.empty())
                items.push_back(std::move(sub));
        }
        return items;
    }
};

// Drops the favourites numbered past the last command, and folders left empty.
void Prune(std::vector<FavoriteNode>& nodes) {
    // Children go first, so a folder emptied by pruning is dropped as well.
    for (FavoriteNode& n : nodes)
        if (n.IsFolder())
            Prune(n.children);
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(),
                               [](const FavoriteNode& n) {
                                   return n.IsFolder() ? n.children.empty() : n.command > kLastFavoriteCommand;
                               }),
                nodes.end());
}

}  // namespace

std::string_view LastComponent(std::string_view url) {
    const size_t stop = url.find_first_of("?#");
    if (stop != std::string_view::npos)
        url = url.substr(0, stop);
    const size_t cut = url.find_last_of("/\\");
    return cut == std::string_view::npos ? url : url.substr(cut + 1);
}

NavigationAction ActionFor(std::string_view url) {
    const std::string_view last = LastComponent(url);
    // QKC_SEARCH in any case, or a name ending in ".qkn", is handed over rather than browsed.
    if (EqualNoCase(last, "QKC_SEARCH") || EndsWithNoCase(last, ".qkn"))
        return NavigationAction::HandOver;
    return NavigationAction::Browse;
}

std::optional<std::string> LocalPathOfUrl(std::string_view url) {
    const size_t colon = url.find(':');
    const size_t slash = url.find('/');
    // A scheme needs at least two characters before the first colon, and that colon must come
    // before any '/'. So "c:/x" counts as a path and is returned unchanged, without decoding.
    const bool hasScheme = colon != std::string_view::npos && colon > 1 &&
                           (slash == std::string_view::npos || colon < slash);
    if (!hasScheme)
        return std::string(url);
    if (!EqualNoCase(url.substr(0, colon), "file"))
        return std::nullopt;
    std::string_view rest = url.substr(colon + 1);
    const size_t stop = rest.find_first_of("?#");
    if (stop != std::string_view::npos)
        rest = rest.substr(0, stop);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        // Only this machine: "file:///path" or "file://localhost/path".
        const size_t path = rest.find('/');
        const std::string_view host = rest.substr(0, path);
        if (path == std::string_view::npos || (!host.empty() && !EqualNoCase(host, "localhost")))
            return std::nullopt;
        rest = rest.substr(path);
    }
    std::string out;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            out += rest[i];
            continue;
        }
        // A '%' needs two more characters; "%4" at the end is refused.
        if (i + 2 >= rest.size())
            return std::nullopt;
        const int hi = HexValue(rest[i + 1]);
        const int lo = HexValue(rest[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // A decoded NUL, from "%00", is refused.
    if (out.find('\0') != std::string::npos)
        return std::nullopt;
    return out;
}

std::string FileUrl(const fs::path& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || std::string_view("/-._~").find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string AddressToUrl(std::string_view typed) {
    const size_t lead = typed.find_first_not_of(" \t");
    if (lead == std::string_view::npos)
        return {};
    // Surrounding spaces and tabs are dropped. An address that is only blanks has already returned
    // empty above.
    typed = typed.substr(lead, typed.find_last_not_of(" \t") - lead + 1);
    if (typed.front() == '/')
        return FileUrl(fs::path(std::string(typed)));
    const size_t colon = typed.find(':');
    const size_t slash = typed.find('/');
    // The scheme test matches LocalPathOfUrl's, and the characters before the colon must also be
    // letters, digits, '+', '-' or '.'.
    const bool scheme = colon != std::string_view::npos && colon > 1 &&
                        (slash == std::string_view::npos || colon < slash) &&
                        std::all_of(typed.begin(), typed.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
                            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                        });
    // "host:port/..." has digits after the colon: a web address.
    if (scheme && !(colon + 1 < typed.size() && std::isdigit(static_cast<unsigned char>(typed[colon + 1]))))
        return std::string(typed);
    return "https://" + std::string(typed);
}

fs::path LocalizedPage(const fs::path& appFolder, std::string_view folder, std::string_view page,
                       std::string_view languageCode) {
    const fs::path base = appFolder / std::string(folder);
    std::error_code ec;
    // A translated folder is tried only for a non-empty code other than "en" with no '/', '\' or
    // '.'. So "zh_CN" can give help/zh_CN/page, and "../x" is never used as a folder.
    if (!languageCode.empty() && languageCode != "en" &&
        languageCode.find_first_of("/\\.") == std::string_view::npos) {
        const fs::path local = base / std::string(languageCode) / std::string(page);
        if (fs::is_regular_file(local, ec))
            return local;
    }
    // Falls back to the untranslated page whether or not that file exists.
    return base / std::string(page);
}

bool NoteLoadedAddress(std::vector<std::string>& history, std::string& typed, std::string_view url) {
    if (typed.empty() || LowerAscii(url).find(LowerAscii(typed)) == std::string::npos)
        return false;
    const std::string text = std::move(typed);
    // The typed text is cleared even when it is not added below; clear() leaves the moved-from
    // string empty.
    typed.clear();
    // A text already in the history, in any case, is not added again, and the result is false.
    if (std::any_of(history.begin(), history.end(), [&](const std::string& h) { return EqualNoCase(h, text); }))
        return false;
    // Newest first; the oldest entries past kTypedHistorySize fall off the end.
    history.insert(history.begin(), text);
    if (history.size() > kTypedHistorySize)
        history.resize(kTypedHistorySize);
    return true;
}

std::optional<int> ZoomOfCommand(int command) {
    if (command < kZoomLargestCommand || command > kZoomSmallestCommand)
        return std::nullopt;
    // The smallest command gives zoom 0, and each step toward kZoomLargestCommand adds one.
    return kZoomSmallestCommand - command;
}

std::optional<std::string> ReadUrlFile(const fs::path& file) {
    // At most 64 KiB are read; a file that cannot be read gives no URL.
    const FileBytes bytes = ReadRegularFile(file, 64 * 1024);
    if (!bytes)
        return std::nullopt;
    const std::string text(bytes.bytes.begin(), bytes.bytes.end());
    bool inSection = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Each line loses a trailing '\r', spaces and tabs, then leading blanks; blank lines are
        // skipped.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        const size_t lead = line.find_first_not_of(" \t");
        if (lead == std::string::npos)
            continue;
        line.erase(0, lead);
        if (line[0] == '[') {
            // Any section header switches the search on or off, so only keys under
            // "[InternetShortcut]" count.
            inSection = EqualNoCase(line, "[InternetShortcut]");
            continue;
        }
        const size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.pop_back();
        if (EqualNoCase(key, "URL")) {
            std::string value = line.substr(eq + 1);
            // std::min covers a value that is all blanks, where find_first_not_of returns npos,
            // and erases the whole value.
            value.erase(0, std::min(value.size(), value.find_first_not_of(" \t")));
            // The first URL key wins, and its value is cut to 2048 characters.
            if (value.size() > 2048)
                value.resize(2048);
            return value;
        }
    }
    return std::nullopt;
}

std::vector<FavoriteNode> ReadFavorites(const fs::path& folder) {
    FavoritesWalk walk;
    // A root that is not an enterable folder gives an empty menu.
    std::vector<FavoriteNode> tree = walk.Enter(folder) ? walk.Read(folder, 0) : std::vector<FavoriteNode>{};
    int next = kFirstFavoriteCommand;
    Number(tree, next);
    Prune(tree);
    return tree;
}

std::optional<std::string> FavoriteUrl(const std::vector<FavoriteNode>& tree, int command) {
    // Depth-first; the first favourite with this command wins, and nothing is returned when none
    // has it.
    for (const FavoriteNode& n : tree) {
        if (!n.IsFolder() && n.command == command)
            return n.url;
        if (n.IsFolder())
            if (auto url = FavoriteUrl(n.children, command))
                return url;
    }
    return std::nullopt;
}

}  // namespace qk::html
