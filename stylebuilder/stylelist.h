// The builder's numbered list of imported styles, kept sorted by its 1-based
// index numbers, and its export to "StyleRes.dat".
#pragma once

#include "stylebuilder/buildermessages.h"

#include "stylebuilder/stylesource.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The file name the export proposes.
inline constexpr const char* kStyleDataFileName = "StyleRes.dat";

// The file an export writes for the name chosen: ".dat" is added to a name
// without an extension.
std::filesystem::path StyleDataExportPath(const std::filesystem::path& chosen);

class CStyleList {
public:
    struct Item {
        int index = 0;  // 1-based number shown in the "Index" column
        std::shared_ptr<CStyleSource> source;
    };

    int Count() const { return static_cast<int>(items_.size()); }
    const Item& At(int position) const { return items_[static_cast<std::size_t>(position)]; }

    // Appends with index count + 1.
    void Append(std::shared_ptr<CStyleSource> source);
    // Removes an entry; the others are numbered 1..n again.
    void Delete(int position);
    // Swap the entry with its neighbour by exchanging their index numbers and
    // sort again. The first entry up and the last entry down do nothing.
    void MoveUp(int position);
    void MoveDown(int position);
    // Replaces an entry by a new one that takes its index number.
    void Replace(int position, std::shared_ptr<CStyleSource> source);

    // Writes "StyleRes.dat" with every style in list order. A style whose
    // sections are not built stops the export with "the <file> file is not
    // loaded!" and leaves any existing file as it was.
    bool Export(const std::filesystem::path& path, qk::Message& message) const;

private:
    void Sort();
    std::vector<Item> items_;
};
