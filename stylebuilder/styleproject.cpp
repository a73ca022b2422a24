/*
 * Saves and loads a style list as a project: each entry's path and name in list order, written
 * with the archive writer and read back with the archive reader. Loading reads the file with a
 * size limit and decodes every entry. It then imports each file into a fresh list, which replaces
 * the caller's list only after the file has been read and decoded. Entries that fail to import
 * stay in the list under their stored path and name.
 */
#include "stylebuilder/styleproject.h"

#include "platform/archive.h"
#include "platform/readfile.h"

namespace {

// A project lists paths and names: anything larger is not one.
constexpr uint64_t kMaxProjectSize = 16u << 20;
// The smallest entry: two empty strings.
constexpr std::size_t kMinEntryBytes = 2;

}  // namespace

std::vector<uint8_t> EncodeStyleProject(const std::vector<StyleProjectEntry>& entries) {
    ArchiveWriter out;
    out.WriteU32(static_cast<uint32_t>(entries.size()));
    for (const StyleProjectEntry& e : entries) {
        out.WriteString(e.path);
        out.WriteString(e.name);
    }
    return out.TakeBytes();
}

bool DecodeStyleProject(std::span<const uint8_t> bytes, std::vector<StyleProjectEntry>& entries,
                        qk::Message& error) {
    try {
        ArchiveReader in(bytes.data(), bytes.size());
        const uint32_t count = in.ReadU32();
        // The count is checked against at least kMinEntryBytes per entry before reserve uses it.
        in.CheckCount(count, kMinEntryBytes, "style files");
        std::vector<StyleProjectEntry> read;
        read.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            StyleProjectEntry e;
            e.path = in.ReadString();
            e.name = in.ReadString();
            read.push_back(std::move(e));
        }
        if (!in.AtEnd())
            throw FormatError("data after the last style file (offset " + std::to_string(in.GetPosition()) + ")");
        // The caller's entries are replaced only after every entry has been read.
        entries = std::move(read);
        return true;
    } catch (const FormatError& e) {
        // Any FormatError thrown while reading, the trailing-bytes one included, becomes
        // kNotAProject carrying its text.
        error = qk::Message(builder_msg::kNotAProject, {e.what()});
        return false;
    }
}

std::vector<StyleProjectEntry> StyleProjectEntries(const CStyleList& list) {
    std::vector<StyleProjectEntry> entries;
    entries.reserve(static_cast<std::size_t>(list.Count()));
    for (int i = 0; i < list.Count(); ++i) {
        const CStyleList::Item& item = list.At(i);
        // An item with no source still gets an empty entry, so the entries stay aligned with the
        // list positions.
        if (item.source)
            entries.push_back({item.source->Path().string(), item.source->Name()});
        else
            entries.push_back({});
    }
    return entries;
}

bool SaveStyleProject(const std::filesystem::path& path, const CStyleList& list, qk::Message& message) {
    return WriteFileReplacing(path, EncodeStyleProject(StyleProjectEntries(list)), message);
}

bool LoadStyleProject(const std::filesystem::path& path, CStyleList& list, std::vector<std::string>& problems,
                      qk::Message& message) {
    problems.clear();
    // Files over 16 MiB are refused before anything is decoded.
    const qk::FileBytes file = qk::ReadRegularFile(path, kMaxProjectSize);
    switch (file.status) {
    case qk::ReadFileStatus::kOk:
        break;
    case qk::ReadFileStatus::kTooLarge:
        message = qk::Message(builder_msg::kProjectTooLarge, {path.string()});
        return false;
    case qk::ReadFileStatus::kReadError:
        message = qk::Message(builder_msg::kCannotRead, {path.string()});
        return false;
    default:  // missing, not a regular file, no permission
        message = qk::Message(builder_msg::kCannotOpen, {path.string()});
        return false;
    }
    const std::vector<uint8_t>& bytes = file.bytes;
    std::vector<StyleProjectEntry> entries;
    if (!DecodeStyleProject(bytes, entries, message))
        return false;

    CStyleList loaded;
    for (const StyleProjectEntry& e : entries) {
        auto source = std::make_shared<CStyleSource>();
        qk::Message why;
        if (!source->Import(e.path, e.name, why)) {
            // Kept as it was listed: its file can be mended and the project
            // loaded again, and saving keeps it.
            source->SetName(e.name);
            source->SetPath(e.path);
            // When the import left `why` empty, the source's own Problem() text gives the cause.
            problems.push_back(e.path + ": " + (why ? why.English() : source->Problem()));
        }
        // Whether or not the import succeeded, the entry is appended, so the numbering follows the
        // project's order.
        loaded.Append(std::move(source));
    }
    // The caller's list is replaced even when some entries failed; `problems` names them.
    list = std::move(loaded);
    return true;
}
