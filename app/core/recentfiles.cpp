/*
 * Counts bare file names over all paths first, then numbers each label, showing the full path for
 * a name two or more entries share or an empty name.
 */
#include "app/core/recentfiles.h"

#include <filesystem>
#include <map>

namespace qk::app {

namespace {
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Doubled so the menu shows one '&' instead of taking it as an accelerator mark.
        if (c == '&')
            out += '&';
        out += c;
    }
    return out;
}
}  // namespace

std::vector<std::string> RecentFileLabels(const std::vector<std::string>& paths) {
    std::map<std::string, int> names;
    for (const std::string& p : paths)
        ++names[std::filesystem::path(p).filename().string()];
    std::vector<std::string> labels;
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string name = std::filesystem::path(paths[i]).filename().string();
        const std::string shown = name.empty() || names[name] > 1 ? paths[i] : name;
        labels.push_back("&" + std::to_string(i + 1) + " " + Escaped(shown));
    }
    return labels;
}

}  // namespace qk::app
