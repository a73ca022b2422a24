// The rules of the HTML view that need no display: which links the view hands
// to the program, the typed-address history, the zoom commands and the
// favourites (".url" files in a folder of our own).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qk::html {

// ---- links ------------------------------------------------------------------------
// What the view does with a navigation: browse it, or cancel it and hand the
// address to the program (a song file ".qkn" in any case of letters, or the
// song search "QKC_SEARCH"). The program decides whether it opens it.
enum class NavigationAction { Browse, HandOver };
NavigationAction ActionFor(std::string_view url);

// The last component of an address: after the last '/' or '\', without a
// query ("?...") or fragment ("#...").
std::string_view LastComponent(std::string_view url);

// A "file:" address as a local path ("%20" and the like decoded); none for
// another scheme or a malformed escape. A plain path stays as it is.
std::optional<std::string> LocalPathOfUrl(std::string_view url);

// A local path as a "file://" address (characters outside the safe set escaped).
std::string FileUrl(const std::filesystem::path& path);

// A page of the application folder in the interface language: `folder`/<code>/`page`
// when that file exists (code "zh_CN" or "zh_TW"), else `folder`/`page`.
std::filesystem::path LocalizedPage(const std::filesystem::path& appFolder, std::string_view folder,
                                    std::string_view page, std::string_view languageCode);

// What the view loads for a typed address or a path handed to it: a local
// path ("/..." or "~" not expanded) as a "file://" address, an address with a
// scheme as it stands, anything else as a web address ("https://" added).
std::string AddressToUrl(std::string_view typed);

// ---- the typed-address history ----------------------------------------------------
inline constexpr size_t kTypedHistorySize = 25;
inline constexpr std::string_view kTypedHistorySection = "TypedURLs";
inline constexpr std::string_view kTypedHistoryPrefix = "url";

// After a page has loaded at `url`: when `typed` (the address the user last
// typed) is not empty and occurs in the url (letters compared without case),
// it goes to the top of the history unless an entry of that text (without
// case) is there already; `typed` is cleared. True when the history changed.
bool NoteLoadedAddress(std::vector<std::string>& history, std::string& typed, std::string_view url);

// ---- zoom -------------------------------------------------------------------------
// The zoom level 0 (smallest) .. 4 (largest) of a font-size command, none for
// another id.
std::optional<int> ZoomOfCommand(int command);
inline constexpr int kZoomLargestCommand = 32782;
inline constexpr int kZoomSmallestCommand = 32786;

// ---- favourites -------------------------------------------------------------------
inline constexpr int kFirstFavoriteCommand = 3584;
inline constexpr int kLastFavoriteCommand = 4095;

struct FavoriteNode {
    std::string name;  // the file name without ".url", or the folder's name
    std::string url;   // empty for a folder
    int command = 0;   // kFirstFavoriteCommand + its number; 0 for a folder
    std::vector<FavoriteNode> children;
    bool IsFolder() const { return command == 0; }
};

// The URL of a ".url" file: the value "URL" of its section "InternetShortcut"
// (none when the file cannot be read or has none).
std::optional<std::string> ReadUrlFile(const std::filesystem::path& file);

// The favourites under `folder`: first the ".url" files of a folder sorted by
// name without case, then its sub-folders in name order, each a node with
// its own favourites; a sub-folder that holds none is left out. Numbers run
// through the tree in that order, up to the last favourite command. Hidden
// entries (names starting with '.') are skipped; a missing folder gives none.
std::vector<FavoriteNode> ReadFavorites(const std::filesystem::path& folder);

// The URL of favourite command `command` in the tree; none when no node has it.
std::optional<std::string> FavoriteUrl(const std::vector<FavoriteNode>& tree, int command);

}  // namespace qk::html
