/*
 * Applies the project window's list operations without a window. Each file is imported into a
 * fresh style source, and only a source that imports reaches the list, by append or by replace. A
 * file that fails leaves a message instead, so a batch import goes on past bad files and reports
 * them all.
 */
#include "stylebuilder/bravmonproject.h"

#include <memory>

namespace {

// Imports one file; the message says why it is not added.
std::shared_ptr<CStyleSource> ImportOne(const std::filesystem::path& path, qk::Message& message) {
    auto source = std::make_shared<CStyleSource>();
    qk::Message why;
    if (source->Import(path, std::string(), why))
        return source;
    // When Import fails without giving a reason, the generic "not a style MIDI file" message
    // naming the path is used.
    message = why ? why : qk::Message(builder_msg::kNotAStyleFile, {path.string()});
    return nullptr;
}

}  // namespace

StyleImportOutcome ImportStyleFiles(CStyleList& list, const std::vector<std::filesystem::path>& paths) {
    StyleImportOutcome outcome;
    for (const auto& path : paths) {
        qk::Message message;
        if (auto source = ImportOne(path, message)) {
            list.Append(std::move(source));
            ++outcome.added;
        } else {
            outcome.messages.push_back(std::move(message));
        }
    }
    return outcome;
}

bool ReplaceStyleFile(CStyleList& list, int position, const std::filesystem::path& path, qk::Message& message) {
    // An out-of-range position fails before any file is read, and message stays untouched.
    if (position < 0 || position >= list.Count())
        return false;
    auto source = ImportOne(path, message);
    if (!source)
        return false;
    list.Replace(position, std::move(source));
    return true;
}

std::array<std::string, 3> StyleRowTexts(const CStyleList& list, int position) {
    const CStyleList::Item& item = list.At(position);
    // The index column is filled even for an entry with no source; the name and path columns then
    // stay empty.
    std::array<std::string, 3> texts{std::to_string(item.index), std::string(), std::string()};
    if (item.source) {
        texts[1] = item.source->Name();
        texts[2] = item.source->Path().string();
    }
    return texts;
}

qk::Message EntriesNotLoadedMessage(const std::vector<std::string>& problems) {
    std::string lines;
    for (const auto& line : problems) {
        // The separator goes between lines only, so one problem gives one line with no trailing
        // newline.
        if (!lines.empty())
            lines += '\n';
        lines += line;
    }
    return qk::Message(builder_msg::kEntriesNotLoaded, {lines});
}
