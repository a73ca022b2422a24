/*
 * Keeps an ordered list of style sources numbered 1..n by position and exports it as a style
 * resource file. The moves exchange numbers and re-sort; Export converts each loaded source and
 * passes them all to WriteStyleResFile.
 */
#include "stylebuilder/stylelist.h"

#include <algorithm>

std::filesystem::path StyleDataExportPath(const std::filesystem::path& chosen) {
    std::filesystem::path path = chosen;
    // "songs" becomes "songs.dat"; a name that already has an extension, or a path with no file
    // name part, is returned unchanged.
    if (!path.has_extension() && path.has_filename())
        path += ".dat";
    return path;
}

void CStyleList::Append(std::shared_ptr<CStyleSource> source) {
    // Count() + 1 is the next number only because every other method keeps the numbers at 1..n.
    items_.push_back({Count() + 1, std::move(source)});
}

void CStyleList::Delete(int position) {
    if (position < 0 || position >= Count())
        return;
    items_.erase(items_.begin() + position);
    for (int i = 0; i < Count(); ++i)
        items_[static_cast<std::size_t>(i)].index = i + 1;
}

void CStyleList::MoveUp(int position) {
    if (position <= 0 || position >= Count())
        return;
    // Exchanging numbers and then sorting swaps the entries themselves: numbers 3 and 4 become 4
    // and 3.
    std::swap(items_[static_cast<std::size_t>(position)].index, items_[static_cast<std::size_t>(position - 1)].index);
    Sort();
}

void CStyleList::MoveDown(int position) {
    if (position < 0 || position + 1 >= Count())
        return;
    std::swap(items_[static_cast<std::size_t>(position)].index, items_[static_cast<std::size_t>(position + 1)].index);
    Sort();
}

void CStyleList::Replace(int position, std::shared_ptr<CStyleSource> source) {
    if (position < 0 || position >= Count())
        return;
    items_[static_cast<std::size_t>(position)].source = std::move(source);
    Sort();
}

void CStyleList::Sort() {
    std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) { return a.index < b.index; });
}

bool CStyleList::Export(const std::filesystem::path& path, qk::Message& message) const {
    std::vector<StyleResStyle> styles;
    styles.reserve(items_.size());
    for (const Item& item : items_) {
        if (!item.source || !item.source->IsLoaded()) {
            // A null source is reported with an empty file name; nothing is written when any entry
            // fails.
            const std::string file = item.source ? item.source->Path().filename().string() : std::string();
            message = qk::Message(builder_msg::kFileNotLoaded, {file});
            return false;
        }
        styles.push_back(item.source->ToResStyle());
    }
    return WriteStyleResFile(path, styles, message);
}
